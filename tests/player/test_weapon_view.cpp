// The weapon in view: its place between the carried and aimed pose, the kick's decay,
// lowering while airborne, sway, turn offsets, the zoom blend with its field of view
// and depth of field, scopes, which models show, and the console tweaks.
#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "game/Panel.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/PostProcess.h"
#include "support/MathExpect.h"

namespace {

using qvtest::Near;

class WeaponViewTest : public qvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        savedSettings = g_Settings;
        rifle.hHeldObject = Add(OT_MESH);
        rifle.hTPPObject = Add(OT_MESH);
        rifle.pDsc = &rifleDsc;
        rifle.vCarriedPos = D3DXVECTOR3(6, -8, 14);
        rifle.vAimPos = D3DXVECTOR3(0, -5, 12);
        rifle.fMovement = 2.0f;
        Bronie.m_pActBron = &rifle;
        Bronie.m_fFrameTime = 0.02f;
        Player.m_bOnGround = 1;
        Player.m_bRunning = Player.m_bMoving = 0;
        Player.m_fLadderLowered = 0.0f;
        Mouse.m_State.dYaw = 0.0;
    }
    void TearDown() override {
        Bronie = CBronie();
        Panel.bSniperScope = Panel.bSuperSniperScope = 0;
        Stick.m_bOn = 0;
        g_Settings = savedSettings;
        EngineTest::TearDown();
    }
    // One weapon update of the zoom and scopes, t seconds long.
    static void ZoomFrame(float t) {
        Bronie.m_fFrameTime = t;
        Bronie.UpdateZoom();
        Bronie.UpdateScope();
    }
    static bool Shown(HOBJECT h) { return (h->dwFlags & 1) != 0; }

    dsc rifleDsc{};
    strItem rifle{};
    GameSettings savedSettings;
};

// Looking along +z: blend 0 is the carried point with the full bob (movement 2), 1 the
// aimed point with 5 % of it; lowering counts above 0.1 only; a put-away weapon sinks 8.
TEST_F(WeaponViewTest, TheWeaponSitsBetweenCarriedAndAimedPoseWithBobLoweringAndDraw) {
    const ERotation ahead;
    const D3DXVECTOR3 eye(100, 50, 0);
    const struct {
        float zoom, lowered, draw;
        D3DXVECTOR3 at;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, {108, 43, 14}},
        {1.0f, 0.0f, 0.0f, {100.05f, 45.025f, 12}},
        {0.5f, 0.0f, 0.0f, {104.025f, 44.0125f, 13}},
        {0.0f, 0.1f, 0.0f, {108, 43, 14}},
        {0.0f, 0.2f, 0.0f, {108, 42.9f, 14}},
        {0.0f, 0.0f, 1.0f, {108, 35, 14}},
    };
    for (const auto& c : cases) {
        Bronie.m_fZoomBlend = c.zoom;
        Bronie.m_fLowered = c.lowered;
        Bronie.m_fDrawProgress = c.draw;
        Bronie.PlaceWeaponInHands(&eye, &ahead, 1.0f, 0.5f);
        EXPECT_TRUE(Near(Bronie.m_vWeaponPos, c.at, 1e-4f)) << c.zoom << " " << c.lowered << " " << c.draw;
        EXPECT_TRUE(Near(rifle.hHeldObject->vPos, c.at, 1e-4f)) << "the held model follows";
    }
    Bronie.m_dwKnifeState = 2;
    const D3DXVECTOR3 elsewhere(0, 0, 0);
    Bronie.PlaceWeaponInHands(&elsewhere, &ahead, 0.0f, 0.0f);
    EXPECT_TRUE(Near(rifle.hHeldObject->vPos, D3DXVECTOR3(108, 35, 14), 1e-4f))
        << "the knife keeps the gun in place";
}

TEST_F(WeaponViewTest, TheKickDiesAwayAtItsRateAndStopsAtZero) {
    const ERotation ahead;
    const D3DXVECTOR3 eye(0, 0, 0);
    Bronie.m_fHitBack = 1.0f;
    Bronie.m_fKickRate = 2.0f;
    Bronie.m_fFrameTime = 0.1f;
    Bronie.PlaceWeaponInHands(&eye, &ahead, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Bronie.m_fHitBack, 0.8f);
    for (int i = 0; i < 5; ++i) Bronie.PlaceWeaponInHands(&eye, &ahead, 0.0f, 0.0f);
    EXPECT_EQ(Bronie.m_fHitBack, 0.0f);
}

// After 0.26 s airborne the weapon lowers at 1.4 a second to 0.2; 0.26 s after landing
// it rises at 3 a second.
TEST_F(WeaponViewTest, AirborneTheWeaponLowersAfterADelayAndRisesAfterLanding) {
    Player.m_bOnGround = 0;
    for (int i = 0; i < 13; ++i) Bronie.UpdateBob();
    EXPECT_EQ(Bronie.m_fLowered, 0.0f) << "0.26 s not yet passed";
    for (int i = 0; i < 5; ++i) Bronie.UpdateBob();
    EXPECT_NEAR(Bronie.m_fLowered, 5 * 1.4f * 0.02f, 1e-5f);
    for (int i = 0; i < 100; ++i) Bronie.UpdateBob();
    EXPECT_FLOAT_EQ(Bronie.m_fLowered, 0.2f);
    Player.m_bOnGround = 1;
    Player.m_bRunning = Player.m_bMoving = 1; // sprinting lowers as well
    Bronie.UpdateBob();
    EXPECT_FLOAT_EQ(Bronie.m_fLowered, 0.2f);
    Player.m_bRunning = 0;
    for (int i = 0; i < 14; ++i) Bronie.UpdateBob();
    EXPECT_NEAR(Bronie.m_fLowered, 0.2f - 3.0f * 0.02f, 1e-5f);
}

// A fast turn swings the weapon against it (at most 0.07); it swings back at 0.2 a second
// once the view has been steady for 0.15 s.
TEST_F(WeaponViewTest, TurningSwaysTheWeaponWhichSettlesWhenTheViewIsSteady) {
    Mouse.m_State.dYaw = 0.5;
    Bronie.UpdateSway();
    EXPECT_FLOAT_EQ(Bronie.m_fSway, -0.025f);
    EXPECT_FLOAT_EQ(Bronie.m_fTurnTime, 0.02f);
    Mouse.m_State.dYaw = 2.5;
    Bronie.UpdateSway();
    EXPECT_FLOAT_EQ(Bronie.m_fSway, -0.07f);
    for (int i = 0; i < 8; ++i) Bronie.UpdateSway();
    EXPECT_FLOAT_EQ(Bronie.m_fSway, -0.07f) << "steady for 0.16 s: the return starts next";
    Bronie.UpdateSway();
    EXPECT_NEAR(Bronie.m_fSway, -0.07f + 0.004f, 1e-6f);
}

TEST_F(WeaponViewTest, TurnOffsetsMoveAtTwoPiASecondTowardsTheCarriedOrAimedValues) {
    rifleDsc.rotateY = 0.1f;
    rifleDsc.rotateY_aim = -0.5f;
    rifleDsc.rotateX = 0.05f;
    Bronie.UpdateAimRotation();
    EXPECT_FLOAT_EQ(Bronie.m_fYawOffset, 0.1f) << "no overshoot";
    EXPECT_FLOAT_EQ(Bronie.m_fPitchOffset, 0.05f);
    Bronie.m_bZoom = 1;
    Bronie.UpdateAimRotation();
    EXPECT_NEAR(Bronie.m_fYawOffset, 0.1f - 6.2831854f * 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(Bronie.m_fPitchOffset, 0.0f);
    Bronie.m_pActBron = nullptr;
    Bronie.UpdateAimRotation();
    EXPECT_EQ(Bronie.m_fYawOffset, 0.0f);
}

// In at 4 a second, out at 3; the field of view is the base minus half the blend; the
// blend back at 0 returns the weapon to idle.
TEST_F(WeaponViewTest, TheZoomBlendsInAndOutAndNarrowsTheView) {
    g_Settings.FOV = 1.0f;
    Bronie.m_bZoom = 1;
    ZoomFrame(0.1f);
    EXPECT_FLOAT_EQ(Bronie.m_fZoomBlend, 0.4f);
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, 0.8f);
    ZoomFrame(0.2f);
    EXPECT_FLOAT_EQ(Bronie.m_fZoomBlend, 1.0f);
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, 0.5f);
    EXPECT_TRUE(Shown(rifle.hHeldObject)) << "no scope: the weapon stays in view";
    Bronie.m_bZoom = 0;
    ZoomFrame(0.1f);
    EXPECT_FLOAT_EQ(Bronie.m_fZoomBlend, 0.7f);
    g_CallLog.clear();
    ZoomFrame(0.3f);
    EXPECT_EQ(Bronie.m_fZoomBlend, 0.0f);
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, 1.0f);
    EXPECT_TRUE(Called("CBronie::PlayIdleAnim"));
}

TEST_F(WeaponViewTest, DepthOfFieldGrowsWithTheBlendAndTheScreenWidth) {
    const struct {
        int width;
        BYTE overlay;
        float size;
    } cases[] = {
        {800, 0, 5.5f}, {1024, 0, 1.6f * 5.5f}, {1279, 0, 1.6f * 5.5f}, {1280, 0, 11.0f}, {800, 1, 20.0f}};
    for (const auto& c : cases) {
        g_Settings.screenwidth = c.width;
        Panel.bSniperScope = c.overlay;
        Bronie.m_fZoomBlend = 0.5f;
        Bronie.m_fFrameTime = 0.0f;
        Bronie.UpdateZoom();
        EXPECT_FLOAT_EQ(PostProcess.m_fCoCSize, c.size) << c.width << " " << int(c.overlay);
    }
}

// At full zoom a scoped weapon hides and shows its overlay with its own field of view;
// in cover or fly mode there is no overlay; fly mode has the base view, and in cover the
// view is the cover body's to set.
TEST_F(WeaponViewTest, ScopesAtFullZoomHideTheWeaponAndSetTheirFieldOfView) {
    g_Settings.FOV = 1.0f;
    const struct {
        BYTE sniper, super, xm8, cover, fly;
        float fov;
        BYTE overlay, superOverlay, shown;
    } cases[] = {
        {1, 0, 0, 0, 0, 0.45f, 1, 0, 0}, {1, 0, 1, 0, 0, 0.65f, 1, 0, 0}, {0, 1, 0, 0, 0, 0.14f, 0, 1, 0},
        {0, 0, 1, 0, 0, 0.5f, 0, 0, 1},  {1, 0, 0, 1, 0, 0.5f, 0, 0, 0},  {1, 0, 0, 0, 1, 1.0f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        rifleDsc.Snajper_Celownik = c.sniper;
        rifleDsc.Super_Snajper_Celownik = c.super;
        rifleDsc.XM8_Celownik = c.xm8;
        Stick.m_bOn = c.cover;
        g_Settings.mucha = c.fly;
        Bronie.m_bZoom = 1;
        Bronie.m_fZoomBlend = 1.0f;
        g_Settings.fCurrentFOV = 0.5f;
        Bronie.m_bRefreshFov = 0;
        Bronie.UpdateScope();
        const char* name = c.super ? "super" : c.cover ? "cover" : c.fly ? "fly" : c.xm8 ? "xm8" : "sniper";
        EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, c.fov) << name;
        EXPECT_EQ(Panel.bSniperScope, c.overlay) << name;
        EXPECT_EQ(Panel.bSuperSniperScope, c.superOverlay) << name;
        EXPECT_EQ(Shown(rifle.hHeldObject), bool(c.shown)) << name;
    }
}

// The held model hides in cover and behind a sniper scope at full zoom; shown otherwise,
// with the third-person model hidden.
TEST_F(WeaponViewTest, VisibilityOfTheHeldAndThirdPersonModels) {
    EEngine::SetObjectFlags(rifle.hTPPObject, 1, ~0u);
    Bronie.UpdateVisibility();
    EXPECT_EQ(rifle.hHeldObject->dwFlags, 0x8081u);
    EXPECT_EQ(rifle.hTPPObject->dwFlags, 128u);
    rifleDsc.Snajper_Celownik = 1;
    Bronie.m_fZoomBlend = 1.0f;
    Bronie.UpdateVisibility();
    EXPECT_FALSE(Shown(rifle.hHeldObject));
    Bronie.m_fZoomBlend = 0.9f;
    Bronie.UpdateVisibility();
    EXPECT_TRUE(Shown(rifle.hHeldObject));
    Stick.m_bOn = 1;
    Bronie.UpdateVisibility();
    EXPECT_FALSE(Shown(rifle.hHeldObject));
}

TEST_F(WeaponViewTest, ZoomOutFastEndsTheZoomAtOnceAndSaysSo) {
    g_Settings.FOV = 1.0f;
    g_Settings.fCurrentFOV = 0.45f;
    Bronie.m_bZoom = Bronie.m_bRefreshFov = 1;
    Bronie.m_fZoomBlend = 1.0f;
    TakeConsole();
    Bronie.ZoomOutFast();
    EXPECT_EQ(Bronie.m_bZoom, 0);
    EXPECT_EQ(Bronie.m_bRefreshFov, 0);
    EXPECT_EQ(Bronie.m_fZoomBlend, 0.0f);
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, 1.0f);
    EXPECT_NE(TakeConsole().find("ZoomOutFast"), std::string::npos);
}

// "BronX" .. "BronAZ" change the weapon in hand's poses, "BronRX" .. "BronRAY" its
// description's turns.
TEST_F(WeaponViewTest, TheConsoleTweaksTheWeaponInHand) {
    const struct {
        const char* command;
        const float* field;
    } cases[] = {
        {"BronX", &rifle.vCarriedPos.x}, {"BronY", &rifle.vCarriedPos.y},
        {"BronZ", &rifle.vCarriedPos.z}, {"BronAX", &rifle.vAimPos.x},
        {"BronAY", &rifle.vAimPos.y},    {"BronAZ", &rifle.vAimPos.z},
        {"BronRX", &rifleDsc.rotateX},   {"BronRAX", &rifleDsc.rotateX_aim},
        {"BronRY", &rifleDsc.rotateY},   {"BronRAY", &rifleDsc.rotateY_aim},
    };
    float value = 1.5f;
    for (const auto& c : cases) {
        Console.Execute(c.command, std::to_string(value).c_str(), 0);
        EXPECT_FLOAT_EQ(*c.field, value) << c.command;
        value += 1.0f;
    }
}

} // namespace
