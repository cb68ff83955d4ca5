// Weapon-aim frames round a fake armed character: range and the sniper scope, the
// brackets drawn at the frame's projected corners, selection under the screen centre,
// the game speed while a frame is selected, the target chance and leaving the mode.
#include <gtest/gtest.h>

#include <functional>

#include "characters/PostacMgr.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/FrameFixture.h"
#include "render/PostProcess.h"
#include "render/WeaponAim.h"

namespace {

class WeaponAimTest : public qvtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        WeaponAim.OnEnterWorld();
        gun.hDropObject = Place("meshes\\box.x", 0, 0, 200);
        guard.bUsed = 1;
        guard.pWeapon = &gun;
        guard.pActFaza = &phase;
        guard.pModel = gun.hDropObject;
        guard.fDistToHero = 1280.0f;
        Stick.m_bOn = 1;
        g_PlayerState.m_bHero = 1;
    }

    void TearDown() override {
        WeaponAim.DisableTargetMode();
        WeaponAim.OnExitWorld();
        guard = strPostac{};
        Bronie.m_pActBron = nullptr;
        Stick.m_bOn = 0;
        g_PlayerState = PlayerState{};
        g_Settings.GlobalTimeSpeed = 1.0f;
        PostProcess.m_bBW = 0;
        PostProcess.m_bBWScripted = 0;
        FrameTest::TearDown();
    }

    void Aim(float seconds) {
        Engine.fFrameTime = seconds;
        UpdateAndPreRender(seconds);
        WeaponAim.Update();
    }

    // The HUD's frames over black.
    std::vector<std::uint32_t> RenderFrames() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        WeaponAim.Render();
        device->EndScene();
        return BackBufferPixels();
    }

    // The colour found within a pixel of the point, or 0.
    static std::uint32_t ColourNear(const std::vector<std::uint32_t>& pixels, float x, float y) {
        const int width = g_Settings.screenwidth;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint32_t c =
                    pixels.at(size_t(int(y + 0.5f) + dy) * size_t(width) + size_t(int(x + 0.5f) + dx)) & 0xFFFFFF;
                if (c) return c;
            }
        return 0;
    }

    strItem gun{};
    strFaza phase{};
    strPostac& guard = PostacMgr.m_Postacie[3];
};

// Range 1280 counts its own end; 1281 is out unless the hero's weapon has a sniper scope.
TEST_F(WeaponAimTest, FramesReach1280UnitsAnd3000WithASniperScope) {
    const struct {
        float distance;
        bool scope;
        DWORD frames;
    } cases[] = {{1280.0f, false, 1}, {1281.0f, false, 0}, {1281.0f, true, 1}, {3001.0f, true, 0}};
    dsc sniper{};
    sniper.Snajper_Celownik = 1;
    strItem heroGun{};
    heroGun.pDsc = &sniper;
    for (const auto& c : cases) {
        guard.fDistToHero = c.distance;
        Bronie.m_pActBron = c.scope ? &heroGun : nullptr;
        Aim(0.02f);
        EXPECT_EQ(WeaponAim.m_dwFrameCount, c.frames) << c.distance << " " << c.scope;
    }
}

TEST_F(WeaponAimTest, CharactersThatCannotLoseTheirWeaponAreNotFramed) {
    strPostacDsc ignoring{};
    ignoring.bGlobalIgnoreGun = 1;
    const std::function<void()> faults[] = {[&] { guard.bGhost = 1; },
                                            [&] { guard.bDead = 1; },
                                            [&] { guard.bDisarmed = 1; },
                                            [&] { phase.bIgnoreGun = 1; },
                                            [&] { phase.bDontLoseWeapon = 1; },
                                            [&] { guard.pDsc = &ignoring; },
                                            [&] { guard.bStickMode = 1, guard.dwStickState = 13; }};
    for (size_t i = 0; i < std::size(faults); ++i) {
        guard.bGhost = guard.bDead = guard.bDisarmed = guard.bStickMode = 0;
        phase = strFaza{};
        guard.pDsc = nullptr;
        faults[i]();
        Aim(0.02f);
        EXPECT_EQ(WeaponAim.m_dwFrameCount, 0u) << i;
    }
}

// In target mode the brackets of an unselected frame are pale green at its projected
// corners.
TEST_F(WeaponAimTest, BracketsArePaleGreenAtTheProjectedCorners) {
    EEngine::SetObjectPosition(gun.hDropObject, &(const D3DXVECTOR3&)D3DXVECTOR3(60, 20, 400), false);
    WeaponAim.EnableTargetMode();
    ASSERT_TRUE(WeaponAim.m_bTargetMode);
    Aim(0.02f);
    ASSERT_EQ(WeaponAim.m_dwFrameCount, 1u);
    EXPECT_EQ(WeaponAim.m_dwSelected, CWeaponAim::NO_FRAME);
    const CWeaponAim::Frame& frame = WeaponAim.m_Frames[0];
    EXPECT_LT(frame.fX1, frame.fX2);
    EXPECT_LT(frame.fY1, frame.fY2);
    const std::vector<std::uint32_t> pixels = RenderFrames();
    EXPECT_EQ(ColourNear(pixels, frame.fX1, frame.fY1), 0x80FF80u);
    EXPECT_EQ(ColourNear(pixels, frame.fX2, frame.fY2), 0x80FF80u);
    EXPECT_EQ(ColourNear(pixels, frame.fCenterX, frame.fCenterY), 0u) << "brackets only";
}

// The frame under the screen centre is selected; the game runs at 0.2 as it is selected
// and at 0.1 once its timer fills after 1/3 s; only a full timer makes shots certain.
TEST_F(WeaponAimTest, TheCentreSelectsAndSlowsTheGameUntilTheModeEnds) {
    WeaponAim.EnableTargetMode();
    Aim(0.0f);
    ASSERT_EQ(WeaponAim.m_dwSelected, 0u);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 0.2f);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(WeaponAim.GetTargetObject(), nullptr) << "timer 0";
    EXPECT_EQ(ColourNear(RenderFrames(), WeaponAim.m_Frames[0].fX1, WeaponAim.m_Frames[0].fY1), 0xFFFF80u)
        << "selected: yellow";

    Aim(1.0f / 3.0f);
    EXPECT_FLOAT_EQ(WeaponAim.m_Frames[0].fTimer, 1.0f);
    EXPECT_NEAR(g_Settings.GlobalTimeSpeed, 0.1f, 1e-6f);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(WeaponAim.GetTargetObject(), &guard);
    Aim(0.0f); // the brackets are filled before the timer moves
    EXPECT_EQ(ColourNear(RenderFrames(), WeaponAim.m_Frames[0].fX1, WeaponAim.m_Frames[0].fY1), 0xFF2020u)
        << "full: red";

    WeaponAim.DisableTargetMode();
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    EXPECT_EQ(PostProcess.m_bBW, 0) << "the black-and-white view ends with the mode";
    EXPECT_EQ(WeaponAim.GetTargetObject(), &guard) << "outside the mode without the chance";
}

TEST_F(WeaponAimTest, TargetModeNeedsCoverModeHeroZeroAndNoScriptedBlackAndWhite) {
    const std::function<void()> refusals[] = {[] { Stick.m_bOn = 0; }, [] { g_PlayerState.m_bHero = 0; },
                                              [] { PostProcess.m_bBW = PostProcess.m_bBWScripted = 1; }};
    for (size_t i = 0; i < std::size(refusals); ++i) {
        Stick.m_bOn = 1;
        g_PlayerState.m_bHero = 1;
        PostProcess.m_bBW = PostProcess.m_bBWScripted = 0;
        refusals[i]();
        WeaponAim.EnableTargetMode();
        EXPECT_FALSE(WeaponAim.m_bTargetMode) << i;
    }
}

} // namespace
