// Stand-in for the security respawner: the game controller's calls, noted for tests
// (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class CSecurityRespawner {
public:
    void OnEnterWorld() { NoteStandInCall("CSecurityRespawner::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CSecurityRespawner::OnExitWorld"); }
    void Update() {}
};

inline CSecurityRespawner SecurityRespawner;
