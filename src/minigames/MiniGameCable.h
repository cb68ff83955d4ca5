// Types 2 and 3: cable-routing panels of square cells. The player picks a piece up and
// swaps it with a neighbour; current flows from fixed entry points through pieces whose
// ends meet, and a route carried through the board from entry to exit solves it.
// Type 3 (MiniGameCable2) has one route and passes nothing on from a shape 1 entered
// from above.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameCable : public MiniGamePuzzle {
public:
    explicit MiniGameCable(bool second = false) : bSecond(second) {}
    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void SetSolved() override;
    void SetUnsolved() override;
    void Render() override;
    void Update() override;

    // Diodes: 0 route 2's exit, 1 route 1's exit, 2 route 1's entry, 3 route 2's entry
    // (type 3: 0 the entry, 1 the exit).
    static constexpr int DIODES = 4;

    const bool bSecond;
    puzzle::CableBoard board;
    HOBJECT ahLit[puzzle::MAX_CELLS] = {};
    HOBJECT ahUnlit[puzzle::MAX_CELLS] = {};
    HOBJECT ahDiodeOn[DIODES] = {}, ahDiodeOff[DIODES] = {};
    HOBJECT hFrame = nullptr, hFramePicked = nullptr;
    int iSelectedCell = 0;
    BYTE bPicked = 0;
    BYTE bMoveFrame = 0;
    BYTE bSwapping = 0;
    int iSwapTo = 0, iSwapFrom = 0;
    int iSwapFrame = 0;
    float fSwapLastDist = 0.0f;
    D3DXVECTOR3 vSwapDelta{0, 0, 0}, vSwapA{0, 0, 0}, vSwapB{0, 0, 0};
    BYTE bRoute1Live = 0, bRoute2Live = 0;
    float fBlink1Time = 0.0f, fBlink2Time = 0.0f;

private:
    int Diodes() const { return bSecond ? 2 : 4; }
    int Route1Exit() const { return 1; }
    int Route1Entry() const { return bSecond ? 0 : 2; }
    D3DXVECTOR3 CellPoint(int cell) const;
    D3DXVECTOR3 DiodeBase(int diode) const;
    bool CreatePieces();
    void DeletePieces();
    void PlacePiece(HOBJECT h, int cell) const;
    void SetDiode(int diode, bool lit);
    void RefreshDisplay();
    void CheckSolved();
    void Blink();
    void PlaceFrames();
    void HandleInput();
    void AnimateSwap();
    void SwapPieces(int a, int b);
};

class MiniGameCable2 : public MiniGameCable {
public:
    MiniGameCable2() : MiniGameCable(true) {}
};
