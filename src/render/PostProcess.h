// Post-processing: the scene drawn into an off-screen target, then bloom, depth of
// field, motion blur and the composition to the back buffer (black and white with up
// to 8 objects kept in colour, desaturation by the hero's health, the red flash). It
// also owns the targets of the renderer's depth and black-and-white mask passes, the
// controls other parts steer it with, and its section of a saved game.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h"

struct strtexture;

// One vertex of the full-screen quad of the chain: a position in target pixels and
// its texture coordinate (24 bytes).
struct PostVertex {
    float x, y, z, w;
    float u, v;
};
static_assert(sizeof(PostVertex) == 24);

// One vertex of the composition quad, in the static-mesh layout (56 bytes): clip-space
// position, the camera's view-space far-plane corner in the normal slot.
struct ToScreenVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 farCorner;
    D3DXVECTOR3 unused[2];
    float u, v;
};
static_assert(sizeof(ToScreenVertex) == 56);

class EPostProcess {
public:
    static constexpr DWORD kMaxBWObjects = 8;
    static constexpr int kFilterTaps = 12;
    static constexpr DWORD kFirstLevelFrame = 151;
    static constexpr const char* kNoiseTexture = "pp_noise.tga";

    EPostProcess();

    // Life cycle.
    void Create();
    void CreateResources();
    void Release();
    void Destroy();
    void Update();

    // The frame: the scene into MainTex, then the chain.
    void BeginScene();
    void EndScene();
    void Render();

    // The targets of the renderer's passes.
    void BeginDepthTarget();
    void EndDepthTarget();
    void BeginAODepthTarget();
    void EndAODepthTarget();
    void BeginBWTarget();
    void EndBWTarget();
    bool IsBWObject(HOBJECT h) const;
    void SetFocusParams(ID3DXEffect* effect);

    // Kernels given in pixels in the effect become texture units: every parameter with
    // the annotation receives its named source divided by (screen / divisor).
    void SetPixelToTexel(const char* annotation, DWORD divisor);

    // Controls.
    void UpdateAutoFocus();
    void SetBW(bool scripted);
    void ClearBW(bool force);
    void AddBWObject(HOBJECT h);
    void ClearBWObjects();
    void SetCoCSize(float size) { m_fCoCSize = size; }
    void SetAODepth(float depth) { m_fAODepth = depth; }
    void SetAOIntensity(float intensity) { m_fAOIntensity = intensity * 1000.0f; }
    float GetAOIntensity() const { return m_fAOIntensity * 0.001f; }
    // Whether a scripted black-and-white view runs (the script action keeps its list).
    bool ScriptedBWRunning() const { return m_bBW && m_bBWScripted; }

    // The saved-game section.
    void Save(FILE* file);
    void Load(FILE* file);

    ID3DXEffect* m_pEffect = nullptr;
    struct Handles {
        D3DXHANDLE g_fBloomCone, g_fBloomPower, DownFilter, tSceneColor, tBW, BloomHorizontal, BloomVertical,
            Combine, tBloomBlur, MotionBlur, fMotionBlurCoef, ToScreen, FilterDoF, tBlurDepth, maxCoC,
            viewportScale, viewportBias, filterTaps;
    } m_Handles{};

    IDirect3DSurface9* MainSurf = nullptr;
    IDirect3DTexture9* MainTex = nullptr;
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* DepthSurf = nullptr;
    IDirect3DTexture9* DepthTex = nullptr;
    IDirect3DSurface9* m_pSavedDepthTarget = nullptr;
    IDirect3DSurface9* AODepthSurf = nullptr;
    IDirect3DTexture9* AODepthTex = nullptr;
    IDirect3DSurface9* m_pSavedAOTarget = nullptr;
    IDirect3DSurface9* m_pAODepth = nullptr;
    IDirect3DSurface9* m_pSavedAODepth = nullptr;
    IDirect3DTexture9* TargetTex = nullptr;
    IDirect3DSurface9* TargetSurf = nullptr;
    IDirect3DTexture9* BloomTex[2] = {};
    IDirect3DTexture9* BloomTex2 = nullptr;
    IDirect3DSurface9* BloomSurf[2] = {};
    IDirect3DSurface9* BloomSurf2 = nullptr;
    IDirect3DTexture9* BWTex = nullptr;
    IDirect3DSurface9* BWSurf = nullptr;
    IDirect3DSurface9* m_pBWDepth = nullptr;
    IDirect3DSurface9* m_pSavedBWTarget = nullptr;
    IDirect3DSurface9* m_pSavedBWDepth = nullptr;
    IDirect3DTexture9* MotionBlurTex = nullptr;
    IDirect3DSurface9* MotionBlurSurf = nullptr;

    BYTE m_bHistoryValid = 0;
    ToScreenVertex m_ToScreenQuad[4] = {};
    BYTE m_bBW = 0;
    BYTE m_bBWScripted = 0;
    HOBJECT m_BWObjects[kMaxBWObjects] = {};
    DWORD m_nBWObjects = 0;
    DWORD m_nWidth = 0, m_nHeight = 0;
    float m_fBloomCone = 4.0f;
    float m_fBloomPower = 0.35f;
    float m_fCoCSize = 4.0f;
    PostVertex m_ScreenQuad[4] = {};
    IDirect3DVertexDeclaration9* m_pDecl = nullptr;
    float m_fFocalTarget = 0.0f;
    float m_fFocalDist = 2000.0f;
    float m_fFocalRange = 0.0f;
    strtexture* m_pNoiseTexture = nullptr;
    float m_fAOIntensity = 1500.0f;
    float m_fAODepth = 10.0f;
    BYTE m_bCreated = 0;
    BYTE m_bMotionBlur = 1;
    BYTE m_bScriptedMotionBlur = 0;
    BYTE m_bMainReady = 0;
    BYTE m_bDepthCleared = 0;
    float m_fRedFlash = 0.0f;
    float m_fBlurTime = 0.0f;
    BYTE m_bMonochrome = 0;
    D3DXVECTOR4 m_BWColor{0.8f, 0.75f, 0.6f, 0.0f};
    BYTE m_bAORenderScene = 1;

private:
    bool Live() const;
    bool CreateTargets();
    void LookUpHandles();
    void FillScreenQuad();
    void FillToScreenQuad();
    void BeginStep(IDirect3DSurface9* target, D3DXHANDLE technique);
    void RenderBloom();
    void RenderMotionBlur();
    void RenderToScreen();
    float ColourAmount() const;
};

extern EPostProcess PostProcess;
