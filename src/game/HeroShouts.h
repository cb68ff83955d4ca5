// Stand-in for the hero remarks: the game controller's calls, noted for tests
// (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class CHeroShouts {
public:
    void OnEnterWorld() { NoteStandInCall("CHeroShouts::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CHeroShouts::OnExitWorld"); }
    void Update() {}
    void Render() {}
};

inline CHeroShouts HeroShouts;
