// Dialogues and hero dialogues from real script folders, spoken through the real sound
// manager (OpenAL Soft's loopback device, which plays only as far as a test renders),
// and the hero remark timers.
#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "audio/SoundWave.h"
#include "characters/PostacMgr.h"
#include "engine/AIFixture.h"
#include "engine/Camera.h"
#include "engine/WorldFixture.h"
#include "engine/WorldMgr.h"
#include "game/Dialogue.h"
#include "game/Panel.h"
#include "game/SubtitleLog.h"
#include "game/HeroShouts.h"
#include "platform/dsound/dsound.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "support/AudioFiles.h"

using namespace qvtest;

namespace {

// Runs the global dialogue system from written scripts to audible voices, and checks which line is
// spoken, by whom, how loudly and what follows the last one. A start picks a line and begins its
// voice at once; each later update looks at whether that voice has finished and then moves on,
// pauses or ends the dialogue. Sound time advances only when a test renders it, so rendering and
// updating together step a dialogue forward. Active slots point at world objects, characters and
// loaded scripts, so dialogues have to be ended before any of those are removed.
constexpr int kVoiceFrames = 2205; // 0.1 s at 22,050 Hz

// Fixture with a small set of scripts, texts and voice files, one speaking object and one door
// whose action shows whether a dialogue ran its end action.
class DialogueTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        Panel.m_DrawLog.clear();
        Panel.m_bRecordDraws = true;
        // The last dialogue here is far_talk, which matters to the next file: its opening volume
        // line comes before any dialogue of its own and therefore lands on far_talk. A dialogue
        // added after it would receive that volume instead.
        tree.Write("scripts/dialogues/demo.txt",
                   "dialogue demo_talk\nactor0 D01\nactor1 D02\nactor0 D03\non_end_action door2\n"
                   "dialogue one_random\nrandom\nactor0 R01\n"
                   "dialogue two_random\nrandom\nactor0 R01\nactor0 D01\n"
                   "dialogue far_talk\nrange 100\nactor0 D01\nactor0 D02\n");
        tree.Write("scripts/dialogues/later.txt", "volume 0.5\ndialogue silent\nvolume 0\nactor0 D01\n");
        // HD02 has trailing blanks on purpose. They must be trimmed, or neither the line's id nor
        // its voice file would match.
        tree.Write("scripts/hero_dialogues/hero.txt", "hero_dialogue hd_start\nhero0 HD01\nhero1 HD02  \n"
                                                      "on_end_action door2\n");
        tree.Write("scripts/text_keys.txt", ">D01 Stop there.\n>D02 Who goes?\n>D03 Move on.\n>HD01 Here.\n");
        for (const char* id : {"D01", "D02", "D03", "HD01", "HD02"})
            tree.Write(std::string("voices/Other/") + id + ".wav", ToneWav(22050, 1, 16, kVoiceFrames));
        // Kept out of the folder used for the other voices, so the line is heard only if more than
        // one folder is searched.
        tree.Write("voices/Rovu/R01.wav", ToneWav(22050, 1, 16, kVoiceFrames));
        TextMgr.Init();
        // Comes after the files are written, because entering the world reads the scripts.
        Dialogue.OnEnterWorld();
        Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        guard = Add(OT_MESH);
        EEngine::SetObjectName(guard, "guard1");
        // Set by hand, as the distance that the volume of an object's voice is worked out from.
        guard->fCameraDistance = 100.0f;
        door = Add(OT_MESH);
        EEngine::SetObjectName(door, "door2");
        // With an action to run, the door's bHasRun tells whether the end action was carried out.
        GiveEmptyAction(door);
        g_CallLog.clear();
        TakeConsole();
    }

    void TearDown() override {
        // Ends the dialogues first; their slots hold pointers to the characters cleared two lines
        // further on.
        Dialogue.OnExitWorld();
        TextMgr.Free();
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        Panel.m_bRecordDraws = false;
        AITest::TearDown();
    }

    // Plays the current voices to their end, then runs one dialogue frame.
    static void FinishVoicesAndUpdate(float seconds = 0.02f) {
        // 8,820 frames are 0.2 s at 44,100 Hz, twice the length of the 0.1 s voices, so a voice
        // started before this call has ended. The frame time is separate from it and drives just
        // the dialogue's own timers.
        qvplat::test::RenderSound(44100 / 5);
        Engine.fFrameTime = seconds;
        Dialogue.Update();
    }

    // A character as the character manager keeps it: eyes 96 above its feet, its
    // distance from the camera (at the origin) refreshed.
    static strPostac* Character(int slot, const char* name, const D3DXVECTOR3& at) {
        // Fills a slot of the global character table in place. Slots are not cleared here, so a
        // second use of the same slot within a test keeps the flags set before.
        strPostac& c = PostacMgr.m_Postacie[slot];
        c.bUsed = 1;
        std::snprintf(c.szName, sizeof c.szName, "%s", name);
        c.vPos = at;
        c.vEyePos = at + D3DXVECTOR3(0.0f, 96.0f, 0.0f);
        // The length of the position equals the distance because SetUp puts the camera at the
        // origin. It is computed once; a test that moves the character has to refresh it.
        c.fDistToCamera = D3DXVec3Length(&at);
        return &c;
    }

    static bool Noted(const std::string& call) {
        return std::find(g_CallLog.begin(), g_CallLog.end(), call) != g_CallLog.end();
    }

    // Gives an empty string when the slot has no line, so tests can compare ids without checking
    // for null first.
    static const char* LineOf(int slot) {
        const strDialogueLine* line = Dialogue.m_ActiveDialogues[slot].pLine;
        return line ? line->szId : "";
    }

    LoopbackSound sound;
    HOBJECT guard = nullptr;
    HOBJECT door = nullptr;
};

TEST_F(DialogueTest, TheGuardSpeaksItsLinesInOrderAndTheEndActionRunsOnlyWhenTheyRunOut) {
    Dialogue.StartDialogue("demo_talk", guard);
    ASSERT_TRUE(Dialogue.m_ActiveDialogues[0].bActive);
    std::vector<std::string> spoken = {LineOf(0)};
    const strSound* voice = Dialogue.m_ActiveDialogues[0].pVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(voice->szFileName, "voices\\Other\\D01.wav");
    EXPECT_TRUE(voice->bVoice);
    // This dialogue sets no range, so the factor falls in a straight line over 2600 units: at
    // distance 100 it is 2500 / 2600, about 0.96.
    EXPECT_FLOAT_EQ(voice->fVolumeFactor, (2600.0f - 100.0f) / 2600.0f);

    // No sound is rendered before this update, so the voice has not advanced and the line must
    // stay.
    Engine.fFrameTime = 0.02f;
    Dialogue.Update();
    EXPECT_STREQ(LineOf(0), "D01") << "the line goes on while its voice plays";
    // Two steps lead to D02 and D03. The door is checked after both, so an end action that runs
    // too early is caught before the last step.
    for (int i = 0; i < 2; ++i) {
        FinishVoicesAndUpdate();
        spoken.push_back(LineOf(0));
        EXPECT_FALSE(door->bHasRun) << "lines are left";
    }
    FinishVoicesAndUpdate();
    EXPECT_EQ(spoken, (std::vector<std::string>{"D01", "D02", "D03"}));
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    EXPECT_TRUE(door->bHasRun) << "on_end_action";
    for (const char* text : {"Stop there.", "Who goes?", "Move on."}) EXPECT_TRUE(SubtitleShown(text)) << text;
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "every voice deleted";
}

TEST_F(DialogueTest, StopsWithoutEndEffectsAndRefusalsPrintTheirLines) {
    Dialogue.StartDialogue("demo_talk", guard);
    Dialogue.StartDialogue("demo_talk", guard);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[1].bActive) << "a second start on the object replaces the first";
    Dialogue.StopDialogueOfObject(guard, false);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    EXPECT_FALSE(door->bHasRun);

    // All slots are free again at this point. Seven speakers produce exactly one refusal, so six
    // dialogues can be active at once.
    for (int i = 0; i < 7; ++i) {
        HOBJECT speaker = Add(OT_MESH);
        Dialogue.StartDialogue("demo_talk", speaker);
    }
    Dialogue.StartDialogue("X", guard);
    // Every slot is taken here, yet the expected line is the one about the volume, so the volume
    // is checked before a free slot is looked for.
    Dialogue.StartDialogue("silent", guard);
    Dialogue.StartHeroDialogue("X");
    EXPECT_EQ(TakeConsole(), "MAX_ACTIVE_DIALOGUES used!\nDialogue X NOT found!\n"
                             "Error! Dialogue Volume must be positive!\nDialogue X NOT found!\n");
    Dialogue.StopAll();
    for (const strActiveDialogue& slot : Dialogue.m_ActiveDialogues) EXPECT_FALSE(slot.bActive);
    EXPECT_FALSE(door->bHasRun);
    EXPECT_EQ(SoundMgr.CountSounds(), 0);

    const strDialogue* first = Dialogue.FindDialogue("far_talk");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->fVolume, 0.5f) << "a file's lines before its first dialogue change the one read last";
}

// A dialogue without lines holds its slot until the next pass releases it. A character
// speaks in one dialogue at a time: a new one stops the old without its end effects,
// and stopping by character runs them only when the caller asks.
TEST_F(DialogueTest, EmptyDialoguesAreReleasedAndACharacterTalksInOneAtATime) {
    tree.Write("scripts/dialogues/empty.txt", "dialogue empty\n");
    tree.Write("scripts/hero_dialogues/empty.txt", "hero_dialogue hero_empty\n");
    // Dropping the scripts and entering the world again is what makes the two files just written
    // known.
    Dialogue.FreeAll();
    Dialogue.OnEnterWorld();
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    strPostac* a1 = Character(1, "cook", D3DXVECTOR3(0, 0, 200));
    Dialogue.StartDialogue("empty", guard);
    Dialogue.StartDialogueWithActors("empty", a0, nullptr, nullptr);
    Dialogue.StartHeroDialogue("hero_empty");
    EXPECT_EQ(TakeConsole(), "Dialog empty nie ma linii!\nDialog empty nie ma linii!\nHeroDialog hero_empty nie ma linii!\n");
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[0].bActive && Dialogue.m_ActiveDialogues[1].bActive);
    // This pass releases the two ordinary dialogues but leaves the hero's slot alone; that one
    // waits for the full update below.
    Dialogue.UpdateSoundsAndListeners();
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive || Dialogue.m_ActiveDialogues[1].bActive);
    EXPECT_TRUE(Dialogue.m_ActiveHeroDialogue.bActive);
    FinishVoicesAndUpdate();
    EXPECT_FALSE(Dialogue.m_ActiveHeroDialogue.bActive);

    Dialogue.StartDialogueWithActors("demo_talk", a0, a1, nullptr);
    // The cook is still the second actor of the first dialogue, so this start must stop that one
    // first. The new dialogue then takes the freed slot 0.
    Dialogue.StartDialogueWithActors("far_talk", a1, nullptr, nullptr);
    EXPECT_EQ(Dialogue.m_ActiveDialogues[0].pDialogue, Dialogue.FindDialogue("far_talk"));
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[1].bActive) << "the cook's first dialogue stopped";
    EXPECT_FALSE(door->bHasRun);
    Dialogue.StartDialogueWithActors("demo_talk", a0, nullptr, nullptr);
    // The guard is no actor of far_talk, so only slot 0 may end. The guard's dialogue sits in slot
    // 1 and is ended separately below.
    Dialogue.StopDialogueOfCharacter(a1, false);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[1].bActive) << "the guard's own dialogue goes on";
    Dialogue.StopDialogueOfCharacter(a0, true);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[1].bActive);
    EXPECT_TRUE(door->bHasRun) << "the caller asked for the end effects";
}

TEST_F(DialogueTest, AOneLineRandomDialogueFindsNoNewLineAfter48Draws) {
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    strPostac* a2 = Character(1, "cook", D3DXVECTOR3(0, 0, 200));
    // A fixed seed makes the draws of lines and speakers the same on every run.
    qvplat::SeedRand(7);
    Dialogue.StartDialogueWithActors("ONE_RANDOM", a0, nullptr, a2);
    ASSERT_STREQ(LineOf(0), "R01");
    EXPECT_STREQ(Dialogue.m_ActiveDialogues[0].pVoice->szFileName, "voices\\Rovu\\R01.wav");
    EXPECT_EQ(Dialogue.m_ActiveDialogues[0].pLine->iSpeaker, 0) << "with actors 0 and 2, n = 2: actor 2 never speaks";
    FinishVoicesAndUpdate();
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[0].bActive) << "the 3 s pause between random lines";
    // 149 frames of 0.02 s are 2.98 s, just short of the 3 s pause. The 0.05 s step below carries
    // it past the end, where the new line is drawn; the sole line was just spoken, so no draw can
    // succeed.
    for (int frame = 0; frame < 149; ++frame) FinishVoicesAndUpdate(0.02f);
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[0].bActive);
    TakeConsole();
    FinishVoicesAndUpdate(0.05f);
    EXPECT_EQ(TakeConsole(), "FATAL: NIE znaleziono nowej linii!\n");
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
}

TEST_F(DialogueTest, VoicesOutOfRangePlayAtTheirFloorWithoutText) {
    // Distance equals range, so the linear factor is (100 - 100) / 100 = 0. The character further
    // on stands at 150, beyond the range, and gets the floor of 0.001. In both cases a voice is
    // still created, which keeps the dialogue's timing independent of whether it can be heard.
    guard->fCameraDistance = 100.0f; // the range of far_talk
    Dialogue.StartDialogue("far_talk", guard);
    ASSERT_NE(Dialogue.m_ActiveDialogues[0].pVoice, nullptr);
    EXPECT_FLOAT_EQ(Dialogue.m_ActiveDialogues[0].pVoice->fVolumeFactor, 0.0f);
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 150));
    Dialogue.StartDialogueWithActors("far_talk", a0, nullptr, nullptr);
    ASSERT_NE(Dialogue.m_ActiveDialogues[1].pVoice, nullptr);
    EXPECT_FLOAT_EQ(Dialogue.m_ActiveDialogues[1].pVoice->fVolumeFactor, 0.001f);
    EXPECT_FALSE(SubtitleShown("Stop there."));

    // The character is still speaking in slot 1 when it is marked dead. The refused start must
    // therefore end the old dialogue as well as not begin another.
    a0->bDead = 1;
    Dialogue.StartDialogueWithActors("far_talk", a0, nullptr, nullptr);
    EXPECT_EQ(TakeConsole(), "Dialogue halted - guard is dead!\n");
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[1].bActive) << "its dialogue stopped and none started";
}

// Matches a label by its owner's address, so a label over another character does not count,
// whatever its text.
static bool HasLabel(const strPostac* character) {
    return std::any_of(std::begin(Panel.m_Labels), std::end(Panel.m_Labels),
                       [character](const CPanel::Label& label) { return label.pOwner == character; });
}

// Between characters the speaker talks from its eyes with a label over it while the
// listeners look at it; its talking mark and label go when its line ends. A speaker who
// starts walking ends the dialogue without its end action.
TEST_F(DialogueTest, ASpeakerTalksFromItsEyesAndAWalkingSpeakerEndsTheDialogue) {
    strPostac* guardChar = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    strPostac* cook = Character(1, "cook", D3DXVECTOR3(0, 0, 300));
    Dialogue.StartDialogueWithActors("demo_talk", guardChar, cook, nullptr);
    const strSound* voice = Dialogue.m_ActiveDialogues[0].pVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->b3D);
    EXPECT_FLOAT_EQ(voice->vPosition.y, 96.0f) << "at the eyes";
    EXPECT_FLOAT_EQ(voice->fVolumeFactor, (2600.0f - 100.0f) / 2600.0f);
    EXPECT_TRUE(guardChar->bTalking);
    EXPECT_TRUE(HasLabel(guardChar));
    EXPECT_FALSE(guardChar->bLookAt) << "the speaker looks at nobody";
    EXPECT_TRUE(cook->bLookAt);
    // Compared exactly and not within a tolerance: the listener's target has to be a plain copy of
    // the speaker's eye position.
    EXPECT_EQ(cook->vLookAtPoint, guardChar->vEyePos) << "the listener looks at the speaker's eyes";

    FinishVoicesAndUpdate();
    ASSERT_STREQ(LineOf(0), "D02");
    EXPECT_FALSE(guardChar->bTalking);
    EXPECT_FALSE(HasLabel(guardChar));
    EXPECT_TRUE(cook->bTalking);
    // Marks the cook as walking along a path. D03 is still to come, so the dialogue can end here
    // only because of the walk and not because its lines ran out.
    cook->bOnBezier = 1;
    FinishVoicesAndUpdate();
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    EXPECT_FALSE(cook->bTalking);
    EXPECT_FALSE(HasLabel(cook));
    EXPECT_FALSE(door->bHasRun) << "stopped, not finished";
}

// The hero's marker character speaks in 2D at full volume with subtitle lines, also
// beyond the dialogue's range, and keeps its face.
TEST_F(DialogueTest, TheHerosMarkerSpeaksIn2DWithSubtitlesAtAnyDistance) {
    // Five times the range of far_talk, where any other character would have been reduced to the
    // floor volume and lost its text.
    strPostac* hero = Character(0, "fake_hero", D3DXVECTOR3(0, 0, 500));
    hero->bFakeHero = 1;
    Dialogue.StartDialogueWithActors("far_talk", hero, nullptr, nullptr);
    const strSound* voice = Dialogue.m_ActiveDialogues[0].pVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->b3D);
    EXPECT_FLOAT_EQ(voice->fVolumeFactor, 1.0f);
    EXPECT_TRUE(SubtitleShown("Stop there."));
    EXPECT_FALSE(HasLabel(hero));
    EXPECT_FALSE(hero->bTalking);
}

// In a random dialogue with actors 0 and 2 only, the second line cannot go to another
// speaker (actor 1 is absent, actor 0 just spoke): it is spoken by actor 0.
TEST_F(DialogueTest, AFailedSpeakerDrawSpeaksAsActor0) {
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    strPostac* a2 = Character(1, "cook", D3DXVECTOR3(0, 0, 200));
    qvplat::SeedRand(3);
    Dialogue.StartDialogueWithActors("two_random", a0, nullptr, a2);
    // Lines are told apart by address; the pointer stays good because the scripts are not reloaded
    // during the test.
    const strDialogueLine* first = Dialogue.m_ActiveDialogues[0].pLine;
    ASSERT_NE(first, nullptr);
    FinishVoicesAndUpdate();
    // Steps through the pause until the line changes. 151 frames of 0.02 s are 3.02 s, enough for
    // the 3 s pause, and the bound keeps a dialogue that never moves on from hanging the test.
    for (int frame = 0; frame < 151 && Dialogue.m_ActiveDialogues[0].pLine == first; ++frame)
        FinishVoicesAndUpdate(0.02f);
    const strDialogueLine* second = Dialogue.m_ActiveDialogues[0].pLine;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->iSpeaker, 0);
    EXPECT_TRUE(a0->bTalking);
    EXPECT_FALSE(a2->bTalking);
    // The actors stand at z 100 and z 200, so the voice's position shows who it comes from
    // independently of the speaker index.
    EXPECT_FLOAT_EQ(Dialogue.m_ActiveDialogues[0].pVoice->vPosition.z, 100.0f) << "from actor 0";
}

// A character's own voice file: the folders in the order Rovu, Dazar, Other; with
// variants each character keeps one take by its slot, except for the single-take lines.
TEST_F(DialogueTest, VoiceFilesAreFoundInTheirFoldersWithOneTakePerCharacter) {
    // Ten frames of sound are enough, since these files are only looked up and not played.
    for (const char* file : {"voices/Dazar/V01.wav", "voices/Other/V01.wav", "voices/Dazar/V01a.wav",
                             "voices/Dazar/V01b.wav", "voices/Rovu/V02.wav", "voices/Rovu/V02a.wav",
                             "voices/Rovu/S101T01.wav", "voices/Rovu/S101T01a.wav"})
        tree.Write(file, ToneWav(22050, 1, 16, 10));
    struct Case {
        int slot; // -1: no character
        const char* label;
        bool variants;
        const char* file;
    };
    // The take is the slot modulo the number of takes. V01 has three in Dazar, namely plain, a and
    // b: slot 0 gets the plain file, 4 % 3 = 1 gets a and 5 % 3 = 2 gets b. V02 has two, so slot 3
    // gets a. Without a character, or with variants off, the plain file is used; s101t01 keeps it
    // despite having a second take.
    const Case cases[] = {
        {-1, "V01", true, "voices\\Dazar\\V01.wav"},      {0, "V01", false, "voices\\Dazar\\V01.wav"},
        {0, "V01", true, "voices\\Dazar\\V01.wav"},       {4, "V01", true, "voices\\Dazar\\V01a.wav"},
        {5, "V01", true, "voices\\Dazar\\V01b.wav"},      {3, "V02", true, "voices\\Rovu\\V02a.wav"},
        {3, "s101t01", true, "voices\\Rovu\\s101t01.wav"}, {0, "", true, ""},
    };
    for (const Case& c : cases) {
        const strPostac* character = c.slot < 0 ? nullptr : &PostacMgr.m_Postacie[c.slot];
        EXPECT_EQ(PostacMgr.FindVoiceFile(character, c.label, c.variants), c.file) << c.slot << " " << c.label;
    }
    // The empty label in the table finds no file, yet must not be reported as missing, unlike V09
    // below.
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_EQ(PostacMgr.FindVoiceFile(nullptr, "V09", false), "");
    EXPECT_EQ(TakeConsole(), "Could not find a wav file for label V09\n");
}

// Pre-loading puts each line's voice from the shared folders into the sound cache; a line
// without a file and a name without a dialogue load nothing.
TEST_F(DialogueTest, PreloadingCachesTheVoicesOfEveryLine) {
    tree.Write("scripts/dialogues/extra.txt", "dialogue half_voiced\nactor0 D01\nactor0 NOFILE\n");
    // Reloads without entering the world, so that the new script is known and the caching calls
    // below work on fresh dialogues.
    Dialogue.FreeAll();
    Dialogue.LoadDialogues();
    Dialogue.LoadHeroDialogues();
    // Starts the count from zero, so that UsedEntries reflects just the calls made here.
    SoundCache.FreeAll();
    Dialogue.CacheDialogueVoices("nothing");
    Dialogue.CacheHeroDialogueVoices("nothing");
    EXPECT_EQ(SoundCache.UsedEntries(), 0);
    Dialogue.CacheDialogueVoices("ONE_RANDOM");
    Dialogue.CacheDialogueVoices("half_voiced");
    Dialogue.CacheHeroDialogueVoices("hd_start");
    for (const char* file : {"voices\\Rovu\\R01.wav", "voices\\other\\D01.wav", "voices\\other\\HD01.wav",
                             "voices\\other\\HD02.wav"})
        EXPECT_TRUE(SoundCache.IsInCache(file)) << file;
    // One entry each for R01, D01, HD01 and HD02. NOFILE adds nothing and, as the next check
    // shows, prints nothing either.
    EXPECT_EQ(SoundCache.UsedEntries(), 4);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(DialogueTest, ASavedDialogueRestartsAtItsFirstLine) {
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    Dialogue.StartDialogue("demo_talk", guard);
    // Moves the dialogue on to D02 before saving. Otherwise a restart at D01 could not be told
    // from a resume at the saved line.
    FinishVoicesAndUpdate();
    Dialogue.StartDialogueWithActors("demo_talk", a0, nullptr, nullptr);
    Dialogue.StartHeroDialogue("hd_start");
    ASSERT_STREQ(LineOf(0), "D02");

    FILE* file = qvplat::FileOpen("dialogue.sav", "wb");
    ASSERT_TRUE(Dialogue.Save(file));
    std::fclose(file);
    Dialogue.StopAll();
    // The error flag is global, so it is cleared before each load to keep one read from
    // influencing the next.
    g_bSaveReadError = false;
    file = qvplat::FileOpen("dialogue.sav", "rb");
    EXPECT_TRUE(Dialogue.Load(file));
    std::fclose(file);

    EXPECT_STREQ(LineOf(0), "D01");
    EXPECT_EQ(Dialogue.m_ActiveDialogues[0].hObject, guard);
    EXPECT_EQ(Dialogue.m_ActiveDialogues[1].pActors[0], a0);
    EXPECT_STREQ(Dialogue.m_ActiveHeroDialogue.pLine->szId, "HD01");

    // A damaged section and one whose speakers are gone change nothing else.
    const std::string bytes = tree.Read("dialogue.sav");
    // Nine bytes cut the section off partway, so the load has to fail and leave the slots as
    // StopAll left them.
    tree.Write("short.sav", bytes.substr(0, 9));
    Dialogue.StopAll();
    g_bSaveReadError = false;
    file = qvplat::FileOpen("short.sav", "rb");
    EXPECT_FALSE(Dialogue.Load(file));
    std::fclose(file);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    g_bSaveReadError = false;
    // Renaming the object and freeing the character's slot makes both saved speakers impossible to
    // find. The section itself reads correctly, so the load still returns true and just reports
    // the two dialogues.
    EEngine::SetObjectName(guard, "gone");
    a0->bUsed = 0;
    TakeConsole();
    file = qvplat::FileOpen("dialogue.sav", "rb");
    EXPECT_TRUE(Dialogue.Load(file));
    std::fclose(file);
    EXPECT_EQ(TakeConsole(), "Dialogue load - no actors nor object for dialogue demo_talk!\n"
                             "Dialogue load - no actors nor object for dialogue demo_talk!\n");
}

// The characters standing for the hero of each line talk (bTalking2) while it plays,
// and the trace follows the line's steps.
TEST_F(DialogueTest, HeroLinesAre2DVoicesWithSubtitlesAndRunTheEndAction) {
    // Each character stands in for one of the two heroes, so the mark has to move from the first
    // to the second as the line passes from hero0 to hero1.
    strPostac* double0 = Character(0, "hero0_double", D3DXVECTOR3(0, 0, 100));
    double0->bHero0Char = 1;
    strPostac* double1 = Character(1, "hero1_double", D3DXVECTOR3(0, 0, 100));
    double1->bHero1Char = 1;
    // Tracing is on for this one call, so the file compared below holds the steps of the first
    // line and nothing else.
    g_Settings.raporttechs = 1;
    Dialogue.StartHeroDialogue("hd_start");
    g_Settings.raporttechs = 0;
    const strSound* voice = Dialogue.m_ActiveHeroDialogue.pVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->b3D);
    EXPECT_STREQ(voice->szFileName, "voices\\Other\\HD01.wav");
    EXPECT_TRUE(SubtitleShown("Here."));
    EXPECT_TRUE(double0->bTalking2);
    EXPECT_FALSE(double1->bTalking2);
    EXPECT_EQ(tree.Read("!techs.txt"),
              "StartHeroDialogueLine\nHere.\n  01\n  02\nPlaySound hSnd\nexiting PlaySound hSnd\n  03\n  04\n"
              "exiting StartHeroDialogueLine\n");
    FinishVoicesAndUpdate();
    EXPECT_STREQ(Dialogue.m_ActiveHeroDialogue.pLine->szId, "HD02") << "trailing blanks removed";
    EXPECT_FALSE(double0->bTalking2);
    EXPECT_TRUE(double1->bTalking2);
    FinishVoicesAndUpdate();
    EXPECT_FALSE(Dialogue.m_ActiveHeroDialogue.bActive);
    EXPECT_TRUE(door->bHasRun);
}

// Fixture for the shipped demo data in place of written scripts, so the trigger, dialogue, voices
// and door are tested as one chain.
class DemoDialogueTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Panel.m_DrawLog.clear();
        Panel.m_bRecordDraws = true;
        tree.CopyFrom(QV_DATA_DIR);
        TextMgr.Init();
        // Has to come before the respawner creates a character, which is built from these
        // descriptions.
        PostacMgr.LoadDescriptions();
    }
    void TearDown() override {
        Dialogue.OnExitWorld();
        TextMgr.Free();
        // Follows the end of the dialogues, which point at characters, and precedes the freeing of
        // the descriptions that characters are made from.
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        Panel.m_bRecordDraws = false;
        WorldTest::TearDown();
    }
    LoopbackSound sound;
};

TEST_F(DemoDialogueTest, TheGuardsTriggerPlaysD01ToD03AndThenOpensTheDoor) {
    ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\test.w"));
    Dialogue.OnEnterWorld();
    EngineObject.RunAction(Named("guard1"), false); // the respawner makes the character guard1
    ASSERT_NE(PostacMgr.FindCharacterByName("guard1", true), nullptr);
    HOBJECT door = Named("door1");
    g_CallLog.clear();

    EngineObject.RunAction(Named("guard_talk_zone"), false);
    std::vector<std::string> spoken;
    // Capped at 20 frames, so a dialogue that never ends fails the checks below instead of looping
    // for ever.
    for (int frame = 0; frame < 20 && Dialogue.m_ActiveDialogues[0].bActive; ++frame) {
        const strDialogueLine* line = Dialogue.m_ActiveDialogues[0].pLine;
        // A voice can last several frames; an id is recorded only when it differs from the last,
        // which leaves the order of the lines.
        if (line && (spoken.empty() || spoken.back() != line->szId)) spoken.push_back(line->szId);
        EXPECT_FALSE(door->bInProgress) << "the door waits for the last line";
        // A whole second of sound at 44,100 Hz per frame lets long voices end within a few steps.
        qvplat::test::RenderSound(44100);
        Engine.fFrameTime = 0.02f;
        Dialogue.Update();
    }
    EXPECT_EQ(spoken, (std::vector<std::string>{"D01", "D02", "D03"}));
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    EXPECT_TRUE(door->bInProgress) << "on_end_action door1";
    EXPECT_TRUE(SubtitleShown("Halt! Who goes there?"));
}

TEST(HeroShouts, TimersCountFromWorldEntryAndNoRemarkIsGiven) {
    // A leftover value shows that entering the world resets the timer: two updates of 0.25 s must
    // then give 0.5, not 5.5.
    HeroShouts.fTimer = 5.0f;
    HeroShouts.OnEnterWorld();
    Engine.fFrameTime = 0.25f;
    HeroShouts.Update();
    HeroShouts.Update();
    EXPECT_FLOAT_EQ(HeroShouts.fTimer, 0.5f);
    EXPECT_FLOAT_EQ(HeroShouts.fChannel1Timer, 0.5f);
    EXPECT_FLOAT_EQ(HeroShouts.fChannel2Timer, 0.5f);
    EXPECT_EQ(HeroShouts.iChannel1Code, CHeroShouts::kNoRemark);
    EXPECT_EQ(HeroShouts.iChannel2Code, CHeroShouts::kNoRemark);
    HeroShouts.OnExitWorld();
    EXPECT_EQ(HeroShouts.pChannel1Voice, nullptr);
}

} // namespace
