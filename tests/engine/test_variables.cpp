/*
 * Checks the script variables, the hit table and the saved section of GameAI. Variables live in a
 * linked list and are found by name through a cache of limited size; setting or unsetting an
 * unknown name creates a bool. Scripts can declare integers and counters beforehand, and counters
 * grow with the updates. Saving writes the variables and then the once blocks, and loading
 * replaces the whole list, so pointers to variables taken earlier must not be used after it.
 */
#include <cstring>
#include <string>

#include "app/SaveStream.h"
#include "engine/AIFixture.h"
#include "game/MainGame.h"
#include "platform/win/paths.h"

using qvtest::AITest;

namespace {

struct NameCase {
    const char* stored;
    const char* asked;
    bool same;
};

// The first character compares exactly, the rest without regard to A-Z case.
const NameCase kNameCases[] = {
    {"Alarm", "Alarm", true},   {"Alarm", "ALARM", true},    {"Alarm", "alarm", false},
    {"alarm", "aLARM", true},   {"door_1", "DOOR_1", false}, {"door_1", "dOOR_1", true},
    {"Alarm", "Alarm2", false}, {"x", "X", false},
};

} // namespace

TEST_F(AITest, VariableNamesMatchByFirstCharacterThenWithoutCase) {
    for (const NameCase& c : kNameCases) {
        // Starts each pair with an empty list, otherwise a name stored by an earlier pair could
        // answer for this one.
        GameAI.ClearZmienne();
        GameAI.SetZmienna(c.stored, nullptr);
        EXPECT_EQ(GameAI.GetZmienna(c.asked), c.same) << c.stored << " / " << c.asked;
        EXPECT_EQ(GameAI.FindZmienna(c.asked) != nullptr, c.same) << c.stored << " / " << c.asked;
    }
}

TEST_F(AITest, SetAndUnsetCreateBoolsAndRememberTheirObjects) {
    HOBJECT door = Add(OT_MESH);
    EEngine::SetObjectName(door, "door1");

    GameAI.SetZmienna("opened", nullptr);
    // Starts as door so that the null read back proves GetZmienna wrote to it and did not just
    // leave it alone.
    HOBJECT by = door;
    EXPECT_TRUE(GameAI.GetZmienna("opened", &by));
    EXPECT_EQ(by, nullptr); // a new name set with no object
    strzmienne* opened = GameAI.FindZmienna("opened");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->dwKind, ZMIENNA_BOOL);

    GameAI.SetZmienna("opened", door);
    EXPECT_TRUE(GameAI.GetZmienna("opened", &by));
    EXPECT_EQ(by, door);
    GameAI.UnsetZmienna("opened", door);
    EXPECT_FALSE(GameAI.IsSet("opened"));
    // The pointer found earlier still serves: setting and unsetting change the same record and do
    // not make a new one.
    EXPECT_EQ(opened->hUnsetBy, door);

    GameAI.UnsetZmienna("never_set", nullptr); // an unset also creates the bool
    ASSERT_NE(GameAI.FindZmienna("never_set"), nullptr);
    EXPECT_FALSE(GameAI.GetZmienna("never_set"));

    // Names that are null, empty or begin with a blank are dropped without creating anything.
    for (const char* ignored : {" blank_first", "", static_cast<const char*>(nullptr)}) {
        GameAI.SetZmienna(ignored, nullptr);
        GameAI.UnsetZmienna(ignored, nullptr);
    }
    EXPECT_EQ(GameAI.FindZmienna(" blank_first"), nullptr);
    EXPECT_FALSE(GameAI.GetZmienna(nullptr));
    EXPECT_FALSE(GameAI.IsSet("missing"));
}

TEST_F(AITest, SettingCountersAndIntegersRestartsThemAndKeepsTheSetByte) {
    tree.Write("scripts/ai/vars.txt", "int score\ncounter timer\n");
    GameAI.LoadScripts();
    strzmienne* score = GameAI.FindZmienna("score");
    strzmienne* timer = GameAI.FindZmienna("timer");
    ASSERT_NE(score, nullptr);
    ASSERT_NE(timer, nullptr);
    // Values other than 0 are put in first, so the zeros below show a restart and not a fresh
    // variable.
    score->iValue = 7;
    timer->fCounter = 3.0f;

    GameAI.SetZmienna("score", nullptr);
    GameAI.SetZmienna("timer", nullptr);
    EXPECT_EQ(score->iValue, 0);
    EXPECT_EQ(timer->fCounter, 0.0f);
    EXPECT_FALSE(GameAI.GetZmienna("score")); // answers from the set byte, which stays 0
    score->bSet = 1;
    // Unsetting leaves an integer's set byte alone, so the 1 written by hand is still the answer.
    GameAI.UnsetZmienna("score", nullptr);
    EXPECT_TRUE(GameAI.GetZmienna("score"));
}

TEST_F(AITest, CountersGrowWithAIUpdatesStandStillWhileASceneIsSkippedAndClearOnExit) {
    StartLevelScript("counter wait\nlevel worlds\\test.w\n");
    GameAI.SetZmienna("wait", nullptr);

    // 40 updates of 0.05 s make 2 s. The ten frames after the stop request would add another 0.5 s
    // if the counter did not stand still.
    RunFrames(40, 0.05f);
    EXPECT_NEAR(GameAI.FindZmienna("wait")->fCounter, 2.0f, 1e-4f);
    Engine.bStopCutsceneRequest = 1;
    RunFrames(10, 0.05f);
    EXPECT_NEAR(GameAI.FindZmienna("wait")->fCounter, 2.0f, 1e-4f);

    GameAI.OnExitWorld();
    // Leaving the world resets the value but keeps the variable and its kind, so the name is
    // looked up again and must still be there.
    strzmienne* wait = GameAI.FindZmienna("wait");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->dwKind, ZMIENNA_COUNTER);
    EXPECT_EQ(wait->fCounter, 0.0f);
}

TEST_F(AITest, ChangesAreReportedOnTheConsoleAndInTheVariablesLog) {
    HOBJECT lever = Add(OT_MESH);
    EEngine::SetObjectName(lever, "lever");
    TakeConsole();
    GameAI.SetZmienna("quiet", nullptr);
    // With the reporting settings still off, a change leaves no trace in the console or the file.
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_FALSE(tree.Exists("!variables.txt"));

    g_Settings.Debug = 1;
    g_Settings.RaportVariables = true;
    GameAI.SetZmienna("gate", lever);
    GameAI.UnsetZmienna("gate", nullptr);
    GameAI.SetZmienna("gate", nullptr);
    GameAI.UnsetZmienna("gate", lever);
    // The two texts differ slightly: without an object the console line ends in an exclamation
    // mark and the log line does not.
    EXPECT_EQ(
        TakeConsole(),
        "zmienna gate set by lever\nzmienna gate unset!\nzmienna gate set!\nzmienna gate unset by lever\n");
    EXPECT_EQ(
        tree.Read("!variables.txt"),
        "zmienna gate set by lever\nzmienna gate unset\nzmienna gate set\nzmienna gate unset by lever\n");
}

TEST_F(AITest, HitTableKeeps32HitsForOneUpdate) {
    StartLevelScript("level worlds\\test.w\n");
    g_Settings.Debug = 3;
    TakeConsole();

    for (int i = 0; i < 32; ++i) GameAI.RegisterHit(("target" + std::to_string(i)).c_str());
    GameAI.RegisterHit("target32");
    std::string console = TakeConsole();
    EXPECT_NE(console.find("GameAI zarejestrowalo trafienie obiektu target31\n"), std::string::npos);
    EXPECT_NE(console.find("obiekt target32 postrzelony NIE zarejestrowany - OVERFLOW\n"), std::string::npos);
    // Hit names ignore case in every letter, the first included, unlike variable names, where
    // "TARGET0" would not match "target0".
    EXPECT_TRUE(GameAI.WasHit("TARGET0"));
    EXPECT_EQ(TakeConsole(), "Sprawdzono postrzal obiektu TARGET0 - TRUE!\n");
    EXPECT_FALSE(GameAI.WasHit("target32"));
    EXPECT_FALSE(GameAI.WasHit(""));

    GameAI.Update(); // the table empties after every update
    EXPECT_FALSE(GameAI.WasHit("target0"));
}

TEST_F(AITest, LookupsBeyondTheNameCacheStillFindEveryVariable) {
    for (int i = 0; i < 300; ++i) GameAI.SetZmienna(("var" + std::to_string(i)).c_str(), nullptr);
    // Asks with other case after the first letter, so the cache must follow the same name rule as
    // the list. 300 names are more than it can hold, and the rest have to be found without it.
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(GameAI.GetZmienna(("vAR" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(GameAI.CachedCount(), ZMIENNE_CACHE_SIZE);
    GameAI.ClearZmienne();
    // The cache must be emptied with the list, or it would go on answering for variables that are
    // gone.
    EXPECT_EQ(GameAI.CachedCount(), 0);
    EXPECT_FALSE(GameAI.GetZmienna("var1"));
}

TEST_F(AITest, LongNamesAreKeptAt63CharactersAndFoundAgain) {
    const std::string name(80, 'n');
    GameAI.SetZmienna(name.c_str(), nullptr);
    GameAI.SetZmienna(name.c_str(), nullptr);
    ASSERT_NE(GameAI.VariableList(), nullptr);
    // The second call has to compare with the name as it was cut. Comparing all 80 characters with
    // the stored 63 would find no match and add a duplicate.
    EXPECT_EQ(GameAI.VariableList()->next, nullptr); // one variable, not two
    EXPECT_EQ(std::strlen(GameAI.VariableList()->szName), 63u);
}

namespace {

bool SaveTo(const char* name) {
    FILE* file = qvplat::FileOpen(name, "wb");
    bool saved = GameAI.Save(file);
    std::fclose(file);
    return saved;
}

bool LoadFrom(const char* name) {
    FILE* file = qvplat::FileOpen(name, "rb");
    // Cleared before loading, so that afterwards it speaks for this file alone and not for an
    // earlier failed one.
    g_bSaveReadError = false;
    bool loaded = GameAI.Load(file);
    std::fclose(file);
    return loaded;
}

} // namespace

TEST_F(AITest, SavedGameSectionHoldsVariablesNewestFirstThenOnceBlocks) {
    tree.Write("scripts/ai/level.txt",
               "int score\nlevel worlds\\test.w\naction_once intro\nset seen\naction_once outro\nset done\n");
    GameAI.LoadScripts();
    // The current world has to match the script's level line for SelectLevelScript to pick it; the
    // once blocks are saved from that script.
    std::strcpy(Engine.szCurrentWorld, "worlds\\test.w");
    GameAI.SelectLevelScript();
    GameAI.FindZmienna("score")->iValue = 5;
    GameAI.SetZmienna("Flag", nullptr);
    // Marks one of the two once blocks as done, so the saved file holds both states.
    for (strakcje* s = GameAI.ScriptList()->pAkcje; s; s = s->next)
        if (std::strcmp(s->szName, "intro") == 0) s->bDone = 1;

    ASSERT_TRUE(SaveTo("ai.sav"));
    const std::string bytes = tree.Read("ai.sav");
    // Two variables of 1 + 64 + 4 + 4 + 1 + 4 bytes, the end byte, then two blocks.
    ASSERT_EQ(bytes.size(), 2 * 78 + 1 + (1 + 4 + 5 + 1) + (1 + 4 + 5 + 1) + 1);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes.substr(1, 5), std::string("Flag\0", 5)); // the newest first
    // The second record starts at 78, and its kind follows the leading byte and the 64 bytes of
    // the name. The byte at 2 * 78 = 156 then ends the list.
    EXPECT_EQ(bytes[78 + 1 + 64], ZMIENNA_INT);
    EXPECT_EQ(bytes[156], 0);

    GameAI.ClearZmienne();
    GameAI.SetZmienna("declared_later", nullptr);
    // Both marks are wiped, so intro can be done afterwards only if the file restored it, while
    // outro must stay open.
    for (strakcje* s = GameAI.ScriptList()->pAkcje; s; s = s->next) s->bDone = 0;
    ASSERT_TRUE(LoadFrom("ai.sav"));
    EXPECT_FALSE(g_bSaveReadError);
    EXPECT_EQ(GameAI.FindZmienna("declared_later"), nullptr); // replaced by the saved list
    EXPECT_TRUE(GameAI.GetZmienna("Flag"));
    ASSERT_NE(GameAI.FindZmienna("score"), nullptr);
    EXPECT_EQ(GameAI.FindZmienna("score")->iValue, 5);
    EXPECT_EQ(GameAI.FindZmienna("score")->dwKind, ZMIENNA_INT);
    for (strakcje* s = GameAI.ScriptList()->pAkcje; s; s = s->next)
        if (s->bOnce) {
            EXPECT_EQ(s->bDone, std::strcmp(s->szName, "intro") == 0) << s->szName;
        }
}

TEST_F(AITest, SavedSectionThatEndsEarlyLoadsWhatItHolds) {
    GameAI.SetZmienna("kept", nullptr);
    ASSERT_TRUE(SaveTo("full.sav"));
    const std::string bytes = tree.Read("full.sav");

    // 78 bytes are exactly one record. A file that stops between records counts as the end of the
    // list and not as an error.
    tree.Write("no_end_byte.sav", bytes.substr(0, 78)); // one record, no end byte
    ASSERT_TRUE(LoadFrom("no_end_byte.sav"));
    EXPECT_TRUE(GameAI.GetZmienna("kept"));

    // 40 bytes end inside the name, which runs to byte 65. The load fails and raises the read
    // error, and the variable held in memory before is gone as well.
    tree.Write("cut.sav", bytes.substr(0, 40)); // a record cut in its name
    EXPECT_FALSE(LoadFrom("cut.sav"));
    EXPECT_TRUE(g_bSaveReadError);
    EXPECT_FALSE(GameAI.GetZmienna("kept"));

    std::string badKind = bytes;
    // Offset 65 = 1 + 64 is the first byte of the kind. An unknown kind is reported and read as a
    // bool, and the load still succeeds.
    badKind[65] = 9;
    tree.Write("bad_kind.sav", badKind);
    TakeConsole();
    ASSERT_TRUE(LoadFrom("bad_kind.sav"));
    EXPECT_EQ(GameAI.FindZmienna("kept")->dwKind, ZMIENNA_BOOL);
    EXPECT_NE(TakeConsole().find("ERROR in GameAI.cpp: variable kind out of range"), std::string::npos);
}
