// The world loader's line splitter and keyword table: words, rest and numbers as the
// key tables read them, and lookups that stay exact as the table grows.
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WorldLine.h"

namespace {

// One line and what the splitter should make of it. The words include the keyword itself as word
// 0, in its original spelling, while key is the lower-case form used for lookups.
struct SplitCase {
    const char* line;
    const char* key; // folded
    const char* rest;
    std::vector<const char*> words;
};

// The rest starts at the second word and keeps its inner blanks but loses the trailing ones: "
// KEY   a  b   " gives the key "key", the rest "a  b" and the words KEY, a and b.
TEST(WorldLineTest, SplitsWordsRestAndFoldedKey) {
    const SplitCase cases[] = {
        {"", "", "", {}},
        {"     ", "", "", {}},
        {"Action_Door", "action_door", "", {"Action_Door"}},
        {"  KEY   a  b   ", "key", "a  b", {"KEY", "a", "b"}},
        {"name two  words ", "name", "two  words", {"name", "two", "words"}},
        {"k x", "k", "x", {"k", "x"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        const WorldLine line(c.line);
        EXPECT_EQ(line.FoldedKey(), c.key);
        EXPECT_STREQ(line.Rest(), c.rest);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_STREQ(line.Word(static_cast<int>(i)), c.words[i]);
        // An index just past the last word, or a negative one, gives an empty string and not a
        // null pointer, so a caller may ask for a word without first counting them.
        EXPECT_STREQ(line.Word(static_cast<int>(c.words.size())), "");
        EXPECT_STREQ(line.Word(-1), "");
    }
}

TEST(WorldLineTest, WordsPastTheLimitAreDroppedButStayInTheRest) {
    std::string text = "key";
    for (int i = 1; i <= 20; ++i) text += " " + std::to_string(i);
    const WorldLine line(text.c_str());
    // Word 0 is the keyword, so word i holds the number i. Reading 15 from the last slot fixes the
    // limit at 16 words, although the line has 21.
    EXPECT_EQ(line.Int(WorldLine::MAX_WORDS - 1), 15u);
    EXPECT_STREQ(line.Word(WorldLine::MAX_WORDS), "");
    // The rest is not bound by the word limit; substr(4) drops "key " and leaves all twenty
    // numbers.
    EXPECT_EQ(std::string(line.Rest()), text.substr(4));
    EXPECT_EQ(line.RestInt(), 1u);

    // An overlong keyword folds to an empty key, yet the words after it are still split and
    // readable.
    const std::string longKey(WorldLine::MAX_KEY_CHARS + 1, 'k');
    const WorldLine tooLong((longKey + " 5").c_str());
    EXPECT_TRUE(tooLong.FoldedKey().empty()) << "a keyword longer than any key matches none";
    EXPECT_EQ(tooLong.Int(1), 5u);
}

// Integers are read in 64 bits and then cut to 32, which is why 4294967296, or 2^32, gives 0 and
// -1 gives all ones. A single sign is accepted, a second one makes the text read as 0, and
// trailing letters end the number.
TEST(WorldLineTest, NumbersKeepTheLow32BitsAndBadTextReadsZero) {
    const struct {
        const char* text;
        DWORD value;
    } ints[] = {
        {"7", 7},           {"+7", 7},          {"-1", 0xFFFFFFFFu},         {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0},  {"--5", 0},         {"+-5", 0},                  {"abc", 0},
        {"12abc", 12},      {"-", 0},           {"99999999999999999999", 0xFFFFFFFFu}, // saturates at 2^63 - 1
    };
    for (const auto& c : ints) {
        const WorldLine line((std::string("k ") + c.text).c_str());
        EXPECT_EQ(line.Int(1), c.value) << c.text;
        EXPECT_EQ(line.RestInt(), c.value) << c.text;
    }
    EXPECT_EQ(WorldLine("k").Int(1), 0u) << "a missing number is 0";

    const struct {
        const char* text;
        float value;
    } reals[] = {{"2.5", 2.5f}, {"-0.25", -0.25f}, {"3.5x", 3.5f}, {"x", 0.0f}, {"1e-50", 0.0f}, {"--1", 0.0f}};
    for (const auto& c : reals) EXPECT_EQ(WorldLine((std::string("k ") + c.text).c_str()).Float(1), c.value) << c.text;
    // 1e40 is beyond the largest float, about 3.4e38, and becomes infinity, whereas 1e-50 in the
    // table above is too small and becomes 0.
    EXPECT_TRUE(std::isinf(WorldLine("k 1e40").Float(1)));
    EXPECT_TRUE(std::signbit(WorldLine("k -1e40").RestFloat()));
}

TEST(WorldLineTest, DecimalsReadAsTheGeneralReaderRoundsThem) {
    // Short decimals take a shortcut; every value must keep the bits the general
    // reader gives, on both sides of where the shortcut ends (2^24, ten places).
    std::vector<std::string> texts = {"0.000000", "80.000000", "0.1", "0.3", "1.5", "5.", ".5", "00.50",
                                      "16777216", "16777217", "16777215.5", "1.6777217", "0.0000000001",
                                      "0.00000000001", "0.12345678901", "123456.7890", "3.4028234e38",
                                      "1e10", "2.5E-3", "7.0e", "9999999.999", "0.1000000000000"};
    for (unsigned seed = 1; seed < 400; ++seed) {
        // The unsigned product wraps at 2^32, which scatters the seeds over numbers of up to eight
        // digits while giving the same texts on every run.
        std::string digits = std::to_string(seed * 2654435761u % 100000000u);
        // The point moves with the seed but never comes first, since the remainder is below the
        // length. Seed 1 gives 54435761 and, one place from the end, "5443576.1"; seed 8 gives
        // "55616904." with the point last.
        digits.insert(digits.size() - seed % digits.size(), ".");
        texts.push_back(digits);
    }
    for (const std::string& text : texts) {
        float expected = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const WorldLine line(("k " + text + " -" + text).c_str());
        // Bits are compared and not values, because 0.0 == -0.0 is true and a lost sign on
        // "-0.000000" would otherwise pass.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(line.Float(1)), std::bit_cast<std::uint32_t>(expected)) << text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(line.Float(2)), std::bit_cast<std::uint32_t>(-expected)) << text;
    }
}

TEST(KeywordIndexTest, FindsEveryKeyFoldedAndTheFirstOfTwinsWins) {
    KeywordIndex index;
    std::vector<std::string> keys;
    // Odd numbers get a tail and even ones do not, so the keys share a long prefix and differ in
    // length; key 3 is "Action_Key_3_tail".
    for (int i = 0; i < 500; ++i) keys.push_back("Action_Key_" + std::to_string(i) + (i % 2 ? "_tail" : ""));
    for (size_t i = 0; i < keys.size(); ++i) index.Add(keys[i].c_str(), static_cast<int>(i));
    // Folds to the same text as key 3, which the loop below must still find as 3 and not as 9999.
    index.Add("ACTION_KEY_3_TAIL", 9999); // the same keyword again
    index.Add("x", 10000);

    for (size_t i = 0; i < keys.size(); ++i) {
        // Add folds the keywords it is given, but Find expects text that is already lower case, so
        // the loop folds each key before asking.
        std::string folded = keys[i];
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(index.Find(folded), static_cast<int>(i)) << folded;
    }
    EXPECT_EQ(index.Find("x"), 10000);
    // Near misses: a bare prefix, a key that exists only with its tail, one that exists only
    // without it, and one in capitals, which Find does not fold.
    for (const char* absent : {"", "action_key_", "action_key_1", "action_key_0_tail", "Action_Key_0", "y"})
        EXPECT_EQ(index.Find(absent), -1) << absent;
    EXPECT_EQ(KeywordIndex().Find("x"), -1);
}

} // namespace
