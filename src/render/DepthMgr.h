// The depth manager: shadows of point lights and projectors. A fixed pool of shadow
// slots per world (up to 6 light slots, each an R32F cube map with one depth surface,
// and up to 3 projector slots, each a 512 x 512 R32F flat map), handed to the nearest
// shadow-casting lights and projectors by the engine and taken back when they idle; the
// maps of occupied slots are drawn before the scene and sampled by the lighting passes.
// It also owns the water reflection target and draws the mirrored world into it.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h"

struct strefekt;

class EDepthMgr {
public:
    static constexpr int LIGHT_SLOTS = 6;
    static constexpr int PROJECTOR_SLOTS = 3;
    static constexpr int MAX_CUBE_LEVELS = 10;
    static constexpr float LIGHT_IDLE_SECONDS = 1.0f;
    static constexpr float PROJECTOR_IDLE_SECONDS = 5.0f;

    EDepthMgr();
    EDepthMgr(const EDepthMgr&) = delete;
    EDepthMgr& operator=(const EDepthMgr&) = delete;

    // World and device lifecycle.
    void CreateDeviceObjects();
    void OnExitWorld();
    void OnLostDevice();
    void OnResetDevice();

    // Slots: the engine asks and gives back; idle slots time out.
    void AcquireShadowSlot(HOBJECT h);
    void ReleaseShadowSlot(HOBJECT h);
    void Update();
    void RefreshShadowSlots();

    // The maps of the occupied slots, before the scene.
    void RenderShadowMaps();
    void RenderDepthBuffer(DWORD slot);
    void RenderFlatDepthBuffer(DWORD slot);
    void ClearCubeMap(DWORD flags, D3DCOLOR colour, float depth, DWORD slot);
    HRESULT SetShadowPass(DWORD face, DWORD slot);
    void RenderMeshesToCubeFace(HOBJECT light);
    void RenderSkinMeshesToCubeFace(HOBJECT light);
    bool RenderMeshShadowCasters(const D3DXMATRIX* projectorView, HOBJECT projector);
    void RenderSkinMeshShadowCasters(const D3DXMATRIX* projectorView, HOBJECT projector);
    void Render() {}

    // The water reflection, before the scene: the world mirrored in the horizontal plane
    // of the object named "water", drawn cheaply into the water target.
    void RenderWaterReflection();
    void RenderSimplestScene(const D3DXMATRIX* view, const D3DXMATRIX* projection);
    // A null matrix means the camera's own.
    void RenderSimplestMesh(const D3DXMATRIX* view, const D3DXMATRIX* projection);
    void RenderSimplestSkinmesh(const D3DXMATRIX* view, const D3DXMATRIX* projection);
    // The water target's size by water quality: 0 gives 1024, 1 gives 512, else 128.
    static DWORD WaterTextureSize(int quality);

    // Keep and put back render target 0, the depth-stencil surface and the viewport
    // around an off-screen pass.
    void SaveRenderTarget();
    void RestoreRenderTarget();

    strefekt* m_hCubeDepth = nullptr;
    ID3DXEffect* m_pCubeDepthEffect = nullptr;
    float m_fNearZ = 0.1f;
    float m_fZBias[LIGHT_SLOTS];
    DWORD m_dwLightSlots = 0;
    DWORD m_dwProjectorSlots = 0;
    BYTE m_bRefreshAll = 0;
    DWORD m_dwCubeSizeExp = 9;
    DWORD m_dwCubeSize = 512;
    DWORD m_dwLevel = 0;
    IDirect3DCubeTexture9* m_pCubeTexture[LIGHT_SLOTS] = {};
    IDirect3DSurface9* m_pCurrentSurface = nullptr;
    IDirect3DSurface9* m_pCubeDepth[LIGHT_SLOTS] = {};
    float m_fClearDepth = 1.0f;
    D3DVIEWPORT9 m_Viewports[MAX_CUBE_LEVELS] = {};
    HOBJECT m_hLightSlot[LIGHT_SLOTS] = {};
    float m_fLightIdle[LIGHT_SLOTS] = {};
    IDirect3DTexture9* m_pWaterTexture = nullptr; // the reflection, level 0 drawn
    IDirect3DSurface9* m_pWaterDepth = nullptr;
    D3DVIEWPORT9 m_WaterViewport = {};
    D3DXMATRIX m_mWaterView;               // the mirrored view of the last reflection
    BYTE m_bNoWaterReported = 0;           // "No water object!" once per world
    BYTE m_bSimplestSetFailedReported = 0; // "Set failed" of the simplest passes, once per world
    IDirect3DTexture9* m_pFlatTexture[PROJECTOR_SLOTS] = {};
    IDirect3DSurface9* m_pFlatDepth[PROJECTOR_SLOTS] = {};
    HOBJECT m_hProjectorSlot[PROJECTOR_SLOTS] = {};
    float m_fProjectorIdle[PROJECTOR_SLOTS] = {};
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepth = nullptr;
    D3DVIEWPORT9 m_SavedViewport = {};
    DWORD m_dwFlatSize = 512;

private:
    void CountSlots();
    void ChooseCubeSize();
    void SetTolerances();
    void CreateShadowTargets();
    void ReleaseShadowTargets();
    void CreateRenderTextures(DWORD slot);
    void CreateFlatRenderTexture(DWORD slot);
    void ReleaseCubeTarget(DWORD slot);
    void ReleaseFlatTarget(DWORD slot);
    void FillViewports();
    void CreateWaterTexture();
    void ReleaseWaterTexture();
    void SendSimplestSkyLights(strefekt* record);
    void RenderLightSlots();
    void RenderProjectorSlots();
};

// The view of cube face 0..5 from the origin, in Direct3D's face order (+x, -x, +y,
// -y, +z, -z); the light's position goes to the effect separately.
void CubeFaceViewMatrix(DWORD face, D3DXMATRIX* out);

extern EDepthMgr DepthMgr;
