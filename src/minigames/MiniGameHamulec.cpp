/*
 * Runs a panel of spinning digit reels: the player moves a frame along them and tries to catch a
 * reel while it is held still. Update takes one of three ways: with reels still open it steps them
 * and reads the keys, once every reel is locked it starts the mechanism, and from then on it moves
 * two levers whose final position sets bSolved. Init adds the models, and play only moves them; a
 * digit or button model that should not show is parked at one hidden point.
 */
#include "minigames/MiniGameHamulec.h"

#include <algorithm>
#include <cstdio>

#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/win/random.h"

namespace {
constexpr const char* kPanelDir = "prefabs\\metro\\train\\mini_game_hamulec\\";
constexpr const char* kPanelPartMissing = "Brak obiektu Mesha od Przyciskow - MiniGamec4";
// Both tables share the order by which ahButton and iButtonDown are indexed; in kButtonFiles the
// first name is the normal model and the second the lit one.
const char* const kButtonSockets[] = {"start", "left", "right", "enter"};
const char* const kButtonFiles[][2] = {{"start.x", "start2.x"}, {"left.x", "left2.x"}, {"right.x", "right2.x"}, {"enter.x", "enter2.x"}};
constexpr float kPi = 3.14159265f;
} // namespace

void MiniGameHamulec::Init(HOBJECT owner, int) {
    if (g_Settings.bEditor) return;
    iErrors = 0;
    bSolved = 0;
    iSelectedReel = 0;
    bCameraBack = 0;
    hOwner = owner;
    bMechanism = 0;
    char name[32];
    for (int r = 0; r < REELS; ++r)
        for (int d = 0; d < 10; ++d) {
            std::snprintf(name, sizeof name, "r_%d.x", d);
            ahRed[r][d] = AddPanelPart(name, "Brak obiektu MiniGameHamulec");
            std::snprintf(name, sizeof name, "z_%d.x", d);
            ahGreen[r][d] = AddPanelPart(name, "Brak obiektu MiniGameHamulec");
        }
    for (int b = 0; b < BUTTONS; ++b)
        for (int lit = 0; lit < 2; ++lit) ahButton[b][lit] = AddPanelPart(kButtonFiles[b][lit], kPanelPartMissing);
    hLever1 = AddPanelPart("kijek_01_nocenter.x", kPanelPartMissing);
    hLever2 = AddPanelPart("kijek_02_nocenter.x", kPanelPartMissing);
    hFrame = AddPanelPart("ramka.x", kPanelPartMissing);
    fLastMoveTime = 0.0f;
    Park(hFrame);
    ButtonsNormal();
    HideDigits();
    LeversAt("kijek_01_start", "kijek_02_start", 0.0f);
    DressLikeOwner(hLever1);
    DressLikeOwner(hLever2);
    bCreated = 1;
}

HOBJECT MiniGameHamulec::AddPanelPart(const char* name, const char* missing) {
    char file[128];
    std::snprintf(file, sizeof file, "%s%s", kPanelDir, name);
    return AddPart(file, missing);
}

D3DXVECTOR3 MiniGameHamulec::ReelSocket(int reel) const {
    char socket[4];
    std::snprintf(socket, sizeof socket, "%d", reel);
    return Socket(socket);
}

D3DXVECTOR3 MiniGameHamulec::HiddenPoint() const {
    return Socket("start") - OwnerRotation().vUp * 0.5f;
}

void MiniGameHamulec::Park(HOBJECT h) const {
    if (h) Place(h, HiddenPoint(), OwnerRotation());
}

void MiniGameHamulec::HideDigits() {
    for (int r = 0; r < REELS; ++r)
        for (int d = 0; d < 10; ++d) {
            Park(ahRed[r][d]);
            Park(ahGreen[r][d]);
        }
}

void MiniGameHamulec::RandomDigits() {
    for (int& d : aiReelDigit) d = qvplat::Rand() % 10;
}

// The positions are kept in vLever1 and vLever2 because LeverStep slides on from them, so the
// levers must have been put at their start sockets here before the mechanism runs.
void MiniGameHamulec::LeversAt(const char* socket1, const char* socket2, float angle) {
    const ERotation owner = OwnerRotation();
    ERotation r1 = owner, r2 = owner;
    r1.RotateAxisAngle(&owner.vForward, angle);
    r2.RotateAxisAngle(&owner.vForward, angle);
    vLever1 = Socket(socket1);
    vLever2 = Socket(socket2);
    Place(hLever1, vLever1, r1);
    Place(hLever2, vLever2, r2);
}

void MiniGameHamulec::ButtonsNormal() {
    for (int b = 0; b < BUTTONS; ++b) {
        Place(ahButton[b][0], Socket(kButtonSockets[b]), OwnerRotation());
        Park(ahButton[b][1]);
    }
}

void MiniGameHamulec::Release() {
    if (!bCreated) return;
    for (int r = 0; r < REELS; ++r)
        for (int d = 0; d < 10; ++d) {
            DeletePart(ahRed[r][d]);
            DeletePart(ahGreen[r][d]);
        }
    for (auto& button : ahButton)
        for (HOBJECT& h : button) DeletePart(h);
    DeletePart(hFrame);
    DeletePart(hLever1);
    DeletePart(hLever2);
}

void MiniGameHamulec::Start() {
    if (!bCreated || bSolved) return;
    fLeverAngle = 0.0f;
    fLastMoveTime = 0.0f;
    bActive = 1;
    bCameraBack = 0;
    bLeaving = 0;
    const ERotation r = OwnerRotation();
    BeginFlight(OwnerPosition() + r.vForward * 1.0f + r.vUp * 24.0f);
    fCycleStart = Engine.fLevelTime;
    ResetReels();
}

// Random digits on every reel, none locked or stopped, no press shown, no errors.
void MiniGameHamulec::ResetReels() {
    RandomDigits();
    iSelectedReel = 0;
    bButtonDown = 0;
    bReelStopped = 0;
    bEnterLatch = 0;
    abLocked.fill(false);
    HideDigits();
    iErrors = 0;
}

void MiniGameHamulec::Exit() {
    MiniGamePuzzle::Exit();
    ButtonsNormal();
    Park(hFrame);
}

void MiniGameHamulec::SetSolved() {
    HideDigits();
    // A panel set to solved shows green digits of random value, not the ones caught in play.
    for (int r = 0; r < REELS; ++r) Place(ahGreen[r][qvplat::Rand() % 10], ReelSocket(r), OwnerRotation());
    ButtonsNormal();
    LeversAt("kijek_01_koniec", "kijek_02_koniec", kPi);
    Park(hFrame);
}

void MiniGameHamulec::SetUnsolved() {
    ResetReels();
    bMechanism = 0;
    LeversAt("kijek_01_start", "kijek_02_start", 0.0f);
}

void MiniGameHamulec::Update() {
    if (!bCreated) return;
    TakeTimes();
    if (bMechanism) {
        LeverStep();
    } else if (std::all_of(abLocked.begin(), abLocked.end(), [](bool b) { return b; })) {
        // On the frame after the last reel locks, this branch is taken in place of ReelStep, so
        // DrawStoppedReel is not called with every reel locked.
        bMechanism = 1;
        SoundMgr.PlaySound2D("sounds\\metro_train\\uruchomienie_mechanizmu.wav", 1.0f, 0.0f);
        iLeverState = 0;
    } else if (!bLeaving) {
        ReelStep();
        CommandStep();
    }
    StepCamera();
}

void MiniGameHamulec::ReelStep() {
    for (int r = 0; r < REELS; ++r) {
        // Red models are parked for locked reels too, which leaves the green digit placed by
        // CommandStep to show alone.
        for (HOBJECT h : ahRed[r]) Park(h);
        if (abLocked[r]) continue;
        // An open reel advances one digit per frame, 9 going on to 0, so its speed follows the
        // frame rate; the stopped one keeps its digit for the player to catch.
        if (!(bReelStopped && r == iTargetReel)) aiReelDigit[r] = (aiReelDigit[r] + 1) % 10;
        Place(ahRed[r][aiReelDigit[r]], ReelSocket(r), OwnerRotation());
    }
    const float t = fTime - fCycleStart;
    // One reel is held from REEL_STOP_AT until REEL_CYCLE, counted from fCycleStart, and
    // bReelStopped makes the draw happen once per cycle. If a frame jumps past the whole window,
    // no reel stops and a new cycle begins.
    if (t > puzzle::REEL_STOP_AT && t < puzzle::REEL_CYCLE && !bReelStopped) {
        for (auto& reel : ahRed)
            for (HOBJECT h : reel) Park(h);
        iTargetReel = puzzle::DrawStoppedReel(abLocked);
        Place(ahRed[iTargetReel][aiReelDigit[iTargetReel]], ReelSocket(iTargetReel), OwnerRotation());
        bReelStopped = 1;
    }
    if (t > puzzle::REEL_CYCLE) {
        bReelStopped = 0;
        fCycleStart = fTime;
    }
    Place(hFrame, ReelSocket(iSelectedReel), OwnerRotation());
}

void MiniGameHamulec::PressButton(int button) {
    bButtonDown = 1;
    fButtonDownTime = fTime;
    iButtonDown = button;
}

void MiniGameHamulec::CommandStep() {
    const bool right = iSelectedReel != REELS - 1, left = iSelectedReel != 0;
    const bool delayed = fTime - fLastMoveTime > PUZZLE_KEY_DELAY;
    if ((Held(puzzle::CMD_UP) || Held(puzzle::CMD_DOWN)) && delayed) {
        fLastMoveTime = fTime; // these keys only take up the delay
    } else if (TakeCommand(puzzle::CMD_LEFT) || TakeCommand(puzzle::CMD_RIGHT)) {
        const bool toLeft = Held(puzzle::CMD_LEFT);
        PressButton(toLeft ? BUTTON_LEFT : BUTTON_RIGHT);
        if (toLeft ? left : right) {
            iSelectedReel += toLeft ? -1 : 1;
            SoundMgr.PlaySound2D("sounds\\special\\c4_podswietlenie_liczby.wav", 1.0f, 0.0f);
        }
    } else if (Held(puzzle::CMD_ACT) && !bEnterLatch) {
        PressButton(BUTTON_ENTER);
        // The latch makes one press count once however long the key is held; without it a held key
        // could add an error every frame. It is released on a frame in which the key is up and no
        // branch above was taken.
        bEnterLatch = 1;
        if (puzzle::ReelCatch(iSelectedReel, iTargetReel, bReelStopped, abLocked)) {
            SoundMgr.PlaySound2D("sounds\\special\\c4_wybranie_liczby.wav", 1.0f, 0.0f);
            Park(ahRed[iTargetReel][aiReelDigit[iTargetReel]]);
            Place(ahGreen[iTargetReel][aiReelDigit[iTargetReel]], ReelSocket(iTargetReel), OwnerRotation());
            abLocked[iTargetReel] = true;
            fLastMoveTime = fTime;
        } else {
            ++iErrors;
        }
    } else if (!Held(puzzle::CMD_ACT)) {
        bEnterLatch = 0;
    }
    ShowButtons();
}

// A pressed button shows lit for a tenth of a second.
void MiniGameHamulec::ShowButtons() {
    ButtonsNormal();
    if (!bButtonDown || fTime - fButtonDownTime >= 0.1f) return;
    Park(ahButton[iButtonDown][0]);
    Place(ahButton[iButtonDown][1], Socket(kButtonSockets[iButtonDown]), OwnerRotation());
}

// The levers slide apart, then turn half a turn in opposite directions.
void MiniGameHamulec::LeverStep() {
    const ERotation owner = OwnerRotation();
    if (iLeverState == 0) {
        const D3DXVECTOR3 gap = vLever1 - Socket("kijek_01_koniec");
        const float d = D3DXVec3Length(&gap);
        // The slide covers about 0.033 units in a frame of 1/60 second, well inside the 0.25
        // margin. A frame long enough to step over the margin leaves the lever moving away, and
        // the 20-unit bound then ends the slide; either way LeversAt snaps both levers to their
        // end sockets.
        if (d < 0.25f || d > 20.0f) {
            LeversAt("kijek_01_koniec", "kijek_02_koniec", 0.0f);
            fLeverAngle = 0.0f;
            iLeverState = 1;
            rotLeverBase = owner;
        } else {
            vLever1 -= owner.vForward * (2.0f * fFrameTime);
            vLever2 += owner.vForward * (2.0f * fFrameTime);
            Move(hLever1, vLever1);
            Move(hLever2, vLever2);
        }
        return;
    }
    fLeverAngle += 2.0f * fFrameTime;
    // The angle is applied to rotLeverBase each frame rather than to the last result, so rounding
    // does not build up. At 2 radians a second the half turn takes about 1.57 seconds.
    const float angle = fLeverAngle <= kPi ? fLeverAngle : kPi;
    ERotation r1 = rotLeverBase, r2 = rotLeverBase;
    r1.RotateAxisAngle(&owner.vForward, angle);
    // Minus and plus half a turn give the same pose, so the positive end value causes no jump and
    // matches what SetSolved shows.
    r2.RotateAxisAngle(&owner.vForward, fLeverAngle <= kPi ? -angle : kPi);
    Place(hLever1, vLever1, r1);
    Place(hLever2, vLever2, r2);
    if (fLeverAngle > kPi) bSolved = 1;
}

void MiniGameHamulec::StepCamera() {
    const bool holding = FlyAtOwner(0.7f);
    if (holding) {
        const ERotation owner = OwnerRotation();
        // The view gets a further quarter turn about the owner's up axis, but only on frames where
        // FlyAtOwner returns true.
        rotCamera.RotateAxisAngle(&owner.vUp, -kPi / 2);
        Camera.SetTransform(&rotCamera);
    }
}

void MiniGameHamulec::Render() {
    if (!bCreated) return;
    const int leftRight[2] = {5, 6}, act[1] = {8}, leave[1] = {18};
    DrawHint(0, leftRight, 2, ">G16");
    DrawHint(1, act, 1, ">G17");
    DrawHint(2, leave, 1, ">G15");
}
