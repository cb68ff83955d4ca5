#include "engine/EngineObject.h"

#include "engine/StandInCalls.h"

EEngineObject EngineObject;

void EEngineObject::OnObjectMoved(HOBJECT) {
    NoteStandInCall("EEngineObject::OnObjectMoved");
}

void EEngineObject::RunAction(HOBJECT, bool) {
    NoteStandInCall("EEngineObject::RunAction");
}

void EEngineObject::HandleDeath(HOBJECT h) {
    NoteStandInCall("EEngineObject::HandleDeath", h ? h->szName : nullptr);
}

void EEngineObject::SetAmbientSound(const char* fileName, float) {
    NoteStandInCall("EEngineObject::SetAmbientSound", fileName);
}

void EEngineObject::ForgetObject(HOBJECT h) {
    if (hLastShaker == h) hLastShaker = nullptr;
    if (hDirectionTarget == h) hDirectionTarget = nullptr;
}

void EEngineObject::SetGroupRender(DWORD, BYTE) {}
