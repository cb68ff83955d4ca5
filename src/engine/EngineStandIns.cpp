// Engine calls whose subsystems are not built yet: scripted views.
#include "engine/Engine.h"
#include "engine/StandInCalls.h"

void EEngine::ForceCameraToLook(HOBJECT from, HOBJECT at) {
    NoteStandInCall("EEngine::ForceCameraToLook", from ? from->szName : nullptr);
    Engine.hForceLookFrom = from;
    Engine.hForceLookAt = at;
}
