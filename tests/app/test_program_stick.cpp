// Cover mode in the whole program: the hero starts in front of the demo world's tall
// cover, takes it with E and leaves it with E again, then steps along behind the low
// cover, whose marker he sees from the back, and E does nothing there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class StickProgramTest : public qvtest::ProgramTest {
protected:
    // The hero starts 90 units north of the tall cover's marker, facing south at it.
    void StartAtTheCover() {
        std::string world = tree.Read("worlds/test.w");
        const std::string start = "name game_start_point\nypos 60\nzpos -400\n";
        const size_t at = world.find(start);
        ASSERT_NE(at, std::string::npos) << "the demo world's start point moved";
        world.replace(at, start.size(),
                      "name game_start_point\nxpos -770\nypos 60\nzpos 730\nrotation_angles 0 180 0\n");
        tree.Write("worlds/test.w", world);
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nraporttechs 1\nSimpleShading 1\n");
    }
    static int LinesEqualTo(const std::string& text, const std::string& line) {
        std::istringstream lines(text);
        std::string l;
        int n = 0;
        while (std::getline(lines, l)) n += l == line;
        return n;
    }
};

TEST_F(StickProgramTest, EEntersCoverFromTheFrontLeavesItAndDoesNothingFromBehind) {
    StartAtTheCover();
    UseSmallWindow();
    auto env = Environment("40 key E down\n43 key E up\n70 key E down\n73 key E up\n"
                           "80 key D down\n140 key D up\n145 key E down\n148 key E up\n160 close\n");
    env["QV_FRAME_MS"] = "20";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait(300s));
    const std::string variables = tree.Read("!variables.txt");
    EXPECT_NE(variables.find("stick_tall_taken set by cover_tall_taken"), std::string::npos) << variables;
    EXPECT_EQ(variables.find("stick_low_taken"), std::string::npos) << "the low cover was seen from behind";
    const std::string techs = tree.Read("!techs.txt");
    EXPECT_EQ(LinesEqualTo(techs, "Stick.On"), 1);
    EXPECT_EQ(LinesEqualTo(techs, "Stick.Off"), 1);
    EXPECT_LT(techs.find("Stick.On"), techs.find("Stick.Off"));
    const std::string log = Log();
    EXPECT_EQ(log.find("Brak animacji"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

} // namespace
