// Console variables, the commands and the settings they change, configuration files.
#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Env.h"
#include "game/Panel.h"
#include "player/Player.h"
#include "TextFixture.h"
#include "support/TempTree.h"

namespace {

// Resets the global records that commands write to and gives each test its own EConsole, so
// variables do not carry over. The console is declared after the tree and is therefore destroyed
// before it.
class ConsoleCommands : public testing::Test {
protected:
    void SetUp() override {
        g_Settings = GameSettings{};
        g_PlayerState = PlayerState{};
        Panel.WideScreen = Panel.bPanoramicScreen = Panel.bBlackout = 0;
        Environment = Env{};
    }

    // Starts from -1 so that a call that reports success without storing a value would show. A
    // missing variable is recorded as a failure, and the result is then 0, since GetVariable
    // clears the output.
    float Variable(const char* name) {
        float value = -1.0f;
        EXPECT_TRUE(console->GetVariable(name, &value)) << name;
        return value;
    }

    qvtest::TempTree tree;
    std::unique_ptr<EConsole> console = std::make_unique<EConsole>();
};

TEST_F(ConsoleCommands, VariablesAreCreatedOverwrittenAndFoundInAnyCase) {
    console->SetVariable("BloomCone", 0.5f, 1);
    // The second call finds the variable despite the different case and changes its value only;
    // the spelling and the mark from the first call stay.
    console->SetVariable("bloomcone", 2.0f, 0);
    const strZmiennaKonsoli* v = console->FindVariable("BLOOMCONE");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "BloomCone");
    EXPECT_EQ(v->value, 2.0f);
    EXPECT_EQ(v->fromMainCfg, 1); // set only when the variable is made

    // The other direction: a variable made with mark 0 is not raised to 1 by a later call.
    console->SetVariable("Late", 1.0f, 0);
    console->SetVariable("late", 3.0f, 1);
    EXPECT_EQ(console->FindVariable("LATE")->fromMainCfg, 0);

    // The 7 shows that a failed lookup overwrites the output with 0 rather than leaving it alone.
    float value = 7.0f;
    EXPECT_FALSE(console->GetVariable("missing", &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(console->FindVariable(nullptr), nullptr);
}

TEST_F(ConsoleCommands, LongVariableNamesAreKeptTo127CharactersAndFoundAgain) {
    // Storing and searching have to cut the name in the same way. If only one of them did, the
    // second call would miss the first variable and add another.
    std::string name(300, 'q');
    console->SetVariable(name.c_str(), 1.0f, 0);
    console->SetVariable(name.c_str(), 2.0f, 0);
    const strZmiennaKonsoli* v = console->FindVariable(name.c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(strlen(v->name), 127u);
    EXPECT_EQ(v->value, 2.0f);
    EXPECT_EQ(v->next, nullptr); // one variable only
}

TEST_F(ConsoleCommands, VariablesAreCountedAsAllocationsWhileTheyLive) {
    g_Settings.SystemDebug = 1;
    int before = g_nTrackedBlocks;
    console->Startup(); // "quit"
    console->SetVariable("a", 1.0f, 0);
    console->SetVariable("A", 2.0f, 0);
    // Two blocks, not three: one for "quit" from Startup and one for "a", which "A" then
    // overwrites. The console object itself was allocated before the count was taken.
    EXPECT_EQ(g_nTrackedBlocks, before + 2);
    EXPECT_EQ(Variable("quit"), 0.0f);
    console->DeleteVariables();
    EXPECT_EQ(g_nTrackedBlocks, before);
    EXPECT_EQ(console->FindVariable("quit"), nullptr);
}

// One command line and what it leaves in the settings record.
struct SettingCase {
    // The text as it would be typed: a name, then an optional argument.
    const char* line;
    // Evaluated after the line has run, as it reads the globals the command changes.
    std::function<bool()> holds;
};

// GoogleTest finds this by argument-dependent lookup and shows the command line when a case fails,
// instead of the raw bytes of the record.
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.line;
}

// Each case goes through ConsoleCommands::SetUp, so it starts from default settings and does not
// see what an earlier line changed.
class ConsoleSettings : public ConsoleCommands, public testing::WithParamInterface<SettingCase> {};

TEST_P(ConsoleSettings, CommandSetsItsField) {
    console->ExecuteLine(GetParam().line);
    EXPECT_TRUE(GetParam().holds()) << GetParam().line;
}

// A short reference for the table below. Being at namespace scope, it can be used by lambdas
// without a capture, and it shows the settings as they are at the time of the call.
const GameSettings& S = g_Settings;

// Besides the mapping of names to fields, the cases fix how arguments are read. Whole numbers stop
// at the first character that does not fit, so "12abc" gives 12 and -2.9 gives -2. Values too
// large are held at the limit of the type: 99999999999 becomes 2147483647 and 1e300 the largest
// float. A switch is on for any whole number but 0, so 7 and -1 turn it on while 0.9 reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleSettings,
    testing::Values(SettingCase{"screenwidth 1280", [] { return S.screenwidth == 1280; }},
                    SettingCase{"SCREENHEIGHT 720", [] { return S.screenheight == 720; }},
                    SettingCase{"DrawShadows 0", [] { return !S.DrawShadows; }},
                    SettingCase{"drawfps 7", [] { return S.DrawFPS; }},
                    SettingCase{"DrawFPS -1", [] { return S.DrawFPS; }},
                    SettingCase{"DrawSky", [] { return !S.DrawSky; }},         // an empty argument reads 0
                    SettingCase{"WireFrame 0.9", [] { return !S.WireFrame; }}, // switches read whole numbers
                    SettingCase{"DrawProjectors 0", [] { return !S.DrawProjectors && !S.DrawProjectors2; }},
                    SettingCase{"DrawProjectors 1", [] { return S.DrawProjectors && S.DrawProjectors2; }},
                    SettingCase{"raporttechs 1", [] { return S.raporttechs; }},
                    SettingCase{"SimpleShading 1", [] { return S.SimpleShading; }},
                    SettingCase{"DrawEnvironmental 0", [] { return !S.DrawEnvironmental; }},
                    SettingCase{"vorplinkad 1", [] { return S.vorplinkad; }},
                    SettingCase{"DebugText 1", [] { return S.DebugText; }},
                    SettingCase{"mucha 1", [] { return S.mucha; }},
                    SettingCase{"StartMenu 1", [] { return S.StartMenu; }},
                    SettingCase{"sound 0", [] { return !S.sound; }},
                    SettingCase{"Difficulty 2", [] { return S.Difficulty == 2; }},
                    SettingCase{"SystemDebug 3", [] { return S.SystemDebug == 3; }},
                    SettingCase{"Debug 99999999999", [] { return S.Debug == 2147483647; }},
                    SettingCase{"NumApprovedLights 12abc", [] { return S.NumApprovedLights == 12; }},
                    SettingCase{"DebugLights 2.9", [] { return S.DebugLights == 2; }},
                    SettingCase{"DebugLights -2.9", [] { return S.DebugLights == -2; }},
                    SettingCase{"MuchaSpeed 320.5", [] { return S.MuchaSpeed == 320.5f; }},
                    SettingCase{"GlobalTimeSpeed 0.25", [] { return S.GlobalTimeSpeed == 0.25f; }},
                    SettingCase{"FontSizeCoef 1e300", [] { return S.FontSizeCoef == 3.40282347e38f; }},
                    SettingCase{"FOV 1.5", [] { return S.FOV == 1.5f && S.fCurrentFOV == 1.5f; }},
                    SettingCase{"runworld worlds\\intro.w",
                                [] { return std::string(S.szStartWorld) == "worlds\\intro.w"; }},
                    SettingCase{"Health 40", [] { return g_PlayerState.m_fHealth == 40.0f; }},
                    SettingCase{"WideScreen 1", [] { return Panel.WideScreen == 1; }},
                    SettingCase{"fogfar 5000", [] { return Environment.fFogFar[0] == 5000.0f; }},
                    SettingCase{"FogNear 12.5", [] { return Environment.fFogNear[0] == 12.5f; }},
                    SettingCase{"SkyLightPower 3.5", [] { return Environment.fSkyLightPower[0] == 3.5f; }},
                    SettingCase{"God 1", [] { return S.God; }}),
    [](const testing::TestParamInfo<SettingCase>& info) {
        // Test names may hold only letters, digits and underscores, so other characters are
        // replaced; the index in front keeps names unique whatever the replacement does. "DrawFPS
        // -1" at index 4 becomes "4_DrawFPS__1".
        std::string name = std::to_string(info.index) + "_";
        // The cast matters because isalnum is undefined for negative char values.
        for (const char* c = info.param.line; *c; ++c) name += isalnum((unsigned char)*c) ? *c : '_';
        return name;
    });

TEST_F(ConsoleCommands, LongWorldNamesAreCutTo79Characters) {
    // The name is 7 + 200 + 2 = 209 characters long; the 79 kept are "worlds\" and 72 of the w's,
    // so the extension is lost.
    std::string name = "worlds\\" + std::string(200, 'w') + ".w";
    console->ExecuteLine(("runworld " + name).c_str());
    EXPECT_EQ(std::string(g_Settings.szStartWorld), name.substr(0, 79));
}

TEST_F(ConsoleCommands, GodModeIsRefusedForHeroZero) {
    g_PlayerState.m_bHero = 0;
    console->ExecuteLine("God 1");
    EXPECT_FALSE(g_Settings.God);
    // KeptLine(0) is the newest line, so the refusal must be the last thing printed.
    EXPECT_STREQ(console->KeptLine(0), "No god mode in sneaking levels allowed!");
}

TEST_F(ConsoleCommands, EveryCommandStoresItsVariableUnderTheNameAsWritten) {
    console->ExecuteLine("SCREENWIDTH 1280");
    // A word that is no command still becomes a variable, and the blanks around its argument do
    // not disturb the number.
    console->ExecuteLine("MyOwnValue   -2.5  ");
    EXPECT_STREQ(console->FindVariable("screenwidth")->name, "SCREENWIDTH");
    EXPECT_EQ(Variable("screenwidth"), 1280.0f);
    EXPECT_EQ(Variable("myownvalue"), -2.5f);
}

TEST_F(ConsoleCommands, MostCommandsResetFogAmbientAndSkyLight) {
    // One line and whether the three lighting variables are back at 0 after it.
    struct Case {
        const char* line;
        bool resets;
    };
    // The first case resets even the variable it names: after "Fog 0.5 0.25 1" the Fog variable
    // reads 0, not 0.5. The lines marked false leave all three at the values set before them.
    const Case cases[] = {
        {"Fog 0.5 0.25 1", true},
        {"unknownword 3", true},
        {"DrawFPS 1", true},
        {"", true},
        {"WipeOut 100", false},
        {"CutScene intro", false},
        {"DeleteDead 1", false},
        {"Action door1", false},
        {"runworld worlds\\x.w", false},
    };
    for (const Case& c : cases) {
        // Set again for each line, because a resetting line leaves zeros behind and the next line
        // that should keep the values would then have nothing to keep.
        console->SetVariable("Fog", 5.0f, 0);
        console->SetVariable("Ambient", 5.0f, 0);
        console->SetVariable("SkyLight", 5.0f, 0);
        console->ExecuteLine(c.line);
        float expected = c.resets ? 0.0f : 5.0f;
        EXPECT_EQ(Variable("Fog"), expected) << c.line;
        EXPECT_EQ(Variable("Ambient"), expected) << c.line;
        EXPECT_EQ(Variable("SkyLight"), expected) << c.line;
    }
    // The empty line stored a variable with an empty name.
    EXPECT_EQ(Variable(""), 0.0f);
}

TEST_F(ConsoleCommands, ExecOfAFolderReturnsAtOnce) {
    // Had the folder's contents been run, this line would have created the Fog variable.
    tree.Write("scripts/a.cfg", "Fog 3\n");
    console->ExecFile("scripts");
    console->Exec("scripts");
    // A null output pointer is accepted when only the existence of the variable matters.
    EXPECT_FALSE(console->GetVariable("Fog", nullptr));
}

TEST_F(ConsoleCommands, RunworldFromQvCfgOnlyStoresTheWorld) {
    tree.Write("qv.cfg", "runworld worlds\\intro.w\n");
    // Typed by hand, runworld leaves Fog alone, as the table in the reset test shows; from qv.cfg
    // the same command must bring it to 0.
    console->SetVariable("Fog", 5.0f, 0);
    console->ExecFile("qv.cfg");
    EXPECT_STREQ(g_Settings.szStartWorld, "worlds\\intro.w");
    EXPECT_EQ(Variable("Fog"), 0.0f); // the chain went on to its end
}

TEST_F(ConsoleCommands, DropDebugAndANullArgumentStoreNothing) {
    console->Execute("DropDebug", "1", 0);
    EXPECT_STREQ(console->KeptLine(0), "............");
    // A missing argument differs from an empty one: "DrawSky" with nothing after it acts as 0,
    // whereas a null argument or a null name changes no setting and stores no variable.
    console->Execute("DrawFPS", nullptr, 0);
    console->Execute(nullptr, "1", 0);
    EXPECT_EQ(console->FindVariable("DropDebug"), nullptr);
    EXPECT_EQ(console->FindVariable("DrawFPS"), nullptr);
    EXPECT_FALSE(g_Settings.DrawFPS);
}

TEST_F(ConsoleCommands, OverlayLineCountIsClampedTo0Through128) {
    struct Case {
        const char* argument;
        unsigned lines;
    };
    // Clamping happens on the signed value: -1 ends at 0 instead of wrapping round to a large
    // count, and a number too big for an int still ends at 128.
    const Case cases[] = {{"0", 0}, {"12", 12}, {"128", 128}, {"129", 128}, {"-1", 0}, {"99999999999", 128}};
    // The count a new console has before any command sets it.
    EXPECT_EQ(console->OverlayLineCount(), 5u);
    for (const Case& c : cases) {
        console->Execute("numconsolelines", c.argument, 0);
        EXPECT_EQ(console->OverlayLineCount(), c.lines) << c.argument;
    }
}

TEST_F(ConsoleCommands, QvCfgSetsScaleFactorsAndMarksItsVariables) {
    tree.Write("qv.cfg", "screenwidth 1280\nscreenheight 720\n");
    // Made before the file runs, so it keeps mark 0 although qv.cfg sets it later; screenwidth is
    // first made by the file and gets mark 1.
    console->SetVariable("screenheight", 1.0f, 0);
    // The upper-case name must both open the file and be recognised as the main configuration.
    console->ExecFile("QV.CFG");
    // Scales are relative to a 1024 x 768 screen: 1280 / 1024 = 1.25 and 720 / 768 = 0.9375.
    EXPECT_EQ(g_Settings.fScaleX, 1.25f);
    EXPECT_EQ(g_Settings.fScaleY, 0.9375f);
    EXPECT_EQ(console->FindVariable("screenwidth")->fromMainCfg, 1);
    EXPECT_EQ(console->FindVariable("screenheight")->fromMainCfg, 0);

    tree.Write("other.cfg", "DrawFPS 1\n");
    console->Exec("other.cfg");
    EXPECT_TRUE(g_Settings.DrawFPS);
    // The mark belongs to qv.cfg alone; variables made by another file get 0.
    EXPECT_EQ(console->FindVariable("DrawFPS")->fromMainCfg, 0);
}

TEST_F(ConsoleCommands, AMissingFileRunsNothingAndKeepsTheScale) {
    // If the scale were worked out again it would be 2048 / 1024 = 2. The 0.625 expected below is
    // the value in fresh settings, so a file that is not there must not trigger the calculation.
    g_Settings.screenwidth = 2048;
    console->ExecFile("qv.cfg");
    console->Exec("");
    console->Exec(nullptr);
    EXPECT_EQ(g_Settings.fScaleX, 0.625f);
    EXPECT_EQ(console->FindVariable("Fog"), nullptr);
}

} // namespace

namespace {

// Runs the same fixture file with both kinds of line end; a carriage return left on a line would
// spoil world names and other text arguments.
class ConsoleQvCfg : public ConsoleCommands, public testing::WithParamInterface<qvtest::LineEnds> {
protected:
    // The texts live in a global manager, not in the console, so they have to be freed here.
    void TearDown() override { TextMgr.Free(); }
};

TEST_P(ConsoleQvCfg, RunsEveryLineOfTheFixture) {
    qvtest::PutFixture(tree, "console/text_keys.txt", "scripts/text_keys.txt", GetParam());
    qvtest::PutFixture(tree, "console/qv.cfg", "qv.cfg", GetParam());
    // The texts must be loaded before the file runs, because a key in it is replaced by the world
    // name checked below.
    ASSERT_TRUE(TextMgr.Init());
    console->ExecFile("qv.cfg");

    EXPECT_EQ(g_Settings.screenwidth, 1280);
    EXPECT_EQ(g_Settings.screenheight, 720);
    EXPECT_EQ(g_Settings.fScaleX, 1.25f);
    EXPECT_EQ(g_Settings.fScaleY, 0.9375f);
    EXPECT_EQ(Variable("BackupConsole"), 1.0f);
    EXPECT_EQ(console->FindVariable("BackupConsole")->fromMainCfg, 1);
    EXPECT_FALSE(g_Settings.DrawShadows);
    EXPECT_STREQ(g_Settings.szStartWorld, "worlds\\demo.w"); // text keys are replaced
    EXPECT_EQ(g_Settings.Debug, 2);
    EXPECT_EQ(console->OverlayLineCount(), 12u);
    EXPECT_EQ(g_Settings.GlobalTimeSpeed, 0.5f);
    EXPECT_EQ(g_Settings.SkinMeshSpeed, 3.0f); // the rest of the over-long line
    // The 200-character name is cut to 127 both when stored and when looked up, so the full name
    // still finds it.
    EXPECT_EQ(Variable(std::string(200, 'v').c_str()), 4.0f);
    EXPECT_TRUE(g_Settings.DrawFPS);
    EXPECT_EQ(Variable("Fog"), 0.0f);
    EXPECT_EQ(Variable(""), 0.0f); // the empty line ran too
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ConsoleQvCfg,
                         testing::Values(qvtest::LineEnds::LF, qvtest::LineEnds::CRLF),
                         [](const testing::TestParamInfo<qvtest::LineEnds>& info) {
                             // The suffix makes the two runs appear as LF and CRLF in the test
                             // names.
                             return std::string(qvtest::LineEndsName(info.param));
                         });

} // namespace

namespace {

// The shipped qv.cfg is kept as the launcher writes it: single blanks, no empty line,
// a final line feed, both screen-size lines.
TEST_F(ConsoleCommands, ShippedQvCfgIsNormalisedAndSetsTheScreen) {
    // Works on a copy in the test tree, leaving the data directory's own file as it is.
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "qv.cfg", "qv.cfg");
    std::string text = tree.Read("qv.cfg");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Two line feeds in a row would be an empty line, and an empty line is run as a command that
    // resets the fog and light variables.
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    EXPECT_EQ(text.find("  "), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    console->ExecFile("qv.cfg");
    EXPECT_EQ(g_Settings.screenwidth, 800);
    EXPECT_EQ(g_Settings.screenheight, 600);
    // 800 / 1024 = 0.78125.
    EXPECT_EQ(g_Settings.fScaleX, 0.78125f);
    EXPECT_STREQ(g_Settings.szStartWorld, "worlds\\test.w");
    EXPECT_EQ(Variable("BackupConsole"), 0.0f);
}

} // namespace
