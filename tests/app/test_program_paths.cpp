// The demo world's path graph in the whole program: the first run generates it and writes
// worlds\test.w.pth, whose first line is the world's checksum, and deletes the
// respawners' stale cache; the second run reads it without a word, draws it with
// DrawPaths, and guard1 runs its order along the ground bezier over the metal plate with
// its path drawn by DrawCharacterPaths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

class PathProgramTest : public qvtest::ProgramTest {
protected:
    // The hero starts at (440, 60, 120) facing north: the guard's way from its post at
    // (600, 400) to the route's start lies 300 ahead of him, low in the view, the graph on
    // the floor around.
    void StartFacingTheRoute() {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos 440\nypos 60\nzpos 120\n");
        tree.Write("worlds/test.w", world);
        PrintGuardPositions();
    }

    // The byte sum of the file plus 255, as the graph file's first line holds it.
    static std::string Checksum(const std::string& world) {
        std::uint32_t sum = 255;
        for (char c : world) sum += std::uint8_t(c);
        return std::to_string(std::int32_t(sum));
    }

    // Pixels of the floor half of a screenshot (right of the minimap, below the console
    // lines) in the graph's green.
    static long GreenPixels(const std::string& bmp) {
        return qvtest::BmpCount(bmp, 140, 200, 640, 480, [](int r, int g, int b) { return g - std::max(r, b) > 60; });
    }

    // Pixels of the floor half of a screenshot in the character path's pure yellow.
    static long YellowPixels(const std::string& bmp) {
        return qvtest::BmpCount(bmp, 140, 200, 640, 480, [](int r, int g, int b) { return r > 230 && g > 230 && b < 40; });
    }

    static size_t Find(const std::string& log, const std::string& text, size_t from) {
        const size_t at = log.find(text, from);
        EXPECT_NE(at, std::string::npos) << "no \"" << text << "\" after " << from << "\n" << log;
        return at == std::string::npos ? from : at;
    }
};

} // namespace

// Frames of 100 ms. The graph is read at the level's 60th frame, within the loading's first
// 30 presented frames; the level shows from about frame 40 (screenshots at 44) and guard1
// stands at its post by frame 58; the second run's last screenshot shows it running.
TEST_F(PathProgramTest, TheFirstRunWritesTheGraphTheSecondReadsAndDrawsItAndGuard1RunsItsOrder) {
    StartFacingTheRoute();
    UseSmallWindow();
    const std::string config = tree.Read("qv.cfg");
    tree.Write("worlds/test.w.gen", "guard1\n1\n0\n999\n5\n"); // the respawners' cache of an older graph

    // The first run closes after a screenshot without the graph's lines.
    tree.Write("qv.cfg", config + "SimpleShading 1\n");
    auto env = Environment(Tap(44, "F8") + "48 close\n");
    env["QV_FRAME_MS"] = "100";
    {
        Program first(tree, env);
        ExpectCleanEnd(first.Wait());
    }
    std::string log = Log();
    EXPECT_NE(log.find("Nie ma sciezek!\n"), std::string::npos) << log;
    ASSERT_TRUE(tree.Exists("worlds/test.w.pth")) << log;
    const std::string graph = tree.Read("worlds/test.w.pth");
    EXPECT_EQ(graph.substr(0, graph.find('\n')), Checksum(tree.Read("worlds/test.w")));
    EXPECT_NE(graph.find("\nm_pPath 1 0 80000\n"), std::string::npos) << "the generator's PESEL";
    EXPECT_NE(graph.find("\nstick_markers 2\n"), std::string::npos) << "both cover markers on the graph";
    EXPECT_NE(graph.find("\nstick 0 cover_tall\nstick_left 0 "), std::string::npos);
    EXPECT_NE(graph.find("\nstick 1 cover_low\n"), std::string::npos);
    EXPECT_FALSE(tree.Exists("worlds/test.w.pth.tmp"));
    EXPECT_EQ(tree.Read("worlds/test.w.gen").rfind("guard1\n1\n0\n80000\n", 0), 0u)
        << "the respawners' cache made anew on the new graph\n" << tree.Read("worlds/test.w.gen");
    const auto written = std::filesystem::last_write_time(tree.Path() / "worlds" / "test.w.pth");

    tree.Write("qv.cfg", config + "SimpleShading 1\nDrawPaths 1\nDrawCharacterPaths 1\n");
    int frame = 58;
    // The typed command runs within a few frames of its Enter: screenshots at three frames
    // after it, the guard running in at least one.
    env = Environment(Tap(44, "F8") + ConsoleCommand(&frame, "action guardrun") + Tap(frame, "F8") +
                      Tap(frame + 6, "F8") + Tap(frame + 12, "F8"));
    env["QV_FRAME_MS"] = "100";
    Program second(tree, env);
    const bool arrived = WaitForLog("guard1 - PostacMgr.SetFaza(nuda\n");
    second.Signal(SIGINT);
    ExpectCleanEnd(second.Wait());
    log = Log();
    ASSERT_TRUE(arrived) << log;
    EXPECT_EQ(log.find("Nie ma sciezek!"), std::string::npos) << log;
    EXPECT_EQ(tree.Read("worlds/test.w.pth"), graph);
    EXPECT_EQ(std::filesystem::last_write_time(tree.Path() / "worlds" / "test.w.pth"), written) << "read, not written";
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not find a wav file"), std::string::npos) << "the steps' sounds\n" << log;

    // The order: along the graph to the route's start, along the route, on to the target.
    size_t at = Find(log, "guard1 start running to guard_run_target\n", 0);
    at = Find(log, "Do beziera.\n", at);
    const size_t routeStart = at;
    at = Find(log, "guard1 koniec ruchu po bezierze\n", at);
    EXPECT_NE(log.substr(routeStart, at - routeStart).find(", 1.000000, "), std::string::npos)
        << "on the route the guard stands on the metal plate, 1 above the floor\n" << log;
    at = Find(log, "guard1 - Odpalam dobieganie do docelowego mesha\n", at);
    Find(log, "guard1 - PostacMgr.SetFaza(nuda\n", at);

    ASSERT_TRUE(tree.Exists("qv_screen0004.bmp")) << log;
    EXPECT_LT(GreenPixels(tree.Read("qv_screen0000.bmp")), 100) << "no graph lines without DrawPaths";
    EXPECT_GT(GreenPixels(tree.Read("qv_screen0001.bmp")), 2000) << "the graph's lines on the floor with DrawPaths";
    const long standing = YellowPixels(tree.Read("qv_screen0001.bmp"));
    long running = 0;
    for (const char* shot : {"qv_screen0002.bmp", "qv_screen0003.bmp", "qv_screen0004.bmp"})
        running = std::max(running, YellowPixels(tree.Read(shot)));
    EXPECT_LT(standing, 20) << "the guard at its post has no path";
    EXPECT_GT(running, 200) << "the running guard's path; " << standing << " standing";
}
