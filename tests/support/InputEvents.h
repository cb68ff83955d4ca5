// The game window for input tests, and real SDL events pushed into its queue.
#pragma once

#include <SDL.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/win/messages.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

namespace qvtest {

// Creates the one window (hidden) with a procedure that records every message and
// handles WM_DESTROY by posting the quit message, as the game's procedure does.
// Everything is torn down afterwards, so the next test starts with an empty queue.
class TestWindow {
public:
    TestWindow() {
        qvplat::test::ResetMessageQueue();
        // The list is shared by all windows and has to be emptied before CreateWindowExA, since
        // Proc may already be called during creation.
        Received().clear();
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &TestWindow::Proc;
        cls.lpszClassName = "Quarvel input test";
        RegisterClassExA(&cls);
        window_ = CreateWindowExA(0, cls.lpszClassName, "Quarvel input test", WS_POPUP | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Creation can leave events of its own behind: they are drained first, and the messages
        // that makes are then dropped by the reset.
        qvplat::DrainEvents();
        qvplat::test::ResetMessageQueue();
    }
    ~TestWindow() {
        // A test may have destroyed the window already. The reset comes after this call because
        // WM_DESTROY makes Proc post a quit message, which would otherwise reach the next test.
        if (qvplat::MainWindow()) DestroyWindow(window_);
        qvplat::test::ResetMessageQueue();
        qvplat::UseRealTime();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return window_; }
    Uint32 Id() const { return SDL_GetWindowID(static_cast<SDL_Window*>(qvplat::NativeWindow(window_))); }

    // Static because Proc has no instance to store into; the contents last until the next
    // TestWindow is constructed.
    static std::vector<MSG>& Received() {
        static std::vector<MSG> received;
        return received;
    }

private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Recorded before handling, so WM_DESTROY is listed too; time and point are left zero.
        Received().push_back(MSG{window, message, wParam, lParam, 0, {}});
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
};

// SDL copies the event, so a local one will do. A failed assertion returns from this helper only,
// and the calling test runs on.
inline void PushEvent(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Pushing fills the queue but leaves SDL's own keyboard and modifier state unchanged, so `mod`
// exists only inside this event.
inline void PushKey(const TestWindow& window, SDL_Scancode scancode, bool down, bool repeat = false,
                    Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window.Id();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    PushEvent(event);
}

inline void PushWindowEvent(const TestWindow& window, SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window.Id();
    event.window.event = id;
    PushEvent(event);
}

// Only the relative motion is set; the absolute position stays 0, 0.
inline void PushMotion(const TestWindow& window, int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window.Id();
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    PushEvent(event);
}

inline void PushButton(const TestWindow& window, Uint8 sdlButton, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window.Id();
    event.button.button = sdlButton;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    PushEvent(event);
}

inline void PushWheel(const TestWindow& window, float notches, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window.Id();
    // The whole part is cut toward zero: 0.5 notches give y 0 with preciseY 0.5, and -1.5 give y
    // -1. Flipping changes the direction field, not the sign.
    event.wheel.y = int(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    PushEvent(event);
}

// Every message waiting now (at most 64), in order.
inline std::vector<MSG> TakeAll() {
    // The size is tested before peeking, so a 65th message stays queued, and a queue that keeps
    // refilling cannot hang the test.
    std::vector<MSG> taken;
    MSG msg;
    while (taken.size() < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) taken.push_back(msg);
    return taken;
}

} // namespace qvtest
