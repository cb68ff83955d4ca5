// The demo world's effects in the whole program: every effect the world and the code
// name is found, and the timed explosion goes off with its trace.
#include <string>

#include <gtest/gtest.h>

#include "support/ProgramFixture.h"

namespace {

class EffectsProgramTest : public qvtest::ProgramTest {};

TEST_F(EffectsProgramTest, TheDemoWorldFindsItsEffectsAndItsExplosionGoesOff) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "raporttechs 1\n");
    UseSmallWindow();
    auto env = Environment("90 close\n"); // about 20 s of the level
    env["QV_FRAME_MS"] = "100";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    EXPECT_EQ(log.find(" not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Weapon FX failed"), std::string::npos);
    EXPECT_EQ(log.find("bez nazwy"), std::string::npos);
    const std::string techs = tree.Read("!techs.txt");
    const size_t explosion = techs.find("AddFX wola eksplozje: demo_wybuch_maly\n");
    ASSERT_NE(explosion, std::string::npos);
    EXPECT_NE(techs.find("Po zawolaniu eksplozji\n", explosion), std::string::npos);
    EXPECT_EQ(techs.find("AddFX wola eksplozje: ", explosion + 1), std::string::npos) << "once";
}

} // namespace
