#include "audio/Radio.h"

#include "engine/StandInCalls.h"

ERadio Radio;

void ERadio::StopForObject(HOBJECT) {
    NoteStandInCall("ERadio::StopForObject");
}

void ERadio::ToggleForObject(HOBJECT) {
    NoteStandInCall("ERadio::ToggleForObject");
}
