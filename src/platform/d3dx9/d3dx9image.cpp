// Loading surfaces from BMP, TGA and PNG files and saving them, through stb.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/d3dx9/image_file.h"
#include "platform/win/layerlog.h"
#include "platform/win/paths.h"

namespace {

using Image = qvplat::ImageFile;

D3DXIMAGE_FILEFORMAT FileFormatOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return D3DXIFF_BMP;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) return D3DXIFF_PNG;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) return D3DXIFF_DDS;
    return D3DXIFF_TGA;
}

// The most pixels a file of this many bytes can describe: PNG's deflate packs at most
// 1032 bytes into one and a byte holds up to 8 pixels; a run-length TGA packet of two
// bytes gives up to 128 pixels; the BMPs the reader takes are uncompressed.
std::uint64_t MostPixelsIn(const std::vector<std::uint8_t>& bytes, D3DXIMAGE_FILEFORMAT format) {
    const std::uint64_t size = bytes.size();
    if (format == D3DXIFF_PNG) return size * 1032 * 8;
    if (format == D3DXIFF_BMP) return size * 8;
    const bool runLength = bytes.size() > 2 && bytes[2] >= 9;
    return runLength ? size * 64 : size;
}

// A header claiming more than the device takes or the file holds is refused before any
// decoding: a few bytes could otherwise ask for gigabytes and seconds of work.
bool SizeIsPlausible(const char* name, const std::vector<std::uint8_t>& bytes, D3DXIMAGE_FILEFORMAT format) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels)) return true;
    const int largest = qvd3d::MaxTextureSize();
    const bool fits = width <= largest && height <= largest &&
                      std::uint64_t(width) * std::uint64_t(height) <= MostPixelsIn(bytes, format);
    if (!fits) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "ERROR in %s: picture of %d x %d refused (largest texture %d, file of %zu bytes)", name,
                      width, height, largest, bytes.size());
        qvplat::LayerMessage(text);
    }
    return fits;
}

// Walks a PNG's chunks up to IEND. Data chunks of no bytes carry nothing, and the
// decoder would copy their zero bytes into a buffer it has not made yet: `cleaned`
// gets the file without them (left empty when there are none). A chunk whose stated
// length runs past the file makes the file refused here: the decoder would first grow
// its buffer to that length (up to 4 GB for a few bytes).
bool PreparePngChunks(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& cleaned) {
    constexpr size_t kSignature = 8, kChunkFrame = 12; // length, type, CRC
    std::vector<size_t> emptyDataChunks;
    size_t at = kSignature;
    while (at < bytes.size()) {
        if (at + kChunkFrame > bytes.size()) return false; // the file ends inside a chunk's frame
        const std::uint32_t length = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                     std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const std::uint8_t* type = &bytes[at + 4];
        if (length > bytes.size() - at - kChunkFrame) return false;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (length == 0 && std::memcmp(type, "IDAT", 4) == 0) emptyDataChunks.push_back(at);
        at += kChunkFrame + length;
    }
    if (emptyDataChunks.empty()) return true;
    size_t from = 0;
    for (size_t chunk : emptyDataChunks) {
        cleaned.insert(cleaned.end(), bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(chunk));
        from = chunk + kChunkFrame;
    }
    cleaned.insert(cleaned.end(), bytes.begin() + std::ptrdiff_t(from), bytes.end());
    return true;
}

} // namespace

HRESULT qvplat::LoadImageFile(const char* name, ImageFile& image) {
    std::vector<std::uint8_t> bytes;
    if (!qvplat::ReadWholeFile(name, bytes)) return D3DERR_NOTFOUND;
    return DecodeImageFile(name, bytes, image);
}

HRESULT qvplat::DecodeImageFile(const char* name, const std::vector<std::uint8_t>& bytes, ImageFile& image) {
    image.fileFormat = FileFormatOf(bytes);
    if (image.fileFormat == D3DXIFF_DDS || bytes.size() > 0x7FFFFFFF) return D3DXERR_INVALIDDATA;
    if (!SizeIsPlausible(name, bytes, image.fileFormat)) return D3DXERR_INVALIDDATA;
    std::vector<std::uint8_t> cleaned;
    if (image.fileFormat == D3DXIFF_PNG && !PreparePngChunks(bytes, cleaned)) return D3DXERR_INVALIDDATA;
    const std::vector<std::uint8_t>& data = cleaned.empty() ? bytes : cleaned;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(data.data(), int(data.size()), &image.width, &image.height, &channels, 4);
    if (!pixels) return D3DXERR_INVALIDDATA;
    image.rgba.assign(pixels, pixels + size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return D3D_OK;
}

namespace {

D3DXIMAGE_INFO InfoOf(const Image& image) {
    return D3DXIMAGE_INFO{UINT(image.width), UINT(image.height), 1, 1, D3DFMT_A8R8G8B8,
                          D3DRTYPE_TEXTURE,  image.fileFormat};
}

bool ValidRect(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(width) &&
           r.bottom <= LONG(height);
}

// `rect` of the image as BGRA pixels of width x height, resized with a triangle filter.
std::vector<std::uint8_t> ToSurfacePixels(const Image& image, const RECT& rect, int width, int height,
                                          D3DCOLOR colorKey) {
    int sourceW = rect.right - rect.left, sourceH = rect.bottom - rect.top;
    const std::uint8_t* source = image.rgba.data() + (size_t(rect.top) * image.width + rect.left) * 4;
    std::vector<std::uint8_t> rgba(size_t(width) * height * 4);
    if (sourceW == width && sourceH == height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(&rgba[size_t(y) * width * 4], source + size_t(y) * image.width * 4,
                        size_t(width) * 4);
    } else {
        stbir_resize_uint8_generic(source, sourceW, sourceH, image.width * 4, rgba.data(), width, height,
                                   width * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
    }
    for (size_t i = 0; i < rgba.size(); i += 4) {
        std::uint8_t r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
        D3DCOLOR argb = D3DCOLOR_ARGB(a, r, g, b);
        if (colorKey != 0 && argb == colorKey) r = g = b = a = 0;
        rgba[i] = b;
        rgba[i + 1] = g;
        rgba[i + 2] = r;
        rgba[i + 3] = a;
    }
    return rgba;
}

void WriteToFile(void* context, void* data, int size) {
    std::fwrite(data, 1, size_t(size), static_cast<FILE*>(context));
}

} // namespace

HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* destRect,
                                 LPCSTR file, const RECT* srcRect, DWORD, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* info) {
    qvd3d::Surface* surface = qvd3d::AsSurface(dest);
    if (!surface || !file) return D3DERR_INVALIDCALL;
    if (surface->desc.Format != D3DFMT_A8R8G8B8 && surface->desc.Format != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    Image image;
    HRESULT hr = qvplat::LoadImageFile(file, image);
    if (FAILED(hr)) return hr;
    RECT source = srcRect ? *srcRect : RECT{0, 0, image.width, image.height};
    RECT target = destRect ? *destRect : RECT{0, 0, LONG(surface->desc.Width), LONG(surface->desc.Height)};
    if (!ValidRect(source, UINT(image.width), UINT(image.height)) ||
        !ValidRect(target, surface->desc.Width, surface->desc.Height))
        return D3DERR_INVALIDCALL;
    int width = target.right - target.left, height = target.bottom - target.top;
    std::vector<std::uint8_t> pixels = ToSurfacePixels(image, source, width, height, colorKey);
    if (!surface->WritePixels(target, pixels.data(), width * 4)) return D3DERR_INVALIDCALL;
    if (info) *info = InfoOf(image);
    return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* src,
                               const PALETTEENTRY*, const RECT* srcRect) {
    qvd3d::Surface* surface = qvd3d::AsSurface(src);
    if (!surface || !file ||
        (surface->desc.Format != D3DFMT_A8R8G8B8 && surface->desc.Format != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    RECT rect = srcRect ? *srcRect : RECT{0, 0, LONG(surface->desc.Width), LONG(surface->desc.Height)};
    if (!ValidRect(rect, surface->desc.Width, surface->desc.Height)) return D3DERR_INVALIDCALL;
    if (format != D3DXIFF_BMP && format != D3DXIFF_TGA && format != D3DXIFF_PNG) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t> bgra;
    if (!surface->ReadPixels(bgra)) return D3DERR_INVALIDCALL;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    bool keepAlpha = format != D3DXIFF_BMP && surface->desc.Format == D3DFMT_A8R8G8B8;
    int channels = keepAlpha ? 4 : 3;
    std::vector<std::uint8_t> out(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bgra[(size_t(rect.top + y) * surface->desc.Width + rect.left + x) * 4];
            std::uint8_t* q = &out[(size_t(y) * width + x) * channels];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            if (keepAlpha) q[3] = p[3];
        }
    FILE* stream = qvplat::FileOpen(file, "wb");
    if (!stream) return D3DERR_INVALIDCALL;
    int ok = format == D3DXIFF_BMP
                 ? stbi_write_bmp_to_func(WriteToFile, stream, width, height, channels, out.data())
             : format == D3DXIFF_TGA
                 ? stbi_write_tga_to_func(WriteToFile, stream, width, height, channels, out.data())
                 : stbi_write_png_to_func(WriteToFile, stream, width, height, channels, out.data(),
                                          width * channels);
    bool closed = std::fclose(stream) == 0;
    return ok && closed ? D3D_OK : D3DERR_INVALIDCALL;
}
