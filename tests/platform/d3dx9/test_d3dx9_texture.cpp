// Textures loaded from TGA and DDS files, sampled by the GL device and read back.
#include <epoxy/gl.h>

#include <array>

#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9texture.h"
#include "platform/d3dx9/dds_file.h"
#include "support/TempTree.h"
#include "TextureFiles.h"

namespace {

// Writes small TGA and DDS files into a temporary tree, loads them through D3DX and compares the
// resulting colours. Three routes lead back to the colours: DrawTexture renders a quad with the
// device, Texels locks a level, and SampleCubeAxes samples a cube map with plain GL. The remaining
// tests look at sizes, level counts and error codes. Source colours are written as 0xAARRGGBB, and
// the alpha byte is dropped where a rendered frame is compared.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// The field order and the 28-byte size must match the FVF given in DrawTexture: 16 bytes of
// position, 4 of colour and 8 of texture coordinates.
struct TexturedScreenVertex { // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

class TextureLoad : public qvtest::GlTest {
protected:
    // Draws the texture over x, y 100..139 with uv 0..1 and reads the frame back.
    std::vector<std::uint32_t> DrawTexture(IDirect3DTexture9* texture) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        // D3D9 puts pixel centres at whole coordinates, so edges at 99.5 and 139.5 cover exactly
        // pixels 100 to 139. Pixel 110 then samples u = (110 - 99.5) / 40 = 0.2625, well inside
        // the left texel of a 2 x 2 picture. An rhw of 1 keeps the mapping free of perspective.
        TexturedScreenVertex quad[] = {{99.5f, 99.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                       {139.5f, 99.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                       {99.5f, 139.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                                       {139.5f, 139.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        device->SetTexture(0, texture);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex));
        // Leaves the stage empty, so the device is not still set to a texture that the caller is
        // about to release.
        device->SetTexture(0, nullptr);
        device->EndScene();
        return ReadBackBuffer();
    }

    // Top-level texels of a loaded texture as 0xAARRGGBB, rows top first.
    static std::vector<std::uint32_t> Texels(IDirect3DTexture9* texture, UINT level = 0) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        std::vector<std::uint32_t> texels(size_t(desc.Width) * desc.Height);
        // An empty result stands for a failed lock, so callers assert the size before they index
        // into it.
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return {};
        // Copies row by row because Pitch may be larger than the row. It takes 4 bytes a texel for
        // granted, so the DXT tests also rely on the loader having decoded the blocks to a 32-bit
        // format.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&texels[size_t(y) * desc.Width], static_cast<char*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        texture->UnlockRect(level);
        return texels;
    }

    // Being a member of the derived fixture, it is built after the GlTest base and destroyed
    // before it, and each test gets its own.
    qvtest::TempTree tree;
};

TEST_F(TextureLoad, TgaSamplesItsTexelsWhereTheyLieInBothOrigins) {
    // Top row red, blue; bottom row green, white.
    const std::vector<std::uint32_t> picture = {kRed, kBlue, kGreen, kWhite};
    for (bool bottomOrigin : {false, true}) {
        SCOPED_TRACE(bottomOrigin ? "bottom-left origin" : "top-left origin");
        // The same picture is stored with either row order, so one set of expected colours serves
        // both passes; ignoring the origin flag would swap the rows in one of them.
        tree.Write("t.tga", qvtest::TgaFile(2, 2, picture, bottomOrigin));
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileA(device, "t.tga", &texture), D3D_OK);
        auto pixels = DrawTexture(texture);
        texture->Release();
        EXPECT_EQ(Rgb(pixels, 110, 110), 0xFF0000u); // u 0.25, v 0.25
        EXPECT_EQ(Rgb(pixels, 130, 110), 0x0000FFu); // u 0.75
        EXPECT_EQ(Rgb(pixels, 110, 130), 0x00FF00u);
        EXPECT_EQ(Rgb(pixels, 130, 130), 0xFFFFFFu);
    }
}

// Samples the cube with a GL program of its own along each D3D axis.
std::array<std::uint32_t, 6> SampleCubeAxes(GLuint cube) {
    // The point needs no vertex data: it lands in the middle of the 1 x 1 target and covers its
    // single pixel. The direction comes from a uniform alone.
    const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    const char* fs = "#version 330 core\nuniform samplerCube c; uniform vec3 d; out vec4 o;\n"
                     "void main() { o = texture(c, d); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; it goes away together with the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLuint target = 0, framebuffer = 0, vao = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // A core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glViewport(0, 0, 1, 1);
    // The context is shared with the device, whose leftover blending or depth test could change or
    // reject the point.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    // A sampler object left on unit 0 would override the filtering stored in the cube texture
    // itself.
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glUniform1i(glGetUniformLocation(program, "c"), 0);
    // The order +X, -X, +Y, -Y, +Z, -Z is also the order of faces in a DDS file, so an index here
    // is an index into the test's face list.
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::array<std::uint32_t, 6> colours{};
    for (int face = 0; face < 6; ++face) {
        glUniform3fv(glGetUniformLocation(program, "d"), 1, axes[face]);
        glDrawArrays(GL_POINTS, 0, 1);
        std::uint8_t rgba[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        colours[size_t(face)] = std::uint32_t(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
    }
    // The objects go, but the viewport and the disabled blend and depth state stay as set above.
    // The one caller does no drawing through the device afterwards.
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
    return colours;
}

TEST_F(TextureLoad, EachCubeFaceSamplesItsOwnColourAlongItsAxis) {
    // Six different colours, so that two swapped faces show up as a mismatch rather than passing.
    const std::vector<std::uint32_t> faces = {kRed, 0xFF00FFFF, kGreen, 0xFFFF00FF, kBlue, 0xFFFFFF00};
    tree.Write("env.dds", qvtest::DdsFile32(8, 8, 1, faces));
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileA(device, "env.dds", &cube), D3D_OK);
    // The sides run 8, 4, 2, 1, which makes four levels.
    EXPECT_EQ(cube->GetLevelCount(), 4u); // a full chain made from the one stored level
    // The GL name is only good while the cube lives, so sampling comes before Release.
    std::array<std::uint32_t, 6> sampled = SampleCubeAxes(qvplat::test::GLTextureName(cube));
    cube->Release();
    for (int face = 0; face < 6; ++face) EXPECT_EQ(sampled[size_t(face)], faces[size_t(face)] & 0xFFFFFF) << face;
}

TEST_F(TextureLoad, CompressedBlocksDecodeToTheirColours) {
    // DXT1: colour 0 red, colour 1 blue; left two columns index 0, right two index 1.
    std::string dxt1 = qvtest::DdsHeader(4, 4, 1, D3DFMT_DXT1, false);
    // Colours are little-endian RGB565, so 00 F8 is 0xF800, full red, and 1F 00 is full blue. Each
    // index byte holds a row with its leftmost texel in the lowest bits: 0x50 is 01 01 00 00,
    // giving 0, 0, 1, 1 from left to right.
    dxt1 += std::string("\x00\xF8\x1F\x00", 4) + std::string(4, char(0x50));
    // DXT5: alpha 255 on top two rows, 0 below; colour 0 green everywhere.
    std::string dxt5 = qvtest::DdsHeader(4, 4, 1, D3DFMT_DXT5, false);
    // The first two bytes are the alpha end points, 255 and 0. Sixteen 3-bit indices follow: three
    // zero bytes pick end point 0 for the first eight texels, and 49 92 24 repeats the bits 001,
    // picking end point 1 for the other eight.
    dxt5 += std::string("\xFF\x00", 2) + std::string("\x00\x00\x00\x49\x92\x24", 6);
    dxt5 += std::string("\xE0\x07\xE0\x07", 4) + std::string(4, '\0');
    tree.Write("dxt1.dds", dxt1);
    tree.Write("dxt5.dds", dxt5);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, "dxt1.dds", &texture), D3D_OK);
    auto texels = Texels(texture);
    texture->Release();
    ASSERT_EQ(texels.size(), 16u);
    EXPECT_EQ(texels[0], kRed);
    EXPECT_EQ(texels[1], kRed);
    EXPECT_EQ(texels[2], kBlue);
    EXPECT_EQ(texels[15], kBlue);

    ASSERT_EQ(D3DXCreateTextureFromFileA(device, "dxt5.dds", &texture), D3D_OK);
    texels = Texels(texture);
    texture->Release();
    ASSERT_EQ(texels.size(), 16u);
    EXPECT_EQ(texels[0], 0xFF00FF00u);
    // Texel 7 ends the second row and texel 8 starts the third, so this pair sits right on the
    // alpha change.
    EXPECT_EQ(texels[7], 0xFF00FF00u);
    EXPECT_EQ(texels[8], 0x0000FF00u);
    EXPECT_EQ(texels[15], 0x0000FF00u);

    // DXT1 with colour 0 not above colour 1: three colours and transparent black.
    std::uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, out[64];
    // The output is 16 texels of 4 bytes. Index 3 is used throughout the block, and in
    // three-colour mode it means black with alpha 0; in four-colour mode it would be a blend of
    // red and blue.
    qvplat::DecodeDxtBlock(D3DFMT_DXT1, block, out);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
}

TEST_F(TextureLoad, LowQualityDropsTheTwoLargestStoredLevelsOfDdsOnly) {
    tree.Write("big.dds", qvtest::DdsFile32(64, 64, 7, {kGreen}));
    tree.Write("big.tga", qvtest::TgaFile(64, 64, std::vector<std::uint32_t>(64 * 64, kGreen), false));
    const DWORD lowQuality = D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_LINEAR);
    // The count of levels to skip sits above the filter bits: 2 << 26 is 0x8000000, and the linear
    // filter adds 3.
    EXPECT_EQ(lowQuality, 0x8000003u);
    struct Case {
        const char* file;
        // Skipping 64 and 32 leaves 16, 8, 4, 2, 1, hence width 16 and five levels. The TGA
        // ignores the skip and gets a full chain of seven from 64 down to 1.
        UINT width, levels;
    } cases[] = {{"big.dds", 16, 5}, {"big.tga", 64, 7}};
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileExA(device, c.file, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, lowQuality, 0, nullptr, nullptr, &texture),
                  D3D_OK)
            << c.file;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.width) << c.file;
        EXPECT_EQ(desc.Height, c.width) << c.file;
        EXPECT_EQ(texture->GetLevelCount(), c.levels) << c.file;
        texture->Release();
    }
    D3DXIMAGE_INFO info{};
    // The info call reports the file as stored, untouched by the skip request above.
    ASSERT_EQ(D3DXGetImageInfoFromFileA("big.dds", &info), D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.MipLevels, 7u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
}

TEST_F(TextureLoad, BrokenAndMismatchedFilesFailWithoutATexture) {
    const std::string good = qvtest::DdsFile32(8, 8, 1, {kRed});
    std::string lyingMips = qvtest::DdsFile32(8, 8, 1, {kRed});
    // Offset 8 holds the header flags and offset 28 the level count. The new flags include
    // 0x20000, which declares that count valid, so the loader has a reason to believe it.
    qvtest::PutU32(lyingMips, 8, 0x21007);
    qvtest::PutU32(lyingMips, 28, 4); // four levels claimed, one stored
    // That is 3.6 billion texels; at 4 bytes each the size no longer fits in 32 bits, so a size
    // computed in 32 bits would wrap to something smaller.
    std::string hugeDds = qvtest::DdsHeader(60000, 60000, 1, 0, false) + std::string(64, '\0');
    std::string partialCube = qvtest::DdsFile32(8, 8, 1, {kRed, kRed, kRed, kRed, kRed, kRed});
    qvtest::PutU32(partialCube, 112, 0x1E00); // -Z missing
    std::string dx10 = qvtest::DdsHeader(4, 4, 1, 0x30315844 /* "DX10" */, false) + std::string(64, '\0');
    std::string tga = qvtest::TgaFile(8, 8, std::vector<std::uint32_t>(64, kRed), false);
    std::string hugeTga = tga.substr(0, 18);
    // Bytes 12 to 15 are width and height, two bytes each, so the header now claims 65535 x 65535.
    hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = char(0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        bool cube;
    } cases[] = {
        {"short.dds", good.substr(0, good.size() - 1), false},
        {"header.dds", good.substr(0, 100), false},
        {"mips.dds", lyingMips, false},
        {"huge.dds", hugeDds, false},
        {"partial.dds", partialCube, true},
        {"dx10.dds", dx10, false},
        {"flat.dds", good, true}, // a 2D file asked for as a cube
        {"short.tga", tga.substr(0, tga.size() / 2), false},
        {"huge.tga", hugeTga + std::string(100, '\1'), false},
        {"empty.tga", "", false},
    };
    for (const Case& c : cases) {
        tree.Write(c.name, c.bytes);
        HRESULT hr;
        if (c.cube) {
            // Starting from a pointer that is not null proves that the failing call itself writes
            // null; it is never dereferenced.
            IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
            hr = D3DXCreateCubeTextureFromFileA(device, c.name, &cube);
            EXPECT_EQ(cube, nullptr) << c.name;
        } else {
            IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
            hr = D3DXCreateTextureFromFileA(device, c.name, &texture);
            EXPECT_EQ(texture, nullptr) << c.name;
        }
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << c.name;
    }
    IDirect3DTexture9* texture = nullptr;
    // An absent file has its own code, so callers can tell it from a damaged one.
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, "missing.tga", &texture), D3DERR_NOTFOUND);
}

} // namespace
