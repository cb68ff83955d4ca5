// Layer-internal: the concrete Direct3D objects and the GL context manager under them.
// Only src/platform includes this header.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace qvd3d {

class Device;
class Texture;
class CubeTexture;
Device* AsDevice(IDirect3DDevice9* device);

// How a D3D format is stored in GL.
struct FormatInfo {
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum uploadFormat;
    GLenum uploadType;
    int bytesPerPixel;
    bool depth;
    bool alphaIsOne; // X8R8G8B8: alpha reads 1 whatever is stored
};
const FormatInfo* LookupFormat(D3DFORMAT format);

// Bytes of live GL textures and buffers, for the video-memory answer.
void CountVideoBytes(std::int64_t delta);

enum class SurfaceKind { TextureLevel, BackBuffer, RenderTarget, DepthStencil, SystemMemory };

class Surface final : public IDirect3DSurface9 {
public:
    // A surface of its own (GL texture or system memory). Parts of the swap chain
    // count their references on the device.
    Surface(Device* device, SurfaceKind kind, const D3DSURFACE_DESC& desc, bool swapChainPart = false);
    // Level `level` of `container`: references count on the container.
    Surface(Texture* container, UINT level, const D3DSURFACE_DESC& desc);
    // Level `level` of one face of `cube`: references count on the cube.
    Surface(CubeTexture* cube, UINT face, UINT level, const D3DSURFACE_DESC& desc);
    ~Surface() override;

    SurfaceKind kind;
    D3DSURFACE_DESC desc{};
    const FormatInfo* info = nullptr;
    Texture* container = nullptr;
    CubeTexture* cube = nullptr;
    UINT face = 0; // of the cube
    UINT level = 0;
    GLuint ownTexture = 0;             // back buffer, render target, depth-stencil
    std::vector<std::uint8_t> memory;  // system memory
    std::vector<std::uint8_t> staging; // lock copy of a GL-backed surface
    bool locked = false;
    DWORD lockFlags = 0;
    RECT lockRect{};

    GLuint GLTexture() const;
    // The target the GL texture binds to, and the one naming this surface's image in it.
    GLenum BindTarget() const { return cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    GLenum ImageTarget() const { return cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D; }
    bool IsGLBacked() const { return kind != SurfaceKind::SystemMemory; }
    int Pitch() const { return int(desc.Width) * info->bytesPerPixel; }
    // Whole-surface pixels, rows top first (BGRA bytes for 32-bit formats).
    bool ReadPixels(std::vector<std::uint8_t>& out);
    // Writes rows of `rect` (inside the surface) from `pixels` with the given pitch.
    bool WritePixels(const RECT& rect, const std::uint8_t* pixels, int pitch);
    Device* Owner() const { return AsDevice(device_); }
    int Outstanding() const { return outstanding_; }
};

class Texture final : public IDirect3DTexture9 {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* info,
            D3DPOOL pool);
    ~Texture() override;

    GLuint gl = 0;
    UINT width = 0, height = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    const FormatInfo* info = nullptr;
    std::vector<std::unique_ptr<Surface>> levels;
    std::int64_t bytes = 0;
    Device* Owner() const { return AsDevice(device_); }
};

// Six faces of `edge` x `edge` texels, each with `levelCount` levels, in one GL cube map.
// Face data is uploaded as Direct3D lays it out: row 0 is the top of the face.
class CubeTexture final : public IDirect3DCubeTexture9 {
public:
    CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, const FormatInfo* info, D3DPOOL pool);
    ~CubeTexture() override;

    // Writes the whole of one face's level from tightly packed pixels of the format.
    void WriteFace(UINT face, UINT level, const std::uint8_t* pixels);
    // The surface of one face's level, or null out of range.
    Surface* Face(UINT face, UINT level) const;

    GLuint gl = 0;
    UINT edge = 0, levelCount = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    const FormatInfo* info = nullptr;
    std::int64_t bytes = 0;
    std::vector<std::unique_ptr<Surface>> faces; // face * levelCount + level
    Device* Owner() const { return AsDevice(device_); }
};

// The GL name and target of a texture of either kind (0 for null).
GLuint GLTextureOf(IDirect3DBaseTexture9* texture, GLenum* target);

struct VertexElement {
    GLuint location;
    GLint components; // GL_BGRA for D3DCOLOR
    GLenum type;
    GLboolean normalized;
    GLuint offset;
};

struct VertexLayout {
    std::vector<VertexElement> elements;
    GLsizei stride = 0; // from the FVF; declarations take the stream's stride
    bool pretransformed = false;
};
VertexLayout LayoutFromFVF(DWORD fvf);
bool LayoutFromElements(const D3DVERTEXELEMENT9* elements, VertexLayout& layout, UINT& count);

class VertexDeclaration final : public IDirect3DVertexDeclaration9 {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, VertexLayout layout);
    ~VertexDeclaration() override;
    Device* device;
    std::vector<D3DVERTEXELEMENT9> elements;
    VertexLayout layout;
};

class Buffer {
public:
    GLuint gl = 0;
    GLenum target = GL_ARRAY_BUFFER;
    std::vector<std::uint8_t> cpu;
    UINT lockOffset = 0, lockSize = 0;
    bool locked = false;
    void Create(GLenum target, UINT size);
    void Destroy();
    HRESULT Lock(UINT offset, UINT size, void** data);
    HRESULT Unlock();
};

class VertexBuffer final : public IDirect3DVertexBuffer9 {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;
    Buffer buffer;
    D3DVERTEXBUFFER_DESC desc{};
};

class IndexBuffer final : public IDirect3DIndexBuffer9 {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;
    Buffer buffer;
    D3DINDEXBUFFER_DESC desc{};
};

class Direct3D final : public IDirect3D9 {
public:
    Direct3D();
    ~Direct3D() override;
};

// One GL program with the locations of the uniforms the layer sets, by the layer's own
// numbering of them.
struct Program {
    GLuint gl = 0;
    std::vector<GLint> slots;
};
// Compiles vertex and fragment bodies after the shared prelude; 0 on failure, with the
// GL log in `log` when given, else on stderr.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string* log = nullptr);

// The D3D state the game sets, kept as the shadow the GL state is made from.
struct ShadowState {
    std::array<DWORD, QV_D3DRS_COUNT> render{};
    std::array<std::array<DWORD, QV_D3DSAMP_COUNT>, 16> sampler{};
    std::array<std::array<DWORD, QV_D3DTSS_COUNT>, 8> stage{};
    std::array<IDirect3DBaseTexture9*, 16> textures{};
    D3DMATRIX view{}, projection{};
    std::array<D3DMATRIX, 3> world{};
    D3DVIEWPORT9 viewport{};
    DWORD lightsEnabled = 0; // one bit per fixed-function light; nothing is lit by them
    DWORD fvf = 0;
    VertexDeclaration* declaration = nullptr;
    VertexBuffer* stream = nullptr;
    UINT streamOffset = 0, streamStride = 0;
    IndexBuffer* indices = nullptr;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
};

// What was last given to GL, so a draw sends only what changed.
struct AppliedState {
    bool valid = false;
    GLuint program = 0, framebuffer = 0;
    std::array<GLint, 4> viewport{}, scissor{};
    std::array<float, 2> depthRange{};
    bool depthTest = false, depthWrite = true, blend = false, cull = false, stencil = false;
    GLenum depthFunc = GL_LESS, cullFace = GL_BACK, polygonMode = GL_FILL, blendEquation = GL_FUNC_ADD;
    std::array<GLenum, 2> blendFunc{};
    DWORD colorMask = 0xF;
    std::array<DWORD, 6> stencilState{};
    std::array<GLuint, 16> textures{}, samplers{};
    std::array<GLenum, 16> textureTargets{};
    GLuint arrayBuffer = 0, elementBuffer = 0;
    const VertexLayout* layout = nullptr;
    GLsizei stride = 0;
    std::uintptr_t vertexBase = 0;
};

enum class LossState { Ok, Lost, NotReset };

// An effect pass open on the device: while set, draws use its program instead of the
// fixed-function subset. The effect runtime sets and clears it.
class EffectPassHook {
public:
    // Makes the pass's program current with its committed values; called at each draw
    // after the pipeline state is applied.
    virtual void PrepareEffectDraw(Device& device) = 0;

protected:
    ~EffectPassHook() = default;
};

class Device final : public IDirect3DDevice9 {
public:
    Device(Direct3D* d3d, HWND window, DWORD behavior, const D3DPRESENT_PARAMETERS& params);
    ~Device() override;

    bool CreateSwapChain(const D3DPRESENT_PARAMETERS& params);
    void DestroySwapChain();
    void ResetStates();

    // Resource bookkeeping.
    void Attach(IDirect3DResource9* resource, D3DPOOL pool);
    void Detach(IDirect3DResource9* resource, D3DPOOL pool);
    void ForgetTexture(GLuint texture);

    // GL side.
    GLuint FramebufferFor(Surface* color, Surface* depth);
    GLuint FramebufferOf(Surface* surface) {
        return surface->desc.Usage & D3DUSAGE_DEPTHSTENCIL ? FramebufferFor(nullptr, surface)
                                                           : FramebufferFor(surface, nullptr);
    }
    void MarkGLDirty() { applied.valid = false; }
    void SetScissorToViewport();
    bool PrepareDraw(const VertexLayout& layout, GLsizei stride, GLuint arrayBuffer, std::uintptr_t base);
    void ApplyPipelineState(bool pretransformed);
    void ApplyVertexInput(const VertexLayout& layout, GLsizei stride, GLuint arrayBuffer,
                          std::uintptr_t base);
    GLuint SamplerFor(DWORD stage);
    const VertexLayout* CurrentLayout(GLsizei& stride);
    bool Drawing() const { return loss == LossState::Ok; }
    void BuildPrograms();
    void DrawPresentPass();
    void SetFixedFunctionUniforms(bool pretransformed, bool blended);
    void BindElementBuffer(GLuint buffer);

    // The layer's own 2D drawing (fonts): coloured, textured quads in target pixels with
    // alpha blending over the current target, clipped to the viewport. Leaves the
    // shadow state as it was.
    struct OverlayVertex {
        float x, y, u, v;
        D3DCOLOR color;
    };
    void DrawOverlay(GLuint alphaTexture, const OverlayVertex* vertices, size_t count, const RECT* clip);

    Direct3D* d3d;
    HWND window;
    DWORD behavior;
    D3DPRESENT_PARAMETERS params{};
    Surface* backBuffer = nullptr;
    Surface* autoDepth = nullptr;
    ShadowState shadow;
    AppliedState applied;
    bool renderDirty = true;
    bool inScene = false;
    LossState loss = LossState::Ok;
    int lostPasses = 0;
    int defaultPoolObjects = 0;
    int presents = 0;
    D3DGAMMARAMP gamma{};

    VertexLayout fvfLayout; // the layout of the last FVF drawn with
    DWORD fvfOfLayout = ~0u;
    GLuint vao = 0, streamBuffer = 0, streamIndices = 0, gammaTexture = 0;
    // Framebuffers by colour texture, colour image (2D or cube face), level and depth texture.
    struct FramebufferKey {
        GLuint color;
        GLenum image;
        UINT level;
        GLuint depth;
        auto operator<=>(const FramebufferKey&) const = default;
    };
    std::map<FramebufferKey, GLuint> framebuffers;
    std::map<std::uint64_t, GLuint> samplers;
    Program fixed, present, overlay;
    GLuint overlayBuffer = 0;
    EffectPassHook* effectPass = nullptr;
};

// The window's GL 3.3 core context exists and is current.
bool ContextReady();
// The largest texture side the GL takes; 16384 (the D3D9 hardware limit) without a context.
int MaxTextureSize();
Device* CurrentDevice();
Device* AsDevice(IDirect3DDevice9* device);
Surface* AsSurface(IDirect3DSurface9* surface);

// Injected faults (QV_FAULTS and the test hooks): true when this call of `call` is to fail.
bool TakeFault(const char* call, HRESULT& code);
// DeviceLost@N+M: the Present count at which the device is lost, and passes until NOTRESET.
bool DeviceLostAt(int presentCount, int& notResetAfter);

void MultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out);
D3DMATRIX IdentityMatrix();

// The port's device behind the interface the game holds.
inline Device* Self(IDirect3DDevice9* device) {
    return static_cast<Device*>(device);
}

} // namespace qvd3d
