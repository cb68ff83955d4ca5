// The lens flare in a frame: looking into the sun shows the flares and sets the glare,
// a blocker hides them within a tenth of a second and the glare fades, a world without
// a script has none, and short or missing scripts are named on the console.
#include <gtest/gtest.h>

#include "engine/Env.h"
#include "game/Panel.h"
#include "render/LensFlare.h"
#include "render/SpriteFixture.h"

namespace {

// Eleven additive entries on the white texture; entry 10, the glow, at brightness 0.8.
std::string FlareScript(int entries = LENS_FLARE_ENTRIES) {
    std::string script;
    for (int i = 0; i < entries; ++i)
        script += std::string("white.tga\n") + (i == CLensFlare::SUN_GLOW ? "0.8" : "0.5") + "\n" +
                  std::to_string(i) + "\n0.05\n1\n";
    return script;
}

class LensFlareTest : public qvtest::SpriteFrameTest {
protected:
    void SetUp() override {
        SpriteFrameTest::SetUp();
        tree->Write("scripts/flare.txt", FlareScript());
        Environment.vLensFlareDirection = D3DXVECTOR3(0, 0, -1); // the sun ahead of the camera
    }

    void TearDown() override {
        LensFlare.OnExitWorld();
        LensFlare.m_fGlareLevel = LensFlare.m_fOcclusionTimer = 0.0f;
        LensFlare.m_bOccluded = false;
        Environment.vLensFlareDirection = savedDirection;
        SpriteFrameTest::TearDown();
    }

    void LoadFlare(const char* path = "scripts\\flare.txt") {
        LensFlare.SetScriptPath(path);
        LensFlare.Load();
    }

    void UpdateFlare(float seconds) {
        Engine.fFrameTime = seconds;
        LensFlare.Update();
    }

    // The HUD's part of a frame over what the back buffer holds: the glare.
    void HudFrame(float seconds) {
        Engine.fFrameTime = seconds;
        device->BeginScene();
        Panel.Render();
        device->EndScene();
    }

    D3DXVECTOR3 savedDirection = Environment.vLensFlareDirection;
};

TEST_F(LensFlareTest, LookingIntoTheSunShowsTheFlaresAndAGlareOfTheGlowSquared) {
    LoadFlare();
    ASSERT_TRUE(LensFlare.m_bLoaded);
    for (HOBJECT flare : LensFlare.m_hFlares) ASSERT_NE(flare, nullptr);
    EXPECT_FALSE(LensFlare.m_bShown) << "hidden until the first update";
    UpdateFlare(0.02f);
    EXPECT_TRUE(LensFlare.m_bShown);
    EXPECT_FLOAT_EQ(LensFlare.m_fGlareTarget, 0.75f * 0.8f * 0.8f);
    // The sun disc stands 48 times farther out than the axis' sun end, 40 times larger.
    EXPECT_NEAR(LensFlare.m_hFlares[CLensFlare::SUN_DISC]->vPos.z, 32.0f * 48.0f, 0.01f);
    D3DXVECTOR3 scale;
    EEngine::GetObjectScale(LensFlare.m_hFlares[CLensFlare::SUN_DISC], &scale);
    EXPECT_FLOAT_EQ(scale.x, 0.05f * 128.0f * 40.0f);

    SpriteFrame();
    EXPECT_GT(Channel(PixelAt(D3DXVECTOR3(0, 0, 32)), 16), 0x60) << "the glow at the sun";
    const std::uint32_t before = BackBufferPixels().at(5);
    HudFrame(1.0f);
    EXPECT_NEAR(LensFlare.m_fGlareLevel, 0.48f, 1e-6f);
    EXPECT_GT(Channel(BackBufferPixels().at(5), 16), Channel(before, 16) + 40) << "the glare over the screen";

    // Looking the way the light travels hides them.
    Environment.vLensFlareDirection = D3DXVECTOR3(0, 0, 1);
    UpdateFlare(0.02f);
    EXPECT_FALSE(LensFlare.m_bShown);
    EXPECT_EQ(LensFlare.m_fGlareTarget, 0.0f);
    EXPECT_EQ(LensFlare.m_hFlares[0]->dwFlags & 1, 0u);
}

// The sight line is cast at most every 0.1 s: a wall that comes between hides the flare
// at the next cast, and the glare then falls at 1.0 a second.
TEST_F(LensFlareTest, ABlockerHidesTheFlaresWithinATenthAndTheGlareFades) {
    LoadFlare();
    UpdateFlare(0.02f);
    HudFrame(1.0f);
    ASSERT_NEAR(LensFlare.m_fGlareLevel, 0.48f, 1e-6f);
    Place("meshes\\wall.x", 0, 0, 200);
    UpdateFlare(0.05f);
    EXPECT_TRUE(LensFlare.m_bShown) << "the last answer holds between casts";
    UpdateFlare(0.05f);
    EXPECT_FALSE(LensFlare.m_bShown);
    EXPECT_EQ(LensFlare.m_fGlareTarget, 0.0f);
    HudFrame(0.1f);
    EXPECT_NEAR(LensFlare.m_fGlareLevel, 0.38f, 1e-5f);
    HudFrame(1.0f);
    EXPECT_EQ(LensFlare.m_fGlareLevel, 0.0f);
}

TEST_F(LensFlareTest, AWorldWithoutAScriptAfterOneWithItHasNoFlare) {
    LoadFlare();
    ASSERT_TRUE(LensFlare.m_bLoaded);
    LensFlare.OnExitWorld();
    EXPECT_STREQ(LensFlare.m_szScriptPath, "");
    LensFlare.Load(); // the next world names no script
    EXPECT_FALSE(LensFlare.m_bLoaded);
    for (HOBJECT flare : LensFlare.m_hFlares) EXPECT_EQ(flare, nullptr);
    UpdateFlare(0.02f);
    EXPECT_EQ(LensFlare.m_fGlareTarget, 0.0f);
}

// A short script is named once and gives flares only for the entries it has; one that
// cannot be read is named and gives none, though the glare quad exists.
TEST_F(LensFlareTest, ShortAndMissingScriptsAreNamedOnTheConsole) {
    tree->Write("scripts/short.txt", FlareScript(4) + "white.tga\n0.5\n");
    qvtest::ConsoleTail lines(*tree);
    LoadFlare("scripts\\short.txt");
    EXPECT_NE(lines.Take().find("Lens flare script ends before its 11th entry: scripts\\short.txt"),
              std::string::npos);
    EXPECT_TRUE(LensFlare.m_bLoaded);
    EXPECT_NE(LensFlare.m_hFlares[4], nullptr);
    EXPECT_FLOAT_EQ(LensFlare.m_fSize[4], 0.0f) << "its missing lines read as 0";
    EXPECT_EQ(LensFlare.m_hFlares[5], nullptr);
    LensFlare.OnExitWorld();

    LoadFlare("scripts\\none.txt");
    EXPECT_NE(lines.Take().find("Cannot read the lens flare script scripts\\none.txt"), std::string::npos);
    EXPECT_FALSE(LensFlare.m_bLoaded);
    EXPECT_TRUE(LensFlare.m_Glare.IsCreated());
}

} // namespace
