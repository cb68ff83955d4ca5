// The device and effect calls every scene pass makes to open and close techniques, to
// switch alpha-tested, alpha-blended and two-sided drawing, and to set the sampler
// filters; it remembers what is open so that any pass can close it.
#pragma once

#include "platform/d3dx9/d3dx9effect.h"

struct strefekt;

class ERenderStates {
public:
    bool BeginTechnique(ID3DXEffect* effect, D3DXHANDLE technique, bool resetState);
    bool SetTechnique(ID3DXEffect* effect, const char* technique, bool resetState);
    void EndPass(ID3DXEffect* effect);
    void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void SetCubeTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void SetCull(bool on);
    void SetCullCCW();
    void BeginTransparent(strefekt* effect);
    void EndTransparent(strefekt* effect);
    void BeginTranslucent(strefekt* effect);
    void EndTranslucent(strefekt* effect);
    // Leaves both alpha modes, whichever is on.
    void EndAlphaModes(strefekt* effect);
    void SetSamplerFilters(DWORD stageCount, bool sharper);
    // Streaks in world space that add their colour, weighted by itself, to the picture:
    // no alpha test, no depth writes, both faces drawn (the caller puts culling back).
    void SetAddingStreaks();

    D3DXHANDLE hTechnique = nullptr;
    BYTE techniqueOpen = 0;
    DWORD savedZWrite = 0;
    BYTE cullingOn = 1;
    BYTE transparentMode = 0;
    BYTE translucentMode = 0;
};

extern ERenderStates RenderStates;
