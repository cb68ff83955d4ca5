// Stand-in for the renderer: the passes rendered before the scene and the texture
// loading that preloading asks for.
#pragma once

#include "platform/win/wintypes.h"

typedef DWORD TextureId; // 1 to 1023; 0 on failure

class ERenderer {
public:
    void PreRenderScene() {}
    TextureId CreateTexture(const char* fileName, bool option1, bool option2, bool option3);
};

extern ERenderer Renderer;
