// The demo world's puzzles played by scripted keys: each is started from the console
// ("Action <owner>", as the use key would), solved or left, and its target's variable
// reaches "!variables.txt".
#include <string>

#include "support/ProgramFixture.h"

namespace {

class MiniGameProgramTest : public qvtest::ProgramTest {};

} // namespace

// Frames of 50 ms: a camera flight takes twenty, the key delay six.
TEST_F(MiniGameProgramTest, PuzzlesAreSolvedAndLeftByKeysAndFireTheirTargets) {
    // One lighting pass: the case is about the puzzles' rules, not the picture.
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nSimpleShading 1\n");
    UseSmallWindow();
    int f = 10;
    std::string input = ConsoleCommand(&f, "action padlock1"); // code 527: the rings to steps 1, 6 and 3
    f += 22;
    for (const char* key : {"D", "D", "D", "S", "A", "A", "S", "D"}) {
        input += Tap(f, key);
        f += 7;
    }
    f += 26; // solved: the camera flies back
    input += ConsoleCommand(&f, "action temple1");
    f += 26; // the first ring rises
    input += Tap(f, "E");
    f += 28;
    input += ConsoleCommand(&f, "action tilebox1");
    f += 6;
    input += Tap(f, "E");
    f += 4;
    input += ConsoleCommand(&f, "action padlock1"); // solved: nothing starts
    input += std::to_string(f + 4) + " close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "50";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const std::string variables = tree.Read("!variables.txt");
    size_t at = 0;
    for (const char* line : {"zmienna padlock1_won set", "zmienna temple1_lost set", "zmienna tilebox1_lost set"}) {
        const size_t found = variables.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << variables;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(variables.find("padlock1_lost"), std::string::npos) << variables;
    EXPECT_EQ(variables.find("temple1_won"), std::string::npos) << variables;
}
