// Render states set through the renderer's cache.
#pragma once

class ERenderStates {
public:
    void SetCullCCW() {}
};

extern ERenderStates RenderStates;
