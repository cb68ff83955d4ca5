// Stand-in for the shooting-range counter: starting it on a display object and the
// game controller's calls (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class CStrzelanie {
public:
    void OnEnterWorld() { NoteStandInCall("CStrzelanie::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CStrzelanie::OnExitWorld"); }
    void Update() {}
    // Creates the counter's digits at the named marker object.
    void Init(const char* markerName);
};

extern CStrzelanie Strzelanie;
