// Types 1 and 9: locks of three rings turning in eighth steps, the padlock
// (MiniGameKlodka) and the handcuffs (MiniGameKajdanki), which cannot be left.
#pragma once

#include "minigames/MiniGameRings.h"

class MiniGameKlodka : public MiniGameRingPuzzle {
public:
    explicit MiniGameKlodka(int type = 1) : MiniGameRingPuzzle(type) {} // 1 padlock, 9 handcuffs
    void Init(HOBJECT owner, int parameter) override;
    void Start() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;

private:
    bool Handcuffs() const { return iType == 9; }
    D3DXVECTOR3 TurnAxis() const { return Handcuffs() ? rotOwner.vForward : rotOwner.vUp; }
    void PlaceRing(int ring, float angle);
    void PlaceFrame();
    void HandleInput() override;
    void TurnStep();
    void StartTurn(int delta);
    void CheckSolved();
    void StepCamera() override;
};

class MiniGameKajdanki : public MiniGameKlodka {
public:
    MiniGameKajdanki() : MiniGameKlodka(9) {}
};
