// Device loss and reset through the focus manager, driven by window focus.
#include <algorithm>
#include <string>
#include <vector>

#include "D3DAppFixture.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "engine/Env.h"
#include "game/Menu.h"
#include "engine/CallLog.h"
#include "platform/win/window.h"
#include "render/AutoMap.h"
#include "render/RenderOccluder.h"

namespace {

// Each test starts a device, changes the focus or device state and runs single passes of
// CheckState. A true result means the frame may be drawn; false means the device is lost, or was
// reset or failed to reset in this pass.
class FocusMgrTest : public qvtest::D3DAppTest {
protected:
    // A pass of the main loop's focus check, with its console lines.
    bool Check(std::string* lines = nullptr) {
        // The tail is made before the check, so Take returns the lines of this pass only.
        qvtest::ConsoleTail console(*tree);
        bool ok = FocusMgr.CheckState();
        if (lines) *lines = console.Take();
        return ok;
    }
};

TEST_F(FocusMgrTest, SwitchingAwayAndBackResetsAndTheNextFrameDraws) {
    ASSERT_TRUE(StartDevice());
    // The fog colour is saved at the loss and put back after the reset. The different colour set
    // in between shows that the saved one wins.
    Environment.SetFogColor(0xFF445566, 0);
    EXPECT_TRUE(Check());
    IDirect3DSurface9* backBefore = g_pBackBuffer;
    ASSERT_NE(backBefore, nullptr);

    qvplat::test::SetWindowFocus(false); // full screen: the device is lost
    std::string lost;
    EXPECT_FALSE(Check(&lost));
    EXPECT_EQ(lost, "Focus lost\n");
    EXPECT_EQ(FocusMgr.m_bOnFocus, 0);
    EXPECT_EQ(FocusMgr.m_dwSavedFogColor, 0xFF445566u);
    EXPECT_FALSE(Check(&lost)) << "still lost";
    EXPECT_EQ(lost, "") << "the loss is handled once";
    Environment.SetFogColor(0xFF000000, 0); // the world changes it meanwhile

    qvplat::test::SetWindowFocus(true);
    std::string lines;
    EXPECT_FALSE(Check(&lines)) << "the pass that resets draws nothing";
    EXPECT_NE(lines.find("hr==D3DERR_DEVICENOTRESET, trying to gain focus"), std::string::npos);
    EXPECT_NE(lines.find("Focus gained"), std::string::npos);
    EXPECT_EQ(FocusMgr.m_bOnFocus, 1);
    DWORD fog = 0;
    Environment.GetFogColor(&fog, 0);
    EXPECT_EQ(fog, 0xFF445566u);
    ASSERT_NE(g_pBackBuffer, nullptr);
    ASSERT_NE(FontMgr.m_pFonts[0], nullptr) << "fonts survive the reset";

    EXPECT_TRUE(Check());
    Engine.bWorldLoaded = 1;
    g_D3DMain.Render();
    // With a world loaded, the rendered frame has the restored fog colour in its first pixel. The
    // mask drops the alpha byte.
    EXPECT_EQ(BackBufferPixels()[0] & 0xFFFFFF, 0x445566u);
    // The fonts were put into their lost state for the reset (else it is refused) and
    // back: they draw again.
    FontMgr.SelectFont(0);
    FontMgr.DrawText("MMMM", 100.0f, 100.0f, 0xFFFFFFFF, false, false);
    auto pixels = BackBufferPixels();
    // Any pixel that differs from the fog colour must come from the text just drawn.
    EXPECT_NE(std::count_if(pixels.begin(), pixels.end(),
                            [](std::uint32_t p) { return (p & 0xFFFFFF) != 0x445566; }),
              0);
}

// The look angles survive a loss and reset; a reset without a loss seen puts back the
// angles saved at the last loss.
TEST_F(FocusMgrTest, LookAnglesAreThoseSavedAtTheLoss) {
    InitDirectInput();
    ASSERT_TRUE(StartDevice());
    ASSERT_NE(Mouse.m_pDevice, nullptr);
    Mouse.m_State.dYaw = 1.25;
    Mouse.m_State.dPitch = -0.5;
    qvplat::test::SetWindowFocus(false);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Mouse.m_pDevice, nullptr) << "the mouse is released while the device is lost";
    qvplat::test::SetWindowFocus(true);
    EXPECT_FALSE(Check());
    ASSERT_EQ(FocusMgr.m_bOnFocus, 1);
    EXPECT_NE(Mouse.m_pDevice, nullptr);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 1.25);
    EXPECT_DOUBLE_EQ(Mouse.m_State.dPitch, -0.5);

    Mouse.m_State.dYaw = 3.0;
    // The device state is set directly while the window keeps its focus, so no loss pass runs and
    // the yaw of 3.0 is never saved. The reset then restores the older 1.25.
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::NotReset);
    EXPECT_FALSE(Check());
    EXPECT_DOUBLE_EQ(Mouse.m_State.dYaw, 1.25) << "no loss seen: the state of the last loss";
    ShutDown();
    ReleaseDirectInput();
}

// The keyboard is let go at the loss unless the console is open, and taken again after
// the reset unless the console or the menu is open.
TEST_F(FocusMgrTest, KeyboardAcrossAResetWithTheConsoleOrTheMenuOpen) {
    struct Case {
        BYTE console, menu;
        bool heldWhileLost, heldAfterReset;
    } cases[] = {
        {0, 0, false, true},
        {0, 1, false, false},
        {1, 0, true, true},
    };
    InitDirectInput();
    ASSERT_TRUE(StartDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.console) + " " + std::to_string(c.menu));
        // Each round starts with the keyboard held, since the menu case ends without it.
        Engine.AcquireInput();
        ASSERT_EQ(CmdMgr.m_bAcquired, 1);
        Console.m_bVisible = c.console;
        Menu.m_bOn = c.menu;
        qvplat::test::SetWindowFocus(false);
        EXPECT_FALSE(Check());
        EXPECT_EQ(CmdMgr.m_bAcquired != 0, c.heldWhileLost);
        qvplat::test::SetWindowFocus(true);
        EXPECT_FALSE(Check());
        ASSERT_EQ(FocusMgr.m_bOnFocus, 1);
        // In the console case the keyboard is held here because it was never let go, not because
        // it was taken again. In the menu case it was released at the loss and stays released.
        EXPECT_EQ(CmdMgr.m_bAcquired != 0, c.heldAfterReset);
        EXPECT_EQ(CmdMgr.m_pKeyboard != nullptr, c.heldAfterReset);
        Console.m_bVisible = 0;
        Menu.m_bOn = 0;
    }
    Engine.UnacquireInput();
    ShutDown();
    ReleaseDirectInput();
}

TEST_F(FocusMgrTest, AFontLeftOutOfTheReleaseOrderMakesTheResetFail) {
    ASSERT_TRUE(StartDevice());
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::NotReset);
    ID3DXFont* extra = nullptr; // a font no manager puts into its lost state
    // A D3DX font keeps device resources until its OnLostDevice is called or it is released, and
    // Direct3D 9 refuses a Reset while such resources exist.
    ASSERT_EQ(
        D3DXCreateFontA(g_pD3DInterface, 12, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, "", &extra),
        D3D_OK);
    std::string lines;
    EXPECT_FALSE(Check(&lines));
    EXPECT_NE(lines.find("Reset failed!\nInvalid call!"), std::string::npos) << lines;
    extra->Release();
    // The failed pass leaves the focus state open to another try, so once the font is gone a plain
    // further pass is enough.
    EXPECT_FALSE(Check(&lines)) << "the next pass releases again and resets";
    EXPECT_NE(lines.find("Focus gained"), std::string::npos) << lines;
}

TEST_F(FocusMgrTest, FailedResetsReportTheirReasonAndAreRetried) {
    ASSERT_TRUE(StartDevice());
    qvplat::test::SetDeviceState(qvplat::test::DeviceState::NotReset);
    IDirect3DTexture9* target = nullptr;
    // A D3DPOOL_DEFAULT texture that is still held makes Reset fail with an invalid call.
    ASSERT_EQ(g_pD3DInterface->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    std::string lines;
    EXPECT_FALSE(Check(&lines));
    EXPECT_NE(lines.find("Reset failed!\nInvalid call!"), std::string::npos) << lines;
    // The back buffer was let go before the reset and is fetched again only after a successful
    // one, so it stays null here.
    EXPECT_EQ(g_pBackBuffer, nullptr);
    target->Release();

    // The texture is gone, so this pass would succeed but for the one failure ordered here. The
    // reason printed follows the error code that Reset returned.
    qvplat::test::FailNext("Reset", 1, E_OUTOFMEMORY);
    EXPECT_FALSE(Check(&lines));
    EXPECT_NE(lines.find("Reset failed!\nOut of memory!"), std::string::npos) << lines;
    EXPECT_EQ(FocusMgr.m_bOnFocus, 0);

    EXPECT_FALSE(Check(&lines));
    EXPECT_NE(lines.find("Focus gained"), std::string::npos);
    EXPECT_TRUE(Check());
}

TEST_F(FocusMgrTest, DeviceOkWhileUnfocusedIsResetOnceMore) {
    ASSERT_TRUE(StartDevice());
    // Only the manager's flag is cleared; the device itself is fine. The pass logs the mismatch,
    // resets and returns false, and the next one returns true.
    FocusMgr.m_bOnFocus = 0;
    std::string lines;
    EXPECT_FALSE(Check(&lines));
    EXPECT_NE(lines.find("*** TestCooperativeLevel()==D3D_OK, but m_bOnFocus==false!"), std::string::npos);
    EXPECT_TRUE(Check());
}

TEST_F(FocusMgrTest, InjectedLossAtAPresent) {
    ::setenv("QV_FAULTS", "DeviceLost@3+2", 1);
    // The fault setting has to be in place before the device starts, since the presents are
    // counted from the first frame.
    qvplat::test::ResetFaults();
    ASSERT_TRUE(StartDevice()); // the first frame is present 1
    // These two frames are presents 2 and 3, and the loss comes with the third. Two passes then
    // find the device lost, the third resets it and the fourth may draw.
    g_D3DMain.Render();
    g_D3DMain.Render();
    EXPECT_FALSE(Check());
    EXPECT_EQ(FocusMgr.m_bOnFocus, 0);
    EXPECT_FALSE(Check());
    EXPECT_FALSE(Check()) << "reset on the pass after the loss ends";
    EXPECT_EQ(FocusMgr.m_bOnFocus, 1);
    EXPECT_TRUE(Check());
    ::unsetenv("QV_FAULTS");
}

} // namespace

// The owners of device resources release theirs before the reset and create them again
// after it, each in its fixed order; a failed reset recreates nothing.
TEST_F(FocusMgrTest, OwnersReleaseAndRecreateInOrder) {
    ASSERT_TRUE(StartDevice());

    // The log is cleared before each phase, so an empty log speaks for that phase alone.
    g_CallLog.clear();
    qvplat::test::SetWindowFocus(false);
    EXPECT_FALSE(Check());
    EXPECT_TRUE(g_CallLog.empty()) << "the effects' lost-device call does nothing to record";

    g_CallLog.clear();
    qvplat::test::SetWindowFocus(true);
    // One Reset is made to fail after the owners have released theirs, which separates the release
    // from the re-creation: the item buffer and the automap must be null now and exist again after
    // the next pass.
    qvplat::test::FailNext("Reset", 1, E_OUTOFMEMORY);
    EXPECT_FALSE(Check());
    EXPECT_TRUE(g_CallLog.empty());
    EXPECT_EQ(RenderOccluder.m_pTarget, nullptr);
    EXPECT_EQ(AutoMap.pTex, nullptr) << "a failed reset recreates nothing";

    g_CallLog.clear();
    EXPECT_FALSE(Check());
    EXPECT_TRUE(g_CallLog.empty()) << "every owner's resources are real: nothing is noted";
    EXPECT_NE(RenderOccluder.m_pTarget, nullptr) << "the item buffer is made again after the reset";
    EXPECT_NE(RenderOccluder.m_pCalculateSurface, nullptr);
    EXPECT_NE(AutoMap.pTex, nullptr) << "the automap is made again after the reset";
    EXPECT_TRUE(Check());
}
