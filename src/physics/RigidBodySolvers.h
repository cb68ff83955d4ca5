// Two small dense solvers in double precision with all their storage inside:
// Gaussian elimination with row exchanges, and the contact problem
// (f >= 0, a = A f + b >= 0, f_i a_i = 0) by Dantzig's pivoting in Baraff's form.
// Both are global working storage: not re-entrant, main thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/win/wintypes.h"

constexpr DWORD MAX_RIGIDBODYGAUSS_N = 100;

class ERigidBodyGauss {
public:
    // Solves m_A x = m_b for n unknowns (m_A row stride n) into m_x; overwrites m_A and m_b.
    bool Elimination(DWORD n);
    // Elimination of the system of the rows and columns `indices` (n of them) of the matrix
    // (row stride `stride`), with minus column `column` of those rows on the right, which
    // it first writes into m_A and m_b.
    bool EliminationOfPart(DWORD n, const double* matrix, DWORD stride, const DWORD* indices, DWORD column);

    double m_A[MAX_RIGIDBODYGAUSS_N * MAX_RIGIDBODYGAUSS_N];
    double m_b[MAX_RIGIDBODYGAUSS_N];
    double m_x[MAX_RIGIDBODYGAUSS_N];
};

extern ERigidBodyGauss RigidBodyGauss;

class ERigidBodyQP {
public:
    static constexpr int MAX_ROUNDS = 30;

    // A is n x n with row stride n; the forces land in m_f. With check on, a matrix with a
    // negative diagonal entry or asymmetric beyond 0.01 is refused.
    bool ComputeForces(DWORD n, const double* A, const double* b, BYTE check);
    // ComputeForces with check on, for the A whose entry (i, j) is entry (kindOf[i], kindOf[j])
    // of the given matrix of the kinds (row stride kinds, every kind the kind of a contact),
    // and the b whose entry i is entry kindOf[i] of the kinds' b, read in place: that matrix
    // has the diagonal and the pair differences of A, so it is tested in A's place. Contacts
    // of one kind keep the same acceleration throughout, worked out once for the kind.
    bool ComputeForcesOfKinds(DWORD n, DWORD kinds, const double* ofKinds, const double* bOfKinds,
                              const DWORD* kindOf);
    // Sets m_f to zeros, as a solve that drives no contact leaves it.
    void ClearForces();
    bool IsPSD() const;
    // Whether m_pA (m_iKinds x m_iKinds) passes IsPSD; when it does, *finite tells whether it
    // holds no infinity or NaN.
    bool Admit(bool* finite) const;

    DWORD m_iN;
    // A: entry (i, j) is m_pA[m_pKindOf[i] * m_iKinds + m_pKindOf[j]]; b: entry i is m_pB[m_pKindOf[i]].
    const double* m_pA;
    DWORD m_iKinds;
    const DWORD* m_pKindOf;
    const double* m_pB;
    // Each contact's acceleration, and its last change m_da, as the solve left them (m_da as
    // the last round of this solve, or of one before, left it).
    double m_a[MAX_RIGIDBODYGAUSS_N];
    BYTE m_bC[MAX_RIGIDBODYGAUSS_N];
    BYTE m_bNC[MAX_RIGIDBODYGAUSS_N];
    double m_df[MAX_RIGIDBODYGAUSS_N];
    double m_da[MAX_RIGIDBODYGAUSS_N];
    double m_dStep;
    INT m_iStepIndex;
    BYTE m_bFailed;
    double m_f[MAX_RIGIDBODYGAUSS_N] = {};

private:
    // The solve of A as ComputeForcesOfKinds has it, with or without the admission test.
    bool Solve(DWORD n, const double* b, DWORD kinds, const double* ofKinds, const DWORD* kindOf, bool check);
    static bool Admits(DWORD n, const double* A, bool* finite);
    // The admission test, then the outer rounds; whether they found the answer.
    bool RunRounds(bool check);
    // The first contact in neither set whose acceleration is below zero; m_iN if none.
    DWORD FirstFreeBelowZero() const;
    // The direction for d over the clamped set of the given size; memberKinds takes the
    // members' kinds.
    template <class Size> void FDirection(DWORD d, DWORD* memberKinds, Size clamped);
    // The step along the last FDirection(d).
    template <class Size> void MaxStep(DWORD d, Size clamped);

    // The forces and the kinds' accelerations, which the rounds change along with the sets.
    struct Values {
        double f[MAX_RIGIDBODYGAUSS_N], a[MAX_RIGIDBODYGAUSS_N];
    };
    // All a round of either loop reads that the rounds change: the sets, forces and accelerations.
    struct Round : Values {
        BYTE c[MAX_RIGIDBODYGAUSS_N], nc[MAX_RIGIDBODYGAUSS_N];
    };
    // Drives index d to zero; takes the state it starts from into *start unless it ends in its
    // first round, and tells whether it took it.
    bool DriveToZero(DWORD d, Round* start);
    // One round's move of the drive of index d: FDirection, ComputeDa, MaxStep and Advance,
    // laid out for the clamped set's size when it is one mostly met. With start given, takes
    // the state the round starts from into *start when the round does not end the drive, and
    // tells whether it took it.
    bool StepAlong(DWORD d, Round* start);
    template <DWORD M> bool StepAlongOfSize(DWORD d, Round* start);
    // Size is DWORD, or std::integral_constant for a size known when compiled.
    template <class Size> bool StepAlong(DWORD d, Round* start, Size clamped);
    void TakeValues(Values* values) const;
    void Take(Round* round) const;
    // Whether the values, or the whole state, are bit for bit the ones taken.
    bool ValuesRepeat(const Values& values) const;
    bool Repeats(const Round& round) const;
    // m_f += m_dStep m_df and the kinds' a += m_dStep da, right after MaxStep(d).
    template <class Size> void Advance(DWORD d, Size clamped);

    // The kinds' da = A m_df, right after FDirection(d).
    template <class Size> void ComputeDa(DWORD d, const DWORD* memberKinds, Size clamped);

    bool m_bFiniteA = false; // no infinity or NaN in A
    // The accelerations of the kinds and their last changes: m_a and m_da themselves when
    // each contact is its own kind, else the storage below, spread over m_a and m_da once
    // the solve ends.
    double* m_pAOfKinds = nullptr;
    double* m_pDaOfKinds = nullptr;
    double m_aOfKinds[MAX_RIGIDBODYGAUSS_N], m_daOfKinds[MAX_RIGIDBODYGAUSS_N];
    bool m_bDaWorkedOut = false;           // ComputeDa ran in this solve
    DWORD m_members[MAX_RIGIDBODYGAUSS_N]; // the clamped contacts of the last FDirection, in order
    DWORD m_iMembers = 0;
    // The last FDirection's direction, kept by its members' entries alone: zero but for its
    // index m_iDirected (one) and the members (the last elimination's answer, all zeros
    // when that failed). m_df spells it out at the end of a solve that made one, and
    // whenever a round needs every entry.
    bool m_bDirected = false;
    DWORD m_iDirected = 0;
    double MemberDirection(DWORD r) const { return RigidBodyGauss.m_x[r]; }
    void SpellOutDirection();

    // Contacts, a bit each, walked in increasing order.
    class Contacts {
    public:
        // The first n contacts, or none.
        void TakeFirst(DWORD n);
        void Insert(DWORD i) { words_[i / 64] |= Bit(i); }
        void Erase(DWORD i) { words_[i / 64] &= ~Bit(i); }
        DWORD Count() const {
            DWORD count = 0;
            for (std::uint64_t word : words_) count += static_cast<DWORD>(std::popcount(word));
            return count;
        }
        // The first member for which found(i) holds; none if there is no such member.
        template <class Found> DWORD First(Found found, DWORD none) const {
            for (DWORD w = 0; w < kWords; ++w)
                for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1) {
                    const DWORD i = 64 * w + static_cast<DWORD>(std::countr_zero(bits));
                    if (found(i)) return i;
                }
            return none;
        }
        template <class Visit> void ForEach(Visit visit) const {
            First(
                [&visit](DWORD i) {
                    visit(i);
                    return false;
                },
                0);
        }

    private:
        static constexpr DWORD kWords = (MAX_RIGIDBODYGAUSS_N + 63) / 64;
        static std::uint64_t Bit(DWORD i) { return std::uint64_t(1) << (i % 64); }
        std::uint64_t words_[kWords] = {};
    };
    // The contacts of m_bC and m_bNC, and those in neither: a contact leaves the free ones
    // once, for good, when its drive sets it in C.
    Contacts m_clamped, m_notClamped, m_free;
    DWORD m_iForcesWritten = 0; // the forces the last solve may have set: m_f holds zeros past them
};

extern ERigidBodyQP RigidBodyQP;
// Largest numbers of outer and inner rounds any contact solve has run.
extern DWORD g_dwQPMaxOuterRounds;
extern DWORD g_dwQPMaxInnerRounds;
