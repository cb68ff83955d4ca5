// Stand-in for the radios: stopping the radio that plays on an object.
#pragma once

#include "engine/StandInCalls.h"

#include "engine/ObjectRecord.h"

class ERadio {
public:
    void Update() {}
    void StopAll() { NoteStandInCall("ERadio::StopAll"); }
    void LoadForWorld() { NoteStandInCall("ERadio::LoadForWorld"); }
    void StopForObject(HOBJECT h);
    void ToggleForObject(HOBJECT h);
};

extern ERadio Radio;
