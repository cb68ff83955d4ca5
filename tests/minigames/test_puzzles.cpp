// Puzzle classes played through the manager: cables with their prefabs present, the
// laptop's hits and explosion, the brake lever's clicks, the range counter.
#include <string>

#include "MiniGameFixture.h"
#include "app/Mouse.h"
#include "minigames/MiniGameCable.h"
#include "minigames/MiniGameMetroBreak.h"
#include "minigames/MiniGameSamolot.h"
#include "minigames/Strzelanie.h"
#include "support/ConsoleTail.h"
#include "support/ProbeMesh.h"

using qvtest::MiniGameTest;

namespace {

class CablePuzzleTest : public MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        for (int s = 1; s <= 6; ++s) {
            tree.Write("prefabs/cables/cable" + std::to_string(s) + ".x", qvtest::kProbeMeshX);
            tree.Write("prefabs/cables/cable" + std::to_string(s) + "a.x", qvtest::kProbeMeshX);
        }
        for (const char* name : {"ukladanka_dioda_on", "ukladanka_dioda_off", "ukladanka_dioda_green_on",
                                 "ukladanka_dioda_green_off", "cables_obr_unklik", "cables_obr_klik"})
            tree.Write(std::string("prefabs/cables/") + name + ".x", qvtest::kProbeMeshX);
        MiniGame.OnExitWorld();
        for (const char* name : qvtest::kPuzzleOwners) MiniGame.Create(Named(name));
    }
};

} // namespace

TEST_F(CablePuzzleTest, APickedPieceSwapsWithItsNeighbourAndTheSelectionFollows) {
    auto* cable = Puzzle<MiniGameCable>("cable");
    ASSERT_TRUE(cable && cable->bCreated);
    EXPECT_FALSE(cable->bSolved) << "a deal never starts solved";
    MiniGame.Activate(Named("cable"));
    Frames(2);
    ASSERT_EQ(cable->iSelectedCell, 15);
    const int s14 = cable->board.shape[14], s15 = cable->board.shape[15];
    HOBJECT unlit15 = cable->ahUnlit[15];
    PressAct(); // pick the piece up
    EXPECT_TRUE(cable->bPicked);
    Frames(6);
    Tap(DIK_A); // command 5: swap with the piece on the left
    Frames(20);
    EXPECT_FALSE(cable->bSwapping);
    EXPECT_EQ(cable->board.shape[14], s15);
    EXPECT_EQ(cable->board.shape[15], s14);
    EXPECT_EQ(cable->ahUnlit[14], unlit15) << "the models travel with their pieces";
    EXPECT_EQ(cable->iSelectedCell, 14);
    EXPECT_FALSE(cable->bPicked) << "a swap puts the piece down";
    Tap(DIK_W);
    EXPECT_EQ(cable->iSelectedCell, 10);
}

TEST_F(CablePuzzleTest, ALoadedSolvedBoardShowsRouteOne) {
    for (const char* name : {"cable", "cable2"}) {
        HOBJECT owner = Named(name);
        MiniGame.m_States[0] = {{int(owner->PESEL[0]), int(owner->PESEL[1]), int(owner->PESEL[2])}, 1};
        MiniGame.InitMGAfterLoad();
        auto* cable = Puzzle<MiniGameCable>(name);
        ASSERT_TRUE(cable);
        EXPECT_TRUE(cable->bSolved);
        for (int cell : {12, 8, 9, 10, 6, 2, 3}) EXPECT_TRUE(cable->board.lit[cell]) << name << " " << cell;
        EXPECT_FALSE(cable->board.lit[0]);
        EXPECT_FALSE(cable->board.route1Done) << "after a load only the entry diode shows lit";
        EXPECT_TRUE(cable->bRoute1Live);
    }
}

TEST_F(MiniGameTest, LaptopEnemyZeroTakesThreeHitsAndTheCraftsExplosionLeaves) {
    MiniGame.Activate(Named("laptop"));
    auto* laptop = Puzzle<MiniGameSamolot>("laptop");
    ASSERT_TRUE(laptop);
    Frames(1);
    for (int shot = 0; shot < 3; ++shot) {
        EXPECT_FALSE(laptop->aEnemyExplosion[0].bOn) << shot;
        laptop->bShotFlying = 1;
        laptop->vShotPos = laptop->avEnemyPos[0];
        Frames(1);
        EXPECT_FALSE(laptop->bShotFlying) << "a hit ends the shot";
    }
    EXPECT_TRUE(laptop->aEnemyExplosion[0].bOn);
    EXPECT_EQ(laptop->iScore, 500);

    laptop->bShield = 1;
    laptop->avEnemyPos[2] = laptop->vCraftPos;
    Frames(1);
    EXPECT_FALSE(laptop->bShield) << "the shield takes the collision";
    EXPECT_FALSE(laptop->bCraftExploding);
    laptop->avEnemyPos[3] = laptop->vCraftPos;
    Frames(1);
    EXPECT_TRUE(laptop->bCraftExploding);
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bFinishing) << "the manager starts the leave at the next frame";
    Frames(60);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("laptop_lost"));
    EXPECT_FALSE(MiniGame.IsSolved(Named("laptop")));

    HOBJECT owner = Named("laptop");
    MiniGame.m_States[0] = {{int(owner->PESEL[0]), int(owner->PESEL[1]), int(owner->PESEL[2])}, 1};
    MiniGame.InitMGAfterLoad();
    EXPECT_FALSE(MiniGame.IsSolved(owner)) << "the laptop always comes back unsolved";
    MiniGame.Activate(owner);
    EXPECT_TRUE(MiniGame.m_bActive);
}

TEST_F(MiniGameTest, BrakeLeverClicksAdvanceOrSendTheLeverBack) {
    MiniGame.Activate(Named("lever"));
    auto* lever = Puzzle<MiniGameMetroBreak>("lever");
    ASSERT_TRUE(lever);
    Frames(1);
    auto click = [&](float offset) {
        lever->afStickOffset[lever->iStage] = offset;
        Mouse.m_State.rgbButtons[0] = 0x80;
        Frames(1);
        Mouse.m_State.rgbButtons[0] = 0;
        Frames(2);
    };
    click(3.0f);
    EXPECT_EQ(lever->iStage, 0) << "a bad click at stage 0 does nothing";
    click(0.1f);
    EXPECT_EQ(lever->iStage, 1);
    click(2.0f);
    EXPECT_EQ(lever->iStage, 0) << "too far off: one stick back";
    for (int i = 0; i < 4; ++i) click(0.1f);
    EXPECT_EQ(lever->iStage, 4);
    Frames(1);
    EXPECT_TRUE(Fired("lever_won"));
}

TEST_F(MiniGameTest, TheRangeCounterRollsToTheScore) {
    qvtest::ConsoleTail console(tree);
    Strzelanie.Init(nullptr);
    EXPECT_NE(console.Take().find("Brak markera CStrzelanie"), std::string::npos);
    Strzelanie.OnEnterWorld();
    Strzelanie.Init(Named("box"));
    EXPECT_NE(console.Take().find("Brak cylindra 4"), std::string::npos) << "no counter prefab in this tree";
    GameAI.SetZmienna("wynik_strzelnica", nullptr);
    GameAI.FindZmienna("wynik_strzelnica")->iValue = 25;
    Engine.fFrameTime = 0.02f;
    Strzelanie.Update();
    EXPECT_EQ(Strzelanie.counter.digit, (std::array<int, 4>{5, 2, 0, 0}));
    EXPECT_TRUE(Strzelanie.abTurning[0] && Strzelanie.abTurning[1]);
    EXPECT_FALSE(Strzelanie.abTurning[2]);
    for (int i = 0; i < 10; ++i) Strzelanie.Update();
    EXPECT_FALSE(Strzelanie.abTurning[0]) << "a tenth of a turn at 4 rad/s takes about 0.16 s";
    Strzelanie.OnExitWorld();
    Strzelanie.OnEnterWorld();
    Strzelanie.bInited = 0;
}
