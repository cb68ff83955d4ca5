#include "render/Renderer.h"

#include "engine/StandInCalls.h"

ERenderer Renderer;

TextureId ERenderer::CreateTexture(const char*, bool, bool, bool) {
    NoteStandInCall("ERenderer::CreateTexture");
    return 0;
}
