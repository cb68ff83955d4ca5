/*
 * Checks the helpers for strings, numbers, text lines, log files and file lookup, and the
 * projection of a world point to screen pixels. Pure helpers get literals; the ones that touch
 * files work in a TempTree, which is filled before the call and read back after it. TextMgr is
 * shared and global: its key file must be in the tree before Init, Init must come before ReadLine
 * expands a key, and Free ends each such test. The line reading tests run once for each kind of
 * line end.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Camera.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "support/TempTree.h"
#include "TextFixture.h"

using qvtest::LineEnds;

TEST(Helpers, StrCmpIFoldsOnlyAsciiLetters) {
    // 'A' folds to 'a', which sorts after '['; bytes above 0x7F order before ASCII and
    // Windows-1250 letters are not folded.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Mesh", "MESH", 0}, {"abc", "abcd", -1}, {"abcd", "abc", 1},   {"", "", 0},
        {"[", "A", -1},      {"\xE6", "a", -1},   {"\xC6", "\xE6", -1},
    };
    // The results are compared as exactly -1, 0 or 1, not just by sign.
    for (const Case& c : cases) EXPECT_EQ(StrCmpI(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_TRUE(CharEqualI('q', 'Q'));
    EXPECT_FALSE(CharEqualI('\xB9', '\xA5'));
}

TEST(Helpers, IsKeywordComparesTheWholeFirstWord) {
    EXPECT_TRUE(IsKeyword("MESH\tbox.x", "mesh"));
    EXPECT_TRUE(IsKeyword("mesh", "Mesh"));
    // Neither word may be a mere beginning of the other: the keyword has to end where the first
    // word ends.
    EXPECT_FALSE(IsKeyword("meshes box.x", "mesh"));
    EXPECT_FALSE(IsKeyword("mesh box.x", "meshes"));
    // A first word over 127 characters is compared by its first 127.
    std::string word(200, 'w');
    EXPECT_TRUE(IsKeyword((word + " x").c_str(), std::string(127, 'W').c_str()));
    // Only the word from the line is cut. A keyword of 200 characters is compared whole and so
    // cannot match the 127 that are left.
    EXPECT_FALSE(IsKeyword((word + " x").c_str(), word.c_str()));
}

TEST(Helpers, GetParamAndGetWordSplitTrimmedLines) {
    EXPECT_STREQ(GetParam("  key   two words  "), "two words");
    EXPECT_STREQ(GetParam("key"), "");
    EXPECT_STREQ(GetParam("\tkey\t value"), "value");
    // Words count from 0, runs of blanks and tabs separate them once, and an index past the last
    // word gives an empty string.
    EXPECT_STREQ(GetWord("one  two \tthree", 2), "three");
    EXPECT_STREQ(GetWord("  one two", 0), "one");
    EXPECT_STREQ(GetWord("one two", 5), "");
    // GetParam of its own result, as ParseVector uses it.
    EXPECT_STREQ(GetParam(GetParam("a b c d")), "c d");

    // 511 characters are the longest text accepted. From 512 on the helpers return a message in
    // place of the text, not a shortened text.
    std::string fits(511, 'x');
    std::string tooLong(512, 'x');
    EXPECT_STREQ(GetWord(fits.c_str(), 0), fits.c_str());
    EXPECT_STREQ(GetParam(tooLong.c_str()), "_string too long!");
    EXPECT_STREQ(GetWord(std::string(600, 'y').c_str(), 0), "_string too long!");
}

TEST(Helpers, ParseVectorReadsThreeNumbers) {
    D3DXVECTOR3 v{9, 9, 9};
    ParseVector("1.5 -2\t3e1", &v);
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.y, -2.0f);
    EXPECT_FLOAT_EQ(v.z, 30.0f);

    // Numbers missing from a text that has at least one become 0; the -2 and 30 of the call before
    // do not stay.
    ParseVector("7", &v);
    EXPECT_FLOAT_EQ(v.x, 7.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);

    D3DXVECTOR3 untouched{4, 5, 6};
    // An empty or null text is different: the vector is left as it was.
    ParseVector("", &untouched);
    ParseVector(nullptr, &untouched);
    EXPECT_FLOAT_EQ(untouched.x, 4.0f);

    // A text over 255 characters is read from its first 255: the third number is cut off.
    std::string longText = "1 2" + std::string(260, ' ') + "3";
    ParseVector(longText.c_str(), &v);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
}

TEST(Helpers, StrStrIIgnoresCaseAndLeavesItsArguments) {
    // The literal is split because a hex escape takes in all hex digits that follow, and the D of
    // "DZ" is one.
    char haystack[] = "Hello \xA3\xD3"
                      "DZ World";
    char needle[] = "\xB3\xF3"
                    "dz WORLD";
    // Unlike StrCmpI, this search also folds the letters above 0x7F that ToLowerPL converts.
    EXPECT_TRUE(StrStrI(haystack, needle));
    // Both arguments are writable arrays, so folding them in place would show up here.
    EXPECT_STREQ(haystack, "Hello \xA3\xD3"
                           "DZ World");
    EXPECT_STREQ(needle, "\xB3\xF3"
                         "dz WORLD");
    EXPECT_FALSE(StrStrI("Hello", "help"));
    // An empty needle is found in any text that is not empty, but not in an empty one.
    EXPECT_TRUE(StrStrI("abc", ""));
    EXPECT_FALSE(StrStrI("", ""));

    char text[] = "AbZ\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF!";
    ToLowerPL(text);
    EXPECT_STREQ(text, "abz\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF!");
}

TEST(Helpers, TrimAndCutWorkInPlace) {
    char trailing[] = "ab \t ";
    TrimRight(trailing);
    EXPECT_STREQ(trailing, "ab");
    char blanks[] = "   ";
    TrimRight(blanks);
    // The first character is never removed, so a text of blanks only keeps one and does not become
    // empty.
    EXPECT_STREQ(blanks, " ");

    char space[] = "one\ttwo three";
    CutAtSpace(space);
    // CutAtSpace stops only at a blank and passes over the tab, while CutAtBlank stops at either.
    EXPECT_STREQ(space, "one\ttwo");
    char blank[] = "one\ttwo three";
    CutAtBlank(blank);
    EXPECT_STREQ(blank, "one");
}

TEST(Helpers, IsValidFileNameAllowsTheDataTreeCharacters) {
    // An empty name passes, so code that needs a name must check for that separately.
    EXPECT_TRUE(IsValidFileName(""));
    EXPECT_TRUE(IsValidFileName("Worlds\\Intro_1.w!-"));
    // The backslash is allowed as separator but the forward slash is not.
    for (const char* bad : {"a b", "a+b", "a/b", "\xE6.tga"}) EXPECT_FALSE(IsValidFileName(bad)) << bad;
}

TEST(Helpers, SmallNumberHelpers) {
    EXPECT_STREQ(TwoDigitNumber(7), "07");
    EXPECT_STREQ(TwoDigitNumber(12), "12");
    EXPECT_STREQ(TwoDigitNumber(123), "123");
    // A difference equal to the tolerance still counts as near. These values are exact in binary,
    // so rounding does not blur the limit.
    EXPECT_TRUE(NearlyEqual(1.0f, 1.25f, 0.25f));
    EXPECT_FALSE(NearlyEqual(1.0f, 1.26f, 0.25f));

    // Each channel is mixed by itself, alpha included, and cut to a whole number: 255 * 0.5 =
    // 127.5 gives 0x7F. Factors outside 0 to 1 are clamped, as the next two lines show.
    EXPECT_EQ(LerpColor(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF7F7F7Fu);
    EXPECT_EQ(LerpColor(0xFF000000, 0xFFFFFFFF, 2.0f), 0xFFFFFFFFu);
    EXPECT_EQ(LerpColor(0x80FF2040, 0xFFFFFFFF, -1.0f), 0x80FF2040u);
    EXPECT_EQ(LerpColor(0xFFFFFFFF, 0x00000000, 0.25f), 0xBFBFBFBFu);
}

TEST(Helpers, RandomFloatUsesTheProgramGenerator) {
    qvplat::SeedRand(1);
    // A range of 0 must not use up a number: the next line still expects the first value after the
    // seed.
    EXPECT_EQ(RandomFloat(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(RandomFloat(2.0f), 2.0f * 41.0f / 32768.0f); // the first value after seed 1
    for (int i = 0; i < 1000; ++i) {
        float r = RandomFloat(3.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 3.0f);
    }
}

TEST(Helpers, CopyStrCutsAndTerminates) {
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(CopyStr(small, sizeof small, "abcdef"));
    // Three characters and the terminator fill the four bytes; the false result tells that text
    // was lost.
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(CopyStr(small, sizeof small, "abc"));
    EXPECT_STREQ(small, "abc");
    // Null is copied as an empty string and counts as a full copy.
    EXPECT_TRUE(CopyStr(small, sizeof small, nullptr));
    EXPECT_STREQ(small, "");
    char one[1] = {'x'};
    // One byte has room for the terminator alone, which must still be written.
    EXPECT_FALSE(CopyStr(one, sizeof one, "a"));
    EXPECT_EQ(one[0], '\0');
}

// Runs ReadLine and ReadLineRaw on files with LF and with CRLF line ends; both must give the same
// lines.
class LineReader : public testing::TestWithParam<LineEnds> {
protected:
    void SetUp() override {
        // Inside this class GetParam is the test parameter from gtest, which hides the helper of
        // the same name. The key file is written first because Init reads it.
        qvtest::PutFixture(tree, "text/text_keys.txt", "scripts/text_keys.txt", GetParam());
        ASSERT_TRUE(TextMgr.Init());
    }
    void TearDown() override { TextMgr.Free(); }

    // Writes the fixture with the line ends under test and opens it in text mode. The caller
    // closes the file.
    FILE* OpenFixture(const char* fixture) {
        qvtest::PutFixture(tree, fixture, "data.txt", GetParam());
        return qvplat::FileOpen("data.txt", "rt");
    }

    // Made anew for each test and destroyed after TearDown, so the files outlast the use of
    // TextMgr.
    qvtest::TempTree tree;
};

TEST_P(LineReader, ReadLineTurnsTabsIntoBlanksAndExpandsKeys) {
    FILE* file = OpenFixture("text/lines.txt");
    ASSERT_NE(file, nullptr);
    // The size passed to ReadLine counts characters without the terminator, so the buffer is one
    // byte larger than the 256 given.
    char line[257];
    const char* expected[] = {
        "mesh box.x 1 2 3",
        "title QV Demo",
        "two Hello Kestrel",
        "",
        "unknown >Missing and >greeting", // unknown keys and other letter case stay
        "last line without line end",
    };
    for (const char* text : expected) {
        ASSERT_TRUE(ReadLine(file, line, 256));
        EXPECT_STREQ(line, text);
    }
    EXPECT_FALSE(ReadLine(file, line, 256));
    // At the end of the file the buffer is emptied too, so the last line does not linger in it.
    EXPECT_STREQ(line, "");
    fclose(file);
}

TEST_P(LineReader, ReadLineRawKeepsTabsAndKeys) {
    FILE* file = OpenFixture("text/lines.txt");
    ASSERT_NE(file, nullptr);
    char line[257];
    ASSERT_TRUE(ReadLineRaw(file, line, 256));
    // The same two lines as in the test above, here with the tabs kept and >GameName not replaced.
    EXPECT_STREQ(line, "mesh\tbox.x\t1 2 3");
    ASSERT_TRUE(ReadLineRaw(file, line, 256));
    EXPECT_STREQ(line, "title >GameName");
    fclose(file);
}

TEST_P(LineReader, ALongLineIsCutWithoutLosingACharacter) {
    tree.Write("long.txt", qvtest::WithLineEnds("abcdefg\nabcd\nxyz\n", GetParam()));
    FILE* file = qvplat::FileOpen("long.txt", "rt");
    ASSERT_NE(file, nullptr);
    // Four characters and the terminator.
    char line[5];
    // "abcdefg" comes in two pieces; "abcd" exactly fills the buffer and brings no
    // empty line after it.
    for (const char* text : {"abcd", "efg", "abcd", "xyz"}) {
        ASSERT_TRUE(ReadLine(file, line, 4));
        EXPECT_STREQ(line, text);
    }
    EXPECT_FALSE(ReadLine(file, line, 4));
    fclose(file);
}

// Both line ends are run, and the test names end in the name of the line end.
INSTANTIATE_TEST_SUITE_P(Helpers, LineReader, testing::Values(LineEnds::LF, LineEnds::CRLF),
                         [](const testing::TestParamInfo<LineEnds>& info) {
                             return std::string(qvtest::LineEndsName(info.param));
                         });

TEST(Helpers, ReadLineExpandsLongKeysWithinTheBuffer) {
    qvtest::TempTree tree;
    qvtest::PutFixture(tree, "text/text_keys_long.txt", "scripts/text_keys.txt", LineEnds::LF);
    qvtest::PutFixture(tree, "text/lines_long.txt", "data.txt", LineEnds::LF);
    ASSERT_TRUE(TextMgr.Init());
    FILE* file = qvplat::FileOpen("data.txt", "rt");
    ASSERT_NE(file, nullptr);

    // A 4000-character word fills the 255 characters of the line several times over.
    char line[256];
    // With the leading > the word has 4000 characters. Fifteen reads return 255 each, 3825 in all,
    // and the sixteenth the last 175. No character may be lost where the line is cut, though the
    // word looks like a key.
    std::string word(">" + std::string(3999, 'K'));
    size_t read = 0;
    while (read < word.size()) {
        ASSERT_TRUE(ReadLine(file, line, 255));
        ASSERT_EQ(strlen(line), std::min<size_t>(255, word.size() - read));
        read += strlen(line);
    }
    // Nine 505-character texts are cut to the line.
    ASSERT_TRUE(ReadLine(file, line, 255));
    // Text that a key expands to is dropped beyond the limit and not carried to the next read,
    // which already returns the following line.
    EXPECT_EQ(strlen(line), 255u);
    EXPECT_EQ(std::string(line).substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
    // A key longer than 127 characters is looked up by its first 127.
    ASSERT_TRUE(ReadLine(file, line, 255));
    EXPECT_STREQ(line, "key of 127 characters tail");
    fclose(file);
    TextMgr.Free();
}

TEST(Helpers, LogToFileAppendsToTheStartupDirectory) {
    qvtest::TempTree tree;
    tree.Write("worlds/level/readme.txt", "x");
    // Leaves the startup directory, so a log written to the current one would land in
    // worlds/level.
    ASSERT_TRUE(qvplat::SetCurrentDir("worlds\\level"));
    LogToFile("first");
    // A message is cut to 256 characters before the line end is added. The next call spells the
    // name in another letter case and must reach the same file.
    LogToFile(std::string(300, 'z').c_str(), "!Labels.txt");
    LogToFile("second", "!labels.txt");
    LogToFile("lost", "missing\\folder\\log.txt"); // cannot be opened: skipped
    EXPECT_EQ(qvplat::CurrentDir(), "worlds\\level");
    EXPECT_EQ(tree.Read("!error.txt"), "first\n");
    EXPECT_EQ(tree.Read("!Labels.txt"), std::string(256, 'z') + "\nsecond\n");
    EXPECT_FALSE(tree.Exists("worlds/level/!error.txt"));
}

// Log file names are resolved once and kept; the kept path is not trusted once the file
// is gone, swapped for a link or the data root moves.
TEST(Helpers, LogToFileFollowsItsFileOnlyInsideTheDataTree) {
    qvtest::TempTree tree;
    // Lies beside the tree, so a write through the link below would leave the data tree.
    const std::filesystem::path outside = tree.Path().string() + "-outside.txt";
    std::ofstream(outside).flush();
    LogToFile("one");
    EXPECT_EQ(tree.Read("!error.txt"), "one\n");
    std::filesystem::remove(tree.Path() / "!error.txt");
    LogToFile("two");
    // The file is created again with the new line alone, though its path was resolved before it
    // was removed.
    EXPECT_EQ(tree.Read("!error.txt"), "two\n");
    std::filesystem::remove(tree.Path() / "!error.txt");
    std::filesystem::create_symlink(outside, tree.Path() / "!error.txt");
    LogToFile("three");
    // The link is not followed: "three" does not reach the file outside.
    EXPECT_EQ(std::filesystem::file_size(outside), 0u);
    tree.Write("moved/readme.txt", "x");
    qvplat::SetDataRoot((tree.Path() / "moved").string());
    LogToFile("four");
    EXPECT_EQ(tree.Read("moved/!error.txt"), "four\n");
    // This file is not inside the tree, so the test removes it itself.
    std::filesystem::remove(outside);
}

TEST(Helpers, FileExistsWantsAReadableFile) {
    qvtest::TempTree tree;
    tree.Write("scripts/items.txt", "item");
    // Backslashes and a different letter case still find the file; a directory, as in the next
    // line, does not count as one.
    EXPECT_TRUE(FileExists("Scripts\\Items.txt"));
    EXPECT_FALSE(FileExists("scripts"));
    EXPECT_FALSE(FileExists("scripts\\none.txt"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST(ProjectToScreen, MapsThroughViewAndProjectionToScreenPixels) {
    // The settings are global, so they are saved here and put back at the end for the tests that
    // follow.
    const GameSettings saved = g_Settings;
    // The scales stand for a screen of 800 x 600, against the 1024 x 768 layout.
    g_Settings.fScaleX = 800.0f / 1024.0f;
    g_Settings.fScaleY = 600.0f / 768.0f;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&Camera.matView, &eye, &at, &up);
    // A vertical view of 90 degrees gives a y scale of 1 and an x scale of 0.75. The point (5, 0,
    // 0) is 5 deep and 5 to the right of the eye, so it lands at 0.75 of the half width: 400 +
    // 0.75 * 400 = 700.
    D3DXMatrixPerspectiveFovLH(&Camera.matProj, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);

    struct Case {
        D3DXVECTOR3 point;
        float x, y;
    } cases[] = {
        {{0, 0, 0}, 400, 300},       // straight ahead: the screen centre
        {{5, 0, 0}, 400 + 300, 300}, // at 45 degrees right: half the width over the aspect
        {{0, 5, 0}, 400, 0},         // at 45 degrees up: the top edge
    };
    for (const Case& c : cases) {
        float x = 0, y = 0;
        ProjectToScreen(&c.point, &x, &y);
        EXPECT_NEAR(x, c.x, 0.01f);
        EXPECT_NEAR(y, c.y, 0.01f);
    }
    g_Settings = saved;
}
