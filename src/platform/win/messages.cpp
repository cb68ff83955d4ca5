/*
 * Runs a Win32-style message loop on top of SDL. PeekMessageA first drains SDL through
 * TranslateEvent, which feeds the DirectInput layer and appends messages for keys, close requests
 * and, when switched on, the pointer. It then offers the caller a posted message, the quit, a
 * paint or a timer, in that order; only posted messages are stored, the rest are built on demand
 * from flags and timer entries in g_queue. GetMessageA repeats that peek until something comes,
 * and DispatchMessageA passes the result to a timer callback or the window procedure. g_queue has
 * no lock, so all of this belongs on one thread.
 */
#include "platform/win/messages.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/dinput/input_events.h"
#include "platform/dinput/keytable.h"
#include "platform/win/inputscript.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

namespace {

// Window and id together identify a timer. Times are in seconds, with nextDue on the ClockSeconds
// scale; a null callback sends the tick to the window procedure.
struct TimerEntry {
    HWND window;
    UINT_PTR id;
    double period;
    double nextDue;
    TIMERPROC callback;
};

struct QueueState {
    std::deque<MSG> posted;
    std::vector<TimerEntry> timers;
    // A flag rather than a queued message, so the quit waits behind posted messages, and a second
    // PostQuitMessage only replaces the code.
    bool quitPosted = false;
    int quitCode = 0;
    // One flag for any number of expose events, so they merge into a single paint.
    bool paintPending = false;
    // The window counts as focused from its creation until a focus-lost event, as a
    // freshly created Windows window is the foreground window.
    bool focused = true;
    bool minimized = false;
    bool pointerMessages = false;
    // Keys pressed while the DirectInput keyboard held the keys: their repeats and
    // their release never become messages.
    std::array<bool, SDL_NUM_SCANCODES> withheld{};
};

QueueState g_queue;

// The pt field stays zero; pointer messages carry their position in lParam.
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    return msg;
}

// Zero for both limits means no filter; otherwise both ends are included.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// A null window accepts messages for any window, including those posted with no window. A given
// window never matches the latter.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    return (!window || msg.hwnd == window) && InRange(msg.message, filterMin, filterMax);
}

void SetFocusState(bool focused) {
    // Listeners hear only real changes, so repeated focus events cost nothing.
    if (focused == g_queue.focused) return;
    g_queue.focused = focused;
    // No withheld mark outlives the focus under which it was set.
    if (!focused) g_queue.withheld.fill(false);
    qvplat::input::OnFocusChanged(focused);
    qvplat::NotifyDeviceFocus(focused, g_queue.minimized);
}

// A close request (window button, SIGINT, SIGTERM) asks the window once; with no
// window there is nobody to ask and the program simply quits.
bool ClosePosted(HWND window) {
    return std::any_of(g_queue.posted.begin(), g_queue.posted.end(),
                       [&](const MSG& msg) { return msg.hwnd == window && msg.message == WM_CLOSE; });
}

void RequestClose() {
    HWND window = qvplat::MainWindow();
    if (!window) {
        PostQuitMessage(0);
        return;
    }
    // By default SDL sends both a window close event and a quit when the last window is closed;
    // this check turns the pair into one WM_CLOSE. After that message is taken, a new request
    // queues another.
    if (!ClosePosted(window)) g_queue.posted.push_back(MakeMessage(window, WM_CLOSE, 0, 0));
}

// Returns true when the key must not become a message, and keeps the per-key marks, so it has to
// see each press and release. Say Return goes down while the keyboard is acquired and the game
// then lets the keyboard go: the repeats are still held back by the mark, the release is held back
// and clears it, and the next press gets through as usual.
bool Withhold(const SDL_KeyboardEvent& key) {
    bool& withheld = g_queue.withheld[key.keysym.scancode];
    bool acquired = qvplat::input::KeyboardAcquired();
    if (key.type == SDL_KEYDOWN) {
        if (acquired) withheld = true;
        return acquired || (withheld && key.repeat);
    }
    bool wasWithheld = withheld;
    withheld = false;
    // While the keyboard is acquired, a release is held back even if its press came before and did
    // become a message.
    return acquired || wasWithheld;
}

void QueueKey(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    // The input layer is told of the key first, whether or not a message follows.
    qvplat::input::OnKey(key.keysym.scancode, down);
    HWND window = qvplat::MainWindow();
    int vk = qvplat::VirtualKeyOf(key.keysym.scancode, key.keysym.sym);
    // Withhold stands first in the test so that its marks are updated even with no window or no
    // virtual-key code.
    if (Withhold(key) || !window || !vk) return;

    // Ctrl with Alt does not count as Alt, since on Windows that pair stands for AltGr, which
    // types characters.
    bool altHeld = (key.keysym.mod & KMOD_ALT) && !(key.keysym.mod & KMOD_CTRL);
    // Alt and F10 are system keys by themselves. The test on VK_MENU also covers the release of
    // Alt, when the modifier bit may already be gone.
    bool system = altHeld || vk == VK_MENU || vk == VK_F10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Win32 key data: repeat count, scan code, context (Alt), previous state, transition.
    LPARAM data = 1 | (LPARAM(qvplat::DikFromScancode(key.keysym.scancode)) << 16);
    if (altHeld) data |= LPARAM(1) << 29;
    // A key being released was down before, so the previous-state bit is set for it as for a
    // repeat. With scan code 0x11 and no Alt, the first press gives 0x00110001, a repeat
    // 0x40110001 and the release 0xC0110001.
    if (!down || key.repeat) data |= LPARAM(1) << 30;
    if (!down) data |= LPARAM(1) << 31;
    g_queue.posted.push_back(MakeMessage(window, message, WPARAM(vk), data));
}

bool IsMainWindowEvent(const SDL_WindowEvent& event) {
    auto* sdl = static_cast<SDL_Window*>(qvplat::NativeWindow(qvplat::MainWindow()));
    return sdl && event.windowID == SDL_GetWindowID(sdl);
}

void NoteWindowEvent(const SDL_WindowEvent& event) {
    // Events of other windows, or of one already destroyed, are dropped here.
    if (!IsMainWindowEvent(event)) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        RequestClose();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetFocusState(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetFocusState(false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        g_queue.minimized = true;
        // Minimizing leaves the focus state alone; that changes only with its own events.
        qvplat::NotifyDeviceFocus(g_queue.focused, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    // A minimized window can come back maximized, so either event ends the minimized state.
    case SDL_WINDOWEVENT_MAXIMIZED:
        g_queue.minimized = false;
        qvplat::NotifyDeviceFocus(g_queue.focused, false);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        g_queue.paintPending = true;
        break;
    default:
        break;
    }
}

// Client pixels of a mouse event on the main window, as a message's lParam.
void QueuePointer(Uint32 windowId, UINT message, int x, int y) {
    HWND window = qvplat::MainWindow();
    auto* sdl = static_cast<SDL_Window*>(qvplat::NativeWindow(window));
    if (!g_queue.pointerMessages || !sdl || windowId != SDL_GetWindowID(sdl)) return;
    // Each coordinate keeps 16 bits: x 300, y 200 packs to 0x00C8012C. A negative x such as -5 is
    // stored as 0xFFFB, and GET_X_LPARAM restores the sign.
    g_queue.posted.push_back(MakeMessage(window, message, 0, MAKELPARAM(x, y)));
}

// Both the display's events and the script's lines come through here, so they have the same
// effect.
void TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        RequestClose();
        break;
    case SDL_WINDOWEVENT:
        NoteWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        QueueKey(event.key);
        break;
    case SDL_MOUSEMOTION:
        qvplat::input::OnMouseMotion(event.motion.xrel, event.motion.yrel);
        // The input layer gets the relative movement, the message the absolute position.
        QueuePointer(event.motion.windowID, WM_MOUSEMOVE, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        qvplat::input::OnMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
        // The other buttons have no message and reach only the input layer.
        if (event.button.button == SDL_BUTTON_LEFT)
            QueuePointer(event.button.windowID,
                         event.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP, event.button.x,
                         event.button.y);
        break;
    case SDL_MOUSEWHEEL:
        qvplat::input::OnMouseWheel(event.wheel.preciseY, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
        break;
    default:
        break;
    }
}

// Keys, mouse and focus changes coming from the display rather than from the input script.
bool IsDisplayInput(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return true;
    case SDL_WINDOWEVENT:
        // Other window events, such as close, minimize and expose, still get through while a
        // script is loaded.
        return event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
               event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_TAKE_FOCUS;
    default:
        return false;
    }
}

bool TakePosted(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    // Takes the oldest match, so a narrow filter can pull a message out ahead of earlier ones; the
    // rest keep their order.
    auto it = std::find_if(g_queue.posted.begin(), g_queue.posted.end(),
                           [&](const MSG& m) { return Matches(m, window, filterMin, filterMax); });
    if (it == g_queue.posted.end()) return false;
    *msg = *it;
    if (remove) g_queue.posted.erase(it);
    return true;
}

// WM_QUIT comes whatever the filters say, once nothing else is queued for the caller.
bool TakeQuit(MSG* msg, bool remove) {
    if (!g_queue.quitPosted) return false;
    *msg = MakeMessage(nullptr, WM_QUIT, WPARAM(g_queue.quitCode), 0);
    if (remove) g_queue.quitPosted = false;
    return true;
}

// WM_PAINT stays until BeginPaint (or the default handler) validates the window.
bool TakePaint(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    HWND main = qvplat::MainWindow();
    // A caller that never validates the window gets WM_PAINT on each peek that finds nothing
    // posted, and timers, which are tried later, do not get a turn.
    if (!g_queue.paintPending || !main || (window && window != main) ||
        !InRange(WM_PAINT, filterMin, filterMax))
        return false;
    *msg = MakeMessage(main, WM_PAINT, 0, 0);
    return true;
}

// The tick: one WM_TIMER for a timer whose period has passed; the next is due one
// period after this one is taken, however many periods went by.
bool TakeTimer(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
    double now = qvplat::ClockSeconds();
    TimerEntry* due = nullptr;
    // Picks the most overdue timer, so a short period cannot starve a long one. On a tie the one
    // set first wins.
    for (TimerEntry& timer : g_queue.timers)
        if ((!window || timer.window == window) && timer.nextDue <= now &&
            (!due || timer.nextDue < due->nextDue))
            due = &timer;
    if (!due) return false;
    *msg =
        MakeMessage(due->window, WM_TIMER, due->id, LPARAM(reinterpret_cast<std::intptr_t>(due->callback)));
    // A timer of 0.05 s due at 1.00 but taken at 1.17 is next due at 1.22. A peek without removal
    // leaves nextDue alone and so reports the same tick again.
    if (remove) due->nextDue = now + due->period;
    return true;
}

// Looks at all timers, whatever filter the caller uses. The wait is at most 0.1 s, and an overdue
// timer, whose difference is zero or negative, gives 0.001 s.
double SecondsUntilNextTimer() {
    double next = 0.1;
    double now = qvplat::ClockSeconds();
    for (const TimerEntry& timer : g_queue.timers) next = std::min(next, timer.nextDue - now);
    return std::max(next, 0.001);
}

} // namespace

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    qvplat::DrainEvents();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    // The || chain stops at the first source that has something, which is what sets the priority.
    bool found = TakePosted(msg, window, filterMin, filterMax, remove) || TakeQuit(msg, remove) ||
                 TakePaint(msg, window, filterMin, filterMax) ||
                 TakeTimer(msg, window, filterMin, filterMax, remove);
    // A peek that only looks must not move the frame clock, and neither must one that found a
    // message.
    if (!found && remove) qvplat::AdvanceFrameClock(); // the main loop runs a frame now
    return found ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) {
        // Adding 0.5 rounds to the nearest millisecond: 0.0166 s becomes 17, not 16.
        int waitMs = int(SecondsUntilNextTimer() * 1000.0 + 0.5);
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, std::max(waitMs, 1));
        else
            Sleep(DWORD(std::max(waitMs, 1)));
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// No character messages are made from key messages; callers see virtual-key codes only.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // TakeTimer put the callback's address in lParam. Such a tick goes straight to the callback
    // and skips the window procedure, while one with a zero lParam is sent on like any other
    // message.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto callback = reinterpret_cast<TIMERPROC>(msg->lParam);
        callback(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Calls the procedure at once, past the queue, so it overtakes messages already posted. Without a
// procedure the result is 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = qvplat::WindowProcOf(window);
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        // A window procedure that wants to refuse or delay closing has to handle WM_CLOSE itself
        // and not pass it on to here.
        DestroyWindow(window);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Nothing is drawn; BeginPaint is called for its side effect of clearing paintPending,
        // without which WM_PAINT would keep coming back.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        break;
    }
    default:
        break;
    }
    return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null is allowed and gives a message that only a peek with a null window can take.
    if (window && window != qvplat::MainWindow()) return FALSE;
    g_queue.posted.push_back(MakeMessage(window, message, wParam, lParam));
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    g_queue.quitPosted = true;
    g_queue.quitCode = exitCode;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint || window != qvplat::MainWindow() || !window) return nullptr;
    *paint = PAINTSTRUCT{};
    // The device context is just the window handle in another type.
    paint->hdc = reinterpret_cast<HDC>(window);
    int w = 0, h = 0;
    qvplat::GetDrawableSize(window, &w, &h);
    // No partial regions are tracked, so the paint rectangle is the full drawable area.
    paint->rcPaint = RECT{0, 0, w, h};
    // Cleared before the caller draws, so an expose noted while it paints leads to another
    // WM_PAINT.
    g_queue.paintPending = false;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    return window && paint ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
    if (window && window != qvplat::MainWindow()) return 0;
    // A period of 0 is raised to 1 ms; 100 ms becomes 0.1 s, with the first tick one full period
    // from now.
    double period = std::max(milliseconds, 1u) / 1000.0;
    TimerEntry entry{window, id, period, qvplat::ClockSeconds() + period, callback};
    for (TimerEntry& timer : g_queue.timers) {
        if (timer.window == window && timer.id == id) {
            // Setting the same window and id again replaces the period and callback and restarts
            // the wait, so there are no duplicates.
            timer = entry;
            // Zero means failure to the caller, so a timer with id 0 reports 1.
            return id ? id : 1;
        }
    }
    g_queue.timers.push_back(entry);
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& timers = g_queue.timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const TimerEntry& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) return FALSE;
    // Ticks are never queued by the timer itself, so removing the entry leaves none waiting.
    timers.erase(it);
    return TRUE;
}

namespace qvplat {

void DrainEvents() {
    // Until SDL's event system is running, the script is not loaded either.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    LoadInputScriptFromEnvironment();
    // Read after the load above, so the very first drain already ignores the display's input.
    const bool scripted = InputScriptLoaded();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (!scripted || !IsDisplayInput(event)) TranslateEvent(event);
    // Runs on each drain, so a script line can come due even when the display sent nothing.
    PlayDueInputLines(TranslateEvent);
}

bool CloseRequested() {
    // A request already translated is in the queue; one SDL still holds is looked for below.
    if (ClosePosted(MainWindow())) return true;
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_PumpEvents(); // turns a caught signal into its quit event
    SDL_Event event;
    // Peeking leaves the quit event in SDL's queue for the next drain to translate.
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

void ForgetWindow(HWND window) {
    if (!window) return;
    auto& posted = g_queue.posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                 posted.end());
    auto& timers = g_queue.timers;
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.window == window; }),
        timers.end());
    // Back to the starting values, so the next window counts as focused and not minimized. A
    // posted quit is left in place, so one posted while the window is destroyed still arrives.
    g_queue.paintPending = false;
    g_queue.minimized = false;
    g_queue.focused = true;
    g_queue.withheld.fill(false);
}

void SetPointerMessages(bool on) {
    g_queue.pointerMessages = on;
}

bool WindowHasFocus() {
    // The focused flag starts out true, so the window test is what makes this false before there
    // is one.
    return MainWindow() && g_queue.focused;
}

bool IsMinimized() {
    return MainWindow() && g_queue.minimized;
}

int VirtualKeyOf(int sdlScancode, int sdlKeycode) {
    // Letters follow the layout; a layout without Latin letters keeps the key's position.
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return sdlKeycode - 'a' + 'A';
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
        return 'A' + (sdlScancode - SDL_SCANCODE_A);
    // SDL orders its codes 1 to 9 and then 0, on the keypad as well, so both zeros need their own
    // case. Keypad 5 gives VK_NUMPAD0 + 1 + 4, which is 0x65.
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9)
        return '1' + (sdlScancode - SDL_SCANCODE_1);
    if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F12)
        return VK_F1 + (sdlScancode - SDL_SCANCODE_F1);
    if (sdlScancode >= SDL_SCANCODE_KP_1 && sdlScancode <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sdlScancode - SDL_SCANCODE_KP_1);
    switch (sdlScancode) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_KP_0:
        return VK_NUMPAD0;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    // Left and right modifiers share one code here; the input layer still gets the separate
    // scancodes.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    // Punctuation by position (US layout), so the console's open and close keys agree.
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    default:
        // QueueKey makes no message for a key with code 0.
        return 0;
    }
}

} // namespace qvplat

namespace qvplat::test {

void SetWindowFocus(bool focused) {
    SetFocusState(focused);
}

void ResetMessageQueue() {
    // Drained first so that events still pending in SDL are thrown away with the queue instead of
    // turning up in the next test.
    DrainEvents();
    g_queue = QueueState{};
}

} // namespace qvplat::test
