// Stand-in for the objectives and hints (noted for tests, engine/StandInCalls.h).
#pragma once

#include <cstdio>

#include "engine/StandInCalls.h"

class CObjective {
public:
    void Clear() { NoteStandInCall("CObjective::Clear"); }
    void Reset() { NoteStandInCall("CObjective::Reset"); }
    void OnEnterWorld() { NoteStandInCall("CObjective::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CObjective::OnExitWorld"); }
    void Update() {}
    bool Save(FILE*) { NoteStandInCall("CObjective::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CObjective::Load"); return true; }
    void SetText(const char* key);
    void SetObjective(const char* key);
};

extern CObjective Objective;
