// Cut-scene scripts read from a real scripts\cutscenes folder, with LF and CRLF line ends.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Debug.h"
#include "game/CutScene.h"
#include "support/ConsoleTail.h"
#include "support/TempTree.h"

using namespace qvtest;

namespace {

// Checks the cut-scene script parser on two script files, run once with LF and once with CRLF line
// ends. SetUp copies the files into a temporary tree with the line ends the parameter asks for;
// the test loads them, runs a table of field checks over one scene and its phases, and then frees
// everything. The parser object belongs to the fixture, so the game's global one stays untouched.
// Console capture and the block count must both begin before loading, or the errors and
// allocations of the load would be missed.
class CutSceneScriptTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (const char* file : {"a_first.txt", "b_later.txt"}) {
            const std::string relative = std::string("scripts/cutscenes/") + file;
            // Binary mode keeps the bytes as they are; text mode on Windows would translate line
            // ends before the test parameter could decide them.
            std::ifstream in(Fixture("game/cutscenes/" + relative), std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            tree.Write(relative, GetParam() ? WithCrlf(text) : text);
        }
    }
    // Declared before the parser, so it is destroyed after it and the script folder lasts as long
    // as its reader.
    TempTree tree;
    CCutScene scenes;
};

// One row of the table. The getter turns its field into text, so that strings, numbers and joined
// pairs of fields can all be compared in one loop; what names the row when it fails.
struct Case {
    const char* what;
    std::function<std::string(const strscene&, const strphase&)> actual;
    std::string expected;
};

// Prints six decimals. Expected values pass through the same function, so 0.1f matches itself
// although it is not exactly 0.1; differences below about a millionth go unnoticed.
std::string Str(float v) {
    return std::to_string(v);
}

TEST_P(CutSceneScriptTest, EveryKeyLandsInItsFieldAsTheTableSays) {
    ConsoleTail console(tree);
    // The baseline for the leak check at the end, taken before the parser allocates anything.
    const int blocksBefore = g_nTrackedBlocks;
    scenes.LoadScripts();
    const strscene* demo = scenes.FindScene("DEMO");
    ASSERT_NE(demo, nullptr);
    const strphase* p1 = scenes.FindPhase(demo, "p1");
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(scenes.FindPhase(demo, "p2"), nullptr);
    EXPECT_EQ(scenes.FindPhase(demo, "orphan"), nullptr) << "lines before the first scene are ignored";

    // Rows read the demo scene and phase p1; the nan row captures the fixture because it needs p2.
    // Several rows test limits: 15 attach lines are kept with obj14 at index 14, so it is the
    // later lines that are dropped, not the earlier ones. Refused shoot and kill lines must not
    // use up an entry, hence a count of 1 and the valid line at index 0.
    const std::vector<Case> cases = {
        {"actor1 is not matched by actor10", [](auto& s, auto&) { return std::string(s.szActors[1]); },
         "models\\guard\\guard.x"},
        {"actor10", [](auto& s, auto&) { return std::string(s.szActors[10]); }, "guard1"},
        {"weapon", [](auto& s, auto&) { return std::string(s.szWeapons[1]); }, "pistol"},
        {"scene keys after its phases apply", [](auto& s, auto&) { return std::string(s.szSceneOnEnd); }, "demo"},
        {"world on end", [](auto& s, auto&) { return std::string(s.szWorldOnEnd); }, "worlds\\test.w"},
        {"an over-long model is cut to 127", [](auto& s, auto&) { return std::string(s.szModel); },
         std::string(127, 'm')},
        {"an over-long next phase is cut to 63", [](auto&, auto& p) { return std::string(p.szNextPhase); },
         std::string(63, 'n')},
        {"Time_Speed 0 becomes 0.1", [](auto&, auto& p) { return Str(p.fTimeSpeed); }, Str(0.1f)},
        {"Time_Speed nan becomes 0.1", [this](auto& s, auto&) { return Str(scenes.FindPhase(&s, "p2")->fTimeSpeed); },
         Str(0.1f)},
        {"time", [](auto&, auto& p) { return Str(p.fTime); }, Str(4.0f)},
        {"20 attach lines keep 15", [](auto&, auto& p) { return std::to_string(p.iNumAttached); }, "15"},
        {"the 15th attach", [](auto&, auto& p) { return std::string(p.AttachedObjects[14].szObject); }, "obj14"},
        {"shoot with index 40 is refused", [](auto&, auto& p) { return std::to_string(p.iNumShots); }, "1"},
        {"the shot kept", [](auto&, auto& p) { return std::to_string(p.Shots[0].iActor) + p.Shots[0].szSocket; },
         "2gun"},
        {"kill with killer 32 is refused", [](auto&, auto& p) { return std::to_string(p.iNumKills); }, "1"},
        {"kill", [](auto&, auto& p) { return std::to_string(p.Kills[0].iKiller) + Str(p.Kills[0].fTime); },
         "2" + Str(2.5f)},
        {"unused kill times never come", [](auto&, auto& p) { return Str(p.Kills[1].fTime); }, Str(10000000.0f)},
        {"FX words", [](auto&, auto& p) { return std::string(p.ActorEffects[0].szSocket) + "|" + p.ActorEffects[0].szEffect; },
         "hand|z_iskry"},
        {"blood takes the rest as its socket", [](auto&, auto& p) { return std::string(p.Blood[0].szSocket); },
         "left hand"},
        {"mesh socket is the rest, trimmed", [](auto&, auto& p) { return std::string(p.Meshes[0].szSocket); },
         "socket one"},
        {"whole-body animation", [](auto&, auto& p) { return std::string(p.szAnim[1]); }, "rozglada_sie_1"},
        {"upper-body animation", [](auto&, auto& p) { return std::string(p.szAnimUpper[1]); }, "up"},
        {"keys ignore case", [](auto&, auto& p) { return std::string(p.szAnimFace[10]); }, "face"},
        {"a leading zero is another key", [](auto&, auto& p) { return std::string(p.szAnim[0]) + p.szAnim[1][0]; },
         "r"},
        {"actor socket", [](auto&, auto& p) { return std::string(p.szActorSockets[1]); }, "a1"},
        {"voice", [](auto&, auto& p) { return std::string(p.Voices[0].szSocket) + Str(p.Voices[0].fTime); },
         "cam" + Str(0.5f)},
        {"subtitle key ends at a blank", [](auto&, auto& p) { return std::string(p.Subtitles[0].szKey); }, "CS01"},
        {"fade in", [](auto&, auto& p) { return Str(p.FadeIn.fDuration) + std::to_string(p.FadeIn.bOn); },
         Str(1.0f) + "1"},
        {"camera jump", [](auto&, auto& p) { return std::string(p.CameraJumps[0].szSocket) + Str(p.CameraJumps[0].fTime); },
         "cam2" + Str(0.75f)},
        {"guide effect", [](auto&, auto& p) { return std::string(p.GuideEffects[0].szEffect) + p.GuideEffects[0].szSocket; },
         "flashcam"},
        {"hidden sector", [](auto&, auto& p) { return std::to_string(p.HideSectors[0]); }, "3"},
        {"black and white", [](auto&, auto& p) { return std::to_string(p.bBlackWhite); }, "1"},
        {"no shadow preset", [](auto&, auto& p) { return std::to_string(p.iDisableShadowFor); }, "32"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong field.
    for (const Case& c : cases) EXPECT_EQ(c.actual(*demo, *p1), c.expected) << c.what;

    const std::string log = console.Take();
    EXPECT_NE(log.find("ERROR in scripts\\cutscenes\\a_first.txt: index 40 out of range"), std::string::npos) << log;
    // Index 32 is itself refused, so the highest index accepted lies below it; the table shows 10
    // being taken.
    EXPECT_NE(log.find("index 32 out of range"), std::string::npos) << log;

    const strscene* dup = scenes.FindScene("dup");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup->szFirstPhase, "y") << "the file read later wins";

    // Freeing has to leave an empty list as well as release the memory, since the pointers
    // obtained above are dead from here on.
    scenes.FreeScripts();
    EXPECT_EQ(scenes.Scenes(), nullptr);
    EXPECT_EQ(g_nTrackedBlocks, blocksBefore) << "every scene and phase freed";
}

// Readable suffixes, so that a failure tells which line ends broke the parser.
INSTANTIATE_TEST_SUITE_P(LineEnds, CutSceneScriptTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Crlf" : "Lf"; });

} // namespace
