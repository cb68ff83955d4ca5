#include "mesh/MeshMgr.h"

EMeshMgr MeshMgr;
