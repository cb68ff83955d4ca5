// Post-processing targets and passes. For now the ambient-occlusion values kept as
// given.
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9effect.h"

class EPostProcess {
public:
    void Update() {}
    void BeginScene() {}
    void EndScene() {}
    void Render() {}
    // The frame's passes into the post-process targets. Until the targets exist those
    // passes draw nowhere: colour writes are off between Begin and End.
    void UpdateAutoFocus() {}
    void BeginDepthTarget() { WriteColour(false); }
    void EndDepthTarget() { WriteColour(true); }
    void BeginAODepthTarget() { WriteColour(false); }
    void EndAODepthTarget() { WriteColour(true); }
    void BeginBWTarget() { WriteColour(false); }
    void EndBWTarget() { WriteColour(true); }
    void SetFocusParams(ID3DXEffect* /*effect*/) {}
    // Objects kept in colour by the black-and-white mode.
    bool IsBWObject(HOBJECT /*h*/) const { return false; }
    D3DXVECTOR4 vBWColor{0.0f, 0.0f, 0.0f, 1.0f}; // the mix towards grey of other objects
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

private:
    static void WriteColour(bool on);
};

extern EPostProcess PostProcess;
