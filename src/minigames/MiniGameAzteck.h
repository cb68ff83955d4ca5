// Types 4, 5 and 6: temple mechanisms of three rings on one socket. The selected ring
// rises out of the mechanism; turning it drags the other rings by the type's coupling.
#pragma once

#include "minigames/MiniGameRings.h"

class MiniGameAzteck : public MiniGameRingPuzzle {
public:
    explicit MiniGameAzteck(int type = 4) : MiniGameRingPuzzle(type) {}
    void Init(HOBJECT owner, int parameter) override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    bool RingsBusy() const override;

    // A ring dragged along by the selected one.
    struct CoupledTurn {
        int ring = -1;
        BYTE bStarted = 0;
        BYTE bDone = 0;
        float fTarget = 0.0f;
        float fTurned = 0.0f;
    };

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

private:
    void PlaceRing(int ring);
    void SetRing(int ring, float height, float angle);
    void PlaceFrame();
    void HandleInput() override;
    void StartSlide(int from, int to);
    void SlideStep();
    void StartTurn(bool forward);
    void TurnStep();
    bool CoupledStep(CoupledTurn& c, float s);
    void CheckSolved();
    void StepCamera() override;
};
