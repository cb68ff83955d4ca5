// The video-options dialog: moves the settings to the controls and back.
#include <iterator>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "app/VideoOptions.h"
#include "platform/win/dialogs.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

// A box left out of this table would never get its tick from the settings, even with a binding in
// kChecks.
constexpr int kCheckBoxes[] = {
    VideoOptionsIds::kShadows,         VideoOptionsIds::kSoftShadows,
    VideoOptionsIds::kAnimatedShadows, VideoOptionsIds::kPointLightShadows,
    VideoOptionsIds::kDepthOfField,    VideoOptionsIds::kWaterReflection,
    VideoOptionsIds::kNotImportant,    VideoOptionsIds::kMultipleSkyLight,
    VideoOptionsIds::kDisplacement,
};
// Each id needs an entry in kLists: FillList indexes the keys from ListItemKeys without a null
// test.
constexpr int kListControls[] = {VideoOptionsIds::kShadowQuality, VideoOptionsIds::kWorldTextureQuality,
                          VideoOptionsIds::kModelTextureQuality, VideoOptionsIds::kWaterQuality};
// Must cover the ids for which IsEnabled can return false, since no other control is enabled or
// disabled here.
constexpr int kEnabledByRules[] = {VideoOptionsIds::kSoftShadows, VideoOptionsIds::kAnimatedShadows,
                                   VideoOptionsIds::kPointLightShadows, VideoOptionsIds::kShadowQuality,
                                   VideoOptionsIds::kDepthOfField};

void FillList(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    const char* const* keys = VideoOptionsDlg::ListItemKeys(id);
    // The lists are filled again on every UpdateControls; without the reset the three items would
    // grow to six. The reset also drops the selection, so that is set last.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int item = 0; item < 3; ++item)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextMgr.GetText(keys[item])));
    SendMessageA(list, CB_SETCURSEL, WPARAM(VideoOptionsDlg::Selection(id)), 0);
}

// The settings already hold the user's changes, stored at each click, so only the file remains to
// be written. The flags lead back to the launcher.
void OnOK(HWND dialog) {
    g_bLauncherCancel = 0;
    g_bShowLauncher = 1;
    g_bShowVideoDialog = 0;
    g_D3DMain.SaveVideoConfig();
    EndDialog(dialog, VideoOptionsIds::kOK);
}

// A close request ends the start-up: the program quits as from the launcher's Exit.
void OnClose(HWND dialog) {
    g_bLauncherCancel = 1;
    g_bShowLauncher = 0;
    g_bShowVideoDialog = 0;
    EndDialog(dialog, 0);
}

// The notification code is not examined, so a list that merely gains the focus also has its
// selection read and stored.
bool OnCommand(HWND dialog, int id) {
    if (id == VideoOptionsIds::kOK) {
        OnOK(dialog);
        return true;
    }
    if (VideoOptionsDlg::IsCheckBox(id)) {
        bool checked = SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // The shadow boxes clear or enable others, hence the full refresh. Setting ticks and
        // selections by message sends no click or selection notification back, so this does not
        // call itself again.
        if (VideoOptionsDlg::StoreCheckBox(id, checked)) VideoOptionsDlg::UpdateControls(dialog);
        VideoOptionsDlg::UpdateDescription(dialog);
        return true;
    }
    if (VideoOptionsDlg::IsList(id)) {
        auto selection = int(SendMessageA(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
        VideoOptionsDlg::StoreSelection(id, selection);
        VideoOptionsDlg::UpdateDescription(dialog);
        return true;
    }
    return false;
}

} // namespace

namespace VideoOptionsDlg {

void Run(HWND owner) {
    RunStartupDialog(owner, VideoOptionsIds::kDialog, VideoOptionsDlgProc);
}

INT_PTR VideoOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        BringWindowToTop(dialog);
        g_bLauncherCancel = 0;
        // Comes before the description because it applies the rules, and the description should be
        // built from the corrected settings.
        UpdateControls(dialog);
        UpdateDescription(dialog);
        return TRUE;
    case WM_COMMAND:
        // Commands of other controls fall through to the common start-up dialog handling below.
        if (OnCommand(dialog, LOWORD(wParam))) return TRUE;
        break;
    case WM_CLOSE:
        OnClose(dialog);
        return TRUE;
    default:
        break;
    }
    return StartupDialogDefault(dialog, message, wParam, lParam);
}

void UpdateControls(HWND dialog) {
    // Has to run first: the ticks, the enabled states and the selections below are all read from
    // the settings it corrects.
    ApplyRules();
    for (int id : kCheckBoxes)
        SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, IsChecked(id) ? BST_CHECKED : BST_UNCHECKED, 0);
    for (int id : kEnabledByRules) EnableWindow(GetDlgItem(dialog, id), IsEnabled(id) ? TRUE : FALSE);
    size_t count = 0;
    const DialogCaption* captions = Captions(&count);
    SetDialogCaptions(dialog, captions, count);
    for (int id : kListControls) FillList(dialog, id);
}

// Builds the whole text anew from the settings; Description cuts it to the buffer if it is longer.
void UpdateDescription(HWND dialog) {
    char text[2048];
    Description(text, sizeof text);
    SetDlgItemTextA(dialog, VideoOptionsIds::kDescription, text);
}

} // namespace VideoOptionsDlg
