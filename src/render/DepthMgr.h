// Stand-in for the depth manager: the device hooks of the shadow targets and giving
// back a light's shadow-map slot.
#pragma once

#include "engine/StandInCalls.h"

#include "engine/ObjectRecord.h"

class EDepthMgr {
public:
    void Update() {}
    void OnExitWorld() { NoteStandInCall("EDepthMgr::OnExitWorld"); }
    void CreateDeviceObjects() { NoteStandInCall("EDepthMgr::CreateDeviceObjects"); }
    void OnLostDevice() { NoteStandInCall("EDepthMgr::OnLostDevice"); }
    void OnResetDevice() { NoteStandInCall("EDepthMgr::OnResetDevice"); }
    void ReleaseShadowSlot(HOBJECT h);
};

extern EDepthMgr DepthMgr;
