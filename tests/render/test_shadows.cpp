// Point lights, projectors and their shadows on a real device: the depth manager's slot
// pools, sizes and timers, cube shadow maps seen through every face, negative lights,
// the three-light limit, projected textures with their flat shadow maps, and the trace
// of which maps are drawn in which frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "FrameFixture.h"
#include "render/DepthMgr.h"
#include "render/Projector.h"
#include "support/ProbeSkin.h"

namespace {

using qvtest::FrameTest;

constexpr DWORD kShown = 0x1;
constexpr DWORD kCastsShadows = 0x10;
constexpr int kDark = 120; // brightness (sum of channels) below which a pixel is in shadow

class ShadowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("meshes/panel.x", qvtest::QuadMesh("white.tga", 150));
        tree->Write("meshes/blocker.x", qvtest::QuadMesh("white.tga", 30));
        // Quadrants: red top left, green top right, blue bottom left, white bottom right.
        tree->Write("slide.tga",
                    qvtest::TgaFile(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, false));
        Environment.SetAmbientColor(0xFF202020, 0);
        g_Settings.iShadowMapQuality = 0;
        MainGame.dwLevelFrameCounter = 0; // lights and shadow slots are chosen every frame
    }

    void TearDown() override {
        DepthMgr.OnExitWorld();
        g_Settings = GameSettings();
        FrameTest::TearDown();
    }

    static HOBJECT Light(const D3DXVECTOR3& at, float power, float range, DWORD flags = kShown | kCastsShadows) {
        return PlaceLight(at, power, range, flags);
    }

    static HOBJECT Projector(const D3DXVECTOR3& at, const D3DXVECTOR3& along, const char* texture) {
        EObjectDesc desc;
        desc.dwType = OT_PROJECTOR;
        desc.vPos = at;
        desc.fCone = D3DX_PI / 2;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", texture);
        desc.Rotation = ERotation(&along);
        HOBJECT h = Engine.AddObject(&desc);
        EEngine::SetObjectFlags(h, kShown | kCastsShadows, 0xFFFFFFFF);
        h->fProjectorDirectionWidth = h->fProjectorDirectionHeight = 200.0f;
        h->fProjectorTextureDensityX = h->fProjectorTextureDensityY = 1.0f;
        h->fPower = 1.0f;
        EEngine::SetLightRange(h, 1000.0f);
        return h;
    }

    // A mesh at the point whose front (its -z side) faces along -facing.
    static HOBJECT Facing(const char* file, const D3DXVECTOR3& at, const D3DXVECTOR3& facing) {
        HOBJECT h = Place(file, at.x, at.y, at.z);
        ERotation rotation;
        const D3DXVECTOR3 otherUp(0, 0, 1);
        if (std::fabs(facing.y) > 0.9f)
            rotation.SetFromDirectionAndUp(&facing, &otherUp);
        else
            rotation.SetFromDirection(&facing);
        EEngine::SetObjectPositionRotation(h, &at, &rotation, false);
        return h;
    }

    // Casts into the maps but is never seen: its render group is switched off.
    static void HideFromCamera(HOBJECT h) {
        h->iSectorIdx = 7;
        EngineObject.SetGroupRender(7, 1);
    }

    static void LitBy(HOBJECT h, std::initializer_list<HOBJECT> lights) {
        h->dwNumLights = 0;
        for (HOBJECT light : lights) h->pLights[h->dwNumLights++] = light;
    }

    static void LookFrom(const D3DXVECTOR3& from, const D3DXVECTOR3& at) {
        Camera.SetPosition(&from);
        const D3DXVECTOR3 direction = at - from;
        const ERotation view(&direction);
        Camera.SetTransform(&view);
    }

    std::vector<std::string> TraceLines() {
        std::vector<std::string> lines;
        std::istringstream in(tree->Read("!techs.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Slot counts, cube sizes and tolerances are fixed at world start from the casters and
// the shadow quality.
TEST_F(ShadowTest, TheWorldsCastersAndQualityFixSlotsAndCubeSize) {
    for (int i = 0; i < 8; ++i) Light({float(i) * 10, 0, 0}, 1, 100);
    Light({0, 50, 0}, 1, 100, kShown); // casts no shadow: no slot
    for (int i = 0; i < 5; ++i) Projector({float(i) * 10, 100, 0}, {0, 0, 1}, "bialy.tga");
    const struct {
        int quality;
        DWORD size;
        float fixed, variable;
    } cases[] = {{0, 512, 4.2f, 26.0f}, {1, 128, 6.0f, 32.0f}, {2, 32, 32.0f, 40.0f}, {7, 32, 32.0f, 40.0f}};
    for (const auto& c : cases) {
        g_Settings.iShadowMapQuality = c.quality;
        DepthMgr.CreateDeviceObjects();
        EXPECT_EQ(DepthMgr.m_dwLightSlots, 6u);
        EXPECT_EQ(DepthMgr.m_dwProjectorSlots, 3u);
        EXPECT_EQ(DepthMgr.m_dwCubeSize, c.size) << c.quality;
        D3DSURFACE_DESC desc{};
        ASSERT_NE(DepthMgr.m_pCubeTexture[5], nullptr);
        DepthMgr.m_pCubeTexture[5]->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.size);
        EXPECT_EQ(desc.Format, D3DFMT_R32F);
        ASSERT_NE(DepthMgr.m_pFlatTexture[2], nullptr);
        float fixed = 0, variable = 0;
        DepthMgr.m_pCubeDepthEffect->GetFloat("g_fEpsilonStaly", &fixed);
        DepthMgr.m_pCubeDepthEffect->GetFloat("g_fEpsilonZmienny", &variable);
        EXPECT_EQ(fixed, c.fixed) << c.quality;
        EXPECT_EQ(variable, c.variable) << c.quality;
    }
    EXPECT_EQ(DepthMgr.SetShadowPass(6, 0), E_FAIL);
    EXPECT_EQ(DepthMgr.SetShadowPass(0, 0), S_OK);
}

// A full pool leaves a light waiting; a freed slot goes to the next asker, lowest first;
// a projector gets none while projectors are off.
TEST_F(ShadowTest, ASeventhLightWaitsAndTheLowestFreeSlotGoesFirst) {
    std::vector<HOBJECT> lights;
    for (int i = 0; i < 7; ++i) lights.push_back(Light({float(i) * 10, 0, 0}, 1, 100));
    HOBJECT projector = Projector({0, 100, 0}, {0, 0, 1}, "bialy.tga");
    DepthMgr.CreateDeviceObjects();
    for (HOBJECT h : lights) DepthMgr.AcquireShadowSlot(h);
    EXPECT_EQ(lights[6]->bHasShadowSlot, 0);
    EXPECT_EQ(lights[6]->iLightShadowSlot, 0) << "unchanged";
    DepthMgr.ReleaseShadowSlot(lights[4]);
    DepthMgr.ReleaseShadowSlot(lights[1]);
    EXPECT_EQ(lights[1]->iLightShadowSlot, NO_SHADOW_SLOT);
    DepthMgr.AcquireShadowSlot(lights[6]);
    EXPECT_EQ(lights[6]->iLightShadowSlot, 1);
    g_Settings.DrawProjectors = false;
    DepthMgr.AcquireShadowSlot(projector);
    EXPECT_EQ(projector->bHasShadowSlot, 0);
    g_Settings.DrawProjectors = true;
    DepthMgr.AcquireShadowSlot(projector);
    EXPECT_EQ(projector->iLightShadowSlot, 0);
}

// An unused slot is given back after more than its idle time (light 1 s, projector 5 s);
// a use in the frame restarts the timer.
TEST_F(ShadowTest, UnusedSlotsTimeOutAfterTheirIdleTime) {
    HOBJECT light = Light({0, 0, 0}, 1, 100);
    HOBJECT projector = Projector({0, 100, 0}, {0, 0, 1}, "bialy.tga");
    g_Settings.DrawProjectors = true;
    DepthMgr.CreateDeviceObjects();
    const struct {
        HOBJECT h;
        float idle;
    } cases[] = {{light, 1.0f}, {projector, 5.0f}};
    for (const auto& c : cases) {
        DepthMgr.AcquireShadowSlot(c.h);
        Engine.fFrameTime = c.idle * 0.5f;
        DepthMgr.Update();
        c.h->bLightUsedThisFrame = 1;
        DepthMgr.RefreshShadowSlots();
        c.h->bLightUsedThisFrame = 0;
        DepthMgr.Update();
        DepthMgr.Update();
        EXPECT_EQ(c.h->bHasShadowSlot, 1) << "exactly the idle time keeps it";
        Engine.fFrameTime = 0.001f;
        DepthMgr.Update();
        EXPECT_EQ(c.h->bHasShadowSlot, 0);
    }
}

TEST_F(ShadowTest, AWorldWithoutTheCubeDepthEffectHasNoShadowTargets) {
    Light({0, 0, 0}, 1, 100);
    std::filesystem::remove(tree->Path() / "fx" / "cubedepth.fxc");
    EffectMgr.Release();
    EffectMgr.Init();
    qvtest::ConsoleTail console(*tree);
    DepthMgr.CreateDeviceObjects();
    EXPECT_NE(console.Take().find("No CubeDepth effect\n"), std::string::npos);
    EXPECT_EQ(DepthMgr.m_pCubeTexture[0], nullptr);
}

// A lamp with an occluder between it and a panel on each of its six sides: the shadow
// falls on the panel where the occluder is, diagonally off the axis, so a face turned
// or mirrored the wrong way puts it elsewhere. The occluder is hidden from the camera.
TEST_F(ShadowTest, APointLightsShadowFallsBehindAnOccluderOnEverySide) {
    const D3DXVECTOR3 lamp(0, 0, 400);
    HOBJECT light = Light(lamp, 1.5f, 600);
    DepthMgr.CreateDeviceObjects();
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const D3DXVECTOR3& axis : axes) {
        // Two directions across the axis.
        const D3DXVECTOR3 u = std::fabs(axis.x) > 0.5f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(1, 0, 0);
        D3DXVECTOR3 v;
        D3DXVec3Cross(&v, &axis, &u);
        const D3DXVECTOR3 off = (u + v * 0.5f) * 40.0f;
        const D3DXVECTOR3 panelAt = lamp + axis * 200.0f;
        HOBJECT panel = Facing("meshes\\panel.x", panelAt, axis);
        HOBJECT blocker = Facing("meshes\\blocker.x", lamp + axis * 100.0f + off, axis);
        HideFromCamera(blocker);
        LookFrom(lamp - axis * 60.0f + v * 50.0f, panelAt);
        Frame();
        LitBy(panel, {light});
        LitBy(blocker, {light});
        light->bLightValid = 0;
        Frame();
        Frame();
        const std::uint32_t shadowed = PixelAt(panelAt + off * 2.0f);
        const std::uint32_t mirrored = PixelAt(panelAt - off * 2.0f);
        EXPECT_LT(Brightness(shadowed), kDark) << "axis " << axis.x << " " << axis.y << " " << axis.z;
        EXPECT_GT(Brightness(mirrored), Brightness(shadowed) + 60) << "axis " << axis.x << " " << axis.y << " " << axis.z;
        Engine.DeleteObject(panel);
        Engine.DeleteObject(blocker);
    }
}

// A negative light darkens the ambient within its range; a fourth light in an object's
// list adds nothing.
TEST_F(ShadowTest, ANegativeLightDarkensAndAFourthLightIsIgnored) {
    g_Settings.UseSkyLight = false;
    Environment.SetAmbientColor(0xFF808080, 0);
    HOBJECT panel = Place("meshes\\panel.x", 0, 0, 600);
    HOBJECT dark = Light({-100, 0, 580}, -1.0f, 80, kShown);
    HOBJECT dim[3] = {Light({0, 0, 0}, 0.01f, 10, kShown), Light({0, 0, 1}, 0.01f, 10, kShown),
                      Light({0, 0, 2}, 0.01f, 10, kShown)};
    HOBJECT red = Light({100, 0, 550}, 2.0f, 300, kShown);
    red->vScale = D3DXVECTOR3(1, 0, 0);
    Frame();
    LitBy(panel, {dim[0], dim[1], dim[2], dark, red});
    Frame();
    const std::uint32_t darkened = PixelAt({-100, 0, 600});
    const std::uint32_t plain = PixelAt({100, 0, 600});
    EXPECT_LT(Brightness(darkened), Brightness(plain) - 150);
    EXPECT_EQ(Channel(plain, 16), Channel(plain, 8)) << "the red fourth light is not there";
    LitBy(panel, {red});
    Frame();
    EXPECT_GT(Channel(PixelAt({100, 0, 600}), 16), Channel(PixelAt({100, 0, 600}), 8) + 60) << "alone it lights";
}

// The slide lands on the panel quadrant by quadrant; a hidden occluder in its beam cuts
// the light behind it. Turning the projector turns the projection at once.
TEST_F(ShadowTest, AProjectorThrowsItsTextureAndItsOccludersShadow) {
    HOBJECT panel = Place("meshes\\panel.x", 0, 0, 600);
    HOBJECT projector = Projector({0, 0, 300}, {0, 0, 1}, "slide.tga");
    HOBJECT blocker = Facing("meshes\\blocker.x", {60, -60, 450}, {0, 0, 1});
    blocker->dwFlag2 |= scene_pass::FLAG2_NOT_IN_SCENE; // casts, but the scene passes leave it out
    g_Settings.DrawProjectors = true; // as the renderer's update sets it with shadows on
    DepthMgr.CreateDeviceObjects();
    Frame();
    LitBy(panel, {projector});
    LitBy(blocker, {projector});
    Frame();
    ASSERT_EQ(projector->bHasShadowSlot, 1);
    auto dominant = [&](const D3DXVECTOR3& at, int shift) {
        const std::uint32_t rgb = PixelAt(at);
        for (int other : {0, 8, 16})
            if (other != shift && Channel(rgb, shift) < Channel(rgb, other) + 60) return false;
        return true;
    };
    EXPECT_TRUE(dominant({-50, 50, 600}, 16)) << "red top left";
    EXPECT_TRUE(dominant({50, 50, 600}, 8)) << "green top right";
    EXPECT_TRUE(dominant({-50, -50, 600}, 0)) << "blue bottom left";
    const int lit = Brightness(PixelAt({80, -15, 600}));
    EXPECT_LT(Brightness(PixelAt({60, -60, 600})), lit - 150) << "in the occluder's shadow";
    EXPECT_LT(Brightness(PixelAt({0, 130, 600})), lit - 150) << "outside the box";

    const D3DXVECTOR3 aside(0, 0, 300), across(1, 0, 0);
    const ERotation turned(&across);
    EEngine::SetObjectPositionRotation(projector, &aside, &turned, false);
    Frame();
    EXPECT_LT(Brightness(PixelAt({-50, 50, 600})), lit - 150) << "the beam now runs along +x";
}

// A still lamp in view draws its six faces once; the projector's map every frame.
TEST_F(ShadowTest, AStillLampsMapIsDrawnOnceAndAProjectorsEveryFrame) {
    HOBJECT panel = Place("meshes\\panel.x", 0, 0, 600);
    HOBJECT lamp = Light({0, 0, 400}, 1, 600);
    HOBJECT projector = Projector({0, 0, 300}, {0, 0, 1}, "slide.tga");
    g_Settings.DrawProjectors = true;
    DepthMgr.CreateDeviceObjects();
    Frame();
    LitBy(panel, {lamp, projector});
    lamp->bLightValid = 0;
    g_Settings.raporttechs = true;
    tree->Write("!techs.txt", "");
    for (int i = 0; i < 3; ++i) Frame();
    g_Settings.raporttechs = false;
    const std::vector<std::string> lines = TraceLines();
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("RenderDepthBuffer 0"), 1);
    for (int face = 0; face < 6; ++face) EXPECT_EQ(count("20 " + std::to_string(face)), 1) << face;
    EXPECT_EQ(count("RenderDepthBuffer exit"), 1);
    EXPECT_EQ(count("RenderFlatDepthBuffer 0"), 3);
    EXPECT_EQ(lamp->bLightValid, 1);

    // A device reset makes every occupied cube map drawn again.
    DepthMgr.OnLostDevice();
    DepthMgr.OnResetDevice();
    tree->Write("!techs.txt", "");
    g_Settings.raporttechs = true;
    Frame();
    g_Settings.raporttechs = false;
    const std::vector<std::string> after = TraceLines();
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("RenderDepthBuffer 0")), 1);
}

} // namespace

namespace {

// Skinned models: lit by a point light in their list; the projector pass draws every
// skinned model, and one without projectors gets none of the light another took.
TEST_F(ShadowTest, SkinnedModelsTakeTheirOwnLightsAndNoOtherModelsProjectors) {
    // The probe turned to face the camera.
    std::string probe = qvtest::kProbeSkinX;
    probe.replace(probe.find("3;0,1,2;, 3;0,2,3;;"), 19, "3;0,2,1;, 3;0,3,2;;");
    tree->Write("models/probe/probe.x", probe);
    auto model = [](float x) {
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "models\\probe\\probe.x");
        desc.vPos = D3DXVECTOR3(x, -50, 200);
        HOBJECT h = Engine.AddObject(&desc);
        EEngine::SetObjectFlags(h, kShown, 0xFFFFFFFF);
        return h;
    };
    HOBJECT plain = model(0);
    HOBJECT lamp = Light({0, 0, 150}, 1.0f, 300);
    HOBJECT projector = Projector({30, 0, 100}, {0, 0, 1}, "bialy.tga");
    HOBJECT projected = model(30); // newest: drawn before the plain one
    DepthMgr.CreateDeviceObjects();
    Frame();
    LitBy(plain, {lamp});
    LitBy(projected, {lamp});
    lamp->bLightValid = 0;
    Frame();
    const int litByLamp = Brightness(PixelAt({0, 0, 200}));
    lamp->fPower = 0.0f;
    Frame();
    const int unlit = Brightness(PixelAt({0, 0, 200}));
    EXPECT_GT(litByLamp, unlit + 150);

    LitBy(projected, {lamp, projector});
    Frame();
    EXPECT_TRUE(Renderer.m_bProjectorSkinMeshes);
    EXPECT_GT(Brightness(PixelAt({30, 0, 200})), unlit + 150) << "the projector lights its model";
    EXPECT_EQ(Brightness(PixelAt({0, 0, 200})), unlit) << "and nothing of it reaches the other";
}

// A light's cube map is drawn within max(3 x range, 2048) of the camera, not beyond.
TEST_F(ShadowTest, ALightsMapIsDrawnOnlyWithinItsReach) {
    HOBJECT light = Light({0, 0, 0}, 1, 100);
    DepthMgr.CreateDeviceObjects();
    DepthMgr.AcquireShadowSlot(light);
    const struct {
        float range, distance;
        BYTE drawn;
    } cases[] = {{100, 2047, 1}, {100, 2048, 0}, {1000, 2999, 1}, {1000, 3000, 0}};
    for (const auto& c : cases) {
        light->bShown = 1;
        light->bLightValid = 0;
        light->fRange = c.range;
        light->fCameraDistance = c.distance;
        DepthMgr.RenderShadowMaps();
        EXPECT_EQ(light->bLightValid, c.drawn) << c.range << " " << c.distance;
    }
    light->bShown = 0;
    light->bLightValid = 1;
    DepthMgr.RenderShadowMaps();
    EXPECT_EQ(light->bLightValid, 0) << "out of view it is drawn again when back";
}

// A projector made without a texture name throws the white texture; a shadow map size
// off the list is ignored.
TEST_F(ShadowTest, AProjectorWithoutATextureNameThrowsWhite) {
    HOBJECT h = Projector({0, 0, 0}, {0, 0, 1}, "");
    const EProjector* projector = static_cast<const EProjector*>(h->Object);
    EXPECT_STREQ(projector->szTexture, "bialy.tga");
    ASSERT_NE(projector->pTexture, nullptr);
    EXPECT_NE(projector->pTexture->pTexture, nullptr);
    EEngine::SetProjectorShadowMapSize(h, 300);
    EXPECT_EQ(projector->dwShadowMapSize, EProjector::DEFAULT_SHADOW_MAP_SIZE);
}

} // namespace
