// Axis-aligned boxes of the rigid-body collision searches (faces count as inside), and the
// test of one box against a whole set of them at once.
#pragma once

#include <emmintrin.h>

#include "physics/RigidBodyPhysics.h"

struct RigidBodyBox {
    double lo[3], hi[3];
};

inline bool BoxesOverlap(const double aLo[3], const double aHi[3], const double bLo[3], const double bHi[3]) {
    for (int a = 0; a < 3; ++a)
        if (aLo[a] > bHi[a] || aHi[a] < bLo[a]) return false;
    return true;
}
inline bool BoxesOverlap(const RigidBodyBox& a, const RigidBodyBox& b) { return BoxesOverlap(a.lo, a.hi, b.lo, b.hi); }

// Up to RIGID_BODY_MAX_TRIANGLES boxes stored axis by axis.
struct RigidBodyBoxSet {
    double lo[3][RIGID_BODY_MAX_TRIANGLES], hi[3][RIGID_BODY_MAX_TRIANGLES];
    void Set(DWORD i, const double boxLo[3], const double boxHi[3]) {
        for (int a = 0; a < 3; ++a) lo[a][i] = boxLo[a], hi[a][i] = boxHi[a];
    }
};

// The indices of the first count boxes of the set that overlap b (as BoxesOverlap answers,
// unordered values included), in order, into out; returns their number. In line: the
// searches sweep a few boxes at a time, many times over. Two boxes at a time without a
// branch: "not greater" and "not less" are the negations of BoxesOverlap's comparisons,
// true for unordered values as those negations are.
inline DWORD BoxesMeeting(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count, DWORD* out) {
    DWORD n = 0, i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128d meets = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (int a = 0; a < 3; ++a) {
            const __m128d notAbove = _mm_cmpngt_pd(_mm_set1_pd(b.lo[a]), _mm_loadu_pd(&set.hi[a][i]));
            const __m128d notBelow = _mm_cmpnlt_pd(_mm_set1_pd(b.hi[a]), _mm_loadu_pd(&set.lo[a][i]));
            meets = _mm_and_pd(meets, _mm_and_pd(notAbove, notBelow));
        }
        const int bits = _mm_movemask_pd(meets);
        out[n] = i;
        n += bits & 1;
        out[n] = i + 1;
        n += bits >> 1;
    }
    for (; i < count; ++i) {
        bool meets = true;
        for (int a = 0; a < 3; ++a) meets &= !(b.lo[a] > set.hi[a][i]) & !(b.hi[a] < set.lo[a][i]);
        out[n] = i;
        n += meets;
    }
    return n;
}
