// The Direct3D 9 subset the game draws with, over OpenGL 3.3 core.
//
// The interfaces are plain classes: the game sees only their operations; each is
// realised by a concrete class of the layer that holds its GL objects. Reference counts
// follow COM: every Create/Get that hands out an object adds a reference the caller
// releases. Live objects are counted per kind so tests can assert that nothing leaks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9types.h"

namespace qvplat {

enum class D3DKind {
    Direct3D,
    Device,
    Texture,
    Surface,
    VertexBuffer,
    IndexBuffer,
    VertexDeclaration,
    Font,
    Mesh,
    Buffer,
    SkinInfo,
    Count
};

// Objects of a kind alive now (surfaces of a texture count with their texture).
int LiveD3DObjects(D3DKind kind);

} // namespace qvplat

struct GUID;
typedef const GUID& REFIID;

class IUnknown {
public:
    ULONG AddRef();
    ULONG Release();

protected:
    explicit IUnknown(qvplat::D3DKind kind);
    virtual ~IUnknown();
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;
    // References of a part (a texture level, a back buffer) count on its owner;
    // `outstanding_` keeps the part's own share.
    IUnknown* owner_ = nullptr;
    int outstanding_ = 0;

private:
    ULONG refs_ = 1;
    qvplat::D3DKind kind_;
};

class IDirect3DDevice9;
class IDirect3DSurface9;

class IDirect3DResource9 : public IUnknown {
public:
    HRESULT GetDevice(IDirect3DDevice9** device);
    D3DRESOURCETYPE GetType() { return type_; }

protected:
    IDirect3DResource9(qvplat::D3DKind kind, IDirect3DDevice9* device, D3DRESOURCETYPE type)
        : IUnknown(kind), device_(device), type_(type) {}
    IDirect3DDevice9* device_;
    D3DRESOURCETYPE type_;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    DWORD GetLevelCount();

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

protected:
    using IDirect3DBaseTexture9::IDirect3DBaseTexture9;
};

enum D3DCUBEMAP_FACES : DWORD {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Six square faces in Direct3D's order, each with its own chain of levels.
class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level);

protected:
    using IDirect3DBaseTexture9::IDirect3DBaseTexture9;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DVertexDeclaration9 : public IUnknown {
public:
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);

protected:
    using IUnknown::IUnknown;
};

// Programmable shaders exist only inside effects; the device accepts null for both.
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

class IDirect3D9;

class IDirect3DDevice9 : public IUnknown {
public:
    HRESULT TestCooperativeLevel();
    UINT GetAvailableTextureMem();
    HRESULT GetDirect3D(IDirect3D9** d3d);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode);
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp);
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint);
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter);

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    // Fixed-function lights 0-31 are only switched and remembered: no pass uses them.
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT GetLightEnable(DWORD index, BOOL* enable);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl);
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride);

protected:
    using IUnknown::IUnknown;
};

class IDirect3D9 : public IUnknown {
public:
    UINT GetAdapterCount();
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);

protected:
    using IUnknown::IUnknown;
};

typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DCubeTexture9* LPDIRECT3DCUBETEXTURE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;

// Null unless the window's GL 3.3 core context exists.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

namespace qvplat {

// Local video memory: the total (QV_VIDEO_MEMORY_MB, else what GL reports through
// GL_NVX_gpu_memory_info, GL_ATI_meminfo or GLX_MESA_query_renderer, else 0) and the
// total less the bytes of the layer's live textures, targets and buffers. Usable before
// the device or the window exists (a hidden context is made for the first call).
// A software rasteriser (a GL renderer string naming llvmpipe, softpipe or swrast)
// counts as no video memory.
void QueryVideoMemory(std::uint64_t* total, std::uint64_t* free);
// The GL renderer draws in software; false while QV_VIDEO_MEMORY_MB states the card.
bool SoftwareRenderer();
bool NamesSoftwareRasteriser(const char* renderer);

// Window focus as the message pump sees it. A device is lost when the window is
// minimised, or loses focus while full screen; it can be reset once the window is
// focused and shown again.
void NotifyDeviceFocus(bool focused, bool minimised);

namespace test {
enum class DeviceState { Ok, Lost, NotReset };
void SetDeviceState(DeviceState state);
DeviceState GetDeviceState();
// After `skip` calls that pass, the next `count` calls of `call` ("CreateDevice", "Reset",
// "CreateTexture", "GetSurfaceLevel", "CreateDepthStencilSurface") fail with `code`.
void FailNext(const char* call, int count, HRESULT code, int skip = 0);
// Forgets injected faults and re-reads QV_FAULTS.
void ResetFaults();
// Frames presented since the device was made.
int PresentCount();
// While on, Present keeps a copy of what it drew into the window (after flip, scale and
// gamma): pixels 0xAARRGGBB, rows top first.
void CapturePresentedFrames(bool on);
bool LastPresentedFrame(int* width, int* height, std::vector<std::uint32_t>* pixels);
// The GL texture behind a 2D or cube texture, for tests that sample it with their own
// GL programs.
unsigned GLTextureName(IDirect3DBaseTexture9* texture);
} // namespace test

} // namespace qvplat
