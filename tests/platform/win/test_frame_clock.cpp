// QV_FRAME_MS: the clock moves one step each time the message queue is found empty,
// once per frame of the main loop, and stands still otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/messages.h"
#include "platform/win/timer.h"

TEST(FrameClock, MovesExactlyOneStepPerIdlePass) {
    ::setenv("QV_FRAME_MS", "10", 1); // each test runs in its own process
    qvplat::test::ResetMessageQueue();
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0);
    Sleep(5);
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0) << "real time does not count";

    MSG msg;
    PostMessageA(nullptr, WM_APP, 0, 0);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0) << "a pass that takes a message runs no frame";
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_DOUBLE_EQ(qvplat::ClockSeconds(), 0.020);
    EXPECT_EQ(timeGetTime(), 20u);
}
