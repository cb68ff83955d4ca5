/*
 * Runs the cable board: a cursor moves over square cells, picks a piece up and trades it with a
 * neighbour, and a trace over the board decides whether the routes are done. Pieces and diodes
 * have a lit and an unlit model, and the display switches between them by moving one forward and
 * the other back. Update first puts the models where the board says, then lets input, blinking and
 * a running swap move them again. In play the shapes trade at the end of a swap, after which the
 * board is traced anew.
 */
#include "minigames/MiniGameCable.h"

#include <cstdio>
#include <utility>

#include "app/Console.h"
#include "app/Settings.h"
#include "engine/Engine.h"

namespace {
constexpr float kShown = 2.5f;      // a shown piece model stands this far in front along F
constexpr float kDiodeShown = 3.25f;
constexpr float kFrameShown = 3.3f;
constexpr const char* kPieceMissing = "Brak obiektu - MiniGame";
} // namespace

// Cells count row by row from the corner at +vUp and +vRight. On a side of 4 the rows lie at
// 7.287, 2.429, -2.429 and -7.287, centred on the owner; cell 12 is row 3, column 0 and so gets up
// -7.287 and right 7.287. Sides 3 and 5 use a spacing of 12 around the middle cell, and other
// sides put each cell on the owner's own point.
D3DXVECTOR3 MiniGameCable::CellPoint(int cell) const {
    const ERotation r = OwnerRotation();
    const int n = board.side, h = n / 2, row = cell / n, col = cell % n;
    float up = 0.0f, right = 0.0f;
    if (n == 4) {
        up = 7.287f - 4.858f * float(row);
        right = 7.287f - 4.858f * float(col);
    } else if (n == 3 || n == 5) {
        up = 12.0f * float(h - row);
        right = 12.0f * float(h - col);
    }
    return OwnerPosition() + r.vUp * up + r.vRight * right;
}

// On a side of 4, diode 0 of type 2 stands above cell 0, diode 1 beside cell 3, diode 2 beside
// cell 12 and diode 3 beside cell 15. Type 3 uses the points beside cells 12 and 3.
D3DXVECTOR3 MiniGameCable::DiodeBase(int diode) const {
    const ERotation r = OwnerRotation();
    const D3DXVECTOR3 p = OwnerPosition();
    const D3DXVECTOR3 entry1 = p + r.vRight * 10.2f - r.vUp * 7.1f, exit1 = p - r.vRight * 10.25f + r.vUp * 7.3f;
    if (bSecond) return diode == 0 ? entry1 : exit1;
    switch (diode) {
    case 0: return p + r.vRight * 7.2f + r.vUp * 10.392f;
    case 1: return exit1;
    case 2: return entry1;
    default: return p - r.vRight * 10.25f - r.vUp * 7.1f;
    }
}

void MiniGameCable::PlacePiece(HOBJECT h, int cell) const {
    const ERotation owner = OwnerRotation();
    const D3DXVECTOR3 worldUp(0, 1, 0);
    ERotation r;
    r.SetFromDirectionAndUp(&owner.vForward, &worldUp);
    r.RotateAxisAngle(&owner.vRight, 2 * PUZZLE_QUARTER_PI);
    Move(h, CellPoint(cell));
    EEngine::SetObjectTransform(h, &r);
}

bool MiniGameCable::CreatePieces() {
    char file[64];
    for (int cell = 0; cell < board.Cells(); ++cell) {
        std::snprintf(file, sizeof file, "prefabs\\cables\\cable%d.x", board.shape[cell]);
        ahLit[cell] = AddPart(file, kPieceMissing);
        std::snprintf(file, sizeof file, "prefabs\\cables\\cable%da.x", board.shape[cell]);
        ahUnlit[cell] = ahLit[cell] ? AddPart(file, kPieceMissing) : nullptr;
        if (!ahUnlit[cell]) return false;
    }
    for (int cell = 0; cell < board.Cells(); ++cell) {
        for (HOBJECT h : {ahLit[cell], ahUnlit[cell]}) {
            DressLikeOwner(h);
            PlacePiece(h, cell);
        }
        // Clearing lit here means that a caller who wants to keep the values must save and restore
        // them, as SetSolved does.
        board.lit[cell] = false;
    }
    return true;
}

void MiniGameCable::DeletePieces() {
    for (int cell = 0; cell < puzzle::MAX_CELLS; ++cell) {
        DeletePart(ahLit[cell]);
        DeletePart(ahUnlit[cell]);
    }
}

void MiniGameCable::Init(HOBJECT owner, int parameter) {
    if (g_Settings.bEditor) return;
    bSolved = 0;
    bCameraBack = 0;
    hOwner = owner;
    if (!owner) {
        Console.Print(bSecond ? "Brak markera - MiniGame2" : "Brak markera - MiniGame");
        return;
    }
    board.side = puzzle::ClampSide(parameter);
    puzzle::DealCables(board, bSecond);
    if (!CreatePieces()) return;
    const char* plain[2] = {"prefabs\\cables\\ukladanka_dioda_on.x", "prefabs\\cables\\ukladanka_dioda_off.x"};
    const char* green[2] = {"prefabs\\cables\\ukladanka_dioda_green_on.x", "prefabs\\cables\\ukladanka_dioda_green_off.x"};
    for (int d = 0; d < Diodes(); ++d) {
        const bool isGreen = !bSecond && (d == 1 || d == 2);
        ahDiodeOn[d] = AddPart(isGreen ? green[0] : plain[0], "Brak obiektu - MiniGame - lampka");
        ahDiodeOff[d] = ahDiodeOn[d] ? AddPart(isGreen ? green[1] : plain[1], "Brak obiektu - MiniGame - lampka") : nullptr;
        if (!ahDiodeOff[d]) return;
    }
    const ERotation r = OwnerRotation();
    for (int d = 0; d < Diodes(); ++d) {
        ERotation dr = r;
        if (!bSecond && d == 0) dr.RotateAxisAngle(&r.vForward, 2 * PUZZLE_QUARTER_PI);
        for (HOBJECT h : {ahDiodeOn[d], ahDiodeOff[d]}) {
            Place(h, DiodeBase(d), dr);
            DressLikeOwner(h);
        }
        SetDiode(d, false);
    }
    iSelectedCell = board.Cells() - 1;
    hFrame = AddPart("prefabs\\cables\\cables_obr_unklik.x", "Brak obiektu Mesha Active- MiniGameCable");
    hFramePicked = AddPart("prefabs\\cables\\cables_obr_klik.x", "Brak obiektu Mesha Active- MiniGameCable");
    PlaceFrames();
    board.route1Done = board.route2Done = false;
    bPicked = bMoveFrame = 0;
    CheckSolved();
    EEngine::SetObjectFlags(hFrame, 0, 1);
    EEngine::SetObjectFlags(hFramePicked, 0, 1);
    bRoute1Live = bRoute2Live = 0;
    RefreshDisplay();
    // An early return above skips this, and while it is zero Start, Update, Render and Release
    // return at once.
    bCreated = 1;
}

void MiniGameCable::SetDiode(int diode, bool lit) {
    const D3DXVECTOR3 base = DiodeBase(diode), front = base + OwnerRotation().vForward * kDiodeShown;
    Move(ahDiodeOn[diode], lit ? front : base);
    Move(ahDiodeOff[diode], lit ? base : front);
}

void MiniGameCable::RefreshDisplay() {
    const D3DXVECTOR3 f = OwnerRotation().vForward;
    for (int cell = 0; cell < board.Cells(); ++cell) {
        const D3DXVECTOR3 p = CellPoint(cell);
        PlacePiece(ahLit[cell], cell);
        Move(ahLit[cell], p + f * (board.lit[cell] ? kShown : -kShown));
        Move(ahUnlit[cell], p + f * (board.lit[cell] ? -kShown : kShown));
    }
    if (board.route1Done) {
        SetDiode(Route1Entry(), true);
        SetDiode(Route1Exit(), true);
    } else {
        // The flag still holds the previous refresh's answer. While the route was live its exit
        // diode belongs to Blink, and darkening it here would show on frames where Blink does not
        // run afterwards, such as during a swap. The entry needs no such guard because it is lit
        // again below if the route is live.
        if (!bRoute1Live) SetDiode(Route1Exit(), false);
        SetDiode(Route1Entry(), false);
    }
    if (!bSecond) {
        if (board.route2Done) {
            SetDiode(0, true);
            SetDiode(3, true);
        } else {
            if (!bRoute2Live) SetDiode(0, false);
            SetDiode(3, false);
        }
    }
    const bool side4 = board.side == puzzle::CABLE_ROUTE_SIDE;
    // Cell 12 is a bottom corner of the four-by-four board. Its piece must be lit and open to the
    // outer edge for route 1 to count as live; cell 15, the other bottom corner, does the same for
    // route 2.
    bRoute1Live = side4 && board.lit[12] && puzzle::ShapeOpens(board.shape[12], puzzle::SIDE_LEFT);
    if (bRoute1Live) SetDiode(Route1Entry(), true);
    if (bSecond) return;
    bRoute2Live = side4 && board.lit[15] && puzzle::ShapeOpens(board.shape[15], puzzle::SIDE_RIGHT);
    if (bRoute2Live) SetDiode(3, true);
}

void MiniGameCable::CheckSolved() {
    if (board.side != puzzle::CABLE_ROUTE_SIDE) return;
    if (puzzle::TraceCables(board, bSecond)) bSolved = 1;
    RefreshDisplay();
}

void MiniGameCable::PlaceFrames() {
    const ERotation r = OwnerRotation();
    const D3DXVECTOR3 p = CellPoint(iSelectedCell);
    Place(bPicked ? hFramePicked : hFrame, p + r.vForward * kFrameShown, r);
    Place(bPicked ? hFrame : hFramePicked, p - r.vForward * kFrameShown, r);
}

void MiniGameCable::Release() {
    if (!bCreated) return;
    DeletePieces();
    for (int d = 0; d < DIODES; ++d) {
        DeletePart(ahDiodeOn[d]);
        DeletePart(ahDiodeOff[d]);
    }
    DeletePart(hFrame);
    DeletePart(hFramePicked);
}

void MiniGameCable::Start() {
    if (!bCreated || bSolved) return;
    fLastMoveTime = 0.0f;
    fBlink1Time = fBlink2Time = fTime;
    bActive = 1;
    bCameraBack = 0;
    BeginFlight(OwnerPosition() + OwnerRotation().vForward * 56.0f);
    // A swap cut short is dropped. The board has not changed yet, since shapes trade at the swap's
    // end, and the refresh below puts the travelling models back on their cells.
    bSwapping = 0;
    iSwapFrame = 0;
    CheckSolved();
    RefreshDisplay();
    bMoveFrame = bPicked = 0;
    EEngine::SetObjectFlags(hFrame, 1, 1);
    EEngine::SetObjectFlags(hFramePicked, 1, 1);
}

void MiniGameCable::Exit() {
    MiniGamePuzzle::Exit();
    EEngine::SetObjectFlags(hFrame, 0, 1);
    EEngine::SetObjectFlags(hFramePicked, 0, 1);
}

void MiniGameCable::SetSolved() {
    // A model is loaded for one shape, so the old ones go before the board is replaced and new
    // ones are made from the new shapes.
    DeletePieces();
    puzzle::SetSolvedCables(board);
    const auto lit = board.lit;
    if (!CreatePieces()) return;
    board.lit = lit;
    RefreshDisplay();
}

void MiniGameCable::SetUnsolved() {
    board.route1Done = board.route2Done = false;
    DeletePieces();
    puzzle::DealCables(board, bSecond);
    if (!CreatePieces()) return;
    CheckSolved();
}

void MiniGameCable::Update() {
    if (!bCreated) return;
    // This must come before HandleInput: run after it, it would put the pieces of a running swap
    // back on their cells.
    RefreshDisplay();
    TakeTimes();
    HandleInput();
    FlyAtOwner(1.0f);
}

// A live route's exit diode blinks: route 1 of type 2 lit first, the others dark first.
void MiniGameCable::Blink() {
    auto blink = [this](BYTE live, bool done, float& start, int diode, bool litFirst) {
        if (!live || done) return;
        // A cycle that starts at 10 shows litFirst until 11 and the opposite until 12, then starts
        // over. Start sets both clocks to the same time, so the two exits of type 2 light in turn
        // when both routes are live from the start.
        const float t = fTime - start;
        if (t > 0.0f && t < 1.0f) SetDiode(diode, litFirst);
        if (t > 1.0f) SetDiode(diode, !litFirst);
        if (t > 2.0f) start = fTime;
    };
    blink(bRoute1Live, board.route1Done, fBlink1Time, Route1Exit(), !bSecond);
    if (!bSecond) blink(bRoute2Live, board.route2Done, fBlink2Time, 0, false);
}

void MiniGameCable::HandleInput() {
    if (!bSecond) CheckSolved();
    if (bSwapping) {
        AnimateSwap();
        return;
    }
    Blink();
    if (bMoveFrame) {
        if (bSecond)
            RefreshDisplay();
        else
            CheckSolved();
        PlaceFrames();
        bMoveFrame = 0;
    }
    for (int command : {puzzle::CMD_UP, puzzle::CMD_DOWN, puzzle::CMD_LEFT, puzzle::CMD_RIGHT, puzzle::CMD_ACT}) {
        if (!TakeCommand(command)) continue;
        if (command == puzzle::CMD_ACT) {
            bPicked = !bPicked;
            bMoveFrame = 1;
            return;
        }
        const int next = puzzle::NeighbourCell(iSelectedCell, board.side, command);
        if (next < 0) return;
        if (bPicked) {
            // With a piece picked up, a direction starts a swap instead of moving the cursor. The
            // pick ends here, so another swap needs a new one; the cursor follows when SwapPieces
            // runs.
            iSwapFrom = iSelectedCell;
            iSwapTo = next;
            bSwapping = 1;
            bPicked = 0;
        } else {
            iSelectedCell = next;
        }
        bMoveFrame = 1;
        return;
    }
}

// The two pieces travel toward each other; when they meet they trade cells.
void MiniGameCable::AnimateSwap() {
    const D3DXVECTOR3 f = OwnerRotation().vForward;
    if (iSwapFrame == 0) {
        vSwapA = CellPoint(iSwapTo) + f * ((board.lit[iSwapTo] ? -kShown : kShown) + 1.0f);
        vSwapB = CellPoint(iSwapFrom) + f * ((board.lit[iSwapFrom] ? -kShown : kShown) - 1.0f);
        vSwapDelta = vSwapA - vSwapB;
        fSwapLastDist = D3DXVec3Length(&vSwapDelta);
    }
    if (!bSecond) CheckSolved();
    const float s = fFrameTime * 6.0f;
    vSwapA -= vSwapDelta * s;
    vSwapB += vSwapDelta * s;
    const D3DXVECTOR3 gap = vSwapA - vSwapB;
    const float d = D3DXVec3Length(&gap);
    // Both ends move by s times the starting gap, so the gap shrinks by 2s a frame. With a frame
    // of 1/60 second s is 0.1 and the gap goes 0.8, 0.6, 0.4, 0.2, 0; on the sixth frame it grows
    // again, meaning the pieces have passed each other, and the swap ends.
    if (d <= fSwapLastDist) {
        Move(ahLit[iSwapTo], vSwapA);
        Move(ahUnlit[iSwapTo], vSwapA);
        Move(ahLit[iSwapFrom], vSwapB);
        Move(ahUnlit[iSwapFrom], vSwapB);
        fSwapLastDist = d;
    } else {
        iSwapFrame = 14;
    }
    // At high frame rates the fourteenth frame ends the swap even if the pieces have not met;
    // SwapPieces sets them on their cells either way.
    if (++iSwapFrame > 13) {
        iSwapFrame = 0;
        bSwapping = 0;
        SwapPieces(iSwapTo, iSwapFrom);
        CheckSolved();
    }
}

void MiniGameCable::SwapPieces(int a, int b) {
    // Shape and both models trade together so that the models at an index keep matching
    // board.shape there.
    std::swap(board.shape[a], board.shape[b]);
    std::swap(ahLit[a], ahLit[b]);
    std::swap(ahUnlit[a], ahUnlit[b]);
    for (int cell : {a, b}) {
        PlacePiece(ahLit[cell], cell);
        PlacePiece(ahUnlit[cell], cell);
    }
    iSelectedCell = a;
}

void MiniGameCable::Render() {
    if (!bCreated) return;
    const int directions[4] = {3, 4, 5, 6}, act[1] = {8}, leave[1] = {18};
    DrawHint(0, directions, 4, bPicked ? ">G18" : ">G16");
    DrawHint(1, act, 1, bPicked ? ">G19" : ">G17");
    DrawHint(2, leave, 1, ">G15");
}
