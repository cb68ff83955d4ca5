#include "mesh/SkinMeshMgr.h"

ESkinMeshMgr SkinMeshMgr;
