// Stand-in for the mesh manager: its start-up and
// world-start hooks. World-start calls are noted for tests (StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"
#include "mesh/SkinMeshMgr.h"

class EMeshMgr {
public:
    void Init() {}
    // Meshes live in the managed pool: a device reset has nothing to release or restore.
    void LoseFocus() {}
    void GainFocus() {}
    void DeleteAllMeshes() { NoteStandInCall("EMeshMgr::DeleteAllMeshes"); }
    void OnWorldLoaded() { NoteStandInCall("EMeshMgr::OnWorldLoaded"); }
};

extern EMeshMgr MeshMgr;
