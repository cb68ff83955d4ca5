/*
 * Shows a Windows-style message box through SDL and falls back to stderr. Text and caption are
 * converted from CP1250 to UTF-8 first, as both outputs use the converted strings, and the caller
 * gets IDOK whichever way the message went.
 */
#include "platform/win/msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3dx9/cp1250.h"
#include "platform/win/window.h"

namespace {

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool Unattended() {
    const char* skip = std::getenv("QV_SKIP_LAUNCHER");
    if (skip && std::strcmp(skip, "1") == 0) return true;
    return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

Uint32 SdlFlags(UINT type) {
    // The mask keeps only the icon bits, so button bits cannot disturb the choice: 0x30 selects
    // the warning, while 0x40 or no icon falls to information.
    switch (type & 0xF0u) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::string utf8Text = qvplat::Cp1250ToUtf8(text), utf8Caption = qvplat::Cp1250ToUtf8(caption);
    auto* parent = static_cast<SDL_Window*>(qvplat::NativeWindow(owner));
    if (Unattended() ||
        SDL_ShowSimpleMessageBox(SdlFlags(type), utf8Caption.c_str(), utf8Text.c_str(), parent) != 0) {
        std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
        std::fflush(stderr);
    }
    return IDOK;
}
