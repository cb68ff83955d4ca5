/*
 * Turns a score kept by the game scripts into the rolling motion of digit meshes. Each frame
 * Update hands the script value and the stored counter to puzzle::AdvanceCounter, sets a turning
 * flag for each cylinder reported back, and lets TurnStep carry the flagged turns on over later
 * frames until they finish. Place writes the resulting pose. Init with a valid marker has to come
 * first, because Update does nothing until bInited is set.
 */
#include "minigames/Strzelanie.h"

#include "app/Console.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"

CStrzelanie Strzelanie;

namespace {
const char* const kCounterSockets[] = {"cyfry1", "cyfry10", "cyfry100", "cyfry1000"};
const char* const kCylinderMissing[] = {"Brak cylindra 1", "Brak cylindra 2", "Brak cylindra 3", "Brak cylindra 4"};
constexpr float kCylinderSpeed = 4.0f; // radians a second
} // namespace

void CStrzelanie::Init(HOBJECT marker) {
    if (!marker) {
        Console.Print("Brak markera CStrzelanie");
        return;
    }
    hMarker = marker;
    for (int i = 0; i < CYLINDERS; ++i) EEngine::GetSocketVector(marker, kCounterSockets[i], &avSocket[i], nullptr);
    ERotation markerRotation;
    EEngine::GetObjectTransform(marker, &markerRotation);
    for (int i = 0; i < CYLINDERS; ++i) {
        ahCylinder[i] = Engine.AddMeshObject(OT_MESH, "prefabs\\mexico\\strzelnica\\licznik_cyfry_nocenter.x", 0x81,
                                             0x20000000, nullptr, nullptr);
        if (!ahCylinder[i]) Console.Print(kCylinderMissing[i]);
        EEngine::SetObjectPositionRotation(ahCylinder[i], &avSocket[i], &markerRotation, false);
    }
    rotMarker = markerRotation;
    bInited = 1;
}

void CStrzelanie::OnEnterWorld() {
    counter = puzzle::CounterState{};
    for (BYTE& turning : abTurning) turning = 0;
}

void CStrzelanie::OnExitWorld() {
    for (HOBJECT& h : ahCylinder) {
        if (h) Engine.DeleteObject(h);
        h = nullptr;
    }
}

void CStrzelanie::Update() {
    if (!bInited) return;
    fFrameTime = Engine.fFrameTime;
    if (const strzmienne* score = GameAI.FindZmienna("wynik_strzelnica")) {
        const auto turns = puzzle::AdvanceCounter(counter, score->iValue);
        for (int i = 0; i < CYLINDERS; ++i)
            if (turns[i]) abTurning[i] = 1;
    }
    for (int i = 0; i < CYLINDERS; ++i)
        if (abTurning[i]) TurnStep(i);
}

// A tenth of a turn from the previous digit's angle to the digit's, at 4 rad/s.
void CStrzelanie::TurnStep(int i) {
    if (!abTurnStarted[i]) {
        abTurnStarted[i] = 1;
        // The roll starts one step behind the new digit: for 3 it goes from 2 x 0.628 = 1.257 to
        // 1.885 rad in about 0.16 s. For 0 it starts at -0.628, so 9 to 0 also rolls forward.
        afTurnStart[i] = float(counter.digit[i] - 1) * DIGIT_STEP;
        afAngle[i] = afTurnStart[i];
    }
    afAngle[i] += fFrameTime * kCylinderSpeed;
    if (afAngle[i] >= afTurnStart[i] + DIGIT_STEP) {
        // The final angle comes from the digit, not from the running sum, so the overshoot of a
        // long frame is dropped.
        Place(i, float(counter.digit[i]) * DIGIT_STEP);
        abTurning[i] = abTurnStarted[i] = 0;
    } else {
        Place(i, afAngle[i]);
    }
}

void CStrzelanie::Place(int i, float angle) const {
    if (!ahCylinder[i]) return;
    ERotation markerNow;
    EEngine::GetObjectTransform(hMarker, &markerNow);
    // Starting from the stored marker rotation makes the angle absolute, so no error builds up
    // between frames.
    ERotation r = rotMarker;
    r.RotateAxisAngle(&markerNow.vForward, angle);
    EEngine::SetObjectPosition(ahCylinder[i], &avSocket[i], false);
    EEngine::SetObjectTransform(ahCylinder[i], &r);
}
