// The collision side of a rigid body: its cache of world triangles, the penetration
// test, the first collision normal and the two contact searches. Every test is a
// double-precision segment-triangle crossing: a body penetrates when one of its edges
// crosses a world triangle or an edge of a world triangle crosses one of its triangles.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "app/Console.h"
#include "app/Geometry.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "physics/RigidBodyBoxes.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyPhysics.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodyWorld.h"
#include "player/Player.h"

using rbmath::V3;

namespace {

constexpr double kContactReach = 3.0; // half-size of the cube guarding each contact probe
constexpr double kVertexReach = 0.1; // how near a body face a world vertex makes a contact
// A segment crosses a well-shaped triangle only where their boxes meet; this much slack
// covers rounding, so a crossing test is skipped only when it cannot succeed.
constexpr double kCrossingSlack = 0.01;

using Box = RigidBodyBox;

// V3's coordinates are read as three doubles in a row.
static_assert(offsetof(V3, y) == sizeof(double) && offsetof(V3, z) == 2 * sizeof(double));

void Grow(Box& b, const V3& p) { b = GrowingBox(b).Grow(&p.x).Stored(); }

Box BoxOf(const V3& p, const V3& q) { return GrowingBox(&p.x).Grow(&q.x).Stored(); }

Box BoxOf(const V3& p, const V3& q, const V3& r) { return GrowingBox(&p.x).Grow(&q.x).Grow(&r.x).Stored(); }

// The box grown by a margin on every side.
Box Padded(Box b, double margin) {
    for (int a = 0; a < 3; ++a) b.lo[a] -= margin, b.hi[a] += margin;
    return b;
}

Box Union(const Box& a, const Box& b) {
    Box u;
    for (int k = 0; k < 3; ++k) u.lo[k] = std::min(a.lo[k], b.lo[k]), u.hi[k] = std::max(a.hi[k], b.hi[k]);
    return u;
}

Box Cube(const V3& c, double r) { return Box{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}}; }

bool Overlap(const double aLo[3], const double aHi[3], const double bLo[3], const double bHi[3]) {
    return BoxesOverlap(aLo, aHi, bLo, bHi);
}
bool Overlap(const Box& b, const strRigidBodyTriangle& t) { return BoxesOverlap(b.lo, b.hi, t.vMin, t.vMax); }
bool Overlap(const Box& a, const Box& b) { return BoxesOverlap(a, b); }
bool Holds(const Box& b, const double p[3]) { return BoxesOverlap(p, p, b.lo, b.hi); }

bool Crosses(const V3& p0, const V3& p1, const double* a, const double* b, const double* c, V3* at, double* t) {
    double s0[3], s1[3], point[3], param = 0.0;
    p0.Store(s0);
    p1.Store(s1);
    if (!IntersectSegmentTriangleD(s0, s1, a, b, c, point, &param)) return false;
    if (at) *at = V3(point);
    if (t) *t = param;
    return true;
}

// The prepared test with its plane check in line: most segments end on one side.
bool Crosses(const V3& p0, const V3& p1, const SegmentTriangleD& triangle, V3* at, double* t) {
    if (triangle.bDegenerate) return false;
    double s0[3], s1[3], point[3], param = 0.0;
    p0.Store(s0);
    p1.Store(s1);
    const double d0 = PlaneDistanceD(triangle, s0), d1 = PlaneDistanceD(triangle, s1);
    if (!EndsStraddlePlane(d0, d1) || !StraddlingSegmentCrossesD(s0, s1, d0, triangle, point, &param)) return false;
    if (at) *at = V3(point);
    if (t) *t = param;
    return true;
}

// A prepared triangle with its corner and normal coordinates each in both lanes, for plane
// distances of two points at once; made once for the many triangles tested against it.
struct PlaneLanes {
    explicit PlaneLanes(const SegmentTriangleD& prepared) : plane(prepared) {
        for (int k = 0; k < 3; ++k) a[k] = _mm_set1_pd(prepared.a[k]), n[k] = _mm_set1_pd(prepared.n[k]);
    }
    const SegmentTriangleD& plane;
    __m128d a[3], n[3];
};

// The plane distances of a cached triangle's corners from a prepared triangle, shared by
// the crossing tests of its three edges: an edge whose ends do not straddle the plane
// misses, as its whole test would find on the same values.
class CornerDistances {
public:
    // live: the edges worth testing (bit e for the edge from corner e to the next).
    CornerDistances(const SegmentTriangleD& plane, const strRigidBodyTriangle& t, BYTE live)
        : CornerDistances(PlaneLanes(plane), t, live) {}
    // PlaneDistanceD of every corner, corners 0 and 1 in the two lanes and corner 2 in the
    // low lane of the other: the same operations in the same order on the same values.
    // The ends of edge e straddle the plane as EndsStraddlePlane answers: d[e + 1] * -d[e] > 0.
    CornerDistances(const PlaneLanes& lanes, const strRigidBodyTriangle& t, BYTE live) : plane_(lanes.plane), t_(t) {
        __m128d first, last;
        for (int k = 0; k < 3; ++k) {
            const __m128d both = _mm_loadh_pd(_mm_load_sd(&t.v[0][k]), &t.v[1][k]);
            const __m128d termBoth = _mm_mul_pd(_mm_sub_pd(both, lanes.a[k]), lanes.n[k]);
            const __m128d termLast = _mm_mul_pd(_mm_sub_pd(_mm_load_sd(&t.v[2][k]), lanes.a[k]), lanes.n[k]);
            first = k == 0 ? termBoth : _mm_add_pd(first, termBoth);
            last = k == 0 ? termLast : _mm_add_pd(last, termLast);
        }
        _mm_storeu_pd(d_, first);
        _mm_store_sd(&d_[2], last);
        const __m128d sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd();
        const __m128d next = _mm_shuffle_pd(first, last, 1); // d1, d2
        const int ahead = _mm_movemask_pd(_mm_cmplt_pd(zero, _mm_mul_pd(next, _mm_xor_pd(first, sign))));
        const int back = _mm_movemask_pd(_mm_cmplt_sd(zero, _mm_mul_sd(first, _mm_xor_pd(last, sign)))) & 1;
        straddling_ = live & (ahead | back << 2);
    }
    // Whether some live edge's ends straddle the plane: else no edge crosses.
    bool AnyStraddles() const { return straddling_ != 0; }
    // Whether edge e crosses the plane's triangle: a live edge whose ends straddle the plane,
    // then the rest of the crossing test; at gets the crossing point. (Nearly every such edge
    // meets the triangle's box, so testing the boxes first would cost more than it saves.)
    bool EdgeCrosses(int e, V3* at) const {
        if (plane_.bDegenerate || !(straddling_ >> e & 1)) return false;
        double point[3], param = 0.0;
        if (!StraddlingSegmentCrossesD(t_.v[e], t_.v[e == 2 ? 0 : e + 1], d_[e], plane_, point, &param)) return false;
        if (at) *at = V3(point);
        return true;
    }
    // The straddling edges' crossings of a plane's triangle known not to be degenerate, as
    // EdgeCrosses finds them, both tested at once. A plane cuts a triangle in two edges or
    // none (three cannot all straddle: their ends' signs would alternate round a cycle of
    // three), so they are the lowest and the highest bit, one edge when only one straddles.
    // Bit 0 of the answer is set when edge *first crosses, bit 1 when another edge *last
    // does; q gets both points as StraddlingSegmentsCrossD gives them. lanes: the plane's.
    int StraddlingCrossings(const SegmentTriangleLanes& lanes, int* first, int* last, __m128d q[3]) const {
        static constexpr int kNext[3] = {1, 2, 0};
        const int a = std::countr_zero(unsigned(straddling_)), b = std::bit_width(unsigned(straddling_)) - 1;
        *first = a, *last = b;
        const int both = StraddlingSegmentsCrossD(t_.v[a], t_.v[kNext[a]], d_[a], t_.v[b], t_.v[kNext[b]], d_[b],
                                                  lanes, q);
        return both & (b != a ? 3 : 1);
    }

private:
    const SegmentTriangleD& plane_;
    const strRigidBodyTriangle& t_;
    int straddling_; // the live edges whose ends straddle the plane
    double d_[3];
};

// A triangle whose crossing data is made ready at its first test: most are never tested.
class LazyTriangle {
public:
    LazyTriangle(const double* a, const double* b, const double* c) : a_(a), b_(b), c_(c) {}
    const SegmentTriangleD& operator*() {
        if (!ready_) PrepareSegmentTriangleD(a_, b_, c_, &prepared_);
        ready_ = true;
        return prepared_;
    }

private:
    const double *a_, *b_, *c_;
    bool ready_ = false;
    SegmentTriangleD prepared_;
};

// The crossing data of a body's cached triangles, each made ready at its first test and kept
// while the cache holds the same triangles: within a step a body is tested again and again
// against one cache. A stamp of 0 names no cache for certain, so its data is never kept.
class CachePlanes {
public:
    void Serve(const ERigidBodyPhysics& body) {
        if (body.m_qwTrojkatyStamp == 0 || body.m_qwTrojkatyStamp != stamp_ || body.m_pTrojkaty != cache_)
            ++generation_;
        stamp_ = body.m_qwTrojkatyStamp;
        cache_ = body.m_pTrojkaty;
    }
    // The data of the triangle in cache slot i.
    const SegmentTriangleD& operator[](DWORD i) {
        if (ready_[i] != generation_) {
            const strRigidBodyTriangle& t = cache_[i];
            PrepareSegmentTriangleD(t.v[0], t.v[1], t.v[2], &planes_[i]);
            ready_[i] = generation_;
        }
        return planes_[i];
    }

private:
    const strRigidBodyTriangle* cache_ = nullptr;
    std::uint64_t stamp_ = 0, generation_ = 1;
    std::uint64_t ready_[RIGID_BODY_MAX_TRIANGLES] = {}; // the generation each slot's data was made in
    SegmentTriangleD planes_[RIGID_BODY_MAX_TRIANGLES];
};

// The box of every placed particle (kept by the placement): it holds the box of each body
// edge and face.
Box ParticleBox(const ERigidBodyPhysics& body) {
    Box b;
    std::memcpy(b.lo, body.ParticleBoxLo(), sizeof b.lo);
    std::memcpy(b.hi, body.ParticleBoxHi(), sizeof b.hi);
    return b;
}

// The cached world triangles one search may reach (the simulation runs on one thread):
// copies of their boxes axis by axis, for sweeps of one box against them all, the
// triangles and their cache slots, and the crossing data of the searching body's cache.
RigidBodyBoxSet g_CandidateBoxes;
const strRigidBodyTriangle* g_Candidates[RIGID_BODY_MAX_TRIANGLES];
DWORD g_CandidateSlots[RIGID_BODY_MAX_TRIANGLES];
BYTE g_LiveEdges[RIGID_BODY_MAX_TRIANGLES]; // set by KeepCandidatesWithEdgesThrough
CachePlanes g_Planes;

// The crossing data of candidate m.
const SegmentTriangleD& CandidatePlane(DWORD m) { return g_Planes[g_CandidateSlots[m]]; }

// The first count candidates whose boxes meet b, in order, into out; their number.
[[gnu::always_inline]] inline DWORD CandidatesMeeting(const Box& b, DWORD count, DWORD* out) {
    return BoxesMeeting(g_CandidateBoxes, b, count, out);
}

// The cache indices of the triangles whose boxes meet each reach, in cache order (a search
// sorts the cache once for all its reaches, one list each).
using ReachList = DWORD[RIGID_BODY_MAX_TRIANGLES];
ReachList g_Reached[3];
// The reaches of the last contact search and how many triangles each listed in g_Reached.
struct SearchReaches {
    Box boxes[ERigidBodyPhysics::CacheReads::REACHES];
    DWORD reached[ERigidBodyPhysics::CacheReads::REACHES];
};
SearchReaches g_LastSearch;

// Whether no bound of the box is not a number.
bool Ordered(const Box& b) {
    for (int a = 0; a < 3; ++a)
        if (std::isnan(b.lo[a]) || std::isnan(b.hi[a])) return false;
    return true;
}

// Lists in g_Reached[r] the first count cached triangles whose boxes meet reaches[r], with
// their number in reached[r]. One pass serves every reach: a triangle apart from the box
// holding them all meets none of them (with a bound that is not a number, which decides no
// test, that box is unbounded). With ClearScratch it clears every triangle's scratch word too.
template <bool ClearScratch = false>
void SortByReach(strRigidBodyTriangle* triangles, DWORD count, const Box* reaches, DWORD numReaches, DWORD* reached) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Box all = reaches[0];
    bool ordered = Ordered(reaches[0]);
    for (DWORD r = 1; r < numReaches; ++r) {
        all = Union(all, reaches[r]);
        ordered = ordered && Ordered(reaches[r]);
    }
    if (!ordered) all = Box{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
    std::fill(reached, reached + numReaches, 0);
    for (DWORD i = 0; i < count; ++i) {
        strRigidBodyTriangle& t = triangles[i];
        if constexpr (ClearScratch) t.dwReserved = 0;
        if (!Overlap(all, t)) continue;
        for (DWORD r = 0; r < numReaches; ++r) {
            g_Reached[r][reached[r]] = i;
            reached[r] += Overlap(reaches[r], t);
        }
    }
}

// The cached triangles near one body's recent penetration tests, in cache order: those whose
// boxes meet a box around the reaches of the tests that listed them, for one cache. A step
// tests poses close to one another against one cache, most of whose triangles lie far from
// all of them.
class NearTriangles {
public:
    // Whether the list is of the body's cache and its box holds every reach (a reach with a
    // bound that is not a number lies within no box).
    bool Holds(const ERigidBodyPhysics& body, const Box* reaches, DWORD numReaches) const {
        return IsOf(body) &&
               std::all_of(reaches, reaches + numReaches, [this](const Box& r) { return Within(r, box_); });
    }
    // Lists the body's cached triangles meeting a margin round the reaches and, for the same
    // cache, the reaches of the last listing (the reaches' bounds are numbers).
    void List(const ERigidBodyPhysics& body, const Box* reaches, DWORD numReaches) {
        Box all = reaches[0];
        for (DWORD r = 1; r < numReaches; ++r) all = Union(all, reaches[r]);
        box_ = Padded(IsOf(body) ? Union(all, listedFor_) : all, kMargin);
        listedFor_ = all;
        stamp_ = body.m_qwTrojkatyStamp;
        cache_ = body.m_pTrojkaty;
        count_ = 0;
        for (DWORD i = 0; i < body.m_iNumTrojkaty; ++i) {
            index_[count_] = i;
            count_ += Overlap(box_, body.m_pTrojkaty[i]);
        }
    }
    DWORD Count() const { return count_; }
    DWORD operator[](DWORD n) const { return index_[n]; }

private:
    static constexpr double kMargin = 1.0;
    // A stamp of 0 names no cache for certain.
    bool IsOf(const ERigidBodyPhysics& body) const {
        return body.m_qwTrojkatyStamp != 0 && body.m_qwTrojkatyStamp == stamp_ && body.m_pTrojkaty == cache_;
    }
    static bool Within(const Box& inner, const Box& outer) {
        for (int a = 0; a < 3; ++a)
            if (!(outer.lo[a] <= inner.lo[a] && inner.hi[a] <= outer.hi[a])) return false;
        return true;
    }

    std::uint64_t stamp_ = 0;
    const strRigidBodyTriangle* cache_ = nullptr;
    Box listedFor_{}, box_{};
    DWORD count_ = 0;
    DWORD index_[RIGID_BODY_MAX_TRIANGLES];
};
NearTriangles g_Near;

// What SortByReach lists for the body's cache, taken from the triangles near its recent tests
// when the reaches lie within their box: a triangle apart from that box meets no reach inside
// it. A short cache, or reaches with a bound that is not a number, are sorted whole.
void SortNearByReach(const ERigidBodyPhysics& body, const Box* reaches, DWORD numReaches, DWORD* reached) {
    constexpr DWORD kShortCache = 16;
    auto whole = [&] { SortByReach(body.m_pTrojkaty, body.m_iNumTrojkaty, reaches, numReaches, reached); };
    if (body.m_iNumTrojkaty <= kShortCache) return whole();
    if (!g_Near.Holds(body, reaches, numReaches)) {
        if (!std::all_of(reaches, reaches + numReaches, Ordered)) return whole();
        g_Near.List(body, reaches, numReaches);
    }
    std::fill(reached, reached + numReaches, 0);
    for (DWORD n = 0; n < g_Near.Count(); ++n) {
        const DWORD i = g_Near[n];
        for (DWORD r = 0; r < numReaches; ++r) {
            g_Reached[r][reached[r]] = i;
            reached[r] += Overlap(reaches[r], body.m_pTrojkaty[i]);
        }
    }
}

// The listed triangles of the body's cache as the candidates, in order; their number. A
// triangle outside the reach they were listed for fails every box pre-test inside it, so a
// search over the candidates finds what a search over the whole cache finds.
DWORD GatherCandidates(const ERigidBodyPhysics& body, const ReachList& listed, DWORD count) {
    g_Planes.Serve(body);
    for (DWORD n = 0; n < count; ++n) {
        const strRigidBodyTriangle& t = body.m_pTrojkaty[listed[n]];
        g_CandidateBoxes.Set(n, t.vMin, t.vMax);
        g_Candidates[n] = &t;
        g_CandidateSlots[n] = listed[n];
    }
    return count;
}

// Keeps, in order, the first count candidates for which keep(m) holds; their number.
template <typename Keep> DWORD KeepCandidates(DWORD count, Keep keep) {
    DWORD kept = 0;
    for (DWORD m = 0; m < count; ++m) {
        if (!keep(m)) continue;
        if (kept != m) {
            const strRigidBodyTriangle& t = *g_Candidates[m];
            g_CandidateBoxes.Set(kept, t.vMin, t.vMax);
            g_Candidates[kept] = &t;
            g_CandidateSlots[kept] = g_CandidateSlots[m];
            g_LiveEdges[kept] = g_LiveEdges[m];
        }
        ++kept;
    }
    return kept;
}

// Whether some particle lies below the plane and some above it, at PlaneDistanceD's distances.
// A particle at the same point as an earlier one is at the same distance.
bool ParticlesSpanPlane(const strRigidBodyParticle* particles, DWORD numParticles, const SegmentTriangleD& plane) {
    bool below = false, above = false;
    for (DWORD i = 0; i < numParticles && !(below && above); ++i) {
        if (particles[i].iSameAs != i) continue;
        const double d = PlaneDistanceD(plane, particles[i].vWorld);
        below = below || d < 0.0;
        above = above || d > 0.0;
    }
    return below && above;
}

// ParticlesSpanPlane's answers for the planes of one search, from the particles at distinct
// points gathered at the first plane asked about, their distances two at a time: the same
// operations in the same order on the same values as PlaneDistanceD. Particles at more points
// than it holds are asked one by one.
class ParticleSpans {
public:
    ParticleSpans(const strRigidBodyParticle* particles, DWORD count)
        : particles_(particles), count_(count) {}
    bool operator()(const SegmentTriangleD& plane) {
        if (taken_ == Taken::kNot) taken_ = Take() ? Taken::kAll : Taken::kTooMany;
        if (taken_ == Taken::kTooMany) return ParticlesSpanPlane(particles_, count_, plane);
        const PlaneLanes lanes(plane);
        const __m128d zero = _mm_setzero_pd();
        int below = 0, above = 0;
        for (DWORD k = 0; k < numPoints_ && !(below && above); k += 2) {
            __m128d d = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&x_[k]), lanes.a[0]), lanes.n[0]);
            d = _mm_add_pd(d, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&y_[k]), lanes.a[1]), lanes.n[1]));
            d = _mm_add_pd(d, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&z_[k]), lanes.a[2]), lanes.n[2]));
            below |= _mm_movemask_pd(_mm_cmplt_pd(d, zero));
            above |= _mm_movemask_pd(_mm_cmpgt_pd(d, zero));
        }
        return below && above;
    }

private:
    static constexpr DWORD kMaxPoints = 16;
    enum class Taken : BYTE { kNot, kAll, kTooMany };
    // Gathers the particles at distinct points; whether they fit. An odd last one fills both
    // lanes of its pair.
    bool Take() {
        for (DWORD i = 0; i < count_; ++i) {
            if (particles_[i].iSameAs != i) continue;
            if (numPoints_ == kMaxPoints) return false;
            const double* p = particles_[i].vWorld;
            x_[numPoints_] = p[0], y_[numPoints_] = p[1], z_[numPoints_] = p[2];
            ++numPoints_;
        }
        if (numPoints_ % 2 != 0) {
            x_[numPoints_] = x_[numPoints_ - 1];
            y_[numPoints_] = y_[numPoints_ - 1];
            z_[numPoints_] = z_[numPoints_ - 1];
        }
        return true;
    }

    const strRigidBodyParticle* particles_;
    DWORD count_, numPoints_ = 0;
    Taken taken_ = Taken::kNot;
    double x_[kMaxPoints], y_[kMaxPoints], z_[kMaxPoints];
};

// The same for a plane square to an axis (its normal zero on the other two), from the box of
// the particles, with finite bounds. A particle's distance is then its coordinate on that axis
// less the plane's, times the normal's (the other terms are zeros), and rounding never turns
// the order of two values round: the particles on the box's two faces across the axis, whose
// distances are those of the box's corners, are the nearest and the farthest. (Finite bounds
// hold finite particles: a pose that places one off the finite numbers brings an infinity or
// a NaN to its coordinate's bound.)
bool BoxSpansSquarePlane(const Box& box, const SegmentTriangleD& plane) {
    const double lo = PlaneDistanceD(plane, box.lo), hi = PlaneDistanceD(plane, box.hi);
    return (lo < 0.0 && hi > 0.0) || (lo > 0.0 && hi < 0.0);
}

bool IsSquareToAnAxis(const double n[3]) { return (n[0] == 0.0) + (n[1] == 0.0) + (n[2] == 0.0) == 2; }

bool IsFinite(const Box& b) {
    return std::all_of(b.lo, b.lo + 3, [](double v) { return std::isfinite(v); }) &&
           std::all_of(b.hi, b.hi + 3, [](double v) { return std::isfinite(v); });
}

// Whether an edge between two particles may cross the triangle, and keeps of the first count
// candidates those that one may cross (their number). A crossing needs its ends strictly on
// opposite sides of the triangle's plane, at the distances the crossing test computes: a
// triangle with no particle below it or none above it is crossed by no edge, nor is a
// degenerate one.
bool MayBeCrossedBetweenParticles(ParticleSpans& spans, const Box& box, const SegmentTriangleD& plane) {
    if (plane.bDegenerate) return false;
    if (IsSquareToAnAxis(plane.n) && IsFinite(box)) return BoxSpansSquarePlane(box, plane);
    return spans(plane);
}

DWORD KeepCandidatesBetweenParticles(const strRigidBodyParticle* particles, DWORD numParticles, const Box& box,
                                     DWORD count) {
    ParticleSpans spans(particles, numParticles);
    return KeepCandidates(
        count, [&](DWORD m) { return MayBeCrossedBetweenParticles(spans, box, CandidatePlane(m)); });
}

// The reach of the face search: the particles' box with the slack.
Box FaceSearchReach(const ERigidBodyPhysics& body) { return Padded(ParticleBox(body), kCrossingSlack); }

// The reach padded by the slack; whether edge s of a triangle (from corner s to the next) may
// pass through that wider box; and keeps of the first count candidates those with such an
// edge, marking those edges in g_LiveEdges, their number. An edge crossing a triangle within
// the reach crosses it at a point within the reach (up to rounding, which the slack covers),
// so the other edges cross none.
Box EdgeSlackBox(const Box& reach) { return Padded(reach, kCrossingSlack); }

bool EdgeMayPassThrough(const strRigidBodyTriangle& t, int s, const Box& wider) {
    return SegmentMayMeetBox(t.v[s], t.v[(s + 1) % 3], wider);
}

DWORD KeepCandidatesWithEdgesThrough(const Box& reach, DWORD count) {
    const Box wider = EdgeSlackBox(reach);
    return KeepCandidates(count, [&](DWORD m) {
        const strRigidBodyTriangle& t = *g_Candidates[m];
        BYTE live = 0;
        for (int s = 0; s < 3; ++s) live |= BYTE(EdgeMayPassThrough(t, s, wider) << s);
        g_LiveEdges[m] = live;
        return live != 0;
    });
}

// Whether the centre's path from a to b may cross a triangle: a path whose ends are the same
// point (bit for bit) has both ends at one distance from every plane, so they never lie
// on opposite sides.
bool PathMayCross(const strRigidBodyState* a, const strRigidBodyState* b) {
    return !rbmath::SameBits(a->x, b->x, sizeof a->x);
}

// A cut of a body through the world that a penetration test found: the centre's path through
// a cached triangle, an edge of a body triangle through one, or an edge of one through a body
// triangle.
struct Cut {
    enum class Kind : BYTE { kPath, kBodyEdge, kWorldEdge };
    Kind kind;
    BYTE edge;  // from corner edge to the next, of the body triangle (kBodyEdge) or the cached one
    DWORD face; // the body triangle
    DWORD slot; // the cached triangle's slot
};

// The last cut found for each body, in places enough that bodies seldom share one (a body
// hashed alike to another forgets the other's cut). A cut mostly holds at the poses tested
// next, close by: the halvings of a step, the steps after.
class RecentCuts {
public:
    const Cut* Of(const ERigidBodyPhysics& body) const {
        const Entry& e = entries_[Place(body)];
        return e.body == &body ? &e.cut : nullptr;
    }
    void Note(const ERigidBodyPhysics& body, const Cut& cut) { entries_[Place(body)] = {&body, cut}; }

private:
    static constexpr int kPlaceBits = 12;
    static std::size_t Place(const ERigidBodyPhysics& body) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&body);
        return std::size_t((at * 0x9E3779B97F4A7C15ull) >> (64 - kPlaceBits));
    }
    struct Entry {
        const ERigidBodyPhysics* body = nullptr;
        Cut cut{};
    };
    Entry entries_[1u << kPlaceBits];
};
RecentCuts g_Cuts;

// The particles at the corners of body triangle f, when the triangle and its indices exist.
bool FaceCorners(const ERigidBodyPhysics& body, DWORD f, const double* corner[3]) {
    if (f >= body.m_iNumTriangles) return false;
    for (int k = 0; k < 3; ++k) {
        const DWORD i = body.m_pIndices[f * 3 + k];
        if (i >= body.m_iNumParticles) return false;
        corner[k] = body.m_pParticles[i].vWorld;
    }
    return true;
}

// Whether the penetration test's searches would find the cut with the particles placed where
// they are and the centre's path from xa to xb: each condition under which they test it holds
// and the test succeeds. (The body's triangles' indices all name particles.)
bool StillCuts(const ERigidBodyPhysics& body, const Cut& cut, const V3& xa, const V3& xb, bool pathMayCross) {
    if (cut.slot >= body.m_iNumTrojkaty) return false;
    const strRigidBodyTriangle& t = body.m_pTrojkaty[cut.slot];
    if (cut.kind == Cut::Kind::kPath)
        return pathMayCross && Overlap(BoxOf(xa, xb), t) &&
               Crosses(xa, xb, t.v[0], t.v[1], t.v[2], nullptr, nullptr);
    const double* corner[3];
    if (!FaceCorners(body, cut.face, corner)) return false;
    const Box particles = ParticleBox(body);
    g_Planes.Serve(body);
    const SegmentTriangleD& plane = g_Planes[cut.slot];
    if (cut.kind == Cut::Kind::kBodyEdge) {
        ParticleSpans spans(body.m_pParticles, body.m_iNumParticles);
        const V3 p0(corner[cut.edge]), p1(corner[(cut.edge + 1) % 3]);
        return Overlap(BoxOf(p0, p1), t) && Crosses(p0, p1, plane, nullptr, nullptr) &&
               Overlap(particles, t) && MayBeCrossedBetweenParticles(spans, particles, plane);
    }
    if (!Overlap(BoxOf(V3(corner[0]), V3(corner[1]), V3(corner[2])), t) || !Overlap(particles, t) ||
        !EdgeMayPassThrough(t, cut.edge, EdgeSlackBox(FaceSearchReach(body))))
        return false;
    SegmentTriangleD face;
    PrepareSegmentTriangleD(corner[0], corner[1], corner[2], &face);
    return CornerDistances(face, t, BYTE(1u << cut.edge)).EdgeCrosses(cut.edge, nullptr);
}

bool HasBody(HOBJECT h) {
    ERigidBodyPhysics* body = nullptr;
    return h && RigidBodySimulation.GetPhysics(h, &body) && body;
}

// The body's side of whether it collides with an owner's triangles, read once for the many
// owners of a gather: the owners it is told to pass through, the hero, other bodies, and
// meshes moving on a path.
class OwnerRules {
public:
    explicit OwnerRules(const ERigidBodyPhysics& body)
        : disabled_(body.m_hDisabled), numDisabled_(body.m_iNumDisabled), hero_(Player.m_hHero),
          heroRefused_(!body.m_Params.bCollideWithHero || body.m_Params.bGrenade || body.m_Params.bDroppedItem),
          bodiesRefused_(body.m_Params.bDroppedItem || body.m_Params.bDisableCollisionsWithOtherPhysics) {}
    bool Accepts(HOBJECT owner) const {
        if (std::find(disabled_, disabled_ + numDisabled_, owner) != disabled_ + numDisabled_) return false;
        if (heroRefused_ && owner && owner == hero_) return false;
        if (bodiesRefused_ && HasBody(owner)) return false;
        return !(owner && owner->BezierMovingState.bMoving);
    }

private:
    const HOBJECT* disabled_;
    DWORD numDisabled_;
    HOBJECT hero_;
    bool heroRefused_, bodiesRefused_;
};

// A gathered triangle's corners, normal and box, 18 floats in a row, become the 18 doubles
// in a row that begin a cached triangle.
constexpr std::size_t kTriangleValues = 18;
static_assert(offsetof(strCollisionTrojkat, vMax) + sizeof(D3DXVECTOR3) == kTriangleValues * sizeof(float));
static_assert(offsetof(strRigidBodyTriangle, vMax) + sizeof(double[3]) == kTriangleValues * sizeof(double));

// Makes the cached triangle the gathered one, its scratch words cleared, two values at a time;
// told: whether its values or owner were other before, bit for bit (true when not told).
template <bool kTell> bool StoreGathered(const strCollisionTrojkat& t, strRigidBodyTriangle* c) {
    const char* from = reinterpret_cast<const char*>(&t);
    char* to = reinterpret_cast<char*>(c);
    __m128i differ = _mm_setzero_si128();
    for (std::size_t i = 0; i < kTriangleValues; i += 2) {
        const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i * sizeof(float)));
        const __m128i fresh = _mm_castpd_si128(_mm_cvtps_pd(_mm_castsi128_ps(pair)));
        __m128i* slot = reinterpret_cast<__m128i*>(to + i * sizeof(double));
        if constexpr (kTell) differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(slot), fresh));
        _mm_storeu_si128(slot, fresh);
    }
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
    const bool changed = !kTell || !same || c->hOwner != t.hObject;
    c->hOwner = t.hObject;
    c->dwReserved = c->dwEdgeMarks = 0;
    return changed;
}

// Whether b's pose is the last one found crossing-free, bit for bit.
bool AtCrossingFreePose(const ERigidBodyPhysics& body, const strRigidBodyState& b) {
    const ERigidBodyPhysics::PlacedPose& pose = body.m_CrossingFree.pose;
    return body.m_CrossingFree.qwStamp != 0 && rbmath::SameBits(pose.x, b.x, sizeof b.x) &&
           rbmath::SameBits(pose.R, b.R, sizeof b.R);
}

// Bit for bit; the first corner's first two coordinates compared in line first, as most
// triangles that differ do there.
bool SameTriangleValues(const strRigidBodyTriangle& a, const strRigidBodyTriangle& b) {
    const __m128i firstA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a));
    const __m128i firstB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(firstA, firstB)) == 0xFFFF &&
           std::memcmp(&a, &b, kTriangleValues * sizeof(double)) == 0;
}

// Whether the last crossing-free pose holds a copy of the triangle. Its copies are in cache
// order, as a search lists them: the look starts after the last one found.
bool IsKnownCrossingFree(const ERigidBodyPhysics::CrossingFreePose& free, const strRigidBodyTriangle& t,
                         DWORD* lookFrom) {
    for (DWORD k = 0, j = *lookFrom % std::max(free.iNumTriangles, 1u); k < free.iNumTriangles; ++k) {
        if (SameTriangleValues(free.Triangles[j], t)) {
            *lookFrom = j + 1;
            return true;
        }
        j = j + 1 == free.iNumTriangles ? 0 : j + 1;
    }
    return false;
}

// Moves behind the others the listed cached triangles that the last crossing-free pose holds
// (the particles at that pose); the number of the others, in their order.
DWORD PutUnknownFirst(const ERigidBodyPhysics& body, DWORD* listed, DWORD count) {
    DWORD unknown = 0, lookFrom = 0;
    for (DWORD n = 0; n < count; ++n)
        if (!IsKnownCrossingFree(body.m_CrossingFree, body.m_pTrojkaty[listed[n]], &lookFrom))
            std::swap(listed[unknown++], listed[n]);
    return unknown;
}

// The pose and cache stamp of b, with copies of the first listed triangles near the particles.
void NoteCrossingFree(ERigidBodyPhysics& body, const strRigidBodyState& b, const DWORD* listed, DWORD count) {
    ERigidBodyPhysics::CrossingFreePose& free = body.m_CrossingFree;
    std::memcpy(free.pose.x, b.x, sizeof b.x);
    std::memcpy(free.pose.R, b.R, sizeof b.R);
    free.qwStamp = body.m_qwTrojkatyStamp;
    free.iNumTriangles = std::min(count, ERigidBodyPhysics::CROSSING_FREE_TRIANGLES);
    for (DWORD n = 0; n < free.iNumTriangles; ++n) free.Triangles[n] = body.m_pTrojkaty[listed[n]];
}

} // namespace

void ERigidBodyPhysics::ResolveDisabledList() {
    if (!m_bResolveDisabled) return;
    m_bResolveDisabled = 0;
    for (const char* name : m_Params.aszDisableCollisionWith) {
        if (!name[0] || m_iNumDisabled >= RIGID_BODY_MAX_DISABLED) continue;
        if (HOBJECT h = Engine.FindObject(name, false); h) m_hDisabled[m_iNumDisabled++] = h;
    }
}

void ERigidBodyPhysics::CollectWorldTriangles(const strRigidBodyState* a, const strRigidBodyState* b, bool reset) {
    if (m_Params.bDisableAllCollisions) {
        if (m_iNumTrojkaty != 0) NextTrojkatyVersion();
        m_iNumTrojkaty = 0;
        m_bGatherKnown = 0;
        return;
    }
    if (!a || !b || !m_pTrojkaty) return;
    for (int k = 0; k < 3; ++k) {
        const float loA = float(a->x[k] + m_vLocalMin[k]), hiA = float(a->x[k] + m_vLocalMax[k]);
        const float loB = float(b->x[k] + m_vLocalMin[k]), hiB = float(b->x[k] + m_vLocalMax[k]);
        m_vWorldMin[k] = reset ? loA : std::min(m_vWorldMin[k], loA);
        m_vWorldMax[k] = reset ? hiA : std::max(m_vWorldMax[k], hiA);
        m_vWorldMin[k] = std::min(m_vWorldMin[k], loB);
        m_vWorldMax[k] = std::max(m_vWorldMax[k], hiB);
        if (reset) {
            m_vWorldMin[k] -= 4.0f;
            m_vWorldMax[k] += 4.0f;
        }
    }
    // The body's own construction object is left out of the gather (it always meets the
    // body's box); its shown state is refreshed from its flags as the engine's flag
    // refresh does.
    if (m_hConstructionObj) m_hConstructionObj->bShown = IsDrawable(*m_hConstructionObj) ? 1 : 0;
    ResolveDisabledList();
    if (RigidBodySimulation.m_bFixedTriangles) {
        m_bGatherKnown = 0;
    } else {
        const GatherMove move = GatherStillHolds();
        if (move == GatherMove::Kept || GatherFromWorld(move == GatherMove::Moved)) return;
    }
    FilterGathered();
}

// The kept triangles hold when nothing the gather read changed and the finder's box is the
// cache box, or can move there without changing what a gather gives. A short list is rebuilt
// at every move, even to the same box.
GatherMove ERigidBodyPhysics::GatherStillHolds() {
    if (!m_bGatherKnown || !m_pFinder || m_pFinder != m_Gathered.pFinder) return GatherMove::Refused;
    const strFinder& finder = *m_pFinder;
    if (finder.qwGatherStamp != m_Gathered.qwStamp || finder.hGatherExcept != m_hConstructionObj)
        return GatherMove::Refused;
    const OwnerRules rules(*this);
    for (DWORD i = 0; i < m_Gathered.iNumJudged; ++i)
        if (rules.Accepts(m_Gathered.hJudged[i]) != m_Gathered.bAccepted[i]) return GatherMove::Refused;
    const float box[6] = {finder.vBoxMin.x, finder.vBoxMin.y, finder.vBoxMin.z,
                          finder.vBoxMax.x, finder.vBoxMax.y, finder.vBoxMax.z};
    if (!finder.bTouchListShort && std::memcmp(box, m_vWorldMin, sizeof m_vWorldMin) == 0 &&
        std::memcmp(box + 3, m_vWorldMax, sizeof m_vWorldMax) == 0)
        return GatherMove::Kept;
    const D3DXVECTOR3 lo(m_vWorldMin[0], m_vWorldMin[1], m_vWorldMin[2]);
    const D3DXVECTOR3 hi(m_vWorldMax[0], m_vWorldMax[1], m_vWorldMax[2]);
    return RigidBodyWorld::MoveFinderWithinGather(this, lo, hi);
}

bool ERigidBodyPhysics::GatherFromWorld(bool placed) {
    ERigidBodySimulation& sim = RigidBodySimulation;
    const D3DXVECTOR3 lo(m_vWorldMin[0], m_vWorldMin[1], m_vWorldMin[2]);
    const D3DXVECTOR3 hi(m_vWorldMax[0], m_vWorldMax[1], m_vWorldMax[2]);
    if (!placed) RigidBodyWorld::PlaceFinder(this, lo, hi);
    if (RegatherChanged()) return true;
    sim.m_iNumTriangles = 0;
    RigidBodyWorld::GatherTriangles(this, &sim.m_iNumTriangles, sim.m_Triangles, RIGID_BODY_MAX_TRIANGLES);
    m_Gathered.pFinder = m_pFinder;
    m_Gathered.qwStamp = m_pFinder ? m_pFinder->qwGatherStamp : 0;
    m_Gathered.iNumJudged = 0;
    m_bGatherKnown = m_pFinder != nullptr;
    return false;
}

// The cache holds the whole last gather when every owner it judged was accepted and it is
// below its limit (no gather or filter cut it short); every triangle of a gather meets the
// cache box, the finder's box. A gather now is then the cached one with the runs of the
// objects that changed since gathered again, when each run comes back of its length (the
// places and the limit's tests stay those of the last gather): the runs are stored over
// their old selves, and the scratch words of all are left 0 as the filter leaves them (only
// edge marks can have set one since).
bool ERigidBodyPhysics::RegatherChanged() {
    if (!m_bGatherKnown || !m_pFinder || m_pFinder != m_Gathered.pFinder ||
        m_iNumTrojkaty >= RIGID_BODY_MAX_TRIANGLES)
        return false;
    DWORD numChanged = 0;
    const HOBJECT* changed = RigidBodyWorld::ChangesSinceGather(this, &numChanged);
    if (!changed || numChanged > strFinder::MAX_CHANGES) return false;
    const OwnerRules rules(*this);
    for (DWORD i = 0; i < m_Gathered.iNumJudged; ++i)
        if (!m_Gathered.bAccepted[i] || !rules.Accepts(m_Gathered.hJudged[i])) return false;
    ERigidBodySimulation& sim = RigidBodySimulation;
    DWORD starts[strFinder::MAX_CHANGES], ends[strFinder::MAX_CHANGES];
    for (DWORD c = 0; c < numChanged; ++c) {
        RunOf(changed[c], &starts[c], &ends[c]);
        DWORD count = starts[c];
        RigidBodyWorld::RegatherObject(this, changed[c], &count, sim.m_Triangles, RIGID_BODY_MAX_TRIANGLES);
        if (count != ends[c]) return false;
    }
    bool differs = false;
    for (DWORD c = 0; c < numChanged; ++c) {
        DWORD i = starts[c];
        // Once a triangle differs, the rest are stored without telling, and noted as changed.
        for (; !differs && i < ends[c]; ++i)
            if (StoreGathered<true>(sim.m_Triangles[i], &m_pTrojkaty[i])) {
                NoteTrojkatChanged(i);
                differs = true;
            }
        for (; i < ends[c]; ++i) {
            StoreGathered<false>(sim.m_Triangles[i], &m_pTrojkaty[i]);
            NoteTrojkatChanged(i);
        }
    }
    if (m_bEdgesMarked)
        for (DWORD i = 0; i < m_iNumTrojkaty; ++i) m_pTrojkaty[i].dwEdgeMarks = 0;
    m_bEdgesMarked = 0;
    if (differs) NextTrojkatyVersion();
    RigidBodyWorld::EndRegather(this);
    m_Gathered.qwStamp = m_pFinder->qwGatherStamp;
    return true;
}

void ERigidBodyPhysics::RunOf(HOBJECT owner, DWORD* start, DWORD* end) const {
    const GatherKey& key = m_Gathered;
    *start = *end = 0;
    for (DWORD i = 0; i < key.iNumJudged; ++i)
        if (key.hJudged[i] == owner) {
            *start = key.iRunStart[i];
            *end = i + 1 < key.iNumJudged ? key.iRunStart[i + 1] : m_iNumTrojkaty;
            return;
        }
}

// The triangles' scratch words are the searches' own: they are cleared here and left out
// when telling whether the triangles changed.
void ERigidBodyPhysics::FilterGathered() {
    const ERigidBodySimulation& sim = RigidBodySimulation;
    const double cacheLo[3] = {m_vWorldMin[0], m_vWorldMin[1], m_vWorldMin[2]};
    const double cacheHi[3] = {m_vWorldMax[0], m_vWorldMax[1], m_vWorldMax[2]};
    const DWORD heldBefore = m_iNumTrojkaty;
    bool changed = false;
    m_iNumTrojkaty = 0;
    // The gather hands each object's triangles in one run: an owner is judged once a run.
    const OwnerRules rules(*this);
    HOBJECT judged = nullptr;
    bool anyJudged = false, accepted = false;
    for (DWORD i = 0; i < sim.m_iNumTriangles && m_iNumTrojkaty < RIGID_BODY_MAX_TRIANGLES; ++i) {
        const strCollisionTrojkat& t = sim.m_Triangles[i];
        const double lo[3] = {t.vMin.x, t.vMin.y, t.vMin.z}, hi[3] = {t.vMax.x, t.vMax.y, t.vMax.z};
        if (!Overlap(lo, hi, cacheLo, cacheHi)) continue;
        if (!anyJudged || t.hObject != judged) {
            judged = t.hObject;
            accepted = rules.Accepts(judged);
            anyJudged = true;
            NoteJudged(judged, accepted);
        }
        if (!accepted) continue;
        strRigidBodyTriangle* c = &m_pTrojkaty[m_iNumTrojkaty];
        if (m_iNumTrojkaty < heldBefore ? StoreGathered<true>(t, c) : StoreGathered<false>(t, c)) {
            NoteTrojkatChanged(m_iNumTrojkaty);
            changed = true;
        }
        ++m_iNumTrojkaty;
    }
    if (changed || m_iNumTrojkaty != heldBefore) NextTrojkatyVersion();
}

void ERigidBodyPhysics::NoteJudged(HOBJECT owner, bool accepted) {
    if (!m_bGatherKnown) return;
    if (m_Gathered.iNumJudged == GATHER_JUDGED) {
        m_bGatherKnown = 0; // too many owners to judge again cheaply
        return;
    }
    m_Gathered.hJudged[m_Gathered.iNumJudged] = owner;
    m_Gathered.iRunStart[m_Gathered.iNumJudged] = m_iNumTrojkaty;
    m_Gathered.bAccepted[m_Gathered.iNumJudged++] = accepted;
}

bool ERigidBodyPhysics::CacheCovers(const strRigidBodyState* a, const strRigidBodyState* b) const {
    for (int k = 0; k < 3; ++k) {
        const float lo = float(std::min(a->x[k], b->x[k]) + m_vLocalMin[k]) - 1.0f;
        const float hi = float(std::max(a->x[k], b->x[k]) + m_vLocalMax[k]) + 1.0f;
        if (lo <= m_vWorldMin[k] || hi >= m_vWorldMax[k]) return false;
    }
    return true;
}

void ERigidBodyPhysics::RefreshWorldTriangles(const strRigidBodyState* a, const strRigidBodyState* b) {
    if (a && b && !CacheCovers(a, b)) CollectWorldTriangles(a, b, false);
}

bool ERigidBodyPhysics::TestCollisions(const strRigidBodyState* a, const strRigidBodyState* b, bool verbose) {
    if (!a || !b || !m_pParticles) return false;
    RefreshWorldTriangles(a, b);
    return TestCollisionsCovered(a, b, verbose);
}

bool ERigidBodyPhysics::TestCollisionsCovered(const strRigidBodyState* a, const strRigidBodyState* b, bool verbose) {
    PlaceParticles(b);
    // The triangles near the particles serve both edge searches; those near the centre's path,
    // sorted in the same pass, the path's test.
    const V3 xa(a->x), xb(b->x);
    const bool pathMayCross = PathMayCross(a, b);
    // With nothing to report any cut answers: the last one found is tried first, and at the last
    // pose where no edge crossed the edge searches look only at the triangles new since.
    const bool quiet = !verbose && m_bIndicesValid;
    const bool atCrossingFree = quiet && AtCrossingFreePose(*this, *b);
    const bool sameCache = atCrossingFree && m_CrossingFree.qwStamp == m_qwTrojkatyStamp;
    if (sameCache && !pathMayCross) return false;
    const Cut* last = quiet ? g_Cuts.Of(*this) : nullptr;
    if (last && StillCuts(*this, *last, xa, xb, pathMayCross)) return true;
    const Box reaches[2] = {ParticleBox(*this), BoxOf(xa, xb)};
    DWORD reached[2];
    SortNearByReach(*this, reaches, pathMayCross ? 2 : 1, reached);
    for (DWORD n = 0; pathMayCross && n < reached[1]; ++n) {
        const strRigidBodyTriangle& t = m_pTrojkaty[g_Reached[1][n]];
        if (!Crosses(xa, xb, t.v[0], t.v[1], t.v[2], nullptr, nullptr)) continue;
        g_Cuts.Note(*this, Cut{Cut::Kind::kPath, 0, 0, g_Reached[1][n]});
        return true;
    }
    if (sameCache) return false;
    const DWORD unknown = atCrossingFree ? PutUnknownFirst(*this, g_Reached[0], reached[0]) : reached[0];
    auto report = [&](const strRigidBodyTriangle& t, const char* withBody) {
        if (!verbose) return;
        if (!HasBody(t.hOwner)) {
            Console.Printf("%f, IsCollision(): kolizja z obiektem BEZ fizyki", double(Engine.fFrameTime));
            if (t.hOwner && t.hOwner->dwType == OT_MESH) Console.Printf("   obiekt: %s", t.hOwner->szFileName);
            return;
        }
        ERigidBodyPhysics* body = nullptr;
        RigidBodySimulation.GetPhysics(t.hOwner, &body);
        for (DWORD s = 0; s < RigidBodySimulation.m_iNumSlots; ++s)
            if (RigidBodySimulation.m_Slots[s].pBody == body) Console.Printf(withBody, static_cast<int>(s));
    };
    // With no triangle to search and sound indices (nothing to report) the searches find nothing.
    if (unknown != 0 || !m_bIndicesValid) {
        // A new cut mostly lies near the last one: the edge search starts at its body triangle.
        // With bad indices it starts at the first, so that the same bad triangles are reported.
        const DWORD firstFace = last && m_bIndicesValid ? last->face : 0;
        if (const strRigidBodyTriangle* t = FirstTriangleCrossedByAnEdge("TestCollisions", unknown, firstFace)) {
            report(*t, "IsCollision(): kolizja z fizyka body: %d");
            return true;
        }
        DWORD face = 0;
        if (const strRigidBodyTriangle* t = FirstTriangleWhoseEdgeCrossesAFace("TestCollisions", unknown, &face)) {
            report(*t, "IsCollision(): KOLIZJA z fizyka body: %d");
            return true;
        }
    }
    if (quiet) NoteCrossingFree(*this, *b, g_Reached[0], reached[0]);
    return false;
}

bool ERigidBodyPhysics::Get_First_Collision_Normal(const strRigidBodyState* state, double normal[3], bool verbose) {
    if (!state || !normal || !m_pParticles) return false;
    if (verbose) Console.Print("Get_First_Collision_Normal START");
    RefreshWorldTriangles(state, state);
    PlaceParticles(state);
    const Box particles = ParticleBox(*this);
    DWORD near = 0;
    SortByReach(m_pTrojkaty, m_iNumTrojkaty, &particles, 1, &near);
    if (const strRigidBodyTriangle* t = FirstTriangleCrossedByAnEdge("Get_First_Collision_Normal", near)) {
        std::memcpy(normal, t->vNormal, sizeof t->vNormal);
        return true;
    }
    DWORD face = 0;
    if (FirstTriangleWhoseEdgeCrossesAFace("Get_First_Collision_Normal", near, &face)) {
        DWORD idx[3];
        TriangleIndices(face, idx, "Get_First_Collision_Normal");
        const V3 a(m_pParticles[idx[0]].vWorld), b(m_pParticles[idx[1]].vWorld), c(m_pParticles[idx[2]].vWorld);
        (-rbmath::Unit(rbmath::Cross(a - c, b - c))).Store(normal);
        return true;
    }
    if (verbose) {
        Console.Print("Get_First_Collision_Normal left.....");
        Console.Print("");
    }
    return false;
}

// Body triangles in order round from firstFace, each edge against the cached triangles in order
// whose boxes meet it: those meet the triangle's box too, so one sweep serves its three edges.
const strRigidBodyTriangle* ERigidBodyPhysics::FirstTriangleCrossedByAnEdge(const char* where, DWORD reached,
                                                                            DWORD firstFace) {
    if (m_iNumParticles == 0) return nullptr;
    const DWORD near = KeepCandidatesBetweenParticles(m_pParticles, m_iNumParticles, ParticleBox(*this),
                                                      GatherCandidates(*this, g_Reached[0], reached));
    if (near == 0 && m_bIndicesValid) return nullptr; // (else the walk reports the bad indices)
    DWORD meeting[RIGID_BODY_MAX_TRIANGLES];
    if (firstFace >= m_iNumTriangles) firstFace = 0;
    for (DWORD k = 0, f = firstFace; k < m_iNumTriangles; ++k, f = f + 1 == m_iNumTriangles ? 0 : f + 1) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, where)) continue;
        const V3 p[3] = {V3(m_pParticles[idx[0]].vWorld), V3(m_pParticles[idx[1]].vWorld),
                         V3(m_pParticles[idx[2]].vWorld)};
        const DWORD count = CandidatesMeeting(BoxOf(p[0], p[1], p[2]), near, meeting);
        for (int e = 0; count != 0 && e < 3; ++e) {
            const V3 &p0 = p[e], &p1 = p[(e + 1) % 3];
            const Box edge = BoxOf(p0, p1);
            for (DWORD m = 0; m < count; ++m) {
                const strRigidBodyTriangle& t = *g_Candidates[meeting[m]];
                if (!Overlap(edge, t)) continue;
                if (!Crosses(p0, p1, CandidatePlane(meeting[m]), nullptr, nullptr)) continue;
                g_Cuts.Note(*this, Cut{Cut::Kind::kBodyEdge, BYTE(e), f, g_CandidateSlots[meeting[m]]});
                return &t;
            }
        }
    }
    return nullptr;
}

// Body triangles in order, each against the edges of the cached triangles whose boxes meet it.
const strRigidBodyTriangle* ERigidBodyPhysics::FirstTriangleWhoseEdgeCrossesAFace(const char* where, DWORD reached,
                                                                                 DWORD* face) {
    if (m_iNumParticles == 0) return nullptr;
    const DWORD near =
        KeepCandidatesWithEdgesThrough(FaceSearchReach(*this), GatherCandidates(*this, g_Reached[0], reached));
    if (near == 0 && m_bIndicesValid) return nullptr; // (else the walk reports the bad indices)
    DWORD meeting[RIGID_BODY_MAX_TRIANGLES];
    for (DWORD f = 0; f < m_iNumTriangles; ++f) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, where)) continue;
        const double* a0 = m_pParticles[idx[0]].vWorld;
        const double* a1 = m_pParticles[idx[1]].vWorld;
        const double* a2 = m_pParticles[idx[2]].vWorld;
        const Box box = BoxOf(V3(a0), V3(a1), V3(a2));
        const DWORD count = CandidatesMeeting(box, near, meeting);
        if (count == 0) continue;
        SegmentTriangleD bodyFace;
        PrepareSegmentTriangleD(a0, a1, a2, &bodyFace);
        for (DWORD m = 0; m < count; ++m) {
            const strRigidBodyTriangle& t = *g_Candidates[meeting[m]];
            const CornerDistances d(bodyFace, t, g_LiveEdges[meeting[m]]);
            if (!d.AnyStraddles()) continue;
            for (int e = 0; e < 3; ++e) {
                if (!d.EdgeCrosses(e, nullptr)) continue;
                g_Cuts.Note(*this, Cut{Cut::Kind::kWorldEdge, BYTE(e), f, g_CandidateSlots[meeting[m]]});
                *face = f;
                return &t;
            }
        }
    }
    return nullptr;
}

void ERigidBodyPhysics::NoteSearchReads(CacheReads* reads) const {
    reads->dwVersion = m_dwTrojkatyVersion;
    reads->iListedEnd = 0;
    std::fill(std::begin(reads->Listed), std::end(reads->Listed), 0);
    for (DWORD r = 0; r < CacheReads::REACHES; ++r) {
        const Box& box = g_LastSearch.boxes[r];
        std::copy(box.lo, box.lo + 3, reads->lo[r]);
        std::copy(box.hi, box.hi + 3, reads->hi[r]);
        for (DWORD n = 0; n < g_LastSearch.reached[r]; ++n) {
            const DWORD slot = g_Reached[r][n];
            reads->Listed[slot / 64] |= std::uint64_t(1) << (slot % 64);
            reads->iListedEnd = std::max(reads->iListedEnd, slot + 1);
        }
    }
}

bool ERigidBodyPhysics::IsNearContact(bool enabled, const strRigidBodyContactReport* report, const double point[3]) {
    return enabled && report && NearContactTest(point).NearIndex(*report) >= 0;
}

namespace {

// A set of points compared bit for bit, emptied in constant time; it holds the corners of
// every cached triangle at once.
class CornerSet {
public:
    void Clear() {
        if (++stamp_ != 0) return;
        for (Slot& slot : slots_) slot.stamp = 0;
        stamp_ = 1;
    }
    // True when the point was not in the set yet; it is then.
    bool Insert(const double p[3]) {
        std::uint64_t bits[3];
        std::memcpy(bits, p, sizeof bits);
        const std::uint64_t hash =
            bits[0] * 0x9E3779B97F4A7C15ull ^ bits[1] * 0xC2B2AE3D27D4EB4Full ^ bits[2] * 0x165667B19E3779F9ull;
        for (std::uint64_t i = hash >> (64 - kBits);; i = (i + 1) & (kSize - 1)) {
            Slot& slot = slots_[i];
            if (slot.stamp != stamp_) {
                slot.stamp = stamp_;
                std::memcpy(slot.bits, bits, sizeof bits);
                return true;
            }
            if (std::memcmp(slot.bits, bits, sizeof bits) == 0) return false;
        }
    }

private:
    static constexpr int kBits = 12;
    static constexpr std::uint64_t kSize = 1ull << kBits;
    static_assert(kSize > 3 * RIGID_BODY_MAX_TRIANGLES, "the set never fills");
    struct Slot {
        std::uint64_t bits[3];
        DWORD stamp;
    };
    Slot slots_[kSize] = {};
    DWORD stamp_ = 0;
};

// What the probe from the centre to one point beyond a particle crosses among the candidates.
struct ProbeFinding {
    V3 sum; // of the crossed triangles' normals
    int count = 0;
    double nearest = 10.0; // the nearest crossing's parameter, and its triangle's owner
    HOBJECT owner = nullptr;
};
constexpr DWORD kKeptFindings = 256;

// A triangle the probe crosses meets its cube and holds the crossing point, which lies in
// the path's box (up to rounding, which the slack covers): only the triangles meeting the
// part of the cube within that box are tested. A box meets that part exactly when it meets
// both, each bound of the part being a bound of one of them (the path's box has a bound
// that is not a number only when the centre is not one, and then nothing is crossed).
Box ProbeBox(const V3& centre, const V3& beyond) {
    const Box cube = Cube(beyond, kContactReach), path = Padded(BoxOf(centre, beyond), kCrossingSlack);
    Box part;
    for (int a = 0; a < 3; ++a)
        part.lo[a] = std::max(cube.lo[a], path.lo[a]), part.hi[a] = std::min(cube.hi[a], path.hi[a]);
    return part;
}

// box: the probe's ProbeBox.
ProbeFinding Probe(const V3& centre, const V3& beyond, const Box& box, DWORD near) {
    DWORD meeting[RIGID_BODY_MAX_TRIANGLES];
    const DWORD count = CandidatesMeeting(box, near, meeting);
    ProbeFinding found;
    for (DWORD m = 0; m < count; ++m) {
        const strRigidBodyTriangle& t = *g_Candidates[meeting[m]];
        double param = 0.0;
        if (!Crosses(centre, beyond, CandidatePlane(meeting[m]), nullptr, &param)) continue;
        found.sum = found.sum + V3(t.vNormal);
        ++found.count;
        if (param < found.nearest) {
            found.nearest = param;
            found.owner = t.hOwner;
        }
    }
    return found;
}

// A cached triangle's edge crossing a fan of the edge search, and where.
struct EdgeCrossing {
    const strRigidBodyTriangle* t;
    int edge; // from corner edge to the next
    V3 at;
};

// The crossings of the fan's plane by the edges of the count candidates listed in meeting, in
// order (candidate by candidate, edge by edge), into out; their number. Found before any is
// handled, as the tests need no contact: the loop calls nothing and keeps its values in registers.
// A degenerate fan is crossed by nothing. No branch on which edges cross (each a coin toss):
// both straddling edges' entries are written, each kept only by counting it.
DWORD FanCrossings(const PlaneLanes& fan, const DWORD* meeting, DWORD count, EdgeCrossing* out) {
    if (fan.plane.bDegenerate) return 0;
    const SegmentTriangleLanes lanes(fan.plane);
    DWORD n = 0;
    for (DWORD m = 0; m < count; ++m) {
        const strRigidBodyTriangle& t = *g_Candidates[meeting[m]];
        const CornerDistances d(fan, t, g_LiveEdges[meeting[m]]);
        if (!d.AnyStraddles()) continue;
        int first, last;
        __m128d q[3];
        const int crossing = d.StraddlingCrossings(lanes, &first, &last, q);
        out[n].t = &t;
        out[n].edge = first;
        for (int k = 0; k < 3; ++k) _mm_storel_pd(&out[n].at.x + k, q[k]);
        n += crossing & 1;
        out[n].t = &t;
        out[n].edge = last;
        for (int k = 0; k < 3; ++k) _mm_storeh_pd(&out[n].at.x + k, q[k]);
        n += crossing >> 1;
    }
    return n;
}

// A key naming the edge between two particles either way round.
DWORD EdgeKey(DWORD i, DWORD j) { return std::min(i, j) * 0x85EBCA77u ^ std::max(i, j); }

// The searches of one body: the first contact a search adds empties the report first.
class ContactSink {
public:
    ContactSink(strRigidBodyContactReport* report, bool resetOnFirst) : report_(report), reset_(resetOnFirst) {}
    strRigidBodyContact* Add(DWORD type, HOBJECT a, HOBJECT b, const V3& p, const V3& n) {
        if (!added_ && reset_) report_->iNumContacts = 0;
        strRigidBodyContact* c = report_->Add(type, a, b, p, n);
        if (c) added_ = true;
        return c;
    }
    bool Added() const { return added_; }

private:
    strRigidBodyContactReport* report_;
    bool reset_;
    bool added_ = false;
};

} // namespace

void ERigidBodyPhysics::SearchContacts(const strRigidBodyState* a, const strRigidBodyState* b, bool* any,
                                       strRigidBodyContactReport* report, bool verbose) {
    if (verbose) {
        Console.Print("");
        Console.Print("TestCollisions_NOWA_KONCEPJA() ENTER...");
    }
    if (any) *any = false;
    if (!a || !b || !report || !m_pParticles) return;
    RefreshWorldTriangles(a, b);
    PlaceParticles(b);
    const V3 c(b->x);
    ContactSink sink(report, true);

    // Vertex against face: the segment from the centre to one unit beyond each particle.
    // The points beyond serve the edge search too; the first kKeptFindings are kept.
    static V3 beyondPoints[kKeptFindings];
    auto placeBeyond = [&](DWORD i) {
        const V3 p(m_pParticles[i].vWorld);
        return p + rbmath::Unit(p - c);
    };
    auto beyondOf = [&](DWORD i) { return i < kKeptFindings ? beyondPoints[i] : placeBeyond(i); };
    // Every probe's box lies in probes, every fan of the edge search (below) in fans; the
    // first kKeptFindings boxes are kept. (A particle at the same point as an earlier one
    // adds nothing to either.)
    static Box probeBoxes[kKeptFindings];
    auto probeBoxOf = [&](DWORD i) { return i < kKeptFindings ? probeBoxes[i] : ProbeBox(c, beyondOf(i)); };
    Box probes = Cube(c, 0.0), fans = Cube(c, 0.0);
    for (DWORD i = 0; i < m_iNumParticles; ++i) {
        const DWORD same = m_pParticles[i].iSameAs;
        if (i < kKeptFindings) beyondPoints[i] = same < i ? beyondPoints[same] : placeBeyond(i);
        if (same < i) continue;
        const V3 beyond = beyondOf(i);
        const Box probe = ProbeBox(c, beyond);
        if (i < kKeptFindings) probeBoxes[i] = probe;
        probes = i == 0 ? probe : Union(probes, probe);
        Grow(fans, beyond);
    }
    // The triangles each pass may reach, sorted in one pass over the cache: the probes', the
    // face pass's (see below) and the fans'. The slack keeps the bounds whole should a
    // compiler round the two computations apart.
    const Box bodyBox = m_iNumParticles ? ParticleBox(*this) : Cube(c, 0.0);
    const Box vertexReach = Padded(bodyBox, kVertexReach + kCrossingSlack);
    const Box fansReach = Padded(fans, kCrossingSlack);
    const Box reaches[3] = {Padded(probes, kCrossingSlack),
                            verbose ? Padded(bodyBox, kContactReach + 1.0 + kCrossingSlack) : vertexReach, fansReach};
    DWORD reached[3];
    SortByReach<true>(m_pTrojkaty, m_iNumTrojkaty, reaches, 3, reached);
    g_LastSearch = {{reaches[0], reaches[1], reaches[2]}, {reached[0], reached[1], reached[2]}};
    const DWORD near = m_iNumParticles ? GatherCandidates(*this, g_Reached[0], reached[0]) : 0;
    // A particle at the same point as an earlier one finds what that one found.
    static ProbeFinding findings[kKeptFindings];
    for (DWORD i = 0; i < m_iNumParticles; ++i) {
        m_pParticles[i].bContact = 0;
        const V3 p(m_pParticles[i].vWorld);
        const DWORD same = m_pParticles[i].iSameAs;
        ProbeFinding found;
        if (same < i && i < kKeptFindings) {
            found = findings[same];
        } else {
            found = Probe(c, beyondOf(i), probeBoxOf(i), near);
            if (i < kKeptFindings) findings[i] = found;
        }
        if (found.count == 0) continue;
        if (sink.Add(1, m_hConstructionObj, found.owner, p, rbmath::Unit(found.sum / found.count)))
            m_pParticles[i].bContact = 1;
        if (verbose) Console.Printf("NK VF1-[%d], r=%lf, p=(%lf,%lf,%lf)", int(i), found.nearest, p.x, p.y, p.z);
    }

    // Face against vertex: world vertices close to a body face. Each world vertex is
    // tested from one unit beyond it, away from the centre. A vertex's cube lies within
    // kContactReach + 1 of the vertex: a triangle farther from the body reaches no face.
    // A corner met again (bit for bit) in a later triangle finds nothing new: its crossing
    // point is the same, so the contact found the first time makes it a near one. A corner
    // makes a contact only within kVertexReach of a face (up to rounding, which the slack
    // covers). Only the first meeting of each corner that near the body is tested, and only
    // against the faces it is that near (every corner and face when the steps are printed).
    static V3 outsideOf[RIGID_BODY_MAX_TRIANGLES][3];
    static Box cubeOf[RIGID_BODY_MAX_TRIANGLES][3]; // each first-met corner's cube around outsideOf
    static bool firstMeeting[RIGID_BODY_MAX_TRIANGLES][3];
    static RigidBodyBoxSet reachOf; // the first-met corners' cubes together
    static bool anyFirst[RIGID_BODY_MAX_TRIANGLES];
    static CornerSet corners;
    const DWORD nearFaces = reached[1];
    auto nearFace = [&](DWORD n) -> const strRigidBodyTriangle& { return m_pTrojkaty[g_Reached[1][n]]; };
    corners.Clear();
    for (DWORD n = 0; n < nearFaces; ++n) {
        anyFirst[n] = false;
        for (int v = 0; v < 3; ++v) {
            const double* corner = nearFace(n).v[v];
            firstMeeting[n][v] = verbose || (Holds(vertexReach, corner) && corners.Insert(corner));
            if (!firstMeeting[n][v]) continue;
            const V3 w(corner);
            outsideOf[n][v] = w + rbmath::Unit(w - c);
            const Box& cube = cubeOf[n][v] = Cube(outsideOf[n][v], kContactReach);
            for (int a = 0; a < 3; ++a) {
                reachOf.lo[a][n] = anyFirst[n] ? std::min(reachOf.lo[a][n], cube.lo[a]) : cube.lo[a];
                reachOf.hi[a][n] = anyFirst[n] ? std::max(reachOf.hi[a][n], cube.hi[a]) : cube.hi[a];
            }
            anyFirst[n] = true;
        }
    }
    // Only the triangles whose first-met corners reach the body's box can reach a face: their
    // reaches move to the front of reachOf, in order, and reaching names each one's candidate.
    static DWORD reaching[RIGID_BODY_MAX_TRIANGLES];
    DWORD numReaching = 0;
    if (m_iNumParticles) {
        const Box body = ParticleBox(*this);
        for (DWORD n = 0; n < nearFaces; ++n) {
            if (!anyFirst[n]) continue;
            const Box reach{{reachOf.lo[0][n], reachOf.lo[1][n], reachOf.lo[2][n]},
                            {reachOf.hi[0][n], reachOf.hi[1][n], reachOf.hi[2][n]}};
            if (!Overlap(reach, body)) continue;
            reachOf.Set(numReaching, reach.lo, reach.hi);
            reaching[numReaching++] = n;
        }
    }
    // The faces a pass walks: none without a candidate, unless the walk has bad indices to report.
    auto facesToWalk = [this](DWORD candidates) { return candidates == 0 && m_bIndicesValid ? 0 : m_iNumTriangles; };
    DWORD meeting[RIGID_BODY_MAX_TRIANGLES];
    for (DWORD f = 0, faces = facesToWalk(numReaching); f < faces; ++f) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, "TestCollisions")) continue;
        const double* fa = m_pParticles[idx[0]].vWorld;
        const double* fb = m_pParticles[idx[1]].vWorld;
        const double* fc = m_pParticles[idx[2]].vWorld;
        const Box face = BoxOf(V3(fa), V3(fb), V3(fc));
        const Box faceReach = Padded(face, kVertexReach + kCrossingSlack);
        LazyTriangle bodyFace(fa, fb, fc);
        const DWORD count = BoxesMeeting(reachOf, face, numReaching, meeting);
        for (DWORD m = 0; m < count; ++m) {
            const DWORD n = reaching[meeting[m]];
            const strRigidBodyTriangle& t = nearFace(n);
            for (int v = 0; v < 3; ++v) {
                if (!firstMeeting[n][v]) continue;
                const V3 w(t.v[v]);
                const V3& outside = outsideOf[n][v];
                if (!Overlap(cubeOf[n][v], face) || !(verbose || Holds(faceReach, t.v[v]))) continue;
                V3 q;
                if (!Crosses(outside, c, *bodyFace, &q, nullptr)) continue;
                const double delta = rbmath::Length(q - w);
                if (verbose) {
                    Console.Print("VF2 ---1");
                    Console.Printf("dDistToVertex=%lf", delta);
                    Console.Printf("dist from x do punktu geometrii swiata=%lf", rbmath::Length(w - c));
                    Console.Printf("dist from x do punktu przeciecia=%lf", rbmath::Length(q - c));
                    if (rbmath::Length(w - c) < rbmath::Length(q - c))
                        Console.Print("---------------> ERROR: ALARM!!!! przeciecie I jest juz wewnatrz obiektu! ALARM");
                }
                if (delta > kVertexReach) continue;
                if (verbose) Console.Print("VF2 ---2");
                double qd[3];
                q.Store(qd);
                if (sink.Added() && IsNearContact(true, report, qd)) continue;
                if (verbose) Console.Print("VF2 ---3");
                const V3 nb = rbmath::Unit(rbmath::Cross(V3(fa) - V3(fc), V3(fb) - V3(fc)));
                sink.Add(1, m_hConstructionObj, t.hOwner, q, -nb);
                if (verbose) Console.Printf("NK VF2-[%d], r=%lf, p=(%lf,%lf,%lf)", int(f), delta, q.x, q.y, q.z);
            }
        }
    }

    // Edge against edge: world edges crossing the fan of a body edge and the centre.
    const DWORD nearFans =
        KeepCandidatesWithEdgesThrough(fansReach, GatherCandidates(*this, g_Reached[2], reached[2]));
    // A body edge's fan is swept once from each face beside it, most often with the same box
    // bit for bit (the bounds of the same three points): the second sweep reads the first's list.
    static KeptMeetings fanMeetings;
    fanMeetings.Clear();
    // A crossing near a contact adds nothing; most are, near the contact of a crossing of the
    // same world edge a little earlier, most often in the same body edge's other fan.
    static NearContactHints nearHints;
    for (DWORD f = 0, faces = facesToWalk(nearFans); f < faces; ++f) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, "TestCollisions")) continue;
        for (int e = 0; e < 3; ++e) {
            const DWORD i0 = idx[e], i1 = idx[(e + 1) % 3];
            const V3 e0(m_pParticles[i0].vWorld), e1(m_pParticles[i1].vWorld);
            const V3 e0o = beyondOf(i0), e1o = beyondOf(i1);
            const DWORD edgeKey = EdgeKey(m_pParticles[i0].iSameAs, m_pParticles[i1].iSameAs);
            DWORD count;
            const DWORD* fanMeeting = fanMeetings.Meeting(g_CandidateBoxes, BoxOf(e0o, e1o, c), edgeKey, nearFans, &count);
            if (count == 0) continue;
            double fan[3][3];
            e0o.Store(fan[0]);
            e1o.Store(fan[1]);
            c.Store(fan[2]);
            SegmentTriangleD fanPlane;
            PrepareSegmentTriangleD(fan[0], fan[1], fan[2], &fanPlane);
            static EdgeCrossing crossings[3 * RIGID_BODY_MAX_TRIANGLES];
            const DWORD numCrossings = FanCrossings(PlaneLanes(fanPlane), fanMeeting, count, crossings);
            for (DWORD k = 0; k < numCrossings; ++k) {
                const strRigidBodyTriangle& t = *crossings[k].t;
                const int s = crossings[k].edge;
                const DWORD worldEdge = DWORD(&t - m_pTrojkaty) * 3 + DWORD(s);
                const V3& q = crossings[k].at;
                if (verbose) Console.Print("EE ---1");
                double qd[3];
                q.Store(qd);
                if (sink.Added() && nearHints.IsNear(*report, worldEdge, edgeKey, qd)) continue;
                if (verbose) Console.Print("EE ---2");
                const V3 w0(t.v[s]), w1(t.v[(s + 1) % 3]);
                const V3 w = rbmath::Unit(w1 - w0), dir = rbmath::Unit(e1 - e0);
                V3 n = rbmath::Unit(rbmath::Cross(w, dir)), ea = w, eb = dir;
                if (rbmath::Dot(n, q - c) > 0.0) {
                    n = -n;
                    ea = dir;
                    eb = w;
                }
                if (strRigidBodyContact* contact = sink.Add(2, m_hConstructionObj, t.hOwner, q, n)) {
                    ea.Store(contact->ea);
                    eb.Store(contact->eb);
                    nearHints.Note(worldEdge, edgeKey, DWORD(contact - report->Contacts));
                }
                if (verbose) Console.Printf("NK EE-[%d], r=%lf, p=(%lf,%lf,%lf)", int(f), 0.0, q.x, q.y, q.z);
            }
        }
    }
    if (verbose) {
        Console.Print("TestCollisions_NOWA_KONCEPCJA() left....");
        Console.Print("");
    }
    if (any) *any = sink.Added();
}

void ERigidBodyPhysics::FindContacts(const strRigidBodyState* a, const strRigidBodyState* b, bool* any,
                                     strRigidBodyContactReport* report) {
    if (any) *any = false;
    if (!a || !b || !report || !m_pParticles) return;
    RefreshWorldTriangles(a, b);
    PlaceParticles(b);
    report->iNumContacts = 0;
    ContactSink sink(report, false);
    for (DWORD f = 0; f < m_iNumTriangles; ++f) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, "TestCollisions")) continue;
        for (int e = 0; e < 3; ++e) {
            const V3 p0(m_pParticles[idx[e]].vWorld), p1(m_pParticles[idx[(e + 1) % 3]].vWorld);
            const Box edge = BoxOf(p0, p1);
            for (DWORD k = 0; k < m_iNumTrojkaty; ++k) {
                const strRigidBodyTriangle& t = m_pTrojkaty[k];
                V3 q;
                if (!Overlap(edge, t) || !Crosses(p0, p1, t.v[0], t.v[1], t.v[2], &q, nullptr)) continue;
                double qd[3];
                q.Store(qd);
                if (IsNearContact(true, report, qd)) continue;
                sink.Add(1, m_hConstructionObj, t.hOwner, q, rbmath::Unit(V3(t.vNormal)));
            }
        }
    }
    for (DWORD f = 0; f < m_iNumTriangles; ++f) {
        DWORD idx[3];
        if (!TriangleIndices(f, idx, "TestCollisions")) continue;
        const double* fa = m_pParticles[idx[0]].vWorld;
        const double* fb = m_pParticles[idx[1]].vWorld;
        const double* fc = m_pParticles[idx[2]].vWorld;
        const V3 reversed = -rbmath::Unit(rbmath::Cross(V3(fa) - V3(fc), V3(fb) - V3(fc)));
        const Box face = BoxOf(V3(fa), V3(fb), V3(fc));
        for (DWORD k = 0; k < m_iNumTrojkaty; ++k) {
            const strRigidBodyTriangle& t = m_pTrojkaty[k];
            if (!Overlap(face, t)) continue;
            for (int s = 0; s < 3; ++s) {
                V3 q;
                if (!Crosses(V3(t.v[s]), V3(t.v[(s + 1) % 3]), fa, fb, fc, &q, nullptr)) continue;
                double qd[3];
                q.Store(qd);
                if (IsNearContact(true, report, qd)) continue;
                sink.Add(1, m_hConstructionObj, t.hOwner, q, reversed);
            }
        }
    }
    if (any) *any = sink.Added();
}

bool ERigidBodyPhysics::IsSharedEdge(const double a0[3], const double a1[3], const double b0[3], const double b1[3]) {
    constexpr double kSame = 0.00001;
    auto same = [](const double* p, const double* q) { return rbmath::Length(V3(p) - V3(q)) < kSame; };
    return (same(a0, b0) && same(a1, b1)) || (same(a0, b1) && same(a1, b0));
}

void ERigidBodyPhysics::ClosestApproachD(const double a0[3], const double a1[3], const double b0[3],
                                         const double b1[3], double atA[3], double atB[3]) {
    const V3 start = V3(a0) - V3(b0), relative = (V3(a1) - V3(a0)) - (V3(b1) - V3(b0));
    const double lengthSq = rbmath::Dot(relative, relative);
    double t;
    if (lengthSq < 1e-8)
        t = rbmath::Length(start) <= rbmath::Length(V3(a1) - V3(b1)) ? 0.0 : 1.0;
    else
        t = std::clamp(-rbmath::Dot(start, relative) / lengthSq, 0.0, 1.0);
    (V3(a0) + (V3(a1) - V3(a0)) * t).Store(atA);
    (V3(b0) + (V3(b1) - V3(b0)) * t).Store(atB);
}

double ERigidBodyPhysics::ClosestApproachDistanceD(const double a0[3], const double a1[3], const double b0[3],
                                                  const double b1[3], double midpoint[3]) {
    double atA[3], atB[3];
    ClosestApproachD(a0, a1, b0, b1, atA, atB);
    if (midpoint) ((V3(atA) + V3(atB)) * 0.5).Store(midpoint);
    return rbmath::Length(V3(atA) - V3(atB));
}

void ERigidBodyPhysics::MarkSharedEdges() {
    m_bEdgesMarked = 1;
    for (DWORD i = 0; i < m_iNumTrojkaty; ++i) {
        strRigidBodyTriangle& t = m_pTrojkaty[i];
        for (DWORD k = 0; k < m_iNumTrojkaty; ++k) {
            const strRigidBodyTriangle& o = m_pTrojkaty[k];
            if (k == i || rbmath::Dot(V3(t.vNormal), V3(o.vNormal)) < 0.99) continue;
            for (int e = 0; e < 3; ++e)
                for (int f = 0; f < 3; ++f)
                    if (IsSharedEdge(t.v[e], t.v[(e + 1) % 3], o.v[f], o.v[(f + 1) % 3])) t.dwEdgeMarks |= 1u << e;
        }
    }
}
