/*
 * Exercises the table of text keys: loading it from scripts/text_keys.txt, looking texts up, and
 * replacing key words inside a caller's buffer. The parameterised tests share a fixture that puts
 * the file in a temporary tree before calling Init, and run once for each kind of line ending. The
 * remaining tests build their own tree to cover a missing file, overlong input and the shipped
 * table.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/TextMgr.h"
#include "support/TempTree.h"
#include "TextFixture.h"

using qvtest::LineEnds;

class TextKeys : public testing::TestWithParam<LineEnds> {
protected:
    // Init takes no path, so the file must already be in the tree. The ASSERT stops a test from
    // running on a table that failed to load.
    void SetUp() override {
        qvtest::PutFixture(tree, "text/text_keys.txt", "scripts/text_keys.txt", GetParam());
        ASSERT_TRUE(keys.Init());
    }

    qvtest::TempTree tree;
    ETextMgr keys;
};

TEST_P(TextKeys, DefinitionsFollowTheFileRules) {
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {">GameName", "QV Demo"},
        {">Equals", "No usable mode."},
        {">EqualsBlank", " leading blank kept"},
        {">Marks", "Ready, set? go!"},
        {">Twice", "two  blanks ."}, // only the blank directly before the mark goes
        {">Apostrophe", "Don't stop"},
        {">Tabbed", "after tabs"},
        {">Empty", ""},
        {">Nested", ">Name stays"}, // texts are not expanded
    };
    for (const Case& c : cases) EXPECT_STREQ(keys.GetText(c.key), c.text) << c.key;
    // An unknown key gives an empty string, just as >Empty does, so GetText can't tell the two
    // apart; FindEntry returns null for an unknown key.
    EXPECT_STREQ(keys.GetText(">Indented"), "");
    EXPECT_STREQ(keys.GetText("GameName"), "");
}

// GetText(">gamename") finds >GameName, while FindEntry and ExpandKeys want the exact case and
// leave the word alone.
TEST_P(TextKeys, GetTextIgnoresCaseButExpansionDoesNot) {
    EXPECT_STREQ(keys.GetText(">gamename"), "QV Demo");
    EXPECT_EQ(keys.FindEntry(">gamename"), nullptr);
    ASSERT_NE(keys.FindEntry(">GameName"), nullptr);

    char line[64] = "a >gamename b";
    keys.ExpandKeys(line, sizeof line);
    EXPECT_STREQ(line, "a >gamename b");
}

// The keys >Dup, >DUP and >dup differ in case alone, so GetText takes them as one and answers with
// the last.
TEST_P(TextKeys, TheLaterDuplicateWinsAndIsLogged) {
    EXPECT_STREQ(keys.GetText(">Dup"), "third");
    EXPECT_STREQ(keys.FindEntry(">Dup")->zawartosc, "first"); // exact case finds its own
    EXPECT_STREQ(keys.FindEntry(">dup")->zawartosc, "third");
    // The second definition meets one earlier entry, the third two.
    std::string once = "Duplicate label >DUP\nDuplicate label >dup\nDuplicate label >dup\n";
    EXPECT_EQ(tree.Read("!labels.txt"), once);
    // The second Init logs the same three lines and no more. Had the first run's entries stayed in
    // the table, >Dup would have been reported as well.
    ASSERT_TRUE(keys.Init()); // the log accumulates from run to run
    EXPECT_EQ(tree.Read("!labels.txt"), once + once);
}

TEST_P(TextKeys, ExpandKeysReplacesEveryKnownWord) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {">Greeting >Name", "Hello Kestrel"},
        {"say >Greeting\tto >Name!", "say Hello\tto >Name!"}, // ">Name!" is another word
        {">Missing >Name", ">Missing Kestrel"},
        {"a>Name", "aKestrel"}, // a '>' inside a word starts a key word too
        {"> >", "> >"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char line[128];
        // ExpandKeys works in place, so the literal is copied into a buffer with room for the text
        // to grow.
        strcpy(line, c.in);
        keys.ExpandKeys(line, sizeof line);
        EXPECT_STREQ(line, c.out) << c.in;
    }
}

TEST_P(TextKeys, ExpansionIsCutToTheCallersBuffer) {
    // The input fills the buffer exactly: seven characters and the terminator. Expanded it would
    // be "Kestrel x", nine characters, so the last two are cut.
    char line[8] = ">Name x";
    keys.ExpandKeys(line, sizeof line);
    EXPECT_STREQ(line, "Kestrel");
    char tiny[4] = ">Na";
    keys.ExpandKeys(tiny, sizeof tiny); // no such key
    EXPECT_STREQ(tiny, ">Na");
}

INSTANTIATE_TEST_SUITE_P(TextMgr, TextKeys, testing::Values(LineEnds::LF, LineEnds::CRLF),
                         [](const testing::TestParamInfo<LineEnds>& info) {
                             // The readable suffix shows in the test's name which line ending
                             // failed.
                             return std::string(qvtest::LineEndsName(info.param));
                         });

// A failed Init must leave an object that can still be used: lookups give an empty string and
// expansion changes nothing.
TEST(TextMgr, MissingFileLeavesTheTableEmpty) {
    qvtest::TempTree tree;
    ETextMgr keys;
    EXPECT_FALSE(keys.Init());
    EXPECT_STREQ(keys.GetText(">GameName"), "");
    char line[32] = "title >GameName";
    keys.ExpandKeys(line, sizeof line);
    EXPECT_STREQ(line, "title >GameName");
}

TEST(TextMgr, OverlongKeysLinesAndTextsStayBounded) {
    qvtest::TempTree tree;
    qvtest::PutFixture(tree, "text/text_keys_long.txt", "scripts/text_keys.txt", LineEnds::LF);
    ETextMgr keys;
    ASSERT_TRUE(keys.Init());

    // The 4000-character key is kept by its first 255 characters; its line is over
    // 512 characters and its pieces after the first start with no '>'.
    std::string key255 = ">" + std::string(254, 'K');
    EXPECT_STREQ(keys.GetText(key255.c_str()), "_string too long!");
    // The lookup key isn't shortened to 255 characters, so the full-length key finds nothing.
    EXPECT_STREQ(keys.GetText((">" + std::string(3999, 'K')).c_str()), "");
    EXPECT_EQ(strlen(keys.GetText(">Long")), 505u);
    EXPECT_STREQ(keys.GetText(">TooLong"), "_string too long!");
    // The entry after an overlong line must still be read as a line of its own.
    EXPECT_STREQ(keys.GetText(">Short"), "after long");

    // Expansion stops at the work buffer however large the caller's buffer is.
    std::string many;
    // Nine times 505 characters and a blank would expand to 4554, which fits the caller's 6000
    // bytes. A shorter result therefore comes from the work buffer, and the test shows this while
    // EXPAND_BUFFER is smaller than that.
    for (int i = 0; i < 9; ++i) many += ">Long ";
    std::string big(6000, '\0');
    memcpy(big.data(), many.c_str(), many.size());
    keys.ExpandKeys(big.data(), big.size());
    EXPECT_EQ(strlen(big.c_str()), EXPAND_BUFFER - 1);
}

TEST(TextMgr, TheShippedTableLoadsWithoutDuplicates) {
    qvtest::TempTree tree;
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
    ETextMgr keys;
    ASSERT_TRUE(keys.Init());
    EXPECT_STREQ(keys.GetText(">GameName"), "QV Demo");
    EXPECT_STREQ(keys.GetText(">NoMode"), "No usable screen mode was found.");
    // Duplicates are written to this log, so its absence shows that the shipped keys are unique.
    EXPECT_FALSE(tree.Exists("!labels.txt"));
}
