// Stand-in for the rain: the game controller's calls, noted for tests
// (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class COpady {
public:
    // Starts the rain when the world has an object named "Rain".
    void Start() { NoteStandInCall("COpady::Start"); }
    void OnExitWorld() { NoteStandInCall("COpady::OnExitWorld"); }
    void Update() {}
};

inline COpady Opady;
