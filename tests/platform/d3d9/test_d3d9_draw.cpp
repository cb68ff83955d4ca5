// Pixels drawn through the Direct3D layer, read back from the back buffer.
#include "gl_fixture.h"
#include <SDL.h>

#include <tuple>
#include "platform/win/messages.h"

namespace {

// Draws small scenes and compares exact pixels, so that a shift of one pixel, a flip or a wrong
// state shows up. The vertex structs are handed to the device as raw memory, with their size as
// the stride, so their members must match the vertex format set before the draw. Tests that draw
// geometry open a scene, draw, close it and then call ReadBackBuffer. The presentation tests turn
// on frame capture instead and poll with PresentUntilShown, because the window changes in its own
// time.
struct ScreenVertex { // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR color;
};

// The format fixes the order position, diffuse, texture coordinates, whatever the order of the
// flags in the code. The stride is 28 bytes.
struct TexturedScreenVertex { // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

struct ColorVertex { // XYZ | DIFFUSE
    float x, y, z;
    D3DCOLOR color;
};

class Draw : public qvtest::GlTest {
protected:
    // Clears depth to 1.0, the farthest value, so earlier draws cannot hide later ones. A failing
    // assertion leaves only this helper, and the calling test goes on.
    void Begin(D3DCOLOR clear = 0xFF000000) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    void End() { ASSERT_EQ(device->EndScene(), D3D_OK); }

    // Presents until the window shows a frame of the given size whose pixel (x, y) is
    // drawn: the display sizes windows, and GL follows, in their own time.
    bool PresentUntilShown(int width, int height, int x, int y, std::vector<std::uint32_t>& window) {
        // At most 100 tries with 10 ms between them, so about a second of waiting before giving
        // up. Nothing is redrawn between tries: the caller draws once and relies on the back
        // buffer keeping its picture across Present.
        for (int frame = 0; frame < 100; ++frame) {
            // Handles pending window events first, so that a size change can reach the window
            // before the next frame.
            qvplat::DrainEvents();
            // Windows of tests running beside this one may take the focus from a
            // full-screen device; that loss is not what is tested here.
            qvplat::test::SetDeviceState(qvplat::test::DeviceState::Ok);
            if (device->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK) return false;
            int w = 0, h = 0;
            // The size is compared before the pixel is read, so (x, y) is only looked up in a
            // frame of the expected size and must lie inside it. Black counts as not drawn yet, so
            // callers have to choose a pixel that ends up coloured.
            if (qvplat::test::LastPresentedFrame(&w, &h, &window) && w == width && h == height &&
                (window[size_t(y) * w + x] & 0xFFFFFF) != 0)
                return true;
            SDL_Delay(10);
        }
        return false;
    }
};

// Sets a colour mask that would block all drawing and enables the scissor test, then expects the
// clear to fill the target anyway. Only the viewport limits a clear.
TEST_F(Draw, ClearFillsTheViewportWhateverMasksAndScissorSay) {
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    // Columns 0 to 159. The second clear turns them red, while column 160 onwards keeps the colour
    // of the first, full clear.
    D3DVIEWPORT9 half{0, 0, kWidth / 2, kHeight, 0.0f, 1.0f};
    device->SetViewport(&half);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    auto pixels = ReadBackBuffer();
    EXPECT_EQ(Rgb(pixels, 0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, kWidth / 2 - 1, kHeight - 1), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, kWidth / 2, 0), 0x102030u);
    EXPECT_EQ(Rgb(pixels, kWidth - 1, kHeight - 1), 0x102030u);
}

// Pins the pixel grid for pretransformed vertices: whole coordinates are pixel centres, so pixel
// edges lie at halves. Pixels just inside and just outside each shape are checked.
TEST_F(Draw, PretransformedLineAndTexturedQuadLandOnTheirPixels) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<std::uint32_t*>(locked.pBits)[0] = 0xFFFF0000; // red, then blue
    static_cast<std::uint32_t*>(locked.pBits)[1] = 0xFF0000FF;
    texture->UnlockRect(0);

    Begin();
    // Runs along the centres of row 20, so it must colour that row only; rows 19 and 21 stay
    // black. The checks go up to x 49 and say nothing of the end point at 50.
    ScreenVertex line[] = {{10, 20, 0, 1, 0xFF00FF00}, {50, 20, 0, 1, 0xFF00FF00}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), D3D_OK);

    // Corners at pixel edges (-0.5) so the quad covers exactly x 100..139, y 100..119.
    TexturedScreenVertex quad[] = {{99.5f, 99.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {139.5f, 99.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                   {99.5f, 119.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                                   {139.5f, 119.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The quad's white diffuse colour leaves the texels unchanged. Two texels over 40 pixels give
    // 20 each, so red covers x 100 to 119 and blue starts at 120.
    device->SetTexture(0, texture);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    // Unbound while the test still owns the texture, so later draws do not sample it.
    device->SetTexture(0, nullptr);
    End();
    texture->Release();

    auto pixels = ReadBackBuffer();
    for (int x : {10, 30, 49}) EXPECT_EQ(Rgb(pixels, x, 20), 0x00FF00u) << x;
    EXPECT_EQ(Rgb(pixels, 30, 19), 0u);
    EXPECT_EQ(Rgb(pixels, 30, 21), 0u);
    EXPECT_EQ(Rgb(pixels, 9, 20), 0u);
    EXPECT_EQ(Rgb(pixels, 100, 100), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, 119, 119), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, 120, 100), 0x0000FFu);
    EXPECT_EQ(Rgb(pixels, 139, 119), 0x0000FFu);
    EXPECT_EQ(Rgb(pixels, 99, 110), 0u);
    EXPECT_EQ(Rgb(pixels, 140, 110), 0u);
    EXPECT_EQ(Rgb(pixels, 110, 99), 0u);
    EXPECT_EQ(Rgb(pixels, 110, 120), 0u);
}

TEST_F(Draw, ClockwiseTriangleDrawnCounterClockwiseCulledUnderCullCcw) {
    Begin();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Identity transforms: positions are clip space. Left half clockwise on screen,
    // right half counter-clockwise.
    ColorVertex clockwise[] = {
        {-0.9f, -0.5f, 0.5f, 0xFFFF0000}, {-0.5f, 0.5f, 0.5f, 0xFFFF0000}, {-0.1f, -0.5f, 0.5f, 0xFFFF0000}};
    ColorVertex counter[] = {
        {0.1f, -0.5f, 0.5f, 0xFF00FF00}, {0.5f, 0.5f, 0.5f, 0xFF00FF00}, {0.9f, -0.5f, 0.5f, 0xFF00FF00}};
    // As listed, both triangles go bottom left, top, bottom right, which is clockwise. Swapping
    // two corners reverses the winding without moving the shape.
    std::swap(counter[1], counter[2]);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ColorVertex)), D3D_OK);
    End();
    auto pixels = ReadBackBuffer();
    // Pixel (80, 150) is about (-0.5, -0.25) in clip space, inside the left triangle; (240, 150)
    // is its counterpart on the right.
    EXPECT_EQ(Rgb(pixels, kWidth / 4, kHeight * 5 / 8), 0xFF0000u); // below the centre: y up in clip space
    EXPECT_EQ(Rgb(pixels, kWidth * 3 / 4, kHeight * 5 / 8), 0u);

    // The same vertices under the opposite mode must swap results. This rules out a triangle that
    // was missing for some reason other than its winding.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Begin();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColorVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ColorVertex));
    End();
    pixels = ReadBackBuffer();
    EXPECT_EQ(Rgb(pixels, kWidth / 4, kHeight * 5 / 8), 0u);
    EXPECT_EQ(Rgb(pixels, kWidth * 3 / 4, kHeight * 5 / 8), 0x00FF00u);
}

TEST_F(Draw, ClearWithZWriteOffStillClearsDepth) {
    // Depth is first set to 0.0, the nearest value, so the triangle at 0.5 would be rejected if
    // the later clear to 1.0 were held back by the write state.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // Starts as TRUE, so FALSE must come from the device: the clear may not leave depth writes
    // switched on.
    DWORD zwrite = TRUE;
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(zwrite, DWORD(FALSE));

    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ColorVertex triangle[] = {
        {-1, -1, 0.5f, 0xFFFFFFFF}, {0, 1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
    // Winding is not under test here, so culling is turned off to keep it from hiding the
    // triangle.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex));
    device->EndScene();
    EXPECT_EQ(Rgb(ReadBackBuffer(), kWidth / 2, kHeight / 2), 0xFFFFFFu);
}

TEST_F(Draw, AlphaTestComparesEightBitAlpha) {
    Begin();
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 6);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Default stage 0 takes alpha from the texture, which reads white without one; use diffuse.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The two values sit on either side of the limit: with a reference of 6 and greater-or-equal,
    // 5 must fail and 6 must pass. They differ by 1/255, so any rounding in the comparison would
    // show.
    for (DWORD alpha : {5u, 6u}) {
        float x = alpha == 5 ? 10.0f : 60.0f;
        // Alpha 5 gives 0x05FFFFFF. Blending is not enabled, so the alpha affects only the test,
        // and a quad that passes is plain white.
        D3DCOLOR color = (alpha << 24) | 0xFFFFFF;
        ScreenVertex quad[] = {
            {x, 10, 0, 1, color}, {x + 20, 10, 0, 1, color}, {x, 30, 0, 1, color}, {x + 20, 30, 0, 1, color}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    }
    End();
    auto pixels = ReadBackBuffer();
    EXPECT_EQ(Rgb(pixels, 20, 20), 0u);
    EXPECT_EQ(Rgb(pixels, 70, 20), 0xFFFFFFu);
}

// The static-mesh layout through vertex and index buffers; no colour in the layout reads white.
TEST_F(Draw, MeshDeclarationDrawsIndexedFromBuffers) {
    // Four three-float elements and one of two floats make 56 bytes, or 14 floats, the stride used
    // for the buffer and the stream below.
    const D3DVERTEXELEMENT9 mesh[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(mesh, &decl), D3D_OK);
    UINT count = 0;
    // With a null array only the count is returned. It includes the end marker, so five elements
    // give 6.
    decl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 6u);

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 56, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(
        device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
        D3D_OK);
    float* v = nullptr;
    // Offset and size 0 lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        float* vertex = v + i * 14;
        // Zeroes normal, tangent, binormal and texture coordinates first, so that no part of the
        // vertex is left undefined; only the position is then filled in.
        std::fill(vertex, vertex + 14, 0.0f);
        vertex[0] = corners[i][0];
        vertex[1] = corners[i][1];
        vertex[2] = 0.5f;
    }
    vb->Unlock();
    WORD* index = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&index), 0), D3D_OK);
    // The corners are top left, top right, bottom left, bottom right. Both triangles, 0 1 2 and 2
    // 1 3, run clockwise on screen, so the default culling keeps them.
    const WORD quad[] = {0, 1, 2, 2, 1, 3};
    std::copy(std::begin(quad), std::end(quad), index);
    ib->Unlock();

    Begin();
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, 56);
    device->SetIndices(ib);
    // Four vertices and two triangles, with base vertex, lowest index and start index all 0.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    End();
    auto pixels = ReadBackBuffer();
    EXPECT_EQ(Rgb(pixels, kWidth / 2, kHeight / 2), 0xFFFFFFu);
    // The quad spans clip -0.5 to 0.5, about x 80 to 239 and y 60 to 179, so this corner must keep
    // the clear colour.
    EXPECT_EQ(Rgb(pixels, 5, 5), 0u);
    decl->Release();
    vb->Release();
    ib->Release();
}

TEST_F(Draw, FloatTargetClearsToRedOver255AndReadsBackTopRowFirst) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* back = nullptr;
    // Adds a reference to the back buffer, which is needed to restore it as the target and must be
    // released at the end.
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    // Setting a render target also sets the viewport to its size, so the width is 4 and no longer
    // 320. The clears below depend on that.
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 4u);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    // The rectangle is given as x1, y1, x2, y2, so this is the top row alone. An upside-down
    // read-back would swap the two values checked below.
    D3DRECT top{0, 0, 4, 1};
    device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);

    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(locked.Pitch, 16);
    const float* row0 = static_cast<const float*>(locked.pBits);
    const float* row1 = reinterpret_cast<const float*>(static_cast<const char*>(locked.pBits) + locked.Pitch);
    EXPECT_FLOAT_EQ(row0[0], 1.0f);
    // The clear colour's red, 0x80, becomes 128 / 255, about 0.50196.
    EXPECT_NEAR(row1[3], 0.50196f, 1e-5);
    copy->UnlockRect();

    // The back buffer becomes the target again before the texture's surface is released, so the
    // device is not left drawing to a surface that is gone.
    device->SetRenderTarget(0, back);
    for (IUnknown* object : {static_cast<IUnknown*>(copy), static_cast<IUnknown*>(back),
                             static_cast<IUnknown*>(surface), static_cast<IUnknown*>(target)})
        object->Release();
}

} // namespace

namespace {

// A screen quad with corners on pixel edges covers every pixel exactly once.
TEST_F(Draw, FullTargetQuadCoversEveryPixelOnce) {
    Begin();
    // Additive blending over black counts coverage: a pixel drawn once reads 0x010101, one drawn
    // twice along the shared diagonal reads 0x020202, and a missed one stays 0.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // 319.5 and 239.5 are the outer edges of the last column and row; with -0.5 on the other side
    // the quad covers exactly 320x240 pixels.
    const float w = float(kWidth) - 0.5f, h = float(kHeight) - 0.5f;
    // rhw is 0 here, not 1 as in the other screen quads, and the quad must still cover the whole
    // target.
    ScreenVertex quad[] = {{-0.5f, -0.5f, 0, 0, 0xFF010101},
                           {w, -0.5f, 0, 0, 0xFF010101},
                           {-0.5f, h, 0, 0, 0xFF010101},
                           {w, h, 0, 0, 0xFF010101}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    End();
    auto pixels = ReadBackBuffer();
    // Counts the bad pixels so that a failure gives one message, not up to 76,800.
    size_t wrong = 0;
    for (std::uint32_t p : pixels) wrong += (p & 0xFFFFFF) != 0x010101;
    EXPECT_EQ(wrong, 0u);
}

// Present puts the back buffer into the window upright, through the gamma ramp.
TEST_F(Draw, PresentFlipsIntoTheWindowThroughTheGammaRamp) {
    qvplat::test::CapturePresentedFrames(true);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // A red strip of 10 rows on a blue field makes the top differ from the bottom, so a flipped
    // picture cannot pass.
    D3DRECT top{0, 0, LONG(kWidth), 10};
    device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    D3DGAMMARAMP invert{};
    // Ramp entries have 16 bits, and 255 * 257 is 65535. Entry 0 becomes full brightness and entry
    // 255 becomes 0, which inverts each channel.
    for (int i = 0; i < 256; ++i) invert.red[i] = invert.green[i] = invert.blue[i] = WORD((255 - i) * 257);
    device->SetGammaRamp(0, D3DSGR_CALIBRATE, &invert);
    std::vector<std::uint32_t> window;
    // Waits on the bottom right pixel, which is blue in the back buffer and yellow once inverted,
    // so it is never black when drawn.
    ASSERT_TRUE(PresentUntilShown(kWidth, kHeight, kWidth - 1, kHeight - 1, window));
    EXPECT_EQ(window[0] & 0xFFFFFF, 0x00FFFFu);                            // red, inverted
    EXPECT_EQ(window[size_t(kHeight - 1) * kWidth] & 0xFFFFFF, 0xFFFF00u); // blue, inverted
    EXPECT_EQ(Rgb(ReadBackBuffer(), 0, 0), 0xFF0000u) << "the back buffer keeps the frame without gamma";
    // Capture is not part of the fixture, so the test switches it off itself for those that
    // follow.
    qvplat::test::CapturePresentedFrames(false);
}

} // namespace

namespace {

// Full screen, a wide back buffer is scaled to the desktop's width and letterboxed.
TEST_F(Draw, PresentKeepsTheAspectFullScreen) {
    // A copy, so that params can return the device to its window at the end.
    D3DPRESENT_PARAMETERS wide = params;
    wide.Windowed = FALSE;
    wide.BackBufferWidth = 512;
    wide.BackBufferHeight = 192;
    ASSERT_EQ(device->Reset(&wide), D3D_OK);
    qvplat::test::CapturePresentedFrames(true);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    D3DDISPLAYMODE screen{}; // whatever screen the test sees
    // Hides the fixture's member of the same name. GetDirect3D adds a reference, which must be
    // dropped here or the count in TearDown would not reach 0.
    IDirect3D9* d3d = nullptr;
    ASSERT_EQ(device->GetDirect3D(&d3d), D3D_OK);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &screen), D3D_OK);
    d3d->Release();
    const int width = int(screen.Width), height = int(screen.Height);
    // 512x192 is 8:3. On a 1920x1080 screen the picture has 720 rows, with bars of 180 rows above
    // and below.
    const int picture = width * 192 / 512; // rows of the scaled back buffer
    // Leaves more than 10 rows for each bar, so the probes 8 rows outside the picture fall inside
    // the bars. At 1920x1080 they read rows 172 and 908.
    ASSERT_LT(picture, height - 20) << "a screen wider than 8:3 shows no bars";
    std::vector<std::uint32_t> window;
    ASSERT_TRUE(PresentUntilShown(width, height, width / 2, height / 2, window));
    const auto at = [&](int x, int y) { return window[size_t(y) * width + x] & 0xFFFFFF; };
    EXPECT_EQ(at(width / 2, (height - picture) / 2 - 8), 0u) << "bar above";
    EXPECT_EQ(at(width / 2, height / 2), 0x00FF00u);
    EXPECT_EQ(at(0, height / 2), 0x00FF00u) << "full width";
    EXPECT_EQ(at(width / 2, (height + picture) / 2 + 8), 0u) << "bar below";
    qvplat::test::CapturePresentedFrames(false);
    // Goes back to the window before teardown releases the device.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
}

} // namespace

namespace {

// The weights stand between position and colour, as the format demands, for a stride of 24 bytes.
// Only two are stored; the third is what remains up to 1.
struct BlendVertex { // XYZB2 | DIFFUSE
    float x, y, z;
    float weight0, weight1;
    D3DCOLOR color;
};

// Two-weight blending: w0 by world matrix 0, w1 by 1, the rest by 2.
TEST_F(Draw, TwoWeightVertexBlendUsesThreeWorldMatrices) {
    // Three small triangles share the same positions and differ only in weights and colour, so
    // where each one lands shows which matrix moved it.
    D3DMATRIX right = {}, left = {}, identity = {};
    right._11 = right._22 = right._33 = right._44 = 1.0f;
    // Copied before the shifts are added; otherwise all three matrices would carry the move to the
    // right.
    left = identity = right;
    // Direct3D multiplies row vectors, so the translation is in the fourth row. A shift of 0.5 in
    // clip space is 80 pixels at this width.
    right._41 = 0.5f;
    left._41 = -0.5f;
    device->SetTransform(D3DTS_WORLDMATRIX(0), &right);
    device->SetTransform(D3DTS_WORLDMATRIX(1), &left);
    device->SetTransform(D3DTS_WORLDMATRIX(2), &identity);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZB2 | D3DFVF_DIFFUSE);
    Begin();
    // Weights (1, 0) put red around x 240, (0, 1) put green around x 80, and (0, 0) leave the full
    // weight to matrix 2, so blue stays at x 160.
    for (auto [w0, w1, color] : {std::tuple{1.0f, 0.0f, 0xFFFF0000u}, std::tuple{0.0f, 1.0f, 0xFF00FF00u},
                                 std::tuple{0.0f, 0.0f, 0xFF0000FFu}}) {
        BlendVertex triangle[] = {{-0.1f, -0.1f, 0.5f, w0, w1, color},
                                  {0.0f, 0.1f, 0.5f, w0, w1, color},
                                  {0.1f, -0.1f, 0.5f, w0, w1, color}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(BlendVertex));
    }
    End();
    auto pixels = ReadBackBuffer();
    // Five rows below the centre, towards the wide base of the triangles, which reach from about
    // row 108 to row 132.
    const int y = kHeight / 2 + 5;
    EXPECT_EQ(Rgb(pixels, kWidth * 3 / 4, y), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, kWidth / 4, y), 0x00FF00u);
    EXPECT_EQ(Rgb(pixels, kWidth / 2, y), 0x0000FFu);
}

} // namespace
