// Allocation counters, timers and the statistics pages' text.
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "platform/win/timer.h"
#include "support/TempTree.h"

namespace {

// Every test gets its own EDebug and fresh settings with SystemDebug on, because with it off
// nothing is counted or printed. The console is global and keeps lines from earlier work, so tests
// look at its newest lines or use Report().
class DebugCounters : public testing::Test {
protected:
    void SetUp() override {
        g_Settings = GameSettings{};
        g_Settings.SystemDebug = 1;
    }
    void TearDown() override { qvplat::UseRealTime(); }

    // The console lines printed by the allocation report, oldest first.
    std::vector<std::string> Report() {
        // The marker bounds this report. KeptLine(0) is the newest line, so the loop walks back in
        // time until it meets the marker, and inserting at the front restores the printed order.
        Console.Print("-- report --");
        debug.PrintAllocations();
        std::vector<std::string> lines;
        for (int age = 0; age < EConsole::kKeptLines; ++age) {
            std::string line = Console.KeptLine(age);
            if (line == "-- report --") break;
            lines.insert(lines.begin(), line);
        }
        return lines;
    }

    qvtest::TempTree tree;
    EDebug debug;
};

TEST_F(DebugCounters, BalancedAllocationsLeaveAnEmptyReportAndLeaksAreNamed) {
    int before = g_nTrackedBlocks;
    // Names match without regard to case: the two "strtext" and one "STRTEXT" add up to 3 under
    // the spelling that came first.
    const char* names[] = {"strtext", "text->klucz", "STRTEXT", "BezierNode", "strtext"};
    for (const char* name : names) debug.AddAllocation(name);
    EXPECT_EQ(Report(), (std::vector<std::string>{"*** Current memory allocations:", "strtext: 3",
                                                  "text->klucz: 1", "BezierNode: 1"}));

    // Removing through the same list gives three releases for the three strtext counts. A name
    // whose count falls to 0 leaves the report.
    for (const char* name : names)
        if (std::string(name) != "BezierNode") debug.RemoveAllocation(name);
    EXPECT_EQ(Report(), (std::vector<std::string>{"*** Current memory allocations:", "BezierNode: 1"}));

    debug.RemoveAllocation("beziernode");
    EXPECT_EQ(Report(), (std::vector<std::string>{"*** Current memory allocations:"}));
    // The global block count is compared with its value at the start, not with 0, as it is not
    // owned by this EDebug.
    EXPECT_EQ(g_nTrackedBlocks, before);
}

TEST_F(DebugCounters, ReleasingAnUncountedNameIsReported) {
    debug.RemoveAllocation("ghost");
    EXPECT_STREQ(Console.KeptLine(0), "Remove ghost nie ma odpowiednika!");
}

TEST_F(DebugCounters, NothingIsCountedOrReportedWithoutSystemDebug) {
    g_Settings.SystemDebug = 0;
    debug.AddAllocation("strtext");
    debug.RemoveAllocation("ghost");
    // The marker is printed after the "ghost" release, so the empty result speaks for the report
    // alone. The heading-only report further down shows that "strtext" was not counted while the
    // setting was off.
    EXPECT_TRUE(Report().empty());
    g_Settings.SystemDebug = 1;
    EXPECT_EQ(Report(), (std::vector<std::string>{"*** Current memory allocations:"}));
}

TEST_F(DebugCounters, NamesBeyondTheTableAreNotCounted) {
    // One name per slot fills the table. The next name finds no slot and is dropped, which shows
    // when its release has no counterpart.
    for (int i = 0; i < EDebug::kAllocationSlots; ++i)
        debug.AddAllocation(("type" + std::to_string(i)).c_str());
    debug.AddAllocation("one too many");
    debug.RemoveAllocation("one too many");
    EXPECT_STREQ(Console.KeptLine(0), "Remove one too many nie ma odpowiednika!");

    // A freed slot is taken again; names are kept to 63 characters.
    std::string longName(100, 'L');
    debug.RemoveAllocation("type0");
    debug.AddAllocation(longName.c_str());
    // The 100-character name was cut to 63 when stored, so this 63-character one meets the same
    // slot and the count becomes 2.
    debug.AddAllocation(longName.substr(0, 63).c_str());
    for (int i = 1; i < EDebug::kAllocationSlots; ++i)
        debug.RemoveAllocation(("type" + std::to_string(i)).c_str());
    EXPECT_EQ(Report(),
              (std::vector<std::string>{"*** Current memory allocations:", std::string(63, 'L') + ": 2"}));
}

TEST_F(DebugCounters, TimersMeasureFromTheirStart) {
    qvplat::SetFakeTime(2.0);
    debug.StartTimer(EDebug::kTimerRender);
    // kTimers is no timer of its own: its elapsed time reads 0 although the clock moves on by
    // 0.25.
    debug.StartTimer(EDebug::kTimers);
    qvplat::SetFakeTime(2.25);
    EXPECT_DOUBLE_EQ(debug.GetTimerElapsed(EDebug::kTimerRender), 0.25);
    EXPECT_EQ(debug.GetTimerElapsed(EDebug::kTimers), 0.0);
}

TEST_F(DebugCounters, PerformancePageNeedsMeasuredTimes) {
    debug.RenderPerformance();
    EXPECT_STREQ(Console.KeptLine(0), "fTotal==0");

    // An update time alone makes the total nonzero, so the page passes its first check and stops
    // at the next one.
    debug.fUpdateTime = 0.01;
    debug.RenderPerformance();
    EXPECT_STREQ(Console.KeptLine(0), "Szczatkowe == 0");

    // Update and render add up to 0.01, giving shares 0.6 and 0.4. MainGame and Engine are shares
    // of the update (0.003 / 0.006 = 0.5), and the deeper rows are shares of the engine's 0.002.
    // The "----" row is what they leave: 0.002 - 0.00175 = 0.00025, or 0.125.
    debug.fUpdateTime = 0.006;
    debug.fGameUpdateTime = 0.003;
    debug.fEngineUpdateTime = 0.002;
    debug.fEngineObjectTime = 0.001;
    debug.fRendererTime = 0.0005;
    debug.fMovableTime = 0.00025;
    debug.fRenderTime = 0.004;
    debug.RenderPerformance();
    const char* expected[] = {"Debug performance",          "Update: 0.600000",
                              "  MainGame: 0.500000",       "  Engine: 0.333333",
                              "    EngineObject: 0.500000", "    Renderer: 0.250000",
                              "    Movable: 0.125000",      "    ----: 0.125000",
                              "Render: 0.400000",           "Using QPF with timer 1000000000"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(Console.KeptLine(9 - i), expected[i]);
}

TEST_F(DebugCounters, PolygonPageSharesAreOfTheSwitchedSubsets) {
    char lines[EDebug::kPolygonStatsLines][EDebug::kPageLineSize];
    debug.FormatPolygonStats(lines);
    // With no subsets switched, the average and the percentages print as 0 instead of being
    // divided by zero.
    EXPECT_STREQ(lines[4], "Average faces per subset: 0");
    EXPECT_STREQ(lines[5], "Subsets with less than 100 faces: 0 (0%)");

    // Eight subsets share 5000 faces: 5000 / 8 = 625. The top row has no counter set here; it is
    // the remainder, 8 - 4 - 2 - 1 = 1. Percentages are cut, not rounded: 1 of 8 is 12.5 and
    // prints as 12.
    debug.iRenderedMeshPolygons = 5000;
    debug.iSwitchedSubsets = 8;
    debug.iSubsetsBelow100 = 4;
    debug.iSubsets100To499 = 2;
    debug.iSubsets500To999 = 1;
    debug.iTechniqueSwitches = 3;
    debug.FormatPolygonStats(lines);
    EXPECT_STREQ(lines[1], "Rendered mesh polygons: 5000");
    EXPECT_STREQ(lines[4], "Average faces per subset: 625");
    EXPECT_STREQ(lines[5], "Subsets with less than 100 faces: 4 (50%)");
    EXPECT_STREQ(lines[6], "Subsets 100-499 faces: 2 (25%)");
    EXPECT_STREQ(lines[7], "Subsets 500-999 faces: 1 (12%)");
    EXPECT_STREQ(lines[8], "Subsets 1000 faces and above: 1 (12%)");
    EXPECT_STREQ(lines[9], "Technique switches: 3");
}

} // namespace
