// The occlusion pass and its target.
#pragma once

class ERenderOccluder {
public:
    void ReleaseTarget() {}
    void CreateTarget() {}
};

extern ERenderOccluder RenderOccluder;
