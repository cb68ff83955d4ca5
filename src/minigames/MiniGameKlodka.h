// Types 1 and 9: locks of three rings turning in eighth steps, the padlock
// (MiniGameKlodka) and the handcuffs (MiniGameKajdanki), which cannot be left.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameKlodka : public MiniGamePuzzle {
public:
    explicit MiniGameKlodka(int type = 1) : iType(type) {}
    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;

    const int iType; // 1 padlock, 9 handcuffs
    BYTE bActive = 0;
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

private:
    bool Handcuffs() const { return iType == 9; }
    D3DXVECTOR3 TurnAxis() const { return Handcuffs() ? rotOwner.vForward : rotOwner.vUp; }
    void PlaceRing(int ring, float angle);
    void PlaceFrame();
    void HandleInput();
    void TurnStep();
    void StartTurn(int delta);
    void CheckSolved();
    void StepCamera();
};

class MiniGameKajdanki : public MiniGameKlodka {
public:
    MiniGameKajdanki() : MiniGameKlodka(9) {}
};
