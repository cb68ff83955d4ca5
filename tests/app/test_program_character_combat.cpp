// A guard's fight in the whole program: the combat hero, armed from the console, stands
// north of the demo respawner's guard and faces him; a wall stands beside the guard.
// The guard sees the hero, takes up the alarm and shoots him; the hero's shots kill the
// guard, who falls as a rag doll (the wall leaves no room for a death animation) and
// comes to rest on the floor. Without the wall, shot dead, he plays his death and lies
// where he stood. Beside the tall cover wall, an alarmed guard runs behind it.
// Both cases keep the guard off every choice drawn from the game's random sequence that
// would change where he goes or when he is alarmed, so more or fewer objects in the
// world (each draws from that sequence) do not change them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

class CharacterCombatProgramTest : public qvtest::ProgramTest {
protected:
    // The combat hero (player-state hero byte 1: a guard that sees him is alarmed at
    // once) at (600, 60, 640), facing south at the guard's spot (600, 0, 400); a wall
    // just west of that spot. The guard prints his position, and his chest once fallen.
    void StartFacingTheGuard() {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos 600\nypos 60\nzpos 640\nrotation_angles 0 180 0\n");
        world += "\nmesh prefabs\\props\\crate.x\nname guard_wall\nxpos 552\nypos 64\nzpos 400\n"
                 "scaling_axis 0.25 4 4\n";
        StartArmed(world);
        tree.Write("scripts/postacie.txt", WithoutGoalFinders(tree.Read("scripts/postacie.txt")));
    }

    // The guard's phases without their goal finders: whatever phase he takes, he stays
    // on his spot, whatever goals the random sequence would have chosen.
    static std::string WithoutGoalFinders(const std::string& guard) {
        std::string kept;
        std::istringstream lines(guard);
        std::string line;
        while (std::getline(lines, line))
            if (line != "faza_estimate" && line.rfind("estimate_", 0) != 0) kept += line + "\n";
        return kept;
    }

    // The combat hero at (-700, 60, 430) facing north; the respawner's guard moved to
    // (-650, 0, 540), south-east of the tall cover wall, facing the hero.
    void StartSouthOfTheCoverWall() {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos -700\nypos 60\nzpos 430\n");
        ReplaceOnce(&world, "name guard1\nxpos 600\nzpos 400\n",
                "name guard1\nxpos -650\nzpos 540\nrotation_angles 0 180 0\n");
        StartArmed(world);
    }

    // Writes the world with the combat hero; the guard prints his position.
    void StartArmed(std::string world) {
        ReplaceOnce(&world, "player_data_main_hero 0\n", "player_data_main_hero 1\n");
        tree.Write("worlds/test.w", world);
        PrintGuardPositions();
        // The easiest difficulty: the guard does not kill the armed hero before the hero
        // shoots back.
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "Debug 2\nSimpleShading 1\nDifficulty 0\n");
        UseSmallWindow();
    }

    // The hero takes the pistol and draws it, fires from frame `firstShot` every `every`
    // frames to before `endShots`, with the other input lines; the run with frames of
    // 50 ms; the console log, which has no error.
    std::string RunShooting(int firstShot, int endShots, int every, const std::string& other) {
        int frame = 20;
        std::string input = ConsoleCommand(&frame, "Gimme pistol");
        input += ConsoleCommand(&frame, "CombatMode 1");
        for (int shot = firstShot; shot < endShots; shot += every)
            input += std::to_string(shot) + " button 0 down\n" + std::to_string(shot + 2) + " button 0 up\n";
        auto env = Environment(input + other);
        env["QV_FRAME_MS"] = "50";
        Program qv(tree, env);
        ExpectCleanEnd(qv.Wait());
        const std::string log = Log();
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        return log;
    }

    // The y of every "<prefix>(x, y, z)" line, in order.
    static std::vector<float> Heights(const std::string& log, const std::string& prefix) {
        std::vector<float> heights;
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) != 0) continue;
            float x = 0, y = 0, z = 0;
            if (std::sscanf(line.c_str() + prefix.size(), "(%f, %f, %f)", &x, &y, &z) == 3) heights.push_back(y);
        }
        return heights;
    }

    // The hero's health in a saved game, from its player state (hero byte 1 and combat
    // mode on, neither dead nor over, maximum health 100); -1 when none is found.
    static float SavedHealth(const std::string& save) {
        const auto f32 = [&save](size_t at) {
            float value = 0.0f;
            std::memcpy(&value, save.data() + at, sizeof value);
            return value;
        };
        for (size_t at = 0; at + 20 <= save.size(); ++at) {
            if (save[at] != 1 || save[at + 1] != 1 || save[at + 6] != 0 || save[at + 7] != 0) continue;
            if (save.compare(at + 8, 4, std::string(4, '\0')) != 0 || f32(at + 16) != 100.0f) continue;
            const float health = f32(at + 12);
            if (health > 0.0f && health <= 100.0f) return health;
        }
        return -1.0f;
    }
};

} // namespace

// Frames of 50 ms: the level starts at about frame 10 and the respawner makes the guard
// 1.5 s later; characters see from the level's frame 150. The hero takes the pistol and
// draws it early. The guard's phases walk nowhere: he shoots from his spot beside the
// wall (hunting on the graph is shown elsewhere). The hero fires from frame 178 on; at
// frame 182 the guard's first burst has hit him, and a quick save keeps his health
// (health comes back within seconds, so the save is taken during that burst).
TEST_F(CharacterCombatProgramTest, AGuardSeesShootsAndDiesAsARagDollBesideAWall) {
    StartFacingTheGuard();
    const std::string log = RunShooting(178, 218, 6, "182 key F5 down\n185 key F5 up\n270 close\n");

    const size_t respawn = log.find("Koniec respawnu postaci guard1\n");
    ASSERT_NE(respawn, std::string::npos) << log;
    EXPECT_NE(log.find("guard1 - PostacMgr.SetFaza(estimate\n", respawn), std::string::npos) << "alarmed\n" << log;
    const std::vector<float> fall = Heights(log, "guard1 rag doll: ");
    ASSERT_GT(fall.size(), 10u) << log;
    EXPECT_LT(fall.back(), 40.0f) << "the chest rests near the floor";
    EXPECT_GT(fall.back(), -10.0f) << "and not below it";
    EXPECT_NEAR(fall[fall.size() - 2], fall.back(), 0.5f) << "at rest";
    const float health = SavedHealth(tree.Read("save/_quick.sav"));
    EXPECT_GT(health, 0.0f) << "the hero lives";
    EXPECT_LT(health, 100.0f) << "and the guard's shots hurt him";
}

// The hero shoots the guard standing in the open (no wall near him) from frame 60 on,
// before characters see (frame 150). The guard plays a death and lies where he stood:
// from his death on his chest lies near the floor, and an F8 screenshot a second after
// the death (frame 125; the death comes by frame 100) has him lying there. Every clip a
// hit or the death chose was there.
TEST_F(CharacterCombatProgramTest, AGuardShotDeadInTheOpenFallsAndLiesWhereHeStood) {
    std::string world = tree.Read("worlds/test.w");
    MoveDemoStart(&world, "xpos 600\nypos 60\nzpos 640\nrotation_angles 0 180 0\n");
    StartArmed(world);
    tree.Write("scripts/postacie.txt", WithoutGoalFinders(tree.Read("scripts/postacie.txt")));
    const std::string log = RunShooting(60, 100, 5, Tap(125, "F8") + "130 close\n");
    EXPECT_EQ(log.find("guard1 - brak animacji "), std::string::npos) << log;
    ASSERT_TRUE(tree.Exists("qv_screen0000.bmp"));

    const size_t died = log.find("guard1 dead body: ");
    ASSERT_NE(died, std::string::npos) << "he died by his death clip\n" << log;
    EXPECT_EQ(log.find("guard1 rag doll: "), std::string::npos);
    const std::vector<float> chest = Heights(log, "guard1 dead body: ");
    ASSERT_GT(chest.size(), 25u) << "a second and more of him dead before the screenshot";
    EXPECT_LT(chest.back(), 25.0f) << "the chest lies near the floor";
    EXPECT_GT(chest.back(), 0.0f) << "and not below it";
    EXPECT_EQ(chest[chest.size() - 20], chest.back()) << "and lies still";
    const std::string standing = "guard1 position: (600.000000, 0.000000, 400.000000)\n";
    EXPECT_EQ(log.rfind("guard1 position: "), log.rfind(standing)) << "where he stood";
}

// A guard whose alarm phase looks for cover (the combat hero to his south): he takes it up
// more than two seconds after his upper-body pose last changed, so he chooses a cover
// marker rather than hiding on the graph: the tall wall's (the low wall's faces away from
// the hero), and he runs round the wall's end and takes cover behind it. Within 320 of
// the hero the run is not broken off for facing him.
TEST_F(CharacterCombatProgramTest, AnAlarmedGuardTakesCoverBehindTheTallWall) {
    StartSouthOfTheCoverWall();
    std::string guard = tree.Read("scripts/postacie.txt");
    ReplaceOnce(&guard, "faza estimate\nfaza_estimate\nbot\nestimate_do_gracza\n",
            "faza estimate\nfaza_estimate\nbot\nestimate_kryjowka\n");
    // He comes standing for a fixed time (no phase of his own ends by a coin's throw),
    // seeing the hero for its last seconds, and then takes up his alarm phase.
    guard += "faza czeka\nanimacja stoi\nczas_trwania 8\non_koniec estimate\n";
    tree.Write("scripts/postacie.txt", guard);
    std::string world = tree.Read("worlds/test.w");
    ReplaceOnce(&world, "action_respawn_character_phase0 stoi\naction_respawn_character_phase1 stoi\n",
            "action_respawn_character_phase0 czeka\naction_respawn_character_phase1 czeka\n");
    tree.Write("worlds/test.w", world);
    auto env = Environment("300 close\n");
    env["QV_FRAME_MS"] = "50";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const size_t cover = log.find("guard1 - PostacMgr.SetFaza(_Stick\n");
    ASSERT_NE(cover, std::string::npos) << log;
    const size_t last = log.rfind("guard1 position: (");
    ASSERT_NE(last, std::string::npos);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + last, "guard1 position: (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_NEAR(x, -770.0f, 64.0f) << "along the tall wall";
    EXPECT_GT(z, 620.0f) << "on its far side from the hero";
}
