// Cube textures: six faces in one GL cube map. Direct3D's face order (+X, -X, +Y, -Y,
// +Z, -Z) is GL's, and a face's first row is its top in both, so face data goes up as
// the file or the game lays it out.
#include <algorithm>

#include "platform/d3d9/gl_device.h"

namespace {

// Halves the edge until it reaches 1, rounding down: 256 gives 9 levels, and 6 gives 3 (6, 3, 1).
UINT CubeFullChain(UINT edge) {
    UINT levels = 1;
    for (UINT size = edge; size > 1; size >>= 1) ++levels;
    return levels;
}

// Adds up the six faces of each level. An edge of 4 with 3 levels at 4 bytes a pixel is (16 + 4 +
// 1) * 4 * 6 = 504 bytes. The 64-bit side keeps the product from overflowing 32 bits.
std::int64_t CubeBytes(const qvd3d::FormatInfo* info, UINT edge, UINT levels) {
    std::int64_t bytes = 0;
    for (UINT level = 0; level < levels; ++level) {
        std::int64_t side = std::max(1u, edge >> level);
        bytes += side * side * info->bytesPerPixel * 6;
    }
    return bytes;
}

} // namespace

namespace qvd3d {

// Allocates GL storage for the faces and levels, then makes one Surface for each. The format must
// not be null and the edge not 0, which CreateCubeTexture checks beforehand.
CubeTexture::CubeTexture(Device* device, UINT edgeLength, UINT levels, DWORD textureUsage,
                         const FormatInfo* format, D3DPOOL texturePool)
    : IDirect3DCubeTexture9(qvplat::D3DKind::Texture, device, D3DRTYPE_CUBETEXTURE), edge(edgeLength),
      usage(textureUsage), pool(texturePool), info(format) {
    // Render targets are drawn at level 0 only, even when a chain was asked for.
    levelCount = usage & D3DUSAGE_RENDERTARGET ? 1 : (levels == 0 ? CubeFullChain(edge) : levels);
    glGenTextures(1, &gl);
    glBindTexture(GL_TEXTURE_CUBE_MAP, gl);
    // GL treats a cube map as complete only if its six faces have matching sizes and formats, so
    // they are all defined now. The null data leaves the texels undefined until something writes
    // them.
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < levelCount; ++level) {
            GLsizei side = GLsizei(std::max(1u, edge >> level));
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), GLint(info->internalFormat), side,
                         side, 0, info->uploadFormat, info->uploadType, nullptr);
        }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default top level is far above the real chain; without this limit a mipmapped filter
    // would find levels missing and the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
    // For formats without a meaningful alpha, sampling returns 1 whatever the stored byte holds.
    if (info->alphaIsOne) glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    bytes = CubeBytes(info, edge, levelCount);
    CountVideoBytes(bytes);
    // Face is the outer loop, and Face() depends on that order to find a surface by index.
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < levelCount; ++level) {
            UINT side = std::max(1u, edge >> level);
            D3DSURFACE_DESC desc{info->format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, side, side};
            faces.push_back(std::make_unique<Surface>(this, face, level, desc));
        }
    // The work above replaced the current cube map binding, so the cached GL state can no longer
    // be relied on.
    device->MarkGLDirty();
    device->Attach(this, pool);
}

// Cached framebuffers that use the texture go before its name is deleted, since GL may reuse the
// name. Detach comes last because it gives up this texture's hold on the device.
CubeTexture::~CubeTexture() {
    Device* device = Owner();
    faces.clear();
    device->ForgetTexture(gl);
    glDeleteTextures(1, &gl);
    CountVideoBytes(-bytes);
    device->Detach(this, pool);
}

// The pixels must fill the whole level, with rows spaced by the surface's own pitch. A face or
// level out of range is ignored without an error.
void CubeTexture::WriteFace(UINT face, UINT level, const std::uint8_t* pixels) {
    Surface* surface = Face(face, level);
    if (!surface) return;
    const LONG side = LONG(surface->desc.Width);
    surface->WritePixels(RECT{0, 0, side, side}, pixels, surface->Pitch());
}

Surface* CubeTexture::Face(UINT face, UINT level) const {
    // Surfaces lie face by face: with 3 levels, face 2 level 1 is at 2 * 3 + 1 = 7. Out of range
    // gives null, which the lock and surface calls turn into D3DERR_INVALIDCALL.
    return face < 6 && level < levelCount ? faces[size_t(face) * levelCount + level].get() : nullptr;
}

GLuint GLTextureOf(IDirect3DBaseTexture9* texture, GLenum* target) {
    // A null texture yields name 0 and leaves target unwritten, so callers should set target
    // beforehand.
    if (!texture) return 0;
    // The resource type decides the downcast, so a texture must report the type that matches its
    // class.
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
        *target = GL_TEXTURE_CUBE_MAP;
        return static_cast<CubeTexture*>(texture)->gl;
    }
    *target = GL_TEXTURE_2D;
    return static_cast<Texture*>(texture)->gl;
}

} // namespace qvd3d

HRESULT IDirect3DCubeTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    auto* self = static_cast<qvd3d::CubeTexture*>(this);
    if (!desc || level >= self->levelCount) return D3DERR_INVALIDCALL;
    // Uses the same size rule as the constructor, so the answer agrees with the description of the
    // level's surface.
    UINT side = std::max(1u, self->edge >> level);
    *desc = D3DSURFACE_DESC{self->info->format, D3DRTYPE_SURFACE, self->usage, self->pool, D3DMULTISAMPLE_NONE,
                            0, side, side};
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    qvd3d::Surface* found = static_cast<qvd3d::CubeTexture*>(this)->Face(face, level);
    if (!surface || !found) return D3DERR_INVALIDCALL;
    *surface = found;
    // The cube owns its surfaces, but the caller gets a counted reference that it must release.
    found->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                        DWORD flags) {
    qvd3d::Surface* found = static_cast<qvd3d::CubeTexture*>(this)->Face(face, level);
    return found ? found->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DCubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    qvd3d::Surface* found = static_cast<qvd3d::CubeTexture*>(this)->Face(face, level);
    return found ? found->UnlockRect() : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE*) {
    const qvd3d::FormatInfo* info = qvd3d::LookupFormat(format);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // By now the caller's pointer is null, so these refusals leave no stale texture behind. Depth
    // formats are not offered as cubes.
    if (!info || info->depth || edgeLength == 0) return D3DERR_INVALIDCALL;
    // Direct3D allows render targets in the default pool alone, which also makes them count
    // against Reset.
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    *texture = new qvd3d::CubeTexture(qvd3d::AsDevice(this), edgeLength, levels, usage, info, pool);
    return D3D_OK;
}

unsigned qvplat::test::GLTextureName(IDirect3DBaseTexture9* texture) {
    GLenum target = 0;
    return qvd3d::GLTextureOf(texture, &target);
}
