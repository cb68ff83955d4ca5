// The renderer: textures, draw lists and the passes rendered before the scene.
#pragma once

class ERenderer {
public:
    void PreRenderScene() {}
};

extern ERenderer Renderer;
