// Stand-in for the slow-motion kill camera: the game controller's calls, noted for
// tests (engine/StandInCalls.h), and its active switch (never set yet).
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class COBE {
public:
    void OnEnterWorld() { NoteStandInCall("COBE::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("COBE::OnExitWorld"); }

    void Update() {} // the kill camera's step of the hero update

    BYTE bActive = 0; // the kill camera runs
};

inline COBE OBE;
