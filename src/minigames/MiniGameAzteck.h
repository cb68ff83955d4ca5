// Types 4, 5 and 6: temple mechanisms of three rings on one socket. The selected ring
// rises out of the mechanism; turning it drags the other rings by the type's coupling.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameAzteck : public MiniGamePuzzle {
public:
    explicit MiniGameAzteck(int type = 4) : iType(type) {}
    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;
    bool RingsBusy() const override;

    // A ring dragged along by the selected one.
    struct CoupledTurn {
        int ring = -1;
        BYTE bStarted = 0;
        BYTE bDone = 0;
        float fTarget = 0.0f;
        float fTurned = 0.0f;
    };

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
    CoupledTurn aCoupled[2];
    int iCoupled = 0;
    BYTE abSliding[puzzle::RING_COUNT] = {};
    BYTE abSlideOut[puzzle::RING_COUNT] = {};
    int iSlideFrom = -1;
    int iSlideTo = -1;
    BYTE bSlideStarted = 0;
    BYTE bSlideSecondPhase = 0;
    BYTE bSlideSunk = 0;
    float fSlideStartTime = 0.0f;
    BYTE bRingSunk = 0;
    float afHeight[puzzle::RING_COUNT] = {}; // each ring's rise above its socket
    float afAngle[puzzle::RING_COUNT] = {};
    ERotation rotOwner;

private:
    void PlaceRing(int ring);
    void SetRing(int ring, float height, float angle);
    void PlaceFrame();
    void HandleInput();
    void StartSlide(int from, int to);
    void SlideStep();
    void StartTurn(bool forward);
    void TurnStep();
    bool CoupledStep(CoupledTurn& c, float s);
    void CheckSolved();
    void StepCamera();
};
