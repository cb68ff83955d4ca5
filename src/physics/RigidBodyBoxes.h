// Axis-aligned boxes of the rigid-body collision searches (faces count as inside), and the
// test of one box against a whole set of them at once, with its lists kept for boxes asked again.
#pragma once

#include <emmintrin.h>

#include <cstring>
#include <utility>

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

// Whether the segment from p0 to p1 may pass through the box: false only when the parts of
// the segment within the box's slabs of the three axes do not meet (a value that is not a
// number never decides). Rounding moves the slabs' ends by far less than a hundredth of a
// unit at the sizes of a level, so a segment passing within a box padded by that much is
// never refused.
inline bool SegmentMayMeetBox(const double p0[3], const double p1[3], const RigidBodyBox& b) {
    double enter = 0.0, leave = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double d = p1[a] - p0[a];
        if (d == 0.0) {
            if (p0[a] < b.lo[a] || p0[a] > b.hi[a]) return false;
            continue;
        }
        double t0 = (b.lo[a] - p0[a]) / d, t1 = (b.hi[a] - p0[a]) / d;
        if (d < 0.0) std::swap(t0, t1);
        if (t0 > enter) enter = t0;
        if (t1 < leave) leave = t1;
        if (enter > leave) return false;
    }
    return true;
}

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

// The boxes of a set meeting each of many query boxes, as BoxesMeeting lists them, kept from
// one query for the next one with the same key: a kept list serves only the same box (bit for
// bit) among the same number of boxes, so it is the list a sweep would make. The set must not
// change between two Clears. A list that finds no room is swept and not kept.
class KeptMeetings {
public:
    void Clear() {
        used_ = 0;
        kept_ = 0;
        if (++stamp_ != 0) return;
        for (Slot& slot : slots_) slot.stamp = 0;
        stamp_ = 1;
    }
    // The first count boxes of the set that meet b, their number in *found.
    const DWORD* Meeting(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD key, DWORD count, DWORD* found) {
        DWORD i = key * 0x9E3779B1u >> (32 - kBits);
        for (; slots_[i].stamp == stamp_; i = (i + 1) & (kSlots - 1)) {
            const Slot& slot = slots_[i];
            if (slot.key == key && slot.among == count && std::memcmp(&slot.box, &b, sizeof b) == 0) {
                *found = slot.found;
                return pool_ + slot.start;
            }
        }
        const bool keep = kept_ < kSlots / 2 && used_ + count <= kPool;
        DWORD* const list = keep ? pool_ + used_ : spare_;
        *found = BoxesMeeting(set, b, count, list);
        if (keep) {
            slots_[i] = Slot{b, stamp_, key, count, used_, *found};
            used_ += *found;
            ++kept_;
        }
        return list;
    }

private:
    static constexpr int kBits = 8;
    static constexpr DWORD kSlots = 1u << kBits;
    static constexpr DWORD kPool = 16 * RIGID_BODY_MAX_TRIANGLES;
    struct Slot {
        RigidBodyBox box;
        DWORD stamp, key, among, start, found;
    };
    Slot slots_[kSlots] = {};
    DWORD stamp_ = 0, used_ = 0, kept_ = 0;
    DWORD pool_[kPool];
    DWORD spare_[RIGID_BODY_MAX_TRIANGLES];
};
