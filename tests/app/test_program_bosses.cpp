// The boss arena in the whole program: the level start brings both bosses, the first
// teleports with its blinks and, once the hero has used all five switches (console
// "action arenaswitchN"), struggles at its final marker; the second goes through its
// attacks. Nothing prints an error, a missing effect or a missing socket.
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
// are used from frame 80. Boss 1's phases take 4.5 s a round: the first teleport after
// its first 5 s takes it to "m50", vulnerable, and its next phase is the struggle.
TEST_F(BossProgramTest, TheArenaBringsBothBossesAndTheSwitchesMakeBossOneVulnerable) {
    UseSmallWindow();
    std::string config = tree.Read("qv.cfg");
    const std::string demo = "runworld worlds\\test.w";
    ASSERT_NE(config.find(demo), std::string::npos) << config;
    tree.Write("qv.cfg", config.replace(config.find(demo), demo.size(), "runworld worlds\\arena.w"));
    int frame = 80;
    std::string input =
        ConsoleCommands(&frame, {"action arenaswitch1", "action arenaswitch2", "action arenaswitch3",
                                 "action arenaswitch4", "action arenaswitch5"});
    input += "140 close\n";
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
}
