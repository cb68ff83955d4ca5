// The console's message log: kept lines, "!console.txt", "!error.txt", traces and the
// dated backups.
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Settings.h"
#include "platform/win/timer.h"
#include "support/TempTree.h"

namespace {

// Prints to an EConsole and reads the result back from two places: the kept lines by age, and the
// log files in the temporary tree. Lines splits a log so that its entries can be counted and
// measured; a final line break adds no empty entry. The parameterised test covers the wrapping of
// long texts, the others the error log, the print helpers, tracing and the backups. Log files grow
// with each print, so a test has to account for everything printed before.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ConsoleLog : public testing::Test {
protected:
    void SetUp() override { g_Settings = GameSettings{}; }

    qvtest::TempTree tree;
    std::unique_ptr<EConsole> console = std::make_unique<EConsole>();
};

struct WrapCase {
    size_t length;
    std::vector<size_t> keptNewestFirst; // lengths of the newest kept lines
    std::vector<size_t> logged;          // lengths of the log lines
};

// GoogleTest finds this function by argument-dependent lookup and uses it to describe a parameter
// instead of dumping its bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.length << " characters";
}

class ConsoleWrap : public ConsoleLog, public testing::WithParamInterface<WrapCase> {};

TEST_P(ConsoleWrap, SplitsLongTextsIntoKeptLinesAndLogsEachRemainder) {
    const WrapCase& c = GetParam();
    std::string text;
    // Pieces are 79 characters long and 79 % 26 is 1, so each piece starts one letter later than
    // the one before, and a swapped or repeated piece shows.
    for (size_t i = 0; i < c.length; ++i) text += char('a' + i % 26);
    // Marks the far end of the split text: it must be the next older kept line, and it is the
    // first log line, hence the + 1 and i + 1 below.
    console->Print("before");
    console->Print(text.c_str());

    for (size_t age = 0; age < c.keptNewestFirst.size(); ++age)
        EXPECT_EQ(strlen(console->KeptLine(int(age))), c.keptNewestFirst[age]) << "age " << age;
    EXPECT_STREQ(console->KeptLine(int(c.keptNewestFirst.size())), "before");

    std::vector<std::string> log = Lines(tree.Read("!console.txt"));
    ASSERT_EQ(log.size(), c.logged.size() + 1);
    for (size_t i = 0; i < c.logged.size(); ++i)
        EXPECT_EQ(log[i + 1].size(), c.logged[i]) << "log line " << i;
    // The kept lines hold the text in order, as far as the message limit.
    std::string kept;
    // Starts at the oldest piece; testing before the decrement ends the loop at 0 without an
    // unsigned wrap.
    for (size_t age = c.keptNewestFirst.size(); age-- > 0;) kept += console->KeptLine(int(age));
    EXPECT_EQ(kept, text.substr(0, EConsole::kMessageLimit));
}

// Each piece is logged together with all the text still behind it, so 100 characters log 100 and
// then 21. For 2000, the 1023 characters kept make 12 pieces of 79 and one of 75; the remainders
// fall by 79 and drop below 256 only at the eleventh line, 1023 - 790 = 233.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ConsoleWrap,
    testing::Values(WrapCase{1, {1}, {1}}, WrapCase{79, {79}, {79}}, WrapCase{80, {1, 79}, {80, 1}},
                    WrapCase{100, {21, 79}, {100, 21}}, WrapCase{158, {79, 79}, {158, 79}},
                    // Cut to 1023 characters for the kept lines; a log line holds 256.
                    WrapCase{2000,
                             {75, 79, 79, 79, 79, 79, 79, 79, 79, 79, 79, 79, 79},
                             {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 233, 154, 75}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return "Chars" + std::to_string(info.param.length); });

TEST_F(ConsoleLog, EmptyOrNullTextAddsAnEmptyKeptLineAndLogsNothing) {
    console->Print("first");
    console->Print("");
    console->Print(nullptr);
    EXPECT_STREQ(console->KeptLine(0), "");
    EXPECT_STREQ(console->KeptLine(1), "");
    EXPECT_STREQ(console->KeptLine(2), "first");
    EXPECT_EQ(tree.Read("!console.txt"), "first\n");
}

TEST_F(ConsoleLog, KeepsTheNewest128Lines) {
    for (int i = 0; i < 130; ++i) console->PrintIntI("line ", i);
    EXPECT_STREQ(console->KeptLine(0), "line 129");
    EXPECT_STREQ(console->KeptLine(127), "line 2");
    EXPECT_STREQ(console->KeptLine(128), "");
}

TEST_F(ConsoleLog, ErrorAndFatalLinesAlsoGoToTheErrorLog) {
    // The match is on the start of the line and respects case. "ERROR" alone is not enough: the
    // third message begins with "ERROR:" and stays out of the error log.
    const char* messages[] = {"ERROR in Engine.cpp: world x failed to load", "FATAL! Cannot kill HeroStick!",
                              "ERROR: safe_string_copy() Source String Too Long!", "an ERROR in the middle",
                              "error in lower case"};
    for (const char* message : messages) console->Print(message);
    EXPECT_EQ(tree.Read("!error.txt"),
              "ERROR in Engine.cpp: world x failed to load\nFATAL! Cannot kill HeroStick!\n");
    EXPECT_EQ(Lines(tree.Read("!console.txt")).size(), 5u);
}

TEST_F(ConsoleLog, PrintFamilyFormatsAndCutsAt255Characters) {
    struct Case {
        std::function<void()> print;
        const char* expected;
    };
    const D3DXVECTOR3 v(1.0f, -2.5f, 0.0f);
    Case cases[] = {
        {[&] { console->Print2("a", "b"); }, "ab"},
        {[&] { console->Print3("a", "b", "c"); }, "abc"},
        {[&] { console->Print4("a", "b", "c", "d"); }, "abcd"},
        {[&] { console->PrintFloat("f ", 0.5f); }, "f 0.500000"},
        {[&] { console->PrintDouble("d ", -1.25); }, "d -1.250000"},
        {[&] { console->PrintIntAsFloat("i ", 3); }, "i 3.000000"},
        {[&] { console->PrintIntD("n ", -7); }, "n -7"},
        {[&] { console->PrintIntI("n ", 42); }, "n 42"},
        {[&] { console->PrintStrFloat("a", "b", 2.0f); }, "ab2.000000"},
        {[&] { console->PrintStrInt("a", "b", 9); }, "ab9"},
        {[&] { console->PrintVector("v", v); }, "v(1.000000, -2.500000, 0.000000)"},
    };
    for (const Case& c : cases) {
        c.print();
        EXPECT_STREQ(console->KeptLine(0), c.expected);
    }

    // "Nie ma " takes 7 of the 255 characters and leaves 248 for the name. The four log lines are
    // 255, 176, 97 and 18 long, so the full one is fourth from the end.
    std::string longName(1000, 'n');
    console->Print2("Nie ma ", longName.c_str());
    std::vector<std::string> log = Lines(tree.Read("!console.txt"));
    ASSERT_FALSE(log.empty());
    // 255 characters: 79 + 79 + 79 + 18, the first log line holds all of them.
    EXPECT_EQ(strlen(console->KeptLine(0)), 18u);
    EXPECT_EQ(log[log.size() - 4], "Nie ma " + std::string(248, 'n'));
}

TEST_F(ConsoleLog, TraceLinesOnlyWhileTracingIsOn) {
    console->Trace("EEngine::Render");
    EXPECT_FALSE(tree.Exists("!techs.txt"));
    g_Settings.raporttechs = true;
    console->Trace("EEngine::Render");
    console->Trace("Exiting EEngine::Render");
    EXPECT_EQ(tree.Read("!techs.txt"), "EEngine::Render\nExiting EEngine::Render\n");
}

// Dated backups: "!Console Y-M-D at h-m-s.txt" beside the log.
std::vector<std::string> Backups(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        // A hit at 0 means the name starts this way; the capital C and the space keep
        // "!console.txt" itself out of the list.
        if (name.rfind("!Console ", 0) == 0) names.push_back(name);
    }
    return names;
}

TEST_F(ConsoleLog, BackupsFollowBackupConsole) {
    struct Case {
        float backupConsole;
        bool atExit;
        bool logRemains;
        bool backupMade;
    };
    // At start the log goes with or without a backup; at exit it stays unless a backup takes it
    // away.
    const Case cases[] = {{0.0f, false, false, false},
                          {1.0f, false, false, true},
                          {0.0f, true, true, false},
                          {1.0f, true, false, true}};
    for (const Case& c : cases) {
        // A backup left by an earlier case would be counted again, so each case starts in an empty
        // directory.
        std::filesystem::remove_all(tree.Path());
        std::filesystem::create_directories(tree.Path());
        auto fresh = std::make_unique<EConsole>();
        fresh->SetVariable("BackupConsole", c.backupConsole, 1);
        fresh->Print("Welcome to Kestrion.");
        if (c.atExit)
            fresh->BackupLogOnExit();
        else
            fresh->BackupLog();
        SCOPED_TRACE(testing::Message() << "BackupConsole " << c.backupConsole << " at exit " << c.atExit);
        // The log is written as "!console.txt"; the backup names it "!Console.txt".
        EXPECT_EQ(tree.Exists("!console.txt"), c.logRemains);
        std::vector<std::string> backups = Backups(tree.Path());
        ASSERT_EQ(backups.size(), c.backupMade ? 1u : 0u);
        if (c.backupMade) {
            EXPECT_EQ(tree.Read(backups[0]), "Welcome to Kestrion.\n");
            int year, month, day, hour, minute, second;
            // %7s stores up to 7 characters and a terminator, which fills the 8 bytes.
            char tail[8] = {};
            EXPECT_EQ(sscanf(backups[0].c_str(), "!Console %d-%d-%d at %d-%d-%d%7s", &year, &month, &day,
                             &hour, &minute, &second, tail),
                      7);
            EXPECT_STREQ(tail, ".txt");
        }
    }
}

TEST_F(ConsoleLog, AStartupBackupLeavesTheNewLogEmpty) {
    console->SetVariable("BackupConsole", 1.0f, 1);
    console->Print("from qv.cfg");
    console->BackupLog();
    console->Print("Welcome to Kestrion.");
    EXPECT_EQ(tree.Read("!console.txt"), "Welcome to Kestrion.\n");
}

} // namespace
