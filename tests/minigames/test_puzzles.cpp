// Puzzle classes played through the manager: cables with their prefabs present, the
// laptop's hits and explosion, the brake lever's clicks, the range counter.
#include <filesystem>
#include <string>

#include "MiniGameFixture.h"
#include "app/Mouse.h"
#include "minigames/MiniGameCable.h"
#include "minigames/MiniGameMetroBreak.h"
#include "minigames/MiniGameSamolot.h"
#include "minigames/MiniGamec4.h"
#include "minigames/Strzelanie.h"
#include "mesh/MeshSocketsMgr.h"
#include "support/ConsoleTail.h"
#include "support/Locations.h"
#include "support/MathExpect.h"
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
        // The base SetUp ran before these files were written, so the puzzles are dropped and
        // created again for every owner, this time with the models in place.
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
    // The shapes and the model handle are saved before the swap, which rewrites the arrays. Should
    // both pieces have the same shape, the shape checks hold either way, and the handle is what
    // proves the move.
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
    // With the piece put down, a direction key only moves the selection, here one row up: 14 - 4 =
    // 10.
    Tap(DIK_W);
    EXPECT_EQ(cable->iSelectedCell, 10);
}

TEST_F(CablePuzzleTest, ALoadedSolvedBoardShowsRouteOne) {
    for (const char* name : {"cable", "cable2"}) {
        HOBJECT owner = Named(name);
        // A saved record made by hand: the owner's three PESEL numbers name the puzzle and the 1
        // marks it solved. InitMGAfterLoad then applies it. Slot 0 is written again for each
        // cable.
        MiniGame.m_States[0] = {{int(owner->PESEL[0]), int(owner->PESEL[1]), int(owner->PESEL[2])}, 1};
        MiniGame.InitMGAfterLoad();
        auto* cable = Puzzle<MiniGameCable>(name);
        ASSERT_TRUE(cable);
        EXPECT_TRUE(cable->bSolved);
        for (int cell : {12, 8, 9, 10, 6, 2, 3}) EXPECT_TRUE(cable->board.lit[cell]) << name << " " << cell;
        EXPECT_FALSE(cable->board.lit[0]);
        // A loaded board is solved and has its route lit although route1Done is false, so
        // route1Done does not answer whether the puzzle is solved.
        EXPECT_FALSE(cable->board.route1Done) << "after a load only the entry diode shows lit";
        EXPECT_TRUE(cable->bRoute1Live);
    }
}

// The keypad with its key and display models present. Its owner's mesh has no sockets,
// so every key and display stands at the owner's position and hidden models lie half a
// unit in front of it.
class KeypadPartsTest : public MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        const std::string dir = "prefabs/mansion/c4_game/";
        tree.Write(dir + "wys__.x", qvtest::kProbeMeshX);
        for (int d = 1; d <= 9; ++d)
            for (const char* suffix : {"", "_gdzies", "_ok"})
                tree.Write(dir + "wys_" + std::to_string(d) + suffix + ".x", qvtest::kProbeMeshX);
        for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "m"})
            for (const char* suffix : {"", "_zaz", "_ok"})
                tree.Write(dir + "przy_0" + key + suffix + ".x", qvtest::kProbeMeshX);
        MiniGame.OnExitWorld();
        for (const char* name : qvtest::kPuzzleOwners) MiniGame.Create(Named(name));
    }

    // Tells shown parts from hidden ones by distance alone: 0 against about 0.5, with the limit at
    // 0.001. It looks the owner up by name, so it fits only the parts of that one keypad.
    static bool OnOwner(HOBJECT part) {
        const D3DXVECTOR3 d = part->vPos - Named("keypad")->vPos;
        return D3DXVec3Length(&d) < 1e-3f;
    }
};

TEST_F(KeypadPartsTest, NoKeyIsLitBeforeUseAndALoadedSolvedPadShowsItsDigitsRight) {
    auto* pad = Puzzle<MiniGamec4>("keypad"); // code 1234
    ASSERT_TRUE(pad && pad->PartCount() == 218);
    for (int k = 0; k < MiniGamec4::KEYS; ++k) {
        EXPECT_TRUE(OnOwner(pad->ahKey[k][MiniGamec4::KEY_NORMAL])) << "key " << k << " plain on its socket";
        EXPECT_FALSE(OnOwner(pad->ahKey[k][MiniGamec4::KEY_LIT])) << "key " << k << " not lit before use";
    }

    HOBJECT owner = Named("keypad");
    MiniGame.m_States[0] = {{int(owner->PESEL[0]), int(owner->PESEL[1]), int(owner->PESEL[2])}, 1};
    MiniGame.InitMGAfterLoad();
    ASSERT_TRUE(pad->bSolved);
    for (int p = 0; p < MiniGamec4::POSITIONS; ++p) {
        // Code 1234 puts digit p + 1 at position p, and the model arrays count digits from 0,
        // hence digit - 1. In the lower row the last index is 1 for the model that marks a right
        // digit.
        const int digit = p + 1;
        EXPECT_TRUE(OnOwner(pad->ahLower[p][digit - 1][1])) << "lower row " << p << " shows its digit as right";
        EXPECT_FALSE(OnOwner(pad->ahLower[p][digit - 1][0])) << p;
        EXPECT_TRUE(OnOwner(pad->ahUpper[p][digit - 1][MiniGamec4::UPPER_RIGHT])) << "upper row " << p;
    }
}

TEST_F(MiniGameTest, LaptopEnemyZeroTakesThreeHitsAndTheCraftsExplosionLeaves) {
    MiniGame.Activate(Named("laptop"));
    auto* laptop = Puzzle<MiniGameSamolot>("laptop");
    ASSERT_TRUE(laptop);
    Frames(1);
    for (int shot = 0; shot < 3; ++shot) {
        EXPECT_FALSE(laptop->aEnemyExplosion[0].bOn) << shot;
        // Puts the shot on enemy 0 so that the next frame finds a hit without any steering. The
        // explosion is checked before each shot, which proves that two hits are not enough.
        laptop->bShotFlying = 1;
        laptop->vShotPos = laptop->avEnemyPos[0];
        Frames(1);
        EXPECT_FALSE(laptop->bShotFlying) << "a hit ends the shot";
    }
    EXPECT_TRUE(laptop->aEnemyExplosion[0].bOn);
    EXPECT_EQ(laptop->iScore, 500);

    // The first collision, with enemy 2, uses up the shield; the second, with enemy 3, explodes
    // the craft. This part has to follow the shooting because the explosion ends the game.
    laptop->bShield = 1;
    laptop->avEnemyPos[2] = laptop->vCraftPos;
    Frames(1);
    EXPECT_FALSE(laptop->bShield) << "the shield takes the collision";
    EXPECT_FALSE(laptop->bCraftExploding);
    laptop->avEnemyPos[3] = laptop->vCraftPos;
    Frames(1);
    EXPECT_TRUE(laptop->bCraftExploding);
    // The end takes several frames: the collision frame sets bCraftExploding, the next one
    // m_bFinishing, and the 60 after that let the leave run out, by which time laptop_lost has
    // fired.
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
    // Sets the distance for the stick of the current stage, holds the button for one frame and
    // releases it for two, so that each call is a separate click. The stage is read at the call,
    // so callers need not pass it.
    auto click = [&](float offset) {
        lever->afStickOffset[lever->iStage] = offset;
        Mouse.m_State.rgbButtons[0] = 0x80;
        Frames(1);
        Mouse.m_State.rgbButtons[0] = 0;
        Frames(2);
    };
    // The stages go 0, 0, 1, 0 and then 1, 2, 3, 4. At stage 0 the offset 3.0 has nothing to take
    // away, while 2.0 costs the stage just won.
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
    // With the Update above this makes eleven steps of 0.02 s, or 0.22 s, more than the (2 pi /
    // 10) / 4 = 0.157 s of a tenth of a turn.
    for (int i = 0; i < 10; ++i) Strzelanie.Update();
    EXPECT_FALSE(Strzelanie.abTurning[0]) << "a tenth of a turn at 4 rad/s takes about 0.16 s";
    // Strzelanie is a global object that outlives the test, so its world is left and entered again
    // and bInited is cleared by hand for the next Init.
    Strzelanie.OnExitWorld();
    Strzelanie.OnEnterWorld();
    Strzelanie.bInited = 0;
}

// The demo's counter: its marker mesh with its sockets and the cylinder model. After a
// score of 3 the units cylinder stands at its socket turned three tenths of a turn about
// the marker's forward axis; the others stand still at 0.
TEST_F(MiniGameTest, TheDemoRangeCounterTurnsItsCylindersToTheScore) {
    const std::filesystem::path data(QV_DATA_DIR);
    for (const char* file : {"models/demo/puzzles/range_counter.x", "scripts/mesh_sockets/range_counter.txt",
                             "prefabs/mexico/strzelnica/licznik_cyfry_nocenter.x"})
        tree.Write(file, ReadHostFile(data / file));
    // The socket file has to be in the tree before this call, and the table has to be filled
    // before cyfry1 is looked up below.
    ASSERT_GT(MeshSocketsMgr.Init(), 0u);
    const D3DXVECTOR3 at(200, 60, 990);
    HOBJECT marker = Engine.AddMeshObject(OT_MESH, "models\\demo\\puzzles\\range_counter.x", 0x81, 0, &at, nullptr);
    ASSERT_TRUE(marker);
    qvtest::ConsoleTail console(tree);
    Strzelanie.OnEnterWorld();
    Strzelanie.Init(marker);
    EXPECT_EQ(console.Take().find("Brak cylindra"), std::string::npos);
    GameAI.SetZmienna("wynik_strzelnica", nullptr);
    GameAI.FindZmienna("wynik_strzelnica")->iValue = 3;
    Engine.fFrameTime = 0.02f;
    for (int i = 0; i < 20; ++i) Strzelanie.Update();

    HOBJECT units = Strzelanie.ahCylinder[0], tens = Strzelanie.ahCylinder[1];
    ASSERT_TRUE(units && tens);
    D3DXVECTOR3 socket;
    ASSERT_TRUE(EEngine::GetSocketVector(marker, "cyfry1", &socket, nullptr));
    qvtest::ExpectVec(units->vPos, socket, 1e-3f);
    // The expected pose starts from the marker's own rotation and axis, not from the world's, so
    // the check does not depend on how the marker stands.
    ERotation expected = marker->Rotation;
    expected.RotateAxisAngle(&marker->Rotation.vForward, 3 * CStrzelanie::DIGIT_STEP);
    qvtest::ExpectVec(units->Rotation.vUp, expected.vUp, 1e-3f);
    qvtest::ExpectVec(tens->Rotation.vUp, marker->Rotation.vUp, 1e-3f); // tens still at 0
    // Rules out a match in which neither side turned: three tenths of a turn, 108 degrees, moves
    // the tip of the up vector by 2 sin 54 = 1.6, well above 0.5.
    const D3DXVECTOR3 turned = units->Rotation.vUp - marker->Rotation.vUp;
    EXPECT_GT(D3DXVec3Length(&turned), 0.5f);
    Strzelanie.OnExitWorld();
    Strzelanie.bInited = 0;
}
