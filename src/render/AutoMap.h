// The automap and its device resources.
#pragma once

#include "engine/StandInCalls.h"

class CPAutoMap {
public:
    void Update() {}
    void Render() {} // draws the map before the scene; nothing yet
    void OnExitWorld() { NoteStandInCall("CPAutoMap::OnExitWorld"); }
    void OnEnterWorld() { NoteStandInCall("CPAutoMap::OnEnterWorld"); }
    void ReleaseResources() { NoteStandInCall("CPAutoMap::ReleaseResources"); }
    void CreateResources() { NoteStandInCall("CPAutoMap::CreateResources"); }
};

extern CPAutoMap AutoMap;
