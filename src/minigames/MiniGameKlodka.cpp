/*
 * Runs a lock of three rings, as a padlock or, for type 9, as handcuffs. HandleInput turns a
 * command into either a new selected ring or a StartTurn; TurnStep then animates the turn over
 * several frames and calls CheckSolved when it ends. aiStep holds each ring's logical position in
 * eighths of a turn and afAngle the angle its model is drawn at; during a turn the step is already
 * the new one while the angle still catches up.
 */
#include "minigames/MiniGameKlodka.h"

#include <cmath>
#include <cstdio>

#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"

namespace {
const char* const kLockRingSockets[] = {"kolko_01", "kolko_02", "kolko_03"};
const char* const kLockFrameSockets[] = {"obramowka_01", "obramowka_02", "obramowka_03"};
constexpr float kLockTurnSpeed = 4.0f; // radians a second
} // namespace

void MiniGameKlodka::Init(HOBJECT owner, int) {
    if (g_Settings.bEditor) return;
    BeginInit(owner);
    const char* ringFile = Handcuffs() ? "prefabs\\drapacz\\minigame\\kajdanki_kolo.x" : "prefabs\\stocznia\\drake\\klodka_kolko.x";
    for (HOBJECT& ring : ahRing) ring = AddPart(ringFile, "Brak obiektu - MiniGame2");
    hFrame = AddPart(Handcuffs() ? "prefabs\\drapacz\\minigame\\kajdanki_obramowka.x" : "prefabs\\stocznia\\drake\\klodka_obramowka.x",
                     "Brak obiektu Mesha od socketow- MiniGame2");
    PlaceFrame();
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        aiStep[i] = 4;
        PlaceRing(i, 4 * PUZZLE_QUARTER_PI);
    }
    EndInit();
}

void MiniGameKlodka::PlaceRing(int ring, float angle) {
    afAngle[ring] = angle;
    // Built afresh from rotOwner and the absolute angle on each call, so rounding from many small
    // rotations does not pile up in the orientation.
    ERotation r = rotOwner;
    const D3DXVECTOR3 axis = TurnAxis();
    r.RotateAxisAngle(&axis, angle);
    Move(ahRing[ring], Socket(kLockRingSockets[ring]));
    EEngine::SetObjectTransform(ahRing[ring], &r);
}

void MiniGameKlodka::PlaceFrame() {
    ERotation r = rotOwner;
    D3DXVECTOR3 pos = Socket(kLockFrameSockets[iSelectedRing]);
    if (Handcuffs()) {
        // Both axes come from rotOwner, not from r, so the first quarter turn does not tilt the
        // axis of the second.
        const D3DXVECTOR3 forward = rotOwner.vForward, up = rotOwner.vUp;
        r.RotateAxisAngle(&forward, 2 * PUZZLE_QUARTER_PI);
        r.RotateAxisAngle(&up, 2 * PUZZLE_QUARTER_PI);
    } else {
        pos -= rotOwner.vForward * 0.07f;
    }
    Place(hFrame, pos, r);
}

void MiniGameKlodka::Start() {
    if (!bCreated || bSolved) return;
    fLastMoveTime = 0.0f;
    bActive = 1;
    bCameraBack = 0;
    const D3DXVECTOR3 p = OwnerPosition();
    if (Handcuffs())
        BeginFlight(p - rotOwner.vRight * 2.0f - rotOwner.vForward * 1.5f + rotOwner.vUp * 4.0f);
    else
        BeginFlight(p + rotOwner.vRight * 12.0f - rotOwner.vForward * 6.0f - rotOwner.vUp * 4.0f);
    bTurning = 0;
    bTurnStarted = 0;
    if (Handcuffs()) {
        for (int i = 0; i < puzzle::RING_COUNT; ++i) {
            aiStep[i] = 4;
            PlaceRing(i, 4 * PUZZLE_QUARTER_PI);
        }
    }
    // The padlock keeps its rings between visits and may already match its code; otherwise the
    // check runs only when a turn ends.
    CheckSolved();
    PlaceFrame();
}

// Turns only the models and leaves aiStep as it was. A code value of 3 puts a padlock ring at (3 +
// 4) * 45 = 315 degrees; the handcuffs add two more steps.
void MiniGameKlodka::SetSolved() {
    for (int i = 0; i < puzzle::RING_COUNT; ++i)
        PlaceRing(i, float(aiCode[i] + (Handcuffs() ? 6 : 4)) * PUZZLE_QUARTER_PI);
}

void MiniGameKlodka::SetUnsolved() {
    for (int i = 0; i < puzzle::RING_COUNT; ++i) {
        aiStep[i] = Handcuffs() ? 0 : 4;
        PlaceRing(i, float(aiStep[i]) * PUZZLE_QUARTER_PI);
    }
}

void MiniGameKlodka::CheckSolved() {
    if (puzzle::LockSolved(iType, aiStep, aiCode)) bSolved = 1;
}

void MiniGameKlodka::StartTurn(int delta) {
    aiStep[iSelectedRing] = puzzle::WrapStep(aiStep[iSelectedRing] + delta);
    // Holds the opposite sign of the turn: delta +1 stores a negative value, which TurnStep reads
    // as a growing angle.
    fTurnDirection = delta > 0 ? -PUZZLE_QUARTER_PI : PUZZLE_QUARTER_PI;
    bTurning = 1;
}

void MiniGameKlodka::HandleInput() {
    // A running turn takes the whole call, so iSelectedRing cannot change while TurnStep still
    // works on that ring.
    if (bTurning) {
        TurnStep();
        return;
    }
    const bool previous = iSelectedRing > 0, next = iSelectedRing < puzzle::RING_COUNT - 1;
    // Padlock: 3/4 select, 5/6 turn; handcuffs: 5/6 select, 4/3 turn.
    const int order[4] = {Handcuffs() ? 5 : 3, Handcuffs() ? 6 : 4, Handcuffs() ? 4 : 5, Handcuffs() ? 3 : 6};
    for (int k = 0; k < 4; ++k) {
        if (!TakeCommand(order[k])) continue;
        if (k == 0 && previous) --iSelectedRing;
        if (k == 1 && next) ++iSelectedRing;
        if (k == 2) StartTurn(+1);
        if (k == 3) StartTurn(-1);
        break;
    }
    if (!bTurning) PlaceFrame();
}

void MiniGameKlodka::TurnStep() {
    const float speed = kLockTurnSpeed * fFrameTime;
    const int ring = iSelectedRing;
    // First frame of a turn. aiStep already holds the new step, so the target is known and the
    // sound tells at once whether the ring will land right.
    if (!bTurnStarted) {
        fTurnTarget = float(aiStep[ring]) * PUZZLE_QUARTER_PI;
        fTurnDone = 0.0f;
        const bool right = puzzle::LockRingRight(iType, aiStep[ring], aiCode[ring]);
        SoundMgr.PlaySound2D(right ? "sounds\\special\\klodka_ok.wav" : "sounds\\special\\klodka_obrot.wav", 1.0f, 0.0f);
        bTurnStarted = 1;
    }
    const float step = fTurnDirection > 0 ? -speed : speed;
    fTurnDone += step;
    PlaceRing(ring, afAngle[ring] + step);
    // An eighth turn at 4 radians a second lasts about 0.2 seconds. The last frame can overshoot,
    // so the ring is set to the exact target before the result is checked.
    if (std::fabs(fTurnDone) >= PUZZLE_QUARTER_PI) {
        bTurning = 0;
        PlaceRing(ring, fTurnTarget);
        CheckSolved();
        bTurnStarted = 0;
    }
}

void MiniGameKlodka::StepCamera() {
    const bool holding = StepFlight(1.0f);
    bActive = 1;
    const D3DXVECTOR3 p = OwnerPosition();
    const D3DXVECTOR3 &r = rotOwner.vRight, &f = rotOwner.vForward, &u = rotOwner.vUp;
    if (!Handcuffs()) {
        AimCamera(p);
    } else if (bLeaving) {
        AimCamera(p + r * 6.0f - f * 2.0f);
    } else if (!holding) {
        AimCamera(p + r * 5.0f - f * 3.0f - u * 5.0f);
    } else {
        AimCamera(p + r * 8.0f - f * 3.0f);
        // Two extra tilts of 18 degrees each change rotCamera after AimCamera, so it has to be
        // handed to Camera again.
        rotCamera.RotateAxisAngle(&u, -0.31415927f);
        rotCamera.RotateAxisAngle(&f, -0.31415927f);
        Camera.SetTransform(&rotCamera);
    }
}

void MiniGameKlodka::Render() {
    if (!bCreated) return;
    const int upDown[2] = {3, 4}, leftRight[2] = {5, 6}, leave[1] = {18};
    if (Handcuffs()) {
        DrawHint(0, upDown, 2, ">G14");
        DrawHint(1, leftRight, 2, ">G16");
        return;
    }
    DrawHint(0, upDown, 2, ">G13");
    DrawHint(1, leftRight, 2, ">G14");
    DrawHint(2, leave, 1, ">G15");
}
