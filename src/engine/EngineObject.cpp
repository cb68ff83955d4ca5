#include "engine/EngineObject.h"

#include "engine/StandInCalls.h"

EEngineObject EngineObject;

void EEngineObject::OnObjectMoved(HOBJECT) {
    NoteStandInCall("EEngineObject::OnObjectMoved");
}

void EEngineObject::RunAction(HOBJECT, bool) {
    NoteStandInCall("EEngineObject::RunAction");
}

void EEngineObject::ForgetObject(HOBJECT h) {
    if (hLastShaker == h) hLastShaker = nullptr;
    if (hDirectionTarget == h) hDirectionTarget = nullptr;
}

void EEngineObject::SetGroupRender(DWORD, BYTE) {}
