// Water and lava on a real device: the depth manager's water target and the mirrored
// world drawn into it, the water surfaces showing the reflection or their environment
// cube, the lava's drift over level time, and which surfaces and objects each of the
// liquid and mirrored passes takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FloorMesh.h"
#include "FrameFixture.h"
#include "render/DepthMgr.h"
#include "support/CameraView.h"

namespace {

using qvtest::FrameTest;

constexpr float kWaterFogFar = 900.0f;
constexpr float kWaterFogNear = 100.0f;

// What the draw trace saw: the object and the liquid values in force for its draw.
struct Draw {
    HOBJECT h;
    float fogFar, fogNear, falaX, falaZ;
};
std::vector<Draw> g_draws;

void RecordDraw(HOBJECT h, DWORD) {
    Draw draw{h, 0, 0, 0, 0};
    if (strefekt* ambient = EffectMgr.FindEffect("ambient")) {
        ambient->pEffect->GetFloat("g_WaterFogFar", &draw.fogFar);
        ambient->pEffect->GetFloat("g_WaterFogNear", &draw.fogNear);
        ambient->pEffect->GetFloat("g_FalaX", &draw.falaX);
        ambient->pEffect->GetFloat("g_FalaZ", &draw.falaZ);
    }
    g_draws.push_back(draw);
}

bool Drawn(HOBJECT h) {
    return std::any_of(g_draws.begin(), g_draws.end(), [h](const Draw& d) { return d.h == h; });
}

class WaterTest : public FrameTest {
protected:
    static constexpr std::uint32_t kCubeColour = 0xFF00FF00;

    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("textures/pool.tga", qvtest::SolidTga(0xFF808080));
        tree->Write("textures/pool_normal.tga", qvtest::SolidTga(0xFF8080FF));
        tree->Write("textures/red.tga", qvtest::SolidTga(0xFFFF0000));
        tree->Write("textures/green.tga", qvtest::SolidTga(0xFF00FF00));
        tree->Write("textures/lava.tga", qvtest::SolidTga(0xFF202020));
        // The lava map brightens along u: a drift in u shows as a brighter red.
        std::vector<std::uint32_t> gradient(64 * 4);
        for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = 0xFF000000u | std::uint32_t(i % 64 * 4) << 16;
        tree->Write("textures/lava_map.tga", qvtest::TgaFile(64, 4, gradient, false));
        tree->Write("textures/env.dds", qvtest::DdsFile32(4, 4, 1, std::vector<std::uint32_t>(6, kCubeColour)));
        tree->Write("scripts/textures.txt",
                    "texture pool.tga\nwater\nwater_color 40 80 110\nwater_fog_far 900\nwater_fog_near 100\n"
                    "environmental env.dds\n\ntexture lava.tga\nlava lava_map.tga\n");
        tree->Write("meshes/pool.x", qvtest::FloorMesh("pool.tga", 400));
        tree->Write("meshes/puddle.x", qvtest::FloorMesh("pool.tga", 100));
        tree->Write("meshes/lava.x", qvtest::FloorMesh("lava.tga", 100));
        tree->Write("meshes/red.x", qvtest::QuadMesh("red.tga", 30));
        tree->Write("meshes/green.x", qvtest::QuadMesh("green.tga", 30));
        Renderer.FreeTextureDefinitions();
        Renderer.Init();
        g_Settings.iWaterQuality = 1;
        DepthMgr.CreateDeviceObjects();
        Engine.fLevelTime = 0.0f;
    }

    void TearDown() override {
        g_draws.clear();
        DepthMgr.OnExitWorld();
        g_Settings = GameSettings();
        FrameTest::TearDown();
    }

    static HOBJECT Named(HOBJECT h, const char* name) {
        if (h) EEngine::SetObjectName(h, name);
        return h;
    }

    static void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction) { qvtest::LookFrom(eye, direction); }

    // The water target's level 0, read back (0xXXRRGGBB, top row first).
    std::vector<std::uint32_t> WaterTexels(UINT* size) {
        D3DSURFACE_DESC desc{};
        DepthMgr.m_pWaterTexture->GetLevelDesc(0, &desc);
        *size = desc.Width;
        IDirect3DSurface9* level = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<std::uint32_t> texels;
        DepthMgr.m_pWaterTexture->GetSurfaceLevel(0, &level);
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        if (level && copy && SUCCEEDED(device->GetRenderTargetData(level, copy))) {
            D3DLOCKED_RECT locked{};
            copy->LockRect(&locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(locked.pBits) +
                                                                          y * UINT(locked.Pitch));
                texels.insert(texels.end(), row, row + desc.Width);
            }
            copy->UnlockRect();
        }
        if (copy) copy->Release();
        if (level) level->Release();
        return texels;
    }

    // Where a world point lands in the square target through the view and the camera's
    // projection: (column, row).
    static std::pair<int, int> TexelOf(const D3DXVECTOR3& world, const D3DXMATRIX& view, UINT size) {
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &view, &Camera.matProj);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &world, &viewProjection);
        return {int((p.x * 0.5f + 0.5f) * float(size)), int((0.5f - p.y * 0.5f) * float(size))};
    }

    // The liquid passes alone, on the frame's prepared lists, with the draw trace on.
    void TraceLiquidPasses() {
        UpdateAndPreRender();
        device->BeginScene();
        EngineObject.PrepareObjectConstants();
        g_draws.clear();
        scene_pass::g_pDrawTrace = RecordDraw;
        Renderer.RenderSceneAmbientWaterReflection();
        Renderer.RenderSceneAmbientLava();
        scene_pass::g_pDrawTrace = nullptr;
        device->EndScene();
    }
};

// Water at height 50 seen from height 80: the mirrored eye stands at 20; the target
// shows a red quad above a green one upside down, and the water in front of them
// carries the red where the quad is mirrored. Without the real-time reflection the
// water shows its cube instead. A world without "water" says so once.
TEST_F(WaterTest, TheWaterMirrorsTheWorldAboveItsHeight) {
    HOBJECT water = Named(Place("meshes\\pool.x", 0, 50, 300), "water");
    HOBJECT red = Place("meshes\\red.x", 0, 140, 400);
    HOBJECT green = Place("meshes\\green.x", 0, 80, 400);
    ASSERT_TRUE(water && red && green);
    LookFrom(D3DXVECTOR3(0, 80, 0), D3DXVECTOR3(0, -0.2f, 1));
    Frame();

    D3DXMATRIX eye;
    D3DXMatrixInverse(&eye, nullptr, &DepthMgr.m_mWaterView);
    EXPECT_NEAR(eye._41, 0.0f, 1e-3f);
    EXPECT_NEAR(eye._42, 20.0f, 1e-3f);
    EXPECT_NEAR(eye._43, 0.0f, 1e-3f);
    EXPECT_GT(eye._32, 0.0f) << "the mirrored eye looks upwards";

    UINT size = 0;
    const std::vector<std::uint32_t> texels = WaterTexels(&size);
    ASSERT_EQ(size, 512u);
    const auto redTexel = TexelOf(red->vPos, DepthMgr.m_mWaterView, size);
    const auto greenTexel = TexelOf(green->vPos, DepthMgr.m_mWaterView, size);
    EXPECT_GT(redTexel.second, greenTexel.second + 20) << "the higher quad lies lower in the mirror";
    auto texel = [&](std::pair<int, int> at) { return texels.at(size_t(at.second) * size + size_t(at.first)) & 0xFFFFFF; };
    const std::uint32_t redSeen = texel(redTexel), greenSeen = texel(greenTexel);
    EXPECT_GT(Channel(redSeen, 16), 200) << std::hex << redSeen;
    EXPECT_LT(Channel(redSeen, 8) + Channel(redSeen, 0), 40) << std::hex << redSeen;
    EXPECT_GT(Channel(greenSeen, 8), 200) << std::hex << greenSeen;
    EXPECT_LT(Channel(greenSeen, 16) + Channel(greenSeen, 0), 40) << std::hex << greenSeen;
    EXPECT_EQ(texel({2, 2}), 0x808080u) << "the cleared target where nothing is mirrored";

    // The eye's ray to the red quad's mirror image (0, -40, 400) meets the water here.
    const D3DXVECTOR3 underRed(0, 50, 100), open(-250, 50, 100);
    const std::uint32_t carried = PixelAt(underRed), plain = PixelAt(open);
    EXPECT_GT(Channel(carried, 16), Channel(carried, 8) + 100) << std::hex << carried;
    EXPECT_LT(Channel(plain, 16), Channel(plain, 8) + 30) << std::hex << plain;

    g_Settings.bWaterReflection = false;
    Frame();
    const std::uint32_t cube = PixelAt(underRed);
    EXPECT_GT(Channel(cube, 8), Channel(cube, 16) + 100) << std::hex << cube;

    g_Settings.bWaterReflection = true;
    EEngine::SetObjectName(water, "pond");
    qvtest::ConsoleTail console(*tree);
    Frame();
    Frame();
    const std::string log = console.Take();
    const size_t first = log.find("No water object!\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("No water object!", first + 1), std::string::npos) << "once per world";
}

// The target's size follows the water quality; any value past 1 gives the smallest.
TEST_F(WaterTest, TheWaterQualityChoosesTheTargetSize) {
    const struct {
        int quality;
        UINT size;
    } cases[] = {{0, 1024}, {1, 512}, {2, 128}, {5, 128}};
    for (const auto& c : cases) {
        g_Settings.iWaterQuality = c.quality;
        DepthMgr.OnLostDevice();
        EXPECT_EQ(DepthMgr.m_pWaterTexture, nullptr);
        DepthMgr.OnResetDevice();
        ASSERT_NE(DepthMgr.m_pWaterTexture, nullptr);
        D3DSURFACE_DESC desc{};
        DepthMgr.m_pWaterTexture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.size) << c.quality;
        EXPECT_EQ(desc.Height, c.size);
        EXPECT_EQ(desc.Format, g_PresentParams.BackBufferFormat);
        EXPECT_EQ(DepthMgr.m_WaterViewport.Width, c.size);
    }
}

// Lava drifts with level time as "g_FalaX" and "g_FalaZ" say; water and lava of
// animated textures are not drawn; DrawWater 0 leaves the lava; a first drawn water
// user without fog takes the water fog off for every user of its texture.
TEST_F(WaterTest, LiquidPassesDriftSkipAnimatedSurfacesAndShareTheFirstUsersFog) {
    HOBJECT lava = Place("meshes\\lava.x", 0, -50, 300);
    HOBJECT west = Place("meshes\\puddle.x", -250, -50, 300);
    HOBJECT east = Place("meshes\\puddle.x", 250, -50, 300); // the newest: drawn first
    ASSERT_TRUE(lava && west && east);
    LookFrom(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -0.3f, 1));
    const D3DXVECTOR3 lavaCentre(0, -50, 300);
    Frame();
    const int redAtStart = Channel(PixelAt(lavaCentre), 16);
    Engine.fLevelTime = 10.0f;
    Frame();
    EXPECT_GT(Channel(PixelAt(lavaCentre), 16), redAtStart + 6) << "the map drifted towards its bright end";

    TraceLiquidPasses();
    ASSERT_EQ(g_draws.size(), 3u);
    EXPECT_EQ(g_draws[0].h, east);
    EXPECT_EQ(g_draws[2].h, lava);
    EXPECT_NEAR(g_draws[2].falaX, 0.029f, 1e-5f);
    EXPECT_NEAR(g_draws[2].falaZ, 0.437f, 1e-5f);
    EXPECT_NEAR(g_draws[0].falaX, 0.29f, 1e-5f) << "the reflected water's own waves";

    for (bool noFog : {false, true}) {
        east->dwFlag2 = noFog ? scene_pass::FLAG2_NO_FOG : 0;
        TraceLiquidPasses();
        for (HOBJECT h : {east, west}) {
            const auto d = std::find_if(g_draws.begin(), g_draws.end(), [h](const Draw& x) { return x.h == h; });
            ASSERT_NE(d, g_draws.end());
            EXPECT_EQ(d->fogFar, noFog ? 80008.0f : kWaterFogFar);
            EXPECT_EQ(d->fogNear, noFog ? 80000.0f : kWaterFogNear);
        }
    }

    g_Settings.DrawWater = false;
    TraceLiquidPasses();
    EXPECT_FALSE(Drawn(east) || Drawn(west));
    EXPECT_TRUE(Drawn(lava));

    g_Settings.DrawWater = true;
    Renderer.FindTexture("pool.tga")->animated = 1;
    Renderer.FindTexture("lava.tga")->animated = 1;
    TraceLiquidPasses();
    EXPECT_TRUE(g_draws.empty());
    Renderer.FindTexture("pool.tga")->animated = 0;
    Renderer.FindTexture("lava.tga")->animated = 0;
}

// The mirrored world takes every mesh within 10000 units beyond its radius, also one
// behind the camera, but no water surface and nothing hidden by a blocker; skinned
// meshes only when the occlusion test saw them.
TEST_F(WaterTest, TheMirroredWorldCutsByDistanceAndSkinnedMeshesByOcclusion) {
    HOBJECT water = Named(Place("meshes\\pool.x", 0, -50, 300), "water");
    HOBJECT behind = Place("meshes\\box.x", 0, 0, -300);
    HOBJECT atLimit = Place("meshes\\box.x", 0, 0, 0);
    HOBJECT beyond = Place("meshes\\box.x", 0, 0, 0);
    HOBJECT blocked = Place("meshes\\box.x", 100, 0, 300);
    HOBJECT seen = PlaceProbeSkin(-60, -50, 200);
    HOBJECT occluded = PlaceProbeSkin(60, -50, 200);
    ASSERT_TRUE(water && behind && atLimit && beyond && blocked && seen && occluded);
    atLimit->vPos.z = 10000.0f + atLimit->fRange - 0.01f;
    beyond->vPos.z = 10000.0f + beyond->fRange + 1.0f;
    UpdateAndPreRender();
    EXPECT_TRUE(seen->bOccluderVisible && occluded->bOccluderVisible);
    occluded->bOccluderVisible = 0;
    blocked->bBlocked = 1;
    g_draws.clear();
    scene_pass::g_pDrawTrace = RecordDraw;
    DepthMgr.RenderWaterReflection();
    scene_pass::g_pDrawTrace = nullptr;
    EXPECT_TRUE(Drawn(behind));
    EXPECT_TRUE(Drawn(atLimit));
    EXPECT_FALSE(Drawn(beyond));
    EXPECT_FALSE(Drawn(blocked));
    EXPECT_FALSE(Drawn(water)) << "water surfaces are not mirrored";
    EXPECT_TRUE(Drawn(seen));
    EXPECT_FALSE(Drawn(occluded));
    blocked->bBlocked = 0;
}

} // namespace

namespace {

// A wall in the sun reads as bright in the mirror as in the scene: the mirrored world
// sums the sky lights once each, as the scene does.
TEST_F(WaterTest, ASunLitWallReadsTheSameInTheMirrorAsInTheScene) {
    const D3DXVECTOR3 sun(0.0f, -0.5f, 1.0f);
    Environment.SetSkyLightDirection(0, &sun);
    Environment.SetSkyLightColor(0, 0x808080);
    Environment.fSkyLightPower[0] = 1.0f;
    Environment.bSkyLightUse[0] = 1;
    Environment.SetAmbientColor(0x202020, 0);
    HOBJECT water = Named(Place("meshes\\pool.x", 0, 50, 300), "water");
    HOBJECT wall = Place("meshes\\wall.x", 0, 100, 400);
    ASSERT_TRUE(water && wall);
    LookFrom(D3DXVECTOR3(0, 80, 0), D3DXVECTOR3(0, -0.2f, 1));
    Frame();

    const std::uint32_t scene = PixelAt(wall->vPos);
    UINT size = 0;
    const std::vector<std::uint32_t> texels = WaterTexels(&size);
    const auto at = TexelOf(wall->vPos, DepthMgr.m_mWaterView, size);
    const std::uint32_t mirrored = texels.at(size_t(at.second) * size + size_t(at.first)) & 0xFFFFFF;
    EXPECT_GT(Channel(scene, 8), 80) << std::hex << scene << ": lit by the sun, not by the ambient alone";
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(mirrored, shift), Channel(scene, shift), 6)
            << std::hex << "scene " << scene << " mirror " << mirrored;
}

// The sky is drawn into the mirror too, with the camera's own view: where nothing is
// mirrored the target shows the sky's texture instead of its clear colour.
TEST_F(WaterTest, TheMirrorShowsTheSky) {
    UseDemoSky();
    Engine.bLevelStarted = 1;
    HOBJECT water = Named(Place("meshes\\pool.x", 0, 50, 300), "water");
    ASSERT_TRUE(water && Environment.hSkyMesh);
    LookFrom(D3DXVECTOR3(0, 80, 0), D3DXVECTOR3(0, -0.2f, 1));
    Frame();
    Environment.DeleteSkyMesh();
    Engine.bLevelStarted = 0;

    UINT size = 0;
    const std::vector<std::uint32_t> texels = WaterTexels(&size);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels.at(2 * size + 2) & 0xFFFFFF, kSkyColour & 0xFFFFFF);
    EXPECT_EQ(texels.at((size - 3) * size + size - 3) & 0xFFFFFF, kSkyColour & 0xFFFFFF);
}

} // namespace
