// The sky projector: the shadow maps of the sky lights. Four slots, each an
// orthographic light volume placed around the camera along a sky light's direction,
// with a square R32F colour target (into which the sky-depth passes draw) and its own
// depth surface. Slots 0-2 follow sky lights 0-2 and move in steps of 1024 units; slot 3
// is the detailed slot of sky light 0, sized by the play mode and redrawn every frame.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class ESkyProjector {
public:
    static constexpr int SLOTS = 4;
    static constexpr DWORD DETAILED_SLOT = 3;
    static constexpr DWORD MIN_SIZE = 16;
    static constexpr float STEP_DISTANCE = 1024.0f; // eye travel that recomputes slots 0-2

    ESkyProjector();
    ~ESkyProjector() = default;
    ESkyProjector(const ESkyProjector&) = delete;
    ESkyProjector& operator=(const ESkyProjector&) = delete;

    void Create();
    void Destroy();
    // A slot below 0 or above 3 reads slot 3.
    void GetSlotParams(int slot, DWORD* size, DWORD* extent, DWORD* depth, float* epsilon) const;
    // A slot of 3 or more writes slot 3. The size is held between 16 and the largest
    // texture the device makes. On a created projector the targets are made again.
    void SetSlotParams(DWORD slot, DWORD size, DWORD extent, DWORD depth, float epsilon);
    void Recalculate(DWORD slot);
    void RecalculateAll();
    void CreateRenderTextures(DWORD slot);
    void CreateAllRenderTextures();
    void ReleaseTextures();
    void SetRenderTarget(DWORD slot);
    void RestoreRenderTarget();
    // Each frame: slot 3's volume by the play mode, then every lit slot recomputed.
    void Update();

    IDirect3DTexture9* m_pShadowTexture[SLOTS] = {};
    IDirect3DSurface9* m_pShadowDepth[SLOTS] = {};
    IDirect3DSurface9* m_pOldRenderTarget = nullptr;
    IDirect3DSurface9* m_pOldDepthSurface = nullptr;
    D3DVIEWPORT9 m_OldViewport{};
    BYTE m_bViewportSaved = 0; // m_OldViewport holds a viewport to put back
    DWORD m_dwSize[SLOTS];
    DWORD m_dwExtent[SLOTS];
    DWORD m_dwDepth[SLOTS];
    float m_fEpsilon[SLOTS];
    D3DXVECTOR3 m_vEye[SLOTS];
    D3DXVECTOR3 m_vLightDir[SLOTS];
    D3DXMATRIX m_mProj[SLOTS];
    D3DXMATRIX m_mView[SLOTS];
    BYTE m_bCreated = 0;
    BYTE m_bRendered[SLOTS] = {}; // the map matches the matrices
    BYTE m_bSetFailedReported = 0; // the sky-light passes' "Set failed", once per world

private:
    static DWORD ClampedSize(DWORD slot, DWORD size);
    void SetDetailedVolume();
};

// Sky light `slot` on as the environment says; slot 3 follows sky light 0.
bool SkySlotLit(DWORD slot);
// Sky light `slot`'s direction as the environment keeps it (slot 3: light 0).
D3DXVECTOR3 SkySlotDirection(DWORD slot);

// Tests watch the shadow casters through this: called before every subset drawn into a
// sky slot, with the object (a skinned mesh's owner) and the subset.
inline void (*g_pSkyCasterTrace)(HOBJECT object, DWORD subset) = nullptr;

extern ESkyProjector SkyProjector;
