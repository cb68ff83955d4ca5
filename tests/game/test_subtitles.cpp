// The display's text layout: subtitle lines, head-label wrapping, hint wrapping and
// the countdown, as tables of texts.
#include <gtest/gtest.h>

#include <string>

#include "game/HudText.h"

namespace {

std::string Repeat(char c, int n) {
    return std::string(size_t(n), c);
}

TEST(SubtitleSplit, LinesBreakAtTheLastBlankBeforeSixtyTwoAndKeepTheBlank) {
    const std::string sixty = Repeat('a', 60);
    // In the two-line case the blank sits at index 60, so the first line has 60 characters and the
    // rest, blank included, has 61 and fits. In the three-line case the rest has 122 characters,
    // and its next blank at index 61 still counts as a place to break.
    const struct {
        std::string text;
        int lines;
        std::string first, second, third;
    } cases[] = {
        {"short line", 1, "short line", "", ""},
        {Repeat('x', 120), 1, Repeat('x', 120), "", ""},   // no blank: one long line
        {Repeat('x', 61), 1, Repeat('x', 61), "", ""},     // 61 characters are not longer than 61
        {sixty + " " + sixty, 2, sixty, " " + sixty, ""}, // the rest starts with its blank
        {sixty + " " + sixty + " " + sixty, 3, sixty, " " + sixty, " " + sixty},
        {Repeat('x', 70) + " tail", 1, Repeat('x', 70) + " tail", "", ""}, // the blank lies past 61
        {Repeat('y', 300), 1, Repeat('y', 255), "", ""},  // cut to the line's 255 characters
    };
    for (const auto& c : cases) {
        // The array is left uninitialised, so the checks below also show that SplitSubtitle itself
        // empties the lines it does not use.
        char lines[kSubtitleLines][kSubtitleLineSize];
        EXPECT_EQ(SplitSubtitle(c.text.c_str(), lines), c.lines) << c.text;
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], c.second);
        EXPECT_EQ(lines[2], c.third);
    }
    char lines[kSubtitleLines][kSubtitleLineSize];
    EXPECT_EQ(SplitSubtitle("", lines), 0);
    EXPECT_EQ(SplitSubtitle(nullptr, lines), 0);
}

TEST(SubtitleSplit, StarsBecomeBlanksInTheCopyOnly) {
    const char original[] = "Stop*right*there";
    char copy[kSubtitleLineSize];
    CopyWithoutStars(copy, sizeof copy, original);
    EXPECT_STREQ(copy, "Stop right there");
    EXPECT_STREQ(original, "Stop*right*there");
}

TEST(LabelWrap, WordsWrapAtThirtyEightAndLongWordsBreakAtThirtyNine) {
    const std::string word38 = Repeat('w', 38);
    // Stars count as blanks, runs of blanks shrink to one and blanks at the ends vanish. With the
    // blank between them, 20 and 17 letters make 38 and fit, while 20 and 18 make 39 and wrap.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"  hello   there*friend ", {"hello there friend"}},
        {word38 + " next", {word38, "next"}},
        {Repeat('a', 20) + " " + Repeat('b', 17), {Repeat('a', 20) + " " + Repeat('b', 17)}}, // 38 exactly
        {Repeat('a', 20) + " " + Repeat('b', 18), {Repeat('a', 20), Repeat('b', 18)}},
        {Repeat('z', 45), {Repeat('z', 39), Repeat('z', 6)}},
        {"", {}},
    };
    for (const auto& c : cases) {
        char lines[kLabelLines][kLabelLineSize];
        ASSERT_EQ(WrapLabel(c.text.c_str(), lines), int(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.text;
    }
}

TEST(LabelWrap, TextBeyondTenLinesIsDropped) {
    std::string text;
    // Two words of 30 and a blank make 61, too wide for a label line, so each word gets its own;
    // the tenth word is the one of 'j' and the last four are lost.
    for (int i = 0; i < 14; ++i) text += Repeat(char('a' + i), 30) + " ";
    char lines[kLabelLines][kLabelLineSize];
    EXPECT_EQ(WrapLabel(text.c_str(), lines), 10);
    EXPECT_EQ(lines[9], Repeat('j', 30));
}

TEST(HintWrap, LongHintsBecomeThreeLinesWithLeadingBlanks) {
    const std::string word = "abcdefghi "; // ten characters a word
    std::string text150;
    for (int i = 0; i < 15; ++i) text150 += word;
    // Without its last blank the text has 149 characters, with blanks at 9, 19 and so on up to
    // 139.
    text150.pop_back();
    char lines[kHintLinesPerHint][kHintLineSize];
    ASSERT_EQ(WrapHint(text150.c_str(), lines), 3);
    EXPECT_EQ(std::string(lines[0]).size(), 59u); // up to the blank at index 59
    EXPECT_EQ(lines[1][0], ' ');
    EXPECT_EQ(lines[2][0], ' ');
    EXPECT_LE(std::string(lines[1]).size(), 63u);
    EXPECT_LE(std::string(lines[2]).size(), 63u);

    // A text without blanks is cut at 62 characters, so 63 already need a second line.
    const struct {
        std::string text;
        int lines;
    } cases[] = {{"short", 1}, {Repeat('q', 62), 1}, {Repeat('q', 63), 2}, {Repeat('q', 200), 3}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(WrapHint(c.text.c_str(), lines), c.lines) << c.text.size();
    // The loop reuses one array, so the empty last case must have cleared the line that the
    // 200-letter case filled.
    EXPECT_EQ(std::string(lines[0]).size(), 0u);
    WrapHint(Repeat('q', 200).c_str(), lines);
    EXPECT_EQ(std::string(lines[0]), Repeat('q', 62));
    EXPECT_EQ(std::string(lines[2]), " " + Repeat('q', 62)); // the rest is cut to 62
}

TEST(Countdown, MinutesAndSecondsTakeTwoDigitsBelowTen) {
    // Minutes are not carried into hours: 3725 seconds are 62 * 60 + 5 and read 62:05. A negative
    // time shows as zero.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {9, "00:09"}, {75, "01:15"}, {600, "10:00"}, {3725, "62:05"}, {-4, "00:00"}};
    for (const auto& c : cases) {
        char text[16];
        FormatCountdown(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

} // namespace
