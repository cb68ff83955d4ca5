/*
 * Checks the small runtime replacements: the random generator, text line reading, number
 * formatting and the timer. The generator's seed, the C locale and the fake clock are process-wide
 * state, so the tests set what they need first, and the timer test goes back to real time when
 * done. The text tests write their input into a temporary tree and open it by bare name.
 */
#include <clocale>
#include <cstdlib>

#include "platform/win/random.h"
#include "platform/win/textio.h"
#include "platform/win/timer.h"
#include "support/TempTree.h"

TEST(Random, MatchesTheClassicSequenceAndReseeds) {
    // These are the numbers the Microsoft C runtime's rand gives after srand(1). Code that relies
    // on a seed to repeat a result needs this exact sequence, not just a good spread.
    qvplat::SeedRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) EXPECT_EQ(qvplat::Rand(), value);

    qvplat::SeedRand(12345);
    const int after12345[] = {7584, 19164, 25795};
    for (int value : after12345) EXPECT_EQ(qvplat::Rand(), value);

    qvplat::SeedRand(777);
    int first[100];
    for (int& v : first) v = qvplat::Rand();
    // The same seed must start the sequence over, however many numbers were drawn before.
    qvplat::SeedRand(777);
    for (int v : first) {
        int again = qvplat::Rand();
        EXPECT_EQ(again, v);
        EXPECT_GE(again, 0);
        EXPECT_LE(again, QV_RAND_MAX);
    }
}

TEST(TextIO, DropsCarriageReturnsOfCrlfLines) {
    qvtest::TempTree tree;
    // The last line ends in a lone CR at the end of the file, with no LF after it. It is dropped
    // too, so both files read as the same three lines.
    tree.Write("crlf.txt", "loop\r\nsecond\r\nlast\r");
    tree.Write("lf.txt", "loop\nsecond\nlast");
    for (const char* name : {"crlf.txt", "lf.txt"}) {
        FILE* f = qvplat::FileOpen(name, "rt");
        ASSERT_NE(f, nullptr);
        char line[64];
        ASSERT_NE(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "loop\n") << name;
        ASSERT_NE(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "second\n") << name;
        ASSERT_NE(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "last") << name;
        EXPECT_EQ(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
        fclose(f);
    }
}

TEST(TextIO, CarriageReturnAtTheBufferEdgeIsHandled) {
    qvtest::TempTree tree;
    tree.Write("edge.txt", "abc\r\nde\rf\n");
    FILE* f = qvplat::FileOpen("edge.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Five bytes hold four characters and the terminator. The reader must look past the full
    // buffer and turn the CR into the LF, or the next read would return an empty line.
    char line[5]; // "abc\r" fills it; the LF follows
    ASSERT_NE(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "abc\n");
    ASSERT_NE(qvplat::ReadTextLine(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "de\rf"); // a lone CR inside a line stays
    fclose(f);
}

TEST(TextIO, NumbersUseADecimalPointWhateverTheLocale) {
    // Try a decimal-comma locale if the machine has one; the classic locale must win.
    setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale changes nothing if the locale is not installed, so on such a machine this only
    // confirms the default.
    qvplat::UseClassicLocale();
    EXPECT_DOUBLE_EQ(atof("0.5"), 0.5);
    char text[32];
    snprintf(text, sizeof text, "%.2f", 1.25);
    EXPECT_STREQ(text, "1.25");
}

TEST(Timer, AbsoluteTimeIsSecondsSinceStartAndFakeable) {
    double a = DXUtil_Timer(TIMER_GETABSOLUTETIME);
    DXUtil_Timer(TIMER_RESET);
    DXUtil_Timer(TIMER_START);
    // Resetting and starting the timer must not set absolute time back, so b cannot be less than
    // a.
    double b = DXUtil_Timer(TIMER_GETABSOLUTETIME);
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);

    // After days of uptime a double still resolves well below a millisecond.
    qvplat::SetFakeTime(3.0 * 86400.0);
    EXPECT_DOUBLE_EQ(DXUtil_Timer(TIMER_GETABSOLUTETIME), 259200.0);
    // A step of 0.1 ms must still show at three days, which is 259200 seconds. A float is spaced
    // 1/64 second apart at that size and would lose it.
    qvplat::SetFakeTime(3.0 * 86400.0 + 0.0001);
    EXPECT_GT(DXUtil_Timer(TIMER_GETABSOLUTETIME), 259200.0);
    // 259200.0001 seconds is 259200000.1 ms, and the fraction is dropped.
    EXPECT_EQ(timeGetTime(), 259200000u);
    qvplat::UseRealTime();
}

TEST(Timer, LocalTimeIsPlausible) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    // Days count from 0 for Sunday. The fields are unsigned, so only the upper bound needs a
    // check.
    EXPECT_LE(t.wDayOfWeek, 6);
    EXPECT_LE(t.wMilliseconds, 999);
}
