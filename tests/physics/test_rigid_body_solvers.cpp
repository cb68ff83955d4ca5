// The dense solvers on known answers: elimination with row exchanges and the contact
// problem's pivoting, its admission test and its limits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Console.h"
#include "physics/RigidBodySolvers.h"
#include "support/TempTree.h"

namespace {

struct GaussCase {
    const char* name;
    std::vector<double> A, b, x;
};

TEST(RigidBodyGauss, SolvesKnownSystemsWithRowExchanges) {
    const GaussCase cases[] = {
        {"one unknown", {4}, {2}, {0.5}},
        {"pivot moves the right-hand side", {0, 1, 1, 0}, {2, 3}, {3, 2}},
        {"larger magnitude wins the pivot", {0, 1, -3, 2}, {1, 1}, {1.0 / 3.0, 1}},
        {"three unknowns", {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3}, {2, 3, -1}},
    };
    for (const GaussCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD n = static_cast<DWORD>(c.b.size());
        std::copy(c.A.begin(), c.A.end(), RigidBodyGauss.m_A);
        std::copy(c.b.begin(), c.b.end(), RigidBodyGauss.m_b);
        ASSERT_TRUE(RigidBodyGauss.Elimination(n));
        for (DWORD i = 0; i < n; ++i) EXPECT_NEAR(RigidBodyGauss.m_x[i], c.x[i], 1e-12);
    }
}

TEST(RigidBodyGauss, RefusesSingularEmptyAndOversizedSystems) {
    qvtest::TempTree tree;
    // Zero pivots at the last step and before it: a zero column, and two equal rows (as
    // contacts alike give) that leave a zero row behind.
    const GaussCase singular[] = {
        {"zero", {0}, {1}, {}},
        {"zero first column", {0, 0, 0, 1}, {1, 1}, {}},
        {"equal rows", {1, 1, 0, 1, 1, 0, 0, 0, 1}, {1, 1, 1}, {}},
    };
    for (const GaussCase& c : singular) {
        SCOPED_TRACE(c.name);
        std::copy(c.A.begin(), c.A.end(), RigidBodyGauss.m_A);
        std::copy(c.b.begin(), c.b.end(), RigidBodyGauss.m_b);
        EXPECT_FALSE(RigidBodyGauss.Elimination(static_cast<DWORD>(c.b.size())));
    }
    EXPECT_FALSE(RigidBodyGauss.Elimination(0));

    // 99 unknowns solve (a diagonal system); 100 are refused with the message.
    for (DWORD i = 0; i < 99; ++i) {
        for (DWORD j = 0; j < 99; ++j) RigidBodyGauss.m_A[i * 99 + j] = i == j ? 2.0 : 0.0;
        RigidBodyGauss.m_b[i] = double(i);
    }
    ASSERT_TRUE(RigidBodyGauss.Elimination(99));
    EXPECT_DOUBLE_EQ(RigidBodyGauss.m_x[98], 49.0);
    EXPECT_FALSE(RigidBodyGauss.Elimination(100));
    EXPECT_NE(tree.Read("!console.txt").find("ERROR in ERigidBodyGauss::Elimination(): n>=MAX_RIGIDBODYGAUSS_N"),
              std::string::npos);
}

// The next of a sequence of numbers in [-1, 1) from the state.
double NextInUnitRange(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53) * 2.0 - 1.0;
}

// Elimination with partial pivoting, one scalar operation at a time in the order
// ERigidBodyGauss takes them.
std::vector<double> EliminateTheLongWay(std::vector<double> A, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(A[i * n + k]) > std::fabs(A[p * n + k])) p = i;
        for (std::size_t j = k; j < n; ++j) std::swap(A[k * n + j], A[p * n + j]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double g = A[i * n + k] / A[k * n + k];
            for (std::size_t j = k + 1; j < n; ++j) A[i * n + j] -= g * A[k * n + j];
            b[i] -= g * b[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t j = i + 1; j < n; ++j) sum -= A[i * n + j] * x[j];
        x[i] = sum / A[i * n + i];
    }
    return x;
}

TEST(RigidBodyGauss, EverySizeSolvesAsTheLongWayBitForBit) {
    // Sizes laid out in full when compiled and sizes beyond them, on matrices whose largest
    // entries wander between the rows (row exchanges at most steps) and whose answers round,
    // given whole or as a part of a larger matrix.
    std::uint64_t state = 12345;
    const auto next = [&state] { return NextInUnitRange(state); };
    for (DWORD n = 1; n <= 16; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
            std::vector<double> A(n * n), b(n);
            for (double& a : A) a = next() * (trial % 3 ? 1.0 : 1e3);
            for (DWORD i = 0; i < n; ++i) A[i * n + (i * 7 + trial) % n] += 4.0 * next();
            for (double& v : b) v = next();
            const std::vector<double> expected = EliminateTheLongWay(A, b);
            const auto expectAnswer = [&] {
                for (DWORD i = 0; i < n; ++i)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(RigidBodyGauss.m_x[i]),
                              std::bit_cast<std::uint64_t>(expected[i]))
                        << i;
            };
            std::copy(A.begin(), A.end(), RigidBodyGauss.m_A);
            std::copy(b.begin(), b.end(), RigidBodyGauss.m_b);
            ASSERT_TRUE(RigidBodyGauss.Elimination(n));
            expectAnswer();

            // The same system as a part of a larger matrix: its rows and columns spread out in
            // reverse, minus b in a column of its own.
            const DWORD stride = 2 * n + 1, column = 2 * n;
            std::vector<double> larger(stride * stride, 1e300);
            std::vector<DWORD> indices(n);
            for (DWORD r = 0; r < n; ++r) indices[r] = 2 * (n - 1 - r) + 1;
            for (DWORD r = 0; r < n; ++r) {
                for (DWORD c = 0; c < n; ++c) larger[indices[r] * stride + indices[c]] = A[r * n + c];
                larger[indices[r] * stride + column] = -b[r];
            }
            ASSERT_TRUE(RigidBodyGauss.EliminationOfPart(n, larger.data(), stride, indices.data(), column));
            expectAnswer();
        }
    }
}

TEST(RigidBodyQP, DrivesNegativeIndicesToZeroInTurn) {
    struct QPCase {
        const char* name;
        std::vector<double> A, b, f, a;
    };
    const QPCase cases[] = {
        {"nothing to do", {1, 0, 0, 1}, {0, 2}, {0, 0}, {0, 2}},
        {"one index", {2}, {-4}, {2}, {0}},
        {"second drive moves the first force", {2, 1, 1, 2}, {-3, -3}, {1, 1}, {0, 0}},
        {"an index left free", {2, 0, 0, 1}, {-2, 5}, {1, 0}, {0, 5}},
    };
    for (const QPCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD n = static_cast<DWORD>(c.b.size());
        ASSERT_TRUE(RigidBodyQP.ComputeForces(n, c.A.data(), c.b.data(), 1));
        for (DWORD i = 0; i < n; ++i) {
            EXPECT_NEAR(RigidBodyQP.m_f[i], c.f[i], 1e-12);
            EXPECT_NEAR(RigidBodyQP.m_a[i], c.a[i], 1e-12);
        }
    }
    const double any = 0.0;
    EXPECT_TRUE(RigidBodyQP.ComputeForces(0, &any, &any, 1));

    // The largest system taken, with indices to drive on both sides of the 64th.
    const DWORD n = MAX_RIGIDBODYGAUSS_N - 1;
    std::vector<double> A(n * n, 0.0), b(n, 1.0);
    for (DWORD i = 0; i < n; ++i) {
        A[i * n + i] = 2.0;
        if (i % 7 == 3) b[i] = -1.0;
    }
    ASSERT_TRUE(RigidBodyQP.ComputeForces(n, A.data(), b.data(), 1));
    for (DWORD i = 0; i < n; ++i) {
        const bool driven = b[i] < 0.0;
        EXPECT_EQ(RigidBodyQP.m_f[i], driven ? 0.5 : 0.0) << i;
        EXPECT_EQ(RigidBodyQP.m_a[i], driven ? 0.0 : 1.0) << i;
        EXPECT_EQ(RigidBodyQP.m_bC[i], BYTE(driven)) << i;
    }

    // A small solve after it, taken or refused, leaves every force +0.
    const double one = 1.0, negative = -1.0;
    for (const double* diagonal : {&one, &negative}) {
        ASSERT_TRUE(RigidBodyQP.ComputeForces(n, A.data(), b.data(), 1));
        EXPECT_EQ(RigidBodyQP.ComputeForces(1, diagonal, &one, 1), *diagonal > 0.0);
        for (DWORD i = 0; i < MAX_RIGIDBODYGAUSS_N; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(RigidBodyQP.m_f[i]), 0u) << i;
    }
}

TEST(RigidBodyQP, AsymmetricSystemsSolveWithTheLastProductAsTheLongWay) {
    // Rows and columns differ within the admission test's 0.01, or beyond it unchecked; the
    // products go four rows at a time, then a pair and a last row.
    struct Case {
        const char* name;
        BYTE check;
        std::vector<double> A, b;
    };
    const Case cases[] = {
        {"within the test", 1, {3, 1, 0.5, 1.005, 2, 0.2, 0.495, 0.21, 1}, {-4, -1, -2}},
        {"unchecked", 0, {4, 1, 0, 0.5, 0, 3, 2, 0, 0.3, 1, 2, 0.7, 0, 0.2, 0.1, 5}, {-1, -6, 3, -2}},
        {"seven unknowns, unchecked",
         0,
         {6,    0.2,  0,    -0.2, 0.3,  0.1,  -0.1, //
          0,    7,    0.3,  0.1,  -0.1, -0.3, 0.2,  //
          0.3,  0.1,  8,    -0.3, 0.2,  0,    -0.2, //
          -0.1, -0.3, 0.2,  9,    -0.2, 0.3,  0.1,  //
          0.2,  0,    -0.2, 0.3,  10,   -0.1, -0.3, //
          -0.2, 0.3,  0.1,  -0.1, -0.3, 11,   0,    //
          0.1,  -0.1, -0.3, 0.2,  0,    -0.2, 12},
         {-4, 1, -1, -3, 2, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD n = static_cast<DWORD>(c.b.size());
        ASSERT_TRUE(RigidBodyQP.ComputeForces(n, c.A.data(), c.b.data(), c.check));
        for (DWORD i = 0; i < n; ++i) {
            double product = 0.0, a = c.b[i];
            for (DWORD j = 0; j < n; ++j) {
                product += c.A[i * n + j] * RigidBodyQP.m_df[j];
                a += c.A[i * n + j] * RigidBodyQP.m_f[j];
            }
            EXPECT_EQ(std::bit_cast<std::uint64_t>(RigidBodyQP.m_da[i]), std::bit_cast<std::uint64_t>(product)) << i;
            EXPECT_NEAR(RigidBodyQP.m_a[i], a, 1e-12) << i;
            EXPECT_GE(RigidBodyQP.m_f[i], 0.0);
            EXPECT_GE(RigidBodyQP.m_a[i], -1e-12);
            EXPECT_NEAR(RigidBodyQP.m_f[i] * RigidBodyQP.m_a[i], 0.0, 1e-12);
        }
    }
}

TEST(RigidBodyQP, EveryCountOfTermsGivesTheLastProductAsTheLongWay) {
    // Strongly diagonal systems with every b below zero clamp every index in turn: the last
    // product adds n terms, counts laid out when compiled and counts beyond them.
    std::uint64_t state = 777;
    for (DWORD n = 1; n <= 16; ++n) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        std::vector<double> A(n * n), b(n);
        for (DWORD i = 0; i < n; ++i) {
            for (DWORD j = 0; j < n; ++j) A[i * n + j] = i == j ? 3.0 * n : NextInUnitRange(state);
            b[i] = -1.0 - NextInUnitRange(state) * 0.5;
        }
        ASSERT_TRUE(RigidBodyQP.ComputeForces(n, A.data(), b.data(), 0));
        for (DWORD i = 0; i < n; ++i) {
            EXPECT_GT(RigidBodyQP.m_f[i], 0.0) << i;
            double product = 0.0;
            for (DWORD j = 0; j < n; ++j) product += A[i * n + j] * RigidBodyQP.m_df[j];
            EXPECT_EQ(std::bit_cast<std::uint64_t>(RigidBodyQP.m_da[i]), std::bit_cast<std::uint64_t>(product)) << i;
        }
    }
}

TEST(RigidBodyQP, DegenerateSystemsEndAsEveryRoundWouldLeaveThem) {
    // Rank-deficient systems: most move one index to and fro by steps of zero, so inner and
    // outer rounds run to their limits; the last comes back to earlier sets with other
    // forces. The answer, the counts of rounds and the state left are those of running
    // every round, bit for bit.
    struct Case {
        const char* name;
        std::vector<double> A, b, f, a, df, da;
        std::vector<BYTE> clamped;
        bool solved;
        DWORD outer, inner;
    };
    const Case cases[] = {
        {"ends with 0, 2 and 3 clamped",
         {5, -4, -3, 0, -4, 5, 3, -3, -3, 3, 2, -1, 0, -3, -1, 5},
         {-2, 2, -3, 0},
         {0x1.f5c28f5c28f56p+53, 0x1.3999999999995p+54, 0, 0x1.7851eb851eb7fp+53},
         {0, -0x1.e66666666665cp+1, 0, 0},
         {0x1.999999999999ap-1, 1, 0, 0x1.3333333333333p-1},
         {0, 0, -0x1.8p-52, 0},
         {1, 0, 1, 1},
         false, 30, 30},
        {"ends with 0, 1 and 3 clamped",
         {5, -6, -2, -4, -6, 8, 4, 4, -2, 4, 4, 0, -4, 4, 0, 4},
         {-3, 1, -1, 2},
         {0x1.7fffffffffffap+52, 0, 0x1.7fffffffffffbp+51, 0x1.7fffffffffffap+52},
         {0, 0, -0x1.8p-50, 0},
         {0x1.0000000000001p+1, 0, 1, 0x1.0000000000001p+1},
         {0, -0x1p-49, -0x1p-50, 0},
         {1, 1, 0, 1},
         false, 30, 30},
        {"ends with 0 free, 1 and 2 clamped",
         {8, -2, 4, -2, -2, 5, 2, -3, 4, 2, 8, -6, -2, -3, -6, 5},
         {0, -1, -3, 0},
         {0, 0x1.c71c71c71c71dp+50, 0x1.c71c71c71c71dp+51, 0x1.5555555555555p+52},
         {0, 0x1.5555555555556p-56, 0, -0x1.2aaaaaaaaaaabp+1},
         {-0x1p-54, 0x1.5555555555555p-2, 0x1.5555555555556p-1, 1},
         {0, 0, 0, 0},
         {0, 1, 1, 0},
         false, 30, 30},
        {"sets come back with other forces",
         {5, -1, -2, 6, 0, -1, 6, -4, -2, 1, -2, -4, 5, -3, -3, 6, -2, -3, 9, 3, 0, 1, -3, 3, 6},
         {2, -1, -2, -1, 1},
         {-0x1.1c71c71c71cabp-3, 0, 0x1.d38e38e38e385p+1, 0, -0x1.f1c71c71c722bp-2},
         {-0x1.c46666666665dp+5, 0x1.a555555555536p+0, 0x1.9dbbbbbbbbbb3p+3, -0x1.400000000004p+0, 0},
         {0x1.2492492492492p-2, 0, 0x1.6db6db6db6db7p-1, 0, 1},
         {-0x1p-52, -0x1.1249249249249p+1, 0, 0x1.4924924924924p+1, 0x1.edb6db6db6db7p+1},
         {1, 0, 1, 0, 1},
         true, 5, 5},
    };
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD n = static_cast<DWORD>(c.b.size());
        g_dwQPMaxOuterRounds = g_dwQPMaxInnerRounds = 0;
        EXPECT_EQ(RigidBodyQP.ComputeForces(n, c.A.data(), c.b.data(), 1), c.solved);
        EXPECT_EQ(RigidBodyQP.m_bFailed, 0);
        EXPECT_EQ(g_dwQPMaxOuterRounds, c.outer);
        EXPECT_EQ(g_dwQPMaxInnerRounds, c.inner);
        for (DWORD i = 0; i < n; ++i) {
            EXPECT_EQ(bits(RigidBodyQP.m_f[i]), bits(c.f[i])) << i;
            EXPECT_EQ(bits(RigidBodyQP.m_a[i]), bits(c.a[i])) << i;
            EXPECT_EQ(bits(RigidBodyQP.m_df[i]), bits(c.df[i])) << i;
            EXPECT_EQ(bits(RigidBodyQP.m_da[i]), bits(c.da[i])) << i;
            EXPECT_EQ(RigidBodyQP.m_bC[i], c.clamped[i]) << i;
        }
    }
}

// Everything a solve leaves of the contacts, bit for bit.
struct SolveResult {
    bool solved;
    BYTE failed;
    DWORD outer, inner;
    std::vector<std::uint64_t> f, a, df, da;
    std::vector<BYTE> clamped, notClamped;
    bool operator==(const SolveResult&) const = default;
};

template <class Solve> SolveResult ResultOf(DWORD n, Solve solve) {
    const auto bits = [n](const double* x) {
        std::vector<std::uint64_t> out(n);
        for (DWORD i = 0; i < n; ++i) out[i] = std::bit_cast<std::uint64_t>(x[i]);
        return out;
    };
    g_dwQPMaxOuterRounds = g_dwQPMaxInnerRounds = 0;
    const bool solved = solve();
    const ERigidBodyQP& qp = RigidBodyQP;
    return {
        solved,       qp.m_bFailed,  g_dwQPMaxOuterRounds, g_dwQPMaxInnerRounds,   bits(qp.m_f),
        bits(qp.m_a), bits(qp.m_df), bits(qp.m_da),        {qp.m_bC, qp.m_bC + n}, {qp.m_bNC, qp.m_bNC + n}};
}

TEST(RigidBodyQP, KindsSolveAsTheWholeMatrix) {
    // Contacts repeating kinds in shuffled orders, read through the kinds' matrix and b,
    // against the whole matrix and b spelled out: regular systems (products of a matrix with
    // its transpose), rank-deficient ones that run the rounds to their limits, and some
    // refused. Every solve first clears what the last one left, so each starts alike.
    const std::vector<double> degenerate = {5, -4, -3, 0, -4, 5, 3, -3, -3, 3, 2, -1, 0, -3, -1, 5};
    std::uint64_t state = 4242;
    const auto next = [&state] { return NextInUnitRange(state); };
    int refused = 0, driven = 0, toLimits = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const DWORD kinds = trial % 4 == 0 ? 4 : 2 + DWORD(trial % 7);
        std::vector<double> ofKinds(kinds * kinds), bOfKinds(kinds);
        for (double& x : bOfKinds) x = next() - 0.3;
        if (trial % 4 == 0) {
            ofKinds = degenerate;
            bOfKinds = {-2, 2, -3, 0};
        } else {
            std::vector<double> M(kinds * kinds);
            for (double& x : M) x = next();
            for (DWORD i = 0; i < kinds; ++i)
                for (DWORD j = 0; j < kinds; ++j)
                    for (DWORD t = 0; t < kinds; ++t)
                        ofKinds[i * kinds + j] += M[i * kinds + t] * M[j * kinds + t];
            if (trial % 9 == 5) ofKinds[1] += 0.5; // refused
        }
        // Every kind once, then more contacts of random kinds, shuffled.
        std::vector<DWORD> kindOf(kinds);
        for (DWORD k = 0; k < kinds; ++k) kindOf[k] = k;
        for (int extra = trial % 5 * 2; extra > 0; --extra)
            kindOf.push_back(DWORD((next() + 1.0) / 2.0 * kinds));
        for (std::size_t i = kindOf.size(); i-- > 1;)
            std::swap(kindOf[i], kindOf[std::size_t((next() + 1.0) / 2.0 * double(i + 1))]);
        const DWORD n = static_cast<DWORD>(kindOf.size());
        std::vector<double> A(n * n), b(n);
        for (DWORD i = 0; i < n; ++i) {
            b[i] = bOfKinds[kindOf[i]];
            for (DWORD j = 0; j < n; ++j) A[i * n + j] = ofKinds[kindOf[i] * kinds + kindOf[j]];
        }
        const auto clearAndSolve = [&](auto solve) {
            return ResultOf(n, [&] {
                std::fill(std::begin(RigidBodyQP.m_df), std::end(RigidBodyQP.m_df), 0.0);
                std::fill(std::begin(RigidBodyQP.m_da), std::end(RigidBodyQP.m_da), 0.0);
                return solve();
            });
        };
        const SolveResult whole =
            clearAndSolve([&] { return RigidBodyQP.ComputeForces(n, A.data(), b.data(), 1); });
        const SolveResult byKinds = clearAndSolve([&] {
            return RigidBodyQP.ComputeForcesOfKinds(n, kinds, ofKinds.data(), bOfKinds.data(), kindOf.data());
        });
        EXPECT_TRUE(byKinds == whole);
        refused += whole.failed;
        driven += whole.outer > 0;
        toLimits += whole.outer == ERigidBodyQP::MAX_ROUNDS;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(driven, 30);
    EXPECT_GT(toLimits, 0);
}

TEST(RigidBodyQP, DirectionLeftIsTheLastRoundsWhateverCameBefore) {
    // The solve leaves m_df as its last round's direction: zero but for the index driven and
    // the clamped contacts, over the first n entries, whatever the entries held before.
    // Systems driven by many rounds (indices moving between the sets, on both sides of the
    // 64th), and degenerate ones, each solved over zeros and over other numbers.
    const std::vector<double> degenerate = {5, -4, -3, 0, -4, 5, 3, -3, -3, 3, 2, -1, 0, -3, -1, 5};
    std::uint64_t state = 99;
    for (DWORD n : {4u, 3u, 9u, 70u, 5u, 12u}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        std::vector<double> A(n * n), b(n);
        if (n == 4) {
            A = degenerate;
            b = {-2, 2, -3, 0};
        } else {
            std::vector<double> M(n * n);
            for (double& x : M) x = NextInUnitRange(state);
            for (DWORD i = 0; i < n; ++i)
                for (DWORD j = 0; j < n; ++j)
                    for (DWORD t = 0; t < n; ++t) A[i * n + j] += M[i * n + t] * M[j * n + t];
            for (double& x : b) x = NextInUnitRange(state) - 0.5;
        }
        const auto solveOver = [&](double before) {
            return ResultOf(n, [&] {
                std::fill(std::begin(RigidBodyQP.m_df), std::end(RigidBodyQP.m_df), before);
                return RigidBodyQP.ComputeForces(n, A.data(), b.data(), 1);
            });
        };
        const SolveResult overZeros = solveOver(0.0);
        EXPECT_GT(overZeros.outer, 1u);
        EXPECT_TRUE(solveOver(7.5) == overZeros);
        EXPECT_TRUE(solveOver(-0.0) == overZeros);
        for (DWORD i = n; i < MAX_RIGIDBODYGAUSS_N; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(RigidBodyQP.m_df[i]), std::bit_cast<std::uint64_t>(-0.0)) << i;
    }
}

TEST(RigidBodyQP, EqualStepsGoToTheFirstIndexOffered) {
    // Index 0 is clamped first; driving index 1 then lowers its force. With the two steps
    // equal the index driven is taken (it comes first) and 0 stays clamped; with 0's step
    // the smaller, 0 moves out of the clamped set.
    struct Case {
        const char* name;
        double b1;
        double f[2];
        BYTE clamped[2], notClamped[2];
    };
    const Case cases[] = {
        {"equal steps", -2.0, {0.0, 1.0}, {1, 1}, {0, 0}},
        {"the clamped index's step smaller", -3.0, {0.0, 1.5}, {0, 1}, {1, 0}},
    };
    const double A[4] = {1, 1, 1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double b[2] = {-1.0, c.b1};
        ASSERT_TRUE(RigidBodyQP.ComputeForces(2, A, b, 1));
        for (DWORD i = 0; i < 2; ++i) {
            EXPECT_EQ(RigidBodyQP.m_f[i], c.f[i]) << i;
            EXPECT_EQ(RigidBodyQP.m_bC[i], c.clamped[i]) << i;
            EXPECT_EQ(RigidBodyQP.m_bNC[i], c.notClamped[i]) << i;
        }
    }
}

TEST(RigidBodyQP, AdmissionTestAndRefusals) {
    qvtest::TempTree tree;
    const double asymmetric[4] = {2, 1.02, 1, 2}, negative[4] = {-1, 0, 0, 1}, b[2] = {-1, -1};
    for (const double* A : {asymmetric, negative}) {
        EXPECT_FALSE(RigidBodyQP.ComputeForces(2, A, b, 1));
        EXPECT_EQ(RigidBodyQP.m_bFailed, 1);
    }
    const std::string log = tree.Read("!console.txt");
    EXPECT_NE(log.find("ERROR in ERigidBodyQP::ComputeForces()    Matrix A is NOT PSD"), std::string::npos);

    // Without the check the asymmetric matrix is solved.
    EXPECT_TRUE(RigidBodyQP.ComputeForces(2, asymmetric, b, 0));
    EXPECT_FALSE(RigidBodyQP.ComputeForces(2, nullptr, b, 1));
    EXPECT_FALSE(RigidBodyQP.ComputeForces(2, asymmetric, nullptr, 1));
    std::vector<double> big(100 * 100, 0.0), bigB(100, -1.0);
    EXPECT_FALSE(RigidBodyQP.ComputeForces(100, big.data(), bigB.data(), 0));
    // A singular clamped system cannot be driven.
    const double zero[1] = {0}, minusOne[1] = {-1};
    EXPECT_FALSE(RigidBodyQP.ComputeForces(1, zero, minusOne, 1));
}

} // namespace
