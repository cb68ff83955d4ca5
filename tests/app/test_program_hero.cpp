// The hero in the whole program: driven by the input script at a fixed 50 ms a frame over
// the stations beside the demo world's obstacle course, each of which sets a script
// variable when he passes through it. Each case starts beside its stations.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class HeroProgramTest : public qvtest::ProgramTest {
protected:
    // The hero starts at (x, 60, z), facing north.
    void StartAt(int x, int z) {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos " + std::to_string(x) + "\nypos 60\nzpos " + std::to_string(z) + "\n");
        tree.Write("worlds/test.w", world);
        // One lighting pass: the case is about the hero, not the picture.
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nSimpleShading 1\n");
        UseSmallWindow();
    }

    // Plays the input at 50 ms a frame and expects a clean end without errors.
    void Play(const std::string& input) {
        auto env = Environment(input);
        env["QV_FRAME_MS"] = "50";
        qvtest::Program qv(tree, env);
        ExpectCleanEnd(qv.Wait());
        EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    }

    std::string Variables() const { return tree.Read("!variables.txt"); }
};

// From north of the 18 step, facing north the whole way (S walks back south, D steps east):
// back over the 18 step (its zone, which starts a 5 s countdown) to the wall; forward,
// east and back against the 24 step, which he cannot climb (its zone stays unset);
// forward, east to the low ceiling, back in under it crouching and on after Ctrl is let
// go (the zone low under it is reached).
TEST_F(HeroProgramTest, TheHeroClimbsThe18StepNotThe24AndStaysCrouchedUnderTheCeiling) {
    StartAt(-900, -830);
    Play("16 key S down\n40 key S up\n42 key W down\n66 key W up\n68 key D down\n83 key D up\n"
         "85 key S down\n105 key S up\n107 key W down\n116 key W up\n118 key D down\n163 key D up\n"
         "165 key LCONTROL down\n165 key S down\n184 key LCONTROL up\n208 key S up\n212 close\n");
    const std::string variables = Variables();
    for (const char* reached : {"step18_reached set by hero_step18", "countdown_done set by hero_countdown_end",
                                "crouched_under_ceiling set by hero_ceiling"})
        EXPECT_NE(variables.find(reached), std::string::npos) << reached << "\n" << variables;
    EXPECT_EQ(variables.find("step24_passed"), std::string::npos) << "the 24 step is too high to walk up";
    EXPECT_LT(variables.find("step18_reached"), variables.find("countdown_done"));
}

// From south of the tall ladder: W to it, E on it, W up at 32 units a second (11 s) to the
// landing's zone and on off the landing's far edge: the fall kills him.
TEST_F(HeroProgramTest, TheHeroClimbsTheLadderToTheLandingAndDiesFallingOffIt) {
    StartAt(-540, -780);
    Play("16 key W down\n24 key W up\n26 key E down\n28 key E up\n30 key W down\n270 key W up\n292 close\n");
    EXPECT_NE(Variables().find("landing_reached set by hero_landing"), std::string::npos) << Variables();
    EXPECT_NE(Log().find("HandleDeath\n"), std::string::npos) << Log();
}

} // namespace
