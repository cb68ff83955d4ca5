// The mini-game manager: starting and leaving play, the music it pauses, the actions it
// fires, its limits and messages, deleted owners, and its section of saved games.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "MiniGameFixture.h"
#include "app/SaveStream.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "minigames/MiniGameAzteck.h"
#include "minigames/MiniGameHamulec.h"
#include "minigames/MiniGameKlodka.h"
#include "minigames/MiniGamec4.h"
#include "minigames/MiniGamePuzzleBox.h"
#include "support/AudioFiles.h"
#include "support/ConsoleTail.h"
#include "support/MathExpect.h"

using qvtest::MiniGameTest;

// Follows a puzzle that needs no input. The first update finds the solution, fires the success
// action and sets m_bFinishing; m_bActive stays set until the camera has travelled back, and only
// then is play over. Failure by leaving fires in the other order, after the camera's return.
TEST_F(MiniGameTest, SolvedAtStartFiresSuccessInTheFirstFrameAndTheCameraComesBack) {
    const D3DXVECTOR3 start(5, 60, -300);
    // A position chosen by the test, so that the comparison at the end shows the camera was put
    // back where it stood.
    Camera.SetPosition(&start);
    MiniGame.Activate(Named("padlock")); // code 000: every ring already right
    ASSERT_TRUE(MiniGame.m_bActive);
    Frames(1);
    EXPECT_TRUE(Fired("padlock_won")) << "success fires in the frame the solution is detected";
    EXPECT_TRUE(MiniGame.m_bFinishing);
    EXPECT_TRUE(MiniGame.m_bActive) << "play ends when the camera is back";
    // 60 frames of 0.05 s are three seconds, enough for the camera's way back.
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

TEST_F(MiniGameTest, TheMusicPausesForPlayAndResumesAfterItButNotForASolvedPuzzle) {
    qvtest::LoopbackSound sound;
    // The tune is copied into the test's tree because the sound manager is given a bare file name.
    std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES_DIR) / "audio" / "stereo.ogg", tree.Path() / "tune.ogg");
    SoundMgr.Music_Play("tune.ogg", 1);
    ASSERT_TRUE(SoundMgr.IsMusicActive());
    MiniGame.Activate(Named("padlock")); // solved as it starts
    EXPECT_TRUE(MiniGame.m_bMusicPaused);
    EXPECT_FALSE(SoundMgr.IsMusicActive());
    Frames(60);
    ASSERT_FALSE(MiniGame.m_bActive);
    EXPECT_FALSE(MiniGame.m_bMusicPaused);
    EXPECT_TRUE(SoundMgr.IsMusicActive()) << "resumed when play ends";
    // This start is refused. If it paused the music all the same, no end of play would follow to
    // resume it.
    MiniGame.Activate(Named("padlock"));
    EXPECT_FALSE(MiniGame.m_bMusicPaused);
    EXPECT_TRUE(SoundMgr.IsMusicActive()) << "a solved puzzle leaves the music alone";
}

TEST_F(MiniGameTest, LeaveArmsOnReleaseIsRequestedOnPressAndActsOnRelease) {
    // Leaving takes three steps: the key must be seen up once (armed), then pressed (requested),
    // then released (acted on). Holding E from before the start must not pass the first step.
    Hold(DIK_E); // the use key still held when play starts
    MiniGame.Activate(Named("lock"));
    Frames(10);
    EXPECT_TRUE(MiniGame.m_bActive);
    EXPECT_FALSE(MiniGame.m_bLeaveArmed);
    EXPECT_FALSE(MiniGame.m_bLeaveRequested) << "E held at use does not leave";
    Hold(DIK_E, false);
    // One frame with the key up is enough to arm.
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bLeaveArmed);
    Hold(DIK_E);
    Frames(3);
    EXPECT_TRUE(MiniGame.m_bLeaveRequested);
    EXPECT_FALSE(MiniGame.m_bFinishing) << "nothing happens while the key is held";
    Hold(DIK_E, false);
    Frames(1);
    // Release starts the camera's return, and play stays active meanwhile.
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
    // Four full presses and releases would arm, request and leave any puzzle that can be left.
    for (int i = 0; i < 4; ++i) Tap(DIK_E);
    Frames(40);
    EXPECT_TRUE(MiniGame.m_bActive);
    EXPECT_FALSE(MiniGame.m_bLeaveArmed);
    g_PlayerState.m_bDead = 1;
    // One frame is enough: death does not wait for the camera, and the failure action fires in the
    // same update.
    Frames(1);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("cuffs_lost"));
}

TEST_F(MiniGameTest, ThePuzzleBoxEndsAtOnceLeftOrSolved) {
    MiniGame.Activate(Named("box"));
    // Two frames with E up arm the leave, so the press that follows counts as a request.
    Frames(2);
    Hold(DIK_E);
    Frames(1);
    EXPECT_TRUE(MiniGame.m_bActive);
    Hold(DIK_E, false);
    Frames(1);
    EXPECT_FALSE(MiniGame.m_bActive) << "no camera return for the box";
    EXPECT_TRUE(Fired("box_lost"));

    // Leaving does not use up a puzzle; the box can be started again after its failure action has
    // fired.
    MiniGame.Activate(Named("box"));
    auto* box = Puzzle<MiniGamePuzzleBox>("box");
    ASSERT_TRUE(box);
    // One slide from the solution: the tile of cell 7 sits in the empty cell's place.
    for (int i = 0; i < 8; ++i) box->board.value[i] = i + 1;
    // The board becomes 1 to 7, blank, 8. The blank's position is kept apart from the tiles, so
    // board.blank has to be changed along with them.
    box->board.value[7] = puzzle::BLANK_TILE;
    box->board.value[8] = 8;
    box->board.blank = 7;
    Hold(DIK_D); // command 6: the tile on the right slides left
    Frames(1);
    Hold(DIK_D, false);
    // 12 frames, 0.6 s, let the tile finish its slide; with no camera return the box then ends at
    // once.
    Frames(12);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("box_won"));
}

TEST_F(MiniGameTest, TheThirtyThirdPuzzleAndUnknownTypesAreReported) {
    qvtest::ConsoleTail console(tree);
    // Empties the slots that SetUp filled, so that the same creations run again while the console
    // is being read.
    MiniGame.OnExitWorld();
    for (const char* name : qvtest::kPuzzleOwners) MiniGame.Create(Named(name));
    std::string log = console.Take();
    EXPECT_NE(log.find("Unknown MiniGame type passed from object odd"), std::string::npos) << log;
    // 18 of these fill the table up to 32 and the nineteenth is refused. Creating the same owner
    // again takes a new slot each time, which is what makes this work.
    for (int i = 0; i < 19; ++i) MiniGame.Create(Named("lock")); // 14 slots were taken
    log = console.Take();
    EXPECT_NE(log.find("MAX_MINIGAMES num exceeded for object lock"), std::string::npos) << log;

    // An unknown type still takes a slot for its owner, but with no puzzle in it.
    MiniGame.Activate(Named("odd"));
    EXPECT_FALSE(MiniGame.m_bActive) << "a slot without a puzzle is never played";
    MiniGame.Remove(MiniGame.FindSlot(Named("odd")));
    EXPECT_NE(console.Take().find("Trying to remove unknown MiniGame object!"), std::string::npos);
    // Remove complains about the empty slot and frees it all the same.
    EXPECT_EQ(MiniGame.FindSlot(Named("odd")), -1);
}

TEST_F(MiniGameTest, ADeletedOwnerEndsPlayFirst) {
    MiniGame.Activate(Named("lock"));
    Frames(3);
    // Taken before the delete, since the owner cannot be found by name afterwards.
    HOBJECT lock = Named("lock");
    Engine.DeleteObject(lock);
    // No frame runs after the delete, so play has to end, and the failure action to fire, inside
    // DeleteObject.
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("lock_lost"));
    EXPECT_EQ(MiniGame.FindSlot(lock), -1);
}

// "Solving the lock removes the gate": the owner stands in a sector of its own that its
// success or failure target deletes, on every way play ends with an action.
TEST_F(MiniGameTest, APuzzleWhoseActionDeletesItsOwnerEndsCleanly) {
    // The play functions are plain function pointers, so their lambdas capture nothing and can use
    // only the fixture's static helpers.
    struct Case {
        const char* owner;
        const char* target;
        void (*play)();
    } cases[] = {
        {"padlock", "padlock_won", [] { Frames(2); }}, // solved at start
        {"box", "box_won", [] { // one slide from the solution, as below
             auto* box = Puzzle<MiniGamePuzzleBox>("box");
             for (int i = 0; i < 8; ++i) box->board.value[i] = i + 1;
             box->board.value[7] = puzzle::BLANK_TILE;
             box->board.value[8] = 8;
             box->board.blank = 7;
             Hold(DIK_D);
             Frames(1);
             Hold(DIK_D, false);
             Frames(12);
         }},
        {"lock", "lock_lost", [] { Frames(2); Tap(DIK_E); Frames(60); }},
        {"keypad", "keypad_lost", [] { Frames(2); Tap(DIK_S); for (int i = 0; i < 24; ++i) PressAct(); }},
        {"temple6", "temple6_lost", [] { Frames(2); g_PlayerState.m_bDead = 1; Frames(2); g_PlayerState.m_bDead = 0; }},
    };
    int sector = 20;
    for (const Case& c : cases) {
        HOBJECT owner = Named(c.owner);
        ASSERT_TRUE(owner) << c.owner;
        // Each owner gets a sector number of its own from 21 on, so that an action deletes this
        // owner and not those of later cases.
        owner->iSectorIdx = ++sector;
        Named(c.target)->pActionParams->iDeleteSector = sector;
        MiniGame.Activate(owner);
        ASSERT_TRUE(MiniGame.m_bActive) << c.owner;
        // The padlock gets only two frames here, against the 60 its camera return was given
        // earlier: once the owner is gone, play must end without waiting for the camera.
        c.play();
        EXPECT_FALSE(MiniGame.m_bActive) << c.owner;
        EXPECT_TRUE(Fired(c.target)) << c.owner;
        EXPECT_FALSE(Named(c.owner)) << c.owner << " deleted by its own action";
        // The handle is stale by now and serves only as the key of the search.
        EXPECT_EQ(MiniGame.FindSlot(owner), -1) << c.owner;
    }
    // Shows that no state of the deleted puzzles is left in the manager to block the next start.
    MiniGame.Activate(Named("cuffs"));
    Frames(2);
    EXPECT_TRUE(MiniGame.m_bActive) << "the next puzzle plays";
}

TEST_F(MiniGameTest, SavedGamesBringSolvedPuzzlesBack) {
    MiniGame.Activate(Named("padlock"));
    Frames(60);
    ASSERT_TRUE(MiniGame.IsSolved(Named("padlock")));
    FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_TRUE(MiniGame.Save(file));
    // The section has a fixed length, whatever the puzzles' state.
    EXPECT_EQ(std::ftell(file), MINIGAME_SECTION_BYTES);

    // A fresh world state: the padlock unsolved, the lock's rings turned.
    auto* padlock = Puzzle<MiniGameKlodka>("padlock");
    auto* lock = Puzzle<MiniGameKlodka>("lock");
    ASSERT_TRUE(padlock && lock);
    // Changes the live puzzles after saving, so that the checks below can pass only if loading
    // puts the state back.
    padlock->bSolved = 0;
    lock->aiStep = {1, 2, 3};
    std::rewind(file);
    // The read error flag is global, so it is cleared before a load whose result is checked.
    g_bSaveReadError = false;
    ASSERT_TRUE(MiniGame.Load(file));
    // Must follow Load: the puzzles are compared only after both steps have run.
    MiniGame.InitMGAfterLoad();
    EXPECT_TRUE(padlock->bSolved);
    EXPECT_EQ(EngineObject.GetActionState(Named("padlock")), 0u);
    // Neither the 1, 2, 3 set above nor any other progress comes back for an unsolved lock.
    EXPECT_EQ(lock->aiStep, (puzzle::Rings{4, 4, 4})) << "unsolved locks go back to their start";

    // A short section changes nothing already read.
    std::rewind(file);
    // Holds just the first 100 bytes of the section, so the read has to fail part of the way.
    std::FILE* shortFile = std::tmpfile();
    char bytes[100];
    std::fread(bytes, 1, sizeof bytes, file);
    std::fwrite(bytes, 1, sizeof bytes, shortFile);
    std::rewind(shortFile);
    const strMiniGameState before = MiniGame.m_States[1];
    EXPECT_FALSE(MiniGame.Load(shortFile));
    // Clears the flag again, so that the failed read does not count against whatever reads a save
    // next.
    g_bSaveReadError = false;
    EXPECT_EQ(MiniGame.m_States[1].bSolved, before.bSolved);
    EXPECT_EQ(MiniGame.m_States[1].Pesel[2], before.Pesel[2]);
    std::fclose(shortFile);
    std::fclose(file);
}

TEST_F(MiniGameTest, TempleRingsBlockTheLeaveRequestWhileTheyMove) {
    MiniGame.Activate(Named("temple")); // type 4, code 444: solved as it starts
    Frames(1);
    EXPECT_TRUE(Fired("temple_won"));
    Frames(80);
    EXPECT_FALSE(MiniGame.m_bActive);

    MiniGame.Activate(Named("temple5"));
    auto* temple = Puzzle<MiniGameAzteck>("temple5");
    ASSERT_TRUE(temple);
    // One frame with E up comes first, so the leave is armed and only the moving ring can hold the
    // request back.
    Frames(1);
    Hold(DIK_E);
    Frames(5);
    EXPECT_TRUE(temple->RingsBusy()) << "the selected ring still rises";
    EXPECT_FALSE(MiniGame.m_bLeaveRequested);
    // 1.5 s, enough for the ring to come to rest while E stays down.
    Frames(30);
    EXPECT_FALSE(temple->RingsBusy());
    EXPECT_TRUE(MiniGame.m_bLeaveRequested) << "held on until the ring stopped, it counts";
    Hold(DIK_E, false);
    Frames(80);
    EXPECT_FALSE(MiniGame.m_bActive);
    EXPECT_TRUE(Fired("temple5_lost"));
}

// The hero dies while a ring slides; the checkpoint's section is loaded into the same
// world (the puzzle object stays); the next visit plays and can be left.
TEST_F(MiniGameTest, ATempleLeftMidSlidePlaysAndLeavesAfterALoad) {
    HOBJECT owner = Named("temple6");
    FILE* checkpoint = std::tmpfile();
    ASSERT_TRUE(checkpoint);
    // Saved before play starts, like a checkpoint the hero returns to; it knows nothing of the
    // slide.
    ASSERT_TRUE(MiniGame.Save(checkpoint));
    MiniGame.Activate(owner);
    auto* temple = Puzzle<MiniGameAzteck>("temple6");
    ASSERT_TRUE(temple);
    Frames(30); // ring 0 stands out
    // A tap lasts 7 frames, 0.35 s, so the rings are still moving when the hero dies.
    Tap(DIK_W); // ring 0 sinks, ring 1 rises two seconds later
    ASSERT_TRUE(temple->abSliding[0]);
    g_PlayerState.m_bDead = 1;
    Frames(1);
    ASSERT_FALSE(MiniGame.m_bActive);
    // Without this the hero would still be dead and the next visit would end in its first frame.
    g_PlayerState = PlayerState{};
    std::rewind(checkpoint);
    ASSERT_TRUE(MiniGame.Load(checkpoint));
    std::fclose(checkpoint);
    MiniGame.InitMGAfterLoad();

    MiniGame.Activate(owner);
    Frames(40);
    // A slide left over from the first visit would keep the rings busy and, as the test before
    // shows, block the request to leave.
    EXPECT_FALSE(temple->RingsBusy()) << "the selected ring stands out, nothing else moves";
    Tap(DIK_S);
    Frames(60);
    EXPECT_EQ(temple->iSelectedRing, 0) << "it plays";
    Tap(DIK_E);
    Frames(80);
    EXPECT_FALSE(MiniGame.m_bActive) << "E leaves it";
}

TEST_F(MiniGameTest, TempleRingsTurnByTheirCoupling) {
    MiniGame.Activate(Named("temple6"));
    auto* temple = Puzzle<MiniGameAzteck>("temple6");
    ASSERT_TRUE(temple);
    Frames(30); // ring 0 rises
    Tap(DIK_W); // select ring 1: ring 0 sinks, ring 1 rises two seconds later
    // Three seconds cover the two that ring 1 waits and its rise.
    Frames(60);
    ASSERT_EQ(temple->iSelectedRing, 1);
    ASSERT_FALSE(temple->RingsBusy());
    Hold(DIK_A); // command 5
    Frames(1);
    Hold(DIK_A, false);
    // The steps change in the frame of the key press and the angles follow over time. Eight steps
    // make a full turn, so 7 is one step back from 0: ring 1 goes one way and its neighbours the
    // other.
    EXPECT_EQ(temple->aiStep, (puzzle::Rings{7, 1, 7}));
    EXPECT_TRUE(temple->bTurning);
    // A quarter of pi at 0.5 radians a second takes about 1.57 s, or 32 frames; 40 leave some
    // room.
    Frames(40);
    EXPECT_FALSE(temple->bTurning) << "an eighth turn at half a radian a second";
    EXPECT_NEAR(temple->afAngle[1], PUZZLE_QUARTER_PI, 1e-5f);
    EXPECT_NEAR(temple->afAngle[0], 7 * PUZZLE_QUARTER_PI, 1e-5f);
}

TEST_F(MiniGameTest, TheSixthFailedKeypadCheckFails) {
    MiniGame.Activate(Named("keypad")); // code 1234
    auto* pad = Puzzle<MiniGamec4>("keypad");
    ASSERT_TRUE(pad);
    EXPECT_GE(pad->PartCount(), 0);
    Frames(2);
    Tap(DIK_S); // key "6"
    // Keys are counted from 0, so key "6" has index 5.
    ASSERT_EQ(pad->iSelectedKey, 5);
    // Every fourth digit sets off a check, so 20 presses enter 6666 five times against the code
    // 1234.
    for (int i = 0; i < 20; ++i) PressAct();
    EXPECT_EQ(pad->entry.checks, 5);
    EXPECT_TRUE(MiniGame.m_bActive);
    for (int i = 0; i < 4; ++i) PressAct();
    EXPECT_FALSE(MiniGame.m_bActive) << "the sixth check ends play";
    EXPECT_TRUE(Fired("keypad_lost"));

    MiniGame.Activate(Named("keypad"));
    EXPECT_EQ(pad->entry.checks, 0) << "every visit counts anew";
    Frames(2);
    // Enters 1, 2, 3, 4 by moving one key to the right between presses. It works only if the new
    // visit starts on key "1" and not on the "6" where the last one ended.
    for (int digit = 1; digit <= 4; ++digit) {
        PressAct();
        Frames(6); // a press restarts the key delay
        if (digit < 4) Tap(DIK_D);
    }
    EXPECT_TRUE(Fired("keypad_won"));
    EXPECT_TRUE(pad->bSolved);
}

TEST_F(MiniGameTest, BrakePanelCatchesAndErrors) {
    MiniGame.Activate(Named("panel"));
    auto* panel = Puzzle<MiniGameHamulec>("panel");
    ASSERT_TRUE(panel);
    Frames(2);
    PressAct();
    EXPECT_EQ(panel->iErrors, 1) << "a press in the first 1.5 s is an error";
    // 30 more frames take the clock past the 1.5 s in which every press is an error.
    Frames(30);
    ASSERT_TRUE(panel->bReelStopped);
    while (panel->iSelectedReel < panel->iTargetReel) Tap(DIK_D);
    // Checked again after the moves, because the press below is meant to be a catch, which needs
    // the reel at rest.
    ASSERT_TRUE(panel->bReelStopped);
    PressAct();
    EXPECT_TRUE(panel->abLocked[panel->iTargetReel]);
    EXPECT_EQ(panel->iErrors, 1);
    PressAct();
    EXPECT_EQ(panel->iErrors, 2) << "a second press on a reel just locked";
    // With two errors counted, four more presses on the locked reel make six.
    for (int i = 0; i < 4; ++i) PressAct();
    EXPECT_FALSE(MiniGame.m_bActive) << "the sixth error fails";
    EXPECT_TRUE(Fired("panel_lost"));
}

TEST_F(MiniGameTest, TheRunningMechanismCannotBeLeftAndSolvesThePanel) {
    const D3DXVECTOR3 start(5, 60, -300);
    Camera.SetPosition(&start);
    MiniGame.Activate(Named("panel"));
    auto* panel = Puzzle<MiniGameHamulec>("panel");
    ASSERT_TRUE(panel);
    Frames(2);
    // Stands in for catching every reel, so that the next update starts the mechanism.
    panel->abLocked.fill(true);
    Frames(1);
    EXPECT_TRUE(panel->bMechanism);
    Tap(DIK_E);
    EXPECT_FALSE(MiniGame.m_bFinishing) << "play goes on while the levers move";
    EXPECT_TRUE(panel->bLeaving || panel->bCameraBack) << "but the camera sets out back";
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    // Compares the camera's distance from its starting place with the whole way to the close view;
    // it must have come back by more than one unit.
    const D3DXVECTOR3 fromHome = camera - panel->vCamReturn, span = panel->vCamTarget - panel->vCamReturn;
    EXPECT_LT(D3DXVec3Length(&fromHome), D3DXVec3Length(&span) - 1.0f) << "no longer at the close view";
    // Four seconds let the levers finish and fire the success action; the next 80 frames bring
    // play to its end.
    Frames(80);
    EXPECT_TRUE(Fired("panel_won"));
    Frames(80);
    EXPECT_FALSE(MiniGame.m_bActive);
}

TEST_F(MiniGameTest, PuzzleHintsNameTheFirstKeyBoundToEachCommand) {
    // The key names belong to the shared command manager and the fixture does not restore them, so
    // the test copies the table and puts it back at the end.
    const auto savedNames = std::make_unique<char[][KEY_NAME_SIZE]>(NUM_KEYS);
    std::memcpy(savedNames.get(), CmdMgr.m_KeyNames, sizeof CmdMgr.m_KeyNames);
    for (const auto& [key, name] : {std::pair{DIK_W, "W"}, {DIK_S, "S"}, {DIK_A, "A"}, {DIK_D, "D"}, {DIK_UP, "UP"}})
        std::snprintf(CmdMgr.m_KeyNames[key], KEY_NAME_SIZE, "%s", name);
    const int directions[4] = {3, 4, 5, 6};
    char text[256];
    MiniGamePuzzle::FormatHint(text, sizeof text, directions, 4, ">G16");
    // rfind from position 0 finds the text only at the very start, so whatever follows the keys is
    // left open.
    EXPECT_EQ(std::string(text).rfind("'W/S/A/D' ", 0), 0u) << text;
    ASSERT_GT(CmdMgr.m_Bindings[3][1], 0) << "the up arrow is command 3's second key";
    // Zero means no key. The second key stays in its place, so the hint has to skip the empty
    // first one to arrive at "UP".
    CmdMgr.m_Bindings[3][0] = 0; // W taken away on the keys screen
    MiniGamePuzzle::FormatHint(text, sizeof text, directions, 4, ">G16");
    ASSERT_EQ(CmdMgr.m_Bindings[3][1], DIK_UP);
    const std::string expected = "'UP/S/A/D' ";
    EXPECT_EQ(std::string(text).rfind(expected, 0), 0u) << text;
    const int leave[1] = {18};
    CmdMgr.m_Bindings[18][0] = 0;
    CmdMgr.m_Bindings[18][1] = 0;
    MiniGamePuzzle::FormatHint(text, sizeof text, leave, 1, ">G15");
    EXPECT_EQ(std::string(text).rfind("'' ", 0), 0u) << "no key bound: an empty name" << text;
    std::memcpy(CmdMgr.m_KeyNames, savedNames.get(), sizeof CmdMgr.m_KeyNames);
}
