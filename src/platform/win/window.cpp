/*
 * Carries out a small set of Win32 window calls through SDL, for a single window and GL context
 * held in g_window. RegisterClassExA files a procedure and icon under a class name;
 * CreateWindowExA looks that name up, starts SDL video on demand and fills g_window. The handle
 * given out is the address of g_window, and Record turns it back into the record, or into null for
 * a handle that is not the live window. Dialogs and controls sit in a separate map from handle to
 * procedure, which WindowProcOf searches after the main window. This shared state has no locking.
 */
#include "platform/win/window.h"

#include "platform/d3dx9/cp1250.h"
#include "platform/d3dx9/image_file.h"
#include "platform/win/messages.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct WindowRecord {
    SDL_Window* sdl = nullptr;
    SDL_GLContext context = nullptr;
    WNDPROC proc = nullptr;
};

struct WindowClass {
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
};

// Built on first use, so a class can be registered before this file's own globals are set up.
std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

// Icon resources: their picture files.
constexpr int kProgramIcon = 134;
const char* kProgramIconFile = "misc\\icon.bmp";
int g_iconHandle;
int g_arrowHandle;

// The handle only says whether an icon is wanted; the picture comes from kProgramIconFile. A
// failed load leaves the window without it and is not an error.
void SetWindowIcon(SDL_Window* window, HICON icon) {
    qvplat::ImageFile image;
    if (!icon || qvplat::LoadImageFile(kProgramIconFile, image) != D3D_OK) return;
    // The surface borrows the pixels of `image`, so `image` must outlive it. The pitch is four
    // bytes per pixel: a picture 32 wide has rows of 128 bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height,
                                                              32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

std::map<HWND, WNDPROC>& InnerWindows() {
    static std::map<HWND, WNDPROC> inner;
    return inner;
}

WindowRecord g_window;
bool g_videoUp = false;

// The handle is non-null just while an SDL window exists. As the address is fixed, a window
// created after a destroyed one gets the same handle value.
HWND Handle() {
    return g_window.sdl ? reinterpret_cast<HWND>(&g_window) : nullptr;
}

WindowRecord* Record(HWND window) {
    return window && window == Handle() ? &g_window : nullptr;
}

// May be called repeatedly. A failure leaves g_videoUp false, so the next call tries again.
bool InitVideo() {
    if (g_videoUp) return true;
    // Only drivers that show a window: without a display SDL would fall back to an
    // invisible off-screen one and the game would run unseen. SDL_VIDEODRIVER still chooses.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return false;
    }
    g_videoUp = true;
    return true;
}

} // namespace

// The result is the address of a dummy int, used as a non-null token and not to be read through.
// IS_INTRESOURCE is checked first, so a real string pointer is not taken for a number.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
    bool program = IS_INTRESOURCE(name) && reinterpret_cast<std::uintptr_t>(name) == kProgramIcon;
    return program ? reinterpret_cast<HICON>(&g_iconHandle) : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return reinterpret_cast<HCURSOR>(&g_arrowHandle);
}

// Registering a name again replaces its entry, but an existing window keeps the procedure copied
// into its record. The result is the number of classes, which is non-zero after an insert.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName) return 0;
    Classes()[windowClass->lpszClassName] = WindowClass{windowClass->lpfnWndProc, windowClass->hIcon};
    return ATOM(Classes().size());
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int, int, int width, int height,
                     HWND, HMENU, HINSTANCE, LPVOID) {
    if (g_window.sdl || !className) return nullptr; // one window only
    auto cls = Classes().find(className);
    if (cls == Classes().end() || !InitVideo()) return nullptr;

    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // Stays hidden until something needs to be seen, whatever the style says.
    (void)style;
    // The requested position is ignored in favour of the centre. CW_USEDEFAULT is negative, so as
    // a size it becomes 1.
    SDL_Window* sdl = SDL_CreateWindow(qvplat::Cp1250ToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width > 0 ? width : 1, height > 0 ? height : 1,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) {
        fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) {
        fprintf(stderr, "GL 3.3 core context: %s\n", SDL_GetError());
        SDL_DestroyWindow(sdl);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    SetWindowIcon(sdl, cls->second.icon);
    // Filled in only after every step has succeeded, so a failed creation leaves Handle() null and
    // can be retried.
    g_window = WindowRecord{sdl, context, cls->second.proc};
    return Handle();
}

// The window procedure gets WM_DESTROY while the window still exists, as on Windows.
BOOL DestroyWindow(HWND window) {
    WindowRecord* record = Record(window);
    if (!record) return FALSE;
    SendMessageA(window, WM_DESTROY, 0, 0);
    qvplat::ForgetWindow(window);
    // The context is released before it is deleted, and deleted before its window goes. Clearing
    // g_window last makes Handle() null from here on.
    SDL_GL_MakeCurrent(record->sdl, nullptr);
    SDL_GL_DeleteContext(record->context);
    SDL_DestroyWindow(record->sdl);
    g_window = WindowRecord{};
    return TRUE;
}

// As in Win32, the result tells whether the window was visible before the call, not whether the
// call worked.
BOOL ShowWindow(HWND window, int command) {
    WindowRecord* record = Record(window);
    if (!record) return FALSE;
    BOOL wasVisible = (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    if (command == SW_HIDE)
        SDL_HideWindow(record->sdl);
    else
        SDL_ShowWindow(record->sdl);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    return Record(window) ? TRUE : FALSE;
}

// A hidden window is not raised, yet the call still returns TRUE for a valid handle.
BOOL BringWindowToTop(HWND window) {
    WindowRecord* record = Record(window);
    if (!record) return FALSE;
    if (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) SDL_RaiseWindow(record->sdl);
    return TRUE;
}

HWND SetFocus(HWND window) {
    WindowRecord* record = Record(window);
    if (record && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN)) SDL_RaiseWindow(record->sdl);
    return Handle();
}

namespace qvplat {

WNDPROC WindowProcOf(HWND window) {
    if (WindowRecord* record = Record(window)) return record->proc;
    auto inner = InnerWindows().find(window);
    return inner != InnerWindows().end() ? inner->second : nullptr;
}

void RegisterInnerWindow(HWND window, WNDPROC proc) {
    if (window) InnerWindows()[window] = proc;
}

void ForgetInnerWindow(HWND window) {
    InnerWindows().erase(window);
}

HWND MainWindow() {
    return Handle();
}

bool MakeContextCurrent(HWND window) {
    WindowRecord* record = Record(window);
    return record && SDL_GL_MakeCurrent(record->sdl, record->context) == 0;
}

// With a live window its context stays current afterwards. The temporary path reports failure as
// 0, so a query whose real answer is 0 looks the same.
std::uint64_t QueryWithGLContext(std::uint64_t (*query)()) {
    if (MakeContextCurrent(MainWindow())) return query();
    if (!InitVideo()) return 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* hidden = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!hidden) return 0;
    std::uint64_t answer = 0;
    if (SDL_GLContext context = SDL_GL_CreateContext(hidden)) {
        // SDL_GL_CreateContext has already made the new context current, so the query can run at
        // once.
        answer = query();
        SDL_GL_MakeCurrent(hidden, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(hidden);
    return answer;
}

void SwapWindow(HWND window) {
    if (WindowRecord* record = Record(window)) SDL_GL_SwapWindow(record->sdl);
}

// Both sizes are 0 for an unknown window, and either pointer may be null.
void GetDrawableSize(HWND window, int* width, int* height) {
    int w = 0, h = 0;
    if (WindowRecord* record = Record(window)) SDL_GL_GetDrawableSize(record->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void SetWindowMode(HWND window, int width, int height, bool fullScreen) {
    WindowRecord* record = Record(window);
    if (!record) return;
    if (fullScreen) {
        SDL_SetWindowFullscreen(record->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // Full screen ends first, so that the size and centring apply to an ordinary window.
        SDL_SetWindowFullscreen(record->sdl, 0);
        SDL_SetWindowSize(record->sdl, width, height);
        SDL_SetWindowPosition(record->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

bool GetDesktopSize(int* width, int* height) {
    if (!InitVideo()) return false;
    // Before the window exists display 0 is used; a negative index, SDL's error value, falls back
    // to it too.
    int display = g_window.sdl ? SDL_GetWindowDisplayIndex(g_window.sdl) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    return true;
}

void* NativeWindow(HWND window) {
    WindowRecord* record = Record(window);
    return record ? record->sdl : nullptr;
}

} // namespace qvplat
