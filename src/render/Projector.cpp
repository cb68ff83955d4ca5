#include "render/Projector.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

void EProjector::Create(const char* textureFile) {
    if (!textureFile || !FileExists(textureFile)) return;
    CopyStr(szTexture, sizeof(szTexture), textureFile);
    bCreated = 1;
}

void EProjector::Recalculate() {
    NoteStandInCall("EProjector::Recalculate");
}

void EProjector::SetTexture(const char* textureFile) {
    CopyStr(szTexture, sizeof(szTexture), textureFile);
}
