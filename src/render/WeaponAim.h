// Stand-in for the weapon-aim frames: the game controller's calls, noted for tests
// (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class CWeaponAim {
public:
    void OnEnterWorld() { NoteStandInCall("CWeaponAim::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CWeaponAim::OnExitWorld"); }
    void Update() {}
};

inline CWeaponAim WeaponAim;
