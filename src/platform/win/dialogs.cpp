/*
 * Runs modal dialogs inside the game window, in the manner of the Win32 dialog calls.
 * DialogBoxParamA builds a Dialog from its template, sends WM_INITDIALOG and pumps messages until
 * EndDialog sets the ended flag. Handles are the addresses of Dialog and Control objects, and a
 * handle is matched against g_openDialogs before it is used as a pointer. Keys and mouse messages
 * change the focus, the open list or a control's value, and the outcome reaches the procedure as
 * WM_COMMAND. Changes to what is seen set the dirty flag, which makes the loop redraw on its next
 * pass.
 */
#include "platform/win/dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/win/dialog_canvas.h"
#include "platform/win/dialog_state.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

using qvplat::Control;
using qvplat::ControlKind;
using qvplat::Dialog;
using qvplat::ItemHeight;
using qvplat::ListRect;

// Holds borrowed pointers: DialogBoxParamA owns each dialog, and DestroyDialog must take it out
// before it is freed. There can be several, since a procedure may open a second dialog from within
// the first.
std::vector<Dialog*> g_openDialogs;
// An id is recorded before the dialog is shown, so skipped dialogs and those that fail to show are
// listed too.
std::vector<int> g_dialogsRun;

HWND HandleOf(Dialog* dialog) {
    return reinterpret_cast<HWND>(dialog);
}

HWND HandleOf(Control* control) {
    return reinterpret_cast<HWND>(control);
}

// Compares addresses only, so a null, foreign or control handle gives null without being followed.
Dialog* FindDialog(HWND window) {
    for (Dialog* dialog : g_openDialogs)
        if (HandleOf(dialog) == window) return dialog;
    return nullptr;
}

// Searches every open dialog, not just the newest, so controls of a dialog waiting under a nested
// one can still be reached.
Control* FindControl(HWND window) {
    for (Dialog* dialog : g_openDialogs)
        for (auto& control : dialog->controls)
            if (HandleOf(control.get()) == window) return control.get();
    return nullptr;
}

// Negative ids are refused because -1 is shared by the controls that are never addressed. A null
// dialog is accepted, which lets callers pass FindDialog's result straight in.
Control* FindControlById(Dialog* dialog, int id) {
    if (!dialog || id < 0) return nullptr;
    for (auto& control : dialog->controls)
        if (control->source.id == id) return control.get();
    return nullptr;
}

// Only the exact value 1 skips; an unset variable or any other text shows the dialogs.
bool SkipDialogs() {
    const char* skip = std::getenv("QV_SKIP_LAUNCHER");
    return skip && std::strcmp(skip, "1") == 0;
}

// ---- Messages to the dialog and its controls ----

LRESULT SendToProc(Dialog* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dialog->proc ? dialog->proc(HandleOf(dialog), message, wParam, lParam) : 0;
}

void SendCommand(Dialog* dialog, int id, int code, Control* control) {
    // The id goes in the low word and the code in the high word: id 1007 with CBN_SELCHANGE gives
    // 0x000103EF. The control is null when the command comes from Escape or from closing the
    // window.
    SendToProc(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Selections set through these messages send no CBN_SELCHANGE; only ChooseItem, which acts for the
// player, does. A procedure can therefore fill its lists without triggering its own handler.
LRESULT ComboMessage(Control* control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CB_RESETCONTENT:
        control->items.clear();
        control->selection = CB_ERR;
        return 0;
    case CB_ADDSTRING:
        // The text is copied into the item, so the caller's buffer need not outlive the call; a
        // null pointer adds an empty item.
        control->items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return LRESULT(control->items.size() - 1);
    case CB_SETCURSEL: {
        // Read as signed so that -1, the usual way to clear a selection, fails the range check and
        // is stored as CB_ERR instead of becoming a huge index.
        auto index = static_cast<std::intptr_t>(wParam);
        bool valid = index >= 0 && size_t(index) < control->items.size();
        control->selection = valid ? int(index) : CB_ERR;
        return valid ? index : CB_ERR;
    }
    case CB_GETCURSEL:
        return control->selection;
    case CB_GETCOUNT:
        return LRESULT(control->items.size());
    default:
        return 0;
    }
}

LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* control = FindControl(window);
    if (!control) return 0;
    control->dialog->dirty = true;
    switch (message) {
    case BM_GETCHECK:
        return control->check;
    case BM_SETCHECK:
        // Any value other than BST_CHECKED counts as unchecked, which keeps the check to two
        // states. No BN_CLICKED follows, unlike a click by the player.
        control->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        return 0;
    default:
        return control->source.kind == ControlKind::DropDownList
                   ? ComboMessage(control, message, wParam, lParam)
                   : 0;
    }
}

LRESULT DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* dialog = FindDialog(window);
    return dialog ? SendToProc(dialog, message, wParam, lParam) : 0;
}

// ---- Building and tearing down ----

std::unique_ptr<Dialog> CreateDialog(const qvplat::DialogTemplate* source, DLGPROC proc) {
    auto dialog = std::make_unique<Dialog>();
    dialog->source = source;
    dialog->proc = proc;
    for (int i = 0; i < source->controlCount; ++i) {
        // Each control is allocated on its own because its address is its handle, which must stay
        // the same while the vector grows.
        auto control = std::make_unique<Control>();
        control->dialog = dialog.get();
        control->source = source->controls[i];
        control->text = source->controls[i].caption ? source->controls[i].caption : "";
        dialog->controls.push_back(std::move(control));
    }
    g_openDialogs.push_back(dialog.get());
    // Every handle registered here is given back by ForgetInnerWindow in DestroyDialog; the two
    // must stay in step.
    qvplat::RegisterInnerWindow(HandleOf(dialog.get()), &DialogProc);
    for (auto& control : dialog->controls) qvplat::RegisterInnerWindow(HandleOf(control.get()), &ControlProc);
    return dialog;
}

// The procedure sees WM_DESTROY while its controls still exist, as on Windows. A
// dialog that could not be shown is dropped without it, so its procedure posts no quit
// message that nobody takes.
void DestroyDialog(Dialog* dialog, bool shown = true) {
    if (shown) SendToProc(dialog, WM_DESTROY, 0, 0);
    for (auto& control : dialog->controls) qvplat::ForgetInnerWindow(HandleOf(control.get()));
    qvplat::ForgetInnerWindow(HandleOf(dialog));
    // Comes after WM_DESTROY, because the procedure's calls to GetDlgItem and the like find the
    // dialog through this list.
    g_openDialogs.erase(std::remove(g_openDialogs.begin(), g_openDialogs.end(), dialog), g_openDialogs.end());
}

int DefaultButton(const Dialog* dialog) {
    for (size_t i = 0; i < dialog->controls.size(); ++i)
        if (dialog->controls[i]->source.kind == ControlKind::DefaultButton) return int(i);
    return -1;
}

// ---- What the player does ----

void Click(Dialog* dialog, int index) {
    // Takes the -1 that DefaultButton returns for a dialog without a default button, and does
    // nothing.
    if (index < 0 || size_t(index) >= dialog->controls.size()) return;
    Control* control = dialog->controls[size_t(index)].get();
    if (!control->enabled) return;
    // The box toggles before the command goes out, so a procedure that asks for BM_GETCHECK while
    // handling it reads the new state.
    if (control->source.kind == ControlKind::CheckBox)
        control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    dialog->dirty = true;
    SendCommand(dialog, control->source.id, BN_CLICKED, control);
}

void ChooseItem(Dialog* dialog, int index, int item) {
    Control* control = dialog->controls[size_t(index)].get();
    if (item < 0 || size_t(item) >= control->items.size()) return;
    // Choosing the current item again sends no command. The new selection is stored first, so
    // CB_GETCURSEL answers with it inside the handler.
    bool changed = control->selection != item;
    control->selection = item;
    dialog->dirty = true;
    if (changed) SendCommand(dialog, control->source.id, CBN_SELCHANGE, control);
}

void OpenList(Dialog* dialog, int index) {
    Control* control = dialog->controls[size_t(index)].get();
    // An empty list does not open: PressArrow and ItemAt clamp to the item count minus one and
    // need at least one item.
    if (control->items.empty()) return;
    dialog->openList = index;
    dialog->highlighted = std::max(control->selection, 0);
    dialog->dirty = true;
}

void CloseList(Dialog* dialog) {
    dialog->openList = -1;
    dialog->dirty = true;
}

// Tries each control once, wrapping round, and ends with the current one, so a sole focusable
// control keeps the focus. Adding count * 2 keeps the sum positive before the remainder. With 10
// controls and no focus, a forward step starts at (-1 + 1 + 20) % 10 = 0 and a backward step at (0
// - 1 + 20) % 10 = 9. If nothing takes the focus, it is left as it was.
void MoveFocus(Dialog* dialog, int step) {
    int count = int(dialog->controls.size());
    for (int n = 1; n <= count; ++n) {
        int index =
            ((dialog->focus < 0 ? (step > 0 ? -1 : 0) : dialog->focus) + step * n + count * 2) % count;
        if (dialog->controls[size_t(index)]->TakesFocus()) {
            dialog->focus = index;
            dialog->dirty = true;
            return;
        }
    }
}

void FocusFirst(Dialog* dialog) {
    dialog->focus = -1;
    MoveFocus(dialog, 1);
}

// Checks again that the control takes the focus, since it may have been disabled after receiving
// it.
Control* Focused(Dialog* dialog) {
    if (dialog->focus < 0 || size_t(dialog->focus) >= dialog->controls.size()) return nullptr;
    Control* control = dialog->controls[size_t(dialog->focus)].get();
    return control->TakesFocus() ? control : nullptr;
}

void PressEnter(Dialog* dialog) {
    if (dialog->openList >= 0) {
        // The index is saved because CloseList resets openList; the highlighted item survives the
        // closing.
        int list = dialog->openList;
        CloseList(dialog);
        ChooseItem(dialog, list, dialog->highlighted);
        return;
    }
    Control* focused = Focused(dialog);
    // A focused push button wins over the default one. With a check box or a list in focus, Enter
    // presses the default button.
    Click(dialog, focused && focused->IsPushButton() ? dialog->focus : DefaultButton(dialog));
}

void PressSpace(Dialog* dialog) {
    Control* focused = Focused(dialog);
    if (!focused) return;
    if (focused->source.kind == ControlKind::DropDownList)
        dialog->openList >= 0 ? CloseList(dialog) : OpenList(dialog, dialog->focus);
    else
        Click(dialog, dialog->focus);
}

void PressArrow(Dialog* dialog, int step) {
    if (dialog->openList >= 0) {
        int count = int(dialog->controls[size_t(dialog->openList)]->items.size());
        dialog->highlighted = std::clamp(dialog->highlighted + step, 0, count - 1);
        dialog->dirty = true;
        return;
    }
    Control* focused = Focused(dialog);
    // A closed list changes its selection directly. From no selection, down gives -1 + 1 = 0 and
    // up gives -2, clamped to 0; at either end the item stays the same and ChooseItem sends
    // nothing.
    if (focused && focused->source.kind == ControlKind::DropDownList && !focused->items.empty())
        ChooseItem(dialog, dialog->focus,
                   std::clamp(focused->selection + step, 0, int(focused->items.size()) - 1));
}

void OnKeyDown(Dialog* dialog, WPARAM key) {
    switch (key) {
    case VK_SHIFT:
        dialog->shiftDown = true;
        break;
    case VK_RETURN:
        PressEnter(dialog);
        break;
    case VK_ESCAPE:
        // The first Escape only closes an open list; the dialog is cancelled when none is open.
        if (dialog->openList >= 0)
            CloseList(dialog);
        else
            SendCommand(dialog, IDCANCEL, BN_CLICKED, nullptr);
        break;
    case VK_TAB:
        // Closed first, or the list would stay open and keep taking the arrows and Enter after the
        // focus had moved on.
        CloseList(dialog);
        MoveFocus(dialog, dialog->shiftDown ? -1 : 1);
        break;
    case VK_SPACE:
        PressSpace(dialog);
        break;
    case VK_UP:
    case VK_LEFT:
        PressArrow(dialog, -1);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        PressArrow(dialog, 1);
        break;
    default:
        break;
    }
}

// ---- The mouse ----

bool Inside(const RECT& rect, int x, int y) {
    // The right and bottom edges are outside, so two rectangles that share an edge never both
    // claim a pixel.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Only controls that take the focus are hit. A group box therefore does not block the controls
// drawn inside it, and a disabled control ignores the mouse.
int ControlAt(const Dialog* dialog, int x, int y) {
    for (size_t i = 0; i < dialog->controls.size(); ++i) {
        const Control* control = dialog->controls[i].get();
        if (control->TakesFocus() && Inside(control->rect, x, y)) return int(i);
    }
    return -1;
}

int ItemAt(const Dialog* dialog, int x, int y, int lineHeight) {
    const Control* control = dialog->controls[size_t(dialog->openList)].get();
    RECT list = ListRect(dialog, control, lineHeight);
    if (!Inside(list, x, y)) return -1;
    // Leaves out the frame's top pixel, then counts whole items: with items 20 pixels high, a
    // point 45 below the top gives 44 / 20 = 2. On the bottom frame line of three items the
    // division gives 60 / 20 = 3, which the clamp brings back to 2.
    int item = (y - list.top - 1) / ItemHeight(lineHeight);
    return std::clamp(item, 0, int(control->items.size()) - 1);
}

void OnButtonDown(Dialog* dialog, int x, int y, int lineHeight) {
    if (dialog->openList >= 0) {
        int list = dialog->openList;
        int item = ItemAt(dialog, x, y, lineHeight);
        CloseList(dialog);
        if (item >= 0) {
            ChooseItem(dialog, list, item);
            return;
        }
        // A press on the open list's own box only closes it; going on would open it again at once.
        // A press elsewhere closes the list and then acts on the control it hit.
        if (ControlAt(dialog, x, y) == list) return;
    }
    int index = ControlAt(dialog, x, y);
    if (index < 0) return;
    dialog->focus = index;
    dialog->dirty = true;
    // Lists open on the press, while buttons and check boxes wait for the release in OnButtonUp.
    if (dialog->controls[size_t(index)]->source.kind == ControlKind::DropDownList)
        OpenList(dialog, index);
    else
        dialog->pressed = index;
}

void OnButtonUp(Dialog* dialog, int x, int y) {
    int pressed = dialog->pressed;
    dialog->pressed = -1;
    dialog->dirty = true;
    // The click counts only if the button is released over the control where it was pressed, so
    // dragging away cancels it. The pressed mark is already cleared, whatever the procedure does
    // in its handler.
    if (pressed >= 0 && ControlAt(dialog, x, y) == pressed) Click(dialog, pressed);
}

void OnMouseMove(Dialog* dialog, int x, int y, int lineHeight) {
    if (dialog->openList < 0) return;
    int item = ItemAt(dialog, x, y, lineHeight);
    // Outside the list the last highlight stays, so Enter still has an item to choose.
    if (item >= 0 && item != dialog->highlighted) {
        dialog->highlighted = item;
        dialog->dirty = true;
    }
}

// ---- The modal loop ----

// Shows the dialog in the game window; restores the window afterwards.
class ShownDialog {
public:
    ShownDialog(Dialog* dialog, HWND window) : window_(window) {
        sdl_ = static_cast<SDL_Window*>(qvplat::NativeWindow(window));
        // Returning here leaves ready_ false, which tells the caller to give up and the destructor
        // to restore nothing.
        if (!sdl_ || !canvas_.Open(window)) return;
        wasShown_ = (SDL_GetWindowFlags(sdl_) & SDL_WINDOW_SHOWN) != 0;
        SDL_GetWindowSize(sdl_, &oldWidth_, &oldHeight_);
        // Kept as a copy, because SDL's pointer may not survive the change of title below.
        oldTitle_ = SDL_GetWindowTitle(sdl_);
        // Needs the open canvas for its font metrics, and must come before SetWindowMode, which
        // uses the size worked out here.
        qvplat::LayoutDialog(dialog, canvas_);
        if (dialog->source->title) SDL_SetWindowTitle(sdl_, dialog->source->title);
        qvplat::SetWindowMode(window, dialog->width, dialog->height, false);
        ShowWindow(window, SW_SHOW);
        BringWindowToTop(window);
        qvplat::SetPointerMessages(true);
        ready_ = true;
    }
    ~ShownDialog() {
        if (!ready_) return;
        qvplat::SetPointerMessages(false);
        // Without a main window, sdl_ may point to a window that is gone, so it is not touched.
        if (!qvplat::MainWindow()) return;
        SDL_SetWindowTitle(sdl_, oldTitle_.c_str());
        if (!wasShown_) {
            ShowWindow(window_, SW_HIDE);
            qvplat::SetWindowMode(window_, oldWidth_, oldHeight_, false);
        }
    }
    bool Ready() const { return ready_; }
    qvplat::DialogCanvas& Canvas() { return canvas_; }

private:
    HWND window_;
    SDL_Window* sdl_ = nullptr;
    qvplat::DialogCanvas canvas_;
    bool ready_ = false;
    bool wasShown_ = false;
    int oldWidth_ = 1, oldHeight_ = 1;
    std::string oldTitle_;
};

// The game window's close request goes to the procedure as WM_CLOSE; one it leaves
// alone becomes IDCANCEL.
void RequestClose(Dialog* dialog) {
    // A nonzero answer means the procedure dealt with the request. The ended check covers one that
    // called EndDialog but returned 0, which must not get a further command.
    if (!SendToProc(dialog, WM_CLOSE, 0, 0) && !dialog->ended)
        SendCommand(dialog, IDCANCEL, BN_CLICKED, nullptr);
}

void HandleMessage(Dialog* dialog, const MSG& msg, HWND window, ShownDialog& shown) {
    int lineHeight = shown.Canvas().LineHeight();
    bool forWindow = msg.hwnd == window;
    // Messages for other handles, such as those of the controls, go to their own procedures; only
    // the game window's messages are treated as input to the dialog.
    if (!forWindow) {
        DispatchMessageA(&msg);
        return;
    }
    switch (msg.message) {
    case WM_KEYDOWN:
        OnKeyDown(dialog, msg.wParam);
        break;
    case WM_KEYUP:
        if (msg.wParam == VK_SHIFT) dialog->shiftDown = false;
        break;
    case WM_CLOSE:
        RequestClose(dialog);
        break;
    case WM_LBUTTONDOWN:
        OnButtonDown(dialog, GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam), lineHeight);
        break;
    case WM_LBUTTONUP:
        OnButtonUp(dialog, GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(dialog, GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam), lineHeight);
        break;
    case WM_PAINT: {
        // Nothing is drawn between the two calls; the dirty flag leaves the painting to RunModal.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        dialog->dirty = true;
        break;
    }
    // Dropped here so that they do not reach the game window's own procedure through the default
    // case.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        break;
    default:
        DispatchMessageA(&msg);
        break;
    }
}

// Runs until the dialog is ended. A quit message ends the dialog and is posted again
// for the caller's own loop.
void RunModal(Dialog* dialog, HWND window, ShownDialog& shown) {
    while (!dialog->ended) {
        if (dialog->dirty) qvplat::DrawDialog(shown.Canvas(), dialog);
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Waits up to 20 ms for input instead of spinning. The null argument leaves the event
            // in SDL's queue for PeekMessageA to pick up.
            SDL_WaitEventTimeout(nullptr, 20);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // With nested dialogs, each loop in turn sees the message and ends, until the caller's
            // loop gets it.
            PostQuitMessage(int(msg.wParam));
            dialog->ended = true;
            dialog->result = 0;
            break;
        }
        HandleMessage(dialog, msg, window, shown);
    }
}

} // namespace

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    // Templates are known by number only, so a name given as a string is refused.
    if (!IS_INTRESOURCE(templateName)) return -1;
    const qvplat::DialogTemplate* source =
        qvplat::FindDialogTemplate(int(reinterpret_cast<std::uintptr_t>(templateName)));
    if (!source || !proc) return -1;
    g_dialogsRun.push_back(source->id);

    std::unique_ptr<Dialog> dialog = CreateDialog(source, proc);
    // Done before WM_INITDIALOG, whose wParam carries the handle of the focused control.
    FocusFirst(dialog.get());
    HWND window = owner ? owner : qvplat::MainWindow();
    // Skipped dialogs are never shown; the others are laid out before WM_INITDIALOG.
    std::unique_ptr<ShownDialog> shown;
    bool skip = SkipDialogs();
    if (!skip) {
        shown = std::make_unique<ShownDialog>(dialog.get(), window);
        if (!shown->Ready()) {
            DestroyDialog(dialog.get(), false);
            return -1;
        }
    }
    SendToProc(dialog.get(), WM_INITDIALOG, reinterpret_cast<WPARAM>(Focused(dialog.get())), param);
    if (skip && !dialog->ended) Click(dialog.get(), DefaultButton(dialog.get()));
    // Reached without a window only when skipping. If the default button did not end the dialog,
    // it is shown after all and waits for the player.
    if (!dialog->ended && !shown) {
        shown = std::make_unique<ShownDialog>(dialog.get(), window);
        if (!shown->Ready()) {
            DestroyDialog(dialog.get(), false);
            return -1;
        }
    }
    if (!dialog->ended) RunModal(dialog.get(), window, *shown);
    // The procedure gets WM_DESTROY while the window still has the dialog's look; the destructor
    // of shown restores it on return. The result is read afterwards, so an EndDialog call made
    // during WM_DESTROY still counts.
    DestroyDialog(dialog.get());
    return dialog->result;
}

BOOL EndDialog(HWND window, INT_PTR result) {
    Dialog* dialog = FindDialog(window);
    if (!dialog) return FALSE;
    // Only sets a flag, because the call usually comes from inside the procedure, with Click or
    // ChooseItem still on the stack and using the dialog. Called during WM_INITDIALOG, it keeps
    // RunModal from starting; a second call replaces the result.
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Control* control = FindControlById(FindDialog(dialog), id);
    return control ? HandleOf(control) : nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    Control* control = FindControlById(FindDialog(dialog), id);
    if (!control) return FALSE;
    control->text = text ? text : "";
    control->dialog->dirty = true;
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    Control* control = FindControlById(FindDialog(dialog), id);
    if (!buffer || size <= 0) return 0;
    // The buffer is ended before the lookup, so an unknown id leaves an empty string and not old
    // contents.
    buffer[0] = '\0';
    if (!control) return 0;
    // Leaves room for the terminator: with a size of 5, "Quarvel" is cut to "Quar" and the call
    // returns 4.
    size_t n = std::min(control->text.size(), size_t(size - 1));
    std::memcpy(buffer, control->text.data(), n);
    buffer[n] = '\0';
    return UINT(n);
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Control* control = FindControl(window);
    if (!control) return FALSE;
    // The return value tells whether the control was disabled before the call, not whether the
    // call worked; an unknown handle also gives FALSE.
    BOOL wasDisabled = control->enabled ? FALSE : TRUE;
    control->enabled = enable != FALSE;
    Dialog* dialog = control->dialog;
    if (!control->enabled) {
        if (dialog->openList >= 0 && dialog->controls[size_t(dialog->openList)].get() == control)
            CloseList(dialog);
        // Moves on when the control just disabled held the focus. If no other control can take it,
        // the index stays and Focused returns null.
        if (Focused(dialog) == nullptr && dialog->focus >= 0) MoveFocus(dialog, 1);
    }
    dialog->dirty = true;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    if (Control* control = FindControl(window)) return control->enabled ? TRUE : FALSE;
    // Open dialogs and the main window always count as enabled, since EnableWindow acts on
    // controls only.
    return FindDialog(window) || window == qvplat::MainWindow() ? TRUE : FALSE;
}

namespace qvplat::test {

std::vector<int> TakeDialogsRun() {
    std::vector<int> run;
    run.swap(g_dialogsRun);
    return run;
}

// The rectangle is all zeros until LayoutDialog has run, as in a skipped dialog.
bool ControlRect(HWND control, RECT* rect) {
    Control* found = FindControl(control);
    if (!found || !rect) return false;
    *rect = found->rect;
    return true;
}

} // namespace qvplat::test
