// Post-processing targets and passes. For now the ambient-occlusion values kept as
// given.
#pragma once

class EPostProcess {
public:
    void Release() {}
    void CreateResources() {}
    void SetAODepth(float depth) { fAODepth = depth; }
    void SetAOIntensity(float intensity) { fAOIntensity = intensity; }

    float fAODepth = 0.0f;
    float fAOIntensity = 0.0f;
};

extern EPostProcess PostProcess;
