// The Direct3D device and the frame: device creation with its fallbacks, the depth/
// stencil search, the two vertex declarations, the default render states and the fixed
// order of every pre-render, render and present call of a frame.
#pragma once

#include "platform/d3d9/d3d9.h"

class D3DMain {
public:
    virtual ~D3DMain() = default;

    void Init(HWND window);
    void Render();
    void FirstRender();
    void Release();
    LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void InitRenderStates();
    void QueryVideoMemory();
    // save\video.cfg: true when it was read (post-processing then follows the memory
    // tier); otherwise the tier's defaults are set and written, and false returned.
    bool LoadVideoConfig();
    void SetDefaultVideoConfig();
    void SaveVideoConfig();
    bool CheckMultiSample(D3DFORMAT format);
    bool FindDepthStencilFormat(D3DFORMAT adapterFormat, D3DFORMAT* format);
    bool CheckDepthFormats();
    bool CheckPixelShader30();
    void CheckDeviceCaps();
    void LogAdapter();

    std::int32_t m_iVideoConfigVersion = 2; // version of save\video.cfg
    DWORD m_dwDepthBits = 0;                // requested depth bits of the search
    DWORD m_dwStencilBits = 0;              // requested stencil bits of the search
    BYTE m_bInitOK = 0;                     // device, depth/stencil mode and engine are up
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;

private:
    D3DPRESENT_PARAMETERS CreationParams(D3DFORMAT depthFormat);
    bool CreateDeviceWithFallbacks(HWND window, D3DPRESENT_PARAMETERS& params);
    D3DFORMAT SearchDepthStencil();
    bool CreateVertexDeclarations();
};

extern D3DMain g_D3DMain;
extern IDirect3D9* g_pD3D;
extern IDirect3DDevice9* g_pD3DInterface;
extern IDirect3DSurface9* g_pBackBuffer;
extern D3DPRESENT_PARAMETERS g_PresentParams;
extern IDirect3DVertexDeclaration9* g_pMeshVertexDecl;     // 56-byte static-mesh vertices
// The static-mesh layout: POSITION, NORMAL, TANGENT, BINORMAL (float3), TEXCOORD0 (float2).
extern const D3DVERTEXELEMENT9 g_MeshVertexElements[6];
extern IDirect3DVertexDeclaration9* g_pSkinMeshVertexDecl; // 76-byte skinned-mesh vertices
// The skinned-mesh layout: POSITION, BLENDWEIGHT (float4), BLENDINDICES (ubyte4), NORMAL,
// TANGENT, BINORMAL, TEXCOORD0.
extern const D3DVERTEXELEMENT9 g_SkinMeshVertexElements[8];

// A line to "!techs.txt" while tracing (raporttechs) is on.
void TraceTechs(const char* text);
