// The dialog layer without a window: QV_SKIP_LAUNCHER presses the default button after
// WM_INITDIALOG, so a procedure can check what its controls answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/dialogs.h"
#include "platform/win/messages.h"

namespace {

// Filled by Proc and compared once the dialog has returned. They are globals because a dialog
// procedure has no other place to leave results for the test.
std::vector<UINT> g_messages;
std::vector<WPARAM> g_commands;

// Called from within WM_INITDIALOG, while the controls exist. A failed ASSERT leaves only this
// function, so Proc still goes on and the dialog still ends.
void CheckControls(HWND dialog) {
    HWND list = GetDlgItem(dialog, 1007);
    ASSERT_NE(list, nullptr);
    // Adding a string answers its index, so the two calls give 0 and then 1.
    EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("High")), 0);
    EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Low")), 1);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR) << "a bad index clears the selection";
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);

    HWND check = GetDlgItem(dialog, 1021);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // EnableWindow answers whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(check, FALSE)) << "it was enabled";
    EXPECT_FALSE(IsWindowEnabled(check));

    char text[3];
    EXPECT_TRUE(SetDlgItemTextA(dialog, 1044, "help"));
    // Three bytes hold two characters and the terminator, so "help" is cut to "he" and the length
    // returned is that of the cut text.
    EXPECT_EQ(GetDlgItemTextA(dialog, 1044, text, sizeof text), 2u);
    EXPECT_STREQ(text, "he");

    // Ids the template does not hold fail quietly.
    EXPECT_EQ(GetDlgItem(dialog, 1036), nullptr);
    EXPECT_FALSE(SetDlgItemTextA(dialog, 1022, "x"));
    // GetDlgItem gives null here, and a message sent to a null handle just answers 0.
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 1036), BM_SETCHECK, BST_CHECKED, 0), 0);
    EXPECT_FALSE(EnableWindow(nullptr, FALSE));
}

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back(message);
    switch (message) {
    case WM_INITDIALOG:
        EXPECT_EQ(lParam, 42);
        CheckControls(dialog);
        return TRUE;
    case WM_COMMAND:
        g_commands.push_back(wParam);
        // The low word is the control's id and the high word its notification code. The 7 given to
        // EndDialog becomes the result of DialogBoxParamA.
        if (LOWORD(wParam) == 1) EndDialog(dialog, 7);
        return TRUE;
    case WM_DESTROY:
        // The quit message outlives the dialog and waits in the queue, where the test picks it up.
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

TEST(Dialogs, ControlsAnswerTheirMessagesAndTheDefaultButtonEndsASkippedDialog) {
    ::setenv("QV_SKIP_LAUNCHER", "1", 1); // each test runs in its own process
    // The queue is shared by the process, and the test later expects the quit message to be the
    // first one in it.
    qvplat::test::ResetMessageQueue();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(135), nullptr, Proc, 42), 7);
    // The exact list matters: any extra message sent to the procedure would fail here.
    EXPECT_EQ(g_messages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND, WM_DESTROY}));
    EXPECT_EQ(g_commands, std::vector<WPARAM>{MAKEWPARAM(1, BN_CLICKED)});
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT)) << "posted by the procedure when the dialog was destroyed";
    EXPECT_EQ(qvplat::test::TakeDialogsRun(), std::vector<int>{135});

    // A template that does not exist gives -1. The 0 passed here would fail Proc's check for 42 if
    // the dialog were started after all.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, Proc, 0), -1);
    EXPECT_EQ(GetDlgItem(nullptr, 1007), nullptr);
}
