// The shading the frame's passes draw with: the plain texture x ambient of the shipped
// effects (AmbientFS) belongs only to techniques that no pass begins, so a frame that
// runs the lighting passes, the simple path, the shadow maps, the water mirror and the
// automap over static and skinned meshes never draws with it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "FloorMesh.h"
#include "FrameFixture.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/effect_file.h"
#include "render/AutoMap.h"
#include "render/DepthMgr.h"

namespace frame_shading_test {

using qvtest::FrameTest;

constexpr DWORD kShownCastingShadows = 0x1 | 0x10;

// (effect file, technique, pass) of one draw.
using DrawnPass = std::tuple<std::string, std::string, UINT>;

// The fragment function of a pass, read from the effect file itself.
std::string FragmentFunctionOf(const DrawnPass& drawn) {
    static std::map<std::string, qvfx::EffectSource> sources;
    const auto& [file, technique, pass] = drawn;
    if (!sources.count(file)) {
        std::string error;
        EXPECT_EQ(qvfx::LoadEffectSource(file.c_str(), sources[file], error), qvfx::SourceResult::Ok)
            << error;
    }
    for (const qvfx::TechniqueDecl& declared : sources[file].techniques)
        if (declared.name == technique && pass < declared.passes.size())
            return declared.passes[pass].fragmentFunction;
    return "";
}

class FrameShadingTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("textures/pool.tga", qvtest::SolidTga(0xFF808080));
        tree->Write("scripts/textures.txt", "texture pool.tga\nwater\nwater_color 40 80 110\n");
        tree->Write("meshes/pool.x", qvtest::FloorMesh("pool.tga", 400));
        Renderer.FreeTextureDefinitions();
        Renderer.Init();
        g_Settings.iWaterQuality = 1;
        AutoMap.CreateResources();
        MainGame.dwLevelFrameCounter = 0; // lights and shadow slots are chosen every frame
    }

    void TearDown() override {
        qvplat::test::RecordEffectDraws(false);
        AutoMap.ReleaseResources();
        DepthMgr.OnExitWorld();
        g_Settings = GameSettings();
        FrameTest::TearDown();
    }
};

// Every pass a frame draws, on the lighting path and on the simple path, has a fragment
// function of its own; the frames reach the skinned, mirrored and automap passes.
TEST_F(FrameShadingTest, NoPassDrawsWithThePlainShading) {
    const D3DXVECTOR3 sun(0.0f, -0.5f, 1.0f);
    Environment.SetSkyLightDirection(0, &sun);
    Environment.SetSkyLightColor(0, 0x808080);
    Environment.fSkyLightPower[0] = 1.0f;
    Environment.bSkyLightUse[0] = 1;
    HOBJECT water = Place("meshes\\pool.x", 0, -60, 300);
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 300);
    HOBJECT model = PlaceProbeSkin(0, -50, 200);
    HOBJECT sunLitModel = PlaceProbeSkin(60, -50, 200);
    HOBJECT sunLitBox = Place("meshes\\box.x", -60, -30, 200);
    HOBJECT lamp = PlaceLight({0, 0, 150}, 1.0f, 400, kShownCastingShadows);
    ASSERT_TRUE(water && wall && model && sunLitModel && sunLitBox && lamp);
    EEngine::SetObjectName(water, "water");
    wall->bSeenOnMap = 1;
    DepthMgr.CreateDeviceObjects(); // after the lamp: the world's casters fix the shadow slots
    // A first frame gives the recorded ones its occlusion marks and the lamp's shadow
    // slot; then the wall and one model are lit by the lamp, the others by the sun alone.
    Frame();
    for (HOBJECT lit : {wall, model}) {
        lit->dwNumLights = 1;
        lit->pLights[0] = lamp;
    }

    std::set<DrawnPass> drawn;
    for (bool simple : {false, true}) {
        g_Settings.SimpleShading = simple;
        qvplat::test::RecordEffectDraws(true);
        Frame();
        for (const qvplat::test::EffectDraw& draw : qvplat::test::EffectDraws())
            drawn.emplace(draw.effect, draw.technique, draw.pass);
        qvplat::test::RecordEffectDraws(false);
    }

    std::set<std::string> effects;
    for (const DrawnPass& pass : drawn) {
        effects.insert(std::get<0>(pass));
        const std::string function = FragmentFunctionOf(pass);
        EXPECT_NE(function, "") << std::get<0>(pass) << " " << std::get<1>(pass);
        EXPECT_NE(function, "AmbientFS") << std::get<0>(pass) << " " << std::get<1>(pass);
    }
    // The frames reached the skinned passes of every path, the mirror and the automap.
    for (const char* file :
         {"fx\\skylight.fxc", "fx\\skylightskinmesh.fxc", "fx\\lightskinmesh.fxc", "fx\\simpleskinmesh.fxc",
          "fx\\simplestskinmesh.fxc", "fx\\cubedepth.fxc", "fx\\simplestmesh.fxc"})
        EXPECT_EQ(effects.count(file), 1u) << file;
    EXPECT_EQ(drawn.count({"fx\\simplestmesh.fxc", "AutoMap", 0}), 1u);
}

} // namespace frame_shading_test
