// Stand-in for the weapon-aim frames: the game controller's calls, noted for tests
// (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class CWeaponAim {
public:
    void OnEnterWorld() { NoteStandInCall("CWeaponAim::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CWeaponAim::OnExitWorld"); }
    void Update() {}
    // Leaves the target mode (noted).
    void DisableTargetMode() {
        NoteStandInCall("CWeaponAim::DisableTargetMode");
        m_bTargetMode = 0;
    }

    BYTE m_bTargetMode = 0; // the target mode is on
};

inline CWeaponAim WeaponAim;
