// Post-processing targets and passes. For now the ambient-occlusion values kept as
// given.
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

class EPostProcess {
public:
    void Update() {}
    void BeginScene() {}
    void EndScene() {}
    void Render() {}
    void ReleaseTargets() { NoteStandInCall("EPostProcess::ReleaseTargets"); }
    void Create() { NoteStandInCall("EPostProcess::Create"); }
    void Release() { NoteStandInCall("EPostProcess::Release"); }
    void CreateResources() { NoteStandInCall("EPostProcess::CreateResources"); }
    void SetAODepth(float depth) { fAODepth = depth; }
    void SetAOIntensity(float intensity) { fAOIntensity = intensity; }

    void ClearBWObjects();
    void SetBW(int on);
    void ClearBW(int on);
    void AddBWObject(HOBJECT h);
    void SetCoCSize(float size) { fCoCSize = size; }

    BYTE bMotionBlur = 0;
    BYTE bMonochrome = 0;
    BYTE bBW = 0;
    float fCoCSize = 6.0f;
    float fAODepth = 0.0f;
    float fAOIntensity = 0.0f;
};

extern EPostProcess PostProcess;
