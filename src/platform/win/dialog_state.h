// Layer-internal: the state of an open dialog and its controls, shared by the dialog
// calls and the widgets that draw them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/dialog_canvas.h"
#include "platform/win/dialogs.h"

namespace qvplat {

struct Dialog;

struct Control {
    Dialog* dialog = nullptr;
    DialogControl source{};
    std::string text;
    bool enabled = true;
    int check = BST_UNCHECKED;
    std::vector<std::string> items;
    int selection = CB_ERR;
    RECT rect{}; // pixels

    bool IsPushButton() const {
        return source.kind == ControlKind::Button || source.kind == ControlKind::DefaultButton;
    }
    bool TakesFocus() const {
        return enabled && (IsPushButton() || source.kind == ControlKind::CheckBox ||
                           source.kind == ControlKind::DropDownList);
    }
};

struct Dialog {
    const DialogTemplate* source = nullptr;
    DLGPROC proc = nullptr;
    std::vector<std::unique_ptr<Control>> controls;
    bool ended = false;
    INT_PTR result = 0;
    int focus = -1;      // control with the keyboard focus
    int pressed = -1;    // push button or check box held down by the mouse
    int openList = -1;   // drop-down list showing its items
    int highlighted = 0; // item under the mouse or the arrows in the open list
    bool shiftDown = false;
    bool dirty = true;
    int width = 0, height = 0; // pixels
};

// Height of one item of an open list.
int ItemHeight(int lineHeight);
// Pixels of the open list's items, below the box, or above it when they do not fit.
RECT ListRect(const Dialog* dialog, const Control* control, int lineHeight);

// Dialog units to pixels: a quarter of the font's average character width across, an
// eighth of its line height down.
void LayoutDialog(Dialog* dialog, const DialogCanvas& canvas);
// The dialog and its open list, presented.
void DrawDialog(DialogCanvas& canvas, Dialog* dialog);

} // namespace qvplat
