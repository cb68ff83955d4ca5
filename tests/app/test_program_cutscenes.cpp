// The whole program plays the demo's intro: worlds\intro.w starts the scene at its level
// start, the scene runs on the guide over its fades and ends in worlds\test.w; skipping
// waits five seconds. In the demo world the hero walks into the guard's dialogue zone.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::BmpMean;
using qvtest::MeanColour;
using qvtest::Program;

class CutSceneProgramTest : public qvtest::ProgramTest {
protected:
    // The demo starting in the intro world, with the debug lines that name world starts.
    void StartInIntro() {
        UseSmallWindow();
        std::string config = tree.Read("qv.cfg");
        const std::string demoWorld = "runworld worlds\\test.w\n";
        const size_t at = config.find(demoWorld);
        ASSERT_NE(at, std::string::npos) << config;
        tree.Write("qv.cfg", config.replace(at, demoWorld.size(), "runworld worlds\\intro.w\n") + "Debug 1\n");
    }

    // The demo world with the hero 130 units south of the guard's dialogue zone, facing it.
    void StartSouthOfTheGuardZone() {
        UseSmallWindow();
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos 600\nypos 60\nzpos 120\n");
        tree.Write("worlds/test.w", world);
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "Debug 1\nSimpleShading 1\n");
    }

    static size_t Count(const std::string& log, const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
};

// At 50 ms a frame the scene begins near presented frame 17 and ends 6 s (120 frames)
// later: black under the fade-in at its start, the guard before the camera in the middle
// of its first phase, and the demo world started once it is over.
TEST_F(CutSceneProgramTest, TheIntroPlaysOnItsGuideAndThenStartsTheDemoWorld) {
    StartInIntro();
    auto env = Environment("18 key F8 down\n19 key F8 up\n70 key F8 down\n71 key F8 up\n175 close\n");
    env["QV_FRAME_MS"] = "50";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    for (const char* refusal : {"Nie ma prowadnicy", "Nie odczytano socketa", "Failed to create voice", "Socket voice"})
        EXPECT_EQ(log.find(refusal), std::string::npos) << refusal << "\n" << log;
    const size_t intro = log.find("StartWorld worlds\\intro.w\n");
    const size_t demo = log.find("StartWorld worlds\\test.w\n");
    ASSERT_NE(intro, std::string::npos) << log;
    ASSERT_NE(demo, std::string::npos) << "the scene's world_on_end\n" << log;
    EXPECT_LT(intro, demo);

    ASSERT_TRUE(tree.Exists("qv_screen0000.bmp")) << log;
    ASSERT_TRUE(tree.Exists("qv_screen0001.bmp")) << log;
    const MeanColour faded = BmpMean(tree.Read("qv_screen0000.bmp"), 0, 0, 640, 480);
    const MeanColour guard = BmpMean(tree.Read("qv_screen0001.bmp"), 0, 0, 640, 480);
    EXPECT_LT(faded.r + faded.g + faded.b, 6.0) << "black under the fade-in";
    EXPECT_GT(guard.r + guard.g + guard.b, 20.0) << "the scene in view after the fade";
}

// A skip key in the first five seconds does nothing; Escape after them ends the scene,
// whose chained scene has no first phase. A `mesh` entry naming a missing object prints
// its line once every frame of the phase, so the lines count the scene's frames.
TEST_F(CutSceneProgramTest, SkippingWorksOnlyAfterFiveSeconds) {
    StartInIntro();
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "SimpleShading 1\n"); // no pixels read: one lighting pass
    tree.Write("scripts/cutscenes/intro.txt", "scene intro\nmodel models\\guide\\guide.x\n"
                                              "actor1 models\\guard\\guard.x\nfirst_phase p1\n"
                                              "scene_on_end broken\nphase p1\ntime 30\nsocket_camera cam\n"
                                              "socket_actor1 a1\nanim guide_p1\nanim_actor1 stoi\n"
                                              "mesh nothing cam\n"
                                              "scene broken\nfirst_phase none\nphase p1\n");
    // At 50 ms a frame: E held from about 1.5 s to 2.5 s of the scene, Escape at about 7 s.
    auto env = Environment("47 key E down\n67 key E up\n157 key ESCAPE down\n160 key ESCAPE up\n175 close\n");
    env["QV_FRAME_MS"] = "50";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    const size_t frames = Count(log, "Faza chce mesha o nazwie nothing ale go nie ma w swiecie!\n");
    EXPECT_GT(frames, 100u) << "E in the first 5 s did not end the scene\n" << log;
    EXPECT_LT(frames, 150u) << "Escape after 5 s did\n" << log;
    EXPECT_NE(log.find("*** Stop cutscene!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Nie ma fazy startowej!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("StartWorld worlds\\test.w\n"), std::string::npos) << log;
}

// W for about a second walks the hero into the zone: the guard (its respawner object
// while no character stands there) speaks D01 to D03, and only their end opens door1.
TEST_F(CutSceneProgramTest, WalkingIntoTheGuardsZoneStartsHisDialogue) {
    StartSouthOfTheGuardZone();
    auto env = Environment("30 key W down\n80 key W up\n");
    env["QV_FRAME_MS"] = "20";
    Program qv(tree, env);
    const bool ended = WaitForLog("Po odpaleniu faz z dialogu.\n");
    qv.Signal(SIGINT);
    ExpectCleanEnd(qv.Wait());
    ASSERT_TRUE(ended) << Log();

    const std::string log = Log();
    const size_t start = log.find("Start dialogue demo_talk\nObject: guard1\n");
    const size_t end = log.find("End of dialogue, i == 0\n");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, end);
    EXPECT_EQ(Count(log, "Start Dialogue Line dla i == 0\n"), 3u) << "D01, D02, D03\n" << log;
    EXPECT_LT(end, log.find("Dialog zakonczony sukcesem, odpala fazy\n")) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

} // namespace
