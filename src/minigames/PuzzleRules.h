// The rules of the puzzles as plain functions over small values: ring couplings and
// solved tests, cable deals and routes, tile deals and slides, keypad feedback, reel
// cycles, lever stages, arcade hits and the range counter's digits. The puzzle classes
// move models after these; the tests check them without an engine. Random draws come
// from qvplat::Rand in the order the rules take them.
#pragma once

#include <array>
#include <cstdint>

namespace puzzle {

// Key-binding commands the puzzles read.
enum Command : int { CMD_UP = 3, CMD_DOWN = 4, CMD_LEFT = 5, CMD_RIGHT = 6, CMD_ACT = 8, CMD_LEAVE = 18 };

constexpr int RING_COUNT = 3; // temples and locks hold three rings
constexpr int RING_STEPS = 8; // eighth turns

using Rings = std::array<int, RING_COUNT>;

int WrapStep(int step);

// Three ring digits from a code string: "0".."7" give their value, anything else and
// missing characters 0.
Rings ReadRingCode(const char* text);

// --- Temple rings (types 4, 5, 6) ---
// Steps after a turn of the selected ring: forward (command 5) or back (command 6),
// with the rings the type drags along.
Rings TempleTurn(int type, Rings steps, int selected, bool forward);
bool TempleSolved(int type, const Rings& steps, const Rings& code);
// Angle in eighth turns at which a solved temple shows a ring of the digit.
int TempleSolvedSteps(int type, int digit);

// --- Ring locks (type 1 padlock, type 9 handcuffs) ---
// The step at which a lock ring's digit counts as right is four (padlock) or two
// (handcuffs) eighths away from it.
bool LockRingRight(int type, int step, int digit);
bool LockSolved(int type, const Rings& steps, const Rings& code);

// --- Cables (types 2, 3) ---
enum CableShape : int { CABLE_UP_LEFT = 1, CABLE_UP_RIGHT, CABLE_DOWN_LEFT, CABLE_DOWN_RIGHT, CABLE_LEFT_RIGHT, CABLE_UP_DOWN };
enum Side : int { SIDE_UP, SIDE_DOWN, SIDE_LEFT, SIDE_RIGHT };

constexpr int MAX_CELLS = 49;
constexpr int CABLE_ROUTE_SIDE = 4; // only the 4 x 4 board has routes

bool ShapeOpens(int shape, Side side);
// Board side from a mini-game parameter: 3..7.
int ClampSide(int parameter);

struct CableBoard {
    int side = 4;
    std::array<int, MAX_CELLS> shape{};
    std::array<bool, MAX_CELLS> lit{};
    bool route1Done = false;
    bool route2Done = false;
    int Cells() const { return side * side; }
};

// Deals shapes for every cell in groups of six and a remainder (second: the rules of
// type 3). A 4 x 4 deal through which a route already runs is dealt again.
void DealCables(CableBoard& board, bool second);
// Lights the cells current reaches and sets the done flags (route 2 only for type 2;
// type 3 passes nothing on from a shape 1 entered from above). True when solved.
bool TraceCables(CableBoard& board, bool second);
// The solved 4 x 4 layout shown after a load.
void SetSolvedCables(CableBoard& board);

// Neighbour cell in the direction of a command (3 up, 4 down, 5 left, 6 right), or -1
// at the board's edge.
int NeighbourCell(int cell, int side, int command);

// --- Puzzle box (type 0) ---
constexpr int BLANK_TILE = 99;

struct TileBoard {
    int side = 3;
    std::array<int, MAX_CELLS> value{}; // cell -> tile number, BLANK_TILE for the empty cell
    int blank = 8;
    int Tiles() const { return side * side - 1; }
};

// Numbers 1..tiles in random order with the empty cell last; an odd deal, which no
// sequence of slides could finish, swaps the tiles of cells 0 and 1.
void DealTiles(TileBoard& board);
bool TilesSolved(const TileBoard& board);
// Slides the tile next to the empty cell into it for command 3 (the tile above moves
// down), 4, 5 or 6; false at the board's edge.
bool SlideTile(TileBoard& board, int command);
bool TileDealSolvable(const TileBoard& board);

// --- Code keypad (type 7) ---
constexpr int KEYPAD_POSITIONS = 4;
enum DigitMark : int { MARK_PLAIN, MARK_ELSEWHERE, MARK_RIGHT };
using Code = std::array<int, KEYPAD_POSITIONS>;

int ClampCodeLength(int parameter); // 3..4: the pad shows four positions
// Digits 1..9: "2".."9" their value, "0", "1" and any other character 1; the string is
// read up to its end and missing digits are 1.
Code ReadKeypadCode(const char* text, int length);
// Upper-row marks of a guess: right, present elsewhere (only as often as the digit
// still occurs unmatched in the code, left to right), or plain.
std::array<DigitMark, KEYPAD_POSITIONS> KeypadFeedback(const Code& code, const Code& guess);

struct KeypadEntry {
    Code typed{};     // digits 1..9 entered at each position (0: none)
    Code submitted{}; // the last checked guess
    std::array<bool, KEYPAD_POSITIONS> filled{};
    std::array<bool, KEYPAD_POSITIONS> exact{};
    int cursor = 0;
    int checks = 0;
    bool checked = false;
};

// Enters a digit at the cursor; returns true when the press ended in a check (the
// cursor passed the last position or wrapped over locked ones).
bool KeypadPress(KeypadEntry& entry, const Code& code, int digit);
bool KeypadSolved(const KeypadEntry& entry, const Code& code, int length);

// --- Brake release panel (type 11) ---
constexpr int REELS = 8;
constexpr float REEL_STOP_AT = 1.5f;
constexpr float REEL_CYCLE = 4.0f;

// A reel to stop: a random unlocked one, drawn again while locked at most 101 more
// times (the last draw stands even when locked).
int DrawStoppedReel(const std::array<bool, REELS>& locked);
// A press catches the reel when it is the stopped target, unlocked and standing still.
bool ReelCatch(int selected, int target, bool stopped, const std::array<bool, REELS>& locked);

// --- Brake lever (type 8) ---
struct LeverClick {
    int stage;
    bool advance;
    bool retreat;
};
// A click at a stage with the current stick d off its socket.
LeverClick ClickLever(int stage, float distance);
// A stick offset beyond 6 is pulled one unit inward, or to 0 when that does not help.
float BoundStick(float offset);

// --- Laptop (type 10) ---
constexpr int ENEMY_KINDS = 4;
constexpr int SCORE_DIGITS = 9;
struct EnemyHit {
    bool explodes;
    int score;
    int hitsLeft;
};
// Enemy 0 takes two flashing hits before the third destroys it.
EnemyHit HitEnemy(int kind, int hitsLeft);
constexpr int ENEMY0_EXTRA_HITS = 2;
// Units first; scores of 10^9 and above show their last nine digits.
std::array<int, SCORE_DIGITS> ScoreDigits(int score);

// --- Shooting-range counter ---
constexpr int COUNTER_CYLINDERS = 4;
struct CounterState {
    int shown = 0;                       // the score value the cylinders were last moved for
    std::array<int, COUNTER_CYLINDERS> digit{}; // units first
};
// Moves the counter to a new score: a raise adds the difference to the display (modulo
// 10000), a drop only takes the value. Returns the cylinders that turn: the units
// whenever the value changes, a higher one when a carry reached it.
std::array<bool, COUNTER_CYLINDERS> AdvanceCounter(CounterState& counter, int value);

} // namespace puzzle
