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

constexpr int kVoiceFrames = 2205; // 0.1 s at 22,050 Hz

class DialogueTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        Panel.m_DrawLog.clear();
        Panel.m_bRecordDraws = true;
        tree.Write("scripts/dialogues/demo.txt",
                   "dialogue demo_talk\nactor0 D01\nactor1 D02\nactor0 D03\non_end_action door2\n"
                   "dialogue one_random\nrandom\nactor0 R01\n"
                   "dialogue far_talk\nrange 100\nactor0 D01\nactor0 D02\n");
        tree.Write("scripts/dialogues/later.txt", "volume 0.5\ndialogue silent\nvolume 0\nactor0 D01\n");
        tree.Write("scripts/hero_dialogues/hero.txt", "hero_dialogue hd_start\nhero0 HD01\nhero1 HD02  \n"
                                                      "on_end_action door2\n");
        tree.Write("scripts/text_keys.txt", ">D01 Stop there.\n>D02 Who goes?\n>D03 Move on.\n>HD01 Here.\n");
        for (const char* id : {"D01", "D02", "D03", "HD01", "HD02"})
            tree.Write(std::string("voices/Other/") + id + ".wav", ToneWav(22050, 1, 16, kVoiceFrames));
        tree.Write("voices/Rovu/R01.wav", ToneWav(22050, 1, 16, kVoiceFrames));
        TextMgr.Init();
        Dialogue.OnEnterWorld();
        Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        guard = Add(OT_MESH);
        EEngine::SetObjectName(guard, "guard1");
        guard->fCameraDistance = 100.0f;
        door = Add(OT_MESH);
        EEngine::SetObjectName(door, "door2");
        GiveEmptyAction(door);
        g_StandInCalls.clear();
        TakeConsole();
    }

    void TearDown() override {
        Dialogue.OnExitWorld();
        TextMgr.Free();
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        Panel.m_bRecordDraws = false;
        AITest::TearDown();
    }

    // Plays the current voices to their end, then runs one dialogue frame.
    static void FinishVoicesAndUpdate(float seconds = 0.02f) {
        qvplat::test::RenderSound(44100 / 5);
        Engine.fFrameTime = seconds;
        Dialogue.Update();
    }

    static strPostac* Character(int slot, const char* name, const D3DXVECTOR3& at) {
        strPostac& c = PostacMgr.m_Postacie[slot];
        c.bUsed = 1;
        std::snprintf(c.szName, sizeof c.szName, "%s", name);
        c.vPos = at;
        return &c;
    }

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
    EXPECT_STREQ(voice->szFileName, "voices\\other\\D01.wav");
    EXPECT_TRUE(voice->bVoice);
    EXPECT_FLOAT_EQ(voice->fVolumeFactor, (2600.0f - 100.0f) / 2600.0f);

    Engine.fFrameTime = 0.02f;
    Dialogue.Update();
    EXPECT_STREQ(LineOf(0), "D01") << "the line goes on while its voice plays";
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

    for (int i = 0; i < 7; ++i) {
        HOBJECT speaker = Add(OT_MESH);
        Dialogue.StartDialogue("demo_talk", speaker);
    }
    Dialogue.StartDialogue("X", guard);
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

TEST_F(DialogueTest, AOneLineRandomDialogueFindsNoNewLineAfter48Draws) {
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    strPostac* a2 = Character(1, "cook", D3DXVECTOR3(0, 0, 200));
    qvplat::SeedRand(7);
    Dialogue.StartDialogueWithActors("ONE_RANDOM", a0, nullptr, a2);
    ASSERT_STREQ(LineOf(0), "R01");
    EXPECT_STREQ(Dialogue.m_ActiveDialogues[0].pVoice->szFileName, "voices\\Rovu\\R01.wav");
    EXPECT_EQ(Dialogue.m_ActiveDialogues[0].pLine->iSpeaker, 0) << "with actors 0 and 2, n = 2: actor 2 never speaks";
    FinishVoicesAndUpdate();
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[0].bActive) << "the 3 s pause between random lines";
    for (int frame = 0; frame < 149; ++frame) FinishVoicesAndUpdate(0.02f);
    EXPECT_TRUE(Dialogue.m_ActiveDialogues[0].bActive);
    TakeConsole();
    FinishVoicesAndUpdate(0.05f);
    EXPECT_EQ(TakeConsole(), "FATAL: NIE znaleziono nowej linii!\n");
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
}

TEST_F(DialogueTest, VoicesOutOfRangePlayAtTheirFloorWithoutText) {
    guard->fCameraDistance = 100.0f; // the range of far_talk
    Dialogue.StartDialogue("far_talk", guard);
    ASSERT_NE(Dialogue.m_ActiveDialogues[0].pVoice, nullptr);
    EXPECT_FLOAT_EQ(Dialogue.m_ActiveDialogues[0].pVoice->fVolumeFactor, 0.0f);
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 150));
    Dialogue.StartDialogueWithActors("far_talk", a0, nullptr, nullptr);
    ASSERT_NE(Dialogue.m_ActiveDialogues[1].pVoice, nullptr);
    EXPECT_FLOAT_EQ(Dialogue.m_ActiveDialogues[1].pVoice->fVolumeFactor, 0.001f);
    EXPECT_FALSE(SubtitleShown("Stop there."));

    a0->bDead = 1;
    Dialogue.StartDialogueWithActors("far_talk", a0, nullptr, nullptr);
    EXPECT_EQ(TakeConsole(), "Dialogue halted - guard is dead!\n");
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[1].bActive) << "its dialogue stopped and none started";
}

TEST_F(DialogueTest, ASavedDialogueRestartsAtItsFirstLine) {
    strPostac* a0 = Character(0, "guard", D3DXVECTOR3(0, 0, 100));
    Dialogue.StartDialogue("demo_talk", guard);
    FinishVoicesAndUpdate();
    Dialogue.StartDialogueWithActors("demo_talk", a0, nullptr, nullptr);
    Dialogue.StartHeroDialogue("hd_start");
    ASSERT_STREQ(LineOf(0), "D02");

    FILE* file = qvplat::FileOpen("dialogue.sav", "wb");
    ASSERT_TRUE(Dialogue.Save(file));
    std::fclose(file);
    Dialogue.StopAll();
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
    tree.Write("short.sav", bytes.substr(0, 9));
    Dialogue.StopAll();
    g_bSaveReadError = false;
    file = qvplat::FileOpen("short.sav", "rb");
    EXPECT_FALSE(Dialogue.Load(file));
    std::fclose(file);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive);
    g_bSaveReadError = false;
    EEngine::SetObjectName(guard, "gone");
    a0->bUsed = 0;
    TakeConsole();
    file = qvplat::FileOpen("dialogue.sav", "rb");
    EXPECT_TRUE(Dialogue.Load(file));
    std::fclose(file);
    EXPECT_EQ(TakeConsole(), "Dialogue load - no actors nor object for dialogue demo_talk!\n"
                             "Dialogue load - no actors nor object for dialogue demo_talk!\n");
}

TEST_F(DialogueTest, HeroLinesAre2DVoicesWithSubtitlesAndRunTheEndAction) {
    Dialogue.StartHeroDialogue("hd_start");
    const strSound* voice = Dialogue.m_ActiveHeroDialogue.pVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->b3D);
    EXPECT_TRUE(SubtitleShown("Here."));
    FinishVoicesAndUpdate();
    EXPECT_STREQ(Dialogue.m_ActiveHeroDialogue.pLine->szId, "HD02") << "trailing blanks removed";
    FinishVoicesAndUpdate();
    EXPECT_FALSE(Dialogue.m_ActiveHeroDialogue.bActive);
    EXPECT_TRUE(door->bHasRun);
}

class DemoDialogueTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Panel.m_DrawLog.clear();
        Panel.m_bRecordDraws = true;
        tree.CopyFrom(QV_DATA_DIR);
        TextMgr.Init();
    }
    void TearDown() override {
        Dialogue.OnExitWorld();
        TextMgr.Free();
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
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
    g_StandInCalls.clear();

    EngineObject.RunAction(Named("guard_talk_zone"), false);
    std::vector<std::string> spoken;
    for (int frame = 0; frame < 20 && Dialogue.m_ActiveDialogues[0].bActive; ++frame) {
        const strDialogueLine* line = Dialogue.m_ActiveDialogues[0].pLine;
        if (line && (spoken.empty() || spoken.back() != line->szId)) spoken.push_back(line->szId);
        EXPECT_FALSE(door->bInProgress) << "the door waits for the last line";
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
