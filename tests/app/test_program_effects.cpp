// The demo world's effects in the whole program: every effect the world and the code
// name is found, and the timed explosion goes off with its trace.
#include <string>

#include <gtest/gtest.h>

#include "support/ProgramFixture.h"

namespace {

class EffectsProgramTest : public qvtest::ProgramTest {};

TEST_F(EffectsProgramTest, TheDemoWorldFindsItsEffectsAndItsExplosionGoesOff) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "raporttechs 1\n");
    // A marker whose effect sets off an explosion in the air 2 s after the level runs. It
    // stands in this test's copy of the world only: the blast alarms every guard in sight.
    tree.Write("worlds/test.w", tree.Read("worlds/test.w") +
                                    "mesh prefabs\\special\\marker.x\npesel 1 0 72000\nname fx_explosion_timer\n"
                                    "xpos 700\nypos 40\nzpos -350\nflags 128\nset_fx demo_wybuch_zegar\n");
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
    const size_t explosion = techs.find("AddFX wola eksplozje: z_wybuch_mozdzierz_powietrze\n");
    ASSERT_NE(explosion, std::string::npos);
    EXPECT_NE(techs.find("Po zawolaniu eksplozji\n", explosion), std::string::npos);
    EXPECT_EQ(techs.find("AddFX wola eksplozje: ", explosion + 1), std::string::npos) << "once";
}

} // namespace
