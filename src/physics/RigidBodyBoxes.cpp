#include "physics/RigidBodyBoxes.h"

#include <emmintrin.h>

// Two boxes at a time without a branch: "not greater" and "not less" are the negations of
// BoxesOverlap's comparisons, true for unordered values as those negations are.
DWORD BoxesMeeting(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count, DWORD* out) {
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
