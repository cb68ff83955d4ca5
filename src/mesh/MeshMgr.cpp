#include "mesh/MeshMgr.h"

EMeshMgr MeshMgr;
ESkinMeshMgr SkinMeshMgr;
