// The puzzles' rules without an engine: ring couplings, cable routes, tile deals,
// keypad feedback, reels, levers, the laptop's hits and the range counter.
#include <vector>

#include <gtest/gtest.h>

#include "minigames/PuzzleRules.h"
#include "platform/win/random.h"

using namespace puzzle;

// Each case turns one ring and compares all three, so a coupling that moves the wrong neighbour
// shows up. Positions run 0..7 and wrap. From {0, 0, 0}, ring 2 forward takes ring 1 one step back
// in type 4, giving {0, 7, 1}, but two steps forward in type 5, giving {0, 2, 1}. In type 6 ring 1
// moves both neighbours the opposite way, while ring 2 moves alone.
TEST(TempleRules, CouplingsOfTheThreeTypes) {
    struct Case {
        int type;
        Rings from;
        int ring;
        bool forward;
        Rings to;
    } cases[] = {
        {4, {0, 0, 0}, 2, true, {0, 7, 1}},  {4, {0, 7, 1}, 1, true, {7, 0, 1}}, {4, {0, 0, 0}, 0, true, {1, 0, 0}},
        {4, {0, 0, 0}, 2, false, {0, 1, 7}}, {5, {0, 0, 0}, 2, true, {0, 2, 1}}, {5, {0, 0, 0}, 1, false, {6, 7, 0}},
        {6, {0, 0, 0}, 1, true, {7, 1, 7}},  {6, {0, 0, 0}, 2, true, {0, 0, 1}}, {6, {7, 1, 7}, 1, false, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TempleTurn(c.type, c.from, c.ring, c.forward), c.to) << "type " << c.type << " ring " << c.ring;
}

TEST(TempleRules, SolvedTestsAndCodes) {
    EXPECT_TRUE(TempleSolved(4, {0, 0, 0}, ReadRingCode("444"))) << "type 4 with code 444 is solved at Start";
    EXPECT_TRUE(TempleSolved(5, {0, 0, 0}, ReadRingCode(""))) << "missing digits are 0";
    EXPECT_FALSE(TempleSolved(4, {0, 0, 0}, ReadRingCode("")));
    EXPECT_TRUE(TempleSolved(6, {1, 2, 3}, ReadRingCode("123")));
    EXPECT_EQ(ReadRingCode("8x7"), (Rings{0, 0, 7})) << "characters beyond 0..7 count as 0";
    EXPECT_EQ(ReadRingCode("5"), (Rings{5, 0, 0}));
    for (int type : {4, 5, 6})
        for (int digit = 0; digit < 8; ++digit) {
            const int s = WrapStep(TempleSolvedSteps(type, digit));
            EXPECT_TRUE(TempleSolved(type, {s, s, s}, {digit, digit, digit})) << type << " " << digit;
        }
}

// The type 1 cases fit position = (digit + 4) mod 8: code 527 gives 9, 6 and 11, which wrap to 1,
// 6 and 3. Type 9 has another offset, so the same {4, 4, 4} solves 666 there and not 000.
TEST(LockRules, PadlockAndHandcuffs) {
    EXPECT_TRUE(LockSolved(1, {4, 4, 4}, ReadRingCode("000"))) << "a padlock of code 000 is solved at Start";
    EXPECT_FALSE(LockSolved(9, {4, 4, 4}, ReadRingCode("000")));
    EXPECT_TRUE(LockSolved(9, {4, 4, 4}, ReadRingCode("666")));
    EXPECT_TRUE(LockSolved(1, {1, 6, 3}, ReadRingCode("527")));
    EXPECT_EQ(WrapStep(7 + 1), 0);
    EXPECT_EQ(WrapStep(0 - 1), 7);
}

static CableBoard BoardOf(const int (&shapes)[16]) {
    CableBoard b;
    b.side = 4;
    for (int i = 0; i < 16; ++i) b.shape[i] = shapes[i];
    return b;
}

// Gives the lit cells in ascending number, not in the order the current takes them, so the
// expected lists in these tests have to be sorted.
static std::vector<int> LitCells(const CableBoard& b) {
    std::vector<int> lit;
    for (int i = 0; i < b.Cells(); ++i)
        if (b.lit[i]) lit.push_back(i);
    return lit;
}

TEST(CableRules, TheSolvedBoardCarriesRouteOne) {
    CableBoard b;
    SetSolvedCables(b);
    EXPECT_EQ(LitCells(b), (std::vector<int>{2, 3, 6, 8, 9, 10, 12}));
    for (bool second : {false, true}) {
        CableBoard traced = b;
        EXPECT_TRUE(TraceCables(traced, second));
        EXPECT_TRUE(traced.route1Done);
        EXPECT_EQ(LitCells(traced), LitCells(b)) << "lights 12, 8, 9, 10, 6, 2, 3";
    }
}

TEST(CableRules, RoutesStopWhereTheCableEnds) {
    // Route 1 winds through the board and enters the shape 1 of cell 9 from above: the
    // first puzzle passes the current on to the left, the second stops there.
    const int winding[16] = {4, 5, 5, 5, //
                             6, 4, 3, 2, //
                             2, 1, 6, 2, //
                             5, 5, 1, 2};
    // Route 1 runs 12, 13, 14, 10, 6, 5, 9 and then 8, 4, 0, 1, 2, 3. The second puzzle's trace
    // below loses exactly the part after 9. TraceCables writes its lights into the board, hence a
    // new board for each trace.
    CableBoard a = BoardOf(winding);
    EXPECT_TRUE(TraceCables(a, false));
    EXPECT_EQ(LitCells(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14}));
    CableBoard b = BoardOf(winding);
    EXPECT_FALSE(TraceCables(b, true));
    EXPECT_EQ(LitCells(b), (std::vector<int>{5, 6, 9, 10, 12, 13, 14})) << "type 3 stops at shape 1 entered from above";

    // Shape 3 joins left and down, so route 1 enters cell 12 and leaves at once through the
    // bottom. Shape 2 joins up and right: route 2 enters cell 15 from the right and turns up, but
    // cell 11 has no opening below.
    const int downFirst[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2};
    CableBoard e = BoardOf(downFirst);
    EXPECT_FALSE(TraceCables(e, false));
    EXPECT_EQ(LitCells(e), (std::vector<int>{12, 15})) << "shape 3 in cell 12 leaves off the board (15: route 2 ends above it)";
    const int upRight[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    CableBoard f = BoardOf(upRight);
    TraceCables(f, false);
    EXPECT_FALSE(f.lit[12]) << "cell 12 without an opening on the left stays dark";
}

TEST(CableRules, RouteTwoAndOtherSides) {
    // Route 2 from cell 15's right side up column 3 and along row 0 to cell 0's top.
    const int route2[16] = {2, 5, 5, 3, //
                            4, 4, 4, 6, //
                            4, 4, 4, 6, //
                            4, 4, 4, 2};
    // Cell 12 holds shape 4, which has no opening on the left, so route 1 never starts here. The
    // true result comes from route 2 alone, by cells 15, 11, 7, 3, 2, 1, 0.
    CableBoard b = BoardOf(route2);
    EXPECT_TRUE(TraceCables(b, false));
    EXPECT_TRUE(b.route2Done);
    CableBoard c = BoardOf(route2);
    EXPECT_FALSE(TraceCables(c, true)) << "the second puzzle has no route 2";
    CableBoard three;
    three.side = 3;
    three.shape.fill(5);
    EXPECT_FALSE(TraceCables(three, false));
    EXPECT_EQ(LitCells(three), std::vector<int>{}) << "only the 4 x 4 board is traced";
}

TEST(CableRules, DealsHoldTheirShapesAndNeverStartSolved) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        qvplat::SeedRand(seed);
        for (bool second : {false, true}) {
            CableBoard b;
            b.side = 4;
            DealCables(b, second);
            CableBoard t = b;
            EXPECT_FALSE(TraceCables(t, second)) << "seed " << seed;
            // Cells 0 to 5 and cells 6 to 11 are two groups, each holding the shapes 1 to 6 once.
            // Cells 12 to 15 are outside this rule.
            for (int g = 0; g < 2; ++g) {
                std::array<int, 7> seen{};
                for (int i = 0; i < 6; ++i) ++seen[b.shape[6 * g + i]];
                for (int s = 1; s <= 6; ++s) EXPECT_EQ(seen[s], 1);
            }
            if (second) {
                EXPECT_EQ(b.shape[12], 1);
            } else {
                // Of the shapes open to the left, 1 and 5 lead on from cell 12 and 3 leads off the
                // board, so without 1 and 5 route 1 cannot finish. Route 2 can leave through cell
                // 0's top only by shape 2 or 6, so barring those two closes it as well.
                EXPECT_NE(b.shape[12], 1);
                EXPECT_NE(b.shape[12], 5);
                EXPECT_TRUE(b.shape[0] != 2 && b.shape[0] != 6) << "a group's first shape is 1, 3, 4 or 5";
            }
        }
    }
    qvplat::SeedRand(7);
    CableBoard big;
    big.side = 9;
    DealCables(big, false);
    // A side of 9 is cut to 7. Cell 48 is the last of 7 x 7, so a shape there shows that the deal
    // reached the end of the reduced board.
    EXPECT_EQ(big.side, 7);
    EXPECT_NE(big.shape[48], 0);
}

// Cells are numbered row by row, so plain arithmetic would step right from cell 3 to cell 4, in
// the next row. The -1 marks the edge instead, and a caller has to test for it before using the
// result as an index.
TEST(CableRules, NeighboursStopAtTheEdges) {
    EXPECT_EQ(NeighbourCell(0, 4, CMD_UP), -1);
    EXPECT_EQ(NeighbourCell(0, 4, CMD_LEFT), -1);
    EXPECT_EQ(NeighbourCell(0, 4, CMD_DOWN), 4);
    EXPECT_EQ(NeighbourCell(3, 4, CMD_RIGHT), -1);
    EXPECT_EQ(NeighbourCell(15, 4, CMD_DOWN), -1);
    EXPECT_EQ(NeighbourCell(5, 4, CMD_RIGHT), 6);
}

TEST(TileRules, EveryDealIsSolvable) {
    for (int side : {3, 4, 5, 9}) {
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            qvplat::SeedRand(seed);
            TileBoard b;
            b.side = side;
            DealTiles(b);
            ASSERT_EQ(b.blank, b.Tiles());
            EXPECT_TRUE(TileDealSolvable(b)) << side << " " << seed;
            std::vector<int> seen(b.Tiles() + 1);
            for (int i = 0; i < b.Tiles(); ++i) ++seen.at(b.value[i]);
            for (int v = 1; v <= b.Tiles(); ++v) EXPECT_EQ(seen[v], 1);
        }
    }
}

// A command names the way the empty cell moves; the tile goes the opposite way. CMD_UP from cell 8
// puts the blank at 5 and tile 6 at 8, and CMD_DOWN swaps them back.
TEST(TileRules, SlidesMoveTheEmptyCell) {
    TileBoard b;
    b.side = 3;
    for (int i = 0; i < 8; ++i) b.value[i] = i + 1;
    b.value[8] = BLANK_TILE;
    b.blank = 8;
    EXPECT_TRUE(TilesSolved(b));
    EXPECT_FALSE(SlideTile(b, CMD_DOWN)) << "nothing below the bottom row";
    EXPECT_FALSE(SlideTile(b, CMD_RIGHT));
    ASSERT_TRUE(SlideTile(b, CMD_UP));
    EXPECT_EQ(b.blank, 5);
    EXPECT_EQ(b.value[8], 6);
    EXPECT_FALSE(TilesSolved(b));
    ASSERT_TRUE(SlideTile(b, CMD_DOWN));
    EXPECT_TRUE(TilesSolved(b));
}

TEST(KeypadRules, CodesAndFeedback) {
    EXPECT_EQ(ReadKeypadCode("1x9", 3), (Code{1, 1, 9, 1})) << "missing digits are 1";
    EXPECT_EQ(ReadKeypadCode("0", 4), (Code{1, 1, 1, 1}));
    EXPECT_EQ(ReadKeypadCode("98765", 4), (Code{9, 8, 7, 6}));
    EXPECT_EQ(ClampCodeLength(0), 3);
    EXPECT_EQ(ClampCodeLength(15), 4);
    using M = std::array<DigitMark, 4>;
    // These lists repeat digits on purpose. In the second case no position matches, yet each digit
    // occurs in the other list. In the third the 2s at position 1 match, and the spare 2 at
    // position 0 earns no mark.
    EXPECT_EQ(KeypadFeedback({5, 5, 1, 2}, {5, 1, 5, 5}), (M{MARK_RIGHT, MARK_ELSEWHERE, MARK_ELSEWHERE, MARK_PLAIN}));
    EXPECT_EQ(KeypadFeedback({1, 1, 2, 2}, {2, 2, 1, 1}), (M{MARK_ELSEWHERE, MARK_ELSEWHERE, MARK_ELSEWHERE, MARK_ELSEWHERE}));
    EXPECT_EQ(KeypadFeedback({1, 2, 3, 4}, {2, 2, 5, 6}), (M{MARK_PLAIN, MARK_RIGHT, MARK_PLAIN, MARK_PLAIN}));
}

TEST(KeypadRules, EntryLocksRightDigitsAndCountsChecks) {
    const Code code{1, 2, 3, 4};
    KeypadEntry e;
    for (int d : {1, 9, 9, 9}) KeypadPress(e, code, d);
    EXPECT_EQ(e.checks, 1);
    EXPECT_EQ(e.cursor, 1) << "after a check the cursor stands on the first unlocked position";
    EXPECT_TRUE(e.filled[0]);
    EXPECT_FALSE(e.filled[1]);
    KeypadPress(e, code, 2);
    EXPECT_EQ(e.cursor, 2);
    KeypadPress(e, code, 3);
    EXPECT_FALSE(KeypadSolved(e, code, 4));
    KeypadPress(e, code, 4);
    EXPECT_TRUE(KeypadSolved(e, code, 4));
    EXPECT_EQ(e.checks, 3) << "the check, then the sound of a pad with every position right";

    KeypadEntry w; // the cursor wraps over locked positions: a check
    // Four wrong digits make check 1 and free the whole pad. Then 9, 9, 3, 4 make check 2, which
    // locks positions 2 and 3 and returns the cursor to 0. From there two presses fill the pad,
    // and the return value tells which press caused the check.
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 9);
    KeypadPress(w, code, 3);
    KeypadPress(w, code, 4);
    EXPECT_EQ(w.checks, 2);
    EXPECT_EQ(w.cursor, 0);
    EXPECT_FALSE(KeypadPress(w, code, 9));
    EXPECT_TRUE(KeypadPress(w, code, 9)) << "positions 2 and 3 locked: the cursor wraps to 0";
    EXPECT_EQ(w.checks, 3);
    EXPECT_EQ(w.cursor, 0);
}

TEST(PanelRules, StoppedReelsAndCatches) {
    std::array<bool, REELS> locked{};
    locked.fill(true);
    locked[5] = false;
    qvplat::SeedRand(3);
    int hits = 0;
    // The draw gives up after a bounded number of tries and may then return a locked reel, so the
    // test asks for more than 40 hits of 50, not for all. The fixed seed makes the count
    // repeatable.
    for (int i = 0; i < 50; ++i) hits += DrawStoppedReel(locked) == 5;
    EXPECT_GT(hits, 40) << "up to 101 redraws find the one unlocked reel nearly always";
    EXPECT_FALSE(ReelCatch(5, 5, false, locked)) << "a press in the first 1.5 s is an error";
    EXPECT_TRUE(ReelCatch(5, 5, true, locked));
    EXPECT_FALSE(ReelCatch(4, 5, true, locked));
    EXPECT_FALSE(ReelCatch(4, 4, true, locked)) << "a locked reel";
}

// A small distance advances: 0.49 does at stage 1, while 0.5 already misses at stage 0. A miss
// costs one stage however large it is, 3.0 as much as 1.0. At stage 0 there is none to lose, so
// neither flag is set.
TEST(LeverRules, StagesAndBounds) {
    struct Case {
        int stage;
        float d;
        LeverClick to;
    } cases[] = {{0, 0.2f, {1, true, false}}, {0, 0.5f, {0, false, false}}, {1, 0.49f, {2, true, false}},
                 {2, 1.0f, {1, false, true}}, {3, 0.1f, {4, true, false}}, {1, 3.0f, {0, false, true}}};
    for (const Case& c : cases) {
        const LeverClick r = ClickLever(c.stage, c.d);
        EXPECT_EQ(r.stage, c.to.stage) << c.stage << " " << c.d;
        EXPECT_EQ(r.advance, c.to.advance);
        EXPECT_EQ(r.retreat, c.to.retreat);
    }
    EXPECT_FLOAT_EQ(BoundStick(6.5f), 5.5f);
    EXPECT_FLOAT_EQ(BoundStick(-6.2f), -5.2f);
    EXPECT_FLOAT_EQ(BoundStick(9.0f), 0.0f);
    EXPECT_FLOAT_EQ(BoundStick(3.0f), 3.0f);
}

TEST(LaptopRules, HitsAndScores) {
    int hits = ENEMY0_EXTRA_HITS, shots = 0;
    EnemyHit h{};
    do {
        h = HitEnemy(0, hits);
        hits = h.hitsLeft;
        ++shots;
    } while (!h.explodes);
    EXPECT_EQ(shots, 3) << "enemy 0 takes three hits";
    EXPECT_EQ(h.score, 500);
    EXPECT_EQ(HitEnemy(1, 0).score, 250);
    EXPECT_EQ(HitEnemy(2, 5).score, 100);
    EXPECT_EQ(HitEnemy(3, 0).score, 350);
    EXPECT_EQ(ScoreDigits(0), (std::array<int, 9>{}));
    // Units come first, so 1250 starts 0, 5, 2, 1. There is room for nine digits: 1234567891 loses
    // its leading 1, and slot 8 holds the 2.
    EXPECT_EQ(ScoreDigits(1250), (std::array<int, 9>{0, 5, 2, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ScoreDigits(1234567891)[8], 2);
}

TEST(CounterRules, DigitsAndTurningCylinders) {
    using T = std::array<bool, 4>;
    CounterState c;
    EXPECT_EQ(AdvanceCounter(c, 25), (T{true, true, false, false}));
    EXPECT_EQ(c.digit, (std::array<int, 4>{5, 2, 0, 0})) << "0 -> 25 shows 0025";
    CounterState d;
    d.shown = 9999;
    d.digit = {9, 9, 9, 9};
    EXPECT_EQ(AdvanceCounter(d, 10000), (T{true, true, true, true}));
    EXPECT_EQ(d.digit, (std::array<int, 4>{0, 0, 0, 0})) << "9999 -> 10000 shows 0000";
    CounterState e;
    AdvanceCounter(e, 15);
    // A falling score does not wind the digits back. Going from 15 to 0 flags the units cylinder
    // but leaves the digits 5 and 1, and the next rise is counted from 0 onto them: 3 more makes
    // the 5 an 8.
    EXPECT_EQ(AdvanceCounter(e, 0), (T{true, false, false, false}));
    EXPECT_EQ(e.digit, (std::array<int, 4>{5, 1, 0, 0}));
    AdvanceCounter(e, 3);
    EXPECT_EQ(e.digit, (std::array<int, 4>{8, 1, 0, 0})) << "15 -> 0 -> 3 shows 0018";
    EXPECT_EQ(AdvanceCounter(e, 3), (T{})) << "no change, no turn";
    CounterState f;
    AdvanceCounter(f, 2147483647);
    EXPECT_EQ(f.digit, (std::array<int, 4>{7, 4, 6, 3})) << "a huge jump costs no loop";
}
