// The occlusion pass and its target.
#pragma once

#include "engine/StandInCalls.h"

class ERenderOccluder {
public:
    void Update() {}
    void Render() {}
    void OnExitWorld() { NoteStandInCall("ERenderOccluder::OnExitWorld"); }
    void OnEnterWorld() { NoteStandInCall("ERenderOccluder::OnEnterWorld"); }
    void ReleaseTarget() { NoteStandInCall("ERenderOccluder::ReleaseTarget"); }
    void CreateTarget() { NoteStandInCall("ERenderOccluder::CreateTarget"); }
};

extern ERenderOccluder RenderOccluder;
