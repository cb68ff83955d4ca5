// Font sizes by screen height, alignment and the font lists.
#include "D3DAppFixture.h"
#include "app/Surface.h"

namespace {

// Fixture for the font and surface tests. A test sets g_Settings if it needs another size, calls
// StartDevice, draws, and then reads the back buffer to see what reached the screen.
class FontMgrTest : public qvtest::D3DAppTest {
protected:
    // Measures the letter "A" with DT_CALCRECT, which only fills the rectangle and draws nothing.
    // The slot stays selected afterwards, and a slot without a font gives 0.
    int LineHeight(int slot) {
        FontMgr.SelectFont(DWORD(slot));
        RECT rect{0, 0, 0, 0};
        if (!FontMgr.m_pActiveFont) return 0;
        FontMgr.m_pActiveFont->DrawTextA(nullptr, "A", -1, &rect, DT_NOCLIP | DT_CALCRECT, 0);
        return rect.bottom - rect.top;
    }
    // Leftmost and rightmost inked columns of the back buffer.
    std::pair<int, int> InkColumns() {
        // The pixels come row by row, so the index modulo the width is the column. The mask drops
        // alpha, so an opaque black background counts as empty; a wholly black buffer returns
        // {width, -1}.
        auto pixels = BackBufferPixels();
        int width = g_Settings.screenwidth, first = width, last = -1;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] & 0xFFFFFF) {
                int x = int(i % size_t(width));
                first = std::min(first, x);
                last = std::max(last, x);
            }
        return {first, last};
    }
};

TEST_F(FontMgrTest, HeightsFollowTheScreenHeight) {
    struct {
        int width, height;
        // One height per slot. The second row is the first times 480 / 768, cut to whole pixels:
        // 22 * 0.625 = 13.75 gives 13.
        int expected[4];
    } cases[] = {{1024, 768, {20, 22, 18, 24}}, {640, 480, {12, 13, 11, 15}}};
    for (const auto& c : cases) {
        // Size and scales must be in place before StartDevice, as the heights measured after it
        // depend on them.
        g_Settings.screenwidth = c.width;
        g_Settings.screenheight = c.height;
        g_Settings.fScaleX = float(c.width) / 1024.0f;
        g_Settings.fScaleY = float(c.height) / 768.0f;
        ASSERT_TRUE(StartDevice());
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(LineHeight(slot), c.expected[slot]) << c.height << " " << slot;
        EXPECT_EQ(FontMgr.m_pFonts[4], nullptr);
        ShutDown();
        // The next pass calls StartDevice again after ShutDown and needs a Direct3D object to do
        // so.
        g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    }
}

TEST_F(FontMgrTest, RightAlignedEndsAtXAndCentredIsCentredOnIt) {
    ASSERT_TRUE(StartDevice());
    FontMgr.SelectFont(0);
    int width = FontMgr.GetTextWidth("MMMM");
    EXPECT_GT(width, 20);
    EXPECT_EQ(FontMgr.GetTextWidth(nullptr), 0);

    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The fraction in 300.7 must not push the text past column 300. The last inked column may lie
    // up to 3 short of it, because a glyph can have blank columns at its side.
    FontMgr.DrawText("MMMM", 300.7f, 100.0f, 0xFFFFFFFF, false, true);
    auto [first, last] = InkColumns();
    EXPECT_LE(last, 300);
    EXPECT_GE(last, 300 - 3);
    EXPECT_GE(first, 300 - width);

    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    FontMgr.DrawText("MMMM", 300.0f, 100.0f, 0xFFFFFFFF, true, false);
    std::tie(first, last) = InkColumns();
    EXPECT_NEAR((first + last) / 2.0, 300.0, 3.0);

    // Layout units: (512, 384) of 1024 x 768 is the middle of the screen.
    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    FontMgr.DrawTextScaled("MMMM", 512.0f, 384.0f, 0xFFFFFFFF, true, false);
    std::tie(first, last) = InkColumns();
    EXPECT_NEAR((first + last) / 2.0, g_Settings.screenwidth / 2.0, 3.0);

    FontMgr.m_pActiveFont = nullptr; // a slot that failed: nothing is drawn
    FontMgr.DrawText("MMMM", 10.0f, 10.0f, 0xFFFFFFFF, false, false);
}

TEST_F(FontMgrTest, ListsAreReadAndAMissingListIsReported) {
    tree->Write("misc/fonts/faces.txt", "Tahoma\nDejaVu Sans\n");
    qvtest::ConsoleTail console(*tree);
    // Only the face list was written, so Init reports the other one and still reads the faces. The
    // console tail has to exist before this call to catch the message.
    FontMgr.Init();
    std::string output = console.Take();
    EXPECT_NE(output.find("font names can't be read!"), std::string::npos);
    EXPECT_STREQ(FontMgr.m_szFaces[1], "DejaVu Sans");
    ASSERT_TRUE(StartDevice());
    EXPECT_NE(FontMgr.m_pFonts[3], nullptr);
    // FontMgr is global: without this the faces read here would stay for later tests.
    std::memset(FontMgr.m_szFaces, 0, sizeof FontMgr.m_szFaces);
}

TEST_F(FontMgrTest, SurfaceLoadsResizedDrawsOneToOneAndRefusesBadNames) {
    ASSERT_TRUE(StartDevice());
    // A 1024 x 768 picture, white with a red top-left quarter.
    ASSERT_TRUE(SaveBmp("picture.bmp", 1024, 768,
                        [](int x, int y) { return x < 512 && y < 384 ? 0xFFFF0000u : 0xFFFFFFFFu; }));

    ESurface surface;
    // A blank in the name is refused with -1, and the name goes to the error log.
    EXPECT_EQ(surface.LoadFromFileSized("my picture.bmp", 640, 480), -1);
    EXPECT_NE(tree->Read("!error.txt").find("my picture.bmp"), std::string::npos);
    EXPECT_EQ(surface.LoadFromFileSized("missing.bmp", 640, 480), -1);
    EXPECT_EQ(surface.m_pSurface, nullptr);
    ASSERT_EQ(surface.LoadFromFileSized("picture.bmp", 320, 240), 0);
    D3DSURFACE_DESC desc{};
    surface.m_pSurface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 240u);
    // m_Info keeps the size of the picture in the file, while the surface itself has the requested
    // size.
    EXPECT_EQ(surface.m_Info.Width, 1024u);

    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    surface.DrawAt(10, 20);
    auto pixels = BackBufferPixels();
    int w = g_Settings.screenwidth;
    // Drawn at (10, 20), the 320 x 240 surface covers columns 10 to 329 and rows 20 to 259. The
    // last pixel inside is white and its neighbours just outside stay black.
    EXPECT_EQ(pixels[size_t(20) * w + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[size_t(20 + 239) * w + 10 + 319] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[size_t(20 + 240) * w + 10 + 319] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[size_t(20) * w + 10 + 320] & 0xFFFFFF, 0u);

    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The rectangle counts in pixels of the resized surface, where the red quarter ends at 512 *
    // 320 / 1024 = 160 and 120. Right and bottom are exclusive, so 20 x 20 pixels are drawn, with
    // the colour changing at (10, 10).
    surface.SetSourceRect(150, 110, 170, 130); // straddles the red quarter's corner
    surface.DrawAt(0, 0);
    pixels = BackBufferPixels();
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[size_t(19) * w + 19] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[size_t(20) * w + 20] & 0xFFFFFF, 0u);

    qvtest::ConsoleTail console(*tree);
    surface.SaveToFile("copy.bmp");
    EXPECT_NE(console.Take().find("Save OK"), std::string::npos);
    EXPECT_TRUE(tree->Exists("copy.bmp"));
    surface.Release();
}

} // namespace
