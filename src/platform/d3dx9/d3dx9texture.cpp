// Textures and cube textures loaded from picture files, and the image information of
// a file without loading it.
#include "platform/d3dx9/d3dx9texture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/dds_file.h"
#include "platform/d3dx9/image_file.h"
#include "platform/win/paths.h"

namespace {

// A picture file as textures need it: levels of BGRA pixels, face-major for cubes.
struct TexturePicture {
    // For a cube, the level at face f and mip m is entry f * mipCount + m.
    D3DXIMAGE_INFO info{};
    unsigned width = 0, height = 0, mipCount = 1;
    bool cube = false;
    std::vector<std::vector<std::uint8_t>> levels;
};

bool IsDdsFile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0;
}

// The decode flag is handed on to the reader, so an information request can take the same path as
// a load.
HRESULT LoadDdsPicture(const std::vector<std::uint8_t>& bytes, bool decode, TexturePicture& picture) {
    qvplat::DdsFile dds;
    HRESULT hr = qvplat::ReadDds(bytes.data(), bytes.size(), decode, dds);
    if (FAILED(hr)) return hr;
    picture.width = dds.width;
    picture.height = dds.height;
    picture.mipCount = dds.mipCount;
    picture.cube = dds.cube;
    picture.levels = std::move(dds.levels);
    picture.info = D3DXIMAGE_INFO{dds.width, dds.height, 1, dds.mipCount, dds.format,
                                  dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE, D3DXIFF_DDS};
    return D3D_OK;
}

// A TGA must hold the pixels its header states: the decoder would otherwise fill a cut
// file with black, taking as long as the (possibly huge) stated size asks. Run-length
// coded files need at least one packet of at most 128 pixels for every 128 pixels.
// Files that begin as a BMP are checked as such; PNG files are left to their decoder.
// An uncompressed BMP must hold the rows its header states, from its pixel offset on.
bool BmpIsComplete(const std::vector<std::uint8_t>& h) {
    // The last field read is the four bytes at offset 30, which end at byte 34.
    if (h.size() < 34) return false;
    auto u32 = [&](int at) {
        // The top byte is shifted as unsigned, because shifting it into the sign bit of an int
        // would overflow.
        return std::uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16) | std::uint32_t(h[at + 3]) << 24;
    };
    std::uint32_t compression = u32(30);
    // The size of these kinds cannot be worked out from the fields below, so they pass on to the
    // decoder unmeasured.
    if (u32(14) < 40 || (compression != 0 && compression != 3)) return true; // old headers, run-length coding
    // The height may be negative, which marks rows stored from the top down. The 64-bit type lets
    // even the smallest 32-bit value be negated.
    std::int64_t width = std::int32_t(u32(18)), height = std::int32_t(u32(22));
    std::uint64_t bits = std::uint64_t(h[28] | h[29] << 8);
    // Rows are padded to four bytes: 3 pixels of 24 bits make 72 bits, which round up to 12 bytes.
    std::uint64_t stride = (std::uint64_t(width < 0 ? -width : width) * bits + 31) / 32 * 4;
    return std::uint64_t(h.size()) >= u32(10) + stride * std::uint64_t(height < 0 ? -height : height);
}

// A TGA has no signature at its start, so the other two kinds are sorted out first and the
// remainder is measured as a TGA.
bool TgaIsComplete(const std::vector<std::uint8_t>& h) {
    if (h.size() >= 2 && h[0] == 'B' && h[1] == 'M') return BmpIsComplete(h);
    if (h.size() >= 4 && std::memcmp(h.data(), "\x89PNG", 4) == 0) return true;
    if (h.size() < 18) return false;
    // Bytes of the colour map, with the entry size rounded up to whole bytes: 15 bits take 2.
    std::uint64_t mapBytes = h[1] ? std::uint64_t(h[5] | h[6] << 8) * ((h[7] + 7) / 8) : 0;
    std::uint64_t pixels = std::uint64_t(h[12] | h[13] << 8) * std::uint64_t(h[14] | h[15] << 8);
    std::uint64_t pixelBytes = std::max(1, (h[16] + 7) / 8);
    // Bit 3 of the image type marks run-length coding. For 256 x 256 pixels of 24 bits, plain data
    // needs 196608 bytes, while coded data needs at least 512 packets of 4 bytes, or 2048.
    std::uint64_t data = h[2] & 8 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return std::uint64_t(h.size()) >= 18 + h[0] + mapBytes + data;
}

HRESULT LoadStbPicture(const char* name, const std::vector<std::uint8_t>& bytes, TexturePicture& picture) {
    qvplat::ImageFile image;
    HRESULT hr = qvplat::DecodeImageFile(name, bytes, image);
    if (FAILED(hr)) return hr;
    picture.width = unsigned(image.width);
    picture.height = unsigned(image.height);
    std::vector<std::uint8_t>& bgra = picture.levels.emplace_back(std::move(image.rgba));
    // The decoder delivers RGBA, so red and blue change places to give the BGRA order the textures
    // take.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    picture.info = D3DXIMAGE_INFO{picture.width,  picture.height,   1, 1, D3DFMT_A8R8G8B8,
                                  D3DRTYPE_TEXTURE, image.fileFormat};
    return D3D_OK;
}

// Size of a BMP, TGA or PNG from its header, without decoding the pixels.
HRESULT ReadStbPictureInfo(const std::vector<std::uint8_t>& bytes, TexturePicture& picture) {
    int width = 0, height = 0, channels = 0;
    // The decoder takes the length as an int, so a longer file is refused before the cast.
    if (bytes.size() > 0x7FFFFFFF ||
        !stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels))
        return D3DXERR_INVALIDDATA;
    D3DXIMAGE_FILEFORMAT format = bytes[0] == 'B' && bytes.size() > 1 && bytes[1] == 'M' ? D3DXIFF_BMP
                                  : bytes.size() >= 4 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0
                                      ? D3DXIFF_PNG
                                      : D3DXIFF_TGA;
    picture.width = unsigned(width);
    picture.height = unsigned(height);
    picture.info = D3DXIMAGE_INFO{picture.width, picture.height, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, format};
    return D3D_OK;
}

// The file is read once; its kind is told by its first bytes.
HRESULT LoadPicture(const char* name, bool decode, TexturePicture& picture) {
    std::vector<std::uint8_t> bytes;
    if (!name || !qvplat::ReadWholeFile(name, bytes)) return D3DERR_NOTFOUND;
    if (IsDdsFile(bytes)) return LoadDdsPicture(bytes, decode, picture);
    if (!TgaIsComplete(bytes)) return D3DXERR_INVALIDDATA;
    return decode ? LoadStbPicture(name, bytes, picture) : ReadStbPictureInfo(bytes, picture);
}

// Number of top levels to leave out, taken from bits of the mip filter. D3DX_DEFAULT is tested
// first because its set bits would otherwise count as a skip. At least one level remains: asking
// for 5 of a 3-level file skips 2.
unsigned SkippedLevels(const TexturePicture& picture, DWORD mipFilter) {
    if (mipFilter == D3DX_DEFAULT || picture.info.ImageFileFormat != D3DXIFF_DDS) return 0;
    unsigned skip = (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
    return std::min(skip, picture.mipCount - 1);
}

// Levels down to 1 x 1, counted on the longer side: 256 x 64 gives 9. Zero or D3DX_DEFAULT asks
// for all of them, and a larger request is cut to the full length.
UINT ChainLength(unsigned width, unsigned height, UINT asked) {
    UINT full = 1;
    for (unsigned size = std::max(width, height); size > 1; size >>= 1) ++full;
    return asked == 0 || asked == D3DX_DEFAULT ? full : std::min(asked, full);
}

// Asks the GL context that is current on the calling thread, so one must exist.
bool FitsDevice(unsigned width, unsigned height) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return width <= unsigned(largest) && height <= unsigned(largest);
}

// The key must match in all four channels, alpha included: 0xFF000000 clears opaque black but
// leaves half-transparent black alone. Matches become transparent black, and a key of zero
// switches the step off.
void ApplyColorKey(std::vector<std::uint8_t>& bgra, D3DCOLOR colorKey) {
    if (colorKey == 0) return;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        D3DCOLOR argb = D3DCOLOR_ARGB(bgra[i + 3], bgra[i + 2], bgra[i + 1], bgra[i]);
        if (argb == colorKey) std::memset(&bgra[i], 0, 4);
    }
}

// Only X8R8G8B8 is kept, so that its unused byte is not taken for alpha; the rest become A8R8G8B8.
D3DFORMAT TextureFormatOf(const TexturePicture& picture) {
    return picture.info.Format == D3DFMT_X8R8G8B8 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
}

// The texture is bound directly in GL, past the device, which is therefore told that its view of
// the GL state is out of date.
void FillMipChain(GLenum target, GLuint gl, qvd3d::Device* device) {
    glBindTexture(target, gl);
    glGenerateMipmap(target);
    device->MarkGLDirty();
}

} // namespace

// The info pointer may be null, in which case the call only tells whether the file can be read.
HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info) {
    TexturePicture picture;
    HRESULT hr = LoadPicture(file, false, picture);
    if (FAILED(hr)) return hr;
    if (info) *info = picture.info;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                        nullptr, texture);
}

// The unnamed parameters are ignored, including the requested size and format: both come from the
// file.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT, UINT, UINT mipLevels,
                                     DWORD usage, D3DFORMAT, D3DPOOL pool, DWORD, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                     IDirect3DTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !file) return D3DERR_INVALIDCALL;
    TexturePicture picture;
    HRESULT hr = LoadPicture(file, true, picture);
    if (FAILED(hr)) return hr;
    unsigned skip = SkippedLevels(picture, mipFilter);
    // The size is that of the first level kept. A 256-wide file with a skip of 2 gives a 64-wide
    // texture.
    unsigned width = std::max(1u, picture.width >> skip), height = std::max(1u, picture.height >> skip);
    if (!FitsDevice(width, height)) return D3DXERR_INVALIDDATA;
    UINT levels = ChainLength(width, height, mipLevels);
    IDirect3DTexture9* made = nullptr;
    hr = device->CreateTexture(width, height, levels, usage, TextureFormatOf(picture), pool, &made, nullptr);
    if (FAILED(hr)) return hr;
    auto* target = static_cast<qvd3d::Texture*>(made);
    // Levels that can be filled from the file. A 256 x 256 BMP supplies 1 of 9, and the remaining
    // 8 are generated below.
    UINT stored = std::min<UINT>(levels, picture.mipCount - skip);
    for (UINT level = 0; level < stored; ++level) {
        std::vector<std::uint8_t>& pixels = picture.levels[skip + level];
        ApplyColorKey(pixels, colorKey);
        unsigned w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        target->levels[level]->WritePixels(RECT{0, 0, LONG(w), LONG(h)}, pixels.data(), int(w) * 4);
    }
    if (stored < levels) FillMipChain(GL_TEXTURE_2D, target->gl, target->Owner());
    // Describes the file as stored, so its size is not reduced by skipped levels.
    if (srcInfo) *srcInfo = picture.info;
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                       IDirect3DCubeTexture9** texture) {
    return D3DXCreateCubeTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                            texture);
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT, UINT mipLevels,
                                         DWORD usage, D3DFORMAT, D3DPOOL pool, DWORD, DWORD mipFilter,
                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                         IDirect3DCubeTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !file) return D3DERR_INVALIDCALL;
    TexturePicture picture;
    HRESULT hr = LoadPicture(file, true, picture);
    if (FAILED(hr)) return hr;
    // Only the DDS path sets this flag, so BMP, TGA and PNG files are refused here.
    if (!picture.cube) return D3DXERR_INVALIDDATA;
    unsigned skip = SkippedLevels(picture, mipFilter);
    // Faces are square, so the width alone gives the edge.
    unsigned edge = std::max(1u, picture.width >> skip);
    if (!FitsDevice(edge, edge)) return D3DXERR_INVALIDDATA;
    UINT levels = ChainLength(edge, edge, mipLevels);
    IDirect3DCubeTexture9* made = nullptr;
    hr = device->CreateCubeTexture(edge, levels, usage, TextureFormatOf(picture), pool, &made, nullptr);
    if (FAILED(hr)) return hr;
    auto* cube = static_cast<qvd3d::CubeTexture*>(made);
    UINT stored = std::min<UINT>(levels, picture.mipCount - skip);
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < stored; ++level) {
            // With 9 levels per face and a skip of 2, level 1 of face 3 is entry 27 + 2 + 1 = 30.
            // The stride is the file's full level count, not the reduced one.
            std::vector<std::uint8_t>& pixels = picture.levels[size_t(face) * picture.mipCount + skip + level];
            ApplyColorKey(pixels, colorKey);
            cube->WriteFace(face, level, pixels.data());
        }
    // Comes after the loop over the faces because GL needs the base level of all six before it can
    // generate the chain.
    if (stored < levels) FillMipChain(GL_TEXTURE_CUBE_MAP, cube->gl, cube->Owner());
    if (srcInfo) *srcInfo = picture.info;
    *texture = made;
    return D3D_OK;
}
