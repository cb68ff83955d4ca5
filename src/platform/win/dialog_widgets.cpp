// The widgets: a flat, light look with the focus marked in blue.
#include <algorithm>

#include "platform/win/dialog_state.h"

namespace qvplat {
namespace {

// Serves as the background passed to Begin, the fill of disabled boxes and the patch behind group
// captions, so the three blend together as long as they share this value.
constexpr DWORD kFace = 0xFFE8E6E1;
constexpr DWORD kText = 0xFF1E1E1E;
constexpr DWORD kGreyText = 0xFF9A9894;
constexpr DWORD kEdge = 0xFF7A7874;
constexpr DWORD kLight = 0xFFFFFFFF;
constexpr DWORD kButton = 0xFFF4F3F0;
constexpr DWORD kPressedButton = 0xFFCFCCC6;
constexpr DWORD kSelection = 0xFF3A6EA5;
constexpr DWORD kFocus = 0xFF3A6EA5;

// Expects a rectangle wider and taller than twice the inset; a smaller one comes out with its
// edges crossed.
RECT Inset(const RECT& rect, int by) {
    return RECT{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// The three frames nest without touching: the edge on the outline, the default button's second
// edge 1 pixel in, the focus 3 pixels in.
void DrawButton(DialogCanvas& canvas, const Dialog* dialog, const Control* control, int index) {
    bool pressed = dialog->pressed == index;
    canvas.Fill(control->rect, pressed ? kPressedButton : kButton);
    canvas.Frame(control->rect, kEdge);
    if (control->source.kind == ControlKind::DefaultButton) canvas.Frame(Inset(control->rect, 1), kEdge);
    if (dialog->focus == index) canvas.Frame(Inset(control->rect, 3), kFocus);
    RECT text = control->rect;
    // Half the spare height goes above the text: a button 30 pixels high with a 16 pixel line
    // moves the top down by 7.
    text.top += (text.bottom - text.top - canvas.LineHeight()) / 2;
    canvas.Text(control->text, text, control->enabled ? kText : kGreyText, TextAlign::Center, false);
}

void DrawCheckBox(DialogCanvas& canvas, const Dialog* dialog, const Control* control, int index) {
    int box = canvas.LineHeight() - 2;
    int top = control->rect.top + (control->rect.bottom - control->rect.top - box) / 2;
    RECT square{control->rect.left, top, control->rect.left + box, top + box};
    canvas.Fill(square, control->enabled ? kLight : kFace);
    canvas.Frame(square, kEdge);
    // The mark is a filled square. With a line height of 16 the box is 14 pixels wide, and the
    // inset leaves a mark of 8.
    if (control->check == BST_CHECKED) canvas.Fill(Inset(square, 3), control->enabled ? kText : kGreyText);
    RECT text{square.right + 5,
              control->rect.top + (control->rect.bottom - control->rect.top - canvas.LineHeight()) / 2,
              control->rect.right, control->rect.bottom};
    canvas.Text(control->text, text, control->enabled ? kText : kGreyText, TextAlign::Left, false);
    // The focus frame hugs the measured caption instead of the control's rectangle, which may be
    // much wider than its text.
    if (dialog->focus == index)
        canvas.Frame(RECT{text.left - 2, text.top - 1, text.left + canvas.TextWidth(control->text) + 2,
                          text.top + canvas.LineHeight() + 1},
                     kFocus);
}

void DrawDropDown(DialogCanvas& canvas, const Dialog* dialog, const Control* control, int index) {
    canvas.Fill(control->rect, control->enabled ? kLight : kFace);
    canvas.Frame(control->rect, dialog->focus == index ? kFocus : kEdge);
    RECT text = Inset(control->rect, 1);
    text.left += 4;
    text.top += (text.bottom - text.top - canvas.LineHeight()) / 2;
    // With nothing chosen the selection is CB_ERR, which is negative; cast to size_t it would
    // index far past the items.
    if (control->selection >= 0)
        canvas.Text(control->items[size_t(control->selection)], text, control->enabled ? kText : kGreyText,
                    TextAlign::Left, false);
    // The arrow: a small triangle pointing down at the right end.
    int side = control->rect.bottom - control->rect.top;
    RECT arrow{control->rect.right - side, control->rect.top, control->rect.right, control->rect.bottom};
    canvas.Fill(Inset(arrow, 1), kButton);
    canvas.Frame(arrow, kEdge);
    // Each row is two pixels narrower than the one above. A box 24 pixels high gives half = 6 and
    // a top offset of 9, so the rows are 12, 10, 8, 6, 4 and 2 pixels wide.
    int half = std::max(side / 4, 2), centre = (arrow.left + arrow.right) / 2, top = arrow.top + side * 2 / 5;
    for (int row = 0; row < half; ++row)
        canvas.Fill(RECT{centre - half + row, top + row, centre + half - row, top + row + 1},
                    control->enabled ? kText : kGreyText);
}

// Needs openList to be a valid index. The geometry comes from ListRect and ItemHeight, which the
// mouse code also uses, so the lit row is the one a click picks.
void DrawOpenList(DialogCanvas& canvas, const Dialog* dialog) {
    const Control* control = dialog->controls[size_t(dialog->openList)].get();
    RECT list = ListRect(dialog, control, canvas.LineHeight());
    canvas.Fill(list, kLight);
    canvas.Frame(list, kEdge);
    int itemHeight = ItemHeight(canvas.LineHeight());
    for (size_t i = 0; i < control->items.size(); ++i) {
        // The extra pixel skips the list's frame. With items 20 pixels high, item 2 runs from 41
        // to 61 below the list's top.
        RECT item{list.left + 1, list.top + 1 + int(i) * itemHeight, list.right - 1,
                  list.top + 1 + int(i + 1) * itemHeight};
        bool lit = int(i) == dialog->highlighted;
        if (lit) canvas.Fill(item, kSelection);
        canvas.Text(control->items[i], RECT{item.left + 4, item.top + 2, item.right, item.bottom},
                    lit ? kLight : kText, TextAlign::Left, false);
    }
}

void DrawControl(DialogCanvas& canvas, const Dialog* dialog, int index) {
    const Control* control = dialog->controls[size_t(index)].get();
    switch (control->source.kind) {
    case ControlKind::Text:
        canvas.Text(control->text, control->rect, control->enabled ? kText : kGreyText, TextAlign::Left,
                    true);
        break;
    case ControlKind::Group: {
        int half = canvas.LineHeight() / 2;
        // The frame starts half a line down, so that its top edge runs through the middle of the
        // caption.
        canvas.Frame(
            RECT{control->rect.left, control->rect.top + half, control->rect.right, control->rect.bottom},
            kEdge);
        if (!control->text.empty()) {
            RECT label{control->rect.left + 6, control->rect.top,
                       control->rect.left + 10 + canvas.TextWidth(control->text),
                       control->rect.top + canvas.LineHeight()};
            // Wipes out the stretch of frame behind the caption, with 2 pixels to spare on either
            // side; it has to come after the frame and before the text.
            canvas.Fill(label, kFace);
            canvas.Text(control->text, RECT{label.left + 2, label.top, label.right, label.bottom}, kText,
                        TextAlign::Left, false);
        }
        break;
    }
    case ControlKind::Picture:
        // For a picture the text holds the file name. A picture that cannot be drawn leaves a
        // plain dark area of the same size.
        if (!canvas.Picture(control->text.c_str(), control->rect)) canvas.Fill(control->rect, 0xFF2B3440);
        break;
    case ControlKind::Button:
    case ControlKind::DefaultButton:
        DrawButton(canvas, dialog, control, index);
        break;
    case ControlKind::CheckBox:
        DrawCheckBox(canvas, dialog, control, index);
        break;
    case ControlKind::DropDownList:
        DrawDropDown(canvas, dialog, control, index);
        break;
    }
}

} // namespace

// Two pixels above and two below the text; DrawOpenList starts the text 2 pixels down to match.
int ItemHeight(int lineHeight) {
    return lineHeight + 4;
}

// The 2 added pixels are the frame's top and bottom. Three items at a line height of 16 need 3 *
// 20 + 2 = 62 pixels.
RECT ListRect(const Dialog* dialog, const Control* control, int lineHeight) {
    int height = int(control->items.size()) * ItemHeight(lineHeight) + 2;
    RECT rect{control->rect.left, control->rect.bottom, control->rect.right, control->rect.bottom + height};
    // The list flips above the box only when it overflows below and fits above; when neither side
    // has room it stays below.
    if (rect.bottom > dialog->height && control->rect.top - height >= 0) {
        rect.top = control->rect.top - height;
        rect.bottom = control->rect.top;
    }
    return rect;
}

void DrawDialog(DialogCanvas& canvas, Dialog* dialog) {
    canvas.Begin(dialog->width, dialog->height, kFace);
    // Controls are painted in template order and the open list after all of them, because it
    // covers whatever lies under its box.
    for (size_t i = 0; i < dialog->controls.size(); ++i) DrawControl(canvas, dialog, int(i));
    if (dialog->openList >= 0) DrawOpenList(canvas, dialog);
    canvas.Present();
    // RunModal draws again only after something sets the flag anew.
    dialog->dirty = false;
}

void LayoutDialog(Dialog* dialog, const DialogCanvas& canvas) {
    int unitX = canvas.AverageCharWidth(), unitY = canvas.LineHeight();
    auto px = [&](int dlu) { return dlu * unitX / 4; };
    auto py = [&](int dlu) { return dlu * unitY / 8; };
    dialog->width = px(dialog->source->width);
    dialog->height = py(dialog->source->height);
    for (auto& control : dialog->controls) {
        const DialogControl& c = control->source;
        // The far edges are converted from the sums, not from a rounded width, so that controls
        // meeting in dialog units also meet in pixels. With unitX = 7, x = 5 and width = 134 the
        // right edge is 139 * 7 / 4 = 243, while adding the rounded parts would give 8 + 234 =
        // 242.
        control->rect = RECT{px(c.x), py(c.y), px(c.x + c.width), py(c.y + c.height)};
    }
}

} // namespace qvplat
