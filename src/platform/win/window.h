// The one game window and its OpenGL context.
//
// The window is an SDL window made with a GL 3.3 core context (no default depth
// buffer, no vsync). It stays hidden until a dialog or the device shows it. Every
// drawing path (dialogs, the Direct3D layer, Present) uses this one context.
#pragma once

#include "platform/win/wintypes.h"

typedef WORD ATOM;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct HICON__* HICON;
typedef struct HCURSOR__* HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define CW_USEDEFAULT ((int)0x80000000)
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define COLOR_WINDOW 5

#define IDC_ARROW MAKEINTRESOURCEA(32512)

// The program's icon is resource 134, the picture "misc\icon.bmp" of the data tree; the
// window shows it when its class names it. Other icons are null.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// The system's cursors (IDC_ARROW); the window always shows the standard arrow.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL BringWindowToTop(HWND window);
HWND SetFocus(HWND window);

namespace qvplat {

// The window procedure registered for the window's class (null when none); for a
// window of another part of the layer (a dialog or a control), its procedure.
WNDPROC WindowProcOf(HWND window);

// Windows that other parts of the layer make inside the game window (dialogs and their
// controls): SendMessageA and DispatchMessageA reach them through these procedures.
void RegisterInnerWindow(HWND window, WNDPROC proc);
void ForgetInnerWindow(HWND window);

// The single window, or null before it exists / after it is destroyed.
HWND MainWindow();

// Makes the window's GL context current; false when there is none.
bool MakeContextCurrent(HWND window);
// Runs `query` with a GL 3.3 context current: the window's when it exists, else a hidden
// one made for the call and destroyed after it. 0 when no context can be made.
std::uint64_t QueryWithGLContext(std::uint64_t (*query)());
void SwapWindow(HWND window);

// Size of the window's drawable area in pixels.
void GetDrawableSize(HWND window, int* width, int* height);
// Resizes the window; full screen uses the desktop (the caller scales into it).
void SetWindowMode(HWND window, int width, int height, bool fullScreen);
// Desktop size of the display the window is on (or the first display).
bool GetDesktopSize(int* width, int* height);

// Host handle of the window, for other parts of the platform layer (an SDL_Window*).
void* NativeWindow(HWND window);

// Input focus and minimised state of the window, kept by the message queue from the
// window's events. The window counts as focused from its creation until it loses focus.
bool WindowHasFocus();
bool IsMinimized();

} // namespace qvplat

namespace qvplat::test {

// Acts as a focus event of the window would (DirectInput devices lose or regain input).
void SetWindowFocus(bool focused);

} // namespace qvplat::test
