// Modal dialogs built from the program's dialog templates (the launcher, 130, and the
// video options, 135), drawn in the game window with the layer's own widgets: static
// texts, group boxes, pictures, push buttons, check boxes and drop-down lists.
//
// The dialog procedure gets WM_INITDIALOG, then WM_COMMAND(MAKEWPARAM(id, code)) for
// clicked buttons (check boxes toggle themselves first) and changed list selections.
// Enter presses the default button; Escape sends IDCANCEL; closing the window sends
// WM_CLOSE, and IDCANCEL when the procedure leaves it alone. Tab moves the focus, Space
// presses the focused button, arrows change the focused list. EndDialog destroys the
// dialog: its procedure gets WM_DESTROY and DialogBoxParamA returns.
//
// With QV_SKIP_LAUNCHER=1 a dialog presses its default button right after
// WM_INITDIALOG and is never shown.
#pragma once

#include <vector>

#include "platform/win/wintypes.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define IDCANCEL 2

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0

#define CB_ADDSTRING 0x0143
#define CB_GETCURSEL 0x0147
#define CB_GETCOUNT 0x0146
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_ERR (-1)
#define CBN_SELCHANGE 1

// Runs the dialog of the template until EndDialog; returns EndDialog's result, or -1
// when the template does not exist or the dialog cannot be shown.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// A control of the dialog; null when the dialog has no control with this id.
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

namespace qvplat {

// Dialog templates: what a template holds, in dialog units.
enum class ControlKind { Text, Group, Picture, Button, DefaultButton, CheckBox, DropDownList };

struct DialogControl {
    ControlKind kind;
    int id; // -1: never addressed
    int x, y, width, height;
    const char* caption; // picture: the picture file
};

struct DialogTemplate {
    int id;
    int width, height;
    const char* title; // null: no title
    const DialogControl* controls;
    int controlCount;
};

const DialogTemplate* FindDialogTemplate(int id);

} // namespace qvplat

namespace qvplat::test {

// The template ids of the dialogs run since the last call, in order; emptied by the call.
std::vector<int> TakeDialogsRun();
// Where a control of a shown dialog lies in the window, in pixels.
bool ControlRect(HWND control, RECT* rect);

} // namespace qvplat::test
