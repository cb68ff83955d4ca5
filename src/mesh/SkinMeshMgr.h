// The skinned-mesh manager: owner of the model bases and the common animations.
// So far it keeps the animation memory counters that the BINA reader maintains.
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class ESkinMeshMgr {
public:
    void Init() {}
    void Release() { NoteStandInCall("ESkinMeshMgr::Release"); }

    DWORD dwAnimationMemory = 0;                // bytes of animation tracks in memory
    DWORD m_iTotalNumberOfLoadedAnimations = 0; // animations with tracks in memory
};

extern ESkinMeshMgr SkinMeshMgr;
