// Sunlight on a real device: the sky projector's slots and their maps, the sky shadow
// maps of static and movable casters, the sky-light passes' shading, techniques and
// per-object values. The camera stands at the origin looking along +z over a white
// floor 100 units below; the sun shines down and towards -x.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "FrameFixture.h"
#include "app/FocusMgr.h"
#include "engine/DeathParams.h"
#include "player/Stick.h"
#include "support/ProbeSkin.h"
#include "render/SkyProjector.h"

namespace {

using qvtest::FrameTest;

constexpr float kFloorY = -100.0f;
constexpr DWORD FLAG2_NO_SKY_LIGHT = 0x8;
constexpr DWORD FLAG2_NO_SKY_SHADOW = 0x10000000;

// A horizontal square facing up, corners (±half, 0, ±half), one material.
std::string FloorMesh(const char* texture, int half) {
    const std::string h = std::to_string(half);
    return "xof 0303txt 0032\nMesh Floor {\n 4;\n -" + h + ";0;-" + h + ";, -" + h + ";0;" + h + ";, " + h + ";0;" + h +
           ";, " + h + ";0;-" + h + ";;\n 2;\n 3;0,1,2;, 3;0,2,3;;\n MeshNormals { 1; 0;1;0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
           " MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n MeshMaterialList { 1; 2; 0,0;;\n  Material { "
           "1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
           std::string(texture) + "\"; } }\n }\n}\n";
}

class SkyLightTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("meshes/floor.x", FloorMesh("floor.tga", 1000));
        g_Settings.iShadowMapQuality = 2;
        SkyProjector.GetSlotParams(0, &savedSize, &savedExtent, &savedDepth, &savedEpsilon);
        SkyProjector.SetSlotParams(0, 512, 1280, 2000, 0.26f);
        SkyProjector.Create();
        Environment.SetAmbientColor(0xFF404040, 0);
        SetSun(0, D3DXVECTOR3(-1, -1, 0), 0xFFFFFF);
    }

    void TearDown() override {
        g_pSkyCasterTrace = nullptr;
        SkyProjector.Destroy();
        SkyProjector.SetSlotParams(0, savedSize, savedExtent, savedDepth, savedEpsilon);
        FrameTest::TearDown();
    }

    static void SetSun(int light, const D3DXVECTOR3& direction, DWORD colour) {
        Environment.bSkyLightUse[light] = 1;
        Environment.SetSkyLightDirection(light, &direction);
        Environment.SetSkyLightColor(light, colour);
        Environment.fSkyLightPower[light] = 1.0f;
    }

    static HOBJECT Floor() {
        HOBJECT floor = Place("meshes\\floor.x", 0, kFloorY, 500);
        if (floor) floor->dwFlag2 |= scene_pass::FLAG2_NO_FOG;
        return floor;
    }

    // The octahedron resting on the floor; movable ones have a death block.
    static HOBJECT Box(float x, float z, bool movable) {
        HOBJECT box = Place("meshes\\box.x", x, kFloorY + 40.0f, z);
        if (box && movable) {
            EDeathParams death;
            death.bActive = 1;
            EEngine::SetDeathParams(box, &death);
        }
        return box;
    }

    // Where the sun, shining along (-1, -1, 0), lays the shadow of a box at (x, z).
    static D3DXVECTOR3 ShadowOf(float x, float z) { return D3DXVECTOR3(x - 50.0f, kFloorY, z); }

    DWORD savedSize = 0, savedExtent = 0, savedDepth = 0;
    float savedEpsilon = 0.0f;
};

// A static box's shadow darkens the floor through slot 0, a movable box's through slot
// 3 only; without DrawShadows neither shadows, nor the movable box without the detailed
// slot. The lit floor shows the sun added to the ambient colour.
TEST_F(SkyLightTest, BoxesShadowTheFloorThroughTheirSlots) {
    ASSERT_NE(Floor(), nullptr);
    HOBJECT still = Box(0, 300, false);
    HOBJECT moving = Box(120, 300, true);
    ASSERT_TRUE(still && moving);
    const D3DXVECTOR3 lit(-130, kFloorY, 300);
    const struct {
        bool shadows, animated;
        bool stillShadow, movingShadow;
    } cases[] = {{true, true, true, true}, {false, true, false, false}, {true, false, true, false}};
    for (const auto& c : cases) {
        g_Settings.DrawShadows = c.shadows;
        g_Settings.DrawAnimatedShadows = c.animated;
        Frame();
        Frame();
        const int litLevel = Brightness(PixelAt(lit));
        EXPECT_GT(litLevel, 3 * 0x40 + 300) << "ambient plus sun";
        const int stillLevel = Brightness(PixelAt(ShadowOf(0, 300)));
        const int movingLevel = Brightness(PixelAt(ShadowOf(120, 300)));
        EXPECT_EQ(stillLevel < litLevel - 200, c.stillShadow) << c.shadows << c.animated << " " << stillLevel;
        EXPECT_EQ(movingLevel < litLevel - 200, c.movingShadow) << c.shadows << c.animated << " " << movingLevel;
    }
    EXPECT_EQ(moving->bSkyShadowCaster, 1);
    EXPECT_EQ(still->bSkyShadowCaster, 0);
}

// When the sky slots' targets cannot be made, the frame is still drawn, lit by the sun
// without its shadows; once targets can be made again, the shadow is back.
TEST_F(SkyLightTest, WithoutShadowTargetsTheFrameIsLitWithoutSunShadows) {
    ASSERT_NE(Floor(), nullptr);
    ASSERT_NE(Box(0, 300, false), nullptr);
    Renderer.OnEnterWorld(); // the white texture an unshadowed slot reads
    const D3DXVECTOR3 lit(-130, kFloorY, 300);
    qvtest::ConsoleTail console(*tree);
    qvplat::test::FailNext("CreateTexture", 1000, E_FAIL);
    Frame();
    Frame();
    EXPECT_EQ(SkyProjector.m_pShadowTexture[0], nullptr);
    EXPECT_NE(console.Take().find("Shadow texture not created"), std::string::npos);
    const int litLevel = Brightness(PixelAt(lit));
    EXPECT_GT(litLevel, 3 * 0x40 + 300) << "ambient plus sun";
    EXPECT_GT(Brightness(PixelAt(ShadowOf(0, 300))), litLevel - 60) << "no shadow";
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, DWORD(g_Settings.screenwidth));

    qvplat::test::ResetFaults();
    Frame();
    Frame();
    EXPECT_LT(Brightness(PixelAt(ShadowOf(0, 300))), litLevel - 200) << "the shadow is back";
    Renderer.OnExitWorld();
}

// With SingleSkyLight only light 0 lights and shadows: the shadow light 1 throws to the
// right of the box is gone, light 0's stays.
TEST_F(SkyLightTest, SingleSkyLightKeepsOnlyTheShadowOfLightZero) {
    ASSERT_NE(Floor(), nullptr);
    ASSERT_NE(Box(0, 300, false), nullptr);
    // Weak lights over a dark ambient, so that two lights together do not saturate.
    Environment.SetAmbientColor(0xFF202020, 0);
    SetSun(1, D3DXVECTOR3(1, -1, 0), 0xFFFFFF);
    Environment.fSkyLightPower[0] = Environment.fSkyLightPower[1] = 0.3f;
    const D3DXVECTOR3 rightShadow(50, kFloorY, 300), open(-130, kFloorY, 300);
    for (bool single : {false, true}) {
        g_Settings.SingleSkyLight = single;
        SkyProjector.m_bRendered[0] = 0;
        Frame();
        const int openLevel = Brightness(PixelAt(open));
        EXPECT_LT(Brightness(PixelAt(ShadowOf(0, 300))), openLevel - 100) << single;
        const int rightLevel = Brightness(PixelAt(rightShadow));
        EXPECT_EQ(rightLevel < openLevel - 100, !single) << rightLevel << " " << openLevel;
    }
}

// Slot 0's map holds 1.0 where nothing casts and the box's depth, less, where it does.
TEST_F(SkyLightTest, ASlotsMapReadsOneWhereNothingCastsAndLessUnderTheBox) {
    ASSERT_NE(Box(0, 300, false), nullptr);
    Frame();
    ASSERT_EQ(SkyProjector.m_bRendered[0], 1);
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(SkyProjector.m_pShadowTexture[0]->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(512, 512, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    auto texel = [&](const D3DXVECTOR3& world) {
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &SkyProjector.m_mView[0], &SkyProjector.m_mProj[0]);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &world, &viewProjection);
        const int x = int((p.x * 0.5f + 0.5f) * 512.0f), y = int((0.5f - p.y * 0.5f) * 512.0f);
        return reinterpret_cast<const float*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
    };
    EXPECT_LT(texel(D3DXVECTOR3(0, kFloorY + 40.0f, 300)), 0.99f);
    EXPECT_FLOAT_EQ(texel(D3DXVECTOR3(-400, kFloorY, -300)), 1.0f);
    copy->UnlockRect();
    copy->Release();
    level->Release();
}

// Glass blends over the lit floor after the opaque passes; the far floor takes the fog
// colour; a floor not lit by the sky (flag2 0x8) shows its ambient colour only.
TEST_F(SkyLightTest, GlassBlendsFogFallsAndUnlitObjectsKeepTheirAmbient) {
    HOBJECT floor = Floor();
    HOBJECT glass = Place("meshes\\glass.x", -90, kFloorY + 20.0f, 270);
    ASSERT_TRUE(floor && glass);
    glass->dwFlag2 |= scene_pass::FLAG2_NO_FOG;
    const D3DXVECTOR3 behindGlass(-100, kFloorY, 300), open(60, kFloorY, 300);
    Frame();
    EXPECT_TRUE(Renderer.m_bSkylightTranslucentMeshes);
    const std::uint32_t seen = PixelAt(behindGlass), plain = PixelAt(open);
    EXPECT_GT(Channel(seen, 16), Channel(seen, 8) + 15) << "the red glass tints the floor";
    EXPECT_LT(Channel(seen, 8), Channel(plain, 8) - 60) << "and takes half its green";
    EXPECT_GT(Channel(seen, 8), 40) << "the lit floor shows through";

    floor->dwFlag2 &= ~scene_pass::FLAG2_NO_FOG;
    Environment.SetFogColor(0xFF0000FF, 0);
    Environment.SetFogNear(100.0f, 0);
    Environment.SetFogFar(900.0f, 0);
    Frame();
    const std::uint32_t far = PixelAt(D3DXVECTOR3(0, kFloorY, 1400));
    EXPECT_GT(Channel(far, 0), 200);
    EXPECT_LT(Channel(far, 16) + Channel(far, 8), 40);

    floor->dwFlag2 |= scene_pass::FLAG2_NO_FOG | FLAG2_NO_SKY_LIGHT;
    Frame();
    EXPECT_EQ(PixelAt(open), 0x404040u);
}

// Technique names follow the texture: multitexture with an environment map gives
// "RenderScene111" with shadows and "RenderScene011" without.
TEST_F(SkyLightTest, TheTechniqueNameCarriesShadowsLayersAndEnvironment) {
    ASSERT_NE(Floor(), nullptr);
    Frame();
    strtexture* floorTexture = Renderer.FindTexture("floor.tga");
    ASSERT_NE(floorTexture, nullptr);
    static std::vector<D3DXHANDLE> drawnWith;
    scene_pass::g_pDrawTrace = [](HOBJECT, DWORD) { drawnWith.push_back(RenderStates.hTechnique); };
    ID3DXEffect* skylight = EffectMgr.FindEffect("skylight")->pEffect;
    const struct {
        bool shadows, layers, environment;
        const char* technique;
    } cases[] = {{true, true, true, "RenderScene111"},
                 {false, true, true, "RenderScene011"},
                 {true, false, false, "RenderScene100"},
                 {false, false, true, "RenderScene001"}};
    for (const auto& c : cases) {
        g_Settings.DrawShadows = c.shadows;
        floorTexture->multitexture = c.layers;
        floorTexture->environmental = c.environment ? floorTexture : nullptr;
        drawnWith.clear();
        Frame();
        const D3DXHANDLE expected = skylight->GetTechniqueByName(c.technique);
        ASSERT_NE(expected, nullptr);
        EXPECT_NE(std::find(drawnWith.begin(), drawnWith.end(), expected), drawnWith.end()) << c.technique;
    }
    floorTexture->multitexture = 0;
    floorTexture->environmental = nullptr;
}

// Two walls of one ambient index: the second is drawn with the colour sent for the
// first, unless the texture is animated, when each object sends its own.
TEST_F(SkyLightTest, OneAmbientIndexIsSentOnceUnlessTheTextureIsAnimated) {
    Environment.SetSkyLightColor(0, 0);
    Environment.SetAmbientColor(0xFFFFFFFF, 0);
    static HOBJECT first, second;
    first = Place("meshes\\wall.x", -60, 0, 300);
    second = Place("meshes\\wall.x", 60, 0, 300);
    ASSERT_TRUE(first && second);
    first->dwFlag2 = second->dwFlag2 = scene_pass::FLAG2_NO_FOG;
    // After the first wall's draw the second one's colour turns red: it shows only if
    // the pass sends it.
    static D3DXHANDLE skyTechnique;
    skyTechnique = EffectMgr.FindEffect("skylight")->pEffect->GetTechniqueByName("RenderScene100");
    scene_pass::g_pDrawTrace = [](HOBJECT h, DWORD) {
        if (RenderStates.hTechnique != skyTechnique) return;
        HOBJECT other = h == first ? second : first;
        other->vAmbientColor = D3DXVECTOR4(1, 0, 0, 1);
    };
    strtexture* wall = Renderer.FindTexture("wall.tga");
    ASSERT_NE(wall, nullptr);
    for (BYTE animated : {0, 1}) {
        wall->animated = animated;
        Frame();
        const std::uint32_t a = PixelAt(D3DXVECTOR3(-60, 0, 300)), b = PixelAt(D3DXVECTOR3(60, 0, 300));
        EXPECT_EQ(a == b, !animated) << std::hex << a << " " << b;
    }
    wall->animated = 0;
}

// Which objects cast into which slot: static meshes into slot 0, movable ones near the
// camera into slot 3, neither with flag2 bit 28; transparent subsets only into slot 3.
TEST_F(SkyLightTest, CastersGoToTheirSlots) {
    static std::map<HOBJECT, std::vector<DWORD>>* casts;
    std::map<HOBJECT, std::vector<DWORD>> seen;
    casts = &seen;
    static DWORD drawing;
    g_pSkyCasterTrace = [](HOBJECT h, DWORD) { (*casts)[h].push_back(drawing); };
    HOBJECT still = Box(-200, 300, false);
    HOBJECT noShadow = Box(-100, 300, false);
    HOBJECT nearMoving = Box(100, 300, true);
    HOBJECT farMoving = Box(0, 3000, true);
    HOBJECT stillFence = Place("meshes\\fence.x", 200, 0, 300);
    HOBJECT movingFence = Place("meshes\\fence.x", 300, 0, 300);
    ASSERT_TRUE(still && noShadow && nearMoving && farMoving && stillFence && movingFence);
    noShadow->dwFlag2 |= FLAG2_NO_SKY_SHADOW;
    EDeathParams death;
    death.bActive = 1;
    EEngine::SetDeathParams(movingFence, &death);
    UpdateAndPreRender();
    seen.clear();
    for (DWORD slot : {0u, 3u}) {
        drawing = slot;
        SkyProjector.m_bRendered[slot] = 0;
        Renderer.RenderSkyDepth(slot);
    }
    EXPECT_EQ(seen[still], std::vector<DWORD>{0});
    EXPECT_TRUE(seen[noShadow].empty());
    EXPECT_EQ(seen[nearMoving], std::vector<DWORD>{3});
    EXPECT_TRUE(seen[farMoving].empty()) << "beyond 1536 units";
    EXPECT_TRUE(seen[stillFence].empty()) << "its only subset is transparent";
    EXPECT_EQ(seen[movingFence], std::vector<DWORD>{3});

    // A current map is not drawn again; without RecalculateSkyShadow none is drawn.
    seen.clear();
    drawing = 0;
    Renderer.RenderSkyDepth(0);
    EXPECT_TRUE(seen.empty());
    g_Settings.RecalculateSkyShadow = false;
    SkyProjector.m_bRendered[0] = 0;
    Renderer.RenderSkyDepth(0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(SkyProjector.m_bRendered[0], 0);
}

// A skinned model casts into slot 3 every frame; with a translucent texture only in
// cover mode.
TEST_F(SkyLightTest, TranslucentSkinTexturesCastOnlyInCoverMode) {
    tree->Write("models/probe/probe.x", qvtest::kProbeSkinX);
    EObjectDesc desc;
    desc.dwType = OT_SKINMESH;
    std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", "models\\probe\\probe.x");
    desc.vPos = D3DXVECTOR3(0, kFloorY, 300);
    static HOBJECT model;
    model = Engine.AddObject(&desc);
    ASSERT_TRUE(model && model->Object);
    EEngine::SetObjectFlags(model, 1, 0xFFFFFFFF);
    static int casts;
    g_pSkyCasterTrace = [](HOBJECT h, DWORD) { casts += h == model; };
    strtexture* skin = Renderer.FindTexture("bialy.tga");
    ASSERT_NE(skin, nullptr);
    const struct {
        BYTE translucent, cover;
        bool casts;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        skin->translucent = c.translucent;
        Stick.m_bOn = c.cover;
        casts = 0;
        UpdateAndPreRender();
        EXPECT_EQ(casts > 0, c.casts) << int(c.translucent) << int(c.cover);
    }
    skin->translucent = 0;
    Stick.m_bOn = 0;
}

// World-file sizes are held to 16 .. the largest texture; shadow quality 2 makes slot 3
// 512 texels with its bias x 1.4 until the next update; after a device loss slots 0, 1
// and 3 are made again and drawn on the next frame.
TEST_F(SkyLightTest, SlotSizesQualityAndDeviceLoss) {
    qvtest::ConsoleTail lines(*tree);
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    DWORD size = 0;
    Environment.SetSkyProjectorParams(1, 0, 1280, 2000, 0.26f);
    SkyProjector.GetSlotParams(1, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, 16u);
    Environment.SetSkyProjectorParams(1, 100000, 1280, 2000, 0.26f);
    SkyProjector.GetSlotParams(1, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, caps.MaxTextureWidth);
    const std::string printed = lines.Take();
    EXPECT_NE(printed.find("sky projector slot 1 size 0 clamped to 16"), std::string::npos) << printed;
    EXPECT_NE(printed.find("size 100000 clamped to"), std::string::npos);
    SkyProjector.SetSlotParams(1, 256, 1280, 2000, 0.26f);

    ASSERT_NE(Box(0, 300, true), nullptr);
    const DWORD savedMemory = Debug.m_dwStartFreeVideoMemory;
    Debug.m_dwStartFreeVideoMemory = 0;
    Frame();
    float epsilon = 0.0f;
    SkyProjector.CreateRenderTextures(ESkyProjector::DETAILED_SLOT);
    SkyProjector.GetSlotParams(3, &size, nullptr, nullptr, &epsilon);
    EXPECT_EQ(size, 512u);
    EXPECT_FLOAT_EQ(epsilon, 0.8f * 1.4f) << "the wide volume's bias with little video memory";
    SkyProjector.Update();
    SkyProjector.GetSlotParams(3, nullptr, nullptr, nullptr, &epsilon);
    EXPECT_FLOAT_EQ(epsilon, 0.8f);
    Debug.m_dwStartFreeVideoMemory = savedMemory;

    SetSun(1, D3DXVECTOR3(1, -1, 0), 0xFFFFFF);
    Environment.bSkyLightUse[2] = 1;
    FocusMgr.LoseFocus();
    FocusMgr.GainFocus();
    for (int slot : {0, 1, 3}) {
        EXPECT_NE(SkyProjector.m_pShadowTexture[slot], nullptr) << slot;
        EXPECT_EQ(SkyProjector.m_bRendered[slot], 0) << slot;
    }
    EXPECT_EQ(SkyProjector.m_pShadowTexture[2], nullptr) << "made on first use";
    Frame();
    for (int slot : {0, 1, 3}) EXPECT_EQ(SkyProjector.m_bRendered[slot], 1) << slot;
}

} // namespace
