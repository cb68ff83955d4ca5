// Stand-in for the depth manager: the device hooks of the shadow targets and giving
// back a light's shadow-map slot.
#pragma once

#include "engine/ObjectRecord.h"

class EDepthMgr {
public:
    void OnLostDevice() {}
    void OnResetDevice() {}
    void ReleaseShadowSlot(HOBJECT h);
};

extern EDepthMgr DepthMgr;
