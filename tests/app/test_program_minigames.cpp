// The demo world's puzzles played by scripted keys: each is started from the console
// ("Action <owner>", as the use key would), solved or left, and its target's variable
// reaches "!variables.txt".
#include <string>

#include "support/ProgramFixture.h"

namespace {

class MiniGameProgramTest : public qvtest::ProgramTest {
protected:
    // Opens the console, types the command, runs it and closes the console, a key every
    // other frame; *frame moves past it all.
    static std::string Console(int* frame, const std::string& command) {
        std::string lines = Tap(*frame, "GRAVE");
        *frame += 4;
        for (char c : command + "\r") {
            const std::string key = c == ' '    ? "SPACE"
                                    : c == '\r' ? "RETURN"
                                                : std::string(1, char(std::toupper(static_cast<unsigned char>(c))));
            lines += std::to_string(*frame) + " key " + key + " down\n" + std::to_string(*frame + 1) + " key " + key +
                     " up\n";
            *frame += 2;
        }
        lines += Tap(*frame + 2, "GRAVE");
        *frame += 6;
        return lines;
    }
};

} // namespace

// Frames of 50 ms: a camera flight takes twenty, the key delay six.
TEST_F(MiniGameProgramTest, PuzzlesAreSolvedAndLeftByKeysAndFireTheirTargets) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\n");
    UseSmallWindow();
    int f = 10;
    std::string input = Console(&f, "action padlock1"); // code 527: the rings to steps 1, 6 and 3
    f += 22;
    for (const char* key : {"D", "D", "D", "S", "A", "A", "S", "D"}) {
        input += Tap(f, key);
        f += 7;
    }
    f += 26; // solved: the camera flies back
    input += Console(&f, "action temple1");
    f += 26; // the first ring rises
    input += Tap(f, "E");
    f += 28;
    input += Console(&f, "action tilebox1");
    f += 6;
    input += Tap(f, "E");
    f += 4;
    input += Console(&f, "action padlock1"); // solved: nothing starts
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
