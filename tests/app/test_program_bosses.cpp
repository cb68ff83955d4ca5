// The boss arena in the whole program: the level start brings both bosses; the first
// teleports with its blinks and, once the hero has used all five switches (console
// "action arenaswitchN"), struggles at its final marker until a turret ("action
// arenaturretN") ends it; the second goes through its attacks, and the turrets at its
// statue targets take it through its three stages to its victory actions. Nothing
// prints an error, a missing effect or a missing socket.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

class BossProgramTest : public qvtest::ProgramTest {
protected:
    // Input lines that open the console at *frame, run each command in turn (letters,
    // digits and spaces, one frame each) and close it; *frame moves past them.
    static std::string ConsoleCommands(int* frame, const std::vector<std::string>& commands) {
        std::string lines = Tap(*frame, "GRAVE");
        int at = *frame + 4;
        for (const std::string& command : commands) {
            const std::string typed = std::to_string(at);
            for (char c : command) {
                const std::string key =
                    c == ' ' ? "SPACE" : std::string(1, char(std::toupper(static_cast<unsigned char>(c))));
                lines += typed + " key " + key + " down\n" + typed + " key " + key + " up\n";
            }
            lines +=
                std::to_string(at + 1) + " key RETURN down\n" + std::to_string(at + 1) + " key RETURN up\n";
            at += 2;
        }
        lines += Tap(at + 1, "GRAVE");
        *frame = at + 4;
        return lines;
    }
};

} // namespace

// Frames of 200 ms. The level starts (and the bosses come) before frame 75; the switches
// are used from frame 80 and the first turret fires at boss 2's first statue target.
// Boss 1's phases take 4.5 s a round: the first teleport after its first 5 s takes it
// to "m50", vulnerable, where its next phase is the struggle and the turret at "m50"
// ends it. Each of boss 2's falls and rising takes 3.5 s; the turrets at its second and
// third stage's targets fire after them, and the third rising is its last.
TEST_F(BossProgramTest, TheArenaSwitchesAndTurretsEndBothBosses) {
    UseSmallWindow();
    std::string config = tree.Read("qv.cfg");
    const std::string demo = "runworld worlds\\test.w";
    ASSERT_NE(config.find(demo), std::string::npos) << config;
    tree.Write("qv.cfg", config.replace(config.find(demo), demo.size(), "runworld worlds\\arena.w"));
    int frame = 80;
    std::string input =
        ConsoleCommands(&frame, {"action arenaswitch1", "action arenaswitch2", "action arenaswitch3",
                                 "action arenaswitch4", "action arenaswitch5", "action arenaturret2"});
    frame = 126;
    input += ConsoleCommands(&frame, {"action arenaturret3", "action arenaturret1"});
    frame = 150;
    input += ConsoleCommands(&frame, {"action arenaturret4"});
    input += "182 close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "200";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    for (const char* bad :
         {"ERROR", "Failed creating model", "not found", "Boss2 failed to read socket", "Fatal"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    EXPECT_NE(log.find("Respawnuje postac boss1_spawn\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Respawnuje postac boss2_spawn\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Odpalam blinki\n"), std::string::npos) << log;
    EXPECT_NE(log.find("boss1_spawn - PostacMgr.SetFaza(szarpie_sie\n"), std::string::npos) << log;
    EXPECT_NE(log.find("boss2_spawn - PostacMgr.SetFaza(atak\n"), std::string::npos) << log;
    for (const char* end : {"boss1_dead", "atak01_jenn", "atak02_jenn", "atak03_jenn", "Rovu_return", "Rovu_victory"})
        EXPECT_NE(log.find(std::string("zmienna ") + end + " set by " + end + "\n"), std::string::npos) << end << "\n" << log;
    // Boss 1 struggled at its final marker before the turret ended it.
    EXPECT_LT(log.find("boss1_spawn - PostacMgr.SetFaza(szarpie_sie\n"), log.find("zmienna boss1_dead set"));
}
