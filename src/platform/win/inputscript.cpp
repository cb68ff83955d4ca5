/*
 * Reads timed input lines from a text file and replays them as SDL events against a count of
 * presented frames. Load turns each text line into a ScriptLine and sorts them by frame into
 * g_script, which also holds the clock, the play position and the modifier keys held.
 * PlayDueInputLines hands the due events to a callback. Addressed fills in the window id, key code
 * and modifiers at that moment rather than at load time, because the window may not exist yet when
 * the file is read. g_script has no lock, so its callers must share one thread.
 */
#include "platform/win/inputscript.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dinput/keytable.h"
#include "platform/win/window.h"

namespace {

struct ScriptLine {
    int frame = 0;
    SDL_Event event{};
};

struct ScriptState {
    std::vector<ScriptLine> lines; // sorted by frame, file order within a frame
    bool loaded = false;
    // Index of the first line not yet played; it only moves forward until the whole state is
    // replaced.
    std::size_t next = 0;
    int frames = 0;
    // Modifier keys the script itself holds down, kept up to date by Addressed as key lines are
    // played.
    Uint16 modifiers = KMOD_NONE;
    // Set once QV_INPUT has been dealt with, even if it was unset or its file could not be read.
    bool loadedFromEnvironment = false;
};

ScriptState g_script;

// Keys that are no modifier give KMOD_NONE, so setting or clearing the result leaves the held mask
// as it was.
Uint16 ModifierOf(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
        return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL:
        return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL:
        return KMOD_RCTRL;
    case SDL_SCANCODE_LALT:
        return KMOD_LALT;
    case SDL_SCANCODE_RALT:
        return KMOD_RALT;
    default:
        return KMOD_NONE;
    }
}

bool ParseDown(const std::string& word, bool* down) {
    if (word != "down" && word != "up") return false;
    *down = word == "down";
    return true;
}

bool ParseKey(std::istringstream& in, SDL_Event* event) {
    std::string name, state;
    bool down = false;
    if (!(in >> name >> state) || !ParseDown(state, &down)) return false;
    // The name goes through the DIK code to a scancode. The key code and modifiers stay empty here
    // because Addressed fills them in.
    int scancode = qvplat::ScancodeFromDik(qvplat::DikFromName(name.c_str()));
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    event->type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event->key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event->key.keysym.scancode = SDL_Scancode(scancode);
    return true;
}

bool ParseButton(std::istringstream& in, SDL_Event* event) {
    // Indexed by the script's button number. SDL numbers the middle button 2 and the right one 3,
    // so "button 1 down" must become SDL button 3.
    static const Uint8 kSdlButtons[4] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
    int button = -1;
    std::string state;
    bool down = false;
    if (!(in >> button >> state) || button < 0 || button > 3 || !ParseDown(state, &down)) return false;
    event->type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event->button.button = kSdlButtons[button];
    event->button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event->button.clicks = 1;
    return true;
}

// More notches in one event than any wheel gives; also keeps the int conversion defined.
constexpr float kMaxWheelNotches = 10000.0f;

bool ParseLine(const std::string& text, ScriptLine* line) {
    std::istringstream in(text);
    std::string kind;
    if (!(in >> line->frame >> kind) || line->frame < 0) return false;
    SDL_Event& event = line->event;
    bool ok = false;
    if (kind == "key") {
        ok = ParseKey(in, &event);
    } else if (kind == "button") {
        ok = ParseButton(in, &event);
    } else if (kind == "mouse") {
        event.type = SDL_MOUSEMOTION;
        ok = bool(in >> event.motion.xrel >> event.motion.yrel);
    } else if (kind == "wheel") {
        event.type = SDL_MOUSEWHEEL;
        float notches = 0.0f;
        // A refused count is replaced by zero before the int conversion below. An accepted 1.5
        // gives preciseY 1.5 and y 1, while 0.5 gives y 0, so only preciseY keeps part notches.
        ok = bool(in >> notches) && std::fabs(notches) <= kMaxWheelNotches;
        event.wheel.preciseY = ok ? notches : 0.0f;
        event.wheel.y = int(event.wheel.preciseY);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    } else if (kind == "close") {
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        ok = true;
    }
    // Any word left over makes the line bad: "5 close now" is refused as a whole.
    std::string rest;
    return ok && !(in >> rest);
}

bool Load(const char* hostPath) {
    std::ifstream file(hostPath);
    if (!file) {
        std::fprintf(stderr, "QV_INPUT: can't read %s\n", hostPath);
        return false;
    }
    // Reset only after the file has opened, so an unreadable file leaves the running script alone.
    // This also clears loadedFromEnvironment, which callers must set afterwards.
    g_script = ScriptState{};
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        // With CRLF line ends, a blank line would otherwise hold a lone '\r' and be reported as
        // bad.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') continue;
        ScriptLine line;
        if (ParseLine(text, &line))
            g_script.lines.push_back(line);
        else
            std::fprintf(stderr, "QV_INPUT: %s line %d skipped: %s\n", hostPath, number, text.c_str());
    }
    // PlayDueInputLines stops at the first line that is not due, so the order matters. The sort is
    // stable so that a press and release on the same frame stay in file order.
    std::stable_sort(g_script.lines.begin(), g_script.lines.end(),
                     [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
    g_script.loaded = true;
    return true;
}

// Addresses the event to the window as it is now, and gives keys the modifiers held.
SDL_Event Addressed(SDL_Event event) {
    auto* sdl = static_cast<SDL_Window*>(qvplat::NativeWindow(qvplat::MainWindow()));
    Uint32 windowId = sdl ? SDL_GetWindowID(sdl) : 0;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The mask changes before it is copied into the event: a Shift press already carries its
        // own bit and a Shift release no longer does.
        Uint16 modifier = ModifierOf(event.key.keysym.scancode);
        if (event.type == SDL_KEYDOWN)
            g_script.modifiers |= modifier;
        else
            g_script.modifiers &= Uint16(~modifier);
        event.key.windowID = windowId;
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        event.key.keysym.mod = g_script.modifiers;
        break;
    }
    case SDL_WINDOWEVENT:
        if (sdl) {
            event.window.windowID = windowId;
        } else {
            // SDL_Event is a union, so the window fields are wiped before the type changes.
            event = SDL_Event{};
            event.type = SDL_QUIT; // no window to ask: the program quits
        }
        break;
    case SDL_MOUSEMOTION:
        event.motion.windowID = windowId;
        break;
    case SDL_MOUSEWHEEL:
        event.wheel.windowID = windowId;
        break;
    // Of the types ParseLine makes, only button presses and releases get here.
    default:
        event.button.windowID = windowId;
        break;
    }
    return event;
}

} // namespace

namespace qvplat {

void NoteFramePresented() {
    ++g_script.frames;
}

void LoadInputScriptFromEnvironment() {
    if (g_script.loadedFromEnvironment) return;
    const char* path = std::getenv("QV_INPUT");
    if (path && *path) Load(path);
    // Set after Load, because a successful Load replaces the whole state, this flag included.
    g_script.loadedFromEnvironment = true;
}

bool InputScriptLoaded() {
    return g_script.loaded;
}

// Late lines are caught up in one call: at frame 10, lines for 3 and 10 play and one for 11 waits.
// The position advances before the callback runs, so a nested call goes on with the next line.
void PlayDueInputLines(void (*play)(const SDL_Event&)) {
    while (g_script.next < g_script.lines.size() && g_script.lines[g_script.next].frame <= g_script.frames)
        play(Addressed(g_script.lines[g_script.next++].event));
}

} // namespace qvplat

namespace qvplat::test {

bool LoadInputScript(const char* hostPath) {
    bool ok = Load(hostPath);
    // Set even on failure, so a later drain does not load the QV_INPUT script over the test's
    // state.
    g_script.loadedFromEnvironment = true;
    return ok;
}

void ClearInputScript() {
    g_script = ScriptState{};
    g_script.loadedFromEnvironment = true;
}

int PresentedFrames() {
    return g_script.frames;
}

} // namespace qvplat::test
