// Stand-ins for the world's extra render passes: grass, breaking panes and rain.
// World-start calls are noted for tests (StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class EGrass {
public:
    void Update() {}
    void Render() {}
    void Release() { NoteStandInCall("EGrass::Release"); }
    void BuildOrLoad() { NoteStandInCall("EGrass::BuildOrLoad"); }
};

class EPaneBreaker {
public:
    void Update() {}
    void Clear() { NoteStandInCall("EPaneBreaker::Clear"); }
    void Render() {} // the breaking panes of the scene
    void OnEnterWorld() { NoteStandInCall("EPaneBreaker::OnEnterWorld"); }
};

class ERain {
public:
    void Render() {}
};

extern EGrass Grass;
extern EPaneBreaker PaneBreaker;
extern ERain Rain;
