/*
 * Plays a lever puzzle in which iStage, 0 to 4, is both the stick being steered and the number of
 * sticks passed. On each Update LeverTravel moves the side lever first; only when it stands still
 * do SteerStick and Click get their turn. Click judges the current stick's offset, changes iStage
 * and sets one of the two travel flags, which LeverTravel clears on arrival. Reaching stage 4
 * solves the puzzle once that last slide is over.
 */
#include "minigames/MiniGameMetroBreak.h"

#include <cmath>
#include <cstdio>

#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "minigames/PuzzleRules.h"
#include "platform/win/random.h"

namespace {
constexpr float kLeverSpeed = 8.0f; // units a second along the owner's forward axis
constexpr double kMouseWrap = 100000.0;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}
} // namespace

void MiniGameMetroBreak::Init(HOBJECT owner, int) {
    if (g_Settings.bEditor) return;
    bSolved = 0;
    iStage = 0;
    bCameraBack = 0;
    hOwner = owner;
    for (HOBJECT& stick : ahStick)
        stick = AddPart("prefabs\\metro\\train\\mini_game_hamulec\\kijek_gora.x", "Brak obiektu - MiniGameMetroBreak");
    hLever = AddPart("prefabs\\metro\\train\\mini_game_hamulec\\kijek_boczny_nocenter.x", "Brak obiektu - MiniGameMetroBreak");
    // Must come before PushSticksOff, which places each stick relative to avStickRest.
    ReadSockets();
    PushSticksOff();
    vLeverPos = vLeverRest;
    Move(hLever, vLeverPos);
    const ERotation r = OwnerRotation();
    for (HOBJECT stick : ahStick) EEngine::SetObjectTransform(stick, &r);
    EEngine::SetObjectTransform(hLever, &r);
    bCreated = 1;
    bClickLatch = 0;
}

void MiniGameMetroBreak::ReadSockets() {
    char socket[16];
    for (int i = 0; i < STICKS; ++i) {
        std::snprintf(socket, sizeof socket, "kijek_gora0%d", i + 1);
        avStickRest[i] = Socket(socket);
    }
    vLeverRest = Socket("kijek_boczny");
}

void MiniGameMetroBreak::PlaceStick(int stick) {
    Move(ahStick[stick], avStickRest[stick] + OwnerRotation().vRight * afStickOffset[stick]);
}

// Each stick starts -4..4 units off its socket.
void MiniGameMetroBreak::PushSticksOff() {
    for (int i = 0; i < STICKS; ++i) {
        afStickOffset[i] = float(qvplat::Rand() % 9 - 4);
        PlaceStick(i);
    }
}

void MiniGameMetroBreak::Release() {
    if (!bCreated) return;
    for (HOBJECT& stick : ahStick) DeletePart(stick);
    DeletePart(hLever);
}

void MiniGameMetroBreak::Start() {
    if (!bCreated || bSolved) return;
    bActive = 1;
    bCameraBack = 0;
    bLeaving = 0;
    bLeverAdvancing = bLeverReturning = 0;
    const ERotation r = OwnerRotation();
    BeginFlight(OwnerPosition() + r.vRight * 1.0f + r.vUp * 28.0f);
    // bSolved is otherwise set only after the lever has stopped. If play ended during the last
    // slide, iStage is already 4 and the travel flags were just cleared, so the puzzle counts as
    // solved here.
    if (iStage == 4) bSolved = 1;
    bClickLatch = 0;
    // Mouse movement made before the start must not shift the stick on the first update.
    fLastMouse = Mouse.m_State.dAccumY;
}

void MiniGameMetroBreak::SetSolved() {
    const ERotation r = OwnerRotation();
    for (int i = 0; i < STICKS; ++i) {
        afStickOffset[i] = 0.0f;
        Place(ahStick[i], avStickRest[i], r);
    }
    vLeverPos = avStickRest[STICKS - 1];
    Place(hLever, vLeverPos, r);
}

void MiniGameMetroBreak::SetUnsolved() {
    const ERotation r = OwnerRotation();
    for (int i = 0; i < STICKS; ++i) Place(ahStick[i], avStickRest[i], r);
    vLeverPos = vLeverRest;
    Place(hLever, vLeverPos, r);
    // Also moves the sticks, but without setting their orientation, which is why Place runs on
    // them first.
    PushSticksOff();
    iStage = 0;
}

// Where the lever stands while idle: on its own socket at stage 0, otherwise at the stick passed
// last, so stage 2 gives avStickRest[1].
D3DXVECTOR3 MiniGameMetroBreak::LeverRestForStage() const {
    return iStage == 0 ? vLeverRest : avStickRest[iStage - 1];
}

void MiniGameMetroBreak::Update() {
    if (!bCreated) return;
    TakeTimes();
    LeverTravel();
    if (!bLeverAdvancing && !bLeverReturning) {
        if (iStage == 4) bSolved = 1;
        if (iStage < 4) {
            SteerStick();
            Click();
        }
        // Asked again because Click may just have started a slide. iStage is then the new stage
        // already, and snapping would put the lever at its goal without any travel.
        if (!bLeverAdvancing && !bLeverReturning) {
            vLeverPos = LeverRestForStage();
            Move(hLever, vLeverPos);
        }
    }
    FlyAtOwner(1.0f);
}

// The current stick trembles and follows the mouse's vertical movement.
void MiniGameMetroBreak::SteerStick() {
    float& x = afStickOffset[iStage];
    // Adds -0.12 to 0.12 units on each update, so a stick left alone drifts instead of staying
    // centred.
    x += float(qvplat::Rand() % 9 - 4) * 0.03f;
    double& accum = Mouse.m_State.dAccumY;
    if (accum != fLastMouse) {
        x += float(accum - fLastMouse);
        fLastMouse = accum;
        if (std::fabs(accum) > kMouseWrap) accum = 0.0;
    }
    x = puzzle::BoundStick(x);
    PlaceStick(iStage);
}

void MiniGameMetroBreak::Click() {
    if (!CmdMgr.GetMouseButton(0)) {
        bClickLatch = 0;
        return;
    }
    // The latch makes a held button count once; it opens again when the button is up.
    if (bClickLatch) return;
    bClickLatch = 1;
    const int stage = iStage;
    const puzzle::LeverClick click = puzzle::ClickLever(stage, std::fabs(afStickOffset[stage]));
    if (stage == 0 && !click.advance) return;
    // The slide starts from the old stage's rest, so this has to use stage, before iStage takes
    // the new value that LeverTravel aims for.
    vLeverPos = stage == 0 ? vLeverRest : avStickRest[stage - 1];
    iStage = click.stage;
    bLeverAdvancing = click.advance;
    bLeverReturning = click.retreat;
}

// The side lever slides along the owner's forward axis to its stage's stick.
void MiniGameMetroBreak::LeverTravel() {
    const D3DXVECTOR3 forward = OwnerRotation().vForward;
    const float step = kLeverSpeed * fFrameTime;
    if (bLeverAdvancing) {
        // Advancing needs iStage to be at least 1. The lever stops within 0.3 units of the goal,
        // and Update then closes the remaining gap.
        const D3DXVECTOR3 goal = avStickRest[iStage - 1];
        const D3DXVECTOR3 firstStick = avStickRest[0] + OwnerRotation().vRight * afStickOffset[0] - forward * 0.3f;
        if (Distance(vLeverPos, goal) <= 0.3f || (iStage == 4 && Distance(vLeverPos, firstStick) <= 0.3f))
            bLeverAdvancing = 0;
        else
            vLeverPos -= forward * step;
    } else if (bLeverReturning) {
        if (Distance(vLeverPos, LeverRestForStage()) <= 0.3f)
            bLeverReturning = 0;
        else
            vLeverPos += forward * step;
    }
    Move(hLever, vLeverPos);
}

void MiniGameMetroBreak::Render() {
    if (!bCreated) return;
    const int leave[1] = {18};
    DrawHint(0, leave, 1, ">G15");
}
