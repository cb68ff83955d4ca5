// Stand-in for the renderer: the passes rendered before the scene and the texture
// loading that preloading asks for.
#pragma once

#include "engine/StandInCalls.h"

#include "platform/win/wintypes.h"

typedef DWORD TextureId; // 1 to 1023; 0 on failure

class ERenderer {
public:
    void Init() {}
    void Update() {}
    void RenderScene() {}
    void DeleteAllTextures() { NoteStandInCall("ERenderer::DeleteAllTextures"); }
    void OnExitWorld() { NoteStandInCall("ERenderer::OnExitWorld"); }
    void OnEnterWorld() { NoteStandInCall("ERenderer::OnEnterWorld"); }
    void PreRenderScene() {}
    TextureId CreateTexture(const char* fileName, bool option1, bool option2, bool option3);
};

extern ERenderer Renderer;
