// Stand-in for the objectives and hints (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class CObjective {
public:
    void Clear() { NoteStandInCall("CObjective::Clear"); }
    void Reset() { NoteStandInCall("CObjective::Reset"); }
    void OnEnterWorld() { NoteStandInCall("CObjective::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CObjective::OnExitWorld"); }
    void Update() {}
    void SetText(const char* key);
    void SetObjective(const char* key);
    void OnHintKey() {}      // the hint key is held (stand-in)
    void OnObjectiveKey() {} // the objective key is held (stand-in)
};

extern CObjective Objective;
