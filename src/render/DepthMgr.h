// Stand-in for the depth manager: the device hooks of the shadow targets and the pools
// of shadow-map slots that lights and projectors take and give back.
#pragma once

#include "engine/StandInCalls.h"

#include "engine/ObjectRecord.h"

class EDepthMgr {
public:
    static constexpr int LIGHT_SLOTS = 6;
    static constexpr int PROJECTOR_SLOTS = 3;

    void Update() {}
    // The frame's shadow maps, water reflection and slot refresh; empty until the
    // depth targets exist.
    void RenderShadowMaps() {}
    void RenderWaterReflection() {}
    void RefreshShadowSlots() {}
    void OnExitWorld() { NoteStandInCall("EDepthMgr::OnExitWorld"); }
    void CreateDeviceObjects() { NoteStandInCall("EDepthMgr::CreateDeviceObjects"); }
    void OnLostDevice() { NoteStandInCall("EDepthMgr::OnLostDevice"); }
    void OnResetDevice() { NoteStandInCall("EDepthMgr::OnResetDevice"); }
    // Gives a light, or a projector while DrawProjectors is on, the lowest free slot of
    // its pool; with none free nothing changes.
    void AcquireShadowSlot(HOBJECT h);
    void ReleaseShadowSlot(HOBJECT h);

    HOBJECT m_LightSlots[LIGHT_SLOTS] = {};
    HOBJECT m_ProjectorSlots[PROJECTOR_SLOTS] = {};
};

extern EDepthMgr DepthMgr;
