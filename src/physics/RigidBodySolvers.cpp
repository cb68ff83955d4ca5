#include "physics/RigidBodySolvers.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "app/Console.h"

ERigidBodyGauss RigidBodyGauss;
ERigidBodyQP RigidBodyQP;
DWORD g_dwQPMaxOuterRounds = 0;
DWORD g_dwQPMaxInnerRounds = 0;

namespace {

// taken if take holds, else kept, chosen by masks: a compiler may turn a choice of two values
// back into a branch, and the choices made here are seldom foreseeable.
template <class T>
T Choose(bool take, T taken, T kept) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    const Bits keep = Bits(take) - 1; // all ones when kept
    return std::bit_cast<T>(Bits((std::bit_cast<Bits>(taken) & ~keep) | (std::bit_cast<Bits>(kept) & keep)));
}

// The entries of one column in two rows, in the two lanes of an SSE2 register.
__m128d Entries(const double* upper, const double* lower) { return _mm_loadh_pd(_mm_load_sd(upper), lower); }

// The sums over the k columns given of two rows times the factors (both lanes alike).
__m128d PairSums(const double* upper, const double* lower, const DWORD* columns, const __m128d* factors, DWORD k) {
    __m128d sums = _mm_setzero_pd();
    for (DWORD t = 0; t < k; ++t)
        sums = _mm_add_pd(sums, _mm_mul_pd(Entries(upper + columns[t], lower + columns[t]), factors[t]));
    return sums;
}

// Whether body(i) holds for every i from `from` up to `to`, called in that order and stopping at
// the first for which it does not. Size is DWORD, or std::integral_constant for a size known
// when compiled: the loop is then laid out in full, and its exit costs no branch.
template <class Size, class Body>
[[gnu::always_inline]] inline bool Every(DWORD from, DWORD to, Body body) {
    if constexpr (std::is_same_v<Size, DWORD>) {
        for (DWORD i = from; i < to; ++i)
            if (!body(i)) return false;
    } else {
#pragma GCC unroll 16
        for (DWORD i = from; i < to; ++i)
            if (!body(i)) return false;
    }
    return true;
}

// body(i) for every i from `from` up to `to`, in that order, laid out in full as Every is.
template <class Size, class Body>
[[gnu::always_inline]] inline void Each(DWORD from, DWORD to, Body body) {
    Every<Size>(from, to, [&body](DWORD i) {
        body(i);
        return true;
    });
}

// row[j] -= g * pivot[j] for the columns j from `from` to n - 1, two at a time through the two
// lanes of SSE2 registers, each lane doing the scalar operations of its column.
template <class Size>
void SubtractMultiple(double* row, const double* pivot, double g, DWORD from, DWORD n) {
    const __m128d factor = _mm_set1_pd(g);
    Each<Size>(0, (n - from) / 2, [&](DWORD pair) {
        const DWORD j = from + 2 * pair;
        _mm_storeu_pd(row + j, _mm_sub_pd(_mm_loadu_pd(row + j), _mm_mul_pd(factor, _mm_loadu_pd(pivot + j))));
    });
    if ((n - from) % 2) row[n - 1] -= g * pivot[n - 1];
}

// Solves A x = b for n unknowns (A row stride n), overwriting A and b. Size is DWORD, or
// std::integral_constant for a size known when compiled: its loops are then laid out in full,
// with the same operations in the same order.
template <class Size>
bool Eliminate(double* A, double* b, double* x, Size size) {
    const DWORD n = size;
    auto row = [A, n](DWORD i) { return A + i * n; };
    // A pivot stays as it is once its rows below are eliminated: each is checked once, before
    // them (the last one before the back substitution). The rows from k on hold zeros left of
    // column k: an exchange leaves those as they are.
    const bool eliminated = Every<Size>(0, n - 1, [&](DWORD k) {
        double* pivot = row(k);
        DWORD p = k;
        double largest = std::fabs(pivot[k]);
        Each<Size>(k + 1, n, [&](DWORD i) {
            if (const double magnitude = std::fabs(row(i)[k]); magnitude > largest) {
                p = i;
                largest = magnitude;
            }
        });
        if (p != k) {
            std::swap_ranges(pivot + k, pivot + n, row(p) + k);
            std::swap(b[k], b[p]);
        }
        if (pivot[k] == 0.0) return false;
        Each<Size>(k + 1, n, [&](DWORD i) {
            double* below = row(i);
            const double g = below[k] / pivot[k];
            below[k] = 0.0;
            SubtractMultiple<Size>(below, pivot, g, k + 1, n);
            b[i] -= g * b[k];
        });
        return true;
    });
    if (!eliminated || row(n - 1)[n - 1] == 0.0) return false;
    Each<Size>(0, n, [&](DWORD fromLast) {
        const DWORD i = n - 1 - fromLast;
        const double* of = row(i);
        double sum = b[i];
        Each<Size>(i + 1, n, [&](DWORD j) { sum -= of[j] * x[j]; });
        x[i] = sum / of[i];
    });
    return true;
}

// The rows and columns `indices` (n of them) of a matrix (row stride `stride`), as a system
// whose right-hand side is minus column `column` of those rows.
struct Part {
    const double* matrix;
    DWORD stride;
    const DWORD* indices;
    DWORD column;
};

template <class Size>
void Gather(double* A, double* b, const Part& part, Size size) {
    const DWORD n = size;
    Each<Size>(0, n, [&](DWORD r) {
        const double* row = part.matrix + std::size_t(part.indices[r]) * part.stride;
        Each<Size>(0, n, [&](DWORD c) { A[r * n + c] = row[part.indices[c]]; });
        b[r] = -row[part.column];
    });
}

// The part, when there is one, gathered into A and b, then eliminated.
template <class Size>
bool GatherAndEliminate(double* A, double* b, double* x, const Part* part, Size size) {
    if (part) Gather(A, b, *part, size);
    return Eliminate(A, b, x, size);
}

template <DWORD N>
bool GatherAndEliminateOfSize(double* A, double* b, double* x, const Part* part) {
    return GatherAndEliminate(A, b, x, part, std::integral_constant<DWORD, N>{});
}

// The sizes the contact solver's clamped sets mostly have (1 and up), laid out when compiled.
constexpr bool (*kOfSize[])(double*, double*, double*, const Part*) = {
    nullptr,
    GatherAndEliminateOfSize<1>,
    GatherAndEliminateOfSize<2>,
    GatherAndEliminateOfSize<3>,
    GatherAndEliminateOfSize<4>,
    GatherAndEliminateOfSize<5>,
    GatherAndEliminateOfSize<6>,
    GatherAndEliminateOfSize<7>,
    GatherAndEliminateOfSize<8>,
    GatherAndEliminateOfSize<9>,
    GatherAndEliminateOfSize<10>,
    GatherAndEliminateOfSize<11>,
    GatherAndEliminateOfSize<12>};

// The rows of a matrix with row stride `stride`.
struct Rows {
    const double* matrix;
    DWORD stride;
    const double* operator()(DWORD i) const { return matrix + std::size_t(i) * stride; }
};

// into[i] = the sum over t of row i's entry columns[t] times factors[t], for the n rows, begun
// at +0 and added in the order of t. Rows go in pairs through the two lanes of SSE2 registers:
// four rows at a time, then a pair and a last row alone (in both lanes). Count is DWORD, or
// std::integral_constant for a count known when compiled.
template <class Count>
void Products(const Rows& row, DWORD n, const DWORD* columns, const __m128d* factors, Count count, double* into) {
    const DWORD k = count;
    DWORD i = 0;
    for (; i + 3 < n; i += 4) {
        __m128d upper = _mm_setzero_pd(), lower = _mm_setzero_pd();
        const double* first = row(i);
        const std::ptrdiff_t to1 = row.stride, to2 = 2 * to1, to3 = 3 * to1;
        for (DWORD t = 0; t < k; ++t) {
            const double* entry = first + columns[t];
            upper = _mm_add_pd(upper, _mm_mul_pd(Entries(entry, entry + to1), factors[t]));
            lower = _mm_add_pd(lower, _mm_mul_pd(Entries(entry + to2, entry + to3), factors[t]));
        }
        _mm_storeu_pd(into + i, upper);
        _mm_storeu_pd(into + i + 2, lower);
    }
    if (i + 1 < n) {
        _mm_storeu_pd(into + i, PairSums(row(i), row(i + 1), columns, factors, k));
        i += 2;
    }
    if (i < n) _mm_store_sd(into + i, PairSums(row(i), row(i), columns, factors, k));
}

// One more than the count: known when compiled when the count is.
DWORD OneMore(DWORD count) { return count + 1; }
template <DWORD K> std::integral_constant<DWORD, K + 1> OneMore(std::integral_constant<DWORD, K>) { return {}; }

// A word whose lowest `count` bits are set (count up to 64).
constexpr std::uint64_t FirstBits(DWORD count) {
    return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

// Each index its own kind.
constexpr auto kIdentity = [] {
    std::array<DWORD, MAX_RIGIDBODYGAUSS_N> identity{};
    for (DWORD i = 0; i < MAX_RIGIDBODYGAUSS_N; ++i) identity[i] = i;
    return identity;
}();

bool GatherAndEliminate(ERigidBodyGauss& gauss, DWORD n, const Part* part) {
    if (n == 0) return false;
    if (n >= MAX_RIGIDBODYGAUSS_N) {
        Console.Print("ERROR in ERigidBodyGauss::Elimination(): n>=MAX_RIGIDBODYGAUSS_N");
        return false;
    }
    if (n < std::size(kOfSize)) return kOfSize[n](gauss.m_A, gauss.m_b, gauss.m_x, part);
    return GatherAndEliminate(gauss.m_A, gauss.m_b, gauss.m_x, part, n);
}

} // namespace

bool ERigidBodyGauss::Elimination(DWORD n) { return GatherAndEliminate(*this, n, nullptr); }

bool ERigidBodyGauss::EliminationOfPart(DWORD n, const double* matrix, DWORD stride, const DWORD* indices,
                                        DWORD column) {
    const Part part{matrix, stride, indices, column};
    return GatherAndEliminate(*this, n, &part);
}

namespace {

// The part eliminated by RigidBodyGauss, laid out when compiled for a size known then.
template <class Size>
bool EliminatePart(const Part& part, Size size) {
    if constexpr (std::is_same_v<Size, DWORD>)
        return RigidBodyGauss.EliminationOfPart(size, part.matrix, part.stride, part.indices, part.column);
    else
        return GatherAndEliminate(RigidBodyGauss.m_A, RigidBodyGauss.m_b, RigidBodyGauss.m_x, &part, size);
}

} // namespace

void ERigidBodyQP::ClearForces() {
    // Forces past the ones the last solve wrote are zeros still.
    std::fill(m_f, m_f + m_iForcesWritten, 0.0);
    m_iForcesWritten = 0;
}

bool ERigidBodyQP::IsPSD() const {
    bool finite = false;
    return Admit(&finite);
}

bool ERigidBodyQP::Admit(bool* finite) const { return Admits(m_iKinds, m_pA, finite); }

bool ERigidBodyQP::Admits(DWORD n, const double* A, bool* finite) {
    // |a - b| is |b - a| bit for bit, and an entry against itself never fails: each pair
    // is looked at once. Once every pair has passed, no difference is infinite, so a pair
    // holding an infinity or a NaN is one whose difference is NaN.
    bool pairsFinite = true;
    for (DWORD i = 0; i < n; ++i) {
        if (A[i * n + i] < 0.0) return false;
        for (DWORD j = i + 1; j < n; ++j) {
            const double difference = std::fabs(A[i * n + j] - A[j * n + i]);
            if (difference > 0.01) return false;
            pairsFinite = pairsFinite && !std::isnan(difference);
        }
    }
    bool diagonalFinite = true;
    for (DWORD i = 0; i < n; ++i) diagonalFinite = diagonalFinite && std::isfinite(A[i * n + i]);
    *finite = pairsFinite && diagonalFinite;
    return true;
}

bool ERigidBodyQP::ComputeForces(DWORD n, const double* matrix, const double* b, BYTE check) {
    return Solve(n, b, n, matrix, kIdentity.data(), check);
}

bool ERigidBodyQP::ComputeForcesOfKinds(DWORD n, DWORD kinds, const double* ofKinds, const double* bOfKinds,
                                        const DWORD* kindOf) {
    return Solve(n, bOfKinds, kinds, ofKinds, kindOf, true);
}

bool ERigidBodyQP::Solve(DWORD n, const double* b, DWORD kinds, const double* matrix, const DWORD* kindOf, bool check) {
    ClearForces();
    if (!matrix || !b) return false;
    m_iN = n;
    m_pA = matrix;
    m_iKinds = kinds;
    m_pKindOf = kindOf;
    m_pB = b;
    if (n >= MAX_RIGIDBODYGAUSS_N) return false;
    m_bFailed = 0;
    for (DWORD i = 0; i < n; ++i) {
        m_bC[i] = 0;
        m_bNC[i] = 0;
    }
    m_clamped.TakeFirst(0);
    m_notClamped.TakeFirst(0);
    m_free.TakeFirst(n);
    m_bDirected = false;
    const bool ownKinds = kindOf == kIdentity.data();
    m_pAOfKinds = ownKinds ? m_a : m_aOfKinds;
    m_pDaOfKinds = ownKinds ? m_da : m_daOfKinds;
    std::copy(b, b + kinds, m_pAOfKinds);
    m_bDaWorkedOut = false;
    m_iForcesWritten = n;
    const bool solved = RunRounds(check);
    if (m_bDirected) SpellOutDirection();
    if (!ownKinds) {
        for (DWORD i = 0; i < n; ++i) m_a[i] = m_aOfKinds[kindOf[i]];
        if (m_bDaWorkedOut)
            for (DWORD i = 0; i < n; ++i) m_da[i] = m_daOfKinds[kindOf[i]];
    }
    return solved;
}

bool ERigidBodyQP::RunRounds(bool check) {
    const DWORD n = m_iN, kinds = m_iKinds;
    const double* matrix = m_pA;
    bool finite = true;
    if (check && !Admits(kinds, matrix, &finite)) {
        m_bFailed = 1;
        Console.Print("ERROR in ERigidBodyQP::ComputeForces()    Matrix A is NOT PSD");
        return false;
    }
    if (!check)
        for (DWORD i = 0; i < kinds * kinds && finite; ++i) finite = std::isfinite(matrix[i]);
    m_bFiniteA = finite;
    bool solved = false;
    DWORD rounds = 0;
    Round before;
    bool taken = false; // whether before holds the state the last round started from
    while (rounds < MAX_ROUNDS) {
        const DWORD d = FirstFreeBelowZero();
        if (d == n) {
            solved = true;
            break;
        }
        // A round is a function of the state it starts from: one that ended where it began
        // is every round left, each ending here too.
        if (taken && Repeats(before)) {
            rounds = MAX_ROUNDS;
            break;
        }
        ++rounds;
        taken = DriveToZero(d, &before);
        if (m_bFailed) break;
    }
    if (rounds > g_dwQPMaxOuterRounds) g_dwQPMaxOuterRounds = rounds;
    m_bFiniteA = false; // a later direct call does not know its matrix
    return solved;
}

void ERigidBodyQP::Contacts::TakeFirst(DWORD n) {
    for (DWORD w = 0; w < kWords; ++w) words_[w] = FirstBits(n > 64 * w ? n - 64 * w : 0);
}

DWORD ERigidBodyQP::FirstFreeBelowZero() const {
    return m_free.First([this](DWORD i) { return m_pAOfKinds[m_pKindOf[i]] < 0.0; }, m_iN);
}

template <class Size>
void ERigidBodyQP::FDirection(DWORD d, DWORD* memberKinds, Size size) {
    const DWORD m = size;
    m_bDirected = true;
    m_iDirected = d;
    DWORD r = 0;
    m_clamped.ForEach([&](DWORD i) {
        memberKinds[r] = m_pKindOf[i];
        m_members[r++] = i;
    });
    m_iMembers = m;
    if (m == 0) return;
    if (!EliminatePart(Part{m_pA, m_iKinds, memberKinds, m_pKindOf[d]}, size)) {
        m_bFailed = 1;
        m_iMembers = 0; // the members' entries were never set
    }
}

void ERigidBodyQP::SpellOutDirection() {
    std::fill(m_df, m_df + m_iN, 0.0);
    m_df[m_iDirected] = 1.0;
    for (DWORD r = 0; r < m_iMembers; ++r) m_df[m_members[r]] = MemberDirection(r);
}

namespace {

// The least of the steps offered, and the index that offered it: the first offer is taken
// whatever it is (a NaN too), a later one only when below the least so far, so the first of
// equal steps stands. Whether an offer is taken is seldom foreseeable: no branch decides it.
class LeastStep {
public:
    void Offer(bool candidate, double step, DWORD index) {
        const bool take = candidate & (!found_ | (step < least_));
        least_ = Choose(take, step, least_);
        index_ = Choose(take, index, index_);
        found_ = found_ | take;
    }
    bool Found() const { return found_; }
    double Least() const { return least_; }
    DWORD Index() const { return index_; }

private:
    double least_ = 0.0;
    DWORD index_ = 0;
    bool found_ = false;
};

} // namespace

template <class Size>
void ERigidBodyQP::MaxStep(DWORD d, Size size) {
    LeastStep least;
    const double *a = m_pAOfKinds, *da = m_pDaOfKinds;
    const DWORD kd = m_pKindOf[d];
    least.Offer(da[kd] > 0.0, -a[kd] / da[kd], d);
    Each<Size>(0, size, [&](DWORD r) {
        const DWORD i = m_members[r];
        const double df = MemberDirection(r);
        least.Offer(df < 0.0, -m_f[i] / df, i);
    });
    m_notClamped.ForEach([&](DWORD i) {
        const DWORD k = m_pKindOf[i];
        least.Offer(da[k] < 0.0, -a[k] / da[k], i);
    });
    m_iStepIndex = -1;
    if (!least.Found()) {
        m_bFailed = 1;
        return;
    }
    m_dStep = least.Least();
    m_iStepIndex = static_cast<INT>(least.Index());
}

template <class Size>
void ERigidBodyQP::ComputeDa(DWORD d, const DWORD* memberKinds, Size size) {
    // The direction is zero but for d and the clamped contacts of the last FDirection. With A
    // finite, a zero term adds nothing to a sum begun at +0 (no sum of this kind is ever -0),
    // so only those are added, in the same order: the same bits, in far fewer steps.
    const DWORD m = size;
    const Rows rows{m_pA, m_iKinds};
    m_bDaWorkedOut = true;
    DWORD columns[MAX_RIGIDBODYGAUSS_N]; // the columns of m_pA of the terms added
    __m128d factors[MAX_RIGIDBODYGAUSS_N];
    if (!m_bFiniteA) {
        SpellOutDirection();
        for (DWORD j = 0; j < m_iN; ++j) {
            factors[j] = _mm_set1_pd(m_df[j]);
            columns[j] = m_pKindOf[j];
        }
        Products(rows, m_iKinds, columns, factors, m_iN, m_pDaOfKinds);
        return;
    }
    // The members in increasing order, with d in its place among them.
    DWORD place = 0;
    Each<Size>(0, m, [&](DWORD r) {
        const DWORD after = m_members[r] > d;
        factors[r + after] = _mm_set1_pd(MemberDirection(r));
        columns[r + after] = memberKinds[r];
        place += 1 - after;
    });
    factors[place] = _mm_set1_pd(1.0);
    columns[place] = m_pKindOf[d];
    // Contacts of one kind share a row: each kind's is worked out once.
    Products(rows, m_iKinds, columns, factors, OneMore(size), m_pDaOfKinds);
}

void ERigidBodyQP::TakeValues(Values* values) const {
    std::memcpy(values->f, m_f, m_iN * sizeof(double));
    std::memcpy(values->a, m_pAOfKinds, m_iKinds * sizeof(double));
}

void ERigidBodyQP::Take(Round* round) const {
    TakeValues(round);
    std::memcpy(round->c, m_bC, m_iN);
    std::memcpy(round->nc, m_bNC, m_iN);
}

bool ERigidBodyQP::ValuesRepeat(const Values& values) const {
    return std::memcmp(values.f, m_f, m_iN * sizeof(double)) == 0 &&
           std::memcmp(values.a, m_pAOfKinds, m_iKinds * sizeof(double)) == 0;
}

bool ERigidBodyQP::Repeats(const Round& round) const {
    return ValuesRepeat(round) && std::memcmp(round.c, m_bC, m_iN) == 0 && std::memcmp(round.nc, m_bNC, m_iN) == 0;
}

template <class Size>
void ERigidBodyQP::Advance(DWORD d, Size size) {
    // The direction is zero but for d (one) and the clamped contacts of the last FDirection.
    // A finite step times zero is a zero, which leaves a force as it is: no force is ever -0
    // (each starts at +0, and a sum is -0 only of two -0s).
    if (std::isfinite(m_dStep)) {
        m_f[d] += m_dStep; // a step times one is the step
        Each<Size>(0, size, [&](DWORD r) { m_f[m_members[r]] += m_dStep * MemberDirection(r); });
    } else {
        SpellOutDirection();
        for (DWORD i = 0; i < m_iN; ++i) m_f[i] += m_dStep * m_df[i];
    }
    // Held in locals: for all the compiler knows, a store through a could change m_dStep.
    double* a = m_pAOfKinds;
    const double *da = m_pDaOfKinds, step = m_dStep;
    for (DWORD k = 0; k < m_iKinds; ++k) a[k] += step * da[k];
}

template <class Size>
bool ERigidBodyQP::StepAlong(DWORD d, Round* start, Size size) {
    DWORD memberKinds[MAX_RIGIDBODYGAUSS_N]; // the members' rows and columns of m_pA
    FDirection(d, memberKinds, size);
    if (m_bFailed) return false;
    ComputeDa(d, memberKinds, size);
    m_dStep = 0.0;
    m_iStepIndex = 0;
    MaxStep(d, size);
    if (m_bFailed) return false;
    const DWORD j = static_cast<DWORD>(m_iStepIndex);
    // Only a drive that goes on past its first round can end where it started: one that
    // ends in it leaves d, free at the start, in C. Nothing has changed the state yet.
    const bool take = start && (m_bC[j] || m_bNC[j]);
    if (take) Take(start);
    Advance(d, size);
    return take;
}

template <DWORD M>
bool ERigidBodyQP::StepAlongOfSize(DWORD d, Round* start) {
    return StepAlong(d, start, std::integral_constant<DWORD, M>{});
}

bool ERigidBodyQP::StepAlong(DWORD d, Round* start) {
    // The clamped sets' sizes mostly met, laid out when compiled.
    static constexpr bool (ERigidBodyQP::*ofSize[])(DWORD, Round*) = {
        &ERigidBodyQP::StepAlongOfSize<0>,  &ERigidBodyQP::StepAlongOfSize<1>,  &ERigidBodyQP::StepAlongOfSize<2>,
        &ERigidBodyQP::StepAlongOfSize<3>,  &ERigidBodyQP::StepAlongOfSize<4>,  &ERigidBodyQP::StepAlongOfSize<5>,
        &ERigidBodyQP::StepAlongOfSize<6>,  &ERigidBodyQP::StepAlongOfSize<7>,  &ERigidBodyQP::StepAlongOfSize<8>,
        &ERigidBodyQP::StepAlongOfSize<9>,  &ERigidBodyQP::StepAlongOfSize<10>, &ERigidBodyQP::StepAlongOfSize<11>,
        &ERigidBodyQP::StepAlongOfSize<12>};
    const DWORD m = m_clamped.Count();
    return m < std::size(ofSize) ? (this->*ofSize[m])(d, start) : StepAlong(d, start, m);
}

bool ERigidBodyQP::DriveToZero(DWORD d, Round* start) {
    DWORD moves = 0;
    bool started = false;
    // The values after the last two rounds, by the round's parity, and the index the last round moved.
    Values taken[2];
    DWORD lastMoved = m_iN;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        // The state it starts from is taken in the first round only.
        if (StepAlong(d, round == 0 ? start : nullptr)) started = true;
        if (m_bFailed) break;
        const DWORD j = static_cast<DWORD>(m_iStepIndex);
        if (m_bC[j]) {
            m_bC[j] = 0;
            m_bNC[j] = 1;
            m_clamped.Erase(j);
            m_notClamped.Insert(j);
            ++moves;
        } else if (m_bNC[j]) {
            m_bNC[j] = 0;
            m_bC[j] = 1;
            m_notClamped.Erase(j);
            m_clamped.Insert(j);
            ++moves;
        } else {
            m_bC[d] = 1;
            m_free.Erase(d);
            m_clamped.Insert(d);
            break;
        }
        // Back where it was two rounds ago (mostly one index moved to and fro by steps of
        // zero): those two rounds repeat to the limit. Pairs of them are left out, so the
        // round run last starts from the state it would. Each round moves one index between
        // the sets: they are those of two rounds ago when it moved the last round's index back.
        Values& twoAgo = taken[round % 2];
        if (round >= 2 && j == lastMoved && ValuesRepeat(twoAgo)) {
            const int left = (MAX_ROUNDS - 1 - round) & ~1;
            round += left;
            moves += static_cast<DWORD>(left);
        }
        TakeValues(&twoAgo);
        lastMoved = j;
    }
    if (moves > g_dwQPMaxInnerRounds) g_dwQPMaxInnerRounds = moves;
    return started;
}
