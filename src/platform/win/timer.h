// The program's one clock and local time.
#pragma once

#include "platform/win/wintypes.h"

enum TIMER_COMMAND {
    TIMER_RESET = 0,
    TIMER_START = 1,
    TIMER_GETABSOLUTETIME = 4,
};

// Absolute time is seconds since the program started, as a double, so frame steps
// keep their resolution however long the program runs. Reset and start are
// accepted for the callers' sake and leave the absolute time alone.
double DXUtil_Timer(TIMER_COMMAND command);

// The same clock in milliseconds, truncated to 32 bits.
DWORD timeGetTime();

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);

void GetLocalTime(SYSTEMTIME* time);
void Sleep(DWORD milliseconds);

namespace qvplat {

// Tests and fixed-step runs replace the clock: while set, every reading returns
// this many seconds since start.
void SetFakeTime(double seconds);
void UseRealTime();
double ClockSeconds();

// QV_FRAME_MS=n: the clock stands still except that it moves exactly n ms each time
// PeekMessageA finds nothing to take, that is once per frame of the main loop, so runs
// behave the same on slow and fast builds. Without the switch this does nothing.
void AdvanceFrameClock();

} // namespace qvplat
