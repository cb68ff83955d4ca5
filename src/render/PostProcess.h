// Post-processing targets and passes.
#pragma once

class EPostProcess {
public:
    void Release() {}
    void CreateResources() {}
    void SetAODepth(float depth);
    void SetAOIntensity(float intensity);
};

extern EPostProcess PostProcess;
