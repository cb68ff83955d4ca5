// Textures, surfaces, render targets, depth-stencil surfaces and the copies between them.
// Every surface keeps Direct3D's orientation in memory: row 0 is the top.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl_device.h"

namespace {

// Allocates every level without filling it. Each side halves per level but stops at 1, so level 7
// of a 256x64 texture is 2x1. The levels argument must be at least 1.
GLuint NewGLTexture(const qvd3d::FormatInfo* info, UINT width, UINT height, UINT levels) {
    GLuint gl = 0;
    glGenTextures(1, &gl);
    glBindTexture(GL_TEXTURE_2D, gl);
    for (UINT level = 0; level < levels; ++level) {
        GLsizei w = GLsizei(std::max(1u, width >> level)), h = GLsizei(std::max(1u, height >> level));
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(info->internalFormat), w, h, 0, info->uploadFormat,
                     info->uploadType, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a chain down to 1x1 by default and treats a shorter one as incomplete when
    // mipmapped. Naming the last level makes a partial chain usable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    // For formats whose alpha has to read as one, sampling returns 1 whatever the stored channel
    // holds.
    if (info->alphaIsOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    return gl;
}

// Uses the same halving as NewGLTexture, so the count matches what was allocated: 4x4 with three
// levels at 4 bytes per pixel is 64 + 16 + 4 = 84. Destructors subtract the same figure, so the
// inputs must not change during an object's life.
std::int64_t LevelBytes(const qvd3d::FormatInfo* info, UINT width, UINT height, UINT levels) {
    std::int64_t bytes = 0;
    for (UINT level = 0; level < levels; ++level)
        bytes +=
            std::int64_t(std::max(1u, width >> level)) * std::max(1u, height >> level) * info->bytesPerPixel;
    return bytes;
}

// Counts halvings of the longer side down to 1: 256x64 has 9 levels, from 256 to 1.
UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

RECT WholeRect(const D3DSURFACE_DESC& desc) {
    return RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
}

// Right and bottom are exclusive, so they may equal the surface size. Empty and inverted
// rectangles are refused, which lets callers rely on a positive width and height.
bool Inside(const RECT& r, const D3DSURFACE_DESC& desc) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(desc.Width) &&
           r.bottom <= LONG(desc.Height);
}

// Asks for the usage flag as well as GL storage. Default-pool offscreen surfaces have GL storage
// but no such usage, so they don't count as render targets.
bool IsRenderTarget(const qvd3d::Surface* s) {
    return s && (s->desc.Usage & D3DUSAGE_RENDERTARGET) && s->IsGLBacked();
}

} // namespace

namespace qvd3d {

// A null pointer stays null through the cast, so callers can convert first and test afterwards.
Surface* AsSurface(IDirect3DSurface9* surface) {
    return static_cast<Surface*>(surface);
}

// Builds a standalone surface, held either in zero-filled system memory or in its own one-level GL
// texture. The format must be one LookupFormat knows, since info is used without a check. A
// swap-chain part records the device as its owner in place of attaching to it, and the destructor
// uses that difference to decide whether to detach.
Surface::Surface(Device* device, SurfaceKind kind, const D3DSURFACE_DESC& surfaceDesc, bool swapChainPart)
    : IDirect3DSurface9(swapChainPart ? qvplat::D3DKind::Count : qvplat::D3DKind::Surface, device,
                        D3DRTYPE_SURFACE),
      kind(kind), desc(surfaceDesc), info(LookupFormat(surfaceDesc.Format)) {
    if (kind == SurfaceKind::SystemMemory) {
        memory.assign(size_t(desc.Width) * desc.Height * info->bytesPerPixel, 0);
    } else {
        ownTexture = NewGLTexture(info, desc.Width, desc.Height, 1);
        CountVideoBytes(LevelBytes(info, desc.Width, desc.Height, 1));
    }
    if (swapChainPart)
        owner_ = device;
    else
        device->Attach(this, desc.Pool);
}

// A texture's level surface has no storage of its own: it reaches the GL texture through container
// and is owned by the texture, so it neither attaches to the device nor counts bytes.
Surface::Surface(Texture* texture, UINT surfaceLevel, const D3DSURFACE_DESC& surfaceDesc)
    : IDirect3DSurface9(qvplat::D3DKind::Count, texture->Owner(), D3DRTYPE_SURFACE),
      kind(SurfaceKind::TextureLevel), desc(surfaceDesc), info(texture->info), container(texture),
      level(surfaceLevel) {
    owner_ = texture;
}

// As for a texture level, but the face is kept as well, since each cube face is a separate GL
// image target.
Surface::Surface(CubeTexture* cubeTexture, UINT cubeFace, UINT surfaceLevel, const D3DSURFACE_DESC& surfaceDesc)
    : IDirect3DSurface9(qvplat::D3DKind::Count, cubeTexture->Owner(), D3DRTYPE_SURFACE),
      kind(SurfaceKind::TextureLevel), desc(surfaceDesc), info(cubeTexture->info), cube(cubeTexture),
      face(cubeFace), level(surfaceLevel) {
    owner_ = cubeTexture;
}

Surface::~Surface() {
    Device* device = Owner();
    if (ownTexture) {
        // The device is told before the name is deleted, because GL may give the same name to a
        // new texture and anything still keyed by it would then match the wrong one.
        device->ForgetTexture(ownTexture);
        glDeleteTextures(1, &ownTexture);
        CountVideoBytes(-LevelBytes(info, desc.Width, desc.Height, 1));
    }
    // The shadow state must not point at a destroyed surface. A lost render target falls back to
    // the back buffer, or to none when the back buffer itself is going away.
    if (device->shadow.depthStencil == this) device->shadow.depthStencil = nullptr;
    if (device->shadow.renderTarget == this)
        device->shadow.renderTarget = device->backBuffer != this ? device->backBuffer : nullptr;
    // Mirrors the constructors: only surfaces that attached themselves detach. Texture levels and
    // swap-chain parts have an owner and are skipped.
    if (kind != SurfaceKind::TextureLevel && owner_ == nullptr) device->Detach(this, desc.Pool);
}

GLuint Surface::GLTexture() const {
    return container ? container->gl : cube ? cube->gl : ownTexture;
}

// Copies the whole surface into out as tightly packed rows, top row first. Depth surfaces held in
// GL return false and leave out untouched.
bool Surface::ReadPixels(std::vector<std::uint8_t>& out) {
    size_t bytes = size_t(desc.Width) * desc.Height * info->bytesPerPixel;
    if (!IsGLBacked()) {
        out = memory;
        return true;
    }
    if (info->depth) return false;
    out.resize(bytes);
    glBindTexture(BindTarget(), GLTexture());
    // GL pads rows to 4 bytes by default: three 2-byte pixels would take 8 bytes instead of 6 and
    // run past the size computed above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(ImageTarget(), GLint(level), info->uploadFormat, info->uploadType, out.data());
    // The bind above went past the state cache, so the device is told that its record of GL no
    // longer holds.
    Owner()->MarkGLDirty();
    return true;
}

// Writes one rectangle, with pixels pointing at its first pixel and pitch giving the bytes between
// source rows. The rectangle must already lie within the surface, as nothing is checked here.
// Depth surfaces in GL return false.
bool Surface::WritePixels(const RECT& rect, const std::uint8_t* pixels, int pitch) {
    int bpp = info->bytesPerPixel;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!IsGLBacked()) {
        for (int row = 0; row < height; ++row)
            std::memcpy(memory.data() + size_t(rect.top + row) * Pitch() + size_t(rect.left) * bpp,
                        pixels + size_t(row) * pitch, size_t(width) * bpp);
        return true;
    }
    if (info->depth) return false;
    glBindTexture(BindTarget(), GLTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL wants the row length in pixels, so a pitch of 1024 at 4 bytes per pixel becomes 256. This
    // lets a part of a wider image be uploaded without copying it out first, provided the pitch is
    // a whole number of pixels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bpp);
    glTexSubImage2D(ImageTarget(), GLint(level), rect.left, rect.top, width, height, info->uploadFormat,
                    info->uploadType, pixels);
    // Back to the default, because other uploads in the same context would otherwise step through
    // their rows with this width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Owner()->MarkGLDirty();
    return true;
}

Texture::Texture(Device* device, UINT w, UINT h, UINT levelCount, DWORD textureUsage,
                 const FormatInfo* format, D3DPOOL texturePool)
    : IDirect3DTexture9(qvplat::D3DKind::Texture, device, D3DRTYPE_TEXTURE), width(w), height(h),
      usage(textureUsage), pool(texturePool), info(format) {
    // Render targets are drawn at level 0 only, even when a chain was asked for.
    UINT count = usage & D3DUSAGE_RENDERTARGET ? 1 : (levelCount == 0 ? FullChain(w, h) : levelCount);
    gl = NewGLTexture(info, w, h, count);
    bytes = LevelBytes(info, w, h, count);
    CountVideoBytes(bytes);
    for (UINT level = 0; level < count; ++level) {
        D3DSURFACE_DESC desc{info->format,
                             D3DRTYPE_SURFACE,
                             usage,
                             pool,
                             D3DMULTISAMPLE_NONE,
                             0,
                             std::max(1u, w >> level),
                             std::max(1u, h >> level)};
        // Level surfaces are made once and live as long as the texture, so GetSurfaceLevel returns
        // the same object each time.
        levels.push_back(std::make_unique<Surface>(this, level, desc));
    }
    device->Attach(this, pool);
}

Texture::~Texture() {
    Device* device = Owner();
    // The level surfaces go first, while the texture they point to is still whole: their
    // destructors use the owner and remove them from the shadow state.
    levels.clear();
    device->ForgetTexture(gl);
    glDeleteTextures(1, &gl);
    CountVideoBytes(-bytes);
    device->Detach(this, pool);
}

// Framebuffers are cached by color texture, image target, level and depth texture, and created on
// the first use of a combination. Either surface may be null, with 0 standing for its texture.
// Creating one leaves it bound, which is why the device is marked dirty in that case only.
GLuint Device::FramebufferFor(Surface* color, Surface* depth) {
    GLuint colorTexture = color ? color->GLTexture() : 0, depthTexture = depth ? depth->GLTexture() : 0;
    const FramebufferKey key{colorTexture, color ? color->ImageTarget() : GLenum(GL_TEXTURE_2D),
                             color ? color->level : 0, depthTexture};
    auto found = framebuffers.find(key);
    if (found != framebuffers.end()) return found->second;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (color) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->ImageTarget(), colorTexture,
                               GLint(color->level));
    } else {
        // With no color attachment the default draw and read buffers would name a missing image,
        // which can make the framebuffer incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth) {
        // D3DFMT_D24S8 carries stencil in the same texture, so it goes to the combined attachment
        // point. Other formats supply depth alone.
        GLenum attachment =
            depth->desc.Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, depthTexture, 0);
    }
    framebuffers[key] = framebuffer;
    MarkGLDirty();
    return framebuffer;
}

} // namespace qvd3d

DWORD IDirect3DBaseTexture9::GetLevelCount() {
    // Cube and 2D textures keep their level count in different places, so the type must be checked
    // before the cast.
    if (GetType() == D3DRTYPE_CUBETEXTURE) return static_cast<qvd3d::CubeTexture*>(this)->levelCount;
    return DWORD(static_cast<qvd3d::Texture*>(this)->levels.size());
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    auto* self = static_cast<qvd3d::Texture*>(this);
    if (!desc || level >= self->levels.size()) return D3DERR_INVALIDCALL;
    *desc = self->levels[level]->desc;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    auto* self = static_cast<qvd3d::Texture*>(this);
    if (!surface || level >= self->levels.size()) return D3DERR_INVALIDCALL;
    HRESULT fault = D3D_OK;
    // A fault taken here is returned before the output is written or a reference is added, so the
    // caller has nothing to release.
    if (qvd3d::TakeFault("GetSurfaceLevel", fault)) return fault;
    *surface = self->levels[level].get();
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    auto* self = static_cast<qvd3d::Texture*>(this);
    if (level >= self->levels.size()) return D3DERR_INVALIDCALL;
    return self->levels[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    auto* self = static_cast<qvd3d::Texture*>(this);
    if (level >= self->levels.size()) return D3DERR_INVALIDCALL;
    return self->levels[level]->UnlockRect();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = qvd3d::AsSurface(this)->desc;
    return D3D_OK;
}

// System-memory surfaces lock their own memory; others lock a copy read from GL and
// written back at unlock unless the lock was read-only.
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    qvd3d::Surface* self = qvd3d::AsSurface(this);
    RECT r = rect ? *rect : WholeRect(self->desc);
    // One lock at a time per surface. Depth contents can't be locked, and the rectangle must be
    // non-empty and inside the surface.
    if (!locked || self->locked || self->info->depth || !Inside(r, self->desc)) return D3DERR_INVALIDCALL;
    // The pointer goes to the rectangle's top-left pixel: with a pitch of 1024 and 4 bytes per
    // pixel, left 10 and top 2 give 2 * 1024 + 40 = 2088.
    size_t offset = size_t(r.top) * self->Pitch() + size_t(r.left) * self->info->bytesPerPixel;
    if (self->IsGLBacked()) {
        // D3DLOCK_DISCARD says the old contents aren't needed, which saves the read back from GL.
        // The staging copy spans the whole surface even for a small rectangle, so offset and pitch
        // work the same in both cases.
        if (flags & D3DLOCK_DISCARD)
            self->staging.assign(size_t(self->Pitch()) * self->desc.Height, 0);
        else
            self->ReadPixels(self->staging);
        locked->pBits = self->staging.data() + offset;
    } else {
        locked->pBits = self->memory.data() + offset;
    }
    locked->Pitch = self->Pitch();
    self->locked = true;
    // UnlockRect takes no rectangle or flags, so both are remembered here for the write back.
    self->lockFlags = flags;
    self->lockRect = r;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    qvd3d::Surface* self = qvd3d::AsSurface(this);
    if (!self->locked) return D3DERR_INVALIDCALL;
    self->locked = false;
    if (!self->IsGLBacked()) return D3D_OK;
    // Only the locked rectangle is sent to GL, so changes made outside it in the staging copy are
    // lost. A read-only lock skips the upload.
    if (!(self->lockFlags & D3DLOCK_READONLY)) {
        const RECT& r = self->lockRect;
        size_t offset = size_t(r.top) * self->Pitch() + size_t(r.left) * self->info->bytesPerPixel;
        self->WritePixels(r, self->staging.data() + offset, self->Pitch());
    }
    self->staging.clear();
    // clear() alone keeps the capacity, so this asks for the memory to be given back instead of
    // holding a full copy per surface.
    self->staging.shrink_to_fit();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    const qvd3d::FormatInfo* info = qvd3d::LookupFormat(format);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Depth formats are refused, as are unknown ones and zero sizes. The output is already null by
    // now, so a failure past this point leaves no stale pointer.
    if (!info || info->depth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    HRESULT fault = D3D_OK;
    if (qvd3d::TakeFault("CreateTexture", fault)) return fault;
    *texture = new qvd3d::Texture(qvd3d::AsDevice(this), width, height, levels, usage, info, pool);
    return D3D_OK;
}

static HRESULT CreateSurface(IDirect3DDevice9* device, qvd3d::SurfaceKind kind, UINT width, UINT height,
                             D3DFORMAT format, DWORD usage, D3DPOOL pool, IDirect3DSurface9** surface) {
    const qvd3d::FormatInfo* info = qvd3d::LookupFormat(format);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    bool wantDepth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    // Format and usage must agree both ways: a color format can't become a depth surface, nor a
    // depth format a color one.
    if (!info || info->depth != wantDepth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *surface = new qvd3d::Surface(qvd3d::AsDevice(device), kind, desc);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                             IDirect3DSurface9** surface, HANDLE*) {
    // Surfaces are plain single-sample textures, so a multisample request fails instead of being
    // quietly ignored.
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    return CreateSurface(this, qvd3d::SurfaceKind::RenderTarget, width, height, format, D3DUSAGE_RENDERTARGET,
                         D3DPOOL_DEFAULT, surface);
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                                    IDirect3DSurface9** surface, HANDLE*) {
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    HRESULT fault = D3D_OK;
    if (qvd3d::TakeFault("CreateDepthStencilSurface", fault)) return fault;
    return CreateSurface(this, qvd3d::SurfaceKind::DepthStencil, width, height, format, D3DUSAGE_DEPTHSTENCIL,
                         D3DPOOL_DEFAULT, surface);
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE*) {
    // Default-pool surfaces live in GL so that StretchRect can use them, while other accepted
    // pools use system memory. Usage is 0 in both cases, so SetRenderTarget refuses even the
    // GL-backed kind.
    qvd3d::SurfaceKind kind =
        pool == D3DPOOL_DEFAULT ? qvd3d::SurfaceKind::RenderTarget : qvd3d::SurfaceKind::SystemMemory;
    if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    return CreateSurface(this, kind, width, height, format, 0, pool, surface);
}

// System memory onto a GL surface, 1:1, clipped to the destination.
HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                        IDirect3DSurface9* dest, const POINT* destPoint) {
    qvd3d::Surface* src = qvd3d::AsSurface(source);
    qvd3d::Surface* dst = qvd3d::AsSurface(dest);
    if (!src || !dst || src->IsGLBacked() || !dst->IsGLBacked() || src->desc.Format != dst->desc.Format)
        return D3DERR_INVALIDCALL;
    RECT r = sourceRect ? *sourceRect : WholeRect(src->desc);
    if (!Inside(r, src->desc)) return D3DERR_INVALIDCALL;
    LONG x = destPoint ? destPoint->x : 0, y = destPoint ? destPoint->y : 0;
    // A negative destination skips that many source pixels: a 64-wide source at x = -8 starts at
    // left 8 and draws at 0. On a 40-wide target the right edge is then min(64, 8 + 40) = 48,
    // which leaves exactly 40 columns.
    if (x < 0) r.left -= x, x = 0;
    if (y < 0) r.top -= y, y = 0;
    r.right = std::min<LONG>(r.right, r.left + LONG(dst->desc.Width) - x);
    r.bottom = std::min<LONG>(r.bottom, r.top + LONG(dst->desc.Height) - y);
    // Clipped away entirely is a success with nothing to copy, not an error.
    if (r.right <= r.left || r.bottom <= r.top) return D3D_OK;
    const std::uint8_t* pixels =
        src->memory.data() + size_t(r.top) * src->Pitch() + size_t(r.left) * src->info->bytesPerPixel;
    RECT target{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    return dst->WritePixels(target, pixels, src->Pitch()) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    qvd3d::Surface* src = qvd3d::AsSurface(renderTarget);
    qvd3d::Surface* dst = qvd3d::AsSurface(dest);
    // Nothing is converted or scaled, so format and size must match. That also keeps dst->memory
    // at its proper size, since ReadPixels resizes it to the source's byte count.
    if (!IsRenderTarget(src) || !dst || dst->IsGLBacked() || src->desc.Format != dst->desc.Format ||
        src->desc.Width != dst->desc.Width || src->desc.Height != dst->desc.Height)
        return D3DERR_INVALIDCALL;
    return src->ReadPixels(dst->memory) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                      IDirect3DSurface9* dest, const RECT* destRect,
                                      D3DTEXTUREFILTERTYPE filter) {
    qvd3d::Device* d = qvd3d::AsDevice(this);
    qvd3d::Surface* src = qvd3d::AsSurface(source);
    qvd3d::Surface* dst = qvd3d::AsSurface(dest);
    if (!src || !dst || !src->IsGLBacked() || !dst->IsGLBacked() || src->info->depth != dst->info->depth)
        return D3DERR_INVALIDCALL;
    RECT s = sourceRect ? *sourceRect : WholeRect(src->desc);
    RECT t = destRect ? *destRect : WholeRect(dst->desc);
    if (!Inside(s, src->desc) || !Inside(t, dst->desc)) return D3DERR_INVALIDCALL;
    // The arguments are checked first, so a bad call fails even when nothing is being drawn.
    if (!d->Drawing()) return D3D_OK;
    GLuint from = d->FramebufferOf(src), to = d->FramebufferOf(dst); // may bind while being made
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // The scissor test also clips blits, so a leftover viewport rectangle would cut the copy.
    // MarkGLDirty below makes the next draw send its state again.
    glDisable(GL_SCISSOR_TEST);
    GLbitfield mask = src->info->depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
    // GL accepts only GL_NEAREST when depth is copied.
    GLenum glFilter = filter >= D3DTEXF_LINEAR && !src->info->depth ? GL_LINEAR : GL_NEAREST;
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, t.left, t.top, t.right, t.bottom, mask, glFilter);
    d->MarkGLDirty();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    qvd3d::Device* d = qvd3d::AsDevice(this);
    qvd3d::Surface* target = qvd3d::AsSurface(surface);
    if (index != 0 || !IsRenderTarget(target)) return D3DERR_INVALIDCALL;
    d->shadow.renderTarget = target;
    // Binding a target resets the viewport to all of it, as D3D does, so a game that wants a
    // smaller one must set it afterwards.
    d->shadow.viewport = D3DVIEWPORT9{0, 0, target->desc.Width, target->desc.Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    qvd3d::Device* d = qvd3d::AsDevice(this);
    if (!surface || index != 0) return D3DERR_INVALIDCALL;
    *surface = d->shadow.renderTarget;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    qvd3d::Surface* depth = qvd3d::AsSurface(surface);
    // Null is allowed and unbinds the depth surface, which also switches off depth and stencil
    // testing at the next draw.
    if (depth && !depth->info->depth) return D3DERR_INVALIDCALL;
    qvd3d::AsDevice(this)->shadow.depthStencil = depth;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = qvd3d::AsDevice(this)->shadow.depthStencil;
    // With none bound the caller gets a null pointer along with D3DERR_NOTFOUND; otherwise it
    // receives a reference it must release.
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}
