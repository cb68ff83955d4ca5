// Type 11: the brake release panel of a metro train. Eight reels spin; every four
// seconds one unlocked reel stands still for a while, and a press of the enter key with
// the frame on it locks it. With all eight locked the levers release the brake; the
// manager fails the panel after the sixth wrong press and refuses leaving meanwhile.
#pragma once

#include <array>

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameHamulec : public MiniGamePuzzle {
public:
    static constexpr int REELS = puzzle::REELS;
    enum Button { BUTTON_START, BUTTON_LEFT, BUTTON_RIGHT, BUTTON_ENTER, BUTTONS };

    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;
    int FailCount() const override { return iErrors; }
    bool LeaveLocked() const override { return bMechanism; }

    float fCycleStart = 0.0f;
    HOBJECT ahButton[BUTTONS][2] = {}; // normal, lit
    HOBJECT hFrame = nullptr, hLever1 = nullptr, hLever2 = nullptr;
    HOBJECT ahRed[REELS][10] = {}, ahGreen[REELS][10] = {};
    int iTargetReel = 0;
    std::array<int, REELS> aiReelDigit{};
    std::array<bool, REELS> abLocked{};
    int iSelectedReel = 0;
    BYTE bButtonDown = 0;
    float fButtonDownTime = 0.0f;
    int iButtonDown = 0;
    int iErrors = 0;
    BYTE bReelStopped = 0;
    BYTE bEnterLatch = 0;
    BYTE bMechanism = 0;
    int iLeverState = 0;
    float fLeverAngle = 0.0f;
    D3DXVECTOR3 vLever1{0, 0, 0}, vLever2{0, 0, 0};
    ERotation rotLeverBase;

private:
    static HOBJECT AddPanelPart(const char* name, const char* missing);
    D3DXVECTOR3 ReelSocket(int reel) const;
    D3DXVECTOR3 HiddenPoint() const;
    void Park(HOBJECT h) const;
    void HideDigits();
    void RandomDigits();
    void ResetReels();
    void LeversAt(const char* socket1, const char* socket2, float angle);
    void ButtonsNormal();
    void ReelStep();
    void CommandStep();
    void PressButton(int button);
    void ShowButtons();
    void LeverStep();
    void StepCamera();
};
