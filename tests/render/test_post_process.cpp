// Post-processing on a real device: the frame as the back buffer holds it after the
// chain (bloom, colour amount, black-and-white mask, red flash, depth of field), the
// kernels converted to texture units, and the automap read back from its texture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "FrameFixture.h"
#include "engine/GameAI.h"
#include "game/Panel.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "render/AutoMap.h"
#include "render/PostProcess.h"

namespace {

using qvtest::FrameTest;

// Opaque ARGB with the red byte at full, so Split(kRed) gives {255, 0, 0}.
constexpr std::uint32_t kRed = 0xFFFF0000;

struct Rgb {
    int r, g, b;
};

// Alpha is dropped. The channels come out as ints, so the tests can add margins such as sharp.r +
// 30 without a byte wrapping at 255.
Rgb Split(std::uint32_t pixel) {
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

// Each test places quads in front of a black backdrop, calls CreatePostProcess, draws with
// PostFrame and samples the result with At. Post-processing stays uncreated until a test asks for
// it, so a frame drawn earlier serves as the untouched picture to compare with. The controller,
// the settings and the player state are globals, which is why SetUp writes known values and
// TearDown clears what a test may have changed.
class PostProcessTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A fatal failure in the base's SetUp only returns from that function. Without this check
        // the lines below would go on with a device or tree that may not have been made.
        if (HasFatalFailure()) return;
        // Textures written after the device started join the registry by hand.
        const std::pair<const char*, std::uint32_t> textures[] = {
            {"black", 0xFF000000}, {"pp_noise", 0xFF808080}, {"red", kRed}, {"red2", kRed}};
        for (const auto& [name, colour] : textures) {
            tree->Write(std::string("textures/") + name + ".tga", qvtest::SolidTga(colour));
            Renderer.RegisterTextureFile((std::string(".\\textures\\") + name + ".tga").c_str());
        }
        // The number given to QuadMesh is half the quad's side: square.x is made with 40, and a
        // copy centred on x = 0 has its right edge at x = 40.
        tree->Write("meshes/black.x", qvtest::QuadMesh("black.tga", 2000));
        tree->Write("meshes/red.x", qvtest::QuadMesh("red.tga", 400));
        tree->Write("meshes/redleft.x", qvtest::QuadMesh("red.tga", 30));
        tree->Write("meshes/redright.x", qvtest::QuadMesh("red2.tga", 30));
        tree->Write("meshes/square.x", qvtest::QuadMesh("white.tga", 40));
        tree->Write("meshes/farsquare.x", qvtest::QuadMesh("white.tga", 60));
        g_Settings.bPostProcess = true;
        g_Settings.bDepthOfField = false;
        g_Settings.fMouseSensitivity = 0.1f; // no motion blur but from the heartbeat
        g_PlayerState = PlayerState{};
        // The black backdrop stands at z = 1000, behind everything the tests place (z from 200 to
        // 900), so light or tint measured beside an object is added to zero.
        ASSERT_NE(PlaceUnfogged("meshes\\black.x", 0, 0, 1000), nullptr);
    }

    // The targets are members of PostProcess, so they are released before a fresh object is
    // assigned over it; assigning first would lose the pointers. The base's teardown comes last
    // because it ends what its SetUp began.
    void TearDown() override {
        PostProcess.Release();
        PostProcess.Destroy();
        PostProcess = EPostProcess();
        AutoMap.ReleaseResources();
        Panel.WideScreen = 0;
        g_PlayerState = PlayerState{};
        FrameTest::TearDown();
    }

    // A failed placement is passed on as null for the caller to assert on. The assignment replaces
    // the whole of dwFlag2, so another flag a test needs there has to be set afterwards.
    HOBJECT PlaceUnfogged(const char* file, float x, float y, float z) {
        HOBJECT h = Place(file, x, y, z);
        if (h) h->dwFlag2 = scene_pass::FLAG2_NO_FOG;
        return h;
    }

    void CreatePostProcess() {
        // Console output is gathered from here, so a failed creation shows the lines it printed in
        // the test's own message.
        qvtest::ConsoleTail lines(*tree);
        PostProcess.Create();
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_EQ(PostProcess.m_bCreated, 1) << lines.Take();
        PostProcess.Update();
    }

    // A frame through the engine's order: the scene into MainTex, then the chain. What
    // the update would set, `afterUpdate` may set again before the drawing.
    void PostFrame(const std::function<void()>& afterUpdate = {}) {
        UpdateAndPreRender();
        if (afterUpdate) afterUpdate();
        // The back buffer starts black, with depth and stencil reset, before
        // PostProcess.BeginScene is called.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        PostProcess.BeginScene();
        Renderer.RenderScene();
        // The scene has to be closed before Render runs the chain over it, and Render has to
        // finish before device->EndScene, because Direct3D 9 expects drawing between the device's
        // BeginScene and EndScene.
        PostProcess.EndScene();
        PostProcess.Render();
        device->EndScene();
    }

    // The back buffer's pixel at a world point, moved by whole pixels.
    Rgb At(const D3DXVECTOR3& world, int dx = 0, int dy = 0) {
        // The world point is projected first and the offset added in pixels, so a test can step
        // over an edge by the same amount at every depth. The buffer is read anew on each call; a
        // sample has to be taken before the next PostFrame replaces the picture. A position past
        // the end of the buffer makes at() throw instead of reading beyond it.
        const ScreenPoint at = ScreenOf(world);
        const size_t x = size_t(at.x + dx), y = size_t(at.y + dy);
        return Split(BackBufferPixels().at(y * size_t(g_Settings.screenwidth) + x));
    }
};

TEST_F(PostProcessTest, BeforeLevelFrame151TheFrameIsTheSceneItself) {
    PlaceUnfogged("meshes\\wall.x", 0, 0, 200);
    // 150 is the last counter value at which the chain stays out. The first frame is drawn before
    // creation and the second after it, so equal pixels show that creating the resources changes
    // nothing by itself.
    MainGame.dwLevelFrameCounter = 150;
    PostFrame();
    const std::vector<std::uint32_t> plain = BackBufferPixels();
    CreatePostProcess();
    PostFrame();
    EXPECT_EQ(BackBufferPixels(), plain);
    EXPECT_EQ(PostProcess.m_bMainReady, 0) << "the chain has not run";
}

// The bloom spreads a white square's light past its edges; far from it the frame stays
// black, and without post-processing the edge is sharp.
TEST_F(PostProcessTest, AWhiteSquareOnBlackSpillsLightPastItsEdges) {
    ASSERT_NE(PlaceUnfogged("meshes\\square.x", 0, 0, 200), nullptr);
    // This is the middle of the square's right edge, so a positive dx in At steps on to the black
    // backdrop and a negative one into the square.
    const D3DXVECTOR3 edge(40, 0, 200);
    const int outside = 5;
    PostFrame();
    const Rgb sharp = At(edge, outside);
    CreatePostProcess();
    // The power is set after creation and before the frame that uses it.
    PostProcess.m_fBloomPower = 1.0f;
    PostFrame();
    const Rgb spilled = At(edge, outside);
    // Both samples are of the same pixel, five to the right of the edge, so the gain comes from
    // the chain and not from where the edge falls in the pixel grid.
    EXPECT_GT(spilled.r, sharp.r + 30) << sharp.r << " -> " << spilled.r;
    EXPECT_GT(At(edge, -outside).r, 240) << "inside stays white";
    EXPECT_LT(At(D3DXVECTOR3(0, 0, 200), 250).r, 4) << "far away stays black";
}

TEST_F(PostProcessTest, HalfHealthMovesRedTowardsGreyButNotOnTheWideScreen) {
    PlaceUnfogged("meshes\\red.x", 0, 0, 600);
    CreatePostProcess();
    const D3DXVECTOR3 centre(0, 0, 600);
    PostFrame();
    EXPECT_LT(At(centre).g, 6) << "full health keeps full colour";
    // The expected values fit a blend of the colour with its grey. Pure red has a grey of about
    // 0.299 * 255 = 76; keeping 0.6 of the colour gives red 0.6 * 255 + 0.4 * 76 = 183 and green
    // 0.4 * 76 = 30.
    g_PlayerState.m_fHealth = 50.0f; // colour amount 0.6
    PostFrame();
    const Rgb grey = At(centre);
    EXPECT_NEAR(grey.r, 183, 12);
    EXPECT_NEAR(grey.g, 30, 8);
    // Health is still 50 here, so the return of full colour can only come from the wide-screen
    // switch.
    Panel.WideScreen = 1;
    PostFrame();
    EXPECT_LT(At(centre).g, 6);
}

TEST_F(PostProcessTest, TheBlackAndWhiteViewKeepsTheListedObjectInColour) {
    HOBJECT kept = PlaceUnfogged("meshes\\redleft.x", -50, 0, 300);
    HOBJECT other = PlaceUnfogged("meshes\\redright.x", 50, 0, 300);
    // Both handles are read through below, so a failed placement has to stop the test here.
    ASSERT_TRUE(kept && other);
    CreatePostProcess();
    PostProcess.SetBW(true);
    PostProcess.AddBWObject(kept);
    PostFrame();
    const Rgb red = At(kept->vPos), greyed = At(other->vPos);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g, 6);
    // Full red turned wholly grey would be about 76 in every channel, which lies between the two
    // limits: red has dropped well below 255 and green has risen from 0.
    EXPECT_LT(greyed.r, 120) << greyed.r << " " << greyed.g << " " << greyed.b;
    EXPECT_GT(greyed.g, 30);
}

TEST_F(PostProcessTest, ARedFlashTintsTheFrameAndFades) {
    CreatePostProcess();
    PostProcess.m_fRedFlash = 1.0f;
    PostFrame();
    // The sample is taken on the black backdrop, so all the red in it comes from the flash. At
    // full strength it lands near half of 255, and the same frame also lowers m_fRedFlash.
    const Rgb tinted = At(D3DXVECTOR3(0, 0, 1000));
    EXPECT_NEAR(tinted.r, 128, 6);
    EXPECT_LT(tinted.g, 4);
    EXPECT_LT(PostProcess.m_fRedFlash, 1.0f);
}

// Focused on the near square, the far square's edge spreads while the near one keeps a
// sharp edge.
TEST_F(PostProcessTest, DepthOfFieldBlursAFarEdgeAndKeepsTheFocusedOneSharp) {
    // The two sampled edges lie on opposite sides so that neither square hides the other's. Seen
    // from the origin, the near square covers x/z from -90/200 = -0.45 to -10/200 = -0.05, while
    // the far square's right edge is at 60/900 = 0.07.
    HOBJECT nearSquare = PlaceUnfogged("meshes\\square.x", -50, 0, 200);
    HOBJECT farSquare = PlaceUnfogged("meshes\\farsquare.x", 0, 0, 900);
    ASSERT_TRUE(nearSquare && farSquare);
    g_Settings.bDepthOfField = true;
    CreatePostProcess();
    // Bloom would also carry light over the edges, so it is turned off and the spread measured is
    // that of depth of field alone.
    PostProcess.m_fBloomPower = 0.0f;
    PostProcess.SetCoCSize(24.0f);
    // The near square at z = 200 sits exactly at the focal distance, and the far one at 900 is 700
    // beyond it, seven times the focal range of 100.
    PostFrame([] {
        PostProcess.m_fFocalDist = 200.0f;
        PostProcess.m_fFocalRange = 100.0f;
    });
    // The near sample steps right from a left edge and the far one steps left from a right edge,
    // so both lie three pixels inside their square.
    const Rgb nearInside = At(D3DXVECTOR3(-50 - 40, 0, 200), 3);
    const Rgb farInside = At(D3DXVECTOR3(60, 0, 900), -3), farOutside = At(D3DXVECTOR3(60, 0, 900), 3);
    EXPECT_GT(nearInside.r, 250) << "the focused edge stays sharp";
    EXPECT_LT(farInside.r, 235) << "the far edge spreads inwards";
    EXPECT_GT(farOutside.r, 25) << "and outwards";
}

// Each call of the creation sequence that fails prints its own line and ends the
// sequence: what was made stays, nothing after it is made.
TEST_F(PostProcessTest, EveryFailedCreationStepIsNamedAndEndsTheSequence) {
    CreatePostProcess(); // the noise texture is loaded once
    // The loop has to begin with no targets, while the noise texture loaded by the first creation
    // stays out of the call counts that the skips rely on.
    PostProcess.Release();
    // skip is the number of calls of the same function let through before the failing one. Row
    // {"CreateTexture", 4}, for example, lets MainTex, BWTex, DepthTex and AODepthTex succeed and
    // fails TargetTex. Adding, removing or reordering a resource in the sequence shifts the skips
    // of the rows after it.
    const struct {
        const char* call;
        int skip;
        const char* message;
    } cases[] = {
        {"CreateTexture", 0, "PostProcess: Failed creating MainTex"},
        {"GetSurfaceLevel", 0, "PostProcess: Failed creating MainSurf"},
        {"CreateTexture", 1, "PostProcess: Failed creating BWTex"},
        {"GetSurfaceLevel", 1, "PostProcess: Failed creating BWSurf"},
        {"CreateDepthStencilSurface", 0, "Failed to create BW Depth Stencil"},
        {"CreateTexture", 2, "PostProcess: Failed creating DepthTex"},
        {"GetSurfaceLevel", 2, "PostProcess: Failed creating DepthSurf"},
        {"CreateTexture", 3, "PostProcess: Failed creating AODepthTex"},
        {"GetSurfaceLevel", 3, "PostProcess: Failed creating AODepthSurf"},
        {"CreateDepthStencilSurface", 1, "Failed to create AO Depth Stencil"},
        {"CreateTexture", 4, "PostProcess: Failed creating TargetTex"},
        {"GetSurfaceLevel", 4, "PostProcess: Failed creating TargetSurf"},
        {"CreateTexture", 5, "PostProcess: Failed creating BloomTex0"},
        {"GetSurfaceLevel", 5, "PostProcess: Failed creating BloomSurf"},
        {"CreateTexture", 6, "PostProcess: Failed creating BloomTex1"},
        {"CreateTexture", 7, "PostProcess: Failed creating BloomTex2"},
        {"GetSurfaceLevel", 7, "PostProcess: Failed creating BloomSurf2"},
        {"CreateTexture", 8, "PostProcess: Failed creating MotionBlurTex"},
        {"GetSurfaceLevel", 8, "PostProcess: Failed creating MotionBlurSurf"},
    };
    for (const auto& c : cases) {
        qvtest::ConsoleTail console(*tree);
        qvplat::test::FailNext(c.call, 1, E_FAIL, c.skip);
        PostProcess.CreateResources();
        // Faults are cleared straight after the call, so one that was not reached cannot hit a
        // later case.
        qvplat::test::ResetFaults();
        // The whole output is compared, not searched, so a second message from a sequence that
        // went on would fail the case.
        EXPECT_EQ(console.Take(), std::string(c.message) + "\n") << c.call << " " << c.skip;
        // The two sides must differ: MainTex is null exactly when its own creation failed. When
        // MainSurf fails, the texture made just before it is still there.
        EXPECT_NE(PostProcess.MainTex != nullptr, std::string(c.message).find("MainTex") != std::string::npos)
            << c.message;
        // MotionBlurSurf is the last resource of the sequence, so it has to be missing whichever
        // step failed.
        EXPECT_EQ(PostProcess.MotionBlurSurf, nullptr) << c.message;
        // What the cut-off sequence did make is let go, so the next case counts its calls from an
        // empty state.
        PostProcess.Release();
    }
}

// With DepthOfField off and no motion blur the history is left alone; depth of field
// without motion blur marks it stale; a motion-blur frame makes it valid again.
TEST_F(PostProcessTest, TheMotionBlurHistoryIsValidOnlyAfterAMotionBlurStep) {
    CreatePostProcess();
    // The rows form one run, not separate cases: each row's historyBefore is the historyAfter of
    // the row above, and moving a row breaks the chain.
    const struct {
        bool depthOfField;
        float blurTime;
        BYTE historyBefore, historyAfter;
    } frames[] = {
        {false, 0.5f, 0, 1}, {false, 0.0f, 1, 1}, {true, 0.0f, 1, 0}, {true, 0.5f, 0, 1}, {false, 0.0f, 1, 1}};
    for (const auto& f : frames) {
        g_Settings.bDepthOfField = f.depthOfField;
        PostProcess.m_fBlurTime = f.blurTime;
        PostProcess.Update();
        // Checked between Update and the drawing, this shows that Update leaves the flag alone and
        // that the change belongs to the frame.
        ASSERT_EQ(PostProcess.m_bHistoryValid, f.historyBefore);
        PostFrame();
        EXPECT_EQ(PostProcess.m_bHistoryValid, f.historyAfter) << f.depthOfField << " " << f.blurTime;
    }
}

// Kernels given in pixels land in the annotated parameter divided by the screen over
// the divisor.
TEST_F(PostProcessTest, PixelKernelsBecomeTextureUnits) {
    // The annotation on g_Texels names g_Pixels as its source, so the test can tell the converted
    // values from the ones they were made of.
    tree->Write("fx/kernel.fxc", "qvfx 1\nparam float2 g_Pixels[2] = 4 -8 2 6\nparam float2 g_Texels[2]\n"
                                 "annotate g_Texels ConvertPixelsToTexels g_Pixels\n"
                                 "technique T\n  pass P0 vs=KernelVS fs=KernelFS\nglsl\n"
                                 "#ifdef QV_VERTEX\nvoid KernelVS() { gl_Position = qv_position(qv_Position); }\n"
                                 "#else\nvoid KernelFS() { qv_fragment(vec4(g_Texels[0], g_Texels[1])); }\n#endif\n");
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(device, "fx\\kernel.fxc", nullptr, nullptr, 0, nullptr, &effect, nullptr),
              D3D_OK);
    PostProcess.m_pEffect = effect;
    // The test's own effect stands in m_pEffect for this call. The 2 is the divisor of the screen
    // size: at a width of 800, for example, 4 pixels become 4 / 400 = 0.01.
    PostProcess.SetPixelToTexel("ConvertPixelsToTexels", 2);
    D3DXVECTOR4 texels[2];
    effect->GetVectorArray("g_Texels", texels, 2);
    // The division is done in integers before the conversion to float, so an odd screen size loses
    // its half: 1279 / 2 is 639.
    const float halfW = float(g_Settings.screenwidth / 2), halfH = float(g_Settings.screenheight / 2);
    EXPECT_FLOAT_EQ(texels[0].x, 4.0f / halfW);
    EXPECT_FLOAT_EQ(texels[0].y, -8.0f / halfH);
    EXPECT_FLOAT_EQ(texels[1].y, 6.0f / halfH);
    D3DXVECTOR4 pixels[1];
    effect->GetVectorArray("g_Pixels", pixels, 1);
    EXPECT_FLOAT_EQ(pixels[0].x, 4.0f) << "the source keeps its pixels";
    // The pointer is cleared before the effect is released, so PostProcess is not left holding it
    // when creation runs below.
    PostProcess.m_pEffect = nullptr;
    effect->Release();

    CreatePostProcess();
    D3DXVECTOR4 bloom[9];
    PostProcess.m_pEffect->GetVectorArray("g_BloomTapsH", bloom, 9);
    // In the created chain the horizontal bloom taps use a divisor of 4: the first tap, 4 pixels
    // to the left, is divided by a quarter of the screen's width.
    EXPECT_FLOAT_EQ(bloom[0].x, -4.0f / float(g_Settings.screenwidth / 4));
}

// --- Automap ---

class AutoMapTest : public PostProcessTest {
protected:
    void SetUp() override {
        PostProcessTest::SetUp();
        if (HasFatalFailure()) return;
        AutoMap.CreateResources();
        // The tests read the map through pTex, so there is nothing to check without it.
        ASSERT_NE(AutoMap.pTex, nullptr);
    }
    void TearDown() override {
        // The world's name and the scripts are cleared before the selection is made again, so a
        // script activated by one test does not stay active for the next.
        Engine.szCurrentWorld[0] = '\0';
        GameAI.ClearScripts();
        GameAI.SelectLevelScript();
        Player.m_fFloorLevel = 0.0f;
        PostProcessTest::TearDown();
    }

    std::vector<std::uint32_t> Map() {
        IDirect3DSurface9* surface = nullptr;
        // GetSurfaceLevel adds a reference to the surface, which the Release below gives back once
        // the pixels are copied.
        AutoMap.pTex->GetSurfaceLevel(0, &surface);
        std::vector<std::uint32_t> pixels = qvtest::ReadSurface(device, surface);
        surface->Release();
        return pixels;
    }
    // The map's pixel over a world point: the camera looks along +z from the origin.
    static std::uint32_t MapAt(const std::vector<std::uint32_t>& map, float x, float z) {
        // The map is 256 pixels square with the camera at (128, 128). A quarter of kWorldSize to
        // the right gives u = 128 + 64 = 192; the same distance ahead gives v = 128 - 64 = 64,
        // because rows run downwards while z runs forwards.
        const int u = int(128.0f + x / CPAutoMap::kWorldSize * 256.0f);
        const int v = int(128.0f - z / CPAutoMap::kWorldSize * 256.0f);
        return map.at(size_t(v) * 256 + size_t(u));
    }
    void DrawMap() {
        // The map is drawn as part of the update and pre-render step, so no scene or back buffer
        // is needed.
        UpdateAndPreRender();
    }
    void ActivateLevelScript(const char* settings) {
        // The level line and szCurrentWorld have to name the same world for the selection to find
        // this script. The settings follow as lines of that level and need their own line ends.
        tree->Write("scripts/ai/map.txt", std::string("level worlds\\map.w\n") + settings);
        GameAI.ClearScripts();
        GameAI.LoadScripts();
        std::snprintf(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\map.w");
        GameAI.SelectLevelScript();
        ASSERT_NE(GameAI.GetActiveScript(), nullptr);
    }
};

TEST_F(AutoMapTest, SeenMeshesAppearTurnedToTheHeading) {
    HOBJECT seen = Place("meshes\\box.x", 300, -100, 300);
    HOBJECT unseen = Place("meshes\\box.x", -300, -100, 300);
    ASSERT_TRUE(seen && unseen);
    DrawMap();
    // The flags are set by hand after a first frame, so whatever that frame left in them is
    // replaced before the map under test is drawn.
    seen->bSeenOnMap = 1;
    unseen->bSeenOnMap = 0;
    DrawMap();
    const std::vector<std::uint32_t> map = Map();
    EXPECT_NE(MapAt(map, 300, 300) & 0xFFFFFF, 0u) << "the seen box, right of the centre";
    // Empty map pixels are zero in all four channels, so the whole value is compared, alpha
    // included.
    EXPECT_EQ(MapAt(map, -300, 300), 0u) << "a mesh never seen stays off the map";
    // The seen box would land here if the map were turned by half a turn.
    EXPECT_EQ(MapAt(map, -300, -300), 0u);
}

TEST_F(AutoMapTest, TheEyeRisesTheLiftAboveTheCameraWhenNothingIsOverhead) {
    D3DXVECTOR3 eye(10, 20, 30);
    AutoMap.FindEyeHeight(&eye);
    // Only y changes: the eye goes up by 1024, and the script setting below raises the lift to
    // 4096.
    EXPECT_EQ(eye, D3DXVECTOR3(10, 20 + 1024, 30));
    ActivateLevelScript("High_Auto_Map\n");
    eye = D3DXVECTOR3(0, 0, 0);
    AutoMap.FindEyeHeight(&eye);
    EXPECT_EQ(eye.y, 4096.0f);
}

TEST_F(AutoMapTest, TheHeightBandFollowsTheFloorInWholeStoreys) {
    ActivateLevelScript("");
    strefekt* record = EffectMgr.FindEffect("SimplestMesh");
    ASSERT_NE(record, nullptr);
    // The levels are multiples of 128 cut towards zero: -100 gives 0, -200 gives -128 and not
    // -256, and 300 gives 2 * 128 = 256. The lower bound lies 320 below, so a level of 256 goes
    // with -64.
    const struct {
        float floor, level;
    } cases[] = {{-100, 0}, {-200, -128}, {300, 256}};
    for (const auto& c : cases) {
        Player.m_fFloorLevel = c.floor;
        DrawMap();
        // 1 is none of the expected values, so a read that fills in nothing shows up as a failure.
        float level = 1.0f, lower = 1.0f;
        record->pEffect->GetFloat("fPoziom0", &level);
        record->pEffect->GetFloat("fPoziom1", &lower);
        EXPECT_EQ(level, c.level) << c.floor;
        EXPECT_EQ(lower, c.level - 320.0f) << c.floor;
    }
}

TEST_F(AutoMapTest, AFailedTextureIsReportedAndNothingIsDrawn) {
    // SetUp has already made the texture, so it is released first to let the failed creation start
    // from null.
    AutoMap.ReleaseResources();
    qvtest::ConsoleTail lines(*tree);
    qvplat::test::FailNext("CreateTexture", 1, E_OUTOFMEMORY);
    AutoMap.CreateResources();
    EXPECT_NE(lines.Take().find("PAutoMap: Failed creating pTex"), std::string::npos);
    EXPECT_EQ(AutoMap.pTex, nullptr);
    EXPECT_EQ(AutoMap.m_pDepthStencil, nullptr);
    DrawMap(); // no target: the frame goes on
}

} // namespace

namespace {

// Which frames blur: below a mouse sensitivity of 0.15 only the heartbeat timer; above
// it also a bullet hit within 0.15 s, an explosion within 4 s, a script, death, the end
// of the game, a blurring camera view and the kill camera.
TEST(PostProcessUpdate, MotionBlurRules) {
    // There is no fixture here, so the globals are saved and put back by hand. The checks are
    // EXPECT and not ASSERT so that a failed case still reaches the restoring lines at the end.
    const GameSettings savedSettings = g_Settings;
    const EPostProcess savedPost = PostProcess;
    const float savedHit = Player.m_fTimeSinceHit, savedExplosion = Player.m_fTimeSinceExplosion;
    struct Case {
        const char* name;
        float sensitivity;
        void (*set)();
        bool blur;
    };
    // The sensitivity cut includes its limit and the time windows do not: 0.15 already lets a hit
    // blur and 0.149 does not, while a hit 0.149 s old blurs and one 0.15 s old no longer does.
    const Case cases[] = {
        {"nothing", 0.5f, [] {}, false},
        {"heartbeat below the cut", 0.1f, [] { PostProcess.m_fBlurTime = 0.2f; }, true},
        {"bullet below the cut", 0.149f, [] { Player.m_fTimeSinceHit = 0.0f; }, false},
        {"bullet at the cut", 0.15f, [] { Player.m_fTimeSinceHit = 0.149f; }, true},
        {"old bullet", 0.5f, [] { Player.m_fTimeSinceHit = 0.15f; }, false},
        {"explosion", 0.5f, [] { Player.m_fTimeSinceExplosion = 3.99f; }, true},
        {"old explosion", 0.5f, [] { Player.m_fTimeSinceExplosion = 4.0f; }, false},
        {"script", 0.5f, [] { PostProcess.m_bScriptedMotionBlur = 1; }, true},
        {"dead", 0.5f, [] { g_PlayerState.m_bDead = 1; }, true},
        {"game over", 0.5f, [] { g_PlayerState.m_bGameOver = 1; }, true},
        {"kill camera", 0.5f, [] { OBE.bActive = 1; }, true},
        {"camera view", 0.5f,
         [] {
             EngineObject.bCameraPositioningOn = 1;
             EngineObject.CameraPositioning.bMotionBlur = 1;
         },
         true},
    };
    for (const Case& c : cases) {
        // A fresh object drops the blur time or script flag an earlier case set; m_bCreated is
        // then needed for Update to do its work.
        PostProcess = EPostProcess();
        PostProcess.m_bCreated = 1;
        g_Settings.fMouseSensitivity = c.sensitivity;
        // Both times start outside their windows of 0.15 s and 4 s, so a case blurs only through
        // what its own set() changes.
        Player.m_fTimeSinceHit = 1.0f;
        Player.m_fTimeSinceExplosion = 5.0f;
        g_PlayerState = PlayerState{};
        OBE.bActive = 0;
        EngineObject.bCameraPositioningOn = 0;
        EngineObject.CameraPositioning.bMotionBlur = 0;
        c.set();
        PostProcess.Update();
        EXPECT_EQ(PostProcess.m_bMotionBlur, c.blur ? 1 : 0) << c.name;
    }
    PostProcess.m_bCreated = 0;
    PostProcess.m_bScriptedMotionBlur = 1;
    // 7 is neither of the results the cases get, and the script flag alone would have made it 1,
    // so a 7 that survives shows Update left the field alone.
    PostProcess.m_bMotionBlur = 7;
    PostProcess.Update();
    EXPECT_EQ(PostProcess.m_bMotionBlur, 7) << "nothing before creation";

    PostProcess = savedPost;
    g_Settings = savedSettings;
    Player.m_fTimeSinceHit = savedHit;
    Player.m_fTimeSinceExplosion = savedExplosion;
    g_PlayerState = PlayerState{};
    OBE.bActive = 0;
    EngineObject.bCameraPositioningOn = 0;
    EngineObject.CameraPositioning.bMotionBlur = 0;
}

} // namespace
