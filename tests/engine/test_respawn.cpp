/*
 * Runs a small world with one respawner, a lamp and a final action, and checks respawning after
 * death, the .gen file that stores respawn paths, and the default blink. Time advances only
 * through Frame(seconds), so delays are counted in frames. The character and path managers are
 * globals that the fixture fills before a test and empties after it.
 */
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "engine/GameAI.h"

using qvtest::WorldTest;

namespace {

class RespawnTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/respawn.w"), "worlds\\r.w"));
        // The .gen file takes its name from the current world: worlds\\r.w gives worlds/r.w.gen.
        CopyStr(Engine.szCurrentWorld, sizeof(Engine.szCurrentWorld), "worlds\\r.w");
        PostacMgr = CPostacMgr{};
        tree.Write("scripts/postacie.txt", "postac soldier\n");
        // The description file has to be written before this call, as characters are made from it.
        PostacMgr.LoadDescriptions();
        PathMgr.Clear();
    }
    void TearDown() override {
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PathMgr.Clear();
        g_Settings.bGameInProgress = false;
        WorldTest::TearDown();
    }
};

} // namespace

TEST_F(RespawnTest, NewCharacterAfterEachDeathThenTheFinalActionOnce) {
    g_Settings.bGameInProgress = true;
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT guard = Named("guard");
    EngineObject.RunAction(guard, false); // first character
    ASSERT_EQ(guard->iRespawnsDone, 1);
    strPostac* first = PostacMgr.FindCharacterByName("guard", true);
    ASSERT_NE(first, nullptr);
    Frame(0.5f);
    EXPECT_EQ(guard->iRespawnsDone, 1); // still alive: no timer
    first->bDead = 1;
    Frame(0.5f); // the delay of 2 s starts
    // Three frames bring the timer to 1.5 s, still short of 2 s; the fourth completes it.
    for (int i = 0; i < 3; ++i) Frame(0.5f);
    EXPECT_EQ(guard->iRespawnsDone, 1);
    Frame(0.5f);
    EXPECT_EQ(guard->iRespawnsDone, 2);
    PostacMgr.FindCharacterByName("guard", true)->bDead = 1;
    // One frame starts the delay and four more make up its 2 s.
    for (int i = 0; i < 5; ++i) Frame(0.5f);
    EXPECT_TRUE(Named("after")->bHasRun);
    EXPECT_EQ(guard->iRespawnsDone, 3);
    for (int i = 0; i < 10; ++i) Frame(0.5f);
    EXPECT_EQ(guard->iRespawnsDone, 3);
}

TEST_F(RespawnTest, GenFileIsWrittenSafelyAndReadBackAndStaleEntriesAreReported) {
    strPath* path = PathMgr.AddPath();
    path->m_pPath[0] = 4, path->m_pPath[1] = 5, path->m_pPath[2] = 6;
    strPlace* place = PathMgr.NewPlace();
    place->iPlace = 7;
    CPathMgr::InsertPlace(path, place);
    MainGame.dwLevelFrameCounter = 100;
    Frame(0.01f);
    EXPECT_EQ(tree.Read("worlds/r.w.gen"), "guard\n4\n5\n6\n7\n");
    EXPECT_FALSE(tree.Exists("worlds/r.w.gen.tmp"));

    // Without its path the guard has to take it from the file. The unknown entry comes first, so
    // its five lines must be skipped correctly for guard to be read.
    Named("guard")->pRespawnPath = nullptr;
    tree.Write("worlds/r.w.gen", "gone\n1\n2\n3\n4\nguard\n4\n5\n6\n7\n");
    TakeConsole();
    Frame(0.01f);
    EXPECT_NE(TakeConsole().find("Nie znalazlem respawnera gone"), std::string::npos);
    EXPECT_EQ(Named("guard")->pRespawnNode->iPlace, 7);
}

TEST_F(RespawnTest, WithoutPathsNoFileIsLeft) {
    MainGame.dwLevelFrameCounter = 100;
    Frame(0.01f);
    EXPECT_FALSE(tree.Exists("worlds/r.w.gen"));
    EXPECT_NE(TakeConsole().find("guard nie skeszowal sciezek!"), std::string::npos);
}

TEST_F(RespawnTest, DefaultBlinkSwitchesEverySecondBetweenZeroAndTwo) {
    HOBJECT lamp = Named("lamp");
    Frame(0.01f);
    EXPECT_FLOAT_EQ(lamp->fPower, 2.0f);
    for (int i = 0; i < 99; ++i) Frame(0.01f);
    EXPECT_FLOAT_EQ(lamp->fPower, 2.0f);
    // The hundred frames before add up to about 1 s; 0.011 goes clearly past it despite rounding.
    Frame(0.011f);
    EXPECT_FLOAT_EQ(lamp->fPower, 0.0f);
}
