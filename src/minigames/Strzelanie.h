// The shooting range's score counter: four digit cylinders on a marker object that
// roll forward to show the script variable "wynik_strzelnica".
#pragma once

#include <array>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "minigames/PuzzleRules.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class CStrzelanie {
public:
    static constexpr int CYLINDERS = puzzle::COUNTER_CYLINDERS;
    static constexpr float DIGIT_STEP = 0.6283185f; // a tenth of a turn

    // Builds the counter at the marker named by the level script (null: none).
    void Init(HOBJECT marker);
    void OnEnterWorld();
    void OnExitWorld();
    void Update();

    float fFrameTime = 0.0f;
    puzzle::CounterState counter;
    D3DXVECTOR3 avSocket[CYLINDERS] = {};
    HOBJECT hMarker = nullptr;
    HOBJECT ahCylinder[CYLINDERS] = {};
    BYTE abTurning[CYLINDERS] = {};
    BYTE abTurnStarted[CYLINDERS] = {};
    float afTurnStart[CYLINDERS] = {};
    float afAngle[CYLINDERS] = {};
    BYTE bInited = 0;
    ERotation rotMarker;

private:
    void Place(int cylinder, float angle) const;
    void TurnStep(int cylinder);
};

extern CStrzelanie Strzelanie;
