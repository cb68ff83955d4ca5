// The demo world's puzzles played by scripted keys in one run: the hero walks up to the
// padlock and starts it with the use key; the others are started from the console
// ("Action <owner>", the script's way in). Each is solved or left, its target's variable
// reaches "!variables.txt", and the camera comes back to the hero's view; two of the
// targets delete their puzzle's owner. Then the hero shoots at the range, takes a
// checkpoint and walks into the corner.
#include <cctype>
#include <string>
#include <vector>

#include "support/ProgramFixture.h"

using namespace std::chrono_literals;

namespace {

using namespace std::chrono_literals;

class MiniGameProgramTest : public qvtest::ProgramTest {
protected:
    // The hero stands 70 units south of the padlock, facing it.
    void StartBeforeThePadlock() {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, "xpos 150\nypos 60\nzpos 580\n");
        // No guard comes through the door: from his post he would see the hero at the
        // puzzles and shoot him in the middle of them.
        ReplaceOnce(&world, "action_give_action_to___mesh guard1\n", "");
        // The hero who carries guns, for the range at the end.
        ReplaceOnce(&world, "player_data_main_hero 0\n", "player_data_main_hero 1\n");
        // "Solving the lock removes the gate": the handcuffs' success and the puzzle
        // box's failure each delete the sector their owner stands in, alone.
        ReplaceOnce(&world, "name handcuffs1\n", "name handcuffs1\nsector_idx 8\n");
        ReplaceOnce(&world, "action_default_set handcuffs1_won\n",
                    "action_default_set handcuffs1_won\naction_render_params_delete_sector 8\n");
        ReplaceOnce(&world, "name tilebox1\n", "name tilebox1\nsector_idx 7\n");
        ReplaceOnce(&world, "action_default_set tilebox1_lost\n",
                    "action_default_set tilebox1_lost\naction_render_params_delete_sector 7\n");
        tree.Write("worlds/test.w", world);
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nraporttechs 1\n");
    }

    // Input lines of one key press at a frame, released two frames later.
    static std::string Tap(int frame, const std::string& key) {
        return std::to_string(frame) + " key " + key + " down\n" + std::to_string(frame + 2) + " key " + key + " up\n";
    }

    // Taps each key in turn, *frame moving on by `spacing` frames a key.
    static std::string Keys(int* frame, const std::vector<std::string>& keys, int spacing) {
        std::string lines;
        for (const std::string& key : keys) {
            lines += Tap(*frame, key);
            *frame += spacing;
        }
        return lines;
    }

    // Opens the console, types the command and runs it in one frame, closes the console;
    // *frame moves past it all.
    static std::string Console(int* frame, const std::string& command) {
        std::string lines = Tap(*frame, "GRAVE");
        for (char c : command + "\r") {
            const std::string key = c == ' '    ? "SPACE"
                                    : c == '\r' ? "RETURN"
                                                : std::string(1, char(std::toupper(static_cast<unsigned char>(c))));
            lines += std::to_string(*frame + 3) + " key " + key + " down\n" + std::to_string(*frame + 3) + " key " +
                     key + " up\n";
        }
        lines += Tap(*frame + 5, "GRAVE");
        *frame += 8;
        return lines;
    }
};

// Frames of 50 ms: a camera flight takes twenty, the key delay six. The hero acts from
// the world's 150th frame and the mouse counts from its 200th.
TEST_F(MiniGameProgramTest, EachPuzzleTypeIsPlayedByKeysToAnEndThatFiresItsTarget) {
    StartBeforeThePadlock();
    UseSmallWindow();
    int f = 220;
    std::string input = std::to_string(f) + " mouse 0 92\n"; // the view down onto the padlock
    input += Tap(f + 3, "F8");
    f += 6;
    input += Tap(f, "E"); // still held as play starts: leaving is not armed yet
    f += 22;
    // Code 527: the rings to steps 1, 6 and 3.
    input += Keys(&f, {"D", "D", "D", "S", "A", "A", "S", "D"}, 7);
    f += 26; // solved: the camera flies back
    input += Tap(f, "F8");
    f += 4;
    input += Console(&f, "action handcuffs1"); // code 123: the rings to steps 7, 0 and 1
    input += Keys(&f, {"S", "S", "S", "D", "S", "S", "S", "S", "D", "W", "W", "W"}, 7);
    f += 26;
    input += Console(&f, "action keypad1"); // code 1234, key "1" selected
    input += Keys(&f, {"SPACE", "D", "SPACE", "D", "SPACE", "D", "SPACE"}, 7);
    f += 34; // the keypad's camera returns at 0.7 of its speed
    for (const char* owner : {"cables1", "cables2", "lever1", "laptop1", "panel1"}) {
        input += Console(&f, std::string("action ") + owner);
        input += Tap(f, "E"); // left as the camera sets out: it is soon back
        f += 14;
    }
    for (const char* owner : {"temple1", "temple2", "temple3"}) {
        input += Console(&f, std::string("action ") + owner);
        f += 26; // the first ring rises: no leaving before it stands
        input += Tap(f, "E");
        f += 28;
    }
    input += Console(&f, "action tilebox1");
    input += Tap(f, "E"); // the puzzle box ends at once
    f += 6;
    // The world goes on: the pistol drawn, the view raised from the padlock to the range
    // target straight ahead at the north wall, four shots; a checkpoint; a few steps
    // north into the puzzle corner, where the heroes' talk starts.
    input += Console(&f, "Gimme pistol");
    input += Console(&f, "CombatMode 1");
    input += std::to_string(f + 4) + " mouse 0 -92\n";
    f += 20;
    for (int shot = 0; shot < 4; ++shot, f += 6)
        input += std::to_string(f) + " button 0 down\n" + std::to_string(f + 2) + " button 0 up\n";
    input += Console(&f, "action checkpoint1");
    input += std::to_string(f) + " key W down\n" + std::to_string(f + 8) + " key W up\n";
    input += std::to_string(f + 40) + " close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "50";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait(590s));

    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const std::string variables = tree.Read("!variables.txt");
    size_t at = 0;
    for (const char* line :
         {"zmienna padlock1_won set", "zmienna handcuffs1_won set", "zmienna keypad1_won set", "zmienna cables1_lost set",
          "zmienna cables2_lost set", "zmienna lever1_lost set", "zmienna laptop1_lost set", "zmienna panel1_lost set",
          "zmienna temple1_lost set", "zmienna temple2_lost set", "zmienna temple3_lost set",
          "zmienna tilebox1_lost set"}) {
        const size_t found = variables.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << variables;
        if (found != std::string::npos) at = found;
    }
    for (const char* never : {"padlock1_lost", "handcuffs1_lost", "keypad1_lost"})
        EXPECT_EQ(variables.find(never), std::string::npos) << never << "\n" << variables;

    // Each hit on the target scores a point of the range's counter.
    EXPECT_NE(variables.find("zmienna range_hit set by range_target1", at), std::string::npos) << variables;
    EXPECT_NE(log.find("Three hits at the range."), std::string::npos) << log;
    // The checkpoint is listed with the level's description.
    const std::string checkpoint = tree.Read("save/checkpoint0000.sav");
    ASSERT_GT(checkpoint.size(), 40u) << log;
    EXPECT_EQ(checkpoint.substr(26, 12), std::string("\x08\0\0\0The yard", 12));
    const std::string techs = tree.Read("!techs.txt");
    EXPECT_NE(techs.find("StartHeroDialogueLine\nQuiet here tonight.\n"), std::string::npos)
        << "walking into the corner starts hd_start";

    // The hero's view before the padlock and after it: the camera is back where it was.
    const std::string before = tree.Read("qv_screen0000.bmp"), after = tree.Read("qv_screen0001.bmp");
    // Below the console's lines and above the map.
    const qvtest::MeanColour view0 = qvtest::BmpMean(before, 0, 100, 640, 340);
    const qvtest::MeanColour view1 = qvtest::BmpMean(after, 0, 100, 640, 340);
    ASSERT_GE(view0.r, 0.0);
    EXPECT_NEAR(view0.r, view1.r, 4.0);
    EXPECT_NEAR(view0.g, view1.g, 4.0);
    EXPECT_NEAR(view0.b, view1.b, 4.0);
}

} // namespace
