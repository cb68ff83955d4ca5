// The launcher: the start-up dialog (resource 130) where the player picks the screen
// size from the sizes the display offers, opens the video options, starts or exits.
// The chosen size goes into the settings and into "qv.cfg".
//
// The mode table and the rewrite of "qv.cfg" are plain functions, tested without a
// window; the dialog procedure only moves their results to and from the controls.
#pragma once

#include "platform/win/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"

// Written by the start-up dialogs, read by the start-up loop of WinMain.
extern BYTE g_bLauncherCancel;  // the player chose Exit (or closed a dialog)
extern BYTE g_bShowLauncher;    // the launcher is to be shown next
extern BYTE g_bShowVideoDialog; // the video options are to be shown next
// The module instance, kept for the dialogs.
extern HINSTANCE g_hInstance;

// Dialog resource 130 and its controls.
namespace LauncherIds {
constexpr int kDialog = 130;
constexpr int kExit = 1000;
constexpr int kStart = 1001;
constexpr int kVideoSettings = 1002;
constexpr int kResolutions = 1007;
} // namespace LauncherIds

// A control and the text key of its caption.
struct DialogCaption {
    int id;
    const char* key;
};

// Sets the caption of each control to the text of its key; a key without text keeps
// the template's caption.
void SetDialogCaptions(HWND dialog, const DialogCaption* captions, size_t count);

// Shows a start-up dialog modally, then takes the quit message its WM_DESTROY posted so
// that it never reaches the main loop. A dialog that cannot be shown is reported.
void RunStartupDialog(HWND owner, int templateId, DLGPROC proc);
// What both start-up dialogs do with the messages they do not handle themselves:
// nothing is painted, closing posts the quit message, the rest goes to the default.
INT_PTR StartupDialogDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct ScreenSize {
    int width;
    int height;
};

// The sizes the launcher offers, each when the display lists it.
constexpr int MAX_LAUNCHER_MODES = 64;
struct LauncherModeTable {
    char szText[MAX_LAUNCHER_MODES][64]; // "%ix%i"
    std::int32_t iHeight[MAX_LAUNCHER_MODES];
    std::int32_t iWidth[MAX_LAUNCHER_MODES];
    std::int32_t iCount;
};
extern LauncherModeTable g_LauncherModes;

// The size used when the display offers none of the launcher's sizes.
constexpr ScreenSize kFallbackScreenSize{1024, 768};

namespace Launcher {

// The start-up dialogs of WinMain: the video options first when "save\video.cfg" was
// missing or outdated (its defaults are then written), else the launcher; each dialog
// names the one to follow, until the game is started or exited (g_bLauncherCancel).
// Creates "save" when it is missing.
void RunStartupLoop(HWND window);

// Modal dialog 130; returns when it has been closed.
void Run(HWND owner);
INT_PTR LauncherDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The display modes of adapter 0 in X8R8G8B8, in the adapter's order; the list ends
// where an enumeration call fails.
std::vector<ScreenSize> ListAdapterModes();

// ---- Without a window ----

// Empties the table and adds the launcher's thirteen sizes in order, each one that
// `offered` lists.
void FillModeTable(const std::vector<ScreenSize>& offered);
// Appends the size when `offered` lists it and the table has room.
void AddDisplayMode(int width, int height, const std::vector<ScreenSize>& offered);
// The entry of this size; the first entry when none matches; -1 with an empty table.
int FindMode(int width, int height);
// Takes the size of the selected entry (clamped to the table; an empty table gives
// the fallback size) into the settings with its 2D scale factors.
void ChooseMode(int selection);
// Rewrites "qv.cfg" with the current screen size (through "qv.bak" and "qv.cfg.tmp"),
// executing the two size lines. Missing size lines are appended; a missing file is
// created. False when the file could not be written (it is then left as it was).
bool WriteScreenModeToConfig();

const DialogCaption* Captions(size_t* count);

} // namespace Launcher
