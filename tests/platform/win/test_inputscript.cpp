/*
 * Checks that a text script can stand in for a player: its lines become input events that are
 * released as frames are presented. The tests load a script, call NoteFramePresented to move it
 * on, and look at both outlets, the message queue and the DirectInput devices. The loaded script
 * is shared state that also changes how focus events are treated, so both tests clear it.
 */
#include <gtest/gtest.h>

#include "platform/dinput/dinput.h"
#include "platform/win/inputscript.h"
#include "support/InputEvents.h"
#include "support/TempTree.h"

namespace {

using qvtest::TakeAll;

// The script's lines reach the game as real events, each once its frame has come.
TEST(InputScript, LinesPlayThroughTheEventQueueByPresentedFrame) {
    qvtest::TestWindow window;
    // Bad lines are reported on stderr and skipped, while loading still succeeds. Each message
    // names the line number and repeats its text.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(qvplat::test::LoadInputScript(qvtest::Fixture("input/script.txt").c_str()));
    std::string skipped = testing::internal::GetCapturedStderr();
    EXPECT_NE(skipped.find("line 10 skipped: 3 key NOSUCHKEY down"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("line 11 skipped: 3 jump high"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("line 12 skipped: 3 wheel 3e9"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("line 13 skipped: 3 wheel\n"), std::string::npos) << skipped;

    // Lines for frame 0 are due at once, before any frame has been presented.
    std::vector<MSG> taken = TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(taken[0].wParam, WPARAM(VK_RETURN));
    EXPECT_EQ(taken[1].message, UINT(WM_KEYUP));

    IDirectInput8* input = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&input, nullptr),
              DI_OK);
    IDirectInputDevice8* mouse = nullptr;
    input->CreateDevice(GUID_SysMouse, &mouse, nullptr);
    mouse->SetDataFormat(&c_dfDIMouse);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    // The mouse is acquired before the first presented frame so that it can record the later
    // lines. The keyboard is not, because an acquired keyboard would withhold the key messages
    // checked below.
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    // Nothing is due on frame 1. The lines of frame 2 must wait for the second call.
    qvplat::NoteFramePresented();
    EXPECT_TRUE(TakeAll().empty());
    qvplat::NoteFramePresented();
    taken = TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].wParam, WPARAM('W'));
    DIDEVICEOBJECTDATA records[8];
    DWORD count = 8;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    // The same frame feeds both outlets: the key came out as a message, the motion, wheel and
    // button as mouse records. 240 is two wheel notches of 120.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(LONG(records[1].dwData), -4);
    EXPECT_EQ(LONG(records[2].dwData), 240);
    EXPECT_EQ(records[3].dwOfs, DWORD(DIMOFS_BUTTON1));

    qvplat::NoteFramePresented();
    taken = TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].message, UINT(WM_SYSKEYDOWN)); // Alt is held for X

    // Two frames pass before the queue is drained, and the close request still comes out exactly
    // once.
    qvplat::NoteFramePresented();
    qvplat::NoteFramePresented();
    taken = TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, UINT(WM_CLOSE));

    mouse->Release();
    input->Release();
    qvplat::test::ClearInputScript();
}

// With a script loaded, the display's focus changes and its own keys are ignored (another
// window on a shared display took the focus): the keyboard stays acquired and only the
// script's keys count. Without a script the same focus loss takes the keyboard away.
TEST(InputScript, AScriptKeepsTheFocusAndIgnoresTheDisplaysKeys) {
    qvtest::TestWindow window;
    qvtest::TempTree tree;
    // A line gives the frame, the kind of event and its arguments. Frame 0 makes W due without
    // presenting anything.
    tree.Write("script.txt", "0 key W down\n");
    ASSERT_TRUE(qvplat::test::LoadInputScript((tree.Path() / "script.txt").c_str()));
    IDirectInput8* input = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&input, nullptr),
              DI_OK);
    IDirectInputDevice8* keyboard = nullptr;
    input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    // Both events are pushed as the display would send them, not by the script, and neither may
    // reach the keyboard.
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    qvtest::PushKey(window, SDL_SCANCODE_A, true);
    BYTE keys[256] = {};
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_W], 0x80) << "the script's key";
    EXPECT_EQ(keys[DIK_A], 0) << "the display's key";

    // With the script gone the same event counts again, which shows that it was the script that
    // held the focus.
    qvplat::test::ClearInputScript();
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    keyboard->Release();
    input->Release();
}

} // namespace
