// The game controller: start-up, the orders of world entry, world exit and the frame,
// and the level frame counter's table, driven through real world starts and frames.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Settings.h"
#include "audio/SoundWave.h"
#include "characters/PathMgr.h"
#include "engine/BezierCamera.h"
#include "engine/GameAI.h"
#include "engine/WorldFixture.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "minigames/MiniGameMgr.h"
#include "player/Player.h"
#include "support/AudioFiles.h"

using namespace qvtest;

namespace {

// The world SetUp puts in szStartWorld, so Init queues it. It has a level script, music and path
// objects, which the frame table relies on.
const char* kFlowWorld = "worlds\\flow.w";
// Entering this world leaves no active level script, so its rows at frames 151 and 199 expect
// nothing.
const char* kBareWorld = "worlds\\bare.w";
// ProcessStartWorld accepts this name and the level frames still count. The table uses it to reach
// the title menu at frame 201, and TearDown uses it to leave whatever world a test entered.
const char* kNoWorld = "*";

// When a test body starts, Init has run and queued the flow world but nothing has been entered.
// Tests call EnterWorld themselves and then advance the level by whole frames, because what the
// controller does depends on dwLevelFrameCounter. The managers are globals shared between tests,
// so TearDown must put back whatever state a test can change.
class MainGameTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Copied before the start world is written below, so TearDown restores the settings as
        // they were before this fixture touched them.
        savedSettings = g_Settings;
        tree.CopyFrom(qvtest::Fixture("game/flow"));
        CreateNamedFiles(tree.Read("worlds/flow.w"));
        CreateNamedFiles(tree.Read("worlds/bare.w"));
        tree.Write("sounds/flow.wav", qvtest::ToneWav(22050, 1, 16, 100));
        tree.Write("music/flow.ogg", "ogg");
        tree.Write("music/MainTheme.ogg", "ogg");
        tree.Write("prefabs/special/marker.x", qvtest::kProbeMeshX);
        FocusMgr.m_bOnFocus = 1;
        EngineObject.bLevelStarted = 0;
        // Must come before Init, which queues the world named here.
        std::strcpy(g_Settings.szStartWorld, kFlowWorld);
        MainGame.Init();
    }

    void TearDown() override {
        // The world is left while the controller is still initialised; Release follows.
        Engine.ProcessStartWorld(kNoWorld);
        // The loading block closes at frame 200, so a test that stops earlier would leave it open
        // for the next one.
        Console.EndLoadingBlock();
        MainGame.Release();
        BezierCamera.Stop();
        Menu.m_bOn = 0;
        MiniGame.m_bActive = 0;
        Panel.WideScreen = Panel.bPanoramicScreen = 0;
        SaveMgr.bContinuePrompt = SaveMgr.bJustLoaded = MainGame.m_bEndGame = 0;
        Engine.bQuit = Engine.bScriptedCamera = 0;
        // A test that never enters the world leaves Init's request queued. Both the name and the
        // pending flag are reset so it cannot carry over.
        Engine.m_WorldToStart[0] = '\0';
        Engine.bStartWorldPending = 0;
        // Assigning a fresh PlayerState resets the game over flag, its reason and the controlled
        // hero together.
        g_PlayerState = PlayerState{};
        GameAI.ClearZmienne();
        GameAI.ClearScripts();
        FocusMgr.m_bOnFocus = 0;
        g_Settings = savedSettings;
        WorldTest::TearDown();
    }

    // The main loop's world start of what Init queued, or of the named world.
    static void EnterWorld(const char* world) { ASSERT_TRUE(Engine.ProcessStartWorld(world)); }

    // Runs the game's update without the engine objects', so things that ride paths stay put.
    // Unless a mode stops the count, Frames(n) straight after EnterWorld leaves the level counter
    // at n.
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) MainGame.Update();
    }

    // Frames as the main loop runs them: the engine's objects, then the game.
    static void EngineFrames(int count) {
        // A fixed step makes positions predictable: 12 frames are 0.6 s and 20 frames are one
        // second.
        Engine.fFrameTime = 0.05f;
        for (int i = 0; i < count; ++i) {
            EngineObject.Update();
            MainGame.Update();
        }
    }

    // The noted calls that are among the given ones, in the order they were made.
    static std::vector<std::string> CallsAmong(const std::vector<std::string>& names) {
        // Names must match a log entry in full, arguments included. The result follows the log's
        // order and keeps repeats, so comparing it with the list passed in checks presence, order
        // and number of calls at once.
        std::vector<std::string> calls;
        for (const std::string& call : g_CallLog)
            if (std::find(names.begin(), names.end(), call) != names.end()) calls.push_back(call);
        return calls;
    }

    // Trace lines written since the last call.
    std::vector<std::string> TakeTraces() {
        // The whole log is read again each time and the part already returned is skipped by its
        // length. This relies on the log only growing during a test, since substr throws if the
        // offset lies past the end.
        const std::string log = tree.Read("!techs.txt");
        std::istringstream lines(log.substr(tracesRead));
        tracesRead = log.size();
        std::vector<std::string> traces;
        // A final newline yields no extra empty entry: "a\nb\n" gives two lines.
        for (std::string line; std::getline(lines, line);) traces.push_back(line);
        return traces;
    }

    // Returns -1 when the variable does not exist, so a test expecting 0 also proves that the
    // script created it.
    static int IntVariable(const char* name) {
        strzmienne* z = GameAI.FindZmienna(name);
        return z ? z->iValue : -1;
    }

    GameSettings savedSettings{};
    // Offset into the trace log up to which lines were already taken. It starts at 0 in each test
    // because the framework builds a new fixture object for every one.
    size_t tracesRead = 0;
};

} // namespace

// --- Start-up and shutdown ---

TEST_F(MainGameTest, InitQueuesTheStartWorldUnlessTheGameStartsWithTheMenu) {
    // These checks read the result of the Init call made in SetUp.
    EXPECT_STREQ(Engine.m_WorldToStart, kFlowWorld);
    EXPECT_EQ(Engine.bStartWorldPending, 1);
    EXPECT_NE(GameAI.ScriptList(), nullptr) << "the AI scripts are read";
    for (const char* call : {"CPostacMgr::LoadDescriptions", "CObjective::Clear"})
        EXPECT_TRUE(Called(call)) << call;
    EXPECT_TRUE(tree.Exists("save/keys.cfg")) << "key bindings loaded, defaults written";

    // Emptied first because SetUp's Init already filled it; otherwise the old name would still be
    // there and the empty check below would say nothing about the second Init.
    Engine.m_WorldToStart[0] = '\0';
    g_Settings.StartMenu = true;
    MainGame.Init();
    EXPECT_STREQ(Engine.m_WorldToStart, "");
}

TEST_F(MainGameTest, AfterReleaseTheFrameDoesNothing) {
    EnterWorld(Engine.m_WorldToStart);
    Frames(3);
    g_CallLog.clear();
    // Frame 3 is far too early for the level to have started, so the flag is set by hand. The 0
    // expected later must then come from Release.
    Engine.bLevelStarted = 1;

    MainGame.Release();
    Frames(3);

    // Three frames ran before Release and three after. Release keeps the count and the later
    // frames do not move it, so it stays 3 and not 6.
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 3u);
    EXPECT_EQ(Engine.bLevelStarted, 0);
    EXPECT_EQ(CallsAmong({"CObjective::Reset", "CPostacMgr::FreeDescriptions"}),
              (std::vector<std::string>{"CObjective::Reset", "CPostacMgr::FreeDescriptions"}));
}

// --- World entry and exit ---

TEST_F(MainGameTest, PreLoadWorldSelectsTheLevelScriptOfTheWorld) {
    EnterWorld(Engine.m_WorldToStart);
    ASSERT_NE(GameAI.GetActiveScript(), nullptr);
    EXPECT_STREQ(GameAI.GetActiveScript()->szLevel, kFlowWorld);
    EXPECT_STREQ(Engine.szLevelTitle, "Flow title");

    // Goes straight from one world to the next, so the first world's script must not remain
    // selected when the new one has none.
    EnterWorld(kBareWorld);
    EXPECT_EQ(GameAI.GetActiveScript(), nullptr);
}

TEST_F(MainGameTest, EnteringAWorldCallsTheManagersInOrder) {
    tree.Write("sounds/weapons/b.wav", qvtest::ToneWav(22050, 1, 16, 100));
    tree.Write("sounds/weapons/A.wav", qvtest::ToneWav(22050, 1, 16, 100));
    tree.Write("sounds/weapons/.hidden.wav", qvtest::ToneWav(22050, 1, 16, 100));
    // Here folder.wav is a directory, so a scan that looked only at the extension would take it
    // for a sound.
    tree.Write("sounds/weapons/folder.wav/inner.wav", qvtest::ToneWav(22050, 1, 16, 100));
    tree.Write("sounds/weapons/notes.txt", "text");
    tree.Write("sounds/weapons/reload/r.wav", qvtest::ToneWav(22050, 1, 16, 100));
    tree.Write("sounds/hero/SERDUCHO.wav", qvtest::ToneWav(22050, 1, 16, 100));
    g_Settings.raporttechs = true;
    // Drops the lines written so far, leaving only those of the world entry for the comparison
    // below.
    TakeTraces();
    g_CallLog.clear();

    EnterWorld(Engine.m_WorldToStart);

    const std::vector<std::string> calls = {
        "CSecurityRespawner::OnEnterWorld",
        "CItemMgr::OnEnterWorld", "CPostacMgr::OnEnterWorld", "CPathMgr::OnEnterWorld",
        "CBronie::OnEnterWorld", "CPanel::OnEnterWorld", "CMenu::OnEnterWorld",
        "CObjective::OnEnterWorld"};
    // The same list is both filter and expectation, so a missing, repeated or misplaced call
    // fails.
    EXPECT_EQ(CallsAmong(calls), calls);
    // The level script's sound (the AI's world entry), the weapon sounds by name (no
    // folders or hidden files), then the rest.
    for (const char* sound : {"sounds\\flow.wav", "sounds\\weapons\\A.wav", "sounds\\weapons\\b.wav",
                              "sounds\\weapons\\reload\\r.wav", "sounds\\hero\\SERDUCHO.wav"})
        EXPECT_TRUE(SoundCache.IsInCache(sound)) << sound;
    // Five files count: flow, A, b, r and SERDUCHO. The hidden file, the one inside folder.wav and
    // the text file would each have shown up as a sixth entry.
    EXPECT_EQ(SoundCache.UsedEntries(), 5);

    std::vector<std::string> befores;
    for (const std::string& line : TakeTraces())
        if (line.rfind("Before ", 0) == 0 && line.find(".OnEnterWorld") != std::string::npos)
            befores.push_back(line);
    // The traces name 19 entry steps where the call log above checks eight, so the places of
    // Dialogue, Player, SaveMgr and others are fixed here. A step added to world entry with such a
    // trace line needs its place in this list.
    const std::vector<std::string> traces = {"Before SecurityRespawner.OnEnterWorld",
                                             "Before Dialogue.OnEnterWorld",
                                             "Before MiniGame.OnEnterWorld",
                                             "Before OBE.OnEnterWorld",
                                             "Before FX.OnEnterWorld",
                                             "Before GameAI.OnEnterWorld",
                                             "Before ItemMgr.OnEnterWorld",
                                             "Before PostacMgr.OnEnterWorld",
                                             "Before PathMgr.OnEnterWorld",
                                             "Before Bronie.OnEnterWorld",
                                             "Before Player.OnEnterWorld",
                                             "Before Panel.OnEnterWorld",
                                             "Before Menu.OnEnterWorld",
                                             "Before Objective.OnEnterWorld",
                                             "Before WeaponAim.OnEnterWorld",
                                             "Before SaveMgr.OnEnterWorld",
                                             "Before HeroShouts.OnEnterWorld",
                                             "Before CutScene.OnEnterWorld",
                                             "Before Strzelanie.OnEnterWorld"};
    EXPECT_EQ(befores, traces);
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 0u);
    EXPECT_EQ(SaveMgr.dwFramesSinceLoad, 0u);
    EXPECT_FALSE(GameAI.IsSet("Ziz_captured"));
}

TEST_F(MainGameTest, LeavingAWorldCallsTheManagersInOrder) {
    EnterWorld(Engine.m_WorldToStart);
    // Goes past frame 200, where loading ends, so the exit starts from a fully started level with
    // level_started set.
    Frames(300);
    // Started after the frames because a running Bezier camera cuts the frame short. Like the
    // flags set below, it gives the exit something to undo, so the zeros checked later are not
    // just starting values.
    BezierCamera.Start("up_a");
    ASSERT_EQ(BezierCamera.bActive, 1);
    GameAI.SetZmienna("Ziz_captured", nullptr);
    SaveMgr.bJustLoaded = 1;
    SaveMgr.bCheckpointRequested = SaveMgr.bContinuePrompt = 1;
    MainGame.m_bEndGame = 1;
    g_CallLog.clear();

    // Called directly instead of through a world change, so no world entry follows that could
    // reset the same state.
    MainGame.OnExitWorld();

    // CPathMgr appears twice: its OnExitWorld comes early, while Clear comes only after CPostacMgr
    // has left the world.
    const std::vector<std::string> calls = {"CObjective::OnExitWorld",
                                            "CPathMgr::OnExitWorld",
                                            "CMenu::OnExitWorld",
                                            "CPostacMgr::OnExitWorld",     "CPathMgr::Clear",
                                            "CBronie::OnExitWorld",        "CItemMgr::OnExitWorld",
                                            "CPanel::OnExitWorld",
                                            "CSecurityRespawner::OnExitWorld"};
    EXPECT_EQ(CallsAmong(calls), calls);
    EXPECT_EQ(BezierCamera.bActive, 0);
    EXPECT_EQ(Engine.FindObject("Bezier camera", false), nullptr);
    EXPECT_FALSE(GameAI.IsSet("level_started")) << "the AI's variables are cleared";
    EXPECT_NE(GameAI.FindZmienna("level_started"), nullptr) << "and kept";
    // The counter stood at 300 before the exit.
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 0u);
    EXPECT_EQ(SaveMgr.bJustLoaded, 0);
    EXPECT_EQ(SaveMgr.bCheckpointRequested, 0) << "a waiting checkpoint is dropped";
    EXPECT_EQ(SaveMgr.bContinuePrompt, 0);
    EXPECT_EQ(MainGame.m_bEndGame, 0);
}

// --- The level frame counter ---

namespace {

// One row of the table: enter a world, run to just before the given frame, then check what that
// single frame does. An empty calls list is a check too, as it means none of kFrameCalls may be
// made.
struct FrameCase {
    const char* name;
    const char* world;
    DWORD frame;
    std::vector<std::string> calls; // the controller's noted calls on that frame
    bool (*happened)();             // false before the frame, true after it (null: nothing to see)
    bool justLoaded;
    bool validPathFile;
};

// The calls the frame table can make.
const std::vector<std::string> kFrameCalls = {"CPathMgr::CreatePathFor area",
                                              "CPathMgr::SavePaths",
                                              "CPathMgr::LoadPaths",
                                              "CPathMgr::DeleteHelperObject",
                                              "music music\\flow.ogg",
                                              "music music\\MainTheme.ogg",
                                              "CPanel::ResetEffects",
                                              "CMenu::On title"};

HOBJECT Named(const char* name) {
    return Engine.FindObject(name, false);
}

// Building paths uses up the generator "area" as well as the helper. "kept" is the control object
// that shows the clean-up did not delete everything.
bool PathsBuiltFromGenerators() {
    return !Named("area") && !Named("helper") && Named("kept");
}

// With paths read from the file, "area" stays and the helper still goes; this is what tells the
// two rows for frame 60 apart.
bool OnlyGeneratorMeshesDeleted() {
    return Named("area") && !Named("helper");
}

bool SelfDeleteObjectsGone() {
    return !Named("self_delete") && Named("kept");
}

// Equal to 1 only just after the first run of the script's blocks. Being false after frame 150 and
// true after 151 pins that first run to frame 151.
bool BlocksRanOnce() {
    strzmienne* z = GameAI.FindZmienna("ai_frames");
    return z && z->iValue == 1;
}

bool LevelStartActionsRan() {
    return GameAI.IsSet("level_started");
}

// Requires the closed loading block and both level flags, the engine's and the engine object's,
// since one frame has to change all three.
bool LoadingEndedAndLevelStarted() {
    return !Console.IsLoadingBlockOpen() && Engine.bLevelStarted && EngineObject.bLevelStarted;
}

// Used without a world, where the flag is still off after frame 200 and goes on at 201 together
// with the title menu.
bool LevelStarted() {
    return Engine.bLevelStarted;
}

// The test framework finds this overload through the type's namespace and prints the row's name in
// failure messages instead of raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameTableTest : public MainGameTest, public testing::WithParamInterface<FrameCase> {};

} // namespace

TEST_P(FrameTableTest, TheFrameDoesItsStep) {
    const FrameCase& c = GetParam();
    EnterWorld(c.world);
    // Set between world entry and the first frame, so it is in place when frame 60 decides whether
    // to touch the paths.
    SaveMgr.bJustLoaded = c.justLoaded;
    // Written after entry because the checksum is asked of the world just entered. With a matching
    // checksum, frame 60 reads the paths instead of building them.
    if (c.validPathFile) tree.Write("worlds/flow.w.pth", std::to_string(PathMgr.WorldChecksum()) + "\n");
    // Stops one frame short: for frame 60 this runs 59 updates, and the single update below is the
    // 60th.
    Frames(int(c.frame) - 1);
    if (c.happened) {
        // Without this check, an effect that came too early would pass as the work of the tested
        // frame.
        EXPECT_FALSE(c.happened()) << "before the frame";
    }
    g_CallLog.clear();
    // Copies the text, because the tested frame may overwrite the controller's own buffer.
    const std::string musicBefore = MainGame.szCurrentMusic;

    Frames(1);

    EXPECT_EQ(MainGame.dwLevelFrameCounter, c.frame);
    std::vector<std::string> calls = CallsAmong(kFrameCalls);
    // Music is recognised by a changed track name, so a track already current does not count. It
    // is appended last, which is why music stands at the end of a row's expected calls.
    if (MainGame.szCurrentMusic[0] && musicBefore != MainGame.szCurrentMusic)
        calls.push_back(std::string("music ") + MainGame.szCurrentMusic);
    EXPECT_EQ(calls, c.calls);
    if (c.happened) {
        EXPECT_TRUE(c.happened());
    }
}

// Rows that expect a step are paired with rows where it must not happen, such as frame 201 with
// and without a world. The last argument turns row names into test names, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTableTest,
    testing::Values(
        FrameCase{"WorldPathsBuiltAt60",
                  kFlowWorld,
                  60,
                  {"CPathMgr::CreatePathFor area", "CPathMgr::SavePaths"},
                  PathsBuiltFromGenerators,
                  false,
                  false},
        FrameCase{"WorldPathFileReadAt60",
                  kFlowWorld,
                  60,
                  {"CPathMgr::LoadPaths"},
                  OnlyGeneratorMeshesDeleted,
                  false,
                  true},
        FrameCase{"JustLoadedKeepsPathsAt60", kFlowWorld, 60, {}, nullptr, true, false},
        FrameCase{"WorldSelfDeleteAt100", kFlowWorld, 100, {}, SelfDeleteObjectsGone, false, false},
        FrameCase{"WorldMusicAndAIAt151",
                  kFlowWorld,
                  151,
                  {"music music\\flow.ogg"},
                  BlocksRanOnce,
                  false,
                  false},
        FrameCase{"WorldLevelStartAt199", kFlowWorld, 199, {}, LevelStartActionsRan, false, false},
        FrameCase{"WorldLoadingEndsAt200",
                  kFlowWorld,
                  200,
                  {"CPanel::ResetEffects", "CPathMgr::DeleteHelperObject"},
                  LoadingEndedAndLevelStarted,
                  false,
                  false},
        FrameCase{"WorldNothingAt201", kFlowWorld, 201, {}, nullptr, false, false},
        FrameCase{"NoWorldNothingAt60", kNoWorld, 60, {}, nullptr, false, false},
        FrameCase{"NoWorldNoMusicAt151", kNoWorld, 151, {}, nullptr, false, false},
        FrameCase{"NoWorldNothingAt199", kNoWorld, 199, {}, nullptr, false, false},
        FrameCase{"NoWorldLoadingEndsAt200",
                  kNoWorld,
                  200,
                  {"CPathMgr::DeleteHelperObject"},
                  nullptr,
                  false,
                  false},
        FrameCase{"NoWorldTitleMenuAt201",
                  kNoWorld,
                  201,
                  {"CMenu::On title", "music music\\MainTheme.ogg"},
                  LevelStarted,
                  false,
                  false},
        FrameCase{"NoLevelStartNothingAt199", kBareWorld, 199, {}, nullptr, false, false},
        FrameCase{"NoLevelScriptNoMusicAt151", kBareWorld, 151, {}, nullptr, false, false}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(MainGameTest, AWorldWithoutPathsSaysSoAtFrame60) {
    EnterWorld(Engine.m_WorldToStart);
    // Discards earlier console text, so the message found below was written during these 60
    // frames.
    TakeConsole();
    Frames(60);
    EXPECT_NE(TakeConsole().find("Nie ma sciezek!"), std::string::npos);
}

// --- The frame ---

namespace {

// One row of the mode table: the frames before the given one run normally, then the mode is
// switched on for a single update whose trace lines must equal the tail exactly.
struct ModeCase {
    const char* name;
    DWORD frame;                   // the level frame the update would make
    // A plain function pointer, so the lambdas in the table cannot capture and can change only
    // global state.
    void (*enter)();               // switches the mode on
    std::vector<std::string> tail; // the controller's trace lines after "CMainGame::Update"
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The lines around the counter step. The test looks for the last of them in a row's tail to decide
// whether the counter should have moved.
const std::vector<std::string> kCounted = {"Przed MiniGame", "Przed SprawdzLicznik", "po SprawdzLicznik"};
const std::vector<std::string> kCoC = {"po PostProcess.SetCoCSize"};
// Expected from frame 151 on, not at 150, and only while the game is in progress.
const std::vector<std::string> kHeroAndAI = {"Before Player.Update", "Before Gameai.Update"};
const std::vector<std::string> kManagers = {"Before Strzelanie.Update",
                                            "Before postacmgr.Update",
                                            "Before ItemMgr.Update",
                                            "Before Bronie.Update",
                                            "Before FX.Update",
                                            "Before Dialogue.Update",
                                            "Before Objective.Update",
                                            "Before WeaponAim.Update",
                                            "Before HeroShouts.Update",
                                            "Before Opady.Update",
                                            "Before SecurityRespawner.Update",
                                            "Before SaveMgr.Update"};
// Despite the name, these are missing when the menu, a mini game, the continue prompt, the end of
// the game or the Bezier camera cuts the frame short. They do run when the game is not in
// progress.
const std::vector<std::string> kAlways = {"Before Bronie.UpdateVisibility", "Before panel.Update",
                                          "Before RigidBodySimulation.Update", "exiting CMainGame::Update"};
// The lines the mode test compares; others are ignored, so a new controller trace must be added
// here to be checked. It must stay below the lists it joins, since these globals are initialised
// in order of definition.
const std::vector<std::string> kControllerTraces =
    Join({{"Przed Menu.Update()"}, kCounted, kCoC, kHeroAndAI, kManagers, kAlways});

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameModeTest : public MainGameTest, public testing::WithParamInterface<ModeCase> {};

} // namespace

TEST_P(FrameModeTest, OnlyTheModesStepsRun) {
    const ModeCase& c = GetParam();
    EnterWorld(Engine.m_WorldToStart);
    Frames(int(c.frame) - 1);
    // Switched on only now, because the menu or a mini game would have stopped the counter before
    // the wanted frame.
    c.enter();
    g_Settings.raporttechs = true;
    // Tracing was just turned on, and anything already in the log is dropped, so the next read
    // holds the tested frame.
    TakeTraces();

    Frames(1);

    const std::vector<std::string> traces = TakeTraces();
    auto first = std::find(traces.begin(), traces.end(), "CMainGame::Update");
    ASSERT_NE(first, traces.end());
    std::vector<std::string> steps;
    // Collects the lines after the update's opening trace and drops those of other code, keeping
    // their order.
    for (auto it = first + 1; it != traces.end(); ++it)
        if (std::find(kControllerTraces.begin(), kControllerTraces.end(), *it) != kControllerTraces.end())
            steps.push_back(*it);
    EXPECT_EQ(steps, c.tail);
    // The expected count follows from the row itself. For frame 151 the menu row stays at 150,
    // while the continue prompt, whose tail holds the counter lines, reaches 151.
    const bool counts = std::find(c.tail.begin(), c.tail.end(), "po SprawdzLicznik") != c.tail.end();
    EXPECT_EQ(MainGame.dwLevelFrameCounter, counts ? c.frame : c.frame - 1) << "the counter stands still";
}

// The rows for 150 and 151 differ only in the hero and AI steps, which fixes the frame where those
// begin. With no game in progress the managers drop out as well.
INSTANTIATE_TEST_SUITE_P(
    Modes, FrameModeTest,
    testing::Values(
        ModeCase{"Menu", 151, [] { Menu.m_bOn = 1; }, {"Przed Menu.Update()"}},
        ModeCase{"MiniGame", 151, [] { MiniGame.m_bActive = 1; }, {"Przed MiniGame"}},
        ModeCase{"ContinuePrompt", 151, [] { SaveMgr.bContinuePrompt = 1; }, kCounted},
        ModeCase{"EndGame", 151, [] { MainGame.m_bEndGame = 1; }, kCounted},
        ModeCase{"BezierCamera", 151, [] { BezierCamera.Start("up_a"); }, kCounted},
        ModeCase{"NormalBeforeTheHeroMoves", 150, [] {}, Join({kCounted, kCoC, kManagers, kAlways})},
        ModeCase{"NormalFromFrame151", 151, [] {}, Join({kCounted, kCoC, kHeroAndAI, kManagers, kAlways})},
        ModeCase{"GameNotRunning", 151, [] { g_Settings.bGameInProgress = false; },
                 Join({kCounted, kCoC, kAlways})}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(MainGameTest, QuitEndsTheProgramBeforeAnyOtherUpdate) {
    EnterWorld(Engine.m_WorldToStart);
    Frames(10);
    GameAI.SetZmienna("quit", nullptr);

    Frames(1);

    EXPECT_EQ(Engine.bQuit, 1);
    // The eleventh update sees the variable and stops before the counter step, so the count stays
    // at 10.
    EXPECT_EQ(MainGame.dwLevelFrameCounter, 10u);
}

TEST_F(MainGameTest, GodModeGoesWhenTheSecondHeroIsControlled) {
    EnterWorld(Engine.m_WorldToStart);
    g_Settings.God = g_Settings.DebugPerformance = true;
    // A frame with the first hero comes first, to show that the change of hero clears the flags
    // and not just any update.
    Frames(1);
    EXPECT_TRUE(g_Settings.God) << "the first hero keeps it";

    g_PlayerState.m_bHero = 0;
    Frames(1);
    EXPECT_FALSE(g_Settings.God);
    EXPECT_FALSE(g_Settings.DebugPerformance);
}

TEST_F(MainGameTest, ZizCapturedEndsTheGame) {
    EnterWorld(Engine.m_WorldToStart);
    Frames(5);
    // Five ordinary frames must not end the game, so the game over below comes from the variable.
    EXPECT_EQ(g_PlayerState.m_bGameOver, 0);
    GameAI.SetZmienna("Ziz_captured", nullptr);
    MiniGame.m_bActive = 0;
    Frames(1);
    EXPECT_EQ(g_PlayerState.m_bGameOver, 1);
    EXPECT_EQ(g_PlayerState.m_dwGameOverReason, 2u);
    EXPECT_FALSE(GameAI.IsSet("Ziz_captured")) << "cleared with the game over";
}

TEST_F(MainGameTest, TheMouseSettlesAfterACinematicView) {
    EnterWorld(Engine.m_WorldToStart);
    Frames(10);
    // The ten frames above may already have moved the counter, so the next check is relative to
    // this value.
    const DWORD before = MainGame.dwMouseSettleCounter;
    Panel.WideScreen = 1;
    Frames(3);
    EXPECT_EQ(MainGame.dwMouseSettleCounter, before + 3) << "counts on while the view is cinematic";

    Panel.WideScreen = 0;
    Frames(1);
    // The frame that finds the view ended sets the counter to 0 without also counting itself, so
    // two more frames give exactly 2.
    EXPECT_EQ(MainGame.dwMouseSettleCounter, 0u) << "restarts when it ends";
    Frames(2);
    EXPECT_EQ(MainGame.dwMouseSettleCounter, 2u);
}

// The lift rides its path from the first frame; the AI counts its trips only from
// frame 151, when the level script's blocks first run.
TEST_F(MainGameTest, RidersMoveFromTheStartAndTheAIJoinsAtFrame151) {
    EnterWorld(Engine.m_WorldToStart);
    HOBJECT lift = Engine.FindObject("lift", false);
    ASSERT_NE(lift, nullptr);
    ASSERT_FLOAT_EQ(lift->vPos.y, 0.0f);

    // Needs EngineFrames, because the lift is moved by the engine objects' update and not by the
    // game's.
    EngineFrames(12);
    EXPECT_NEAR(lift->vPos.y, 60.0f, 1.0f) << "half way up after 0.6 s at 100 units a second";
    // 12 and 138 frames make 150, the last frame before the blocks run. The zeros below also show
    // that both variables already exist, as a missing one would read -1.
    EngineFrames(138);
    EXPECT_EQ(IntVariable("ai_frames"), 0);
    EXPECT_EQ(IntVariable("lift_trips"), 0) << "three trips up before frame 151 go uncounted";

    EngineFrames(250);
    EXPECT_EQ(IntVariable("ai_frames"), 250);
    // The lift rises 120 units in 24 frames and a round trip takes 48, so it is up at frames 24,
    // 72 and 120, then at 168 and every 48 after. The run ends at frame 400, before the next
    // arrival at 408, which leaves five. Likewise ai_frames is 400 less the first 150.
    EXPECT_EQ(IntVariable("lift_trips"), 5) << "up at frames 168, 216, 264, 312 and 360";
    EXPECT_TRUE(GameAI.IsSet("level_started"));
}
