// Saved games through the real engine sections and files: the file's layout, a save
// after a load, other versions, damaged files, checkpoints, the list, the refusals, the
// load's reset order and the continue prompt.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "engine/GameAI.h"
#include "engine/WorldFixture.h"
#include "game/Dialogue.h"
#include "game/Menu.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"
#include "platform/win/timer.h"
#include "minigames/MiniGameMgr.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/PostProcess.h"

using namespace qvtest;

namespace {

// Drives the global SaveMgr against a temporary tree of real files, then checks the bytes on disk,
// the message line, the console and the log of noted calls. The fixtures start a world, run a few
// frames and hand over a game that can be saved; the tests save, alter state or bytes, load, and
// compare. The byte helpers build the same layout that the offsets in the tests assume, so a
// change to the header or tail must reach both. The managers are globals shared by the tests, so
// teardown has to put back whatever a test sets.
const char* kSaveTestWorld = "worlds\\flow.w";
const char* kSaveOtherWorld = "worlds\\bare.w";

// The message lines of the save manager, as the test tree's text keys give them.
const char* kSaveTestKeys = ">S01 January\n>S02 February\n>S03 March\n>S12 December\n"
                            ">S13 Cannot load\n>S14 Other version\n>S15 Game loaded\n"
                            ">S16 Cannot save now\n>S19 Not during a scene\n>S20 Cannot write\n"
                            ">S21 Game saved\n>MS2 Easy\n>MS3 Normal\n>MS4 Hard\n>G01 Press\n>K09 Fire\n";

// Copies the value as it lies in memory, which is low byte first on the platforms Windows runs on:
// 51 becomes 33 00 00 00 in hex. The result holds zero bytes, so it must be handled as a
// std::string with its length and not as a C string.
std::string LittleEndian(std::int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// A four-byte length followed by the characters, without a terminator. "mine" takes 4 + 4 = 8
// bytes and "Quick save" 4 + 10 = 14, which are the lengths the tests cut out of a file.
std::string SavedString(const std::string& text) {
    return LittleEndian(std::int32_t(text.size())) + text;
}

// The raw structure of eight 16-bit fields, 16 bytes in all. Header sizes elsewhere in these tests
// add that 16 as a plain number.
std::string SavedTime(const SYSTEMTIME& t) {
    std::string bytes(sizeof t, '\0');
    std::memcpy(bytes.data(), &t, sizeof t);
    return bytes;
}

// A header as the writer makes it, for files the list reads.
std::string SaveHeaderBytes(std::int32_t version, const char* description, const SYSTEMTIME& t, int difficulty = 1) {
    // Version at byte 0, active hero at 4, difficulty at 5, world at 9. The world name has 13
    // characters, so its string ends at 9 + 4 + 13 = 26, where the description begins; the time
    // follows the description. No sections come after it, so such a file serves the list but not a
    // load.
    return LittleEndian(version) + std::string(1, '\1') + LittleEndian(difficulty) + SavedString(kSaveTestWorld) +
           SavedString(description) + SavedTime(t);
}

// Weekday and milliseconds stay zero, and nothing checks the ranges, so a test can build a date
// such as month 13.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = year, t.wMonth = month, t.wDay = day, t.wHour = hour, t.wMinute = minute, t.wSecond = second;
    return t;
}

// Frames of 20 ms of the engine's objects and the game controller.
void GameFrames(int count) {
    // The frame time is set again before each step, so a count turns into the same game time on
    // any machine: 50 frames are one second. The objects update before the game controller.
    for (int i = 0; i < count; ++i) {
        Engine.fFrameTime = 0.02f;
        EngineObject.Update();
        MainGame.Update();
    }
}

class SaveMgrTest : public WorldTest {
protected:
    // The worlds and the text keys are in the tree before the managers start and the world is
    // loaded. The five frames at the end let the started world run, so tests begin in a game under
    // way and not on its first frame.
    void SetUp() override {
        WorldTest::SetUp();
        tree.CopyFrom(qvtest::Fixture("game/flow"));
        CreateNamedFiles(tree.Read("worlds/flow.w"));
        CreateNamedFiles(tree.Read("worlds/bare.w"));
        tree.Write("scripts/text_keys.txt", kSaveTestKeys);
        TextMgr.Init();
        FocusMgr.m_bOnFocus = 1;
        g_Settings.bMusic = false;
        std::strcpy(g_Settings.szStartWorld, kSaveTestWorld);
        MainGame.Init();
        ASSERT_TRUE(Engine.ProcessStartWorld(kSaveTestWorld));
        g_Settings.bGameInProgress = true;
        Frames(5);
    }

    // Leaves the world, releases the managers and clears each flag the tests raise, such as the
    // refusal cases' letterbox, end of game and scripted camera. A new test that sets another
    // global needs its reset here, or the next test starts with it still set.
    void TearDown() override {
        Engine.ProcessStartWorld("*");
        Console.EndLoadingBlock();
        MainGame.Release();
        SaveMgr.FreeFileList();
        SaveMgr.bContinuePrompt = SaveMgr.bJustLoaded = SaveMgr.bCheckpointRequested = 0;
        Menu.m_bOn = 0;
        Panel.WideScreen = Panel.bPanoramicScreen = Panel.bMissionFailed = 0;
        Stick.m_bOn = 0;
        CmdMgr.m_bFireLatch = 0;
        std::memset(CmdMgr.m_KeyTable, 0, sizeof CmdMgr.m_KeyTable);
        MainGame.m_bEndGame = 0;
        Engine.bScriptedCamera = 0;
        g_PlayerState = PlayerState{};
        GameAI.ClearZmienne();
        GameAI.ClearScripts();
        TextMgr.Free();
        FocusMgr.m_bOnFocus = 0;
        WorldTest::TearDown();
    }

    static void Frames(int count) { GameFrames(count); }

    std::string SaveFile(const char* name) { return tree.Read(std::string("save/") + name + ".sav"); }

    // The noted calls that are among the given ones, in the order they were made.
    static std::vector<std::string> CallsAmong(const std::vector<std::string>& names) {
        // Repeats are kept, so comparing the result with a list of distinct names checks the order
        // and also that each call was made exactly once.
        std::vector<std::string> calls;
        for (const std::string& call : g_CallLog)
            if (std::find(names.begin(), names.end(), call) != names.end()) calls.push_back(call);
        return calls;
    }

    // The message line the display shows.
    static std::string Shown() { return Panel.m_szSubtitles[0]; }

    // Where the header ends in a file saved in the test world with this description.
    static size_t HeaderBytes(const char* description) {
        // Version, hero, difficulty, world length and text, description length and text, then the
        // time. For "Quick save" that is 4 + 1 + 4 + 4 + 13 + 4 + 10 + 16 = 56. The time therefore
        // begins 16 bytes before the result.
        return 4 + 1 + 4 + 4 + std::strlen(kSaveTestWorld) + 4 + std::strlen(description) + 16;
    }

    // The ends of the real sections of a save made now, after the header: each owner's
    // writer run alone, in the file's order.
    static std::vector<size_t> SectionEnds(size_t headerBytes) {
        // Measures the writers instead of listing sizes, so the ends follow the state of the game
        // at the call. Call it before that state changes, or the ends no longer match the file
        // saved earlier. The result has 15 entries: one for the engine with its objects, then 14
        // managers.
        std::vector<size_t> ends;
        FILE* file = std::tmpfile();
        // The temporary file holds no header, so its position is shifted by the header's length to
        // give an offset in the real save.
        auto mark = [&] { ends.push_back(headerBytes + size_t(std::ftell(file))); };
        Engine.Save(file);
        EngineObject.Save(file);
        // The engine and its objects share one mark, because the save treats them as one section:
        // its trace has a single "Before Engine.Save" for both.
        mark();
        // The unary plus turns each lambda into a plain function pointer. Without it every lambda
        // has its own type and the list could not be deduced. The order must stay that of the
        // file, as each end is the sum of the writers before it.
        for (auto save : {+[](FILE* f) { MainGame.Save(f); }, +[](FILE* f) { ItemMgr.Save(f); },
                          +[](FILE* f) { Bronie.Save(f); }, +[](FILE* f) { Player.Save(f); },
                          +[](FILE* f) { Camera.Save(f); }, +[](FILE* f) { PostProcess.Save(f); },
                          +[](FILE* f) { PostacMgr.Save(f); }, +[](FILE* f) { Dialogue.Save(f); },
                          +[](FILE* f) { GameAI.Save(f); }, +[](FILE* f) { FX.Save(f); },
                          +[](FILE* f) { MiniGame.Save(f); }, +[](FILE* f) { Panel.Save(f); },
                          +[](FILE* f) { Objective.Save(f); }, +[](FILE* f) { Environment.Save(f); }}) {
            save(file);
            mark();
        }
        std::fclose(file);
        return ends;
    }
};

} // namespace

// --- The file ---

TEST_F(SaveMgrTest, QuickSaveWritesTheHeaderTheSectionsInOrderAndTheTail) {
    // Values are chosen so that the tail can be told from defaults: difficulty 2, half speed and
    // water off. The mouse button is held down on purpose, as the writer must store the buttons as
    // zero while keeping the yaw.
    g_Settings.Difficulty = 2;
    g_Settings.GlobalTimeSpeed = 0.5f;
    g_Settings.DrawWater = false;
    Mouse.m_State.rgbButtons[0] = 0x80;
    Mouse.m_State.dYaw = 1.25;
    g_Settings.raporttechs = true;
    g_CallLog.clear();
    // The trace file may already hold text from earlier, so its length is noted and only what the
    // save appends is read.
    const size_t tracesBefore = tree.Read("!techs.txt").size();

    SaveMgr.QuickSave();

    const std::string file = SaveFile("_quick");
    ASSERT_GT(file.size(), HeaderBytes("Quick save") + SAVE_TAIL_BYTES);
    // The length is passed because the literal contains zero bytes and would otherwise end after
    // the first character. Hex 33 is 51, the save version.
    EXPECT_EQ(file.substr(0, 4), std::string("\x33\0\0\0", 4));
    EXPECT_EQ(file[4], '\1') << "hero 0 is active";
    EXPECT_EQ(file.substr(5, 4), LittleEndian(2));
    EXPECT_EQ(file.substr(9, 4 + std::strlen(kSaveTestWorld)), SavedString(kSaveTestWorld));
    EXPECT_EQ(file.substr(26, 14), SavedString("Quick save"));
    // The tail is found from the end of the file, since the sections before it vary in length. Its
    // 100 bytes hold the buttons at 0, yaw at 8, difficulty at 88, time speed at 92 and four flag
    // bytes at 96.
    const std::string tail = file.substr(file.size() - SAVE_TAIL_BYTES);
    EXPECT_EQ(tail.substr(0, 8), std::string(8, '\0')) << "buttons and padding are zero";
    double yaw = 0.0;
    std::memcpy(&yaw, tail.data() + 8, 8);
    EXPECT_EQ(yaw, 1.25);
    EXPECT_EQ(tail.substr(88, 4), LittleEndian(2));
    float speed = 0.0f;
    std::memcpy(&speed, tail.data() + 92, 4);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(tail.substr(96), std::string("\1\1\1\0", 4)) << "sky light lit, caster lit, sky light, water";
    // The save is written under a temporary name first, so a finished save must leave no such file
    // behind.
    EXPECT_FALSE(tree.Exists("save/_quick.sav.tmp"));
    EXPECT_EQ(Shown(), "Game saved");

    const std::vector<std::string> sections = {"CItemMgr::Save", "CBronie::Save", "CPostacMgr::Save"};
    // Compared before SectionEnds runs, because that helper calls the same writers again and would
    // add their names to the log a second time.
    EXPECT_EQ(CallsAmong(sections), sections);
    // The last section's end plus the tail must be the whole file, so a stray byte between
    // sections or after the tail shows up here.
    EXPECT_EQ(file.size(), SectionEnds(HeaderBytes("Quick save")).back() + SAVE_TAIL_BYTES);
    std::vector<std::string> befores;
    std::istringstream traces(tree.Read("!techs.txt").substr(tracesBefore));
    // Keeps the lines that begin with "Before " and name a Save, so other traces do not disturb
    // the comparison of the section order.
    for (std::string line; std::getline(traces, line);)
        if (line.rfind("Before ", 0) == 0 && line.find(".Save") != std::string::npos) befores.push_back(line);
    EXPECT_EQ(befores, (std::vector<std::string>{
                           "Before Engine.Save", "Before MainGame.Save", "Before ItemMgr.Save", "Before Bronie.Save",
                           "Before Player.Save", "Before Camera.Save", "Before PostProcess.Save",
                           "Before PostacMgr.Save", "Before Dialogue.Save", "Before GameAI.Save", "Before FX.Save",
                           "Before MiniGame.Save", "Before Panel.Save", "Before Objective.Save", "Before Env.Save"}));
}

// The quick name wins over the text given with it and is matched without regard to case: "_QUICK"
// with "mine" still stores "Quick save". Another name stores the given text, and a null text falls
// back to the level's title. Byte 26 is where the description's length stands.
TEST_F(SaveMgrTest, DescriptionsFollowTheQuickNameTheGivenTextOrTheLevelTitle) {
    SaveMgr.Save("_QUICK", 0, "mine");
    SaveMgr.Save("given", 0, "mine");
    SaveMgr.Save("titled", 0, nullptr);
    EXPECT_EQ(SaveFile("_QUICK").substr(26, 14), SavedString("Quick save"));
    EXPECT_EQ(SaveFile("given").substr(26, 8), SavedString("mine"));
    EXPECT_EQ(SaveFile("titled").substr(26, 14), SavedString("Flow title"));
}

// The loaded file is itself a save made after a load, so that the engine's marks of
// loaded objects stand in both.
TEST_F(SaveMgrTest, ASaveRightAfterALoadEqualsTheLoadedFileButForItsTime) {
    SaveMgr.Save("start", 0, "same");
    SaveMgr.Load("start");
    SaveMgr.Save("first", 0, "same");
    // What the load must put back: an object's place, a script variable, the far plane,
    // the environment and the tail's settings.
    Engine.FindObject("kept", false)->vPos.x += 50.0f;
    GameAI.SetZmienna("lift_up", nullptr);
    Camera.SetFarZ(1234.0f);
    Environment.dwAmbientColor[0] = 0xFF123456;
    g_Settings.GlobalTimeSpeed = 2.0f;
    // Loads over the changed state. Anything the load failed to restore would be written into the
    // second file and show as a differing byte.
    SaveMgr.Load("first");
    ASSERT_EQ(SaveMgr.bContinuePrompt, 1);
    SaveMgr.Save("second", 0, "same");

    std::string first = SaveFile("first");
    std::string second = SaveFile("second");
    // The sizes must match before the comparison, as std::mismatch with three iterators reads the
    // second range for as long as the first one runs.
    ASSERT_EQ(first.size(), second.size());
    // The time is the one part allowed to differ, so its 16 bytes are blanked in both files. With
    // "same" as the description the header has 50 bytes and the time starts at 34.
    const size_t time = HeaderBytes("same") - 16;
    first.replace(time, 16, 16, '\0');
    second.replace(time, 16, 16, '\0');
    const auto differs = std::mismatch(first.begin(), first.end(), second.begin());
    EXPECT_TRUE(differs.first == first.end()) << "first difference at byte " << (differs.first - first.begin());
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0) << "saving clears the prompt";
}

// --- Loading ---

TEST_F(SaveMgrTest, LoadResetsTheManagersInOrderThenReadsEverySection) {
    SaveMgr.Save("game", 0, nullptr);
    // Moves the level's frame counter away from zero, so that the zero expected after the load can
    // only come from the reset.
    Frames(20);
    Stick.m_bOn = 1;
    g_CallLog.clear();
    const D3DXVECTOR3 shot(0.0f, 0.0f, 0.0f);
    // An alarm that is not in the save, put in the list just before the load. If the reset left
    // it, characters in the loaded game would have a stimulus from the game that was left.
    PostacMgr.AddAlarmEvent(&shot, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);

    SaveMgr.Load("game");

    // The weapon is put away before the characters go, and the item and weapon managers are
    // emptied before they read their sections. The switch to the saved character comes last, after
    // the sections it could depend on. Each call must appear once.
    const std::vector<std::string> order = {
        "CBronie::PutAwayWeapon", "CPostacMgr::DeleteAllCharacters", "CBronie::ClearWeaponSlots",
        "CItemMgr::RemoveAllItems", "CItemMgr::Load", "CBronie::Load",
        "CPostacMgr::Load", "CBronie::SwitchCharacterTo"};
    EXPECT_EQ(CallsAmong(order), order);
    EXPECT_EQ(PostacMgr.m_AlarmEvents[0].bUsed, 0) << "a load starts without stimuli";
    EXPECT_EQ(Stick.m_bOn, 0) << "loading leaves cover";
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 0u);
    EXPECT_EQ(SaveMgr.bJustLoaded, 1);
    EXPECT_EQ(SaveMgr.dwFramesSinceLoad, 0u);
    EXPECT_EQ(SaveMgr.bLoading, 0);
    EXPECT_EQ(SaveMgr.bLoadingSections, 0);
    EXPECT_EQ(Shown(), "Game loaded");
    EXPECT_EQ(Panel.m_fBlackFade, 1.0f);
}

TEST_F(SaveMgrTest, TheContinuePromptTakesTheFrameUntilFireAndThatPressFiresNoShot) {
    SaveMgr.Save("game", 0, nullptr);
    SaveMgr.Load("game");
    // The load sets the counter to 0, so exactly 10 after ten frames shows that it advances once a
    // frame although the prompt is up.
    Frames(10);
    EXPECT_EQ(SaveMgr.bContinuePrompt, 1);
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 10u) << "the counter runs behind the prompt";
    EXPECT_GT(SaveMgr.dwFramesSinceLoad, 3u);

    // The key is taken from the current binding, so the test still presses fire if the default key
    // changes.
    const int fireKey = CmdMgr.m_Bindings[CMD_FIRE][0];
    CmdMgr.m_KeyTable[fireKey] = 1;
    Frames(1);
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
    // The key is still down in the table at this point. The latch is what keeps the command
    // inactive, so the press that closes the prompt is not also read as a shot.
    EXPECT_FALSE(CmdMgr.IsCommandActive(CMD_FIRE)) << "the dismissing press does not fire";
    EXPECT_EQ(CmdMgr.m_bFireLatch, 1);
}

TEST_F(SaveMgrTest, LoadingASaveOfAnotherWorldStartsThatWorldAndKeepsThePrompt) {
    SaveMgr.Save("flow", 0, nullptr);
    // Leaves the saved world first, so the load has to start another world instead of resetting
    // the current one.
    ASSERT_TRUE(Engine.ProcessStartWorld(kSaveOtherWorld));
    g_CallLog.clear();

    SaveMgr.Load("flow");

    EXPECT_STREQ(Engine.szCurrentWorld, kSaveTestWorld);
    // Either call is accepted as proof that the path manager dealt with its paths during the load,
    // without waiting for a later frame.
    EXPECT_TRUE(Called("CPathMgr::LoadPaths") || Called("CPathMgr::SavePaths")) << "the paths are read at once";
    EXPECT_EQ(SaveMgr.bContinuePrompt, 1) << "set after the world change";
    EXPECT_EQ(SaveMgr.bJustLoaded, 1);
    EXPECT_NE(Engine.FindObject("kept", false), nullptr);
}

namespace {

// The name becomes part of the test's name, where googletest allows no spaces or punctuation,
// hence "FiftyTwo" and not "52 (newer)".
struct VersionCase {
    const char* name;
    std::int32_t version;
};

class SaveVersionTest : public SaveMgrTest, public ::testing::WithParamInterface<VersionCase> {};

} // namespace

TEST_P(SaveVersionTest, OtherVersionsAreRefusedBeforeAnythingIsReset) {
    SaveMgr.Save("game", 0, nullptr);
    std::string file = SaveFile("game");
    // Changes only the four version bytes of an otherwise good save, so nothing but the version
    // can be the reason for the refusal.
    file.replace(0, 4, LittleEndian(GetParam().version));
    tree.Write("save/game.sav", file);
    g_CallLog.clear();
    // Drops earlier console text. Both CanLoad and Load run before the console is read again, so
    // the message may come from either.
    TakeConsole();

    EXPECT_FALSE(SaveMgr.CanLoad("game"));
    SaveMgr.Load("game");

    EXPECT_EQ(Shown(), "Other version");
    EXPECT_NE(TakeConsole().find("Save version invalid: " + std::to_string(GetParam().version)), std::string::npos);
    EXPECT_FALSE(Called("CPostacMgr::DeleteAllCharacters"));
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
    EXPECT_EQ(SaveMgr.bLoading, 0);
}

// The neighbours on both sides of 51: an older save is turned away just as a newer one is, since
// the layout is read for one version only.
INSTANTIATE_TEST_SUITE_P(Versions, SaveVersionTest,
                         ::testing::Values(VersionCase{"Fifty", 50}, VersionCase{"FiftyTwo", 52}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveMgrTest, AMissingFileCannotBeLoaded) {
    EXPECT_FALSE(SaveMgr.CanLoad("nothing"));
    SaveMgr.Load("nothing");
    EXPECT_EQ(Shown(), "Cannot load");
    EXPECT_EQ(SaveMgr.bLoading, 0);
}

// Every cut of the file: inside the header, inside the world string, at the end of each
// section and inside the tail. Whether found before or while applying it, a damaged file
// is reported, no prompt follows, no setting of the tail is applied and the file stays.
TEST_F(SaveMgrTest, ADamagedFileIsReportedWithoutAPromptAndStaysAsItIs) {
    SaveMgr.Save("whole", 0, "cut");
    const std::string whole = SaveFile("whole");
    // For "cut" the header is 49 bytes. The cuts fall inside the version, right after it, inside
    // the world's length, inside the world's name, inside the time (44), and right after a
    // complete header with no section behind it.
    std::vector<size_t> cuts = {2, 4, 12, 20, HeaderBytes("cut") - 5, HeaderBytes("cut")};
    const std::vector<size_t> ends = SectionEnds(HeaderBytes("cut"));
    // One byte short of each end, so the last value of that section is incomplete while the
    // sections before it are whole. With the six cuts above and the two below this makes 23 files.
    for (size_t end : ends) cuts.push_back(end - 1);
    cuts.push_back(whole.size() - SAVE_TAIL_BYTES);
    cuts.push_back(whole.size() - 1);

    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        tree.Write("save/cut.sav", whole.substr(0, cut));
        TakeConsole();

        // A cut inside the engine's section is already found by the check before a load. Later
        // cuts may only show while the sections are applied, so nothing is asked of CanLoad for
        // them.
        if (cut < ends.front()) {
            EXPECT_FALSE(SaveMgr.CanLoad("cut")) << "checked before a load";
        }
        SaveMgr.Load("cut");

        EXPECT_NE(TakeConsole().find("ERROR in SaveMgr.cpp: save file damaged: save\\cut.sav"), std::string::npos);
        EXPECT_EQ(Shown(), "Cannot load");
        EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
        EXPECT_EQ(SaveMgr.bLoading, 0);
        EXPECT_EQ(SaveMgr.bLoadingSections, 0);
        EXPECT_EQ(g_Settings.GlobalTimeSpeed, 1.0f) << "a short tail changes no setting";
        EXPECT_STREQ(Engine.szCurrentWorld, kSaveTestWorld);
        EXPECT_NE(Engine.FindObject("kept", false), nullptr);
        EXPECT_EQ(tree.Read("save/cut.sav"), whole.substr(0, cut));
        EXPECT_EQ(SaveFile("whole"), whole) << "nothing stored is lost";
        // Clears the read error, so that one cut's failure is not taken for the next one's. The
        // two frames then show that the game still runs after the refused load.
        g_bSaveReadError = false;
        Frames(2);
    }
}

// The demo world with a guard made in it and the pick-ups lying about: what a damaged or
// foreign file must leave, or give back.
class DemoSaveTest : public DemoWorldTest {
protected:
    // The guard is made by code and does not stand in the world file. That makes it a marker: it
    // is still there if a file was refused before the reset, and gone if the world was started
    // afresh.
    void SetUp() override {
        DemoWorldTest::SetUp();
        tree.CopyFrom(QV_DATA_DIR);
        tree.Write("scripts/text_keys.txt", kSaveTestKeys);
        TextMgr.Init();
        FocusMgr.m_bOnFocus = 1;
        g_Settings.bMusic = false;
        g_Settings.StartMenu = true;
        MainGame.Init();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        Frames(5);
        const D3DXVECTOR3 at(-300.0f, 0.0f, -600.0f);
        const ERotation facing;
        strPostac* guard = PostacMgr.CreateCharacter("guard", &at, &facing);
        ASSERT_NE(guard, nullptr);
        std::snprintf(guard->szName, sizeof guard->szName, "%s", guardName.c_str());
        // Counted once the guard exists, so the number includes it. The console and the call log
        // are emptied last, so tests see only what their own load does.
        characters = Characters();
        SaveMgr.Save("whole", 0, "demo");
        whole = tree.Read("save/whole.sav");
        ASSERT_GT(whole.size(), 1000u);
        TakeConsole();
        g_CallLog.clear();
    }

    // Mirrors the setup and clears the globals the demo tests touch. The items leave the world
    // before it is ended, and their descriptions are freed only after the base fixture is down.
    void TearDown() override {
        ItemMgr.OnExitWorld();
        Engine.ProcessStartWorld("*");
        Console.EndLoadingBlock();
        MainGame.Release();
        SaveMgr.bContinuePrompt = SaveMgr.bJustLoaded = SaveMgr.bCheckpointRequested = 0;
        Menu.m_bOn = 0;
        g_PlayerState = PlayerState{};
        GameAI.ClearZmienne();
        GameAI.ClearScripts();
        TextMgr.Free();
        FocusMgr.m_bOnFocus = 0;
        DemoWorldTest::TearDown();
        ItemMgr.FreeDescriptions();
    }

    static void Frames(int count) { GameFrames(count); }

    // Counts the slots in use by adding up their flags, as characters live in a fixed table and a
    // free slot stays in it. Items() works the same way.
    static int Characters() {
        int n = 0;
        for (const strPostac& c : PostacMgr.m_Postacie) n += c.bUsed;
        return n;
    }
    static int Items() {
        int n = 0;
        for (const strItem& item : ItemMgr.m_Items) n += item.bUsed;
        return n;
    }

    static std::string Shown() { return Panel.m_szSubtitles[0]; }
    bool GuardThere() const { return PostacMgr.FindCharacterByName(guardName.c_str(), true) != nullptr; }

    std::string whole;
    const std::string guardName = "made_guard";
    int characters = 0;
};

namespace {

// The file is made by a function and not stored, because the cases are registered before any
// fixture has run and a whole save exists only after SetUp. The lambdas capture nothing, so they
// convert to this pointer.
struct ForeignCase {
    const char* name;
    std::string (*make)(const std::string& whole); // the file, from a whole save
    const char* shown;
};

// Where the header of a demo save ends: version, hero, difficulty, world, description, time.
size_t DemoHeaderBytes() {
    // With a 13-character world name and "demo" this comes to 4 + 1 + 4 + 4 + 13 + 4 + 4 + 16 =
    // 50.
    return 4 + 1 + 4 + 4 + std::strlen("worlds\\test.w") + 4 + std::strlen("demo") + 16;
}

class ForeignSaveTest : public DemoSaveTest, public ::testing::WithParamInterface<ForeignCase> {};

} // namespace

// Refused by the checks before anything is reset: the guard, the pick-ups and the world
// stay as they were, and so does the file.
TEST_P(ForeignSaveTest, AFileRefusedByItsChecksLeavesTheGameAsItWas) {
    const std::string file = GetParam().make(whole);
    tree.Write("save/foreign.sav", file);
    // Guard and pick-ups are confirmed before the load; otherwise the checks after it could not
    // tell "left alone" from "was never there".
    ASSERT_TRUE(GuardThere());
    ASSERT_EQ(Items(), 3);

    EXPECT_FALSE(SaveMgr.CanLoad("foreign"));
    SaveMgr.Load("foreign");

    EXPECT_EQ(Shown(), GetParam().shown);
    EXPECT_FALSE(Called("CPostacMgr::DeleteAllCharacters")) << "nothing was reset";
    EXPECT_TRUE(GuardThere());
    // The count catches a character added or lost beside the guard, which finding the guard by
    // name would miss.
    EXPECT_EQ(Characters(), characters);
    EXPECT_EQ(Items(), 3);
    EXPECT_STREQ(Engine.szCurrentWorld, kDemoWorld);
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
    EXPECT_EQ(SaveMgr.bLoading, 0);
    EXPECT_EQ(tree.Read("save/foreign.sav"), file);
}

// The cases break one thing each: no sections, an unknown world, objects that end early at byte 50
// + 3000 = 3050, the next version number, and a file of no bytes. Only the wrong version has its
// own message; the others show "Cannot load".
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignSaveTest,
    ::testing::Values(
        ForeignCase{"CutAfterItsHeader", [](const std::string& w) { return w.substr(0, DemoHeaderBytes()); },
                    "Cannot load"},
        ForeignCase{"NamingAWorldThatIsNotThere",
                    [](const std::string& w) {
                        std::string f = w;
                        // "gone.w" is as long as "test.w", so the 17 bytes are replaced by 17 and
                        // all later offsets stay right. Only the missing world can cause the
                        // refusal.
                        f.replace(9, 4 + std::strlen("worlds\\test.w"), SavedString("worlds\\gone.w"));
                        return f;
                    },
                    "Cannot load"},
        ForeignCase{"CutInsideTheObjects", [](const std::string& w) { return w.substr(0, DemoHeaderBytes() + 3000); },
                    "Cannot load"},
        ForeignCase{"OfAnotherVersion",
                    [](const std::string& w) { return LittleEndian(SAVE_VERSION + 1) + w.substr(4); },
                    "Other version"},
        ForeignCase{"Empty", [](const std::string&) { return std::string(); }, "Cannot load"}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage found only while the sections are applied, after the reset: the saved world
// starts afresh from its world file, with its pick-ups, instead of playing on without
// them; no prompt follows and the file stays.
TEST_F(DemoSaveTest, AFileFoundDamagedAfterTheResetStartsTheSavedWorldAfresh) {
    // Removes the 100-byte tail and 10 bytes before it. The header and the engine's objects stay
    // whole, so the file passes the early checks and the damage is met only among the last
    // sections, when the old game has already been cleared.
    const std::string cut = whole.substr(0, whole.size() - SAVE_TAIL_BYTES - 10);
    tree.Write("save/cut.sav", cut);

    SaveMgr.Load("cut");

    EXPECT_TRUE(Called("CPostacMgr::DeleteAllCharacters")) << "the file passed its checks";
    const std::string console = TakeConsole();
    EXPECT_NE(console.find("ERROR in SaveMgr.cpp: save file damaged: save\\cut.sav"), std::string::npos) << console;
    EXPECT_EQ(Shown(), "Cannot load");
    EXPECT_STREQ(Engine.szCurrentWorld, kDemoWorld);
    EXPECT_EQ(Items(), 3) << "the world's pick-ups are back";
    EXPECT_FALSE(GuardThere()) << "the world as its file makes it";
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 0u);
    EXPECT_EQ(SaveMgr.bJustLoaded, 0);
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
    EXPECT_EQ(SaveMgr.bLoading, 0);
    EXPECT_EQ(tree.Read("save/cut.sav"), cut);
    // A few more frames confirm that the fresh world keeps its pick-ups and that no late step of
    // the failed load removes them.
    Frames(3);
    EXPECT_EQ(Items(), 3);
}

// --- Checkpoints ---

namespace {

// The numbers already on disk and the one the next checkpoint must take. With 0 and 2 taken the
// gap at 1 is filled, not 3 appended.
struct CheckpointCase {
    const char* name;
    std::vector<int> existing;
    int written;
};

class CheckpointTest : public SaveMgrTest, public ::testing::WithParamInterface<CheckpointCase> {
protected:
    void Place(int number, const std::string& content) {
        char name[32];
        // The file name comes from the manager's own function, so the placed files match whatever
        // pattern the search for a free number uses.
        CSaveMgr::CheckpointName(number, name, sizeof name);
        tree.Write(std::string("save/") + name + ".sav", content);
    }
};

} // namespace

TEST_P(CheckpointTest, ACheckpointTakesTheFirstFreeNumber) {
    for (int n : GetParam().existing) Place(n, "old");
    // The request is only a flag; the save is made by the game's update in the frame after it.
    SaveMgr.bCheckpointRequested = 1;
    Frames(1);
    char name[32];
    CSaveMgr::CheckpointName(GetParam().written, name, sizeof name);
    // The placed files hold just "old", three bytes that can never equal a four-byte version, so
    // this shows the expected file was written by the save.
    EXPECT_EQ(SaveFile(name).substr(0, 4), LittleEndian(SAVE_VERSION)) << name;
    EXPECT_EQ(SaveMgr.bCheckpointRequested, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckpointTest,
    ::testing::Values(CheckpointCase{"None", {}, 0}, CheckpointCase{"ThreeTaken", {0, 1, 2}, 3},
                      CheckpointCase{"Gap", {0, 2}, 1},
                      CheckpointCase{"AllTaken",
                                     [] {
                                         // The lambda is called on the spot, so the case holds a
                                         // ready list of 0 to MAX_CHECKPOINTS - 1. With no free
                                         // number left the checkpoint is written to 999 instead of
                                         // being refused.
                                         std::vector<int> all(MAX_CHECKPOINTS);
                                         for (int i = 0; i < MAX_CHECKPOINTS; ++i) all[size_t(i)] = i;
                                         return all;
                                     }(),
                                     999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveMgrTest, ACheckpointWaitsWhileALetterboxIsShown) {
    SaveMgr.bCheckpointRequested = 1;
    Panel.bPanoramicScreen = 1;
    // Unlike a request made while the hero is dead, this one stays pending through the frames of
    // the scene and is carried out in the first frame after the bars are gone.
    Frames(3);
    EXPECT_FALSE(tree.Exists("save/checkpoint0000.sav"));
    EXPECT_EQ(SaveMgr.bCheckpointRequested, 1);
    Panel.bPanoramicScreen = 0;
    Frames(1);
    EXPECT_TRUE(tree.Exists("save/checkpoint0000.sav"));
}

TEST_F(SaveMgrTest, WithoutCheckpointsNoneIsLoadedAndNothingWhileTheMenuIsOpen) {
    TakeConsole();
    SaveMgr.LoadLastCheckpoint();
    EXPECT_NE(TakeConsole().find("No checkpoints to load!"), std::string::npos);

    // Saved by name with no lower numbers present: the search goes by the files that exist and
    // does not need them to start at 0.
    SaveMgr.Save("checkpoint0005", 0, nullptr);
    Menu.m_bOn = 1;
    SaveMgr.LoadLastCheckpoint();
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0) << "nothing while the menu is open";
    Menu.m_bOn = 0;
    SaveMgr.LoadLastCheckpoint();
    EXPECT_EQ(SaveMgr.bContinuePrompt, 1) << "checkpoint0005 loaded";
}

// Three checkpoints, the middle one deleted as the load screen deletes, a fourth taken: it
// takes the free number, and the last checkpoint is the fourth, by the dates the files
// record (set a second apart here, so that the test does not hang on the clock), not the
// highest number. A checkpoint whose header does not read ranks below them all.
TEST_F(SaveMgrTest, TheLastCheckpointIsTheOneWrittenLast) {
    // Moves the object to a place that identifies the checkpoint, lets a frame write it, then
    // stamps a date into the file. The description is the level's title, so the header has 56
    // bytes and the time begins at 40. The ASSERT leaves only the lambda, not the test.
    auto take = [&](float x, WORD second, const char* expected) {
        Engine.FindObject("kept", false)->vPos.x = x;
        SaveMgr.bCheckpointRequested = 1;
        Frames(1);
        std::string file = SaveFile(expected);
        ASSERT_GT(file.size(), HeaderBytes("Flow title")) << expected;
        file.replace(HeaderBytes("Flow title") - 16, 16, SavedTime(Time(2030, 1, 1, 12, 0, second)));
        tree.Write(std::string("save/") + expected + ".sav", file);
    };
    take(100.0f, 1, "checkpoint0000");
    take(200.0f, 2, "checkpoint0001");
    take(300.0f, 3, "checkpoint0002");
    EXPECT_TRUE(DeleteFileA("save\\checkpoint0001.sav"));
    // Passes if the thumbnail was deleted or if there was none, so the test does not depend on a
    // picture having been written.
    EXPECT_TRUE(DeleteFileA("save\\checkpoint0001.bmp") || !tree.Exists("save/checkpoint0001.bmp"));
    // Number 1 is free again and now carries second 4, while checkpoint0002 carries second 3.
    // Choosing by number would give x = 300, choosing by date gives 400.
    take(400.0f, 4, "checkpoint0001");
    // The highest number, but only 7 bytes long. Its date cannot be read, so it must lose to the
    // files with a readable one.
    tree.Write("save/checkpoint0007.sav", LittleEndian(SAVE_VERSION) + "cut");
    // A value no checkpoint holds, so the 400 expected below can only come from the load.
    Engine.FindObject("kept", false)->vPos.x = 0.0f;

    SaveMgr.LoadLastCheckpoint();

    EXPECT_EQ(SaveMgr.bContinuePrompt, 1);
    EXPECT_EQ(Engine.FindObject("kept", false)->vPos.x, 400.0f) << "the fourth checkpoint";
}

// A checkpoint asked for while the hero is dead is dropped at once: nothing is written,
// the screen is not grabbed, the refusal shows once, and it is not taken later either.
// A load drops a request made before it.
TEST_F(SaveMgrTest, ACheckpointAskedForWhileTheHeroIsDeadIsDroppedOnce) {
    g_PlayerState.m_bDead = 1;
    SaveMgr.bCheckpointRequested = 1;
    g_CallLog.clear();
    // One request and five frames: a request that stayed pending would be tried again each frame,
    // and the count of screen grabs would show it.
    Frames(5);
    EXPECT_EQ(SaveMgr.bCheckpointRequested, 0);
    EXPECT_LE(std::count(g_CallLog.begin(), g_CallLog.end(), "GrabBackBuffer"), 1);
    EXPECT_EQ(Shown(), "Cannot save now");
    EXPECT_TRUE(qvplat::ListDirectory("save\\*.sav").empty());

    g_PlayerState.m_bDead = 0;
    Frames(2);
    EXPECT_FALSE(tree.Exists("save/checkpoint0000.sav")) << "the dropped request stays dropped";

    SaveMgr.Save("game", 0, nullptr);
    // No frame runs between the request and the load, so it is the load itself that must drop it.
    // Otherwise the first frames of the loaded game would write a checkpoint nobody asked for
    // there.
    SaveMgr.bCheckpointRequested = 1;
    SaveMgr.Load("game");
    EXPECT_EQ(SaveMgr.bCheckpointRequested, 0) << "the request belonged to the game left";
}

// --- Refusals ---

namespace {

// The arrange step runs in the test body, after SetUp has started the world, so the state cannot
// be overwritten by the start. What it sets must be undone in SaveMgrTest::TearDown.
struct RefusalCase {
    const char* name;
    void (*arrange)();
    const char* shown; // the message line, empty for none
};

class SaveRefusalTest : public SaveMgrTest, public ::testing::WithParamInterface<RefusalCase> {};

} // namespace

TEST_P(SaveRefusalTest, ARefusedSaveWritesNothing) {
    GetParam().arrange();
    g_CallLog.clear();
    // The quick save and the named save are both tried, as the refusal has to cover either way in.
    SaveMgr.QuickSave();
    SaveMgr.Save("named", 0, nullptr);
    EXPECT_FALSE(tree.Exists("save/_quick.sav"));
    EXPECT_FALSE(tree.Exists("save/named.sav"));
    EXPECT_EQ(Shown(), GetParam().shown);
}

// Death, game over and a failed mission share one message, and the two kinds of bars share
// another. With the menu open, at the end of the game or under a scripted camera the save is
// refused without a line.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SaveRefusalTest,
    ::testing::Values(RefusalCase{"HeroDead", [] { g_PlayerState.m_bDead = 1; }, "Cannot save now"},
                      RefusalCase{"GameOver", [] { g_PlayerState.m_bGameOver = 1; }, "Cannot save now"},
                      RefusalCase{"MissionFailed", [] { Panel.bMissionFailed = 1; }, "Cannot save now"},
                      RefusalCase{"DeadWithTheMenuOpen",
                                  [] {
                                      g_PlayerState.m_bDead = 1;
                                      Menu.m_bOn = 1;
                                  },
                                  ""},
                      RefusalCase{"Letterbox", [] { Panel.WideScreen = 1; }, "Not during a scene"},
                      RefusalCase{"PanoramicBars", [] { Panel.bPanoramicScreen = 1; }, "Not during a scene"},
                      RefusalCase{"EndGame", [] { MainGame.m_bEndGame = 1; }, ""},
                      RefusalCase{"ScriptedCamera", [] { Engine.bScriptedCamera = 1; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveMgrTest, AFailedWriteKeepsTheOldFile) {
    SaveMgr.Save("kept", 0, "old");
    const std::string old = SaveFile("kept");
    // A directory under the temporary name keeps the output file from being opened. The old save
    // is still intact because the new bytes never go straight to it.
    std::filesystem::create_directories(tree.Path() / "save" / "kept.sav.tmp");
    TakeConsole();

    SaveMgr.Save("kept", 0, "new");

    EXPECT_EQ(SaveFile("kept"), old);
    EXPECT_NE(TakeConsole().find("Can't open save output file save\\kept.sav"), std::string::npos);
    EXPECT_EQ(Shown(), "Cannot write");

    // The target cannot be replaced: the written file goes away.
    std::filesystem::remove(tree.Path() / "save" / "kept.sav.tmp");
    // Here the temporary file can be written, but a directory with something in it stands under
    // the final name and cannot be replaced. The save must then report the failure and delete its
    // temporary file.
    std::filesystem::create_directories(tree.Path() / "save" / "dir.sav" / "inside");
    SaveMgr.Save("dir", 0, nullptr);
    EXPECT_NE(TakeConsole().find("Can't write save output file save\\dir.sav"), std::string::npos);
    EXPECT_FALSE(tree.Exists("save/dir.sav.tmp"));
}

// Values of a well-formed file that the game cannot use are held to their range.
namespace {

// The values put into the tail and what speed and difficulty must be after the load. The
// initialisers give pitch before yaw, while in the file yaw comes first, at 8, and pitch at 16.
struct TailCase {
    const char* name;
    float speed;
    std::int32_t difficulty;
    double pitch;
    double yaw;
    double factor;
    float heldSpeed;
    std::int32_t heldDifficulty;
};

class SaveTailTest : public SaveMgrTest, public ::testing::WithParamInterface<TailCase> {};

} // namespace

TEST_P(SaveTailTest, TailValuesAreHeldToTheirRange) {
    SaveMgr.Save("tail", 0, nullptr);
    std::string file = SaveFile("tail");
    const size_t tail = file.size() - SAVE_TAIL_BYTES;
    const TailCase& c = GetParam();
    std::memcpy(file.data() + tail + 8, &c.yaw, 8);
    std::memcpy(file.data() + tail + 16, &c.pitch, 8);
    std::memcpy(file.data() + tail + 80, &c.factor, 8);
    file.replace(tail + 88, 4, LittleEndian(c.difficulty));
    std::memcpy(file.data() + tail + 92, &c.speed, 4);
    // The header holds the difficulty as well, at byte 5. Both copies get the bad value, so a good
    // one cannot hide that the other was used unchecked.
    file.replace(5, 4, LittleEndian(c.difficulty)); // the header's difficulty too
    tree.Write("save/tail.sav", file);

    SaveMgr.Load("tail");

    // Odd values do not make the file damaged: the load must succeed and adjust them, and only
    // then do the checks below mean anything.
    ASSERT_EQ(SaveMgr.bContinuePrompt, 1);
    EXPECT_EQ(g_Settings.GlobalTimeSpeed, c.heldSpeed);
    EXPECT_EQ(g_Settings.Difficulty, c.heldDifficulty);
    // 6.3 lies just above a full turn of about 6.283 radians, so a yaw of 7.0 or 1e300 has to be
    // brought back. The comparison with isfinite also rules out NaN.
    EXPECT_TRUE(std::isfinite(Mouse.m_State.dYaw) && std::fabs(Mouse.m_State.dYaw) < 6.3);
    EXPECT_LE(std::fabs(Mouse.m_State.dPitch), MOUSE_PITCH_LIMIT);
    EXPECT_GT(Mouse.m_State.dFactor, 0.0);
    EXPECT_LE(Mouse.m_State.dFactor, 1.0);
}

// Speed is held between 0.01 and 10 and difficulty between 0 and 2: 0 gives 0.01, 1e30 gives 10,
// -1 gives 0 and 7 gives 2. NaN has no nearest limit, so the speed then becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Values, SaveTailTest,
    ::testing::Values(TailCase{"InRange", 0.5f, 2, 0.5, 1.0, 0.005, 0.5f, 2},
                      TailCase{"Zero", 0.0f, -1, 100.0, 1e300, 0.0, 0.01f, 0},
                      TailCase{"Negative", -3.0f, 7, -100.0, -1e9, -1.0, 0.01f, 2},
                      TailCase{"NotANumber", std::nanf(""), 1, std::nan(""), std::nan(""), std::nan(""), 1.0f, 1},
                      TailCase{"Huge", 1e30f, 1 << 30, 1e300, 7.0, 1e9, 10.0f, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The list ---

TEST_F(SaveMgrTest, TheListShowsThisVersionNewestFirstWithTheQuickSaveLast) {
    // Twelve entries go into the folder and six are listed. AutoSave, the name with a leading dot,
    // version 50, the header cut at 20 bytes, the directory and the text file are left out.
    tree.Write("save/older.sav", SaveHeaderBytes(SAVE_VERSION, "older", Time(2024, 1, 5, 9, 3, 7), 0));
    tree.Write("save/newer.sav", SaveHeaderBytes(SAVE_VERSION, "newer", Time(2024, 2, 1, 0, 0, 0), 2));
    tree.Write("save/_quick.sav", SaveHeaderBytes(SAVE_VERSION, "Quick save", Time(2025, 1, 1, 0, 0, 0)));
    tree.Write("save/middle.sav", SaveHeaderBytes(SAVE_VERSION, "middle", Time(2024, 1, 5, 9, 3, 8), 7));
    tree.Write("save/month13.sav", SaveHeaderBytes(SAVE_VERSION, "month 13", Time(2019, 13, 2, 1, 2, 3)));
    tree.Write("save/AutoSave.sav", SaveHeaderBytes(SAVE_VERSION, "auto", Time(2030, 1, 1, 0, 0, 0)));
    tree.Write("save/.hidden.sav", SaveHeaderBytes(SAVE_VERSION, "hidden", Time(2030, 1, 1, 0, 0, 0)));
    tree.Write("save/old.sav", SaveHeaderBytes(50, "old", Time(2030, 1, 1, 0, 0, 0)));
    tree.Write("save/cut.sav", SaveHeaderBytes(SAVE_VERSION, "cut", Time(2030, 1, 1, 0, 0, 0)).substr(0, 20));
    tree.Write("save/a_name_of_well_over_forty_characters_in_all.sav",
               SaveHeaderBytes(SAVE_VERSION, "a description of well over forty characters", Time(2020, 3, 1, 0, 0, 0)));
    std::filesystem::create_directories(tree.Path() / "save" / "folder.sav");
    tree.Write("save/notes.txt", "not a save");

    EXPECT_EQ(SaveMgr.RefreshFileList(), 6u);

    std::vector<std::string> names;
    for (const SaveFileEntry* e = SaveMgr.m_pFileList; e; e = e->pNext) names.push_back(e->szName);
    // "middle" is one second later than "older" and so comes before it. The quick save goes last
    // although its 2025 date is the newest. The long name is cut to 39 characters.
    EXPECT_EQ(names, (std::vector<std::string>{"newer", "middle", "older", "a_name_of_well_over_forty_characters_in",
                                               "month13", "_quick"}));
    const SaveFileEntry* month13 = SaveMgr.m_pFileList;
    while (month13 && std::strcmp(month13->szName, "month13") != 0) month13 = month13->pNext;
    ASSERT_NE(month13, nullptr);
    EXPECT_STREQ(month13->szDate, " 2, 2019; 1:02:03") << "a month outside 1..12 has no text";
    // Third in the order checked above. Its date text pads minutes and seconds to two digits but
    // not the day or the hour: 9:03:07.
    const SaveFileEntry* older = SaveMgr.m_pFileList->pNext->pNext;
    EXPECT_STREQ(older->szDate, "January 5, 2024; 9:03:07");
    EXPECT_STREQ(older->szDifficulty, "Easy");
    EXPECT_STREQ(older->szPath, "save\\older.sav");
    EXPECT_STREQ(older->szThumbnailPath, "save\\older.bmp");
    EXPECT_STREQ(SaveMgr.m_pFileList->szDifficulty, "Hard");
    // The list leaves the text empty for an unknown difficulty, whereas loading such a file would
    // hold the value to 2.
    EXPECT_STREQ(SaveMgr.m_pFileList->pNext->szDifficulty, "") << "difficulty 7 has no text";
    // The entry after "older" is the one with the long texts. Its 43-character description is cut
    // so that the terminator still fits in the field.
    EXPECT_EQ(std::strlen(older->pNext->szDescription), size_t(SAVE_ENTRY_TEXT_SIZE - 1));
    EXPECT_EQ(older->pPrev, SaveMgr.m_pFileList->pNext);
    EXPECT_TRUE(tree.Exists("save/old.sav")) << "unlisted files stay";
}

TEST_F(SaveMgrTest, NewerComparesTheDateAndTimeToTheSecond) {
    const SYSTEMTIME base = Time(2024, 5, 6, 7, 8, 9);
    // Equal times are not newer in either direction; the comparison is strict.
    EXPECT_FALSE(CSaveMgr::IsNewerSave(base, base));
    SYSTEMTIME ms = base;
    ms.wMilliseconds = 999;
    ms.wDayOfWeek = 3;
    EXPECT_FALSE(CSaveMgr::IsNewerSave(ms, base)) << "weekday and milliseconds are ignored";
    EXPECT_TRUE(CSaveMgr::IsNewerSave(Time(2024, 5, 6, 7, 8, 10), base));
    // January is below May and the 1st below the 6th, yet the later year decides. The fields must
    // be compared from the year down, stopping at the first that differs.
    EXPECT_TRUE(CSaveMgr::IsNewerSave(Time(2025, 1, 1, 0, 0, 0), base));
    // The same rule one step down: day 30 and hour 23 are larger than in the base, but April comes
    // before May.
    EXPECT_FALSE(CSaveMgr::IsNewerSave(Time(2024, 4, 30, 23, 59, 59), base));
}
