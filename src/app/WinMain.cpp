// Program entry point: the global managers in their fixed order, then WinMain owns the
// whole life of the game: the single-instance test, the logs of the previous run,
// qv.cfg, the window, the start-up dialogs, the device and the engine, the first frame,
// the main loop (one message or one frame per pass) and the shutdown.
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Launcher.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "render/LensFlare.h"
#include "platform/win/layerlog.h"
#include "render/Renderer.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/textio.h"
#include "platform/win/window.h"

namespace {

BYTE g_bQuitOnceDone = 0; // the device, the engine and the game have been released
HWND g_hWnd = nullptr;

// The logs of the previous run, deleted at start in this order.
const char* const kOldLogs[] = {"!error.txt", "!anims.txt",    "!subsets.txt",
                                "!techs.txt", "!textures.txt", "!variables.txt"};

// Releases the device, the engine and the game once, and asks the main loop to end.
void QuitOnce() {
    if (g_bQuitOnceDone) return;
    g_bQuitOnceDone = 1;
    g_D3DMain.Release();
    PostQuitMessage(0);
}

LRESULT PaintNothing(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

// Until the focus manager runs, and while the device is lost, messages get the default
// handling; closing and destroying the window end the program in every state.
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        QuitOnce();
        return 0;
    }
    if (!FocusMgr.m_bOnFocus) return DefWindowProcA(window, message, wParam, lParam);
    g_D3DMain.OnWindowMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
    case WM_COMMAND:
        return PaintNothing(window);
    case WM_APP + 1:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void DeleteOldLogs() {
    for (const char* log : kOldLogs) DeleteFileA(log);
}

HWND CreateGameWindow(HINSTANCE instance, const char* title, int showCommand) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(134));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(std::intptr_t(COLOR_WINDOW + 1));
    windowClass.lpszClassName = title;
    windowClass.hIconSm = windowClass.hIcon;
    RegisterClassExA(&windowClass);
    g_hInstance = instance;
    HWND window = CreateWindowExA(0, title, title, WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    BringWindowToTop(window);
    return window;
}

void BringToFront(HWND window) {
    BringWindowToTop(window);
    SetFocus(window);
}

// One frame: the focus check, the 1 ms gate, the updates, the render while a level runs
// or the menu is open (unless a close request is waiting), and a pending world start
// between two frames.
void RunFrame() {
    if (!FocusMgr.CheckState()) return;
    if (!Engine.UpdateFrameTime()) return;
    bool profile = g_Settings.DebugPerformance;
    if (profile) {
        Debug.StartTimer(EDebug::kTimerUpdate);
        Debug.StartTimer(EDebug::kTimerEngineUpdate);
    }
    Engine.Update();
    if (profile) {
        Debug.fEngineUpdateTime = Debug.GetTimerElapsed(EDebug::kTimerEngineUpdate);
        Debug.StartTimer(EDebug::kTimerGameUpdate);
    }
    MainGame.Update();
    LensFlare.Update();
    if (profile) {
        Debug.fGameUpdateTime = Debug.GetTimerElapsed(EDebug::kTimerGameUpdate);
        Debug.fUpdateTime = Debug.GetTimerElapsed(EDebug::kTimerUpdate);
        Debug.StartTimer(EDebug::kTimerRender);
    }
    // A close request that came during the updates is answered before drawing: a frame
    // can take long on a software rasteriser.
    if ((Engine.bLevelStarted || Menu.m_bOn) && !qvplat::CloseRequested()) g_D3DMain.Render();
    if (profile) Debug.fRenderTime = Debug.GetTimerElapsed(EDebug::kTimerRender);
    if (Engine.m_WorldToStart[0]) {
        if (g_Settings.Debug) Console.Print2("Starting world ", Engine.m_WorldToStart);
        Engine.ProcessStartWorld(Engine.m_WorldToStart);
    }
}

// Each pass dispatches one message or runs one frame; returns the last message taken.
MSG RunMainLoop(MSG msg) {
    do {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            RunFrame();
        }
    } while (!Engine.bQuit && msg.message != WM_QUIT);
    return msg;
}

int Shutdown(const MSG& last) {
    FocusMgr.Release();
    QuitOnce();
    Console.Print("Quarvel engine out, good bye!");
    Console.BackupLogOnExit();
    Console.DeleteVariables();
    CoUninitialize();
    FontMgr.Shutdown();
    return int(last.wParam);
}

// The start-up dialogs ended with Exit, or the window is gone: no device is made.
int CancelStart() {
    g_bQuitOnceDone = 1;
    if (g_pD3D) g_pD3D->Release();
    g_pD3D = nullptr;
    FontMgr.Shutdown();
    PostQuitMessage(0);
    return 0;
}

} // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    char title[256];
    CopyStr(title, sizeof title, TextMgr.GetText(">GameName"));
    if (FindWindowA(title, title)) return 0;
    CreateMutexA(nullptr, FALSE, "Kestrion");
    TraceTechs("WinMain: single instance");
    g_pD3D = nullptr;
    g_pD3DInterface = nullptr;
    DeleteOldLogs();
    g_bQuitOnceDone = 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Console.ExecFile("qv.cfg");
    Console.BackupLog();
    Console.Print("Welcome to Kestrion.");

    HWND window = CreateGameWindow(instance, title, showCommand);
    if (!window) {
        TraceTechs("WinMain: CreateWindowEx failed");
        g_bQuitOnceDone = 1;
        PostQuitMessage(0);
        return 0;
    }
    g_hWnd = window;
    g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_pD3D) {
        MessageBoxA(nullptr, "DX9.0c or newer could not have been found!", "Qv message", MB_OK);
        return 0;
    }
    InitDirectInput();
    TraceTechs("WinMain: launcher");
    Launcher::RunStartupLoop(window);
    FontMgr.Init();
    if (g_bLauncherCancel || qvplat::MainWindow() != window) return CancelStart();

    BringToFront(window);
    BringToFront(window);
    TraceTechs("WinMain: D3DMain.Init");
    g_D3DMain.Init(window);
    if (!g_D3DMain.m_bInitOK) {
        FontMgr.Shutdown();
        PostQuitMessage(0);
        return 0;
    }
    BringWindowToTop(window);
    FocusMgr.Init();
    BringWindowToTop(window);
    g_D3DMain.Render();
    TraceTechs("WinMain: MainGame.Init");
    MainGame.Init();
    BringWindowToTop(window);

    // One message is taken without being dispatched, so the record has a value.
    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    if (msg.message != WM_QUIT) msg = RunMainLoop(msg);
    return Shutdown(msg);
}

// The global managers in their fixed order (the debug counters and the settings record
// are constant-initialised), then the program.
int main() {
    qvplat::UseClassicLocale();
    Console.Startup();
    qvplat::SetMessageSink([](const char* text) { Console.Print(text); });
    TextMgr.Init();
    Renderer.LoadTextureSubstitutes();
    int result = WinMain(nullptr, nullptr, nullptr, SW_HIDE);
    if (qvplat::MainWindow()) DestroyWindow(qvplat::MainWindow());
    ReleaseDirectInput();
    Renderer.FreeTextureDefinitions();
    Renderer.FreeTextureSubstitutes();
    TextMgr.Free();
    qvplat::SetMessageSink(nullptr);
    return result;
}
