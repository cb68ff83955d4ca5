// The sky projector and its render textures.
#pragma once

class ESkyProjector {
public:
    void ReleaseTextures() {}
    void CreateAllRenderTextures() {}
};

extern ESkyProjector SkyProjector;
