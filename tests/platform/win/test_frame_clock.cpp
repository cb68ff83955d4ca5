// QV_FRAME_MS: the clock moves only with presented frames, by the given step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/inputscript.h"
#include "platform/win/timer.h"

TEST(FrameClock, MovesExactlyOneStepPerPresentedFrame) {
    ::setenv("QV_FRAME_MS", "10", 1); // each test runs in its own process
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0);
    Sleep(5);
    EXPECT_EQ(qvplat::ClockSeconds(), 0.0) << "no frame, no time";
    qvplat::NoteFramePresented();
    qvplat::NoteFramePresented();
    EXPECT_DOUBLE_EQ(qvplat::ClockSeconds(), 0.020);
    EXPECT_EQ(timeGetTime(), 20u);
}
