// Cover mode in the whole program: the hero starts in front of the demo world's tall
// cover, takes it with E and leaves it with E again, turns his view with the mouse and
// back, then steps along behind the low cover, whose marker he sees from the back, and
// E does nothing there.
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
        MoveDemoStart(&world, "xpos -770\nypos 60\nzpos 730\nrotation_angles 0 180 0\n");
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

TEST_F(StickProgramTest, EEntersAndLeavesCoverTheMouseTurnsTheViewAndEFromBehindDoesNothing) {
    StartAtTheCover();
    UseSmallWindow();
    // Out of cover he faces the tall wall: F8 before and after the mouse moves right, then
    // the mouse moves back so that D steps west as before.
    auto env = Environment("40 key E down\n43 key E up\n70 key E down\n73 key E up\n" + Tap(76, "F8") +
                           "79 mouse 200 0\n" + Tap(81, "F8") + "84 mouse -200 0\n"
                           "86 key D down\n146 key D up\n151 key E down\n154 key E up\n166 close\n");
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

    // Before the turn the wall's dark brick fills the view; turned right, it stays on the
    // left and the sky comes in on the right.
    ASSERT_TRUE(tree.Exists("qv_screen0001.bmp")) << log;
    const std::string before = tree.Read("qv_screen0000.bmp"), after = tree.Read("qv_screen0001.bmp");
    const qvtest::MeanColour leftBefore = qvtest::BmpMean(before, 40, 140, 280, 300),
                             rightBefore = qvtest::BmpMean(before, 460, 140, 620, 300),
                             leftAfter = qvtest::BmpMean(after, 40, 140, 280, 300),
                             rightAfter = qvtest::BmpMean(after, 460, 140, 620, 300);
    for (const qvtest::MeanColour& brick : {leftBefore, rightBefore, leftAfter})
        EXPECT_GT(brick.r, brick.b) << brick.r << " " << brick.g << " " << brick.b << ": brick";
    EXPECT_GT(rightAfter.b, 1.3 * rightAfter.r) << rightAfter.r << " " << rightAfter.g << " " << rightAfter.b
                                                 << ": sky";
}

} // namespace
