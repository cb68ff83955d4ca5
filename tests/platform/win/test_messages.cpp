/*
 * Checks how SDL events, timers, signals and posted messages come out of the Win32-style message
 * queue: their kind, order and parameters. Each test opens a window, feeds the queue, then drains
 * it with TakeAll or takes single messages with PeekMessageA or GetMessageA. Timers run on the
 * fake clock, which must be set before SetTimer because the first tick is counted from that
 * moment. The last test adds a DirectInput keyboard, because acquiring it stops key messages.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/dinput/dinput.h"
#include "support/InputEvents.h"

namespace {

using qvtest::PushKey;
using qvtest::TakeAll;
using qvtest::TestWindow;

// Reduces messages to their kinds, in order, so a whole sequence can be compared in one check.
std::vector<UINT> Kinds(const std::vector<MSG>& messages) {
    std::vector<UINT> kinds;
    for (const MSG& msg : messages) kinds.push_back(msg.message);
    return kinds;
}

TEST(MessagePump, QueuedKeyAndDueTickComeOutAsKeyTimerThenNothing) {
    TestWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    qvplat::SetFakeTime(10.0);
    // The timer's id is 0, yet success must answer a value other than 0, since 0 means failure.
    ASSERT_NE(SetTimer(window.Handle(), 0, 2, nullptr), 0u);
    PushKey(window, SDL_SCANCODE_W, true);
    // Exactly one period of 2 ms has passed, so the tick is due. The key still comes out ahead of
    // it, because timer messages yield to input.
    qvplat::SetFakeTime(10.002);

    std::vector<MSG> taken = TakeAll();
    ASSERT_EQ(Kinds(taken), (std::vector<UINT>{WM_KEYDOWN, WM_TIMER}));
    EXPECT_EQ(taken[0].wParam, WPARAM('W'));
    EXPECT_EQ(taken[0].hwnd, window.Handle());
    // For WM_TIMER this is the timer's id, here 0.
    EXPECT_EQ(taken[1].wParam, 0u);
    EXPECT_EQ(taken[1].hwnd, window.Handle());
}

TEST(MessagePump, TimerTicksAreCoalescedAndNeverEarly) {
    TestWindow window;
    qvplat::SetFakeTime(0.0);
    SetTimer(window.Handle(), 0, 2, nullptr);
    MSG msg;
    // 1.9 ms is just short of the 2 ms period.
    qvplat::SetFakeTime(0.0019);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    qvplat::SetFakeTime(0.0045); // two periods elapsed: one tick
    EXPECT_EQ(Kinds(TakeAll()), std::vector<UINT>{WM_TIMER});
    // The last tick was taken at 4.5 ms, so the next is due at 6.5 ms. A timer on a fixed grid
    // would already have fired at 6 ms, and this check would catch it.
    qvplat::SetFakeTime(0.0064); // next one is due a period after the last was taken
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    qvplat::SetFakeTime(0.0065);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(Kinds(TakeAll()), std::vector<UINT>{WM_TIMER}); // peeking did not consume it

    EXPECT_TRUE(KillTimer(window.Handle(), 0));
    // Far more than a period has passed, so a timer that was still alive would tick here.
    qvplat::SetFakeTime(1.0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

struct KeyCase {
    SDL_Scancode scancode;
    WPARAM vk;
};

// The keys the console and the menu compare, and the function and pad keys.
TEST(MessagePump, KeyEventsCarryVirtualKeyCodes) {
    // Left Shift and right Ctrl are expected as the plain VK_SHIFT (0x10) and VK_CONTROL (0x11):
    // key messages do not tell the sides apart. Letters and digits use their ASCII codes.
    const KeyCase cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09},    {SDL_SCANCODE_RETURN, 0x0D},
        {SDL_SCANCODE_ESCAPE, 0x1B},    {SDL_SCANCODE_SPACE, 0x20},  {SDL_SCANCODE_LEFT, 0x25},
        {SDL_SCANCODE_UP, 0x26},        {SDL_SCANCODE_RIGHT, 0x27},  {SDL_SCANCODE_DOWN, 0x28},
        {SDL_SCANCODE_DELETE, 0x2E},    {SDL_SCANCODE_0, '0'},       {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_Z, 'Z'},       {SDL_SCANCODE_F1, 0x70},
        {SDL_SCANCODE_F8, 0x77},        {SDL_SCANCODE_F12, 0x7B},    {SDL_SCANCODE_KP_0, 0x60},
        {SDL_SCANCODE_KP_9, 0x69},      {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RCTRL, 0x11},
        {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_GRAVE, 0xC0},
        {SDL_SCANCODE_BACKSLASH, 0xDC},
    };
    TestWindow window;
    for (const KeyCase& key : cases) {
        PushKey(window, key.scancode, true);
        PushKey(window, key.scancode, false);
        std::vector<MSG> taken = TakeAll();
        ASSERT_EQ(Kinds(taken), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}))
            << SDL_GetScancodeName(key.scancode);
        EXPECT_EQ(taken[0].wParam, key.vk) << SDL_GetScancodeName(key.scancode);
        EXPECT_EQ(taken[1].wParam, key.vk);
        // Bit 31 of lParam is the transition state: 0 while the key goes down, 1 when it comes up.
        EXPECT_EQ(taken[0].lParam >> 31 & 1, 0);
        EXPECT_EQ(taken[1].lParam >> 31 & 1, 1);
    }
}

TEST(MessagePump, RepeatsRepeatKeyDownAndAltKeysAreSystemKeys) {
    TestWindow window;
    PushKey(window, SDL_SCANCODE_W, true);
    PushKey(window, SDL_SCANCODE_W, true, true);
    PushKey(window, SDL_SCANCODE_W, false);
    PushKey(window, SDL_SCANCODE_LALT, true, false, KMOD_LALT);
    PushKey(window, SDL_SCANCODE_X, true, false, KMOD_LALT);
    PushKey(window, SDL_SCANCODE_X, false, false, KMOD_LALT);
    // Alt's release is pushed without the Alt modifier and must still be a system key message. F10
    // below is one without Alt being held at all.
    PushKey(window, SDL_SCANCODE_LALT, false);
    PushKey(window, SDL_SCANCODE_F10, true);
    std::vector<MSG> taken = TakeAll();
    EXPECT_EQ(Kinds(taken), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYDOWN,
                                               WM_SYSKEYUP, WM_SYSKEYUP, WM_SYSKEYDOWN}));
    // Stops the test before the indexed checks below if the count is wrong.
    ASSERT_EQ(taken.size(), 8u);
    EXPECT_EQ(taken[1].lParam >> 30 & 1, 1); // the repeat says the key was down
    EXPECT_EQ(taken[4].wParam, WPARAM('X'));
    EXPECT_EQ(taken[7].wParam, WPARAM(VK_F10));
}

TEST(MessagePump, ClosingTheWindowEndsThePumpWithQuit) {
    TestWindow window;
    // The window's own close event and SDL's quit both arrive, but the program must see one
    // WM_CLOSE only.
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    qvtest::PushEvent(SDL_Event{SDL_QUIT}); // SDL's own quit for the last window: the same request

    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_CLOSE));
    DispatchMessageA(&msg); // the default handler destroys the window
    EXPECT_EQ(qvplat::MainWindow(), nullptr);
    // The window procedure got the close and then the destroy, which shows that the default
    // handler did the destroying.
    EXPECT_EQ(Kinds(TestWindow::Received()), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));

    // GetMessageA answers FALSE for WM_QUIT, which is what ends a normal message loop. The message
    // is still filled in, and wParam carries the exit code.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
    // Nothing is left, so the second close event was merged and did not turn up late.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessagePump, InterruptBecomesACloseRequest) {
    TestWindow window;
    // A quit that comes without a window close event must still reach the window as WM_CLOSE.
    qvtest::PushEvent(SDL_Event{SDL_QUIT});
    EXPECT_EQ(Kinds(TakeAll()), std::vector<UINT>{WM_CLOSE});
}

// A frame looks for a close request (a caught SIGTERM here) before drawing, without
// taking it: the loop takes it next.
TEST(MessagePump, ACaughtSignalIsSeenAsACloseRequestBeforeItIsTaken) {
    TestWindow window;
    EXPECT_FALSE(qvplat::CloseRequested());
    struct sigaction current {};
    // With no new action given, sigaction only reads the current one. If the handler were the
    // default, raising the signal would kill the test process, so the check below has to stop
    // first.
    sigaction(SIGTERM, nullptr, &current);
    ASSERT_NE(current.sa_handler, SIG_DFL) << "SDL catches the signal";
    std::raise(SIGTERM);
    EXPECT_TRUE(qvplat::CloseRequested());
    EXPECT_TRUE(qvplat::CloseRequested()) << "looking takes nothing";
    // The signal gives one close message, and taking it ends the request.
    EXPECT_EQ(Kinds(TakeAll()), std::vector<UINT>{WM_CLOSE});
    EXPECT_FALSE(qvplat::CloseRequested());
}

TEST(MessagePump, PaintStaysUntilValidatedAndPostedMessagesKeepOrder) {
    TestWindow window;
    // The expose event is pushed first but comes out last, because paint messages wait until the
    // queue holds nothing else.
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_EXPOSED);
    PostMessageA(window.Handle(), WM_APP + 1, 7, 0);
    PostMessageA(window.Handle(), WM_COMMAND, 8, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_APP + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_COMMAND));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    // Removing a paint message does not take it away for good: it comes back while the window
    // still has an area to paint.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    PAINTSTRUCT paint;
    // BeginPaint marks the window as painted, and only then does the queue run dry.
    EXPECT_NE(BeginPaint(window.Handle(), &paint), nullptr);
    EXPECT_TRUE(EndPaint(window.Handle(), &paint));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// While the game reads the keyboard through DirectInput no key message is made; the
// key that was down then stays silent until it is pressed anew.
TEST(MessagePump, KeysAreWithheldWhileTheKeyboardIsAcquired) {
    TestWindow window;
    IDirectInput8* input = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&input, nullptr),
              DI_OK);
    IDirectInputDevice8* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    // From here key events go to the device state only. The queue stays empty while the state
    // array shows Escape down.
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    PushKey(window, SDL_SCANCODE_ESCAPE, true);
    EXPECT_TRUE(TakeAll().empty());
    BYTE keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_ESCAPE], 0x80);

    keyboard->Unacquire(); // the menu opens and takes keys as messages
    // Escape was already down when the keyboard was given up. Its repeat and release must both
    // stay silent, or the menu would react to the very key press that opened it.
    PushKey(window, SDL_SCANCODE_ESCAPE, true, true);
    PushKey(window, SDL_SCANCODE_ESCAPE, false);
    EXPECT_TRUE(TakeAll().empty());
    // The release ended the silence, so a new press makes a message again.
    PushKey(window, SDL_SCANCODE_ESCAPE, true);
    EXPECT_EQ(Kinds(TakeAll()), std::vector<UINT>{WM_KEYDOWN});

    keyboard->Release();
    input->Release();
    // Both references are back, so nothing in the layer may still hold the device or the
    // interface.
    EXPECT_EQ(qvplat::test::LiveInputObjects(), 0);
}

} // namespace
