// Characters in the whole program: the demo world's respawner makes its guard at the
// level's start, and a checkpoint saved with the guard standing brings it back where it
// stood and in its phase; a civilian who sees the hero calls three security guards, and
// so does one who hears a shot behind him and hides.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

class CharacterProgramTest : public qvtest::ProgramTest {
protected:
    // Runs the world with the civilian brought in at frame 20, frames of 400 ms, until the
    // frame `close`; the console log, which has no error.
    std::string RunWithTheCivilian(const std::string& world, int close) {
        UseSmallWindow();
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "Debug 1\n");
        tree.Write("worlds/test.w", world);
        int frame = 20;
        auto env = Environment(ConsoleCommand(&frame, "action civilian1") + std::to_string(close) + " close\n");
        env["QV_FRAME_MS"] = "400";
        Program qv(tree, env);
        ExpectCleanEnd(qv.Wait());
        const std::string log = Log();
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        return log;
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

} // namespace

// Frames of 50 ms: the level starts at about frame 10, the door switch gives the
// respawner its action 1.5 s later; the checkpoint is saved at frame 50 and loaded at
// frame 62. The guard prints its position every update (debug_position).
TEST_F(CharacterProgramTest, TheRespawnedGuardStandsInItsPhaseAndComesBackFromACheckpoint) {
    UseSmallWindow();
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "Debug 1\n");
    PrintGuardPositions();
    int frame = 50;
    std::string input = ConsoleCommand(&frame, "action checkpoint1");
    input += "62 key F9 down\n65 key F9 up\n72 close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "50";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed weapon"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed creating model"), std::string::npos) << log;

    const size_t respawn = log.find("Respawnuje postac guard1\n");
    ASSERT_NE(respawn, std::string::npos) << log;
    const size_t entered = log.find("guard1 - PostacMgr.SetFaza(stoi\n", respawn);
    EXPECT_NE(entered, std::string::npos) << log;
    EXPECT_NE(log.find("Koniec respawnu postaci guard1\n", respawn), std::string::npos);
    const std::string standing = "guard1 position: (600.000000, 0.000000, 400.000000)\n";
    // Loading deletes the guard and makes it again from the checkpoint, in its phase.
    const size_t reloaded = log.find("guard1 - PostacMgr.SetFaza(stoi\n", entered + 1);
    ASSERT_NE(reloaded, std::string::npos) << "the saved phase\n" << log;
    EXPECT_GT(Count(log.substr(entered, reloaded - entered), standing), 0u) << log;
    EXPECT_GT(Count(log.substr(reloaded), standing), 0u) << "the saved place\n" << log;
    EXPECT_EQ(Count(log, "Respawnuje postac guard1\n"), 1u) << "the loaded guard is not made again";
}

// Frames of 400 ms, the hero standing 250 units south of the civilian's respawner and
// facing it. The civilian comes at frame 20; characters see from the level's frame 150.
// Seeing the hero it calls for help (at about frame 160), and three guards of the
// security description appear at "post1" one by one, 4, 10 and 16 s after the call.
TEST_F(CharacterProgramTest, TheCiviliansAlarmBringsThreeGuardsToTheirPost) {
    std::string world = tree.Read("worlds/test.w");
    MoveDemoStart(&world, "xpos 930\nypos 60\nzpos -700\n");
    const std::string log = RunWithTheCivilian(world, 212);
    // The civilian took control of itself at the alarm and said its call ("EA3x").
    const size_t called = log.find("civilian1 - control ON\n");
    ASSERT_NE(called, std::string::npos) << log;
    EXPECT_EQ(log.find("Could not find a wav file for label EA3"), std::string::npos) << log;
    size_t last = called;
    for (const char* guard : {"security_post1_3", "security_post1_2", "security_post1_1"}) {
        const size_t came = log.find(std::string("Respawned ") + guard + " at post1\n", last);
        EXPECT_NE(came, std::string::npos) << guard << "\n" << log;
        last = came == std::string::npos ? last : came;
    }
}

// Frames of 400 ms. guard1 stands 550 units north of the civilian's back (the civilian
// faces south) and fires at a crate between them, whatever he sees; the stealth hero is
// behind guard1, out of everyone's sight. Once characters sense (level frame 150) the
// civilian hears a bullet strike the crate near him, hides crouched and calls for help,
// and the first security guard appears at "post1" 4 s later.
TEST_F(CharacterProgramTest, ACivilianWhoHearsAShotBehindHimHidesAndCallsTheGuards) {
    std::string world = tree.Read("worlds/test.w");
    MoveDemoStart(&world, "xpos 930\nypos 60\nzpos 600\n");
    ReplaceOnce(&world, "name guard1\nxpos 600\nzpos 400\n",
                "name guard1\nxpos 930\nzpos 100\nrotation_angles 0 180 0\n");
    ReplaceOnce(&world, "action_respawn_character_phase0 stoi\naction_respawn_character_phase1 stoi\n",
                "action_respawn_character_phase0 w_skrzynie\naction_respawn_character_phase1 w_skrzynie\n");
    world += "\nmesh prefabs\\props\\crate.x\nname shot_crate\nxpos 930\nypos 32\nzpos -330\n";
    tree.Write("scripts/postacie.txt", tree.Read("scripts/postacie.txt") +
                                           "faza w_skrzynie\nanimacja stoi\nloop\nnie_przerywaj\nstrzal 1\n"
                                           "strzal_mesh 1 shot_crate\nwymus_strzal\n");
    const std::string log = RunWithTheCivilian(world, 180);
    const size_t hid = log.find("civilian1 - control ON\n");
    ASSERT_NE(hid, std::string::npos) << log;
    EXPECT_NE(log.find("Respawned security_post1_3 at post1\n", hid), std::string::npos) << log;
}
