// Type 7: the code keypad of an explosive charge. Ten keys and two rows of four digit
// displays; right digits lock at once, and each full guess is shown back marked right,
// present elsewhere or absent. The manager fails it after the sixth check.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGamec4 : public MiniGamePuzzle {
public:
    static constexpr int KEYS = 10;
    static constexpr int POSITIONS = puzzle::KEYPAD_POSITIONS;

    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;
    int FailCount() const override { return entry.checks; }

    enum KeyModel { KEY_NORMAL, KEY_LIT, KEY_PRESSED };
    enum UpperModel { UPPER_PLAIN, UPPER_ELSEWHERE, UPPER_RIGHT };

    int iCodeLength = 3;
    puzzle::Code aiCode{};
    puzzle::KeypadEntry entry;
    int iSelectedKey = 0;
    HOBJECT ahKey[KEYS][3] = {};
    HOBJECT ahBlank[POSITIONS][2] = {};
    HOBJECT ahLower[POSITIONS][9][2] = {}; // plain, "_ok"
    HOBJECT ahUpper[POSITIONS][9][3] = {}; // plain, "_gdzies", "_ok"
    float fBlinkTime = 0.0f;
    BYTE bKeyFlash = 0;
    float fKeyFlashTime = 0.0f;
    BYTE bFireLatch = 0;

    // Objects Init made: 8 blanks, 180 digit models, 30 key models.
    int PartCount();

private:
    // Every digit model of both rows; with the blanks, every display model.
    template <class F> void ForEachDigit(F f) {
        for (auto& pos : ahLower)
            for (auto& digit : pos)
                for (HOBJECT& h : digit) f(h);
        for (auto& pos : ahUpper)
            for (auto& digit : pos)
                for (HOBJECT& h : digit) f(h);
    }
    template <class F> void ForEachDisplay(F f) {
        for (auto& blank : ahBlank)
            for (HOBJECT& h : blank) f(h);
        ForEachDigit(f);
    }
    D3DXVECTOR3 HiddenPoint() const;
    void Hide(HOBJECT h) const;
    void Show(HOBJECT h, const D3DXVECTOR3& pos) const;
    void ResetEntry();
    void HandleInput();
    void PressDigit();
    void CheckSolved();
    void ShowKeysAtRest();
    void DrawKeys();
    void DrawDisplays();
};
