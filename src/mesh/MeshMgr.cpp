#include "mesh/MeshMgr.h"

EMeshMgr MeshMgr;
ESkinMeshMgr SkinMeshMgr;
EMeshSockets MeshSockets;
