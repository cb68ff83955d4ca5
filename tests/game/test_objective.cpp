// Objectives and hints: hint texts with key names, the per-hero lists and their limit,
// the frames' timers and keys, drawing on a real device, and the saved section.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/CommandMgr.h"
#include "app/SaveStream.h"
#include "engine/Engine.h"
#include "game/HudFixture.h"
#include "game/Objective.h"
#include "game/Panel.h"

namespace {

// Fixture for the objective and hint tests. It gives them their own text file and five key
// bindings, so the expected strings depend on nothing outside this class. Time moves only when a
// test calls Update or RenderFrame, and the objects it changes are globals shared with other
// tests.
class ObjectiveTest : public qvtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // Written before TextMgr.Init so that the lookups below find these texts. IH15 and NOPE
        // are left out on purpose, as the hint test asks for keys with no text.
        tree->Write("scripts/text_keys.txt", ">IH20 text\n>IH22 Reload\n>G01 in combat\n>IH29 Move\n>MAnd and\n"
                                             ">G24 New:\n>G25 Now:\n>OBJ01 Leave the yard.\n>LONG " +
                                                 std::string(150, 'x') + "\n>WORDS " + Words(150) + "\n");
        TextMgr.Init();
        // Flattens the two-column table, two keys per command, into one vector. TearDown copies it
        // back in the same flat order.
        savedBindings = std::vector<std::int32_t>(&CmdMgr.m_Bindings[0][0], &CmdMgr.m_Bindings[0][0] + 2 * NUM_COMMANDS);
        // With the table emptied, a hint can name only the five keys bound below, and a command
        // without a key yields an empty name.
        for (auto& b : CmdMgr.m_Bindings) b[0] = b[1] = 0;
        const struct {
            int command, key;
            const char* name;
        } keys[] = {{3, 17, "W"}, {4, 31, "S"}, {5, 30, "A"}, {6, 32, "D"}, {36, 19, "R"}};
        // The command number picks the binding and the key code picks the name: command 36 gets
        // key 19, whose name is "R", and that is the 'R' the IH22 hint shows.
        for (const auto& k : keys) {
            CmdMgr.m_Bindings[k.command][0] = k.key;
            std::snprintf(CmdMgr.m_KeyNames[k.key], KEY_NAME_SIZE, "%s", k.name);
        }
        // At a tenth of a second per frame, ten updates make one second, so Updates(100) stands
        // for ten seconds.
        Engine.fFrameTime = 0.1f;
        Objective.Clear();
        Objective.OnEnterWorld();
        Panel.OnEnterWorld();
    }

    void TearDown() override {
        Objective.OnExitWorld();
        Panel.OnExitWorld();
        Objective.Clear();
        // Puts the whole table back, because CmdMgr outlives this test.
        std::copy(savedBindings.begin(), savedBindings.end(), &CmdMgr.m_Bindings[0][0]);
        HudTest::TearDown();
    }

    // Gives text of exactly the asked length with blanks to wrap at. Words(150) is thirty times
    // "word ", so it ends in a blank.
    static std::string Words(int length) {
        std::string text;
        while (int(text.size()) < length) text += "word ";
        // The loop can overshoot by up to four characters, for example 15 for a length of 12, so
        // the end is cut off.
        return text.substr(0, size_t(length));
    }

    static void Updates(int n) {
        for (int i = 0; i < n; ++i) Objective.Update();
    }

    std::vector<std::int32_t> savedBindings;
};

// Shows that the hint's key decides how the key names are joined to the text, and that the lookup
// ignores case. IH22 also pulls in the G01 text and IH29 the "and" of MAnd, so those entries are
// needed too.
TEST_F(ObjectiveTest, HintsNameTheKeysOfTheirCommands) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"IH20", "text 'A'/'D'"},
        {"ih20", "text 'A'/'D'"},
        {"IH22", "Reload (in combat 'R')"},
        {"IH29", "Move W, S, A and D."},
        {"IH15", " ''"}, // no text and no key: empty names
        {"NOPE", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(CObjective::FormatHint(c.key), c.text) << c.key;
}

TEST_F(ObjectiveTest, HintsWrapIntoTheActiveHerosListUpToSixtyFourLines) {
    // The flag and the list index run opposite ways: m_bHero 1 fills list 0, and m_bHero 0 fills
    // list 1.
    g_PlayerState.m_bHero = 1;
    EXPECT_EQ(Objective.SetText("WORDS"), 3u);
    // Wrapped lines after the first start with a blank, which sets them off from the start of a
    // new hint.
    EXPECT_EQ(Objective.m_Lines[0][1][0], ' ');
    EXPECT_EQ(Objective.m_Lines[0][2][0], ' ');
    EXPECT_EQ(Objective.m_bHintOpen, 1);

    // Each IH20 hint takes one line, so 3 + 60 gives 63 and leaves room for just one more.
    for (int i = 0; i < 60; ++i) Objective.SetText("IH20");
    EXPECT_EQ(Objective.m_dwLineCount[0], 63u);
    EXPECT_EQ(Objective.SetText("WORDS"), 64u); // only its first line still fits
    EXPECT_EQ(Objective.SetText("IH20"), 64u);  // a full list takes nothing
    EXPECT_EQ(Objective.m_dwShownCount[0], 64u);

    g_PlayerState.m_bHero = 0; // the other hero's list is empty: the frame closes
    Updates(1);
    EXPECT_EQ(Objective.m_bHintOpen, 0);
    // The count returned is that of the active hero's list, so it starts again at 1 although list
    // 0 stays full.
    EXPECT_EQ(Objective.SetText("IH20"), 1u);
    EXPECT_EQ(Objective.m_dwLineCount[1], 1u);
}

TEST_F(ObjectiveTest, TheHintFrameClosesAfterTenSecondsAndTheKeyTogglesIt) {
    Objective.SetText("IH20");
    // 9.9 seconds, then 10.1: the checks stand on both sides of the limit, so rounding in the
    // summed tenths cannot tip them.
    Updates(99);
    EXPECT_EQ(Objective.m_bHintOpen, 1);
    Updates(2);
    EXPECT_EQ(Objective.m_bHintOpen, 0);
    for (int i = 0; i < 3; ++i) { // held for three frames: one toggle
        Objective.OnHintKey();
        Updates(1);
    }
    EXPECT_EQ(Objective.m_bHintOpen, 1);
    Updates(200); // opened by key: stays
    EXPECT_EQ(Objective.m_bHintOpen, 1);
    // The 200 updates without a key call count as a release, so this press toggles again.
    Objective.OnHintKey();
    Updates(1);
    EXPECT_EQ(Objective.m_bHintOpen, 0);
}

TEST_F(ObjectiveTest, ANewObjectiveUnrollsAndAfterTenSecondsIsNoLongerNew) {
    // An empty name opens no frame.
    Objective.SetObjective("");
    EXPECT_EQ(Objective.m_bObjectiveOpen, 0);
    Objective.SetObjective("OBJ01");
    EXPECT_EQ(Objective.m_bObjectiveOpen, 1);
    char title[256];
    // The prefix comes from text G24 while the objective is new and from G25 afterwards.
    Objective.FormatTitle(title, sizeof title);
    EXPECT_STREQ(title, "New: Leave the yard.");
    // Rolling and unrolling advance in RenderFrame, while the ten-second wait advances in Update,
    // so the test has to drive both.
    Objective.RenderFrame();
    Objective.RenderFrame();
    Objective.RenderFrame(); // 0.3 s: unrolled
    EXPECT_EQ(Objective.m_dwFrameState, 1u);
    Updates(101);
    // State 0 is unrolling, 1 fully open and 2 rolling up. Only when the roll-up ends, three
    // rendered frames later, does the open flag drop.
    EXPECT_EQ(Objective.m_dwFrameState, 2u);
    Objective.FormatTitle(title, sizeof title);
    EXPECT_STREQ(title, "Now: Leave the yard.");
    for (int i = 0; i < 3; ++i) Objective.RenderFrame();
    EXPECT_EQ(Objective.m_bObjectiveOpen, 0);

    Objective.OnObjectiveKey(); // the key opens it again, and while it unrolls rolls it up
    Updates(1);
    EXPECT_EQ(Objective.m_bObjectiveOpen, 1);
    EXPECT_EQ(Objective.m_dwFrameState, 0u);
    Updates(1); // released
    Objective.OnObjectiveKey();
    Updates(1);
    EXPECT_EQ(Objective.m_dwFrameState, 2u);
}

TEST_F(ObjectiveTest, TheTitleIsClippedToTheFrameOnTheDevice) {
    MainGame.dwLevelFrameCounter = 250;
    Objective.SetObjective("OBJ01");
    Objective.SetText("IH20");
    // Four frames are 0.4 s, past the 0.3 s of unrolling, so the frame has its full size when it
    // is measured.
    for (int i = 0; i < 4; ++i) Objective.RenderFrame();
    // The title starts left of the frame: its first letters would show there unclipped.
    Objective.m_fTitleX = Objective.m_fFrameX - 30.0f;
    const std::vector<std::uint32_t> pixels = DrawFrame(
        [] {
            Objective.RenderFrame();
            Objective.RenderText();
        },
        0xFF000000);
    int litLeftOfFrame = 0, litInFrame = 0;
    const int frameLeft = int(Objective.m_fFrameX), top = int(Objective.m_fFrameY);
    for (int y = top; y < top + int(Objective.m_fFrameH); ++y)
        for (int x = 0; x < 640; ++x) {
            const bool lit = Pixel(pixels, x, y) != 0;
            // The columns around the edge are left out: with the frame at 100, x counts up to 98
            // and again from 103, so the border itself decides neither result.
            if (x < frameLeft - 1) litLeftOfFrame += lit;
            if (x > frameLeft + 2) litInFrame += lit;
        }
    EXPECT_EQ(litLeftOfFrame, 0);
    EXPECT_GT(litInFrame, 0);
    // The hint frame sits at the bottom, around its text.
    EXPECT_GT(Objective.m_fHintLeft, 0.0f);
    // Layout coordinates scale by 0.625 to the 640-pixel device, so 570 becomes 356.25.
    EXPECT_FLOAT_EQ(Objective.m_fHintTop, 570.0f * 0.625f);
}

TEST_F(ObjectiveTest, TheSavedSectionRoundTripsAndRefusesBadCounts) {
    g_PlayerState.m_bHero = 1;
    Objective.SetObjective("OBJ01");
    Objective.SetText("WORDS");
    const std::string file = (tree->Path() / "objective.sav").string();
    // Binary mode keeps the newline after the title a single byte, which the size check relies on.
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(Objective.Save(out));
    std::fclose(out);
    const std::string bytes = tree->Read("objective.sav");
    // Title line, two lists, four counts, then the frame state of 40 bytes.
    EXPECT_EQ(bytes.size(), 6u + 8192u + 16u + 40u);
    EXPECT_EQ(bytes.substr(0, 6), "OBJ01\n");

    // Wipes the live state, so the values checked below can only have come from the file.
    Objective.Clear();
    Objective.OnEnterWorld();
    FILE* in = std::fopen(file.c_str(), "rb");
    g_bSaveReadError = false;
    ASSERT_TRUE(Objective.Load(in));
    std::fclose(in);
    EXPECT_STREQ(Objective.m_szTitle, "OBJ01");
    EXPECT_EQ(Objective.m_dwLineCount[0], 3u);
    EXPECT_EQ(Objective.m_bObjectiveOpen, 1);
    EXPECT_EQ(Objective.m_bHintOpen, 1);
    EXPECT_GT(Objective.m_fFrameW, 0.0f);

    std::string broken = bytes;
    // This is the first byte of the four counts. They are stored low byte first, so the count of 3
    // turns into 127.
    broken[6 + 8192] = char(0x7F); // hero 0's line count far beyond 64
    tree->Write("broken.sav", broken);
    in = std::fopen((tree->Path() / "broken.sav").string().c_str(), "rb");
    Objective.Load(in);
    std::fclose(in);
    // The count is held to the list's capacity instead of being taken as read, and the bad value
    // is written to the error log.
    EXPECT_EQ(Objective.m_dwLineCount[0], 64u);
    EXPECT_NE(tree->Read("!error.txt").find("ERROR in Objective.cpp: index 127 out of range"), std::string::npos);
    g_bSaveReadError = false;
}

} // namespace
