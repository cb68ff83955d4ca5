// The start-up dialogs as real windows under Xvfb, driven by SDL events: keys, clicks
// and close requests reach the dialog procedures, which change the settings and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/D3DMain.h"
#include "app/Launcher.h"
#include "app/Settings.h"
#include "app/TextFixture.h"
#include "app/TextMgr.h"
#include "app/VideoOptions.h"
#include "player/Player.h"
#include "platform/win/dialogs.h"
#include "support/InputEvents.h"
#include "support/TempTree.h"

namespace {

// The tests queue SDL input before a dialog opens, and the modal dialog's own loop then takes it
// from the queue and turns it into messages for the dialog procedure. The results are read back
// from g_Settings, the start-up flags and the files in the temporary tree. Because these globals
// outlive a dialog, the fixture resets them before and after each test. Some tests put a watching
// procedure in front of the real one, since the controls can be read only while the dialog is
// open. The last tests go through the Run functions and the whole start-up loop.
class StartupDialogTest : public testing::Test {
protected:
    StartupDialogTest() {
        ::setenv("QV_VIDEO_MEMORY_MB", "200", 1); // tier 1; each test runs in its own process
        ::setenv("QV_WINDOWED", "1", 1);          // the sizes offered are those that fit the desktop
        // The globals go back to their defaults before the text keys are loaded and a dialog can
        // read them.
        ResetGlobals();
        // The key file has to be in the tree before TextMgr.Init, which loads the texts the
        // dialogs show.
        tree.Write("scripts/text_keys.txt", qvtest::ReadFixture("launcher/text_keys.txt"));
        TextMgr.Init();
        g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        // Taking the list also empties it, so a later call returns only the dialogs this test ran.
        qvplat::test::TakeDialogsRun();
    }
    ~StartupDialogTest() override {
        // The destructor body runs before the members are destroyed, so Direct3D and the keyboard
        // are let go while the window still exists.
        if (g_pD3D) g_pD3D->Release();
        g_pD3D = nullptr;
        CmdMgr.ReleaseKeyboard();
        TextMgr.Free();
        ResetGlobals();
    }

    static void ResetGlobals() {
        g_Settings = GameSettings{};
        g_LauncherModes = LauncherModeTable{};
        g_bLauncherCancel = g_bShowLauncher = g_bShowVideoDialog = 0;
    }

    // A full key stroke, queued at once. It may be pushed before the dialog exists, because the
    // events wait in the queue until the dialog's loop reads them.
    void Key(SDL_Scancode key) {
        qvtest::PushKey(window, key, true);
        qvtest::PushKey(window, key, false);
    }

    void Click(int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = window.Id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
            qvtest::PushEvent(event);
        }
    }

    // Runs a dialog with a procedure that looks at it first, then pumps until the quit
    // message its procedure posted, as Launcher::Run does.
    void RunDialog(int id, DLGPROC proc) {
        // DialogBoxParamA returns -1 when the dialog could not be created. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_NE(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), window.Handle(), proc, 0), -1);
        // GetMessageA returns 0 on WM_QUIT, which ends the loop. A procedure that posted no quit
        // message would leave the test waiting here.
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
        // Empties what is left without blocking. A second WM_QUIT would end the next message loop
        // as soon as it started.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ASSERT_NE(msg.message, UINT(WM_QUIT)) << "no quit message is left for the main loop";
            DispatchMessageA(&msg);
        }
    }

    // Declared before the window and therefore destroyed after it, so the directory outlasts the
    // window.
    qvtest::TempTree tree;
    qvtest::TestWindow window;
};

// What the procedures showed when a button was pressed.
struct Seen {
    // The starting values differ from what the tests expect, so a watcher that was never reached
    // shows up as a failure: true here against an expected false, and -1 for a count that cannot
    // be negative.
    bool softShadowsEnabled = true;
    std::string description;
    int resolutions = -1;
    std::string title, version;
} g_seen;

// Holds up to 511 characters and the terminator; GetDlgItemTextA cuts longer text.
std::string ItemText(HWND dialog, int id) {
    char text[512];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Notes the controls' state when OK arrives and only then passes the message on, because the real
// procedure ends the dialog on OK. Other messages go straight through.
INT_PTR WatchedVideoOptions(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == VideoOptionsIds::kOK) {
        g_seen.softShadowsEnabled = IsWindowEnabled(GetDlgItem(dialog, VideoOptionsIds::kSoftShadows));
        g_seen.description = ItemText(dialog, VideoOptionsIds::kDescription);
    }
    return VideoOptionsDlg::VideoOptionsDlgProc(dialog, message, wParam, lParam);
}

// Reads the list and the two texts before the real procedure handles Start and closes the dialog.
INT_PTR WatchedLauncher(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == LauncherIds::kStart) {
        g_seen.resolutions =
            int(SendMessageA(GetDlgItem(dialog, LauncherIds::kResolutions), CB_GETCOUNT, 0, 0));
        g_seen.title = ItemText(dialog, 1003);
        g_seen.version = ItemText(dialog, 1004);
    }
    return Launcher::LauncherDlgProc(dialog, message, wParam, lParam);
}

TEST_F(StartupDialogTest, KeysUncheckShadowsAndOkSavesTheVideoFile) {
    // This test opens the dialog directly, not through the start-up loop, so it sets the tier and
    // its defaults itself. Tier 1 has shadows and soft shadows on, so the zeros checked below come
    // from the key strokes.
    SetVideoConfigDefaults(1);
    g_Settings.iVideoMemoryTier = 1;
    g_Settings.iVideoMemoryMB = 200;
    Key(SDL_SCANCODE_SPACE);  // the focus starts on "Draw shadows"
    Key(SDL_SCANCODE_ESCAPE); // no cancel: nothing happens
    Key(SDL_SCANCODE_RETURN); // the default button, OK
    RunDialog(VideoOptionsIds::kDialog, WatchedVideoOptions);

    EXPECT_FALSE(g_Settings.DrawShadows);
    EXPECT_FALSE(g_Settings.bSoftShadows);
    EXPECT_FALSE(g_seen.softShadowsEnabled);
    // The parts are joined by blanks even when they are empty, hence the two blanks at the end: no
    // soft or animated shadows, and nothing to say about post-processing.
    EXPECT_EQ(g_seen.description, "Your card has 200 MB. T1low S1low  ");
    EXPECT_EQ(g_bShowLauncher, 1);
    EXPECT_EQ(g_bLauncherCancel, 0);
    std::string file = tree.Read("save/video.cfg");
    ASSERT_EQ(file.size(), size_t(VIDEO_CONFIG_BYTES));
    // The version fills bytes 0 to 3 and the one-byte switches follow, so byte 6 is the third
    // switch and byte 12 the ninth.
    EXPECT_EQ(file[6], 0) << "DrawShadows";
    EXPECT_EQ(file[12], 0) << "bSoftShadows";
    EXPECT_EQ(qvplat::test::TakeDialogsRun(), std::vector<int>{VideoOptionsIds::kDialog});
}

// The launcher's sizes, in its order, that the display offers: whatever the screen the
// test runs on.
std::vector<ScreenSize> SizesTheDisplayOffers() {
    // 1680 x 1050 stands here twice, as in the launcher's list. With a single entry the expected
    // count would be one short on a display that offers it.
    const ScreenSize launcherOrder[] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},  {1280, 1024},
                                        {1366, 768},  {1680, 1050}, {1440, 900}, {1600, 1200}, {1680, 1050},
                                        {1920, 1080}, {1920, 1200}, {2048, 1536}};
    std::vector<ScreenSize> offered;
    const UINT count = g_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (const ScreenSize& size : launcherOrder) {
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (g_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode) == D3D_OK &&
                int(mode.Width) == size.width && int(mode.Height) == size.height) {
                offered.push_back(size);
                // A display can report one size several times, for instance at different refresh
                // rates; the break keeps it to one entry per line of the list.
                break;
            }
        }
    }
    return offered;
}

TEST_F(StartupDialogTest, ArrowAndEnterStartWithTheNextSize) {
    // With 640 x 480 and 800 x 600 offered first, the arrow key leads to 800 x 600. With a single
    // size, min(1, 0) keeps the first entry.
    const std::vector<ScreenSize> offered = SizesTheDisplayOffers();
    // One step down the list from its first entry; nothing offered: the fallback size.
    const ScreenSize chosen = offered.empty() ? kFallbackScreenSize : offered[std::min<size_t>(1, offered.size() - 1)];
    // Cleared first, so that the 1 expected at the end must have been set by the launcher.
    g_PlayerState.m_bHero = 0;
    Key(SDL_SCANCODE_DOWN); // the focus starts on the resolution list
    Key(SDL_SCANCODE_RETURN);
    RunDialog(LauncherIds::kDialog, WatchedLauncher);

    EXPECT_EQ(g_seen.resolutions, int(offered.size()));
    EXPECT_EQ(g_seen.title, "Launcher Test");
    EXPECT_EQ(g_seen.version, " ver 1.18, 12 I 2009.");
    EXPECT_EQ(g_Settings.screenwidth, chosen.width);
    EXPECT_EQ(g_Settings.screenheight, chosen.height);
    // The fixture writes no qv.cfg, so the launcher has to create it, with nothing but the two
    // size lines.
    EXPECT_EQ(tree.Read("qv.cfg"), "ScreenWidth " + std::to_string(chosen.width) + "\nScreenHeight " +
                                       std::to_string(chosen.height) + "\n");
    EXPECT_TRUE(tree.Exists("save/keys.cfg")) << "the launcher reads the key bindings";
    EXPECT_EQ(g_bLauncherCancel, 0);
    EXPECT_EQ(g_bShowVideoDialog, 0);
    EXPECT_EQ(g_PlayerState.m_bHero, 1);
}

TEST_F(StartupDialogTest, TabToVideoSettingsOpensTheVideoOptionsNext) {
    Key(SDL_SCANCODE_TAB);
    Key(SDL_SCANCODE_RETURN); // the focused push button, not the default one
    // Run returns with the request left in g_bShowVideoDialog; this test checks the flag and opens
    // no second dialog.
    Launcher::Run(window.Handle());
    EXPECT_EQ(g_bShowVideoDialog, 1);
    EXPECT_EQ(g_bLauncherCancel, 0);
}

// The position of Exit is known only once the dialog is up, so the real procedure handles
// WM_INITDIALOG first and the click is queued afterwards. Its result is returned unchanged,
// because it tells the system whether to set the default focus.
INT_PTR ClickExitOnOpen(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = Launcher::LauncherDlgProc(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        RECT exit{};
        EXPECT_TRUE(qvplat::test::ControlRect(GetDlgItem(dialog, LauncherIds::kExit), &exit));
        SDL_Window* sdl = static_cast<SDL_Window*>(qvplat::NativeWindow(qvplat::MainWindow()));
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = SDL_GetWindowID(sdl);
            event.button.button = SDL_BUTTON_LEFT;
            // The centre of the button: edges at 100 and 180 give x = 140.
            event.button.x = (exit.left + exit.right) / 2;
            event.button.y = (exit.top + exit.bottom) / 2;
            SDL_PushEvent(&event);
        }
    }
    return result;
}

TEST_F(StartupDialogTest, ClickingExitCancelsTheStart) {
    RunDialog(LauncherIds::kDialog, ClickExitOnOpen);
    EXPECT_EQ(g_bLauncherCancel, 1);
    EXPECT_FALSE(tree.Exists("qv.cfg"));
}

TEST_F(StartupDialogTest, CloseRequestsEndTheStartUp) {
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    VideoOptionsDlg::Run(window.Handle());
    EXPECT_EQ(g_bLauncherCancel, 1);
    EXPECT_EQ(g_bShowLauncher, 0);
    EXPECT_FALSE(tree.Exists("save/video.cfg")) << "closing is no OK";

    // Cleared so that the second half proves the launcher sets the flag itself.
    g_bLauncherCancel = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT; // what SIGINT and SIGTERM raise
    qvtest::PushEvent(quit);
    Launcher::Run(window.Handle());
    EXPECT_EQ(g_bLauncherCancel, 1);
    EXPECT_TRUE(qvplat::MainWindow()) << "the game window stays for the caller's shutdown";
}

TEST_F(StartupDialogTest, FirstRunShowsTheVideoOptionsFirstAndWritesTheDefaults) {
    ::setenv("QV_SKIP_LAUNCHER", "1", 1);
    ::setenv("QV_VIDEO_MEMORY_MB", "64", 1);
    // No input is queued in this test, so both dialogs have to end without a key or a click.
    Launcher::RunStartupLoop(window.Handle());
    EXPECT_EQ(qvplat::test::TakeDialogsRun(),
              (std::vector<int>{VideoOptionsIds::kDialog, LauncherIds::kDialog}));
    // 64 MB is tier 2, whose twelve switches start after the four version bytes. The length is
    // given because the literal begins with a zero byte and would otherwise end there.
    EXPECT_EQ(tree.Read("save/video.cfg").substr(4, 12), std::string("\0\1\0\0\0\0\0\1\0\1\0\0", 12))
        << "the lowest tier's switches";
    // The starting size, 640 x 480, when offered: it leads the launcher's list.
    const std::vector<ScreenSize> offered = SizesTheDisplayOffers();
    const ScreenSize chosen = offered.empty() ? kFallbackScreenSize : offered[0];
    EXPECT_EQ(tree.Read("qv.cfg"), "ScreenWidth " + std::to_string(chosen.width) + "\nScreenHeight " +
                                       std::to_string(chosen.height) + "\n");
    EXPECT_EQ(g_bLauncherCancel, 0);

    // The first pass left save/video.cfg behind, so only the launcher opens now.
    Launcher::RunStartupLoop(window.Handle());
    EXPECT_EQ(qvplat::test::TakeDialogsRun(), std::vector<int>{LauncherIds::kDialog});

    // Written at tier 0 (post-processing on in the file), read at tier 2: the tier wins.
    std::filesystem::remove(tree.Path() / "save/video.cfg");
    ::setenv("QV_VIDEO_MEMORY_MB", "512", 1);
    // The file is gone again, so this pass writes new defaults, now those of tier 0 for 512 MB.
    Launcher::RunStartupLoop(window.Handle());
    qvplat::test::TakeDialogsRun();
    // Byte 9 is the sixth switch. It has to be on in the file, or the last check would not show
    // the tier overruling it.
    ASSERT_EQ(tree.Read("save/video.cfg").at(9), '\1') << "bPostProcess written on";
    ::setenv("QV_VIDEO_MEMORY_MB", "64", 1);
    Launcher::RunStartupLoop(window.Handle());
    EXPECT_FALSE(g_Settings.bPostProcess) << "post-processing follows the memory tier";
}

} // namespace
