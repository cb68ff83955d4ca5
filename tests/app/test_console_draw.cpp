// What the console and the debug pages draw, read back from the back buffer.
#include <algorithm>
#include <climits>

#include "D3DAppFixture.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/TextMgr.h"
#include "game/MainGame.h"
#include "platform/d3dx9/TextureFiles.h"
#include "platform/win/timer.h"

namespace {

// The bounding box of the pixels that differ from a background colour.
struct InkBox {
    // The edges start inside out, so the first inked pixel sets all four through min and max.
    // While count is 0 they mean nothing, and callers have to look at count first.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    int count = 0;
};

// Draws through the global Console and MainGame on the device of D3DAppTest, then examines the
// back buffer. A test sets the screen size, starts the device, brings the console into a state and
// renders.
class ConsoleDrawTest : public qvtest::D3DAppTest {
protected:
    // The console bar's and the progress bar's textures, found when the device starts.
    void SetUp() override {
        // The base class makes the temporary tree, so it has to run before the textures are
        // written.
        D3DAppTest::SetUp();
        tree->Write("textures/czarne.tga", qvtest::TgaFile(2, 2, std::vector<std::uint32_t>(4, 0xFF000000u), false));
        tree->Write("textures/hud_progress_bar.tga",
                    qvtest::TgaFile(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu), false));
    }

    // The console lets go of its device objects before the base class shuts the device down and
    // expects the count of live Direct3D objects to be zero. The clock is put back as well, since
    // a fake time would otherwise last into later tests.
    void TearDown() override {
        Console.ExecuteLine("numconsolelines 5"); // back to the overlay's default, which a case changes
        Console.ReleaseDeviceObjects();
        Console.EndLoadingBlock();
        Console.m_bVisible = 0;
        MainGame.dwLevelFrameCounter = 0;
        TextMgr.Free();
        qvplat::UseRealTime();
        D3DAppTest::TearDown();
    }

    // Sets the scale factors by hand, as no qv.cfg is run here: 640 x 480 gives 0.625 for both,
    // 1024 x 768 gives 1. Called before StartDevice, so that the back buffer and the scaling
    // agree.
    void UseScreen(int width, int height) {
        g_Settings.screenwidth = width;
        g_Settings.screenheight = height;
        g_Settings.fScaleX = float(width) / 1024.0f;
        g_Settings.fScaleY = float(height) / 768.0f;
    }

    // Drops the alpha byte. The index uses the width in the settings, which therefore has to be
    // the width the device was started with.
    std::uint32_t Pixel(const std::vector<std::uint32_t>& pixels, int x, int y) const {
        return pixels[size_t(y) * size_t(g_Settings.screenwidth) + size_t(x)] & 0xFFFFFF;
    }

    // Ink on black in the whole back buffer, or in the rows and columns given.
    InkBox Ink(int fromY = 0, int toY = INT_MAX, int fromX = 0, int toX = INT_MAX) {
        // Reads the back buffer once for the whole scan. The upper bounds are excluded and cut to
        // the screen, so the default INT_MAX means up to the edge.
        auto pixels = BackBufferPixels();
        InkBox box;
        const std::uint32_t background = 0;
        for (int y = fromY; y < std::min(toY, g_Settings.screenheight); ++y)
            for (int x = fromX; x < std::min(toX, g_Settings.screenwidth); ++x) {
                if (Pixel(pixels, x, y) == background) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        return box;
    }

    // Pixels of one colour in a row, between two columns (both excluded).
    int CountInRow(int y, int fromX, int toX, std::uint32_t color) {
        auto pixels = BackBufferPixels();
        int count = 0;
        // Starting one past fromX leaves out the left border; to include column 0 a caller passes
        // -1.
        for (int x = fromX + 1; x < toX; ++x) count += Pixel(pixels, x, y) == color;
        return count;
    }

    // Renders a frame and checks where its ink begins: nowhere when `top` is negative, else at
    // most 4 pixels right of `left` and `topSlack` pixels below `top`.
    InkBox RenderInkFrom(int left, int top, int topSlack) {
        // A full frame is drawn first, so the box describes this frame. An empty frame where ink
        // was expected is reported separately, because the edges would then hold only their
        // starting values.
        g_D3DMain.Render();
        InkBox ink = Ink();
        if (top < 0) {
            EXPECT_EQ(ink.count, 0);
        } else if (ink.count == 0) {
            ADD_FAILURE() << "nothing drawn";
        } else {
            EXPECT_GE(ink.left, left);
            EXPECT_LE(ink.left, left + 4);
            EXPECT_GE(ink.top, top);
            EXPECT_LE(ink.top, top + topSlack);
        }
        return ink;
    }

    void TypeKeys(const char* keys) {
        // Each character is passed as a key code. Virtual-key codes of letters equal their
        // capitals, so callers write "ABC" to type what appears as "abc".
        for (const char* key = keys; *key; ++key) Console.OnKey(unsigned(*key));
    }
};

TEST_F(ConsoleDrawTest, OverlayShowsTheNewestLinesInTheTopRows) {
    UseScreen(640, 480); // line i at 21 i x 0.625 rows, in a 12-pixel font
    ASSERT_TRUE(StartDevice());
    struct Case {
        DWORD levelFrame;
        int lines;      // numconsolelines
        int newerLines; // empty lines printed after the text
        int firstRow;   // top of the text's ink; -1: nothing is drawn
    };
    const Case cases[] = {
        {0, 5, 4, -1},   // before a level starts only the loading title: black
        {1, 5, 4, 0},    // the fifth newest line is the top one
        {1, 5, 5, -1},   // the sixth newest is not drawn
        {1, 2, 0, 13},   // the newest of two is the second
        {1, 0, 0, -1},   // numconsolelines 0
        {1, 128, 127, 0} // all the kept lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levelFrame << " " << c.lines << " " << c.newerLines);
        char command[32];
        std::snprintf(command, sizeof command, "numconsolelines %d", c.lines);
        Console.ExecuteLine(command);
        Console.Print("MMMM");
        // Each empty print moves the text one line up the overlay without adding ink.
        for (int i = 0; i < c.newerLines; ++i) Console.Print("");
        MainGame.dwLevelFrameCounter = c.levelFrame;
        InkBox ink = RenderInkFrom(0, c.firstRow, 4);
        // The checks below use the edges of the box, which are meaningless when nothing is drawn.
        if (c.firstRow < 0 || ink.count == 0) continue;
        EXPECT_LE(ink.bottom, c.firstRow + 16) << "one line, with its shadow";
        // Six rows below the top of the ink lies well inside the letters, and -1 brings in column
        // 0.
        EXPECT_GT(CountInRow(ink.top + 6, -1, 80, 0x80FF80), 0) << "light green";
    }
}

TEST_F(ConsoleDrawTest, OpenConsoleDrawsItsBarOutlineAndInputLine) {
    UseScreen(1024, 768);
    ASSERT_TRUE(StartDevice());
    Engine.bWorldLoaded = 1;
    Camera.SetBackgroundColor(0xFFFFFFFF); // so that the half-transparent bar shows
    MainGame.dwLevelFrameCounter = 1;
    Console.CreateDeviceObjects();
    Console.Open();
    EXPECT_EQ(Console.m_bVisible, 1);
    TypeKeys("ABC");
    g_D3DMain.Render();
    auto pixels = BackBufferPixels();
    std::uint32_t bar = Pixel(pixels, 1000, 300);
    // Black at about half strength over white leaves about 0x7F; 2 levels are allowed for
    // rounding.
    EXPECT_NEAR(int(bar & 0xFF), 0x7F, 2) << std::hex << bar;
    EXPECT_EQ(bar, (bar & 0xFF) * 0x010101) << "grey";
    // The bar covers the upper half of the screen, rows 0 to 383 of 768, so row 500 still shows
    // the background.
    EXPECT_EQ(Pixel(pixels, 1000, 500), 0xFFFFFFu) << "below the bar";
    for (auto [x, y] : {std::pair{600, 0}, {600, 383}, {0, 200}, {1023, 200}})
        EXPECT_EQ(Pixel(pixels, x, y), 0x80FF80u) << "outline at " << x << ", " << y;
    // The input line "abc|" after the prompt, below the 16 lines.
    int inputTop = 8 + 16 * 21 + 8;
    // The line starts at 8 + 16 x 21 + 8 = 352. A difference from the bar's colour counts, since
    // the bar itself is not black here and Ink would report all of it.
    bool inked = false;
    for (int y = inputTop; y < inputTop + 20; ++y)
        for (int x = 26; x < 80; ++x) inked |= Pixel(pixels, x, y) != bar;
    EXPECT_TRUE(inked);

    Console.OnKey(192); // the grave-accent key closes it
    EXPECT_EQ(Console.m_bVisible, 0);
    g_D3DMain.Render();
    EXPECT_EQ(Pixel(BackBufferPixels(), 1000, 300), 0xFFFFFFu);
}

TEST_F(ConsoleDrawTest, LoadingScreenDrawsTitleAndGrowingBarOnBlack) {
    UseScreen(1024, 768);
    ASSERT_TRUE(StartDevice());
    tree->CopyFrom(qvtest::Fixture("console/text_keys.txt"), "text_keys.txt");
    ASSERT_TRUE(TextMgr.Init("text_keys.txt"));
    tree->Write("worlds/w.w", "mesh a\nlight b\nmesh c\nmesh d\n");
    // The clock is held still before loading starts, so the half-second limit on redrawing can be
    // tested exactly.
    qvplat::SetFakeTime(10.0);
    Console.StartLoadingBlock("worlds\\w.w"); // 324 units of work, none done
    // No frame is rendered by the test: StartLoadingBlock has drawn the screen itself.
    InkBox ink = Ink();
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 298);
    EXPECT_LE(ink.right, 726);
    EXPECT_GE(ink.top, 688);
    EXPECT_LE(ink.bottom, 726);
    // Columns 299 to 725 are 427 pixels, the whole span between the two excluded ends.
    EXPECT_NEAR(CountInRow(718, 298, 726, 0xA6A392), 427, 2) << "outline";
    EXPECT_NEAR(CountInRow(726, 298, 726, 0xA6A392), 427, 2) << "outline";
    EXPECT_EQ(CountInRow(722, 298, 726, 0xA6A392), 0) << "nothing done yet";
    InkBox title = Ink(688, 712, 298, 700);
    EXPECT_GT(title.count, 50) << "the title";
    EXPECT_LE(title.left, 300);

    // Half of the 324 units are done, but the clock has not moved, so the bar stays empty on
    // screen.
    Console.AddLoadingProgress(162);
    EXPECT_EQ(CountInRow(722, 298, 726, 0xA6A392), 0) << "redrawn at most every half second";
    qvplat::SetFakeTime(10.5);
    // Adding nothing is enough to trigger the redraw once the time has come, and it shows the 162
    // units counted earlier: 424 / 2 = 212 columns.
    Console.AddLoadingProgress(0);
    EXPECT_NEAR(CountInRow(722, 298, 726, 0xA6A392), 212, 2) << "half of 424";
    ink = Ink();
    EXPECT_GE(ink.top, 688);
    EXPECT_GE(ink.left, 298);

    Console.EndLoadingBlock();
    g_D3DMain.Render();
    EXPECT_EQ(Ink().count, 0) << "no title once the block is closed";
}

TEST_F(ConsoleDrawTest, LoadingPictureFillsTheWidthCentredAt1280By800) {
    UseScreen(1024, 768); // picture 1024 x 640 at row 64
    ASSERT_TRUE(StartDevice());
    // A file that is no picture shares the folder, and the loading screen must still show the
    // bitmap.
    tree->Write("misc/loading/readme.txt", "");
    // 64 x 40 has the same proportions as 1280 x 800, and one flat colour makes the edges easy to
    // find after stretching.
    ASSERT_TRUE(SaveBmp("misc/loading/loading1.bmp", 64, 40, [](int, int) { return 0xFF203040u; }));
    tree->Write("w.w", "mesh a\n");

    Console.StartLoadingBlock("w.w");
    auto pixels = BackBufferPixels();
    // 640 rows on a 768-row screen leave (768 - 640) / 2 = 64 black rows above and below, so the
    // picture covers rows 64 to 703.
    for (auto [y, color] : {std::pair{0, 0u}, {63, 0u}, {64, 0x203040u}, {703, 0x203040u}, {704, 0u}})
        EXPECT_EQ(Pixel(pixels, 10, y), color) << "row " << y;
    EXPECT_EQ(Pixel(pixels, 1023, 400), 0x203040u);
}

TEST_F(ConsoleDrawTest, DebugPagesDrawWhileTheirSwitchesAreOn) {
    UseScreen(1024, 768);
    ASSERT_TRUE(StartDevice());
    Engine.bWorldLoaded = 1;     // the game's render draws the pages
    g_Settings.StartMenu = true; // once initialised; no world is queued
    MainGame.Init();
    // Name for the failure trace, the switches to turn on, and where the page's ink should start.
    struct Case {
        const char* name;
        void (*set)();
        int left, top; // where the page begins; -1: nothing drawn
    };
    const Case cases[] = {
        {"none", [] {}, -1, -1},
        {"PrintPolygonCount", [] { g_Settings.PrintPolygonCount = true; }, 504, 390},
        {"DebugVM", [] { g_Settings.DebugVM = true; }, 504, 260},
        {"DebugVM in the editor",
         [] {
             g_Settings.DebugVM = true;
             g_Settings.bEditor = true;
         },
         -1, -1},
        {"DebugLights", [] { g_Settings.DebugLights = 1; }, 520, 260},
        {"DrawFPS", [] { g_Settings.DrawFPS = true; }, 944, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are global, so all the switches are cleared before a case turns on its own;
        // otherwise pages of earlier cases would add to the ink.
        g_Settings.PrintPolygonCount = g_Settings.DebugVM = g_Settings.bEditor = g_Settings.DrawFPS = false;
        g_Settings.DebugLights = 0;
        c.set();
        RenderInkFrom(c.left, c.top, 8);
    }
    // Released here, while the device still exists, ahead of the object count in TearDown.
    MainGame.Release();
}

TEST_F(ConsoleDrawTest, LightStatsListEachLightAndDrawALineToIt) {
    EDebugLitObject crate{};
    std::snprintf(crate.szName, sizeof crate.szName, "crate");
    // The fraction shows that the page prints whole units, cut and not rounded: 150.
    crate.fRadius = 150.7f;
    crate.bForceLightControl = true;
    // The end of the lines is at y = -8 + 8 = 0, which the identity matrices below place in the
    // middle of the screen.
    crate.vPos = D3DXVECTOR3(0.5f, -8.0f, 0.5f); // the lines end 8 units higher
    crate.nLights = 4;
    // A null light still takes a line of its own in the page, with none of its other fields
    // printed.
    crate.Lights[0].bNull = true;
    EDebugLightInfo& lamp = crate.Lights[1];
    // The flags are given by position, so a member added to or moved in EDebugLightInfo would
    // silently change what they mean here.
    lamp = EDebugLightInfo{false, true, true, true, false, true, true, true, false, "lamp", 300.0f, {}};
    lamp.vPos = D3DXVECTOR3(-0.5f, 0.0f, 0.5f);
    crate.Lights[2] =
        EDebugLightInfo{false, true, true, true, true, true, false, false, true, "spot", 200.0f, {}};
    // The spot and the old light stand where the lamp does, so their lines fall on one another and
    // only one row has to be examined.
    crate.Lights[2].vPos = lamp.vPos;
    crate.Lights[3] =
        EDebugLightInfo{false, false, false, false, false, false, false, false, false, "old", 1.0f, {}};
    crate.Lights[3].vPos = lamp.vPos;

    char lines[EDebug::kLightStatsLines][EDebug::kPageLineSize];
    // Three heading lines and one for each of the four lights.
    ASSERT_EQ(EDebug::FormatLightStats(crate, lines), 7);
    const char* expected[] = {"Name: crate (radius == 150)",
                              "Lights: 4 (bForceLightControl)",
                              "Occlusion test NOT approved!",
                              "null light object",
                              "lamp (radius == 300, shadowcaster) turned off HasDepthBuffer NOT rendered",
                              "spot (radius == 200)  No depth buffer Rendered",
                              "old (radius == 1) light object not used No depth buffer NOT rendered"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(lines[i], expected[i]);
    // Only these two flags change, which alters the second and third lines.
    crate.bForceLightControl = false;
    crate.bOcclusionApproved = true;
    EDebug::FormatLightStats(crate, lines);
    EXPECT_STREQ(lines[1], "Lights: 4");
    EXPECT_STREQ(lines[2], "Occlusion test approved!");

    UseScreen(1024, 768);
    ASSERT_TRUE(StartDevice());
    // With identity matrices positions are already clip coordinates: x from -1 to 1 spans the 1024
    // columns.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    g_pD3DInterface->SetTransform(D3DTS_VIEW, &identity);
    g_pD3DInterface->SetTransform(D3DTS_PROJECTION, &identity);
    // Turned on beforehand so that the check at the end can tell whether drawing the lines put the
    // state back.
    g_pD3DInterface->SetRenderState(D3DRS_LIGHTING, TRUE);
    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    g_pD3DInterface->BeginScene();
    Debug.RenderLightStats(crate);
    g_pD3DInterface->EndScene();
    // y = 0 falls on the border between rows 383 and 384, so a few rows around it are searched
    // instead of relying on one way of rounding.
    int lineRow = -1;
    for (int y = 380; y < 388; ++y)
        if (CountInRow(y, 0, 1024, 0xFFFF69) > 0) lineRow = y;
    ASSERT_GE(lineRow, 0) << "the lines from the lights across the middle";
    // From x = -0.5 to 0.5 is half the width: 512 of 1024 columns.
    EXPECT_NEAR(CountInRow(lineRow, 0, 1024, 0xFFFF69), 512, 3);
    DWORD lighting = FALSE;
    g_pD3DInterface->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE)) << "restored";
    InkBox text = Ink();
    // The lines begin near column 256 and row 384, so ink this far left and up can only be the
    // text.
    EXPECT_LE(text.left, 222);
    EXPECT_LE(text.top, 266);
}

TEST_F(ConsoleDrawTest, ConsoleStillDrawsAfterADeviceLossAndReset) {
    UseScreen(640, 480);
    ASSERT_TRUE(StartDevice());
    // The buffers are made before the loss on purpose: Direct3D 9 refuses a reset while resources
    // in the default pool are still alive.
    Console.CreateDeviceObjects();
    MainGame.dwLevelFrameCounter = 1;
    Console.Print("MMMM");
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::Lost);
    EXPECT_FALSE(FocusMgr.CheckState());
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::NotReset);
    // This call still returns false although it performs the reset; focus is back after it, and
    // the next call returns true.
    EXPECT_FALSE(FocusMgr.CheckState());
    ASSERT_EQ(FocusMgr.m_bOnFocus, 1) << "the console's buffers do not stand in the reset's way";
    ASSERT_TRUE(FocusMgr.CheckState());

    g_D3DMain.Render();
    InkBox ink = Ink();
    ASSERT_GT(ink.count, 0);
    // Five overlay lines of about 13 rows each end well above this limit, so nothing but the
    // overlay is drawn.
    EXPECT_LE(ink.bottom, 5 * 14 + 2);
    // The console is opened without creating its device objects again, so they must have come back
    // with the reset.
    Console.Open();
    g_D3DMain.Render();
    EXPECT_EQ(Pixel(BackBufferPixels(), 320, 239), 0x80FF80u) << "the outline at 383 x 0.625";
}

} // namespace
