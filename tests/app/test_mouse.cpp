#include <gtest/gtest.h>

#include <cstring>

#include "app/CommandMgr.h"
#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Stick.h"
#include "support/InputEvents.h"

namespace {

using qvtest::PushButton;
using qvtest::PushMotion;
using qvtest::PushWheel;

// The window, DirectInput and the mouse as the engine sets them up, with a level long
// under way; SDL events pushed into the window's queue are what the mouse reads.
class MouseTest : public testing::Test {
protected:
    MouseTest() {
        g_Settings = GameSettings{};
        MainGame.dwLevelFrameCounter = MainGame.dwMouseSettleCounter = 1000;
        std::memset(CmdMgr.m_KeyTable, 0, sizeof CmdMgr.m_KeyTable);
        CmdMgr.SetDefaultConfig();
        InitDirectInput();
        FocusMgr.Init();
        // Init leaves the accumulated fields alone: start them from 0, as in a new process.
        Mouse.m_State.dAccumX = Mouse.m_State.dAccumY = Mouse.m_State.dAccumWheel = 0.0;
        Mouse.Init(window.Handle());
        rifle.pDsc = &rifleDsc;
    }
    ~MouseTest() override {
        Mouse.Release();
        ReleaseDirectInput();
        FocusMgr.m_bOnFocus = 0;
        g_Settings = GameSettings{};
        Bronie.m_fZoomBlend = 0.0f;
        Bronie.m_pActBron = nullptr;
        MainGame.dwLevelFrameCounter = MainGame.dwMouseSettleCounter = 0;
        EXPECT_EQ(qvplat::test::LiveInputObjects(), 0);
    }

    dsc rifleDsc{};
    strItem rifle{};
    qvtest::TestWindow window;
};

TEST_F(MouseTest, MovementAndWheelBecomeLookAnglesScaledBySensitivity) {
    ASSERT_NE(Mouse.m_pDevice, nullptr);
    PushMotion(window, 100, 0);
    PushWheel(window, 1.0f);
    Mouse.Update();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaX, 100.0);
    EXPECT_NEAR(Mouse.m_State.dYaw, 100 * 0.4 * 0.01, 1e-6);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaWheel, 120.0); // one notch is 120
    EXPECT_NEAR(Mouse.m_State.dWheel, 120 * 0.4 * 0.01, 1e-6);

    Mouse.Update(); // nothing new: the deltas of the last poll are back to 0
    EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaX, 0.0);
    EXPECT_NEAR(Mouse.m_State.dYaw, 100 * 0.4 * 0.01, 1e-6);
}

TEST_F(MouseTest, SensitivityHasAFloor) {
    g_Settings.fMouseSensitivity = 0.0f;
    Mouse.Update();
    EXPECT_FLOAT_EQ(g_Settings.fMouseSensitivity, 0.01f);
}

TEST_F(MouseTest, PitchIsClampedOutsideStickModeAndMenu) {
    PushMotion(window, 0, 10000);
    Mouse.Update();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dPitch, MOUSE_PITCH_LIMIT);
    g_Settings.bInvertMouse = true;
    PushMotion(window, 0, 20000);
    Mouse.Update();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dPitch, -MOUSE_PITCH_LIMIT);

    Stick.m_bOn = 1;
    PushMotion(window, 0, 10000);
    Mouse.Update();
    Stick.m_bOn = 0;
    EXPECT_LT(Mouse.m_State.dPitch, -MOUSE_PITCH_LIMIT - 1.0);
}

// Vertical movement counts once on the easiest level, twice on the others and in the
// menu; inverting applies only outside the menu.
TEST_F(MouseTest, VerticalFactorFollowsDifficultyMenuAndInversion) {
    struct Case {
        BYTE menu;
        int difficulty;
        bool invert;
        double deltaY; // for 10 counts down
    } cases[] = {
        {0, 0, false, 10.0}, {0, 1, false, 20.0}, {0, 2, false, 20.0},
        {0, 0, true, -10.0}, {1, 0, false, 20.0}, {1, 1, true, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menu) + " " + std::to_string(c.difficulty) + " " + std::to_string(c.invert));
        Menu.m_bOn = c.menu;
        g_Settings.Difficulty = c.difficulty;
        g_Settings.bInvertMouse = c.invert;
        PushMotion(window, 0, 10);
        Mouse.Update();
        EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaY, c.deltaY);
    }
    Menu.m_bOn = 0;
}

// The accumulated fields take every movement at sensitivity x 0.01, whatever slows or
// stops the look, and keep growing over polls; only the settling view clears the
// vertical one.
TEST_F(MouseTest, AccumulatedMovementIsUnattenuated) {
    Bronie.m_fZoomBlend = 0.5f;  // divisor 2
    Panel.bPanoramicScreen = 1;      // the look stands still
    for (int poll = 1; poll <= 2; ++poll) {
        PushMotion(window, 100, 50);
        PushWheel(window, 1.0f);
        Mouse.Update();
        EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaX, 0.0);
        EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 0.0);
        EXPECT_NEAR(Mouse.m_State.dAccumX, poll * 100 * 0.4 * 0.01, 1e-6);
        EXPECT_NEAR(Mouse.m_State.dAccumY, poll * 50 * 0.4 * 0.01, 1e-6);
        EXPECT_NEAR(Mouse.m_State.dAccumWheel, poll * 120 * 0.4 * 0.01, 1e-6);
    }
    Panel.bPanoramicScreen = 0;
    MainGame.dwMouseSettleCounter = 2;
    PushMotion(window, 100, 50);
    Mouse.Update();
    EXPECT_NEAR(Mouse.m_State.dAccumX, 3 * 100 * 0.4 * 0.01, 1e-6);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dAccumY, 0.0);
}

// Buttons in DirectInput order; the first three also land in the key table.
TEST_F(MouseTest, ButtonsMirrorIntoTheKeyTable) {
    PushButton(window, SDL_BUTTON_RIGHT, true);
    Mouse.Update();
    EXPECT_EQ(Mouse.m_State.rgbButtons[1], 1);
    EXPECT_EQ(CmdMgr.m_KeyTable[257], 1);
    EXPECT_EQ(CmdMgr.GetMouseButton(1), 1);

    PushButton(window, SDL_BUTTON_MIDDLE, true);
    PushButton(window, SDL_BUTTON_X1, true);
    PushButton(window, SDL_BUTTON_LEFT, true);
    PushButton(window, SDL_BUTTON_RIGHT, false);
    Mouse.Update();
    EXPECT_EQ(CmdMgr.m_KeyTable[256], 1);
    EXPECT_EQ(CmdMgr.m_KeyTable[257], 0);
    EXPECT_EQ(CmdMgr.m_KeyTable[258], 1);
    EXPECT_EQ(Mouse.m_State.rgbButtons[3], 1);
    EXPECT_EQ(CmdMgr.m_KeyTable[259], 0);
    EXPECT_TRUE(CmdMgr.IsCommandActive(CMD_FIRE));
}

TEST_F(MouseTest, StartOfLevelIgnoresButtonsThenLooking) {
    MainGame.dwLevelFrameCounter = 149;
    PushButton(window, SDL_BUTTON_LEFT, true);
    PushMotion(window, 50, 0);
    Mouse.Update();
    EXPECT_EQ(CmdMgr.m_KeyTable[256], 0);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 0.0);

    MainGame.dwLevelFrameCounter = 199; // buttons count, the view stays put
    PushButton(window, SDL_BUTTON_LEFT, true);
    PushMotion(window, 50, 0);
    Mouse.Update();
    EXPECT_EQ(CmdMgr.m_KeyTable[256], 1);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 0.0);

    MainGame.dwLevelFrameCounter = 200;
    MainGame.dwMouseSettleCounter = 4; // the vertical view is still settling
    PushMotion(window, 50, 50);
    Mouse.Update();
    EXPECT_GT(Mouse.m_State.dYaw, 0.0);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dPitch, 0.0);
}

// Letterboxed views stop the look; a camera looking at an object lets it turn even
// before the level has finished loading.
TEST_F(MouseTest, LetterboxStopsTheLookAndCameraLookAtKeepsIt) {
    struct Case {
        DWORD levelFrame;
        BYTE letterbox;
        BYTE lookAt;
        bool turns;
    } cases[] = {
        {1000, 0, 0, true}, {1000, 1, 0, false}, {180, 0, 0, false}, {180, 0, 1, true}, {1000, 1, 1, true}};
    for (const Case& c : cases) {
        MainGame.dwLevelFrameCounter = c.levelFrame;
        Panel.bPanoramicScreen = c.letterbox;
        Camera.bLookAt = c.lookAt;
        const double yaw = Mouse.m_State.dYaw;
        PushMotion(window, 50, 0);
        Mouse.Update();
        EXPECT_EQ(Mouse.m_State.dYaw != yaw, c.turns)
            << c.levelFrame << " " << int(c.letterbox) << int(c.lookAt);
    }
    Panel.bPanoramicScreen = 0;
    Camera.bLookAt = 0;
}

// The same movement turns the view less with zoom, scope and scope overlay.
TEST_F(MouseTest, ZoomScopeAndStickSlowTheLook) {
    struct Case {
        float zoom;
        bool scope, overlay, stickAltShot;
        double divisor;
    } cases[] = {
        {0.0f, false, false, false, 1.0}, {0.5f, false, false, false, 2.0}, {0.5f, true, false, false, 3.0},
        {0.5f, true, true, false, 5.0},   {0.0f, false, false, true, 3.0},
    };
    for (const Case& c : cases) {
        Bronie.m_fZoomBlend = c.zoom;
        Bronie.m_pActBron = &rifle;
        rifleDsc.Snajper_Celownik = c.scope;
        Panel.bSniperScope = c.overlay;
        Stick.m_bOn = Stick.m_bScoped = c.stickAltShot;
        PushMotion(window, 60, 0);
        Mouse.Update();
        EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaX, 60.0 / c.divisor) << c.divisor;
    }
    Stick.m_bOn = Stick.m_bScoped = 0;
    Panel.bSniperScope = 0;
}

// An overflowing buffer drops the whole poll; the next poll reads again.
TEST_F(MouseTest, OverflowDropsThePoll) {
    for (DWORD i = 0; i <= MOUSE_BUFFER_RECORDS; ++i) PushMotion(window, 1, 0);
    Mouse.Update();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 0.0);
    PushMotion(window, 10, 0);
    Mouse.Update();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dDeltaX, 10.0);
}

// The 2 ms timer is the input tick; it exists even when there is no mouse.
TEST_F(MouseTest, InitSetsTheInputTickAndReleaseEndsIt) {
    Mouse.Release();
    ReleaseDirectInput();
    qvplat::SetFakeTime(5.0);
    Mouse.Init(window.Handle());
    EXPECT_EQ(Mouse.m_pDevice, nullptr);
    MSG msg;
    qvplat::SetFakeTime(5.002);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));

    Mouse.m_State.dYaw = 1.0;
    Mouse.SaveState();
    Mouse.Release();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 0.0);
    qvplat::SetFakeTime(6.0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    Mouse.RestoreState();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 1.0);
}

} // namespace
