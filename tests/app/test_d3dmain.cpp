// The device start with its fallbacks, the depth/stencil search, the frame order and
// the screenshot.
#include <fstream>

#include "D3DAppFixture.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/TextMgr.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/win/messages.h"

namespace {

using qvtest::D3DAppTest;

// Starts the Direct3D device on a platform layer whose calls can be made to fail, and checks what
// the game settles for. FailNext is armed before StartDevice, so a case picks how far the
// fallbacks run; the outcome is read from g_Settings, g_PresentParams, the console, !error.txt and
// the message box text captured from stderr. Other tests call Render, OnWindowMessage and
// Engine.Update on a running device and look at pixels, files and key state. Engine, Camera,
// CmdMgr and their like are globals, so a value set in one step lasts until something resets it.
struct FallbackCase {
    int failures;                   // CreateDevice calls that fail
    bool started;                   // init-ok afterwards
    bool noLight;                   // bNoLight afterwards
    std::vector<std::string> lines; // console lines expected, in order
};

TEST_F(D3DAppTest, CreationFallbacks) {
    const FallbackCase cases[] = {
        {0, true, false, {}},
        {1, true, false, {"First Create failed, checking for different format"}},
        {2,
         true,
         false,
         {"First Create failed, checking for different format",
          "Second Create failed, checking for last different format"}},
        {3,
         true,
         true,
         {"Second Create failed, checking for last different format", "Switching to no light mode",
          "Your video hardware seems to be not compatible with hardware TnL",
          "You will not have light in the game, sorry."}},
        {4, false, true, {"You will not have light in the game, sorry."}},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.failures);
        if (!g_pD3D) g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        // Three failures switch bNoLight on, and it would carry over into the next round.
        g_Settings.bNoLight = false;
        // Each failure uses up one attempt. There are four, the last of them without light, so 3
        // failures still start and 4 do not.
        qvplat::test::FailNext("CreateDevice", c.failures, D3DERR_NOTAVAILABLE);
        qvtest::ConsoleTail console(*tree);
        testing::internal::CaptureStderr();
        EXPECT_EQ(StartDevice(), c.started);
        std::string output = console.Take() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_Settings.bNoLight, c.noLight);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            // Searching on from the last hit enforces the order; after a miss the search starts at
            // npos, so the lines that follow miss as well.
            at = output.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << output;
        }
        // This loop does not empty !error.txt, so the case that fails to start has to stay last; a
        // started case behind it could find the old entry.
        bool logged = tree->Read("!error.txt").find("First CreateDevice failed") != std::string::npos;
        EXPECT_EQ(logged, !c.started);
        if (!c.started) {
            EXPECT_NE(output.find("Quarvel"), std::string::npos) << "the message box";
        }
        ShutDown();
    }
}

// No device at all, or no depth/stencil mode the device accepts: the player is told with
// the text of ">NoMode"; a refused reset with the found format falls back to D16 first.
TEST_F(D3DAppTest, NoModeBoxForADeviceOrADepthModeThatCannotBeHad) {
    tree->Write("scripts/text_keys.txt", ">NoMode =Nothing fits this card.\n");
    ASSERT_TRUE(TextMgr.Init());
    // One refused Reset is answered with D16; a second one refuses D16 too and ends the start. The
    // depth column is compared only when the device started.
    struct Case {
        const char* call;
        int failures;
        bool started;
        D3DFORMAT depth;     // the format the device runs with when it started
        const char* logged; // in !error.txt when it did not
    } cases[] = {
        {"Reset", 1, true, D3DFMT_D16, nullptr},
        {"Reset", 2, false, D3DFMT_D16, "Stencil mode reset failed"},
        {"CreateDevice", 4, false, D3DFMT_D16, "First CreateDevice failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " x" + std::to_string(c.failures));
        if (!g_pD3D) g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        // Emptied for each round, or the entry of an earlier case could satisfy the search.
        tree->Write("!error.txt", "");
        qvplat::test::FailNext(c.call, c.failures, D3DERR_NOTAVAILABLE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(StartDevice(), c.started);
        const std::string box = testing::internal::GetCapturedStderr();
        if (c.started) {
            EXPECT_EQ(g_PresentParams.AutoDepthStencilFormat, c.depth);
            EXPECT_EQ(g_Settings.iDepthStencilFormat, std::int32_t(c.depth));
            EXPECT_EQ(box.find("Nothing fits this card."), std::string::npos) << box;
        } else {
            EXPECT_NE(box.find("Nothing fits this card."), std::string::npos) << box;
            EXPECT_NE(box.find("Quarvel"), std::string::npos) << box;
            EXPECT_NE(tree->Read("!error.txt").find(c.logged), std::string::npos);
        }
        ShutDown();
    }
    TextMgr.Free();
}

// The platform offers no 4x multisampling: asking for antialiasing changes nothing.
TEST_F(D3DAppTest, AntialiasingWithout4xSupportIsIgnored) {
    g_Settings.EnableAntialiasing = true;
    ASSERT_TRUE(StartDevice());
    EXPECT_FALSE(g_Settings.bMultiSampleSupported);
    EXPECT_EQ(g_PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(g_Settings.bNoLight, false) << "created on the first attempt";
}

TEST_F(D3DAppTest, StartsWithD24S8DeclarationsAndDefaultStates) {
    // Set before the start because the default states depend on it: D3DRS_FILLMODE is expected to
    // be D3DFILL_WIREFRAME below.
    g_Settings.WireFrame = true;
    qvtest::ConsoleTail console(*tree);
    ASSERT_TRUE(StartDevice());
    std::string output = console.Take();
    EXPECT_NE(output.find("> Driver: "), std::string::npos);
    EXPECT_NE(output.find("PixelShader model 3.0 detected."), std::string::npos);
    EXPECT_EQ(g_Settings.iDepthStencilFormat, std::int32_t(D3DFMT_D24S8));
    EXPECT_EQ(g_PresentParams.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(g_PresentParams.BackBufferWidth, UINT(g_Settings.screenwidth));
    EXPECT_FALSE(g_Settings.bMultiSampleSupported);
    EXPECT_TRUE(g_Settings.bPS30Supported);
    EXPECT_TRUE(g_Settings.bDepthFormatsSupported);
    ASSERT_NE(g_pBackBuffer, nullptr);

    UINT count = 0;
    g_pMeshVertexDecl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 6u);
    // GetDeclaration copies as many elements as the declaration has and is not told the size of
    // the array, so the array must grow with the declaration.
    D3DVERTEXELEMENT9 skin[8]{};
    g_pSkinMeshVertexDecl->GetDeclaration(skin, &count);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(skin[2].Type, D3DDECLTYPE_UBYTE4);
    // The seventh element starts 68 bytes into the vertex; vertex data laid out differently would
    // be read from the wrong place.
    EXPECT_EQ(skin[6].Offset, 68);

    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } expected[] = {{D3DRS_ZENABLE, TRUE},        {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
                    {D3DRS_LIGHTING, FALSE},      {D3DRS_SHADEMODE, D3DSHADE_FLAT},
                    {D3DRS_CLIPPING, TRUE},       {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
                    {D3DRS_CULLMODE, D3DCULL_CCW}};
    for (const auto& e : expected) {
        DWORD value = 0;
        g_pD3DInterface->GetRenderState(e.state, &value);
        EXPECT_EQ(value, e.value) << e.state;
    }
}

TEST_F(D3DAppTest, DepthStencilSearch) {
    ASSERT_TRUE(StartDevice());
    // The bit counts are minimums, and the first offered format that meets both wins: 15/0 takes
    // D16, 15/4 needs stencil bits and gets D24S8, and 24/9 finds nothing. For a row that finds
    // nothing the format column is a filler and is not compared.
    struct {
        DWORD depth, stencil;
        bool found;
        D3DFORMAT format;
    } cases[] = {
        {15, 4, true, D3DFMT_D24S8}, // D24S8 before D24X4S4
        {15, 1, true, D3DFMT_D24S8}, // D15S1 is not offered
        {15, 0, true, D3DFMT_D16},   {16, 0, true, D3DFMT_D16},  {24, 0, true, D3DFMT_D24X8},
        {24, 8, true, D3DFMT_D24S8}, {32, 0, false, D3DFMT_D16}, {24, 9, false, D3DFMT_D16},
    };
    for (const auto& c : cases) {
        g_D3DMain.m_dwDepthBits = c.depth;
        g_D3DMain.m_dwStencilBits = c.stencil;
        D3DFORMAT format = D3DFMT_D16;
        EXPECT_EQ(g_D3DMain.FindDepthStencilFormat(D3DFMT_X8R8G8B8, &format), c.found)
            << c.depth << "/" << c.stencil;
        if (c.found) {
            EXPECT_EQ(format, c.format) << c.depth << "/" << c.stencil;
        }
    }
}

TEST_F(D3DAppTest, WithoutAStencilFormatTheGameRunsOnD16) {
    // 100 is more than the searches use up, so both of them fail and D16 is taken without a
    // successful match.
    qvplat::test::FailNext("CheckDepthStencilMatch", 100, D3DERR_NOTAVAILABLE);
    qvtest::ConsoleTail console(*tree);
    ASSERT_TRUE(StartDevice());
    std::string output = console.Take();
    EXPECT_NE(output.find("Running game WITHOUT stencil shadows!"), std::string::npos);
    EXPECT_EQ(g_Settings.iDepthStencilFormat, std::int32_t(D3DFMT_D16));
    EXPECT_EQ(g_PresentParams.AutoDepthStencilFormat, D3DFMT_D16);
    std::string errors = tree->Read("!error.txt");
    EXPECT_NE(errors.find("4-bit stencil failed\nSecond FindStencilFormat failed"), std::string::npos)
        << errors;
}

TEST_F(D3DAppTest, VideoMemoryTiers) {
    // Tier 0 starts at 261 MB, tier 1 covers 130 to 260 and tier 2 lies below. The rows test both
    // sides of each limit.
    struct {
        const char* megabytes;
        int tier;
    } cases[] = {{"512", 0}, {"261", 0}, {"260", 1}, {"130", 1}, {"129", 2}, {"64", 2}};
    for (const auto& c : cases) {
        ::setenv("QV_VIDEO_MEMORY_MB", c.megabytes, 1);
        // Picks up the variable anew on each call and needs no started device.
        g_D3DMain.QueryVideoMemory();
        EXPECT_EQ(g_Settings.iVideoMemoryMB, std::atoi(c.megabytes));
        EXPECT_EQ(g_Settings.iVideoMemoryTier, c.tier) << c.megabytes;
    }
    ::unsetenv("QV_VIDEO_MEMORY_MB");
}

TEST_F(D3DAppTest, FrameClearsBlackWithoutWorldAndToTheCameraColourWithOne) {
    ASSERT_TRUE(StartDevice());
    int presented = qvplat::test::PresentCount();
    g_D3DMain.Render();
    EXPECT_EQ(qvplat::test::PresentCount(), presented + 1);
    EXPECT_EQ(BackBufferPixels()[0] & 0xFFFFFF, 0u);

    Engine.bWorldLoaded = 1;
    Camera.SetBackgroundColor(0xFF336699);
    g_D3DMain.Render();
    EXPECT_EQ(BackBufferPixels()[0] & 0xFFFFFF, 0x336699u);

    // Unfocused or lost: nothing touches the device.
    Camera.SetBackgroundColor(0xFFFFFFFF);
    FocusMgr.m_bOnFocus = 0;
    g_D3DMain.Render();
    // Focus comes back first, so that the lost device is the only reason left to skip the next
    // frame.
    FocusMgr.m_bOnFocus = 1;
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::Lost);
    g_D3DMain.Render();
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::Ok);
    // Only two frames were presented, one without and one with a world. The white set before the
    // two skipped frames must not reach the buffer.
    EXPECT_EQ(qvplat::test::PresentCount(), presented + 2);
    EXPECT_EQ(BackBufferPixels()[0] & 0xFFFFFF, 0x336699u);
}

TEST_F(D3DAppTest, ScreenshotGoesToTheNextFreeNumber) {
    ASSERT_TRUE(StartDevice());
    // The upper-case name must count as taken, so the search for a free number ignores case, and
    // the old file has to keep its contents.
    tree->Write("QV_SCREEN0000.BMP", "taken");
    Engine.bWorldLoaded = 1;
    Camera.SetBackgroundColor(0xFF102030);
    Engine.bScreenshotRequest = 1;
    g_D3DMain.Render();
    EXPECT_EQ(Engine.bScreenshotRequest, 0);
    ASSERT_TRUE(tree->Exists("qv_screen0001.bmp"));
    std::string bmp = tree->Read("qv_screen0001.bmp");
    // A file header of 14 bytes and an info header of 40 come before the pixels.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    std::uint32_t offset = 0, width = 0;
    // Byte 10 holds the start of the pixel data and byte 18 the width; memcpy avoids reading an
    // integer from a misaligned address.
    std::memcpy(&offset, bmp.data() + 10, 4);
    std::memcpy(&width, bmp.data() + 18, 4);
    EXPECT_EQ(width, std::uint32_t(g_Settings.screenwidth));
    EXPECT_EQ(static_cast<unsigned char>(bmp[offset]), 0x30); // blue, green, red
    EXPECT_EQ(static_cast<unsigned char>(bmp[offset + 2]), 0x10);
    EXPECT_EQ(tree->Read("QV_SCREEN0000.BMP"), "taken");
}

TEST_F(D3DAppTest, KeysAndTimerReachTheirHandlersOnlyWhileFocused) {
    ASSERT_TRUE(StartDevice());
    // The input timer polls the mouse (its deltas restart) and the keyboard (Escape is
    // cleared first thing), and only while the window has the focus.
    Mouse.m_bInitialised = 1;
    for (BYTE focused : {0, 1}) {
        SCOPED_TRACE(int(focused));
        FocusMgr.m_bOnFocus = focused;
        // Both values are set again for each round because a poll clears them; if 5.0 and 1
        // survive, no poll took place.
        Mouse.m_State.dDeltaX = 5.0;
        CmdMgr.m_KeyTable[DIK_ESCAPE] = 1;
        EXPECT_EQ(g_D3DMain.OnWindowMessage(window, WM_TIMER, 7, 0), 0);
        EXPECT_EQ(Mouse.m_State.dDeltaX, focused ? 0.0 : 5.0);
        EXPECT_EQ(CmdMgr.m_KeyTable[DIK_ESCAPE], focused ? 0 : 1);
    }
    // A key typed into the open console arrives only while focused.
    Console.m_bVisible = 1;
    FocusMgr.m_bOnFocus = 0;
    g_D3DMain.OnWindowMessage(window, WM_KEYDOWN, 'A', 0);
    EXPECT_STREQ(Console.InputLine(), "");
    FocusMgr.m_bOnFocus = 1;
    g_D3DMain.OnWindowMessage(window, WM_KEYDOWN, 'A', 0);
    EXPECT_STRNE(Console.InputLine(), "");
    Console.Close();
    Console.m_bVisible = 0;
}

} // namespace

// The screenshot and console keys act once per press, however many frames they are held;
// the gamma keys act on every frame.
TEST_F(D3DAppTest, HeldHotKeysActOncePerPress) {
    ASSERT_TRUE(StartDevice());
    CmdMgr.SetDefaultConfig();
    Engine.bWorldLoaded = 1;
    // One frame is Update, then Render: a key seen by Update has its screenshot on disk by the end
    // of the same frame. m_bAcquired is set before each Update here instead of being relied on to
    // last.
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            CmdMgr.m_bAcquired = 1;
            Engine.Update();
            g_D3DMain.Render();
        }
    };
    const int screenshotKey = CmdMgr.m_Bindings[13][0];
    CmdMgr.m_KeyTable[screenshotKey] = 1;
    frames(3);
    EXPECT_TRUE(tree->Exists("qv_screen0000.bmp"));
    EXPECT_FALSE(tree->Exists("qv_screen0001.bmp")) << "held: one screenshot";
    CmdMgr.m_KeyTable[screenshotKey] = 0;
    // A frame has to see the key released; without it the second press would look like the first
    // one still held.
    frames(1);
    CmdMgr.m_KeyTable[screenshotKey] = 1;
    frames(1);
    EXPECT_TRUE(tree->Exists("qv_screen0001.bmp")) << "pressed again";
    CmdMgr.m_KeyTable[screenshotKey] = 0;

    float before = 0.0f, after = 0.0f;
    Camera.GetGamma(&before);
    const int gammaUpKey = CmdMgr.m_Bindings[64][0];
    CmdMgr.m_KeyTable[gammaUpKey] = 1;
    // Sets the step length: two updates of 0.2 s at 0.5 a second raise the gamma by 0.2.
    Engine.fFrameTime = 0.2f;
    CmdMgr.m_bAcquired = 1;
    Engine.Update();
    Engine.Update();
    CmdMgr.m_KeyTable[gammaUpKey] = 0;
    Camera.GetGamma(&after);
    EXPECT_NEAR(after, before + 2 * 0.5f * 0.2f, 1e-4f) << "0.5 a second on every frame held";
    EXPECT_TRUE(tree->Exists("save/keys.cfg")) << "and saves the bindings";
    // Camera outlives the test, so the raised gamma would carry over into later ones.
    Camera.SetGamma(1.0f);
}
