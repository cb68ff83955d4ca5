/*
 * Tests how AI level scripts are read into blocks of steps and how those steps then run. Each test
 * puts script text into the temporary tree, has the AI read it and enters a world, which picks the
 * active script. Blocks are then run either by the per-frame update or directly by name, and the
 * outcome is read from script variables, the console text or the managers a command reaches.
 * Variables outlive a run, so a test that repeats a block has to unset the block's marker first.
 * Entering a world must come after reading the scripts, and activating the AI after entering.
 */
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "audio/SoundMgr.h"
#include "audio/SoundWave.h"
#include "engine/AIFixture.h"
#include "engine/Camera.h"
#include "engine/EngineObject.h"
#include "game/CutScene.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "player/Player.h"
#include "support/AudioFiles.h"

using qvtest::AITest;

namespace {

// The same name stands in the level line that LoadScript writes, so entering this world selects
// the inline script.
constexpr const char* kTestWorld = "worlds\\test.w";

// The item a step holds, as its script line would name it.
std::string Describe(const strakcje& s) {
    std::string text;
    auto add = [&text](const std::string& item) { text += (text.empty() ? "" : " + ") + item; };
    // Items come out in the fixed order of these tests, not in script order. A step holding both a
    // set and a subtitle0 therefore reads "set after_subtitle + subtitle0 >S01", although the
    // subtitle line opened the step.
    if (s.szIfSet[0]) add(std::string("if_set ") + s.szIfSet);
    if (s.szIfNotSet[0]) add(std::string("if_not_set ") + s.szIfNotSet);
    if (s.szSet[0]) add(std::string("set ") + s.szSet);
    if (s.szInc[0]) add("inc " + std::to_string(s.iIncAmount) + " " + s.szInc);
    if (s.szDec[0]) add("dec " + std::to_string(s.iDecAmount) + " " + s.szDec);
    if (s.szPrint[0]) add(std::string("print ") + s.szPrint);
    if (s.szAttachObject[0]) add(std::string("attach_object ") + s.szAttachObject);
    // A distance of zero counts as no condition, and the fraction is cut off, so 500.0 is shown as
    // 500.
    if (s.fIfMeshCloser != 0.0f) add("if_mesh_blizej_niz " + std::to_string(int(s.fIfMeshCloser)));
    if (s.szStoredItem[0]) add(std::string(s.szStoredItem) + " " + s.szStoredValue);
    return text.empty() ? "(empty)" : text;
}

// A plain copy of one script block, so that whole chains can be compared with literal lists and a
// mismatch names the block.
struct Block {
    std::string name;
    std::string flags; // o once, e editor
    std::vector<std::string> steps;
};

// Flattens a script's two-way linked structure: next leads from one block header to the following
// one, pNextStep from a step to the next step of the same block. The header is itself the first
// step, so the inner loop starts at it. The script must not be null.
std::vector<Block> BlocksOf(const strai* script) {
    std::vector<Block> blocks;
    for (const strakcje* header = script->pAkcje; header; header = header->next) {
        // A header without a name is left out of the result, so expected lists contain named
        // blocks alone.
        if (!header->szName[0]) continue;
        Block block{header->szName, std::string(header->bOnce ? "o" : "") + (header->bEditor ? "e" : ""), {}};
        for (const strakcje* step = header; step; step = step->pNextStep)
            block.steps.push_back(Describe(*step));
        blocks.push_back(block);
    }
    return blocks;
}

// Needs an active script. The comparison is case-sensitive, unlike RunActionByName, and with
// duplicate names the first in the list is returned, which is the one read last.
const strakcje* FindBlock(const char* name) {
    for (const strakcje* s = GameAI.GetActiveScript()->pAkcje; s; s = s->next)
        if (std::strcmp(s->szName, name) == 0) return s;
    return nullptr;
}

} // namespace

// Adds the two ways to bring in a script, from a fixture folder or from inline text, to the AI
// fixture. Both end in EnterWorld, so a test body starts with an active AI at the first frame on
// which Update runs blocks.
class AIScriptTest : public AITest {
protected:
    // Copies a fixture tree, reads its scripts and enters the test world.
    void LoadFixture(const char* name) {
        tree.CopyFrom(qvtest::Fixture(std::string("ai/") + name));
        // Reading has to come before EnterWorld, because selection looks among the scripts already
        // loaded.
        GameAI.Init();
        EnterWorld(kTestWorld);
    }

    // The level line is added here, so the text starts with declarations or the first action. Line
    // numbers in any report are one higher than in the text passed.
    void LoadScript(const std::string& text) {
        tree.Write("scripts/ai/inline.txt", "level worlds\\test.w\n" + text);
        GameAI.Init();
        EnterWorld(kTestWorld);
    }

    // OnEnterWorld leaves the AI inactive, so Activate must follow it. Frame 150 is the first at
    // which Update runs blocks; at 149 it still does nothing.
    static void EnterWorld(const char* world) {
        std::strcpy(Engine.szCurrentWorld, world);
        GameAI.SelectLevelScript();
        GameAI.OnEnterWorld();
        GameAI.Activate();
        MainGame.dwLevelFrameCounter = 150;
    }

    // Runs the named block once, as an object's action would.
    static void Run(const char* block) { GameAI.RunActionByName(block); }

    // Runs each named block in turn and checks whether it got as far as setting "<name>_ran".
    static void ExpectRan(std::initializer_list<std::pair<const char*, bool>> blocks) {
        // The marker variable is not cleared here. A block expected not to run must not have its
        // marker left over from an earlier run, or the check fails for the wrong reason.
        for (auto [block, ran] : blocks) {
            Run(block);
            EXPECT_EQ(GameAI.IsSet((std::string(block) + "_ran").c_str()), ran) << block;
        }
    }
};

TEST_F(AIScriptTest, LevelSettingsAndDeclarationsAreRead) {
    LoadFixture("chains");
    const strai* script = GameAI.GetActiveScript();
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->szLevel, "worlds\\test.w");
    EXPECT_STREQ(script->szLoadingScreen, "misc\\loading\\loading2.bmp");
    EXPECT_STREQ(script->szLevelTitle, "Demo title");
    EXPECT_STREQ(script->szLevelMusic, "music\\demo.ogg");
    EXPECT_STREQ(script->szShootingDisplay, "range_display");
    EXPECT_FLOAT_EQ(script->fLightPowerMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(script->fSightMultiplier, 0.5f);
    EXPECT_EQ(script->bEasy, 1);
    EXPECT_EQ(script->bClearWeapons, 1);
    EXPECT_EQ(script->bRain, 0);

    // "bool" skips a name that exists; "int" and "counter" declare it again.
    std::vector<std::string> variables;
    for (const strzmienne* z = GameAI.VariableList(); z; z = z->next)
        variables.push_back(std::string(z->szName) + ":" + std::to_string(z->dwKind));
    // The comparison is ordered and keeps duplicates: score appears twice because the second
    // declaration added a new entry instead of reusing the first.
    EXPECT_EQ(variables, (std::vector<std::string>{"wait:1", "score:2", "score:2", "c:0", "a:0"}));

    // Selecting the script hands its level, title and light factor on.
    EXPECT_STREQ(g_Settings.szStartWorld, "worlds\\test.w");
    EXPECT_STREQ(g_Settings.szLevelScript, "Demo title");
    EXPECT_STREQ(Engine.szLevelTitle, "Demo title");
    EXPECT_FLOAT_EQ(g_Settings.LightPowerMultiplier, 1.5f);
    EXPECT_EQ(g_PlayerState.m_bHero, 1);
    EXPECT_NE(tree.Read("!console.txt").find("Brak markera CStrzelanie"), std::string::npos)
        << "the range display is looked up by name; this world has no range_display";
}

TEST_F(AIScriptTest, BlocksAreChainsOfOneStepPerItemNewestBlockFirst) {
    LoadFixture("chains");
    // Listed from the end of the script file to its start, so four_lines, last here, is the block
    // read first.
    const std::vector<Block> expected = {
        {"marked", "e", {"print three"}},
        {"second", "", {"print two"}},
        {"first", "o", {"print one"}},
        // subtitle0 keeps its step open for the next item.
        {"subtitles", "", {"set after_subtitle + subtitle0 >S01", "if_not_set a", "print subtitles done"}},
        {"editor_only", "e", {"set editor_ran"}},
        {"once_block", "o", {"set once_ran", "inc 5 score", "inc 1 score", "dec 2 score"}},
        {"four_lines", "", {"if_set a", "set b", "if_set c", "set d"}},
    };
    const std::vector<Block> blocks = BlocksOf(GameAI.GetActiveScript());
    // The loop indexes both lists by the expected size, so a shorter result must stop the test
    // here.
    ASSERT_EQ(blocks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(blocks[i].name, expected[i].name);
        EXPECT_EQ(blocks[i].flags, expected[i].flags) << expected[i].name;
        EXPECT_EQ(blocks[i].steps, expected[i].steps) << expected[i].name;
    }
}

TEST_F(AIScriptTest, ConditionsGuardOnlyTheItemsAfterThem) {
    LoadFixture("chains");
    strakcje* fourLines = const_cast<strakcje*>(FindBlock("four_lines"));
    GameAI.SetZmienna("a", nullptr);
    // With a set and c unset, the chain passes if_set a, sets b and stops at if_set c. Stopping at
    // a condition makes the whole call return false, yet what ran before it stays done.
    EXPECT_FALSE(GameAI.ExecuteAction(fourLines));
    EXPECT_TRUE(GameAI.IsSet("b"));
    EXPECT_FALSE(GameAI.IsSet("d"));

    GameAI.Update();
    EXPECT_EQ(fourLines->bDone, 0); // ended false: runs again next frame
    GameAI.SetZmienna("c", nullptr);
    // Now both conditions hold, so the chain reaches its end and returns true, which is what lets
    // Update mark the block done.
    GameAI.Update();
    EXPECT_TRUE(GameAI.IsSet("d"));
    EXPECT_EQ(fourLines->bDone, 1);
}

TEST_F(AIScriptTest, UpdateRunsBlocksInReverseFileOrderFromFrame150) {
    LoadFixture("chains");
    MainGame.dwLevelFrameCounter = 149;
    TakeConsole();
    GameAI.Update();
    EXPECT_EQ(TakeConsole(), "");

    MainGame.dwLevelFrameCounter = 150;
    GameAI.Update();
    // Editor blocks do not run; "subtitles" stops at its condition once a is set.
    EXPECT_EQ(TakeConsole(), "two\none\nsubtitles done\n");
    EXPECT_FALSE(GameAI.IsSet("editor_ran"));
    EXPECT_TRUE(GameAI.IsSet("once_ran"));
    EXPECT_EQ(GameAI.FindZmienna("score")->iValue, 4); // 5 + 1 - 2

    GameAI.SetZmienna("a", nullptr);
    // Cleared so that a second run of once_block would show. Only second prints again: first and
    // once_block are done, and subtitles stops at if_not_set a.
    GameAI.UnsetZmienna("once_ran", nullptr);
    GameAI.Update();
    EXPECT_EQ(TakeConsole(), "two\n"); // once-blocks that ended true are done
    EXPECT_FALSE(GameAI.IsSet("once_ran"));
}

TEST_F(AIScriptTest, InactiveAIOrWorldWithoutScriptRunsNothing) {
    LoadFixture("chains");
    GameAI.OnEnterWorld(); // leaves the AI inactive until the game controller says
    TakeConsole();
    GameAI.Update();
    EXPECT_EQ(TakeConsole(), "");

    // No script names this world, so the active script becomes null. Both Update and a run by name
    // must cope with that.
    EnterWorld("worlds\\other.w");
    EXPECT_EQ(GameAI.GetActiveScript(), nullptr);
    GameAI.Update();
    Run("second");
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(AIScriptTest, RunActionByNameRunsEveryNamedBlockFromFrame12AndKeepsDoneFlags) {
    LoadFixture("chains");
    // Runs by name have their own threshold, frame 12, far below the 150 of Update. The upper-case
    // name also shows that the lookup ignores case, and the editor flag does not hold back a run
    // by name.
    MainGame.dwLevelFrameCounter = 11;
    Run("EDITOR_ONLY");
    EXPECT_FALSE(GameAI.IsSet("editor_ran"));
    MainGame.dwLevelFrameCounter = 12;
    Run("EDITOR_ONLY");
    EXPECT_TRUE(GameAI.IsSet("editor_ran"));

    strakcje* once = const_cast<strakcje*>(FindBlock("once_block"));
    // Set by hand to show that a run by name neither obeys the done flag nor clears it.
    once->bDone = 1;
    Run("once_block");
    EXPECT_TRUE(GameAI.IsSet("once_ran"));
    EXPECT_EQ(once->bDone, 1);
    // There is nothing to compare: the test only has to get past a null name.
    GameAI.RunActionByName(nullptr);
}

TEST_F(AIScriptTest, IncrementsNeedAnExistingInteger) {
    LoadScript("int points\naction add\ninc 5 points\ninc points\ninc missing\ninc 3 flag\ndec 10 points\n");
    GameAI.SetZmienna("flag", nullptr);
    Run("add");
    // From 0: plus 5, plus 1 for the inc without an amount, minus 10 gives -4. The inc of an
    // undeclared name must not create it.
    EXPECT_EQ(GameAI.FindZmienna("points")->iValue, -4);
    EXPECT_EQ(GameAI.FindZmienna("missing"), nullptr);
    EXPECT_EQ(GameAI.FindZmienna("flag")->iValue, 0); // a bool is not counted
}

TEST_F(AIScriptTest, NumberConditionsAreTestsOnlyWhenTheirValueIsPresent) {
    LoadScript("int n\ncounter clock\n"
               "action zero\nif_int_greater 0 n\nset zero_ran\n"
               "action greater\nif_int_greater 2 n\nset greater_ran\n"
               "action less\nif_int_less 2 n\nset less_ran\n"
               "action timed\nif_counter_greater 2 clock\nset timed_ran\n"
               "action no_counter\nif_counter_greater 2 nothing\nset no_counter_ran\n");
    // With n at -5, "greater than 0" would fail as a real test, so zero_ran proves that a
    // threshold of 0 counts as no condition. Against 2 the comparisons are real: greater fails and
    // less passes.
    GameAI.FindZmienna("n")->iValue = -5;
    // A missing counter is no test.
    ExpectRan({{"zero", true}, {"greater", false}, {"less", true}, {"no_counter", true}});

    // Starts well above the limit of 2, so timed would run on the first frame if setting the
    // counter did not restart it.
    GameAI.FindZmienna("clock")->fCounter = 7.0f;
    GameAI.SetZmienna("clock", nullptr); // restarts it
    // 39 frames of 0.05 make 1.95 seconds, just short of 2; two more make 2.05. Frame 40 would
    // land on 2.00 itself, where rounding decides, so it is not checked.
    RunFrames(39, 0.05f);
    EXPECT_FALSE(GameAI.IsSet("timed_ran"));
    RunFrames(2, 0.05f);
    EXPECT_TRUE(GameAI.IsSet("timed_ran"));
}

TEST_F(AIScriptTest, CharacterConditionsFollowTheCharacterTable) {
    LoadScript("action dead\nif_dead guard\nset dead_ran\n"
               "action weapon\nif_lost_primary_weapon guard\nset weapon_ran\n"
               "action near\nif_gracz_blizej_niz 500 guard\nset near_ran\n"
               "action far\nif_gracz_dalej_niz 500 guard\nset far_ran\n"
               "action never\nif_seen_by_hostile\nset never_ran\n");
    // One row sets the state of two characters of the same name in a lower and a higher slot. The
    // second is never a ghost.
    struct Case {
        const char* what;
        BYTE firstDead, firstGhost, secondDead;
        bool passes;
    };
    // Slots in order: a dead namesake passes, a living non-ghost fails, ghosts are passed over.
    const Case cases[] = {
        {"dead first", 1, 0, 0, true},
        {"living first", 0, 0, 1, false},
        {"ghost, then dead", 0, 1, 1, true},
        {"ghost, then living", 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        // Slots 3 and 9 are reused in every pass and AddCharacter does not clear the state flags,
        // so all varied ones are assigned again below. The two spellings must both match the
        // script's "guard".
        strPostac* first = AddCharacter(3, "Guard");
        strPostac* second = AddCharacter(9, "guard");
        first->bDead = c.firstDead;
        first->bGhost = c.firstGhost;
        second->bDead = c.secondDead;
        // Without this, the marker from the first passing case would make the following failing
        // case look as if it had passed.
        GameAI.UnsetZmienna("dead_ran", nullptr);
        SCOPED_TRACE(c.what);
        ExpectRan({{"dead", c.passes}});
    }

    // Slot 3 still carries the ghost flag of the last case. The weapon and distance conditions
    // read it all the same, unlike if_dead, which passes over ghosts.
    strPostac* guard = &PostacMgr.m_Postacie[3];
    guard->bDead = 0;
    guard->bDisarmed = 1;
    guard->fDistToHero = 300.0f;
    ExpectRan({{"weapon", true}, {"near", true}, {"far", false}});
    guard->fDistToHero = 0.5f; // a distance of 1 or less is no test
    // far_ran is still unset because the run at 300 failed, so it needs no clearing. At 0.5 a real
    // "farther than 500" test would fail; here it is skipped and the block goes on.
    ExpectRan({{"far", true}, {"never", false}});
}

TEST_F(AIScriptTest, ObjectConditionsMeasureFromTheCameraAndReadTheHitTable) {
    LoadScript("action near\nif_mesh_blizej_niz 100 crate\nset near_ran\n"
               "action far\nif_mesh_dalej_niz 100 crate\nset far_ran\n"
               "action hit\nif_hit crate\nset hit_ran\n");
    HOBJECT crate = Add(OT_MESH);
    EEngine::SetObjectName(crate, "crate");
    Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // 60 units from the camera at the origin, so inside the limit of 100 that both distance
    // conditions use.
    const D3DXVECTOR3 near(0.0f, 0.0f, 60.0f);
    EEngine::SetObjectPosition(crate, &near, false);
    ExpectRan({{"near", true}, {"far", false}, {"hit", false}});
    // Registered with a capital letter, so the lookup by "crate" must ignore case.
    GameAI.RegisterHit("Crate");
    ExpectRan({{"hit", true}});
    Engine.DeleteObject(crate);
    GameAI.UnsetZmienna("near_ran", nullptr);
    ExpectRan({{"near", false}}); // a missing object fails
}

TEST_F(AIScriptTest, CommandsReachTheManagersTheyName) {
    // The order matters: each "*" stop precedes the start it must not undo, the kill precedes
    // setfaza so that the guard is dead by then, and startlevel comes last but one so that the
    // final set shows whether the block went on.
    LoadScript("action go\n"
               "music *\nmusic music\\demo.ogg\nsound sounds\\beep.wav\nambient_sound *\n"
               "ambient_sound sounds\\hum.wav\ncutscene intro\nobject_action door1\nkill_object crate1\n"
               "kill_character guard\nsetfaza patrol guard\nstop_dialogue guard\nstop_dialogue nobody\n"
               "attach_object crate1 door1 handle\nattach_object nothing door1 handle\n"
               "set_anim crate1 wave\nset_anim nobody wave\n"
               "startlevel worlds\\next.w\nset after_start\n");
    HOBJECT door = Add(OT_MESH);
    EEngine::SetObjectName(door, "door1");
    GiveEmptyAction(door);
    HOBJECT crate = Add(OT_MESH);
    EEngine::SetObjectName(crate, "crate1");
    GiveEmptyDeath(crate);
    strPostac* guard = AddCharacter(0, "guard");
    guard->pModel = Add(OT_SKINMESH);
    // AddCharacter shares one static description among all characters, so a phase added to that
    // one would remain for later tests. This guard gets a description of its own.
    guard->pDsc = PostacMgr.AllocDescription();
    strFaza* patrol = PostacMgr.AddFaza(guard->pDsc);
    std::strcpy(patrol->szName, "patrol");
    // Not a real sound file: loading fails with a console error, but the name is still kept as the
    // current music.
    tree.Write("music/demo.ogg", "ogg");
    tree.Write("sounds/beep.wav", qvtest::ToneWav(22050, 1, 16, 2205));
    // The first phase does not exist, so the cutscene command shows itself by the "Nie ma fazy
    // startowej!" message.
    tree.Write("scripts/cutscenes/intro.txt", "scene intro\nfirst_phase missing\n");
    CutScene.LoadScripts();
    tree.Write("scripts/dialogues/talk.txt", "dialogue talk\nactor0 D01\n");
    Dialogue.LoadDialogues();
    Dialogue.StartDialogueWithActors("talk", PostacMgr.FindCharacterByName("guard", true), nullptr, nullptr);
    ASSERT_TRUE(Dialogue.m_ActiveDialogues[0].bActive);
    qvtest::LoopbackSound sound;
    g_CallLog.clear();
    // Drops what the set-up printed, because the text is later compared as a whole.
    TakeConsole();
    Run("go");
    CutScene.FreeScripts();
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive) << "stop_dialogue guard";
    Dialogue.FreeAll();

    EXPECT_STREQ(MainGame.szCurrentMusic, "music\\demo.ogg");
    MainGame.PlayMusic(nullptr);
    // Only the beep has a record: the hum is merely queued as the ambient sound.
    ASSERT_EQ(SoundMgr.CountSounds(), 1);
    EXPECT_STREQ(SoundMgr.m_pSounds->szFileName, "sounds\\beep.wav");
    EXPECT_TRUE(SoundMgr.m_pSounds->bAutoDelete);
    EXPECT_TRUE(guard->bDead) << "kill_character guard";
    EXPECT_NE(guard->pActFaza, patrol) << "setfaza passes over the dead guard";
    // Only after the phase comparison above, since patrol belongs to the guard's description.
    PostacMgr.FreeDescriptions();
    // The bare test body has no death clip: the kill says so, naming the clip it drew.
    std::string console = TakeConsole();
    const std::string noClip = "guard - brak animacji \"ginie_0";
    const size_t line = console.find(noClip);
    ASSERT_NE(line, std::string::npos) << console;
    // Removes the whole line with its line end. With the line starting at 10 and its end at 40, 31
    // characters go, from 10 to 40.
    console.erase(line, console.find('\n', line) + 1 - line);
    // The messages follow the script's order: the unreadable music, the cutscene without a first
    // phase, the unknown dialogue partner, the unknown object to attach, then set_anim on a plain
    // mesh and on a missing object.
    EXPECT_EQ(console, " \nERROR in CSoundMgr::Music_Play(): loading failed...\nMusic File: music\\demo.ogg\n \n"
                       "Nie ma fazy startowej!\n"
                       "Nie ma postaci do zatrzymania dialogu: nobody\n"
                       "Nie znaleziono obiektu do attachowania!\n"
                       "Object to set anim crate1 is NOT a skinmesh!\n"
                       "Object to set anim nobody NOT found!\n");
    EXPECT_STREQ(EngineObject.szAmbientQueued, "sounds\\hum.wav"); // after the stop
    EXPECT_FLOAT_EQ(EngineObject.fAmbientTargetVolume, 1.0f);
    EXPECT_TRUE(door->bHasRun);
    EXPECT_TRUE(crate->bDead);
    // No world was entered, so the link waits for world entry.
    ASSERT_NE(crate->pPendingLinkParent, nullptr);
    EXPECT_STREQ(crate->pPendingLinkParent, "door1");
    EXPECT_STREQ(crate->pPendingLinkSocket, "handle");
    EXPECT_STREQ(Engine.m_WorldToStart, "worlds\\next.w");
    EXPECT_FALSE(GameAI.IsSet("after_start")); // a world start ends the block
}

TEST_F(AIScriptTest, KillAndDeleteEmAllSpareGhostsExclusionsAndFarCharacters) {
    LoadScript("action kill\nkill_em_all\naction remove\ndelete_them_all\n");
    // The table stores a pointer to this local, so it has to stay alive through both runs below.
    strFaza excludedPhase{};
    excludedPhase.bImmortal = 1;
    // Slot 0 is the one valid victim. Each other slot differs from it by one reason to be spared:
    // distance, ghost, fake hero, immortal phase, or being dead already.
    AddCharacter(0, "near")->fDistToTarget = 100.0f;
    AddCharacter(1, "far")->fDistToTarget = 3000.0f;
    AddCharacter(2, "ghost")->bGhost = 1;
    AddCharacter(3, "excluded")->bFakeHero = 1;
    AddCharacter(4, "in_phase")->pActFaza = &excludedPhase;
    AddCharacter(5, "dead")->bDead = 1;
    g_CallLog.clear();
    Run("kill");
    // Slot 5 was dead before the command, so it is expected dead along with slot 0.
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(PostacMgr.m_Postacie[slot].bDead, slot == 0 || slot == 5) << slot;

    Run("remove");
    std::vector<std::string> removed;
    for (const strPostac& c : PostacMgr.m_Postacie)
        if (c.bDeleteMe) removed.push_back(c.szName);
    // The distance of 3000 that saved "far" from the kill does not save it from removal. "near" is
    // absent because the first command has killed it.
    EXPECT_EQ(removed, (std::vector<std::string>{"far"})) << "the dead are not living targets";
}

TEST_F(AIScriptTest, EnteringAWorldPreloadsTheScriptsSounds) {
    tree.Write("sounds/alarm.wav", qvtest::ToneWav(22050, 1, 16, 100));
    tree.Write("music/theme.wav", qvtest::ToneWav(22050, 1, 16, 100));
    LoadScript("action a\nmusic music\\theme.wav\naction b\nmusic *music.wav\nsound sounds\\alarm.wav\n"
               "action c\nmusic music\\demo.ogg\n");
    // The world is entered a second time here, LoadScript having done so once, and the count must
    // still be 2. Neither the name beginning with "*" nor the ogg file adds an entry.
    GameAI.OnEnterWorld();
    EXPECT_EQ(SoundCache.UsedEntries(), 2);
    EXPECT_TRUE(SoundCache.IsInCache("sounds\\alarm.wav"));
    EXPECT_TRUE(SoundCache.IsInCache("music\\theme.wav"));
    // The fixtures' TearDown does not empty this cache, so the test does it itself.
    SoundCache.FreeAll();
}

TEST_F(AIScriptTest, TheScriptReadLastWinsAndHiddenFilesAndFoldersAreSkipped) {
    LoadFixture("two");
    ASSERT_NE(GameAI.GetActiveScript(), nullptr);
    EXPECT_STREQ(GameAI.GetActiveScript()->szLevelTitle, "Second");
    int scripts = 0;
    for (const strai* s = GameAI.ScriptList(); s; s = s->next) ++scripts;
    EXPECT_EQ(scripts, 2);

    // Once-blocks of one name within a script are reported when a script is selected.
    TakeConsole();
    // LoadFixture has already selected the script once and printed the same report. Taking the
    // console first and selecting again isolates a single report.
    GameAI.SelectLevelScript();
    EXPECT_EQ(TakeConsole(), "Swiat: worlds\\test.w\nPorownuje greet z greet\n *** Identyczne!\n");
}

TEST_F(AIScriptTest, BadScriptsAreReportedAndReadOnWithoutCrashing) {
    LoadFixture("bad");
    const std::string console = TakeConsole();
    const char* prefix = "ERROR in GameAI.cpp: scripts\\ai\\bad.txt line ";
    for (const char* report :
         {"2: unknown keyword frobnicate", "5: missing value after set",
          "6: missing value after attach_object", "7: line too long, cut at 510 characters",
          "9: line begins with a blank, ignored", "10: missing value after inc",
          "11: missing value after if_mesh_blizej_niz"})
        EXPECT_NE(console.find(std::string(prefix) + report + "\n"), std::string::npos) << report;

    const std::vector<Block> blocks = BlocksOf(GameAI.GetActiveScript());
    ASSERT_EQ(blocks.size(), 1u);
    // The overlong line is cut at 510 characters when read, but the step keeps only 63 of its
    // text.
    const std::string longText(63, 'A');
    // A bad line can still leave a step: set and inc without a value give empty ones, while
    // attach_object and if_mesh_blizej_niz keep the part they were given.
    EXPECT_EQ(blocks[0].steps,
              (std::vector<std::string>{"(empty)", "attach_object only_one", "print " + longText,
                                        "set after_long", "(empty)", "if_mesh_blizej_niz 500"}));
    // The chain above contains no set of smuggled or before_any_block, so running it must leave
    // both unset.
    Run("broken");
    EXPECT_FALSE(GameAI.IsSet("smuggled"));
    EXPECT_FALSE(GameAI.IsSet("before_any_block"));
}

TEST_F(AIScriptTest, TheDemoScriptReadsCleanlyAndStartsTheLiftWhenTheCrateDies) {
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
    // Empties the console so that an ERROR found after Init can only come from reading the demo
    // scripts.
    TakeConsole();
    GameAI.Init();
    EXPECT_EQ(TakeConsole().find("ERROR"), std::string::npos);
    EnterWorld(kTestWorld);
    ASSERT_NE(GameAI.GetActiveScript(), nullptr);
    EXPECT_STREQ(GameAI.GetActiveScript()->szLevelMusic, "music\\demo.ogg");
    HOBJECT lift = Add(OT_MESH);
    EEngine::SetObjectName(lift, "lift1");
    GiveEmptyAction(lift);

    // A first update with crate1_dead unset shows that the lift waits for the variable rather than
    // starting with the level.
    GameAI.Update();
    EXPECT_FALSE(lift->bHasRun);
    GameAI.SetZmienna("crate1_dead", nullptr);
    GameAI.Update();
    EXPECT_TRUE(lift->bHasRun);
    // One update for each arrival at the top, so the counter has to stand at exactly 3 after the
    // loop.
    for (int trip = 0; trip < 3; ++trip) {
        GameAI.SetZmienna("lift_up", nullptr); // as the lift's top node does
        GameAI.Update();
    }
    EXPECT_EQ(GameAI.FindZmienna("lift_trips")->iValue, 3);
    GameAI.Update(); // the report's block comes later in the file, so it runs earlier: next frame
    EXPECT_NE(TakeConsole().find("The lift has been up three times.\n"), std::string::npos);
}
