// The automap: every frame, before the scene, the static meshes the camera has come
// near are drawn from straight above, turned so that the camera's heading points up,
// into a 256 x 256 texture that the HUD shows in its map frame.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

class CPAutoMap {
public:
    static constexpr UINT kSize = 256;
    static constexpr float kWorldSize = 2000.0f; // world units the map covers across
    static constexpr float kDepthBelow = 512.0f; // how far below the camera the map reaches

    void CreateResources();
    void ReleaseResources();
    void Render();
    // Lifts the eye (starting at the camera) above the camera and whatever ceiling is
    // over it, as far as the level lets the map look down from.
    void FindEyeHeight(D3DXVECTOR3* eye);
    void RenderMeshes(const D3DXMATRIX* view, const D3DXMATRIX* projection);
    void Update() {}
    void RenderOverlay() {}

    IDirect3DSurface9* m_pSurf = nullptr;
    IDirect3DSurface9* m_pDepthStencil = nullptr;
    IDirect3DSurface9* m_pOldTarget = nullptr;
    IDirect3DSurface9* m_pOldDepth = nullptr;
    IDirect3DTexture9* pTex = nullptr; // read by the HUD's map frame
};

extern CPAutoMap AutoMap;
