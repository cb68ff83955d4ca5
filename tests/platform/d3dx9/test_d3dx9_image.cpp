// Pictures loaded into surfaces (resized at load) and surfaces saved as BMP files.
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/win/layerlog.h"
#include "support/TempTree.h"

namespace {

// Runs D3DX image calls against a GL-backed device and judges the outcome from outside. Files
// written by the save call are read back through TempTree and decoded by ParseBmp, while loaded
// surfaces are locked and sampled by At. Each test builds its TempTree before any file call,
// because the D3DX functions get bare file names and must find what the tree wrote. The last test
// makes headers by hand whose sizes do not match their bytes, and collects the log lines in a
// global list.
class Image : public qvtest::GlTest {
protected:
    // The caller owns the returned reference and releases it. A failed creation is recorded by
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    IDirect3DSurface9* Plain(UINT w, UINT h, D3DFORMAT format = D3DFMT_X8R8G8B8) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, format, D3DPOOL_SYSTEMMEM, &surface, nullptr),
                  D3D_OK);
        return surface;
    }
    // Reads one 32-bit texel, so it suits the two 4-byte formats used here. Pitch counts bytes,
    // which is why the row offset is added to a char pointer before the cast and x is applied
    // after it.
    static std::uint32_t At(IDirect3DSurface9* surface, int x, int y) {
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::uint32_t value = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(locked.pBits) +
                                                                     y * locked.Pitch)[x];
        surface->UnlockRect();
        return value;
    }
};

struct Bmp {
    int width = 0, height = 0, bits = 0;
    std::string pixels;                     // bottom row first, rows padded to 4 bytes
    std::uint32_t Rgb(int x, int y) const { // y from the top
        // Rounds the row up to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour and a
        // stride of 16, while 640 gives 1920 with no padding.
        int stride = (width * 3 + 3) & ~3;
        // Row 0 of the picture is the last one stored, so for a height of 480, y = 0 reads stored
        // row 479.
        const unsigned char* p =
            reinterpret_cast<const unsigned char*>(pixels.data()) + size_t(height - 1 - y) * stride + x * 3;
        // The file stores blue, green, red; the result is put together as 0xRRGGBB to compare with
        // plain constants.
        return std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    }
};

// Reads the headers on its own instead of through the loader, so an error shared by saving and
// loading cannot hide. The 54 bytes are the 14-byte file header plus the 40-byte info header.
bool ParseBmp(const std::string& file, Bmp& bmp) {
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    auto u32 = [&](size_t at) {
        std::uint32_t v;
        // The fields sit at offsets such as 18 and 22, which are not 4-byte aligned, so they are
        // copied out rather than read through a cast pointer.
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    bmp.width = int(u32(18));
    bmp.height = int(u32(22));
    bmp.bits = file[28];
    bmp.pixels = file.substr(u32(10));
    // Counts on 3 bytes a pixel whatever the header says, so the caller checks bits for itself
    // before trusting colours.
    return bmp.pixels.size() >= size_t((bmp.width * 3 + 3) & ~3) * bmp.height;
}

TEST_F(Image, ScreenshotIsABmpOfTheBackBuffer) {
    qvtest::TempTree tree;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // The right and bottom edges of a D3DRECT are exclusive, so this covers row 0 alone.
    D3DRECT top{0, 0, LONG(kWidth), 1};
    device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // The picture is taken after Present, so the expected colours also require the back buffer to
    // keep its contents through it.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(D3DXSaveSurfaceToFileA("qv_screen0000.bmp", D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
    back->Release();

    Bmp bmp;
    ASSERT_TRUE(ParseBmp(tree.Read("qv_screen0000.bmp"), bmp));
    EXPECT_EQ(bmp.width, int(kWidth));
    EXPECT_EQ(bmp.height, int(kHeight));
    EXPECT_EQ(bmp.bits, 24);
    // A red first row over a differently coloured second row catches a file saved upside down,
    // which would show 0x102030 here.
    EXPECT_EQ(bmp.Rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(bmp.Rgb(5, 1), 0x102030u);
    EXPECT_EQ(bmp.Rgb(kWidth - 1, kHeight - 1), 0x102030u);
}

TEST_F(Image, PictureIsResizedToTheSurfaceAtLoad) {
    qvtest::TempTree tree;
    // A 1024 x 768 picture: left half red, right half blue.
    IDirect3DSurface9* big = Plain(1024, 768);
    D3DLOCKED_RECT locked{};
    big->LockRect(&locked, nullptr, 0);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] =
                x < 512 ? 0xFFFF0000 : 0xFF0000FF;
    big->UnlockRect();
    ASSERT_EQ(D3DXSaveSurfaceToFileA("misc\\Big.bmp", D3DXIFF_BMP, big, nullptr, nullptr), D3DERR_INVALIDCALL)
        << "folders are not created";
    ASSERT_EQ(D3DXSaveSurfaceToFileA("Big.bmp", D3DXIFF_BMP, big, nullptr, nullptr), D3D_OK);
    big->Release();

    IDirect3DSurface9* small = Plain(640, 480);
    D3DXIMAGE_INFO info{};
    // Saved as Big.bmp and asked for as big.BMP: the lookup has to ignore case.
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(small, nullptr, nullptr, "big.BMP", nullptr, D3DX_DEFAULT, 0xFF000000,
                                       &info),
              D3D_OK);
    // The info describes the file, not the 640 x 480 surface it was scaled into.
    EXPECT_EQ(info.Width, 1024u);
    EXPECT_EQ(info.Height, 768u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    // The scale is 1.6, so x = 10 comes from about column 16 and x = 630 from about column 1008.
    // Both lie far from the colour edge at 512, where filtering may blend. The mask drops the X
    // byte, which has no defined value.
    EXPECT_EQ(At(small, 10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(small, 630, 470) & 0xFFFFFF, 0x0000FFu);
    small->Release();
}

TEST_F(Image, TgaOrientationPngAlphaAndBadFiles) {
    qvtest::TempTree tree;
    tree.CopyFrom(qvtest::Fixture("gfx"));
    IDirect3DSurface9* tga = Plain(2, 2);
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(tga, nullptr, nullptr, "top_red_bottom_blue.tga", nullptr,
                                       D3DX_DEFAULT, 0, nullptr),
              D3D_OK);
    EXPECT_EQ(At(tga, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(tga, 1, 1) & 0xFFFFFF, 0x0000FFu);

    IDirect3DSurface9* png = Plain(2, 2, D3DFMT_A8R8G8B8);
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(png, nullptr, nullptr, "alpha_corner.png", nullptr, D3DX_DEFAULT, 0,
                                       nullptr),
              D3D_OK);
    EXPECT_EQ(At(png, 0, 0), 0x80FF0000u);
    EXPECT_EQ(At(png, 1, 0), 0xFF00FF00u);

    // An empty data chunk ahead of the real one carries nothing and changes nothing.
    std::string withEmptyChunk = tree.Read("alpha_corner.png");
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the chunk
    // starts 4 bytes before its type. The length of 12 is passed explicitly because the literal
    // begins with zero bytes and would otherwise end at once.
    withEmptyChunk.insert(withEmptyChunk.find("IDAT") - 4, std::string("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12));
    tree.Write("empty_chunk.png", withEmptyChunk);
    IDirect3DSurface9* padded = Plain(2, 2, D3DFMT_A8R8G8B8);
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(padded, nullptr, nullptr, "empty_chunk.png", nullptr, D3DX_DEFAULT, 0,
                                       nullptr),
              D3D_OK);
    EXPECT_EQ(At(padded, 0, 0), 0x80FF0000u);
    // A data chunk claiming more bytes than the file has is refused.
    std::string lying = tree.Read("alpha_corner.png");
    // Four 'v' bytes read as a length of 0x76767676, nearly 2 billion. That is still under the
    // 2^31 - 1 that PNG permits, so the refusal has to come from comparing it with the file's
    // size.
    lying.replace(lying.find("IDAT") - 4, 4, "vvvv");
    tree.Write("lying_chunk.png", lying);
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(padded, nullptr, nullptr, "lying_chunk.png", nullptr, D3DX_DEFAULT, 0,
                                       nullptr),
              D3DXERR_INVALIDDATA);
    padded->Release();

    EXPECT_EQ(
        D3DXLoadSurfaceFromFileA(tga, nullptr, nullptr, "missing.bmp", nullptr, D3DX_DEFAULT, 0, nullptr),
        D3DERR_NOTFOUND);
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(tga, nullptr, nullptr, "not_a_picture.bmp", nullptr, D3DX_DEFAULT, 0,
                                       nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(At(tga, 0, 0) & 0xFFFFFF, 0xFF0000u) << "a failed load leaves the surface alone";
    tga->Release();
    png->Release();
}

// Global because the sink lambda captures nothing. It is cleared before each case, so that element
// 0 is the first line of that case.
std::vector<std::string> g_layerMessages;

// Lowest byte first: 3000 is 0x0BB8, so four bytes give B8 0B 00 00.
std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string BmpHeader(std::uint32_t width, std::uint32_t height, size_t fileSize) {
    std::string file = "BM" + LittleEndian(std::uint32_t(fileSize), 4) + LittleEndian(0, 4) + LittleEndian(54, 4);
    file += LittleEndian(40, 4) + LittleEndian(width, 4) + LittleEndian(height, 4) + LittleEndian(1, 2) +
            LittleEndian(32, 2) + std::string(24, '\0');
    file.resize(fileSize, '\x7f');
    return file;
}

// The header takes 18 bytes. Type 2 stores plain pixels and type 10 run-length packets of at most
// 128 pixels, so the 43 bytes after the header of runs.tga could never yield 3855 x 3855 pixels.
std::string TgaHeader(int type, int width, int height, int bits, size_t fileSize) {
    std::string file = std::string(2, '\0') + char(type) + std::string(9, '\0') + LittleEndian(width, 2) +
                       LittleEndian(height, 2) + char(bits) + '\0';
    file.resize(fileSize, '\x7f');
    return file;
}

// Headers that claim more than the device takes or than the file's bytes can hold are
// refused before decoding, with a line naming the file.
TEST_F(Image, PicturesClaimingImpossibleSizesAreRefusedBeforeDecoding) {
    qvtest::TempTree tree;
    qvplat::SetMessageSink([](const char* text) { g_layerMessages.push_back(text); });
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wide.bmp", BmpHeader(14811168, 32, 3000)},
        {"tall.bmp", BmpHeader(32, 7995424, 570)},
        {"big.tga", TgaHeader(2, 6176, 8192, 24, 64)},
        {"runs.tga", TgaHeader(10, 3855, 3855, 15, 61)},
    };
    IDirect3DSurface9* surface = Plain(2, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_layerMessages.clear();
        tree.Write(c.name, c.bytes);
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileA(c.name, &info), D3DXERR_INVALIDDATA);
        EXPECT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, c.name, nullptr, D3DX_DEFAULT, 0, nullptr),
                  D3DXERR_INVALIDDATA);
        ASSERT_FALSE(g_layerMessages.empty()); // the decoding load names the file
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message is left free.
        EXPECT_EQ(g_layerMessages[0].rfind(std::string("ERROR in ") + c.name + ": picture of ", 0), 0u)
            << g_layerMessages[0];
    }
    qvplat::SetMessageSink(nullptr);
    surface->Release();
}

} // namespace
