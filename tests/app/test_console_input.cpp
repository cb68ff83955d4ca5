// The open console's input line, history and completion, and the loading block.
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "platform/win/timer.h"
#include "support/TempTree.h"

namespace {

// Drives a fresh EConsole through OnKey with virtual-key codes and reads back its input line,
// cursor, history and kept lines. Type turns text into key codes and Enter has the line run, so a
// command's effect shows in g_Settings or in the newest kept line. The loading tests open a block
// on a world file, push progress into it and read stage, fraction and redraws. g_Settings and the
// clock outlive a test, so the fixture resets both.
class ConsoleInput : public testing::Test {
protected:
    void SetUp() override { g_Settings = GameSettings{}; }
    void TearDown() override { qvplat::UseRealTime(); }

    // Types text with the virtual-key codes of its characters.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            // The key codes of '.', '-' and '\' differ from their character codes and need this
            // mapping; for digits and the space both agree. Letter keys use the upper-case code,
            // so 'd' (100) goes out as 68.
            unsigned key = *c == '.' ? 190u : *c == '-' ? 189u : *c == '\\' ? 220u : unsigned(*c);
            console->OnKey(key >= 'a' && key <= 'z' ? key - 32 : key);
        }
    }
    void Enter() { console->OnKey(13); }

    // Declared before the console, so it is built first and destroyed last.
    qvtest::TempTree tree;
    std::unique_ptr<EConsole> console = std::make_unique<EConsole>();
};

TEST_F(ConsoleInput, KeysEditTheInputLine) {
    Type("drawfps 1");
    EXPECT_STREQ(console->InputLine(), "drawfps 1");
    console->OnKey(37); // left
    // The cursor goes from 9 to 7, just behind the 's'. The backspace takes it to 6 and the three
    // typed keys to 9, in front of the space.
    console->OnKey(37);
    console->OnKey(8); // backspace removes the 's'
    console->OnKey(190);
    console->OnKey(189);
    console->OnKey(220);
    EXPECT_STREQ(console->InputLine(), "drawfp.-\\ 1");
    console->OnKey(46); // delete at the cursor
    EXPECT_STREQ(console->InputLine(), "drawfp.-\\1");
    EXPECT_EQ(console->Cursor(), 9u);
    console->OnKey(39);
    console->OnKey(39); // stays at the end
    EXPECT_EQ(console->Cursor(), 10u);
    // 0x70 is also the character code of 'p', which is what would appear if key codes were taken
    // for characters.
    console->OnKey(0x70); // F1 types nothing
    EXPECT_STREQ(console->InputLine(), "drawfp.-\\1");
}

TEST_F(ConsoleInput, TheInputHoldsAtMost79Characters) {
    for (int i = 0; i < 100; ++i) console->OnKey('X');
    EXPECT_EQ(std::string(console->InputLine()), std::string(79, 'x'));
}

TEST_F(ConsoleInput, EnterRunsTheCommandAndKeepsTheLineInHistory) {
    Type("drawfps 1");
    Enter();
    EXPECT_TRUE(g_Settings.DrawFPS);
    EXPECT_STREQ(console->KeptLine(0), "drawfps 1");
    EXPECT_STREQ(console->InputLine(), "");

    Type("drawfps");
    Enter();
    EXPECT_STREQ(console->KeptLine(0), "drawfps == 1.000000");
    Type("nothing");
    Enter();
    EXPECT_STREQ(console->KeptLine(0), "nothing");
    Type("versionfor");
    Enter();
    EXPECT_STREQ(console->KeptLine(1), " ");
    EXPECT_STREQ(console->KeptLine(0), "Final release.");

    // Entry 0 is the line being edited; the four commands follow, newest at 1, so the first one is
    // at 4.
    EXPECT_STREQ(console->HistoryLine(0), "");
    EXPECT_STREQ(console->HistoryLine(1), "versionfor");
    EXPECT_STREQ(console->HistoryLine(4), "drawfps 1");

    console->OnKey(38); // up: newest first
    EXPECT_STREQ(console->InputLine(), "versionfor");
    console->OnKey(38);
    console->OnKey(38);
    console->OnKey(38);
    console->OnKey(38); // no older line: stays
    EXPECT_STREQ(console->InputLine(), "drawfps 1");
    EXPECT_EQ(console->Cursor(), 9u);
    console->OnKey(40);
    EXPECT_STREQ(console->InputLine(), "drawfps");
    // Entry 3 is three steps from 0; the two extra presses must stay there and not wrap round to
    // the oldest.
    for (int i = 0; i < 5; ++i) console->OnKey(40);
    EXPECT_STREQ(console->InputLine(), ""); // back at the empty line 0
}

TEST_F(ConsoleInput, HistoryKeeps63Lines) {
    for (int i = 0; i < 70; ++i) {
        Type(("cmd" + std::to_string(i)).c_str());
        Enter();
    }
    EXPECT_STREQ(console->HistoryLine(1), "cmd69");
    // Entry n is cmd(70 - n), so entry 63 is cmd7; cmd0 to cmd6 have dropped out.
    EXPECT_STREQ(console->HistoryLine(63), "cmd7");
    for (int i = 0; i < 70; ++i) console->OnKey(38);
    EXPECT_STREQ(console->InputLine(), "cmd7");
}

TEST_F(ConsoleInput, ExecRunsAScriptFromTheInputLine) {
    tree.Write("scripts/test.cfg", "DrawFPS 1\n");
    Type("exec scripts\\test.cfg");
    Enter();
    EXPECT_TRUE(g_Settings.DrawFPS);
}

TEST_F(ConsoleInput, TabCompletesOneMatchAndListsSeveral) {
    console->SetVariable("DrawFPS", 1.0f, 0);
    console->SetVariable("DrawSky", 0.0f, 0);
    console->SetVariable("Gamma", 1.5f, 0);
    Type("ga");
    console->OnKey(9);
    EXPECT_STREQ(console->InputLine(), "Gamma");
    EXPECT_EQ(console->Cursor(), 5u);

    for (int i = 0; i < 5; ++i) console->OnKey(8);
    Type("draw");
    console->OnKey(9);
    EXPECT_STREQ(console->InputLine(), "draw");
    EXPECT_STREQ(console->KeptLine(1), "DrawSky 0.000000"); // newest first
    EXPECT_STREQ(console->KeptLine(0), "DrawFPS 1.000000");

    for (int i = 0; i < 4; ++i) console->OnKey(8);
    Type("zz");
    console->OnKey(9);
    EXPECT_STREQ(console->InputLine(), "zz");
    EXPECT_STREQ(console->KeptLine(0), "DrawFPS 1.000000");
}

TEST_F(ConsoleInput, PrefixesMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* prefix;
        bool matches;
    };
    const Case cases[] = {{"DrawFPS", "draw", true},
                          {"DrawFPS", "", true},
                          {"Draw", "drawfps", false},
                          {"DrawFPS", "rdaw", false},
                          {"Fog", "FOG", true}};
    for (const Case& c : cases) EXPECT_EQ(EConsole::MatchesPrefix(c.name, c.prefix), c.matches) << c.prefix;
}

// ---- Loading block ----

TEST_F(ConsoleInput, LoadingBlockCountsMeshesAndAdvancesItsStage) {
    std::string world;
    for (int i = 0; i < 15; ++i) world += "mesh box.x\nMESH\tcrate.x\n";
    // The whole first word counts, in either case, before a space or a tab: 15 rounds of two lines
    // give 30, and "meshes" and "light" add nothing.
    world += "meshes 3\nlight lamp\n";
    tree.Write("worlds/test.w", world);
    console->StartLoadingBlock("worlds\\test.w");
    ASSERT_TRUE(console->IsLoadingBlockOpen());
    EXPECT_EQ(console->LoadingMeshCount(), 30u);
    EXPECT_EQ(console->LoadingStage(), -1);

    int stages[30];
    for (int& stage : stages) {
        console->StepProgress();
        stage = console->LoadingStage();
    }
    // The stage is steps * 8 / (meshes + 1) in whole numbers. The + 1 keeps the last of the 30
    // steps at 7, where 240 / 30 would give 8.
    EXPECT_EQ(stages[0], 0);  // 8 / 31
    EXPECT_EQ(stages[3], 1);  // 32 / 31
    EXPECT_EQ(stages[29], 7); // 240 / 31
    // StepProgress moves only the stage; the fraction waits for AddLoadingProgress, with a total
    // of 321 + 30 = 351.
    EXPECT_EQ(console->LoadingFraction(), 0.0f);
    console->AddLoadingProgress(351);
    EXPECT_EQ(console->LoadingFraction(), 1.0f);
    console->EndLoadingBlock();
    EXPECT_FALSE(console->IsLoadingBlockOpen());
}

TEST_F(ConsoleInput, LoadingFractionIsWorkDoneOverTheTotal) {
    tree.Write("w.w", "mesh a.x\nmesh b.x\n"); // total 321 + 2
    console->StartLoadingBlock("w.w");
    console->AddLoadingProgress(100);
    EXPECT_FLOAT_EQ(console->LoadingFraction(), 100.0f / 323.0f);
    console->AddLoadingProgress(1000);
    EXPECT_EQ(console->LoadingFraction(), 1.0f);
}

TEST_F(ConsoleInput, AMissingWorldFileOrAFolderLeavesTheBlockClosed) {
    // Writing a file inside worlds/sub makes sub an existing folder, which must be refused like a
    // missing file.
    tree.Write("worlds/sub/a.w", "mesh a.x\n");
    console->StartLoadingBlock("worlds\\sub");
    EXPECT_FALSE(console->IsLoadingBlockOpen());
    console->StartLoadingBlock("worlds\\missing.w");
    EXPECT_FALSE(console->IsLoadingBlockOpen());
    console->StepProgress();
    EXPECT_EQ(console->LoadingStage(), -1);
    EXPECT_FALSE(console->RenderLoadingScreen(0));
}

TEST_F(ConsoleInput, LoadingScreenRedrawsAtMostEveryHalfSecond) {
    tree.Write("w.w", "light a\n");
    qvplat::SetFakeTime(10.0);
    console->StartLoadingBlock("w.w"); // first redraw
    EXPECT_EQ(console->LoadingStage(), -1);
    qvplat::SetFakeTime(10.4);
    EXPECT_FALSE(console->RenderLoadingScreen(0));
    // 10.5 - 10.0 is exactly 0.5, so reaching the limit is enough for a redraw. That redraw
    // restarts the wait, and the next call at the same time is refused.
    qvplat::SetFakeTime(10.5);
    EXPECT_TRUE(console->RenderLoadingScreen(0));
    EXPECT_FALSE(console->RenderLoadingScreen(0));
}

TEST_F(ConsoleInput, LoadingTitleNamesTheLevel) {
    tree.CopyFrom(qvtest::Fixture("console/text_keys.txt"), "text_keys.txt");
    ASSERT_TRUE(TextMgr.Init("text_keys.txt"));
    struct Case {
        const char* levelTitle;
        const char* title;
    };
    // A full stop is added unless the title already ends in '.' or '!'. The 18-byte buffer holds
    // 17 characters and the terminator, so the long title keeps 10 characters after the 7 of
    // "Level: ".
    const Case cases[] = {{nullptr, "Loading..."},        {"", "Loading..."},
                          {"Harbour", "Level: Harbour."}, {"Harbour.", "Level: Harbour."},
                          {"Run!", "Level: Run!"},        {"A very long level title", "Level: A very lon"}};
    for (const Case& c : cases) {
        char title[18];
        EConsole::FormatLoadingTitle(c.levelTitle, title, sizeof title);
        EXPECT_STREQ(title, c.title) << (c.levelTitle ? c.levelTitle : "null");
    }
    char title[64];
    console->LoadingTitle(title, sizeof title); // no level script is active
    EXPECT_STREQ(title, "Loading...");
    EXPECT_STREQ(console->LoadingPictureName(), "misc\\loading\\loading1.bmp");
    TextMgr.Free();
}

} // namespace
