// What the puzzles of three rings share, the temples (types 4, 5, 6) and the locks
// (types 1, 9): the rings and the frame round the selected one, their steps against the
// code read from the owner, and the turn of the selected ring under way.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameRingPuzzle : public MiniGamePuzzle {
public:
    void Release() override;
    void Update() override;

    const int iType;
    HOBJECT ahRing[puzzle::RING_COUNT] = {};
    HOBJECT hFrame = nullptr;
    puzzle::Rings aiStep{};
    puzzle::Rings aiCode{};
    int iSelectedRing = 0;
    BYTE bTurning = 0;
    BYTE bTurnStarted = 0;
    float fTurnDirection = 0.0f;
    float fTurnTarget = 0.0f;
    float fTurnDone = 0.0f;
    float afAngle[puzzle::RING_COUNT] = {};
    ERotation rotOwner;

protected:
    explicit MiniGameRingPuzzle(int type) : iType(type) {}
    // Init's first steps: nothing solved or selected, the owner and its orientation.
    void BeginInit(HOBJECT owner);
    // Init's last steps: the code from the owner's digit string, the parts made.
    void EndInit();
    // A frame of play: the keys (or the turn under way), then the camera.
    virtual void HandleInput() = 0;
    virtual void StepCamera() = 0;
};
