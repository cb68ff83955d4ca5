/*
 * Keeps the table of screen sizes on offer, puts the chosen one into the settings and rewrites the
 * configuration file to match. FillModeTable must run first, since FindMode and ChooseMode work on
 * the global table it fills. ChooseMode then sets the size in g_Settings, and
 * WriteScreenModeToConfig reads it back from there, so the two go in that order. The remaining
 * functions show a start-up dialog, handle its common messages and set its captions.
 */
#include "app/Launcher.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "platform/win/dialogs.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/window.h"

#define CONFIG_FILE "qv.cfg"
#define CONFIG_BACKUP_FILE "qv.bak"
#define CONFIG_TEMP_FILE "qv.cfg.tmp"

BYTE g_bLauncherCancel = 0;
BYTE g_bShowLauncher = 0;
BYTE g_bShowVideoDialog = 0;
HINSTANCE g_hInstance = nullptr;
LauncherModeTable g_LauncherModes = {};

namespace {

constexpr int kConfigLineChars = 512;

// In this order; 1680 x 1050 stands twice and is offered twice.
constexpr ScreenSize kLauncherSizes[] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},  {1280, 1024},
                                         {1366, 768},  {1680, 1050}, {1440, 900}, {1600, 1200}, {1680, 1050},
                                         {1920, 1080}, {1920, 1200}, {2048, 1536}};

constexpr DialogCaption kCaptions[] = {
    {1003, ">GameName"},
    {1005, ">Trans"},
    {1006, ">Lt01"},
    {LauncherIds::kVideoSettings, ">LVD17"},
    {LauncherIds::kStart, ">Lt09"},
    {LauncherIds::kExit, ">Lt11"},
    {1021, ">Lt02"},
    {1022, ">Lt03"},
};

// A linear search is enough for these short lists; repeated sizes in the list make no difference.
bool IsOffered(int width, int height, const std::vector<ScreenSize>& offered) {
    for (const ScreenSize& size : offered)
        if (size.width == width && size.height == height) return true;
    return false;
}

// The size the rewritten file gets: the table's entry for the current size.
ScreenSize ConfiguredSize() {
    int index = Launcher::FindMode(g_Settings.screenwidth, g_Settings.screenheight);
    // Without a table the settings go to the file as they are. With one, a size it lacks is
    // replaced by the first entry, because FindMode then returns 0.
    if (index < 0) return ScreenSize{g_Settings.screenwidth, g_Settings.screenheight};
    return ScreenSize{g_LauncherModes.iWidth[index], g_LauncherModes.iHeight[index]};
}

// Copies the lines of `in` (may be null) to `out` with the size lines replaced and
// executed; appends the size lines that were missing.
void CopyConfigLines(FILE* in, FILE* out, ScreenSize size) {
    bool sawWidth = false, sawHeight = false;
    char line[kConfigLineChars + 1];
    // A null `in` skips the loop, so both size lines are appended below. ReadLine has already
    // turned tabs into blanks, and that is how lines reach the new file.
    while (in && ReadLine(in, line, kConfigLineChars)) {
        if (IsKeyword(line, "screenwidth")) {
            // The line is replaced in its own buffer, so the WriteLine at the end of the loop
            // writes the new text. A keyword that occurs twice is rewritten both times.
            std::snprintf(line, sizeof line, "ScreenWidth %i", size.width);
            Console.ExecuteLine(line);
            sawWidth = true;
        } else if (IsKeyword(line, "screenheight")) {
            std::snprintf(line, sizeof line, "ScreenHeight %i", size.height);
            Console.ExecuteLine(line);
            sawHeight = true;
        }
        // Empty lines are dropped from the new file.
        if (line[0]) WriteLine(out, line, kConfigLineChars);
    }
    if (!sawWidth) {
        std::snprintf(line, sizeof line, "ScreenWidth %i", size.width);
        Console.ExecuteLine(line);
        WriteLine(out, line, kConfigLineChars);
    }
    if (!sawHeight) {
        std::snprintf(line, sizeof line, "ScreenHeight %i", size.height);
        Console.ExecuteLine(line);
        WriteLine(out, line, kConfigLineChars);
    }
}

} // namespace

void RunStartupDialog(HWND owner, int templateId, DLGPROC proc) {
    // With -1 no dialog ran and no quit message was posted, so the loop below would wait for one
    // that never comes. The return is therefore needed.
    if (DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(templateId), owner, proc, 0) == -1) {
        Console.Print("ERROR: the start-up dialog could not be shown");
        return;
    }
    MSG msg;
    // GetMessageA returns 0 on the quit message, which removes it from the queue and ends the
    // loop. This relies on proc passing WM_DESTROY to StartupDialogDefault.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

INT_PTR StartupDialogDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // The pair marks the window as painted. Returning TRUE without it would leave the area
        // invalid, and WM_PAINT would keep coming.
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

void SetDialogCaptions(HWND dialog, const DialogCaption* captions, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // The result is read without a check, so GetText has to return a text, if only an empty
        // one, for a key it does not know.
        const char* text = TextMgr.GetText(captions[i].key);
        if (*text) SetDlgItemTextA(dialog, captions[i].id, text);
    }
}

namespace Launcher {

void FillModeTable(const std::vector<ScreenSize>& offered) {
    // Clearing first lets the dialog be opened repeatedly without the entries piling up.
    g_LauncherModes = LauncherModeTable{};
    for (const ScreenSize& size : kLauncherSizes) AddDisplayMode(size.width, size.height, offered);
}

void AddDisplayMode(int width, int height, const std::vector<ScreenSize>& offered) {
    LauncherModeTable& table = g_LauncherModes;
    if (table.iCount >= MAX_LAUNCHER_MODES || !IsOffered(width, height, offered)) return;
    // The text, height and width of a size share one index, and the count goes up only after all
    // three are stored.
    std::snprintf(table.szText[table.iCount], sizeof table.szText[0], "%ix%i", width, height);
    table.iHeight[table.iCount] = height;
    table.iWidth[table.iCount] = width;
    ++table.iCount;
}

int FindMode(int width, int height) {
    const LauncherModeTable& table = g_LauncherModes;
    if (table.iCount <= 0) return -1;
    // For a size that stands twice in the table, the first of its entries is returned.
    for (int i = 0; i < table.iCount; ++i)
        if (table.iWidth[i] == width && table.iHeight[i] == height) return i;
    return 0;
}

void ChooseMode(int selection) {
    const LauncherModeTable& table = g_LauncherModes;
    ScreenSize size = kFallbackScreenSize;
    if (table.iCount > 0) {
        // A selection of -1, which a combo box reports when nothing is selected, becomes entry 0;
        // one past the end becomes the last entry.
        int index = selection < 0 ? 0 : (selection >= table.iCount ? table.iCount - 1 : selection);
        size = ScreenSize{table.iWidth[index], table.iHeight[index]};
    }
    g_Settings.screenwidth = size.width;
    g_Settings.screenheight = size.height;
    // Scales are relative to 1024 x 768: 1280 x 720 gives 1.25 and 0.9375. They must change
    // together with the size, as ProjectToScreen derives the screen centre from them.
    g_Settings.fScaleX = float(size.width) / 1024.0f;
    g_Settings.fScaleY = float(size.height) / 768.0f;
}

// The old file is copied to the backup and read from there, the new text goes to the temporary
// file, and only a complete result is moved over the original. The size lines are executed during
// the copying, so they have taken effect even if the move then fails.
bool WriteScreenModeToConfig() {
    bool haveConfig = qvplat::FileExists(CONFIG_FILE);
    FILE* in = nullptr;
    if (haveConfig && CopyFileA(CONFIG_FILE, CONFIG_BACKUP_FILE, FALSE))
        in = qvplat::FileOpen(CONFIG_BACKUP_FILE, "rt");
    FILE* out = nullptr;
    // If a configuration exists but could not be copied or opened, nothing is written; otherwise a
    // file with just the two size lines would replace all the other settings.
    if (!haveConfig || in) out = qvplat::FileOpen(CONFIG_TEMP_FILE, "wt");
    bool ok = out != nullptr;
    if (out) {
        CopyConfigLines(in, out, ConfiguredSize());
        ok = std::ferror(out) == 0;
        // Closing writes out what is still buffered and can fail by itself, so its result counts
        // too. It must also come before the move, since Windows does not normally rename a file
        // that is still open for writing.
        if (std::fclose(out) != 0) ok = false;
    }
    if (in) std::fclose(in);
    ok = ok && MoveFileExA(CONFIG_TEMP_FILE, CONFIG_FILE, MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        // Deleted only when this call opened it.
        if (out) DeleteFileA(CONFIG_TEMP_FILE);
        Console.Print("ERROR: can't write " CONFIG_FILE);
    }
    if (haveConfig) DeleteFileA(CONFIG_BACKUP_FILE);
    return ok;
}

// The array is static, so the pointer stays valid; count may be null.
const DialogCaption* Captions(size_t* count) {
    if (count) *count = std::size(kCaptions);
    return kCaptions;
}

} // namespace Launcher
