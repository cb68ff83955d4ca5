/*
 * Runs a puzzle of three rings on one socket, where turning the selected ring can drag others with
 * it. HandleInput moves on a slide or turn already begun before it takes a new command, so one
 * motion runs at a time. A turn writes its result to aiStep at once; afAngle then follows frame by
 * frame, and the end of the turn snaps it to aiStep. SlideStep exchanges the ring that stands out,
 * and StepCamera sinks it while the camera flies back.
 */
#include "minigames/MiniGameAzteck.h"

#include <cmath>
#include <cstdio>

#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"

namespace {
const char* const kTempleFrameSockets[] = {"obramowka_01", "obramowka_02", "obramowka_03"};
constexpr float kRingOut = 3.0f;       // a selected ring stands this far up the owner's up axis
constexpr float kRingSlideSpeed = 3.0f; // units a second
constexpr const char* kSoundIn = "sounds\\temple\\temple_mini_game_wsuwanie.wav";
constexpr const char* kSoundOut = "sounds\\temple\\temple_mini_game_wysuwanie.wav";
constexpr const char* kSoundBigTurn = "sounds\\temple\\temple_mini_game_duzyobrot.wav";
constexpr const char* kSoundSmallTurn = "sounds\\temple\\temple_mini_game_malyobrot.wav";

void PlayTempleSound(const char* file) {
    SoundMgr.PlaySound2D(file, 1.0f, 0.0f);
}
} // namespace

void MiniGameAzteck::Init(HOBJECT owner, int) {
    if (g_Settings.bEditor) return;
    BeginInit(owner);
    for (int i = 0; i < puzzle::RING_COUNT; ++i) abSliding[i] = abSlideOut[i] = 0;
    char file[80];
    // Types 4, 5 and 6 give sets 1, 2 and 3, and the ring files count from 1, so ring 0 of type 5
    // loads tem_mini02_wew01.x.
    const int set = iType - 3; // tem_mini01 .. tem_mini03
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        std::snprintf(file, sizeof file, "prefabs\\temple\\mini01\\tem_mini0%d_wew0%d.x", set, i + 1);
        ahRing[i] = AddPart(file, iType == 6 ? "Brak obiektu - MiniGameAzteck3" : "Brak obiektu - MiniGameAzteck");
    }
    hFrame = AddPart("prefabs\\stocznia\\drake\\klodka_obramowka.x", "Brak obiektu Mesha od socketow- MiniGame2");
    PlaceFrame();
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        aiStep[i] = 0;
        SetRing(i, 0.0f, 0.0f);
        DressLikeOwner(ahRing[i]);
    }
    EndInit();
    bSlideStarted = 0;
}

// The stored height and angle decide where a ring stands: PlaceRing builds the transform anew from
// the owner's rotation and these two values. Code that changes the arrays directly has to call
// PlaceRing afterwards, as the step methods do.
void MiniGameAzteck::SetRing(int ring, float height, float angle) {
    afHeight[ring] = height;
    afAngle[ring] = angle;
    PlaceRing(ring);
}

void MiniGameAzteck::PlaceRing(int ring) {
    ERotation r = rotOwner;
    r.RotateAxisAngle(&rotOwner.vUp, afAngle[ring]);
    Place(ahRing[ring], Socket("kola") + rotOwner.vUp * afHeight[ring], r);
}

void MiniGameAzteck::PlaceFrame() {
    Place(hFrame, Socket(kTempleFrameSockets[iSelectedRing]) - rotOwner.vForward * 0.07f, rotOwner);
}

void MiniGameAzteck::Start() {
    if (!bCreated || bSolved) return;
    fLastMoveTime = 0.0f;
    bCameraBack = 0;
    const D3DXVECTOR3 p = OwnerPosition();
    BeginFlight(p + rotOwner.vForward * 60.0f + rotOwner.vUp * 85.0f);
    bTurning = 0;
    // A visit cut short (the hero's death) may leave a slide or turn half done: every
    // ring but the selected one goes back in, and only the selected one slides (out).
    bSlideStarted = bTurnStarted = 0;
    for (CoupledTurn& c : aCoupled) c.bStarted = 0;
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        abSliding[i] = abSlideOut[i] = 0;
        if (i != iSelectedRing) SetRing(i, 0.0f, afAngle[i]);
    }
    // With no ring to sink, iSlideFrom is -1, which makes SlideStep skip its first phase and raise
    // the selected ring right away.
    abSliding[iSelectedRing] = abSlideOut[iSelectedRing] = 1;
    iSlideFrom = -1;
    iSlideTo = iSelectedRing;
    CheckSolved();
    PlaceFrame();
    bRingSunk = 0;
    PlayTempleSound(kSoundOut);
}

void MiniGameAzteck::Exit() {
    abSliding[iSelectedRing] = 1;
    abSlideOut[iSelectedRing] = 0;
}

void MiniGameAzteck::SetSolved() {
    for (int i = 0; i < puzzle::RING_COUNT; ++i)
        SetRing(i, 0.0f, float(puzzle::TempleSolvedSteps(iType, aiCode[i])) * PUZZLE_QUARTER_PI);
}

void MiniGameAzteck::SetUnsolved() {
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        aiStep[i] = 0;
        SetRing(i, 0.0f, 0.0f);
    }
}

// An exchange keeps both rings' flags set until the new ring is fully out, so this holds through
// the pause between the two phases as well.
bool MiniGameAzteck::RingsBusy() const {
    return bTurning || abSliding[0] || abSliding[1] || abSliding[2];
}

void MiniGameAzteck::CheckSolved() {
    if (puzzle::TempleSolved(iType, aiStep, aiCode)) bSolved = 1;
}

void MiniGameAzteck::HandleInput() {
    if (iSlideTo >= 0 && abSliding[iSlideTo]) SlideStep();
    if (abSliding[0] || abSliding[1] || abSliding[2]) return;
    if (bTurning) {
        TurnStep();
        return;
    }
    if (bLeaving) return;
    const bool above = iSelectedRing < puzzle::RING_COUNT - 1, below = iSelectedRing > 0;
    for (int command : {puzzle::CMD_UP, puzzle::CMD_DOWN, puzzle::CMD_LEFT, puzzle::CMD_RIGHT}) {
        if (!TakeCommand(command)) continue;
        if (command == puzzle::CMD_UP && above) StartSlide(iSelectedRing, iSelectedRing + 1);
        if (command == puzzle::CMD_DOWN && below) StartSlide(iSelectedRing, iSelectedRing - 1);
        if (command == puzzle::CMD_LEFT) StartTurn(true);
        if (command == puzzle::CMD_RIGHT) StartTurn(false);
        break;
    }
    PlaceFrame();
}

void MiniGameAzteck::StartSlide(int from, int to) {
    abSliding[from] = 1;
    abSlideOut[from] = 0;
    iSlideFrom = from;
    iSelectedRing = to;
    abSliding[to] = abSlideOut[to] = 1;
    iSlideTo = to;
}

// The old ring sinks; two seconds after the start the new one rises.
void MiniGameAzteck::SlideStep() {
    const int a = iSlideFrom, b = iSlideTo;
    const float move = kRingSlideSpeed * fFrameTime;
    if (!bSlideStarted) {
        fSlideStartTime = fTime;
        bSlideSecondPhase = a < 0;
        bSlideSunk = 0;
        PlayTempleSound(kSoundIn);
        bSlideStarted = 1;
    }
    // A ring sinks 3 units at 3 units a second, so it is down after about one second; the rise
    // waits for the two-second mark and takes one more, about three seconds in all.
    if (!bSlideSecondPhase) {
        if (!bSlideSunk) {
            afHeight[a] -= move;
            if (afHeight[a] < 0.0f) {
                afHeight[a] = 0.0f;
                bSlideSunk = 1;
            }
            PlaceRing(a);
        }
        if (bSlideSunk && fTime - fSlideStartTime > 2.0f) {
            bSlideSecondPhase = 1;
            PlayTempleSound(kSoundOut);
        }
        return;
    }
    afHeight[b] += move;
    if (afHeight[b] > kRingOut) {
        afHeight[b] = kRingOut;
        if (a >= 0) abSliding[a] = 0;
        abSliding[b] = 0;
        bSlideStarted = 0;
    }
    PlaceRing(b);
}

void MiniGameAzteck::StartTurn(bool forward) {
    fTurnDirection = forward ? -PUZZLE_QUARTER_PI : PUZZLE_QUARTER_PI;
    bTurning = 1;
    // aiStep holds the final positions from here on, before any ring has moved on screen. TurnStep
    // and CoupledStep read their targets from it and do not change it.
    aiStep = puzzle::TempleTurn(iType, aiStep, iSelectedRing, forward);
    iCoupled = 0;
    for (CoupledTurn& c : aCoupled) c = CoupledTurn{};
    // In type 6 the middle ring drags both neighbours and the outer rings drag none. In types 4
    // and 5 a ring drags the one with the next lower index, so ring 0 turns alone.
    if (iType == 6) {
        if (iSelectedRing == 1) {
            aCoupled[iCoupled++].ring = 0;
            aCoupled[iCoupled++].ring = 2;
        }
    } else if (iSelectedRing > 0) {
        aCoupled[iCoupled++].ring = iSelectedRing - 1;
    }
}

void MiniGameAzteck::TurnStep() {
    const float s = fFrameTime * 0.5f;
    bool coupledDone = true;
    // The &= calls CoupledStep for every entry even after one reports false; && would hold the
    // later ring back. Type 5 gets twice the speed because its dragged ring covers twice the
    // angle: 1.57 radians at 1 a second and 0.785 at 0.5 both take about 1.57 seconds.
    for (int k = 0; k < iCoupled; ++k) coupledDone &= CoupledStep(aCoupled[k], iType == 5 ? fFrameTime : s);
    const int ring = iSelectedRing;
    if (!bTurnStarted) {
        fTurnTarget = float(aiStep[ring]) * PUZZLE_QUARTER_PI;
        fTurnDone = 0.0f;
        PlayTempleSound(kSoundBigTurn);
        bTurnStarted = 1;
    }
    const float step = fTurnDirection < 0 ? s : -s;
    // Tested with the step about to be added: the one that would reach the eighth turn is not
    // drawn, and the snap to fTurnTarget replaces it. If a dragged ring is still moving, the main
    // ring waits where it stands.
    const bool limit = std::fabs(fTurnDone + step) >= PUZZLE_QUARTER_PI;
    fTurnDone += step;
    if (!limit) {
        afAngle[ring] += step;
        PlaceRing(ring);
    }
    if (limit && coupledDone) {
        bTurning = 0;
        SetRing(ring, kRingOut, fTurnTarget);
        CheckSolved();
        bTurnStarted = 0;
    }
}

// Type 5 drags the same way by a quarter turn; 4 and 6 the other way by an eighth.
bool MiniGameAzteck::CoupledStep(CoupledTurn& c, float s) {
    // A ring that has finished keeps answering true without moving while TurnStep waits for the
    // others.
    if (c.bDone) return true;
    if (!c.bStarted) {
        c.fTarget = float(aiStep[c.ring]) * PUZZLE_QUARTER_PI;
        c.fTurned = 0.0f;
        PlayTempleSound(iType == 5 ? kSoundSmallTurn : kSoundBigTurn);
        c.bStarted = 1;
    }
    const float sameWay = fTurnDirection < 0 ? s : -s;
    const float step = iType == 5 ? sameWay : -sameWay;
    const float limit = iType == 5 ? 2 * PUZZLE_QUARTER_PI : PUZZLE_QUARTER_PI;
    c.fTurned += step;
    if (std::fabs(c.fTurned) < limit) {
        afAngle[c.ring] += step;
        PlaceRing(c.ring);
        return false;
    }
    SetRing(c.ring, 0.0f, c.fTarget);
    c.bDone = 1;
    c.bStarted = 0;
    CheckSolved();
    return true;
}

void MiniGameAzteck::StepCamera() {
    const bool wasLeaving = bLeaving;
    StepFlight(1.0f);
    if (bLeaving && !bRingSunk) {
        afHeight[iSelectedRing] -= kRingSlideSpeed * fFrameTime;
        if (afHeight[iSelectedRing] < 0.0f) {
            afHeight[iSelectedRing] = 0.0f;
            bRingSunk = 1;
        }
        PlaceRing(iSelectedRing);
    }
    // Once the camera is back the ring is put fully down, whether or not the timed sinking above
    // got that far.
    if (wasLeaving && bCameraBack) SetRing(iSelectedRing, 0.0f, afAngle[iSelectedRing]);
    AimCamera(OwnerPosition());
}

void MiniGameAzteck::Render() {
    if (!bCreated) return;
    const int upDown[2] = {3, 4}, leftRight[2] = {5, 6}, leave[1] = {18};
    DrawHint(0, upDown, 2, ">G13");
    DrawHint(1, leftRight, 2, ">G14");
    DrawHint(2, leave, 1, ">G15");
}
