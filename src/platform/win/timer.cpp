/*
 * Serves every elapsed-time call from ClockSeconds, so they agree on the source: the fake time
 * first, then the frame-stepped clock, then the steady clock since start-up. GetLocalTime and
 * Sleep stay on real time whichever source is active.
 */
#include "platform/win/timer.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace qvplat {
namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point g_start = Clock::now();
bool g_fake = false;
double g_fakeSeconds = 0.0;
double g_frameClock = 0.0;

// Seconds per presented frame from QV_FRAME_MS; 0 when the switch is not set.
double FrameStep() {
    // Read once, at first use; later changes to the variable have no effect. "20" gives 0.02
    // seconds, while negative or non-numeric text gives 0, which means off.
    static const double step = [] {
        const char* ms = std::getenv("QV_FRAME_MS");
        double value = ms ? std::atof(ms) / 1000.0 : 0.0;
        return value > 0.0 ? value : 0.0;
    }();
    return step;
}

} // namespace

void SetFakeTime(double seconds) {
    g_fake = true;
    g_fakeSeconds = seconds;
}

void UseRealTime() {
    g_fake = false;
}

double ClockSeconds() {
    if (g_fake) return g_fakeSeconds;
    if (FrameStep() > 0.0) return g_frameClock;
    return std::chrono::duration<double>(Clock::now() - g_start).count();
}

void AdvanceFrameClock() {
    g_frameClock += FrameStep();
}

} // namespace qvplat

double DXUtil_Timer(TIMER_COMMAND command) {
    if (command == TIMER_GETABSOLUTETIME) return qvplat::ClockSeconds();
    return 0.0;
}

DWORD timeGetTime() {
    // Converted through 64 bits because a double beyond the DWORD range has no defined direct
    // conversion; the narrowing then wraps after 2^32 ms, about 49.7 days.
    return DWORD(std::uint64_t(qvplat::ClockSeconds() * 1000.0));
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // One tick is a nanosecond and must match the 1e9 factor in QueryPerformanceCounter.
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = LONGLONG(qvplat::ClockSeconds() * 1e9);
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) {
    if (!time) return;
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    time->wYear = WORD(local.tm_year + 1900);
    // tm_mon counts from 0, SYSTEMTIME months from 1.
    time->wMonth = WORD(local.tm_mon + 1);
    time->wDayOfWeek = WORD(local.tm_wday);
    time->wDay = WORD(local.tm_mday);
    time->wHour = WORD(local.tm_hour);
    time->wMinute = WORD(local.tm_min);
    time->wSecond = WORD(local.tm_sec);
    time->wMilliseconds = WORD(ms);
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
