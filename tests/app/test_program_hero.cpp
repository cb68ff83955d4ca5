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
    // The hero starts north of the 18 step, facing south (towards the course).
    void StartAtTheCourse() {
        std::string world = tree.Read("worlds/test.w");
        const std::string start = "name game_start_point\nypos 60\nzpos -400\n";
        const size_t at = world.find(start);
        ASSERT_NE(at, std::string::npos) << "the demo world's start point moved";
        world.replace(at, start.size(),
                      "name game_start_point\nxpos -900\nypos 60\nzpos -830\nrotation_angles 0 180 0\n");
        tree.Write("worlds/test.w", world);
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\n");
    }
};

// Facing south the whole way (A steps east, D west): W over the 18 step (its zone, which
// starts a 5 s countdown) to the wall; back, east and W against the 24 step, which he
// cannot climb (its zone stays unset); back, east to the low ceiling, in under it
// crouching and on after Ctrl is let go (the zone low under it is reached); back out,
// west to the tall ladder, E on it, W up at 32 units a second to the landing's zone and
// on off the landing's far edge: the fall kills him.
TEST_F(HeroProgramTest, TheHeroClimbsTheStepsCrouchesUnderTheCeilingClimbsTheLadderAndDiesFalling) {
    StartAtTheCourse();
    UseSmallWindow();
    auto env = Environment("40 key W down\n100 key W up\n"
                           "105 key S down\n165 key S up\n170 key A down\n208 key A up\n"
                           "213 key W down\n263 key W up\n"
                           "268 key S down\n290 key S up\n295 key A down\n408 key A up\n"
                           "413 key LCONTROL down\n413 key W down\n460 key LCONTROL up\n520 key W up\n"
                           "525 key S down\n650 key S up\n655 key D down\n693 key D up\n"
                           "698 key W down\n725 key W up\n730 key E down\n735 key E up\n"
                           "740 key W down\n1400 key W up\n1420 close\n");
    env["QV_FRAME_MS"] = "20";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait(540s));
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
