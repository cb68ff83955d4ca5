/*
 * Deals a sliding-tile board, gives each numbered tile a model and animates the moves. The board
 * holds the number in each cell and ahModel the model standing there; a move changes both
 * together, and only when its slide ends. Start deals again and begins the camera flight. Each
 * Update then carries on a running slide, or checks for a solved board and takes a new key.
 */
#include "minigames/MiniGamePuzzleBox.h"

#include <cstdio>
#include <utility>

#include "app/Console.h"
#include "engine/Engine.h"

void MiniGamePuzzleBox::Init(HOBJECT owner, int parameter) {
    bSolved = 0;
    hOwner = owner;
    if (!owner) {
        Console.Print("Brak markera - MiniGame");
        return;
    }
    board.side = puzzle::ClampSide(parameter);
    puzzle::DealTiles(board);
    const int tiles = board.Tiles();
    char file[64];
    for (int cell = 0; cell < tiles; ++cell) {
        std::snprintf(file, sizeof file, "prefabs\\puzzle_box\\box%d.x", board.value[cell]);
        ahModel[cell] = AddPart(file, "Brak obiektu - MiniGame");
    }
    // The deal leaves the last cell blank. Its model is numbered one past the tiles, for example
    // box9.x with 8 tiles, and clearing flag bit 0 keeps it hidden.
    std::snprintf(file, sizeof file, "prefabs\\puzzle_box\\box%d.x", tiles + 1);
    ahModel[tiles] = AddPart(file, "Brak obiektu - MiniGame");
    EEngine::SetObjectFlags(ahModel[tiles], 0, 1);
    for (int cell = 0; cell <= tiles; ++cell) PlaceCell(cell);
    bCreated = 1;
}

// Rows step 16 units down the world's vertical, columns 16 units along the owner's
// right axis (left of the view first), 8 units in front of the owner.
D3DXVECTOR3 MiniGamePuzzleBox::CellPoint(int cell) const {
    // With side 3, h is 1: cell 0 lies 16 up and 16 along vRight, cell 4 straight in front of the
    // owner, cell 8 16 down and 16 against vRight.
    const int h = board.side / 2, row = cell / board.side, col = cell % board.side;
    const ERotation r = OwnerRotation();
    return OwnerPosition() + D3DXVECTOR3(0, 16.0f * float(h - row), 0) + r.vRight * (16.0f * float(h - col)) +
           r.vForward * 8.0f;
}

void MiniGamePuzzleBox::PlaceCell(int cell) {
    Place(ahModel[cell], CellPoint(cell), OwnerRotation());
    EEngine::SetDisappearRange(ahModel[cell], PUZZLE_HIDE_RANGE);
}

// A new deal at every visit, reusing the models: each moves to the cell of its number.
void MiniGamePuzzleBox::Shuffle() {
    const int tiles = board.Tiles();
    HOBJECT byNumber[puzzle::MAX_CELLS + 1] = {};
    // The blank's model and the table by number must be taken before DealTiles overwrites the
    // board, since the old numbers tell which model is which.
    HOBJECT blankModel = ahModel[board.blank];
    for (int cell = 0; cell <= tiles; ++cell)
        if (board.value[cell] >= 1 && board.value[cell] <= tiles) byNumber[board.value[cell]] = ahModel[cell];
    puzzle::DealTiles(board);
    for (int cell = 0; cell < tiles; ++cell) ahModel[cell] = byNumber[board.value[cell]];
    ahModel[tiles] = blankModel;
    EEngine::SetObjectFlags(blankModel, 0, 1);
    for (int cell = 0; cell <= tiles; ++cell) PlaceCell(cell);
}

void MiniGamePuzzleBox::Start() {
    if (!bCreated) return;
    bActive = 1;
    Shuffle();
    BeginFlight(OwnerPosition() + OwnerRotation().vForward * 96.0f);
    // Drops a slide cut short by the last visit; it had not yet changed the board or ahModel, so
    // they still match.
    bSliding = 0;
    iSlideFrame = 0;
}

void MiniGamePuzzleBox::Update() {
    if (!bCreated) return;
    TakeTimes();
    HandleInput();
    FlyAtOwner(1.0f);
}

void MiniGamePuzzleBox::HandleInput() {
    if (bSliding) {
        AnimateSlide();
        return;
    }
    if (puzzle::TilesSolved(board)) {
        bSolved = 1;
        return;
    }
    for (int command : {puzzle::CMD_UP, puzzle::CMD_DOWN, puzzle::CMD_LEFT, puzzle::CMD_RIGHT}) {
        if (!TakeCommand(command)) continue;
        iSlideTile = puzzle::NeighbourCell(board.blank, board.side, command);
        // At the board's edge there is no neighbour and no slide, but the key delay is spent all
        // the same.
        bSliding = iSlideTile >= 0;
        return;
    }
}

// The tile and the hidden empty-cell model trade places over at most ten frames.
void MiniGamePuzzleBox::AnimateSlide() {
    HOBJECT tile = ahModel[iSlideTile], blank = ahModel[board.blank];
    const D3DXVECTOR3 blankBefore = iSlideFrame == 0 ? CellPoint(board.blank) : vSlideB;
    if (iSlideFrame == 0) {
        vSlideA = CellPoint(iSlideTile);
        vSlideB = blankBefore;
        vSlideDelta = vSlideA - vSlideB;
        fSlideLastDist = D3DXVec3Length(&vSlideDelta);
    }
    const float s = fFrameTime * 8.0f;
    vSlideA -= vSlideDelta * s;
    vSlideB += vSlideDelta * s;
    // Measured to where the blank model stood before this step, so the gap shrinks until the two
    // pass each other, and its growth ends the slide. At 0.025 s a frame s is 0.2 and the gap goes
    // 12.8, 6.4, 0, 6.4: the fourth frame is the last.
    const D3DXVECTOR3 gap = vSlideA - blankBefore;
    const float d = D3DXVec3Length(&gap);
    if (d <= fSlideLastDist) {
        Place(tile, vSlideA, OwnerRotation());
        Place(blank, vSlideB, OwnerRotation());
        fSlideLastDist = d;
    } else {
        iSlideFrame = 10;
    }
    if (++iSlideFrame > 9) {
        iSlideFrame = 0;
        bSliding = 0;
        // Saved before SlideTile moves the blank. The cell difference is turned back into a
        // command: with side 3 and the blank in cell 4, tile 1 gives CMD_UP, 7 CMD_DOWN, 3
        // CMD_LEFT and 5 CMD_RIGHT.
        const int from = board.blank;
        std::swap(ahModel[iSlideTile], ahModel[from]);
        puzzle::SlideTile(board, iSlideTile == from - board.side   ? puzzle::CMD_UP
                                 : iSlideTile == from + board.side ? puzzle::CMD_DOWN
                                 : iSlideTile == from - 1          ? puzzle::CMD_LEFT
                                                                   : puzzle::CMD_RIGHT);
        PlaceCell(iSlideTile);
        PlaceCell(from);
    }
}

void MiniGamePuzzleBox::Release() {
    for (HOBJECT& h : ahModel) DeletePart(h);
}
