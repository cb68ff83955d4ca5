/*
 * Answers distance and contact queries between points, segments, triangles, spheres and boxes, and
 * converts between directions, rotations and angles. The triangle queries funnel into one
 * template, which builds a frame (corner, two edges, normal) and hands it to the crossing test in
 * the header; float, double, given-normal and prepared forms differ in how that frame and its
 * limits are supplied. The box queries are built on top of these, sharing one corner numbering
 * that the edge and face tables index. Segment distances come from minimising a quadratic over the
 * unit square of the two parameters. Apart from the constant tables there is no shared state, so
 * calls do not depend on each other.
 */
#include "app/Geometry.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// Two consecutive triples make one face, in the order min z, max z, min x, max x, max y, min y.
// The indices hold for corners numbered as GetBoxEdges writes them; renumbering there means
// changing this table and kBoxEdges too.
const int g_BoxFaceTriangles[12][3] = {{0, 1, 2}, {2, 3, 0}, {5, 4, 7}, {7, 6, 5}, {4, 0, 3}, {3, 7, 4},
                                       {1, 5, 6}, {6, 2, 1}, {3, 2, 6}, {6, 7, 3}, {4, 5, 1}, {1, 0, 4}};

namespace {

// The twelve edges of a box given by corners, in test order.
const int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

constexpr float kTwoPi = 6.2831853f;

// Below this squared length the first segment of DistanceSegmentSegment is a point.
constexpr float kPointSegmentLengthSq = 1e-6f;

using namespace segment_crossing;

// Supplies the ends' plane distances to SegmentCrossesFrameAt. The edge products are passed as a
// callable, so a segment that misses the plane does not pay for them.
template <typename T, typename PointOut, typename Products>
[[gnu::always_inline]] inline bool SegmentCrossesFrame(const Vec<T>& p0, const Vec<T>& p1,
                                                       const TriangleFrame<T>& f, T parallelLimit,
                                                       PointOut* point, T* tOut, Products products) {
    return SegmentCrossesFrameAt(p0, p1, Dot(p0 - f.a, f.n), Dot(p1 - f.a, f.n), f, parallelLimit, point, tOut,
                                 products);
}

// The segment-triangle test of the whole family. With a given normal the
// degenerate-triangle test is skipped.
template <typename T, typename PointOut>
bool SegmentCrossesTriangle(const Vec<T>& p0, const Vec<T>& p1, const Vec<T>& a, const Vec<T>& b,
                            const Vec<T>& c, std::type_identity_t<const Vec<T>*> givenNormal, T parallelLimit,
                            PointOut* point, T* tOut) {
    TriangleFrame<T> f;
    // A given normal need not have unit length: t is a ratio of two values that both scale with
    // it. The parallel limit is compared with the unscaled value, however, so a short normal makes
    // more segments count as parallel.
    if (givenNormal) {
        f = {a, b - a, c - a, *givenNormal};
    } else if (!FrameOf(a, b, c, &f)) {
        return false;
    }
    return SegmentCrossesFrame(p0, p1, f, parallelLimit, point, tOut,
                               [&f] { return EdgeProductsOf(f.e1, f.e2); });
}

// Compared with (p1 - p0) . n, where n is not normalised, so its effect depends on triangle size
// as well as angle. That product equals the difference of the ends' plane distances, so segments
// barely reaching through the plane are rejected.
constexpr float kParallelLimit = 0.0001f;

bool SegmentTriangle(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                     const D3DXVECTOR3* c) {
    // The casts give the template its PointOut and T types, which a bare nullptr could not; the
    // null normal is exempt because type_identity_t keeps it out of deduction.
    return SegmentCrossesTriangle(ToVec(p0), ToVec(p1), ToVec(a), ToVec(b), ToVec(c), nullptr, kParallelLimit,
                                  static_cast<D3DXVECTOR3*>(nullptr), static_cast<float*>(nullptr));
}

// Projects p on the line and clamps to the ends. For p = (3, 4, 0) and a segment from the origin
// to (10, 0, 0), t = 30 / 100 = 0.3 and the result is (3, 0, 0).
D3DXVECTOR3 ClosestPointOnSegment(const D3DXVECTOR3& p, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) {
    const D3DXVECTOR3 d = p1 - p0, rel = p - p0;
    const float dd = D3DXVec3Dot(&d, &d);
    // Keeps the division below away from a zero or tiny d . d; the limit is a squared length, so
    // segments shorter than about 0.032 collapse to p0.
    if (dd < 0.001f) return p0;
    const float t = D3DXVec3Dot(&rel, &d) / dd;
    if (t <= 0.0f) return p0;
    if (t >= 1.0f) return p1;
    return p0 + d * t;
}

// The x in [0, 1] minimising q x^2 + 2 k x (q >= 0); divides only when the minimum is
// inside, so q is then positive.
float MinOnUnit(float q, float k) {
    // k is half the slope at x = 0, so k >= 0 means the curve already rises there. With q = 4, k =
    // -1 gives 0.25 and k = -5 gives 1; q = 0 with a negative k also gives 1, without dividing.
    if (k >= 0.0f) return 0.0f;
    if (-k >= q) return 1.0f;
    return -k / q;
}

// Closest parameters of two segments with Q(s, t) = a s^2 + 2 b s t + c t^2 + 2 d s
// + 2 e t + f: the unconstrained minimum when it lies inside the unit square,
// otherwise the minimum along the edge or corner region it falls in.
struct SegmentPair {
    // The constant term f is left out because it does not move the minimum. DistanceSegmentSegment
    // fills the rest and adds f when it evaluates the result.
    float a, b, c, d, e;
};

// Minimum along the edge t = tFixed, or along the edge s = sFixed.
void OnEdgeT(const SegmentPair& q, float tFixed, float& s, float& t) {
    // With t held, the terms in s are a s^2 + 2 (b t + d) s, which is the form MinOnUnit takes.
    // OnEdgeS does the same with the roles swapped.
    t = tFixed;
    s = MinOnUnit(q.a, q.b * tFixed + q.d);
}

void OnEdgeS(const SegmentPair& q, float sFixed, float& s, float& t) {
    s = sFixed;
    t = MinOnUnit(q.c, q.b * sFixed + q.e);
}

void ClosestNonParallel(const SegmentPair& q, float det, float& s, float& t) {
    // Setting both slopes to zero gives a s + b t = -d and b s + c t = -e; these are the
    // numerators of its solution, whose common denominator is det. Since det is positive,
    // comparing them with 0 and det places the minimum relative to the unit square before any
    // division.
    const float sN = q.b * q.e - q.c * q.d, tN = q.b * q.d - q.a * q.e;
    const bool sInside = sN >= 0.0f && sN <= det, tInside = tN >= 0.0f && tN <= det;
    const bool sHigh = sN > det, tHigh = tN > det;
    if (sInside && tInside) {
        s = sN / det, t = tN / det;
    } else if (sInside) {
        OnEdgeT(q, tHigh ? 1.0f : 0.0f, s, t);
    } else if (tInside) {
        OnEdgeS(q, sHigh ? 1.0f : 0.0f, s, t);
    } else if (sHigh && tHigh) { // corner (1, 1): the slope in s picks the edge
        // The value is half the slope in s at (1, 1). If it is not negative, the minimum along t =
        // 1 lies at s <= 1, so that edge is searched; otherwise the search runs along s = 1.
        if (q.a + q.b + q.d >= 0.0f)
            OnEdgeT(q, 1.0f, s, t);
        else
            OnEdgeS(q, 1.0f, s, t);
    } else if (sHigh) { // corner (1, 0): the slope in t picks the edge
        // Half the slope in t at (1, 0): when negative, the value falls as t grows, so the minimum
        // is sought up the edge s = 1.
        if (q.b + q.e < 0.0f)
            OnEdgeS(q, 1.0f, s, t);
        else
            OnEdgeT(q, 0.0f, s, t);
    } else if (tHigh) { // corner (0, 1)
        if (q.b + q.d < 0.0f)
            OnEdgeT(q, 1.0f, s, t);
        else
            OnEdgeS(q, 0.0f, s, t);
    } else { // corner (0, 0)
        // Here d is half the slope in s at (0, 0); a negative one leads along the edge t = 0,
        // otherwise s stays 0 and t is searched.
        if (q.d < 0.0f)
            OnEdgeT(q, 0.0f, s, t);
        else
            OnEdgeS(q, 0.0f, s, t);
    }
}

// Parallel segments: t is fixed at 0 while q0's projection decides s; when q0 lies
// beyond the first segment's end, s is fixed there and t minimised.
void ClosestParallel(const SegmentPair& q, float& s, float& t) {
    // Needs q.a above zero, which the caller ensures by handling a point-like first segment
    // itself. With t = 0 the best s on the unbounded line is -d / a.
    t = 0.0f;
    // b is minus the dot product of the directions, so a positive b means they oppose. Take (0, 0,
    // 0)-(1, 0, 0) against (4, 1, 0)-(2, 1, 0): a = 1, b = 2, c = 4, d = -4, e = -8. As 4 > a, s
    // is fixed at 1 and MinOnUnit(4, -6) gives t = 1, the end nearer the first segment.
    if (q.b > 0.0f) { // opposite directions
        if (q.d >= 0.0f)
            s = 0.0f;
        else if (-q.d <= q.a)
            s = -q.d / q.a;
        else
            OnEdgeS(q, 1.0f, s, t);
    } else {
        // With matching directions, a second segment that starts past s = 1 runs further away, so
        // its start is nearest. One that starts before s = 0 may run towards the first segment,
        // hence the search for t in the last branch.
        if (-q.d >= q.a)
            s = 1.0f;
        else if (q.d <= 0.0f)
            s = -q.d / q.a;
        else
            OnEdgeS(q, 0.0f, s, t);
    }
}

// Angle from clamped sine and cosine candidates, in [0, 2 pi).
float AngleFromSinCos(float s, float c) {
    s = std::clamp(s, -1.0f, 1.0f);
    c = std::clamp(c, -1.0f, 1.0f);
    // A true sine and cosine pair has |s| + |c| of at least 1, so this catches input with no
    // direction, such as a vector of zero length.
    if (std::abs(s) + std::abs(c) <= 0.01f) return 0.0f;
    float angle;
    // The signs pick the quadrant and asin of |s| gives the angle within it; c contributes just
    // its sign. For example, s = -0.5 with c = 0.866 gives 2 pi - 0.524 = 5.760, and with c =
    // -0.866 gives pi + 0.524 = 3.665.
    if (s >= 0.0f)
        angle = c >= 0.0f ? std::asin(s) : D3DX_PI - std::asin(s);
    else
        angle = c < 0.0f ? D3DX_PI + std::asin(-s) : kTwoPi - std::asin(-s);
    return angle < kTwoPi ? angle : 0.0f; // a tiny negative sine rounds up to 2 pi
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}

} // namespace

// Sets two components to the length of v and solves the third so that the dot product is zero,
// dividing by a component of largest magnitude, which is nonzero here. For (0, 3, 4) the length is
// 5 and the result (5, 5, -3.75): 15 - 15 = 0.
void PerpendicularVector(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const float length = D3DXVec3Length(v);
    const float ax = std::abs(v->x), ay = std::abs(v->y), az = std::abs(v->z);
    if (length == 0.0f)
        *out = D3DXVECTOR3();
    else if (ax > ay && ax > az)
        *out = D3DXVECTOR3(-length * (v->y + v->z) / v->x, length, length);
    else if (ay > az)
        *out = D3DXVECTOR3(length, -length * (v->x + v->z) / v->y, length);
    else
        *out = D3DXVECTOR3(length, length, -length * (v->x + v->y) / v->z);
}

void RotationBetweenVectors(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DXMATRIX* outMatrix,
                            D3DXVECTOR3* outAxis, float* outAngle) {
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, a, b);
    const float lengthA = D3DXVec3Length(a), lengthB = D3DXVec3Length(b);
    // A vector of length 0.001 or less has no usable direction, so a falls back to +x and b to +z.
    const D3DXVECTOR3 unitA = lengthA <= 0.001f ? D3DXVECTOR3(1, 0, 0) : *a / lengthA;
    const D3DXVECTOR3 unitB = lengthB <= 0.001f ? D3DXVECTOR3(0, 0, 1) : *b / lengthB;
    // Rounding can push the dot product of unit vectors slightly past 1, where acos would return a
    // NaN.
    const float angle = std::acos(std::clamp(D3DXVec3Dot(&unitA, &unitB), -1.0f, 1.0f));
    const D3DXVECTOR3 apart = unitA - unitB;
    // Near-equal or near-opposite directions leave the cross product too short to define an axis.
    // The first test measures the unnormalised product, so it also depends on the input lengths;
    // the second compares unit vectors, and 0.1 is an angle of roughly 0.1 radian.
    if (D3DXVec3Length(&axis) < 0.01f || D3DXVec3Length(&apart) < 0.1f) PerpendicularVector(&axis, &unitA);
    if (outMatrix) D3DXMatrixRotationAxis(outMatrix, &axis, angle);
    if (outAxis) *outAxis = axis;
    if (outAngle) *outAngle = angle;
}

float DistancePointSegment(const D3DXVECTOR3* p, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1,
                           D3DXVECTOR3* closest) {
    const D3DXVECTOR3 nearest = ClosestPointOnSegment(*p, *p0, *p1);
    if (closest) *closest = nearest;
    const D3DXVECTOR3 offset = *p - nearest;
    return D3DXVec3Length(&offset);
}

float DistanceSegmentSegment(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* q0,
                             const D3DXVECTOR3* q1, float* s, float* t) {
    const D3DXVECTOR3 d0 = *p1 - *p0, d1 = *q1 - *q0, diff = *p0 - *q0;
    // Coefficients of |diff + s d0 - t d1|^2 multiplied out. For (0, 0, 0)-(10, 0, 0) and (5, 3,
    // 0)-(5, 8, 0): a = 100, b = 0, c = 25, d = -50, e = 15, f = 34. The free minimum has t below
    // 0, so t = 0 and s = 0.5, and the value is -25 + 34 = 9, the square of the distance 3.
    const SegmentPair q = {D3DXVec3Dot(&d0, &d0), -D3DXVec3Dot(&d0, &d1), D3DXVec3Dot(&d1, &d1),
                           D3DXVec3Dot(&d0, &diff), -D3DXVec3Dot(&d1, &diff)};
    const float f = D3DXVec3Dot(&diff, &diff);
    float sOpt, tOpt;
    if (q.a < kPointSegmentLengthSq) {
        sOpt = 0.0f, tOpt = MinOnUnit(q.c, q.e);
    } else {
        // a c - b^2 cannot be negative in exact arithmetic, so abs absorbs rounding. A second
        // segment of zero length also gives 0 and takes the parallel path, where b = 0 leads to
        // the same-direction branch.
        const float det = std::abs(q.a * q.c - q.b * q.b);
        if (det >= 0.00001f)
            ClosestNonParallel(q, det, sOpt, tOpt);
        else
            ClosestParallel(q, sOpt, tOpt);
    }
    if (s) *s = sOpt;
    if (t) *t = tOpt;
    const float value =
        sOpt * (q.a * sOpt + q.b * tOpt + 2.0f * q.d) + tOpt * (q.b * sOpt + q.c * tOpt + 2.0f * q.e) + f;
    // Cancellation between large terms can leave a tiny negative number for touching segments, and
    // callers may take the root.
    return std::abs(value);
}

bool IntersectSegmentSphere(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* centre,
                            float radius) {
    // Works from the nearest point, so a segment wholly inside the sphere counts as a hit, unlike
    // in IntersectSegmentSphereAt, and so does one that just touches.
    const D3DXVECTOR3 offset = *centre - ClosestPointOnSegment(*centre, *p0, *p1);
    return D3DXVec3LengthSq(&offset) <= radius * radius;
}

bool IntersectSegmentSphereAt(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* centre,
                              float radius, float* t) {
    const D3DXVECTOR3 d = *p1 - *p0, rel = *p0 - *centre;
    const float a = D3DXVec3Dot(&d, &d);
    const float b = 2.0f * D3DXVec3Dot(&d, &rel);
    // This is |p0 - centre|^2 - radius^2 multiplied out, the constant term of the quadratic in t
    // for points at distance radius from the centre.
    const float c =
        D3DXVec3LengthSq(p0) + D3DXVec3LengthSq(centre) - 2.0f * D3DXVec3Dot(centre, p0) - radius * radius;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant <= 0.0f || a == 0.0f) return false;
    const float root = std::sqrt(discriminant);
    const float t0 = (-b - root) / (2.0f * a), t1 = (root - b) / (2.0f * a);
    // t0 is the entry and t1 the exit. From (0, 0, 0) to (10, 0, 0) with centre (5, 0, 0) and
    // radius 2 they are 0.3 and 0.7, so 0.3 is reported. Starting at the centre makes t0 negative
    // and selects the exit; if that lies beyond t = 1, the segment stays inside and the answer is
    // false.
    const float chosen = t0 >= 0.0f ? t0 : t1;
    if (chosen < 0.0f || chosen > 1.0f) return false;
    if (t) *t = chosen;
    return true;
}

bool IntersectSegmentTriangle(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                              const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    return SegmentTriangle(p0, p1, a, b, c);
}

bool IntersectSegmentTriangle2(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                               const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    return SegmentTriangle(p0, p1, a, b, c);
}

bool IntersectSegmentTriangleEx(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                                const D3DXVECTOR3* b, const D3DXVECTOR3* c, D3DXVECTOR3* point, float* t) {
    return SegmentCrossesTriangle(ToVec(p0), ToVec(p1), ToVec(a), ToVec(b), ToVec(c), nullptr, kParallelLimit,
                                  point, t);
}

bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], const double a[3], const double b[3],
                               const double c[3], double point[3], double* t) {
    return SegmentCrossesTriangle(ToVec(p0), ToVec(p1), ToVec(a), ToVec(b), ToVec(c), nullptr,
                                  kParallelLimitD, point, t);
}

void PrepareSegmentTriangleD(const double a[3], const double b[3], const double c[3], SegmentTriangleD* out) {
    TriangleFrame<double> f;
    // FrameOf fills the frame even when it reports a degenerate triangle, so the fields below are
    // written either way; the flag is what makes the tests reject it.
    out->bDegenerate = !FrameOf(ToVec(a), ToVec(b), ToVec(c), &f);
    Store(f.a, out->a);
    double e1[3], e2[3];
    Store(f.e1, e1);
    Store(f.e2, e2);
    // Pairing e1[k] with e2[k] lets StraddlingSegmentCrossesD load both with one instruction and
    // form both dot products side by side.
    for (int k = 0; k < 3; ++k) out->edges[k][0] = e1[k], out->edges[k][1] = e2[k];
    Store(f.n, out->n);
    const EdgeProducts<double> k = EdgeProductsOf(f.e1, f.e2);
    out->uu = k.uu, out->vv = k.vv, out->uv = k.uv, out->denominator = k.denominator;
}

bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], const SegmentTriangleD& triangle,
                               double point[3], double* t) {
    if (triangle.bDegenerate) return false;
    return IntersectSegmentTriangleD(p0, p1, PlaneDistanceD(triangle, p0), PlaneDistanceD(triangle, p1), triangle,
                                     point, t);
}

// The normal replaces the computed plane direction, but the crossing must still lie inside the
// triangle a, b, c, not merely on its plane.
bool IntersectSegmentPlane(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                           const D3DXVECTOR3* b, const D3DXVECTOR3* c, const D3DXVECTOR3* normal) {
    const Vec<float> n = ToVec(normal);
    return SegmentCrossesTriangle(ToVec(p0), ToVec(p1), ToVec(a), ToVec(b), ToVec(c), &n, kParallelLimit,
                                  static_cast<D3DXVECTOR3*>(nullptr), static_cast<float*>(nullptr));
}

static bool InsideBox(const D3DXVECTOR3& p, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y && p.z >= boxMin.z &&
           p.z <= boxMax.z;
}

bool IntersectSegmentBox(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* boxMin,
                         const D3DXVECTOR3* boxMax) {
    // A segment wholly inside crosses no face, so the loop below would miss it.
    if (InsideBox(*p0, *boxMin, *boxMax) || InsideBox(*p1, *boxMin, *boxMax)) return true;
    const D3DXVECTOR3 d = *p1 - *p0;
    const float* start = *p0;
    const float* dir = d;
    const float* lo = *boxMin;
    const float* hi = *boxMax;
    for (int axis = 0; axis < 3; ++axis) {
        // A segment parallel to this pair of faces would divide by zero. If it slides along one of
        // them, its entry is found on another axis, since the bounds there include the edges.
        if (dir[axis] == 0.0f) continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (float face : {lo[axis], hi[axis]}) {
            const float t = (face - start[axis]) / dir[axis];
            if (t < 0.0f || t > 1.0f) continue;
            const float pu = start[u] + t * dir[u], pv = start[v] + t * dir[v];
            if (pu >= lo[u] && pu <= hi[u] && pv >= lo[v] && pv <= hi[v]) return true;
        }
    }
    return false;
}

// Writes corners, not edges; kBoxEdges then names the pairs that form the edges.
void GetBoxEdges(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax, D3DXVECTOR3 corners[8]) {
    const D3DXVECTOR3& lo = *boxMin;
    const D3DXVECTOR3& hi = *boxMax;
    corners[0] = D3DXVECTOR3(lo.x, lo.y, lo.z);
    corners[1] = D3DXVECTOR3(hi.x, lo.y, lo.z);
    corners[2] = D3DXVECTOR3(hi.x, hi.y, lo.z);
    corners[3] = D3DXVECTOR3(lo.x, hi.y, lo.z);
    corners[4] = D3DXVECTOR3(lo.x, lo.y, hi.z);
    corners[5] = D3DXVECTOR3(hi.x, lo.y, hi.z);
    corners[6] = D3DXVECTOR3(hi.x, hi.y, hi.z);
    corners[7] = D3DXVECTOR3(lo.x, hi.y, hi.z);
}

static bool TriangleEdgeTouchesBox(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                                   const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    return IntersectSegmentBox(a, b, boxMin, boxMax) || IntersectSegmentBox(b, c, boxMin, boxMax) ||
           IntersectSegmentBox(c, a, boxMin, boxMax);
}

// Catches the case TriangleEdgeTouchesBox cannot: a large triangle whose outline passes wholly
// around the box while its interior cuts through it.
static bool BoxEdgeCrossesTriangle(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                                   const D3DXVECTOR3 corners[8]) {
    for (const auto& edge : kBoxEdges)
        if (IntersectSegmentTriangle(&corners[edge[0]], &corners[edge[1]], a, b, c)) return true;
    return false;
}

bool IntersectTriangleBox(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                          const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    if (TriangleEdgeTouchesBox(a, b, c, boxMin, boxMax)) return true;
    D3DXVECTOR3 corners[8];
    GetBoxEdges(boxMin, boxMax, corners);
    return BoxEdgeCrossesTriangle(a, b, c, corners);
}

// Same answer as IntersectTriangleBox for callers that already hold the corners, which saves
// rebuilding them per triangle. They must describe the same box as boxMin and boxMax, in
// GetBoxEdges order.
bool IntersectTriangleBoxEdges(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                               const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax,
                               const D3DXVECTOR3 corners[8]) {
    return TriangleEdgeTouchesBox(a, b, c, boxMin, boxMax) || BoxEdgeCrossesTriangle(a, b, c, corners);
}

bool IntersectEdgeBoxFaces(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3 corners[8]) {
    // Face planes as (anchor, outward direction): a point is outside a face when
    // (point - anchor) . direction > 0.
    const D3DXVECTOR3 alongZ = corners[0] - corners[4], alongX = corners[0] - corners[1];
    const D3DXVECTOR3 alongY = corners[0] - corners[3];
    // The directions are box edges of arbitrary length, which is enough because just the sign of
    // each dot product is used. Taking them from the corners makes the test work for rotated
    // boxes.
    const struct {
        const D3DXVECTOR3& anchor;
        D3DXVECTOR3 direction;
    } faces[6] = {{corners[0], alongZ},  {corners[4], -alongZ}, {corners[0], alongX},
                  {corners[1], -alongX}, {corners[0], alongY},  {corners[3], -alongY}};
    bool p0Outside = false, p1Outside = false;
    for (const auto& face : faces) {
        const D3DXVECTOR3 r0 = *p0 - face.anchor, r1 = *p1 - face.anchor;
        const bool out0 = D3DXVec3Dot(&r0, &face.direction) > 0.0f;
        const bool out1 = D3DXVec3Dot(&r1, &face.direction) > 0.0f;
        // Both ends beyond the same face means the whole segment is, so nothing can touch.
        if (out0 && out1) return false;
        p0Outside |= out0, p1Outside |= out1;
    }
    // An end that is outside no face is inside the box or on its surface.
    if (!p0Outside || !p1Outside) return true;
    // Both ends are now outside, but of different faces, so the segment may still pass a corner.
    // In the unit cube's case, (-1, 0.5, 0.5) to (0.5, 3, 0.5) reaches x = 0 at y = 2.17 and
    // misses.
    for (const auto& tri : g_BoxFaceTriangles)
        if (IntersectSegmentTriangle2(p0, p1, &corners[tri[0]], &corners[tri[1]], &corners[tri[2]]))
            return true;
    return false;
}

// Finds where the matrix sends forward (+z) and up (+y), then peels off the turn about y, then x,
// then z, undoing each before measuring the next. Applying the angles to row vectors in the
// reverse order, z, x, y, rebuilds the rotation.
void MatrixToYawPitchRoll(const D3DXMATRIX* mat, float* angleX, float* angleY, float* angleZ) {
    D3DXVECTOR3 f(0.0f, 0.0f, 1.0f), u(0.0f, 1.0f, 0.0f);
    // TransformCoord also adds the fourth row, so the matrix must carry no translation for f and u
    // to remain directions.
    TransformCoord(&f, &f, mat);
    TransformCoord(&u, &u, mat);

    // About y: the heading of forward; then turn it back.
    D3DXVECTOR3 h = Normalized(D3DXVECTOR3(f.x, 0.0f, f.z));
    float s = std::clamp(h.x, -1.0f, 1.0f), c = std::clamp(h.z, -1.0f, 1.0f);
    const float yaw = AngleFromSinCos(s, c);
    // When forward is exactly vertical there is no heading: s and c are both 0 and yaw is 0.
    // Turning by them would wipe out the x and z parts, so the skip matters beyond saving work.
    if (yaw != 0.0f) {
        f = D3DXVECTOR3(f.x * c - f.z * s, f.y, f.x * s + f.z * c);
        u = D3DXVECTOR3(u.x * c - u.z * s, u.y, u.x * s + u.z * c);
    }

    // About x: the climb of forward; then turn up back.
    h = Normalized(D3DXVECTOR3(0.0f, f.y, f.z));
    // A positive turn about x takes +z towards -y, hence the negated sine. Roll negates x below
    // for the same reason: a positive turn about z takes +y towards -x.
    s = std::clamp(-h.y, -1.0f, 1.0f), c = std::clamp(h.z, -1.0f, 1.0f);
    const float pitch = AngleFromSinCos(s, c);
    if (pitch != 0.0f) u = D3DXVECTOR3(u.x, u.y * c + u.z * s, u.z * c - u.y * s);

    // About z: the lean of up.
    h = Normalized(D3DXVECTOR3(u.x, u.y, 0.0f));
    const float roll = AngleFromSinCos(-h.x, h.y);

    if (angleX) *angleX = pitch;
    if (angleY) *angleY = yaw;
    if (angleZ) *angleZ = roll;
}
