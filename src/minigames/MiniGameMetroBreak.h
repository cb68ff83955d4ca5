// Type 8: the brake lever of a metro train, played with the mouse. The current stick
// trembles off its socket; the player steers it back and clicks: close enough sends the
// side lever on to the next stick, too far off one stick back. Past the fourth, solved.
#pragma once

#include "minigames/MiniGamePuzzle.h"

class MiniGameMetroBreak : public MiniGamePuzzle {
public:
    static constexpr int STICKS = 4;

    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;

    HOBJECT ahStick[STICKS] = {};
    HOBJECT hLever = nullptr;
    D3DXVECTOR3 avStickRest[STICKS] = {};
    float afStickOffset[STICKS] = {}; // along the owner's right axis
    D3DXVECTOR3 vLeverRest{0, 0, 0};
    D3DXVECTOR3 vLeverPos{0, 0, 0};
    int iStage = 0;
    BYTE bLeverAdvancing = 0;
    BYTE bLeverReturning = 0;
    BYTE bClickLatch = 0;
    double fLastMouse = 0.0;

private:
    void ReadSockets();
    void PlaceStick(int stick);
    void PushSticksOff();
    D3DXVECTOR3 LeverRestForStage() const;
    void LeverTravel();
    void SteerStick();
    void Click();
};
