/*
 * Computes the moves, deals and solved tests of the puzzles on plain values, with no engine
 * objects. Callers own the boards and entries; functions change them in place or return a new
 * value, and the only state kept here is constant tables. Some functions build on others: a cable
 * deal is traced to reject one already solved, a tile deal is tested for parity, and a keypad
 * press runs the check itself. Apart from the random draws, results depend only on the arguments.
 */
#include "minigames/PuzzleRules.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/win/random.h"

namespace puzzle {

// The remainder of a negative number is negative in C++, so one ring is added before the second
// remainder: -1 gives 7, and 8 gives 0.
int WrapStep(int step) {
    return ((step % RING_STEPS) + RING_STEPS) % RING_STEPS;
}

Rings ReadRingCode(const char* text) {
    Rings code{};
    // A bad character leaves 0 in its own place and reading goes on; a null pointer or the end of
    // the text stops it. "39" gives 3, 0, 0.
    for (int i = 0; i < RING_COUNT && text && text[i]; ++i)
        if (text[i] >= '0' && text[i] <= '7') code[i] = text[i] - '0';
    return code;
}

// Works on its own copy of the steps. In types 4 and 5 a ring drags the one before it, so ring 0
// turns alone; in type 6 only the middle ring drags others. In type 5, turning ring 1 forward from
// 0, 7, 0 gives 2, 0, 0.
Rings TempleTurn(int type, Rings steps, int selected, bool forward) {
    if (selected < 0 || selected >= RING_COUNT) return steps;
    const int d = forward ? 1 : -1;
    steps[selected] = WrapStep(steps[selected] + d);
    if (type == 4 && selected > 0) steps[selected - 1] = WrapStep(steps[selected - 1] - d);
    if (type == 5 && selected > 0) steps[selected - 1] = WrapStep(steps[selected - 1] + 2 * d);
    if (type == 6 && selected == 1) {
        steps[0] = WrapStep(steps[0] - d);
        steps[2] = WrapStep(steps[2] - d);
    }
    return steps;
}

bool TempleSolved(int type, const Rings& steps, const Rings& code) {
    // Type 4 reads its digit half a turn away from the step: step 6 counts as digit 2.
    const int shift = type == 4 ? 4 : 0;
    for (int i = 0; i < RING_COUNT; ++i)
        if (WrapStep(steps[i] + shift) != code[i]) return false;
    return true;
}

// The inverse of the test in TempleSolved. Digit 2 gives 6 for type 4 and 10 for the others; the
// result is not wrapped, but 10 and 2 are the same position.
int TempleSolvedSteps(int type, int digit) {
    return digit + (type == 4 ? 4 : 8);
}

bool LockRingRight(int type, int step, int digit) {
    // At step 5 a padlock ring counts as digit 1, and a handcuff ring as digit 7.
    return WrapStep(step + (type == 9 ? 2 : 4)) == digit;
}

bool LockSolved(int type, const Rings& steps, const Rings& code) {
    for (int i = 0; i < RING_COUNT; ++i)
        if (!LockRingRight(type, steps[i], code[i])) return false;
    return true;
}

// --- Cables ---

bool ShapeOpens(int shape, Side side) {
    // Each of the six shapes opens on exactly two sides. Shape 0, an undealt cell, opens on none
    // and so stops any route.
    switch (side) {
    case SIDE_UP: return shape == CABLE_UP_LEFT || shape == CABLE_UP_RIGHT || shape == CABLE_UP_DOWN;
    case SIDE_DOWN: return shape == CABLE_DOWN_LEFT || shape == CABLE_DOWN_RIGHT || shape == CABLE_UP_DOWN;
    case SIDE_LEFT: return shape == CABLE_UP_LEFT || shape == CABLE_DOWN_LEFT || shape == CABLE_LEFT_RIGHT;
    case SIDE_RIGHT: return shape == CABLE_UP_RIGHT || shape == CABLE_DOWN_RIGHT || shape == CABLE_LEFT_RIGHT;
    }
    return false;
}

int ClampSide(int parameter) {
    // The upper limit of 7 matters for memory: 7 x 7 is the 49 cells that MAX_CELLS reserves.
    return parameter < 3 ? 3 : (parameter > 7 ? 7 : parameter);
}

static int DrawCableShape() {
    const int r = qvplat::Rand() % 7;
    // Folding 0 into 1 makes shape 1 twice as likely as any other in a single draw.
    return r == 0 ? 1 : r;
}

// Shapes for cells [first, first + count): the first from firstShape, each further one
// drawn until it differs from every shape before it in the run.
static void DealCableRun(CableBoard& board, int first, int count, int firstShape) {
    board.shape[first] = firstShape;
    for (int k = 1; k < count; ++k) {
        int s = DrawCableShape();
        for (int j = 0; j < k; ++j) {
            if (board.shape[first + j] == s) {
                s = DrawCableShape();
                // The loop's increment brings j back to 0, so the new draw is compared with the
                // whole run again. A run must not exceed six cells: there are only six different
                // shapes, and a seventh would never be found.
                j = -1;
            }
        }
        board.shape[first + k] = s;
    }
}

static void DealCablesOnce(CableBoard& board, bool second) {
    const int cells = board.Cells();
    const int groups = cells / 6;
    for (int g = 0; g < groups; ++g) {
        int s = DrawCableShape();
        // In type 2 no full group starts with shape 2 or 6; they become 3 and 1.
        if (!second && s == 2) s = 3;
        if (!second && s == 6) s = 1;
        DealCableRun(board, 6 * g, 6, s);
    }
    // A 4 x 4 board has two full groups and four cells left, while a 6 x 6 board has none left.
    const int rest = cells % 6;
    if (rest == 0) return;
    int s = 1;
    if (!second) {
        s = DrawCableShape();
        // Turns 1 into 2 and 5 into 6, so in type 2 the remainder never starts with 1 or 5. In
        // type 3 it starts with 1.
        if (s == 1 || s == 5) ++s;
    }
    DealCableRun(board, 6 * groups, rest, s);
}

void DealCables(CableBoard& board, bool second) {
    board.side = ClampSide(board.side);
    do {
        // TraceCables only ever sets these flags, so they have to be cleared before each deal. On
        // sides other than 4 it returns false, and the first deal stands.
        board.route1Done = board.route2Done = false;
        DealCablesOnce(board, second);
    } while (TraceCables(board, second));
}

static Side Opposite(Side s) {
    switch (s) {
    case SIDE_UP: return SIDE_DOWN;
    case SIDE_DOWN: return SIDE_UP;
    case SIDE_LEFT: return SIDE_RIGHT;
    case SIDE_RIGHT: return SIDE_LEFT;
    }
    return s;
}

// Indexed by Side, so the order must match that enum.
static const int kSideCommand[] = {CMD_UP, CMD_DOWN, CMD_LEFT, CMD_RIGHT};

int NeighbourCell(int cell, int side, int command) {
    // Cells are numbered row by row. On a side of 4, cell 7 has row 1 and column 3: down leads to
    // 11, and right gives -1 instead of running into the next row.
    const int row = cell / side, col = cell % side;
    switch (command) {
    case CMD_UP: return row > 0 ? cell - side : -1;
    case CMD_DOWN: return row < side - 1 ? cell + side : -1;
    case CMD_LEFT: return col > 0 ? cell - 1 : -1;
    case CMD_RIGHT: return col < side - 1 ? cell + 1 : -1;
    }
    return -1;
}

// Walks current from a cell entered through a side; true when it stops at the end cell
// and that cell opens on the exit side.
static bool TraceCableRoute(CableBoard& board, bool second, int start, Side entry, int end, Side exit) {
    if (!ShapeOpens(board.shape[start], entry)) return false;
    int cell = start;
    Side from = entry;
    board.lit[cell] = true;
    // The bound on the steps guarantees an end even if the walk never meets the end cell.
    for (int i = 0; i < board.Cells() && cell != end; ++i) {
        const int shape = board.shape[cell];
        if (second && shape == CABLE_UP_LEFT && from == SIDE_UP) break;
        Side out = from;
        // Looks for the opening other than the one current came in by. If there is none, out still
        // equals from and the walk stops below.
        for (Side s : {SIDE_UP, SIDE_DOWN, SIDE_LEFT, SIDE_RIGHT})
            if (s != from && ShapeOpens(shape, s)) out = s;
        if (out == from) break;
        const int next = NeighbourCell(cell, board.side, kSideCommand[out]);
        // Both cells must open on their shared edge: leaving to the right needs a neighbour that
        // opens to the left.
        if (next < 0 || !ShapeOpens(board.shape[next], Opposite(out))) break;
        cell = next;
        from = Opposite(out);
        board.lit[cell] = true;
    }
    return cell == end && ShapeOpens(board.shape[end], exit);
}

bool TraceCables(CableBoard& board, bool second) {
    board.lit.fill(false);
    if (board.side != CABLE_ROUTE_SIDE) return false;
    // Route 1 runs from the bottom left cell to the top right one. When it is complete, route 2 is
    // not traced in this call; when it fails, the cells it reached stay lit.
    if (TraceCableRoute(board, second, 12, SIDE_LEFT, 3, SIDE_RIGHT)) {
        board.route1Done = true;
        return true;
    }
    if (!second && TraceCableRoute(board, second, 15, SIDE_RIGHT, 0, SIDE_UP)) {
        board.route2Done = true;
        return true;
    }
    return false;
}

void SetSolvedCables(CableBoard& board) {
    static const int kSolved[16] = {1, 2, 4, 5, 2, 4, 6, 2, 4, 5, 1, 6, 1, 3, 3, 3};
    board.side = CABLE_ROUTE_SIDE;
    board.shape.fill(0);
    board.lit.fill(false);
    for (int i = 0; i < 16; ++i) board.shape[i] = kSolved[i];
    // These cells are route 1 through the table above: up from 12 to 8, right to 9 and 10, up to 6
    // and 2, then right to 3.
    for (int cell : {12, 8, 9, 10, 6, 2, 3}) board.lit[cell] = true;
}

// --- Puzzle box ---

void DealTiles(TileBoard& board) {
    board.side = ClampSide(board.side);
    const int tiles = board.Tiles();
    // Draws from 1 to tiles, with 0 folded into 1. Repeats are rejected below by restarting the
    // comparison, so every number ends up on the board once.
    auto draw = [tiles] {
        const int r = qvplat::Rand() % (tiles + 1);
        return r == 0 ? 1 : r;
    };
    board.value.fill(0);
    board.value[0] = draw();
    for (int cell = 1; cell < tiles; ++cell) {
        int v = draw();
        for (int j = 0; j < cell; ++j) {
            if (board.value[j] == v) {
                v = draw();
                j = -1;
            }
        }
        board.value[cell] = v;
    }
    board.value[tiles] = BLANK_TILE;
    board.blank = tiles;
    // Swapping two tiles flips the parity, so an odd deal becomes even and can be finished. The
    // empty cell is not touched.
    if (!TileDealSolvable(board)) std::swap(board.value[0], board.value[1]);
}

bool TileDealSolvable(const TileBoard& board) {
    // With the empty cell last, a deal can be finished exactly when its tiles form an
    // even permutation.
    const int tiles = board.Tiles();
    // Counts pairs standing in the wrong order: 1, 3, 2 has one, which is odd. The loops end
    // before the empty cell, whose value 99 must not count.
    int inversions = 0;
    for (int i = 0; i < tiles; ++i)
        for (int j = i + 1; j < tiles; ++j)
            if (board.value[i] > board.value[j]) ++inversions;
    return inversions % 2 == 0;
}

bool TilesSolved(const TileBoard& board) {
    // If all tiles are in place, the empty cell must be the last one, so it needs no test.
    for (int k = 1; k <= board.Tiles(); ++k)
        if (board.value[k - 1] != k) return false;
    return true;
}

bool SlideTile(TileBoard& board, int command) {
    // Command 3 moves the empty cell up: the tile above it slides down.
    const int tile = NeighbourCell(board.blank, board.side, command);
    if (tile < 0) return false;
    // The value swap and the blank index change together; every later slide starts from
    // board.blank.
    std::swap(board.value[tile], board.value[board.blank]);
    board.blank = tile;
    return true;
}

// --- Code keypad ---

int ClampCodeLength(int parameter) {
    return parameter < 3 ? 3 : (parameter > KEYPAD_POSITIONS ? KEYPAD_POSITIONS : parameter);
}

Code ReadKeypadCode(const char* text, int length) {
    Code code;
    code.fill(1);
    for (int i = 0; i < length && i < KEYPAD_POSITIONS && text && text[i]; ++i)
        if (text[i] >= '2' && text[i] <= '9') code[i] = text[i] - '0';
    return code;
}

// Works in two passes, so right digits use up their share of the code before the others are
// judged. For code 1, 2, 2, 3 and guess 2, 2, 1, 2, the second digit is right, the first takes the
// remaining 2, the third is present elsewhere, and the last stays plain.
std::array<DigitMark, KEYPAD_POSITIONS> KeypadFeedback(const Code& code, const Code& guess) {
    std::array<DigitMark, KEYPAD_POSITIONS> mark{};
    int left[10] = {};
    for (int d : code)
        if (d >= 1 && d <= 9) ++left[d];
    for (int i = 0; i < KEYPAD_POSITIONS; ++i) {
        if (guess[i] == code[i]) {
            mark[i] = MARK_RIGHT;
            --left[guess[i]];
        }
    }
    for (int i = 0; i < KEYPAD_POSITIONS; ++i) {
        const int d = guess[i];
        if (mark[i] == MARK_RIGHT || d < 1 || d > 9 || left[d] <= 0) continue;
        for (int j = 0; j < KEYPAD_POSITIONS; ++j) {
            if (j != i && code[j] == d) {
                mark[i] = MARK_ELSEWHERE;
                --left[d];
                break;
            }
        }
    }
    return mark;
}

// The order matters to the display: the guess is saved for the upper row before the wrong digits
// are cleared from the lower one. The typed values themselves stay, and only filled decides what
// shows.
static void KeypadCheck(KeypadEntry& entry) {
    ++entry.checks;
    entry.checked = true;
    entry.submitted = entry.typed;
    entry.filled = entry.exact; // only right digits stay in the lower row
}

// Stores the digit, locks it if right, and moves the cursor to the next unlocked position. The
// cursor must be within 0 to 3 on entry and is again on return.
bool KeypadPress(KeypadEntry& entry, const Code& code, int digit) {
    const int pos = entry.cursor;
    entry.typed[pos] = digit;
    entry.filled[pos] = true;
    if (code[pos] == digit) entry.exact[pos] = true;
    bool check = false;
    if (++entry.cursor >= KEYPAD_POSITIONS) {
        KeypadCheck(entry);
        entry.cursor = 0;
        check = true;
    }
    if (!entry.exact[entry.cursor]) return check;
    for (int j = entry.cursor + 1; j < KEYPAD_POSITIONS; ++j) {
        if (!entry.exact[j]) {
            entry.cursor = j;
            return check;
        }
    }
    // Nothing is free to the right, so the search starts over from the left. With positions 2 and
    // 3 locked, counted from 0, a wrong digit at 1 moves the cursor to 2 and then wraps here,
    // which counts as a check.
    for (int j = 0; j < KEYPAD_POSITIONS; ++j) {
        if (!entry.exact[j]) {
            entry.cursor = j; // wrapping over the locked positions is a check
            KeypadCheck(entry);
            return true;
        }
    }
    ++entry.checks; // every position right: the check sound only
    return true;
}

bool KeypadSolved(const KeypadEntry& entry, const Code& code, int length) {
    // Only the first length positions count, so a three-digit code is solved without a fourth
    // digit.
    for (int i = 0; i < length && i < KEYPAD_POSITIONS; ++i)
        if (entry.typed[i] != code[i]) return false;
    return true;
}

// --- Brake release panel ---

int DrawStoppedReel(const std::array<bool, REELS>& locked) {
    int reel = qvplat::Rand() % REELS;
    // The limit on redraws lets the loop end even when every reel is locked.
    for (int n = 0; locked[reel] && n < 101; ++n) reel = qvplat::Rand() % REELS;
    return reel;
}

bool ReelCatch(int selected, int target, bool stopped, const std::array<bool, REELS>& locked) {
    // The range tests must stay ahead of locked[target], since they keep a target such as -1 from
    // indexing the array.
    return stopped && selected == target && target >= 0 && target < REELS && !locked[target];
}

// --- Brake lever ---

LeverClick ClickLever(int stage, float distance) {
    // Exactly 0.5 is already too far. A near click at stage 3 leads to 4, a far one at stage 2
    // falls back to 1, and a far one at stage 0 changes nothing. From stage 4 on, clicks are
    // ignored.
    const bool close = distance < 0.5f;
    if (stage == 0) return close ? LeverClick{1, true, false} : LeverClick{0, false, false};
    if (stage >= 1 && stage <= 3) return close ? LeverClick{stage + 1, true, false} : LeverClick{stage - 1, false, true};
    return LeverClick{stage, false, false};
}

float BoundStick(float offset) {
    // An offset of 6.4 becomes 5.4 and -6.4 becomes -5.4. At 7 one unit inward is still not below
    // 6, so the result is 0.
    if (std::abs(offset) <= 6.0f) return offset;
    if (std::abs(offset - 1.0f) < 6.0f) return offset - 1.0f;
    if (std::abs(offset + 1.0f) < 6.0f) return offset + 1.0f;
    return 0.0f;
}

// --- Laptop ---

EnemyHit HitEnemy(int kind, int hitsLeft) {
    static const int kScore[ENEMY_KINDS] = {500, 250, 100, 350};
    // Starting from 2 the count goes to 1 and 0 without points, and the next hit scores 500. The
    // count is returned as it stands on the explosion, so refilling it is up to the caller.
    if (kind == 0 && hitsLeft >= 1) return {false, 0, hitsLeft - 1};
    return {true, kind >= 0 && kind < ENEMY_KINDS ? kScore[kind] : 0, hitsLeft};
}

std::array<int, SCORE_DIGITS> ScoreDigits(int score) {
    std::array<int, SCORE_DIGITS> digits{};
    // A negative score shows as zeros. 1250 gives 0, 5, 2, 1 and then zeros.
    std::int64_t v = score < 0 ? 0 : score;
    for (int& d : digits) {
        d = static_cast<int>(v % 10);
        v /= 10;
    }
    return digits;
}

// --- Range counter ---

std::array<bool, COUNTER_CYLINDERS> AdvanceCounter(CounterState& counter, int value) {
    std::array<bool, COUNTER_CYLINDERS> turning{};
    if (value == counter.shown) return turning;
    turning[0] = true;
    if (value < counter.shown) {
        // The digits are left alone on a drop, so the display can differ from the score
        // afterwards. That is why a raise adds a difference instead of copying the value.
        counter.shown = value; // the counter only counts up
        return turning;
    }
    std::int64_t old = 0;
    // Rebuilds the displayed number from its digits, highest first. The sums use 64 bits so that
    // the difference of two scores cannot overflow.
    for (int k = COUNTER_CYLINDERS - 1; k >= 0; --k) old = old * 10 + counter.digit[k];
    const std::int64_t total = old + (static_cast<std::int64_t>(value) - counter.shown);
    std::int64_t scale = 10;
    // A cylinder turns when the number above its place changes. From 98 to 103 the tens and
    // hundreds turn but the thousands do not. The total is not yet cut to four digits, so 9998
    // plus 5 turns all four and then shows 0003.
    for (int k = 1; k < COUNTER_CYLINDERS; ++k, scale *= 10) turning[k] = total / scale != old / scale;
    std::int64_t shown = total % 10000;
    for (int& d : counter.digit) {
        d = static_cast<int>(shown % 10);
        shown /= 10;
    }
    counter.shown = value;
    return turning;
}

} // namespace puzzle
