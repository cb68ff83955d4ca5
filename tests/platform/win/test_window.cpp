/*
 * Takes one window through its life: register a class, create the window, bind a GL context, set a
 * size and destroy it. The steps share one handle and depend on this order, since creation needs a
 * registered class and the context needs a live window.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "platform/win/window.h"

namespace {
LRESULT TestProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
} // namespace

TEST(Window, OneWindowWithAGl33CoreContext) {
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TestProc;
    cls.lpszClassName = "Quarvel test";
    ASSERT_NE(RegisterClassExA(&cls), 0);
    EXPECT_EQ(
        CreateWindowExA(0, "unregistered", "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);

    HWND window = CreateWindowExA(0, "Quarvel test", "Quarvel test", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qvplat::MainWindow(), window);
    EXPECT_EQ(qvplat::WindowProcOf(window), &TestProc);
    // The first window is still alive, so a second one is refused even though its class is
    // registered.
    EXPECT_EQ(
        CreateWindowExA(0, "Quarvel test", "again", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);

    ASSERT_TRUE(qvplat::MakeContextCurrent(window));
    // epoxy reports the version as ten times the major number plus the minor, so 3.3 reads as 33.
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_TRUE(epoxy_is_desktop_gl());

    ShowWindow(window, SW_SHOW);
    qvplat::SetWindowMode(window, 320, 200, false);
    int w = 0, h = 0;
    qvplat::GetDrawableSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(qvplat::GetDesktopSize(&w, &h));
    EXPECT_GT(w, 0);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(qvplat::MainWindow(), nullptr);
    EXPECT_FALSE(qvplat::MakeContextCurrent(window));
}
