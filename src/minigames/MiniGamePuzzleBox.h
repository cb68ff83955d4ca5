// Type 0: the puzzle box, a sliding-tile puzzle on the face of its owner. The camera
// only flies in; the manager ends play at once when the tiles stand in order.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGamePuzzleBox : public MiniGamePuzzle {
public:
    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Update() override;

    puzzle::TileBoard board;
    HOBJECT ahModel[puzzle::MAX_CELLS] = {}; // the model standing in each cell
    BYTE bSliding = 0;
    int iSlideTile = 0;
    int iSlideFrame = 0;
    float fSlideLastDist = 0.0f;
    D3DXVECTOR3 vSlideDelta{0, 0, 0}, vSlideA{0, 0, 0}, vSlideB{0, 0, 0};

private:
    D3DXVECTOR3 CellPoint(int cell) const;
    void PlaceCell(int cell);
    void Shuffle();
    void HandleInput();
    void AnimateSlide();
};
