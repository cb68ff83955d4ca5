// The launcher dialog: lists the sizes the display offers, applies the chosen one.
#include <iterator>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Launcher.h"
#include "app/Settings.h"
#include "app/VideoOptions.h"
#include "player/Player.h"
#include "platform/win/dialogs.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/window.h"

namespace {

const char* kVersionText = " ver 1.18, 12 I 2009.";

// ChooseMode takes the box's index as a table index, so the entries go in in table order and the
// box must not sort them. With an empty table FindMode gives -1 and nothing is selected.
void FillResolutionList(HWND dialog) {
    HWND list = GetDlgItem(dialog, LauncherIds::kResolutions);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < g_LauncherModes.iCount; ++i)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_LauncherModes.szText[i]));
    int selection = Launcher::FindMode(g_Settings.screenwidth, g_Settings.screenheight);
    if (selection >= 0) SendMessageA(list, CB_SETCURSEL, WPARAM(selection), 0);
}

void OnInitDialog(HWND dialog) {
    BringWindowToTop(dialog);
    g_bLauncherCancel = 0;
    // Has to come before FillResolutionList, which reads the table. If no modes can be listed the
    // table stays empty, and ChooseMode uses the fallback size.
    Launcher::FillModeTable(Launcher::ListAdapterModes());
    FillResolutionList(dialog);
    CmdMgr.LoadCfg();
    size_t count = 0;
    const DialogCaption* captions = Launcher::Captions(&count);
    SetDialogCaptions(dialog, captions, count);
    SetDlgItemTextA(dialog, 1004, kVersionText);
}

// The selected size goes into the settings and qv.cfg.
void ApplySelectedMode(HWND dialog) {
    auto selection = int(SendMessageA(GetDlgItem(dialog, LauncherIds::kResolutions), CB_GETCURSEL, 0, 0));
    // Comes before the write, which takes the size from the settings set here. The result of the
    // write is not checked: the chosen size stays in the settings even if the file could not be
    // replaced, and the failure is printed on the console.
    Launcher::ChooseMode(selection);
    Launcher::WriteScreenModeToConfig();
}

// True means the command was handled. Start sets no flag for a following dialog, so RunStartupLoop
// ends after it; the video button requests the options dialog; Exit leaves the settings and the
// file alone.
bool OnCommand(HWND dialog, int id) {
    switch (id) {
    case LauncherIds::kStart:
        g_PlayerState.m_bHero = 1;
        ApplySelectedMode(dialog);
        EndDialog(dialog, id);
        g_bLauncherCancel = 0;
        return true;
    case LauncherIds::kVideoSettings:
        ApplySelectedMode(dialog);
        EndDialog(dialog, id);
        g_bShowVideoDialog = 1;
        g_bLauncherCancel = 0;
        return true;
    case LauncherIds::kExit:
        g_bLauncherCancel = 1;
        EndDialog(dialog, id);
        return true;
    default:
        return false;
    }
}

} // namespace

namespace Launcher {

std::vector<ScreenSize> ListAdapterModes() {
    std::vector<ScreenSize> modes;
    // Without a Direct3D object the list is empty, which callers handle like a display that offers
    // none of the sizes.
    if (!g_pD3D) return modes;
    UINT count = g_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(g_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode))) break;
        // Direct3D lists a size once per refresh rate, so duplicates are normal here; the table
        // only asks whether a size occurs.
        modes.push_back(ScreenSize{int(mode.Width), int(mode.Height)});
    }
    return modes;
}

void RunStartupLoop(HWND window) {
    if (!qvplat::DirectoryExists("save")) CreateDirectoryA("save", nullptr);
    g_bLauncherCancel = 0;
    bool read = g_D3DMain.LoadVideoConfig();
    g_bShowLauncher = read ? 1 : 0;
    g_bShowVideoDialog = read ? 0 : 1;
    for (;;) {
        if (g_bShowLauncher) {
            // Cleared before the dialog runs, because the dialog may set a flag to name its
            // successor; clearing afterwards could erase that request. The loop ends once a dialog
            // returns with both flags at 0.
            g_bShowLauncher = 0;
            Run(window);
        } else if (g_bShowVideoDialog) {
            g_bShowVideoDialog = 0;
            VideoOptionsDlg::Run(window);
        } else {
            break;
        }
    }
}

void Run(HWND owner) {
    RunStartupDialog(owner, LauncherIds::kDialog, LauncherDlgProc);
}

INT_PTR LauncherDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (OnCommand(dialog, LOWORD(wParam))) return TRUE;
        break;
    case WM_CLOSE: // a close request exits, as the Exit button does
        OnCommand(dialog, LauncherIds::kExit);
        return TRUE;
    default:
        break;
    }
    // Commands that OnCommand does not know arrive here too. WM_DESTROY must get this far, since
    // the quit message posted for it ends the loop in RunStartupDialog.
    return StartupDialogDefault(dialog, message, wParam, lParam);
}

} // namespace Launcher
