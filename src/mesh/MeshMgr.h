// Stand-in for the mesh manager and the skin-mesh manager: their start-up and
// world-start hooks. World-start calls are noted for tests (StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class EMeshMgr {
public:
    void Init() {}
    void DeleteAllMeshes() { NoteStandInCall("EMeshMgr::DeleteAllMeshes"); }
    void OnWorldLoaded() { NoteStandInCall("EMeshMgr::OnWorldLoaded"); }
};

class ESkinMeshMgr {
public:
    void Init() {}
};

extern EMeshMgr MeshMgr;
extern ESkinMeshMgr SkinMeshMgr;
