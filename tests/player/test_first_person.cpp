// The hero's first-person camera: the mouse look's pitch limit, inertia, kick and
// scripted look-at, the sprint sway's keys, the eye height and the head bob.
#include <cmath>

#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "app/Mouse.h"
#include "engine/Camera.h"
#include "game/Menu.h"
#include "player/Bronie.h"
#include "player/Player.h"
#include "support/MathExpect.h"

namespace {

// The yaw of a view: the angle of its forward axis about y, from +z towards +x.
float YawOf(const ERotation& view) {
    return std::atan2(view.vForward.x, view.vForward.z);
}

class FirstPersonTest : public qvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        savedPlayer = Player;
        Menu.m_bOn = 0;
        Player.m_bOnLadder = Player.m_bCrouching = Player.m_bMoving = Player.m_bRunning = 0;
        Player.m_bStrafeLeft = Player.m_bStrafeRight = Player.m_bMovementRadius = 0;
        Player.m_bOnGround = 1;
        Player.m_fMouseInertia = Player.m_fSwayWeight = Player.m_fBobPhase = 0.0f;
        Player.m_vSwayOffset = D3DXVECTOR3(0, 0, 0);
        Player.m_vPos = D3DXVECTOR3(0, 0, 0);
        Player.m_ViewRot = ERotation();
        Player.m_fEyeHeight = CPlayer::EYE_STANDING;
        Mouse.m_State.dYaw = Mouse.m_State.dPitch = 0.0;
        Camera.bLookAt = 0;
        Bronie.m_fHitBack = Bronie.m_fZoomBlend = 0.0f;
        Bronie.m_pActBron = nullptr;
        Look(0.02f);
    }
    void TearDown() override {
        Player = savedPlayer;
        Mouse.m_State.dYaw = Mouse.m_State.dPitch = 0.0;
        Camera.bLookAt = 0;
        Bronie.m_fHitBack = 0.0f;
        g_PlayerState.m_bCombatMode = 0;
        EngineTest::TearDown();
    }
    static void Look(float seconds) {
        Engine.fFrameTime = seconds;
        Player.MouseLook();
    }
    // An object named "lamp" 100 east of the camera at the origin, for the look-at.
    HOBJECT LampEastOfTheEye() {
        HOBJECT lamp = Add(OT_MESH);
        Engine.SetObjectName(lamp, "lamp");
        const D3DXVECTOR3 east(100, 0, 0), eye(0, 0, 0);
        EEngine::SetObjectPosition(lamp, &east, false);
        Camera.SetPosition(&eye);
        return lamp;
    }
    static void HeroFrame(float seconds) {
        Player.m_fFrameTime = seconds;
        Player.UpdateSprintSway();
        Player.AdjustCamera();
    }
    CPlayer savedPlayer;
};

TEST_F(FirstPersonTest, LookingUpOrDownStopsAt88Degrees) {
    const float limit = 1.5358899f;
    const struct {
        double pitch;
        float expected;
    } cases[] = {{1.0, 1.0f}, {2.0, limit}, {-2.0, -limit}, {-1.5, -1.5f}};
    for (const auto& c : cases) {
        Mouse.m_State.dPitch = c.pitch;
        Look(0.02f);
        EXPECT_NEAR(Player.m_vForward.y, -std::sin(c.expected), 1e-5f) << c.pitch;
        EXPECT_NEAR(Camera.vDir.y, -std::sin(c.expected), 1e-5f) << "the camera takes it";
    }
}

// The view closes (1 - inertia) x frame time of the gap each frame; values above 0.99
// act as 0.99 and are stored so; at 0.001 or less it follows the mouse exactly.
TEST_F(FirstPersonTest, InertiaDriftsFollowsOrCapsAt099) {
    const struct {
        float inertia, share, stored;
    } cases[] = {{0.5f, 0.05f, 0.5f}, {0.001f, 1.0f, 0.001f}, {0.0f, 1.0f, 0.0f}, {0.995f, 0.001f, 0.99f}};
    for (const auto& c : cases) {
        Player.m_ViewRot = ERotation();
        Player.m_fMouseInertia = c.inertia;
        Mouse.m_State.dYaw = 1.0;
        Look(0.1f);
        EXPECT_NEAR(YawOf(Player.m_ViewRot), c.share, 1e-4f) << c.inertia;
        EXPECT_FLOAT_EQ(Player.m_fMouseInertia, c.stored);
    }
}

// A shot's kick turns the view up: less when zoomed past 0.9, least when also crouching.
TEST_F(FirstPersonTest, TheKickLiftsTheViewByZoomAndCrouch) {
    const struct {
        float zoom;
        BYTE crouching;
        float lift;
    } cases[] = {{0.0f, 0, 0.08f}, {0.5f, 0, 0.5f * 0.06f + 0.08f}, {1.0f, 0, 0.03f}, {1.0f, 1, 0.01f}};
    for (const auto& c : cases) {
        Bronie.m_fHitBack = 1.0f;
        Bronie.m_fZoomBlend = c.zoom;
        Player.m_bCrouching = c.crouching;
        Look(0.02f);
        EXPECT_NEAR(Player.m_vForward.y, std::sin(c.lift), 1e-5f) << c.zoom << " " << int(c.crouching);
    }
}

// The look-at turns towards its object and holds the mouse within its angle; when the
// object is gone the look-at ends and the mouse drives the view again.
TEST_F(FirstPersonTest, ALookAtFollowsItsObjectAndEndsWhenTheObjectIsMissing) {
    HOBJECT lamp = LampEastOfTheEye();
    Camera.SetObjectToLookAt("lamp", 30.0f); // the angle limit, degrees
    Mouse.m_State.dYaw = 1.0;
    Look(0.5f); // the look-at orientation reaches the lamp's direction at once
    EXPECT_NEAR(Mouse.m_State.dYaw, 30.0 * D3DX_PI / 180.0, 1e-6) << "clamped and written back";
    EXPECT_NEAR(YawOf(Player.m_ViewRot), D3DX_PI / 2 + D3DX_PI / 6, 1e-4f);

    Engine.SetObjectName(lamp, "gone");
    Look(0.02f);
    EXPECT_EQ(Camera.bLookAt, 0);
    Mouse.m_State.dYaw = -0.25;
    Look(0.02f);
    EXPECT_NEAR(YawOf(Player.m_ViewRot), -0.25f, 1e-5f) << "not frozen";
}

// A look-at starts turning from the view the hero has: its first frame is that view
// turned towards the object by one frame's share (2 x frame time) of the angle, whatever
// an earlier look-at left behind.
TEST_F(FirstPersonTest, ALookAtStartsFromTheCurrentViewWithoutAJump) {
    LampEastOfTheEye();
    Player.m_LookAtRot = ERotation(); // an earlier look-at ended facing +z
    Mouse.m_State.dYaw = -1.0;
    Look(0.02f);
    ASSERT_NEAR(YawOf(Player.m_ViewRot), -1.0f, 1e-5f);
    Camera.SetObjectToLookAt("lamp", 30.0f);
    Look(0.02f);
    const float turned = YawOf(Player.m_ViewRot) + 1.0f, step = 2.0f * 0.02f * (D3DX_PI / 2 + 1.0f);
    EXPECT_GT(turned, 0.0f) << "towards the lamp";
    EXPECT_LE(turned, step + 1e-4f) << "no more than one frame's step";
}

// Sprinting blends key k towards k + 1 by 30 x the key time and steps a key each 1/30 s;
// the weight rises to its cap. When the sprint ends the turn stops at once and the
// offset shrinks at 16 units per second.
TEST_F(FirstPersonTest, SprintSwayKeysBlendAsTheTableSaysAndStopWithTheSprint) {
    Player.m_bRunning = Player.m_bMoving = 1;
    Player.m_fStamina = 1.0f;
    const D3DXVECTOR3 key0(1.079f, -3.468f, 2.630f), key1(0.931f, -2.198f, 1.965f),
        key2(0.862f, -0.903f, 0.934f);
    const struct {
        D3DXVECTOR3 offset;
        float roll;
    } frames[] = {
        {key0, 0.0846f},                                                     // key 0, time 0
        {key0 + (key1 - key0) * 0.6f, 0.0846f + (0.0680f - 0.0846f) * 0.6f}, // 0.02 s into key 0
        {key1 + (key2 - key1) * 0.2f, 0.0680f + (0.0443f - 0.0680f) * 0.2f}, // key 1 after 0.04 - 1/30
    };
    for (const auto& f : frames) {
        HeroFrame(0.02f);
        EXPECT_TRUE(qvtest::Near(Player.m_vSwayOffset, f.offset, 1e-4f));
        EXPECT_NEAR(Player.m_fSwayRoll, f.roll, 1e-5f);
    }
    Player.m_dwSwayKey = 24;
    Player.m_fSwayKeyTime = 0.5f / 30.0f;
    HeroFrame(0.0f);
    EXPECT_TRUE(
        qvtest::Near(Player.m_vSwayOffset, (D3DXVECTOR3(1.084f, -3.520f, 2.650f) + key0) * 0.5f, 1e-4f))
        << "the last key leads back to the first";
    for (int i = 0; i < 50; ++i) HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Player.m_fSwayWeight, 0.4f * 0.6f * 0.5f) << "out of combat, rested";
    g_PlayerState.m_bCombatMode = 1;
    Player.m_fStamina = 0.5f;
    for (int i = 0; i < 50; ++i) HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Player.m_fSwayWeight, 0.6f * 0.5f) << "in combat, tired";

    Player.m_vSwayOffset = D3DXVECTOR3(0, 4, 0);
    Player.m_bRunning = 0;
    HeroFrame(0.1f);
    EXPECT_EQ(Player.m_fSwayWeight, 0.0f);
    EXPECT_TRUE(qvtest::Near(Player.m_vSwayOffset, D3DXVECTOR3(0, 2.4f, 0), 1e-4f));
    Mouse.m_State.dYaw = 0.3;
    Look(0.02f);
    EXPECT_NEAR(YawOf(Player.m_ViewRot), 0.3f, 1e-5f) << "no sway turn left";
}

// 250 units a second: 46 to 20 takes 0.104 s, and back.
TEST_F(FirstPersonTest, CrouchingLowersTheEyeFrom46To20InAboutATenthOfASecond) {
    Player.m_bCrouching = 1;
    for (int i = 0; i < 5; ++i) HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Player.m_fEyeHeight, 21.0f);
    HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Player.m_fEyeHeight, 20.0f);
    EXPECT_FLOAT_EQ(Camera.vPos.y, 20.0f) << "the camera stands at the eye";
    Player.m_bCrouching = 0;
    for (int i = 0; i < 6; ++i) HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Player.m_fEyeHeight, 46.0f);
}

// A walk that stops mid-step bobs on to the end of the step (phase 2 pi), then rests.
TEST_F(FirstPersonTest, TheBobFinishesItsStep) {
    const float step = 0.5f * 23.0f * 0.02f;
    Player.m_bMoving = 1;
    for (int i = 0; i < 10; ++i) HeroFrame(0.02f);
    EXPECT_NEAR(Player.m_fBobPhase, 10 * step, 1e-4f);
    Player.m_bMoving = 0;
    int frames = 0;
    while (Player.m_fBobPhase != 0.0f && frames < 100) {
        HeroFrame(0.02f);
        ++frames;
    }
    const int toEndOfStep = int(std::ceil((2.0f * qvtest::kPi - 10 * step) / step));
    EXPECT_EQ(frames, toEndOfStep + 1) << "the frame past 2 pi rests";
    HeroFrame(0.02f);
    EXPECT_FLOAT_EQ(Camera.vPos.y, CPlayer::EYE_STANDING) << "no bob at rest";
}

} // namespace
