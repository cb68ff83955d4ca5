// The hero in the whole program: driven by the input script at a fixed 20 ms a frame over
// the stations beside the demo world's obstacle course, each of which sets a script
// variable when he passes through it.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class HeroProgramTest : public qvtest::ProgramTest {
protected:
    // The hero starts north of the 18 step, facing north (away from the course).
    void StartAtTheCourse() {
        std::string world = tree.Read("worlds/test.w");
        const std::string start = "name game_start_point\nypos 60\nzpos -400\n";
        const size_t at = world.find(start);
        ASSERT_NE(at, std::string::npos) << "the demo world's start point moved";
        world.replace(at, start.size(),
                      "name game_start_point\nxpos -900\nypos 60\nzpos -830\n");
        tree.Write("worlds/test.w", world);
        // One lighting pass: the case is about the hero, not the picture, and runs long.
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nSimpleShading 1\n");
    }
};

// Facing north the whole way (S walks back south, D steps east, A west): back over the 18
// step (its zone, which starts a 5 s countdown) to the wall; forward, east and back
// against the 24 step, which he cannot climb (its zone stays unset); forward, east to the
// low ceiling, back in under it crouching and on after Ctrl is let go (the zone low under
// it is reached); forward out, west to the tall ladder, E on it, W up at 32 units a
// second (11 s) to the landing's zone and on off the landing's far edge: the fall kills him.
TEST_F(HeroProgramTest, TheHeroClimbsTheStepsCrouchesUnderTheCeilingClimbsTheLadderAndDiesFalling) {
    StartAtTheCourse();
    UseSmallWindow();
    auto env = Environment("40 key S down\n100 key S up\n"
                           "105 key W down\n165 key W up\n170 key D down\n208 key D up\n"
                           "213 key S down\n263 key S up\n"
                           "268 key W down\n290 key W up\n295 key D down\n408 key D up\n"
                           "413 key LCONTROL down\n413 key S down\n460 key LCONTROL up\n520 key S up\n"
                           "525 key W down\n625 key W up\n630 key A down\n668 key A up\n"
                           "673 key W down\n700 key W up\n705 key E down\n710 key E up\n"
                           "715 key W down\n1315 key W up\n1370 close\n");
    env["QV_FRAME_MS"] = "20";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait(590s));
    const std::string variables = tree.Read("!variables.txt");
    for (const char* reached : {"step18_reached set by hero_step18", "countdown_done set by hero_countdown_end",
                                "crouched_under_ceiling set by hero_ceiling", "landing_reached set by hero_landing"})
        EXPECT_NE(variables.find(reached), std::string::npos) << reached << "\n" << variables;
    EXPECT_EQ(variables.find("step24_passed"), std::string::npos) << "the 24 step is too high to walk up";
    EXPECT_LT(variables.find("step18_reached"), variables.find("countdown_done"));
    EXPECT_LT(variables.find("crouched_under_ceiling"), variables.find("landing_reached"));
    const std::string log = Log();
    EXPECT_NE(log.find("HandleDeath\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

} // namespace
