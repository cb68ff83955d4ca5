#include "game/Objective.h"

#include "engine/StandInCalls.h"

CObjective Objective;

void CObjective::SetText(const char* key) {
    NoteStandInCall("CObjective::SetText", key);
}

void CObjective::SetObjective(const char* key) {
    NoteStandInCall("CObjective::SetObjective", key);
}
