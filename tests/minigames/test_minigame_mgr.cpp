// The mini-game manager: starting and leaving play, the actions it fires, its limits and
// messages, deleted owners, and its section of saved games.
#include <cstdio>
#include <string>

#include "MiniGameFixture.h"
#include "app/SaveStream.h"
#include "engine/Camera.h"
#include "minigames/MiniGameKlodka.h"
#include "minigames/MiniGamePuzzleBox.h"
#include "support/ConsoleTail.h"
#include "support/MathExpect.h"

using qvtest::MiniGameTest;

TEST_F(MiniGameTest, SolvedAtStartFiresSuccessInTheFirstFrameAndTheCameraComesBack) {
    const D3DXVECTOR3 start(5, 60, -300);
    Camera.SetPosition(&start);
    MiniGame.Activate(Named("padlock")); // code 000: every ring already right
    ASSERT_TRUE(MiniGame.m_bActive);
    Frames(1);
    EXPECT_TRUE(Fired("padlock_won")) << "success fires in the frame the solution is detected";
    EXPECT_TRUE(MiniGame.m_bFinishing);
    EXPECT_TRUE(MiniGame.m_bActive) << "play ends when the camera is back";
    Frames(60);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_FALSE(Fired("padlock_lost"));
    D3DXVECTOR3 back;
    Camera.GetPosition(&back);
    qvtest::ExpectVec(back, start, 1e-3f);

    EXPECT_TRUE(MiniGame.IsSolved(Named("padlock")));
    EXPECT_EQ(EngineObject.GetActionState(Named("padlock")), 0u) << "a solved puzzle offers no use";
    MiniGame.Activate(Named("padlock"));
    EXPECT_FALSE(MiniGame.m_bActive) << "a solved puzzle is not started again";
}

TEST_F(MiniGameTest, LeaveArmsOnReleaseIsRequestedOnPressAndActsOnRelease) {
    Hold(DIK_E); // the use key still held when play starts
    MiniGame.Activate(Named("lock"));
    Frames(10);
    EXPECT_TRUE(MiniGame.m_bActive);
    EXPECT_FALSE(MiniGame.m_bLeaveArmed);
    EXPECT_FALSE(MiniGame.m_bLeaveRequested) << "E held at use does not leave";
    Hold(DIK_E, false);
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bLeaveArmed);
    Hold(DIK_E);
    Frames(3);
    EXPECT_TRUE(MiniGame.m_bLeaveRequested);
    EXPECT_FALSE(MiniGame.m_bFinishing) << "nothing happens while the key is held";
    Hold(DIK_E, false);
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bFinishing);
    EXPECT_TRUE(MiniGame.m_bActive);
    EXPECT_FALSE(Fired("lock_lost")) << "the failure action waits for the camera";
    Frames(60);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("lock_lost"));
    EXPECT_FALSE(Fired("lock_won"));
}

TEST_F(MiniGameTest, TheHandcuffsCannotBeLeftButTheHerosDeathEndsThem) {
    MiniGame.Activate(Named("cuffs"));
    for (int i = 0; i < 4; ++i) Tap(DIK_E);
    Frames(40);
    EXPECT_TRUE(MiniGame.m_bActive);
    EXPECT_FALSE(MiniGame.m_bLeaveArmed);
    g_PlayerState.m_bDead = 1;
    Frames(1);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("cuffs_lost"));
}

TEST_F(MiniGameTest, ThePuzzleBoxEndsAtOnceLeftOrSolved) {
    MiniGame.Activate(Named("box"));
    Frames(2);
    Hold(DIK_E);
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bActive);
    Hold(DIK_E, false);
    Frames(1);
    EXPECT_FALSE(MiniGame.m_bActive) << "no camera return for the box";
    EXPECT_TRUE(Fired("box_lost"));

    MiniGame.Activate(Named("box"));
    auto* box = Puzzle<MiniGamePuzzleBox>("box");
    ASSERT_TRUE(box);
    // One slide from the solution: the tile of cell 7 sits in the empty cell's place.
    for (int i = 0; i < 8; ++i) box->board.value[i] = i + 1;
    box->board.value[7] = puzzle::BLANK_TILE;
    box->board.value[8] = 8;
    box->board.blank = 7;
    Hold(DIK_D); // command 6: the tile on the right slides left
    Frames(1);
    Hold(DIK_D, false);
    Frames(12);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("box_won"));
}

TEST_F(MiniGameTest, TheThirtyThirdPuzzleAndUnknownTypesAreReported) {
    qvtest::ConsoleTail console(tree);
    MiniGame.OnExitWorld();
    for (const char* name : qvtest::kPuzzleOwners) MiniGame.Create(Named(name));
    std::string log = console.Take();
    EXPECT_NE(log.find("Unknown MiniGame type passed from object odd"), std::string::npos) << log;
    for (int i = 0; i < 19; ++i) MiniGame.Create(Named("lock")); // 14 slots were taken
    log = console.Take();
    EXPECT_NE(log.find("MAX_MINIGAMES num exceeded for object lock"), std::string::npos) << log;

    MiniGame.Activate(Named("odd"));
    EXPECT_FALSE(MiniGame.m_bActive) << "a slot without a puzzle is never played";
    MiniGame.Remove(MiniGame.FindSlot(Named("odd")));
    EXPECT_NE(console.Take().find("Trying to remove unknown MiniGame object!"), std::string::npos);
    EXPECT_EQ(MiniGame.FindSlot(Named("odd")), -1);
}

TEST_F(MiniGameTest, ADeletedOwnerEndsPlayFirst) {
    MiniGame.Activate(Named("lock"));
    Frames(3);
    HOBJECT lock = Named("lock");
    Engine.DeleteObject(lock);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("lock_lost"));
    EXPECT_EQ(MiniGame.FindSlot(lock), -1);
}

TEST_F(MiniGameTest, SavedGamesBringSolvedPuzzlesBack) {
    MiniGame.Activate(Named("padlock"));
    Frames(60);
    ASSERT_TRUE(MiniGame.IsSolved(Named("padlock")));
    FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_TRUE(MiniGame.Save(file));
    EXPECT_EQ(std::ftell(file), MINIGAME_SECTION_BYTES);

    // A fresh world state: the padlock unsolved, the lock's rings turned.
    auto* padlock = Puzzle<MiniGameKlodka>("padlock");
    auto* lock = Puzzle<MiniGameKlodka>("lock");
    ASSERT_TRUE(padlock && lock);
    padlock->bSolved = 0;
    lock->aiStep = {1, 2, 3};
    std::rewind(file);
    g_bSaveReadError = false;
    ASSERT_TRUE(MiniGame.Load(file));
    MiniGame.InitMGAfterLoad();
    EXPECT_TRUE(padlock->bSolved);
    EXPECT_EQ(EngineObject.GetActionState(Named("padlock")), 0u);
    EXPECT_EQ(lock->aiStep, (puzzle::Rings{4, 4, 4})) << "unsolved locks go back to their start";

    // A short section changes nothing already read.
    std::rewind(file);
    std::FILE* shortFile = std::tmpfile();
    char bytes[100];
    std::fread(bytes, 1, sizeof bytes, file);
    std::fwrite(bytes, 1, sizeof bytes, shortFile);
    std::rewind(shortFile);
    const strMiniGameState before = MiniGame.m_States[1];
    EXPECT_FALSE(MiniGame.Load(shortFile));
    g_bSaveReadError = false;
    EXPECT_EQ(MiniGame.m_States[1].bSolved, before.bSolved);
    EXPECT_EQ(MiniGame.m_States[1].Pesel[2], before.Pesel[2]);
    std::fclose(shortFile);
    std::fclose(file);
}
