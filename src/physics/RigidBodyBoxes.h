// Axis-aligned boxes of the rigid-body collision searches (faces count as inside), grown point
// by point, the test of one box against a whole set of them at once, with its lists kept for
// boxes asked again, and the test of a point against the contacts already found, with hints of
// where to look first.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "physics/RigidBodyPhysics.h"

struct RigidBodyBox {
    double lo[3], hi[3];
};

// Decided without branches (the answer is as often yes as no in the searches): x and y side
// by side, z alone. A bound that is not a number keeps the boxes meeting.
inline bool BoxesOverlap(const double aLo[3], const double aHi[3], const double bLo[3], const double bHi[3]) {
    const __m128d apart = _mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(aLo), _mm_loadu_pd(bHi)),
                                    _mm_cmplt_pd(_mm_loadu_pd(aHi), _mm_loadu_pd(bLo)));
    return (_mm_movemask_pd(apart) == 0) & !((aLo[2] > bHi[2]) | (aHi[2] < bLo[2]));
}
inline bool BoxesOverlap(const RigidBodyBox& a, const RigidBodyBox& b) { return BoxesOverlap(a.lo, a.hi, b.lo, b.hi); }

// A box grown point by point, its bounds in registers: x and y side by side, z alone. A point
// moves a bound only when strictly beyond it, as std::min(bound, v) and std::max(bound, v)
// answer (a value that is not a number moves none): _mm_min_pd(v, bound) and
// _mm_max_pd(v, bound) keep the bound in just those cases.
class GrowingBox {
public:
    explicit GrowingBox(const double p[3])
        : loXY_(_mm_loadu_pd(p)), loZ_(_mm_load_sd(&p[2])), hiXY_(loXY_), hiZ_(loZ_) {}
    explicit GrowingBox(const RigidBodyBox& b)
        : loXY_(_mm_loadu_pd(b.lo)), loZ_(_mm_load_sd(&b.lo[2])), hiXY_(_mm_loadu_pd(b.hi)),
          hiZ_(_mm_load_sd(&b.hi[2])) {}
    GrowingBox& Grow(const double p[3]) {
        const __m128d xy = _mm_loadu_pd(p), z = _mm_load_sd(&p[2]);
        loXY_ = _mm_min_pd(xy, loXY_), loZ_ = _mm_min_sd(z, loZ_);
        hiXY_ = _mm_max_pd(xy, hiXY_), hiZ_ = _mm_max_sd(z, hiZ_);
        return *this;
    }
    RigidBodyBox Stored() const {
        RigidBodyBox b;
        _mm_storeu_pd(b.lo, loXY_), _mm_store_sd(&b.lo[2], loZ_);
        _mm_storeu_pd(b.hi, hiXY_), _mm_store_sd(&b.hi[2], hiZ_);
        return b;
    }

private:
    __m128d loXY_, loZ_, hiXY_, hiZ_;
};

// Whether the segment from p0 to p1 may pass through the box: false only when the parts of
// the segment within the box's slabs of the three axes do not meet (a value that is not a
// number never decides). Rounding moves the slabs' ends by far less than a hundredth of a
// unit at the sizes of a level, so a segment passing within a box padded by that much is
// never refused.
//
// Without branches (whether a world edge passes is a coin toss in the searches), x and y side
// by side, z alone: along an axis with a step d the segment is within the slab for parameters
// from (lo - p0) / d to (hi - p0) / d, those two swapped when d < 0; an axis with d == 0 refuses
// an end outside its slab and puts no bound (its parameters become not-a-number, which
// _mm_max_pd and _mm_min_pd pass over). The parameters entering grow from 0 and those leaving
// shrink from 1, one axis after another, so the parts miss exactly when the greatest entering
// one exceeds the least leaving one.
namespace segment_box {
struct Bounds {
    __m128d enter, leave, refused; // refused: an axis with no step and the end outside its slab
};
// Both lanes of each argument are axes of their own; d = p1 - p0.
inline Bounds SlabBounds(__m128d p0, __m128d d, __m128d lo, __m128d hi) {
    const __m128d flat = _mm_cmpeq_pd(d, _mm_setzero_pd()), back = _mm_cmplt_pd(d, _mm_setzero_pd());
    const __m128d toLo = _mm_div_pd(_mm_sub_pd(lo, p0), d), toHi = _mm_div_pd(_mm_sub_pd(hi, p0), d);
    const __m128d enter = _mm_or_pd(_mm_and_pd(back, toHi), _mm_andnot_pd(back, toLo));
    const __m128d leave = _mm_or_pd(_mm_and_pd(back, toLo), _mm_andnot_pd(back, toHi));
    const __m128d outside = _mm_or_pd(_mm_cmplt_pd(p0, lo), _mm_cmpgt_pd(p0, hi));
    return {_mm_or_pd(enter, flat), _mm_or_pd(leave, flat), _mm_and_pd(flat, outside)};
}
} // namespace segment_box

inline bool SegmentMayMeetBox(const double p0[3], const double p1[3], const RigidBodyBox& b) {
    using segment_box::SlabBounds;
    const __m128d startXY = _mm_loadu_pd(p0), startZ = _mm_load_sd(&p0[2]);
    const auto xy = SlabBounds(startXY, _mm_sub_pd(_mm_loadu_pd(p1), startXY), _mm_loadu_pd(b.lo), _mm_loadu_pd(b.hi));
    const auto z = SlabBounds(startZ, _mm_sub_sd(_mm_load_sd(&p1[2]), startZ), _mm_load_sd(&b.lo[2]),
                              _mm_load_sd(&b.hi[2]));
    const __m128d enterXY = _mm_max_pd(xy.enter, _mm_setzero_pd()), leaveXY = _mm_min_pd(xy.leave, _mm_set1_pd(1.0));
    const __m128d enter = _mm_max_sd(z.enter, _mm_max_sd(_mm_unpackhi_pd(enterXY, enterXY), enterXY));
    const __m128d leave = _mm_min_sd(z.leave, _mm_min_sd(_mm_unpackhi_pd(leaveXY, leaveXY), leaveXY));
    const int refused = _mm_movemask_pd(xy.refused) | (_mm_movemask_pd(z.refused) & 1);
    return (refused == 0) & !(_mm_cvtsd_f64(enter) > _mm_cvtsd_f64(leave));
}

// Up to RIGID_BODY_MAX_TRIANGLES boxes stored axis by axis.
struct RigidBodyBoxSet {
    double lo[3][RIGID_BODY_MAX_TRIANGLES], hi[3][RIGID_BODY_MAX_TRIANGLES];
    void Set(DWORD i, const double boxLo[3], const double boxHi[3]) {
        for (int a = 0; a < 3; ++a) lo[a][i] = boxLo[a], hi[a][i] = boxHi[a];
    }
};

// One box against the boxes of a set two at a time, its bounds in both lanes.
class BoxSweep {
public:
    BoxSweep(const RigidBodyBoxSet& set, const RigidBodyBox& b) : set_(set) {
        for (int a = 0; a < 3; ++a) lo_[a] = _mm_set1_pd(b.lo[a]), hi_[a] = _mm_set1_pd(b.hi[a]);
    }
    // Bit 0 when box i meets, bit 1 when box i + 1 does.
    int PairMeets(DWORD i) const {
        __m128d meets = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (int a = 0; a < 3; ++a) {
            const __m128d notAbove = _mm_cmpngt_pd(lo_[a], _mm_loadu_pd(&set_.hi[a][i]));
            const __m128d notBelow = _mm_cmpnlt_pd(hi_[a], _mm_loadu_pd(&set_.lo[a][i]));
            meets = _mm_and_pd(meets, _mm_and_pd(notAbove, notBelow));
        }
        return _mm_movemask_pd(meets);
    }

private:
    const RigidBodyBoxSet& set_;
    __m128d lo_[3], hi_[3];
};

// The indices of the first count boxes of the set that overlap b (as BoxesOverlap answers,
// unordered values included), in order, into out; returns their number. In line: the
// searches sweep a few boxes at a time, many times over. Two boxes at a time without a
// branch: "not greater" and "not less" are the negations of BoxesOverlap's comparisons,
// true for unordered values as those negations are. Four at a time, their indices are
// written at once, those that meet first (the list never runs ahead of the boxes swept, so
// the four places lie before the last box's).
[[gnu::always_inline]] inline DWORD BoxesMeeting(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count,
                                                 DWORD* out) {
    // For each four bits of meeting boxes: their places among the four, first, and their number.
    alignas(16) static constexpr int kPlaces[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
        {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
        {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    static constexpr BYTE kCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const BoxSweep sweep(set, b);
    DWORD n = 0, i = 0;
    for (; i + 4 <= count; i += 4) {
        const int bits = sweep.PairMeets(i) | sweep.PairMeets(i + 2) << 2;
        const __m128i places = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlaces[bits]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_add_epi32(_mm_set1_epi32(int(i)), places));
        n += kCounts[bits];
    }
    for (; i + 2 <= count; i += 2) {
        const int bits = sweep.PairMeets(i);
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

// A contact of the report lying closer than kReach to a point: Length(d) < 1.5 without the
// root (a correctly rounded root of x stays below 1.5 exactly when x is below 2.25). Each
// squared length is summed as Dot sums it, one contact at a time or two in the lanes.
class NearContactTest {
public:
    static constexpr double kReach = 1.5;
    static bool IsNear(const double contact[3], const double point[3]) {
        const double dx = contact[0] - point[0], dy = contact[1] - point[1], dz = contact[2] - point[2];
        return dx * dx + dy * dy + dz * dz < kReach * kReach;
    }
    explicit NearContactTest(const double point[3])
        : x_(_mm_set1_pd(point[0])), y_(_mm_set1_pd(point[1])), z_(_mm_set1_pd(point[2])) {}
    // Bit 0 when contact point a is near, bit 1 when b is.
    int NearOf(const double a[3], const double b[3]) const {
        const __m128d dx = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(&a[0]), &b[0]), x_);
        const __m128d dy = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(&a[1]), &b[1]), y_);
        const __m128d dz = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(&a[2]), &b[2]), z_);
        const __m128d squared = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        return _mm_movemask_pd(_mm_cmplt_pd(squared, _mm_set1_pd(kReach * kReach)));
    }
    // The index of a near contact, or -1. Newest first: a point found near an earlier contact
    // is most often near the last ones (a lone last contact fills both lanes).
    int NearIndex(const strRigidBodyContactReport& report) const {
        int i = int(report.iNumContacts);
        for (; i >= 2; i -= 2)
            if (const int near = NearOf(report.Contacts[i - 1].p, report.Contacts[i - 2].p))
                return near & 1 ? i - 1 : i - 2;
        return i == 1 && NearOf(report.Contacts[0].p, report.Contacts[0].p) ? 0 : -1;
    }

private:
    __m128d x_, y_, z_;
};

// Where to look first for a contact near a crossing of a world edge and a fan of a body edge:
// the contact that last found a crossing of the same two edges near (or that one made), then
// the one that did so for the world edge and any body edge. A body edge's fan is searched from
// both faces beside it, and an edge crossing one fan mostly crosses the body's other fans about
// that corner, at nearly the same point. Only tried: the answer is the whole report's, whatever
// report, search or pair of edges sharing a place left the hint.
class NearContactHints {
public:
    // Whether the point, where world edge w crosses the fan of body edge b, lies near a contact
    // of the report. Edges are named by any numbers below 3 RIGID_BODY_MAX_TRIANGLES.
    bool IsNear(const strRigidBodyContactReport& report, DWORD w, DWORD b, const double point[3]) {
        DWORD& pairHint = pairHints_[PairPlace(w, b)];
        DWORD& edgeHint = edgeHints_[w];
        for (const DWORD hint : {pairHint, edgeHint})
            if (hint < report.iNumContacts && NearContactTest::IsNear(report.Contacts[hint].p, point)) return true;
        const int near = NearContactTest(point).NearIndex(report);
        if (near < 0) return false;
        pairHint = edgeHint = DWORD(near);
        return true;
    }
    // Notes the contact made at such a crossing.
    void Note(DWORD w, DWORD b, DWORD contact) { pairHints_[PairPlace(w, b)] = edgeHints_[w] = contact; }

private:
    static constexpr int kPairBits = 12;
    static DWORD PairPlace(DWORD w, DWORD b) { return (w * 0x9E3779B1u ^ b * 0x85EBCA77u) >> (32 - kPairBits); }
    DWORD edgeHints_[3 * RIGID_BODY_MAX_TRIANGLES] = {};
    DWORD pairHints_[1u << kPairBits] = {};
};
