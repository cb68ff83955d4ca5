// Vector geometry shared by collision, physics, movement, hit zones and visibility:
// point transforms, rotations between vectors, distances between points and segments,
// and intersection tests of segments with spheres, triangles and boxes.
//
// Points are row vectors (v * M). A segment runs from p0 to p1, its parameter t giving
// p0 + t (p1 - p0). A triangle (a, b, c) has the normal (b - a) x (c - a). Boxes are
// closed: their faces count as inside. Single precision throughout except
// IntersectSegmentTriangleD. Optional outputs may be null.
#pragma once

#include <emmintrin.h>

#include <cmath>

#include "platform/d3dx9/d3dx9math.h"

// Corners of a box, in this order: c0 (min x, min y, min z), c1 (max x, min y, min z),
// c2 (max x, max y, min z), c3 (min x, max y, min z), then c4 to c7 the same at max z.
// A rotated box keeps this topology. Its twelve faces as corner triples, outward:
extern const int g_BoxFaceTriangles[12][3];

// out = (x, y, z, 1) * M without the division by w; out may be the input. The three
// columns at once, each summed as x m1j + y m2j + z m3j + m4j in that order.
inline void TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX* mat) {
    const __m128 x = _mm_set1_ps(in->x), y = _mm_set1_ps(in->y), z = _mm_set1_ps(in->z);
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_loadu_ps(mat->m[0])),
                                                        _mm_mul_ps(y, _mm_loadu_ps(mat->m[1]))),
                                             _mm_mul_ps(z, _mm_loadu_ps(mat->m[2]))),
                                  _mm_loadu_ps(mat->m[3]));
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), sum);
    _mm_store_ss(&out->z, _mm_movehl_ps(sum, sum));
}

// A vector perpendicular to v, not normalised; the zero vector gives zero.
void PerpendicularVector(D3DXVECTOR3* out, const D3DXVECTOR3* v);

// The rotation turning the direction of a onto that of b: matrix, axis (a x b, not
// normalised, or a perpendicular of a when the two nearly coincide or oppose) and angle.
void RotationBetweenVectors(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DXMATRIX* outMatrix,
                            D3DXVECTOR3* outAxis, float* outAngle);

// Distance from p to the segment; a segment with d . d below 0.001 counts as p0.
float DistancePointSegment(const D3DXVECTOR3* p, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1,
                           D3DXVECTOR3* closest);

// Squared distance between the segments p0-p1 and q0-q1; s and t locate the closest
// points on each. A first segment of (nearly) zero length is measured as the point p0.
float DistanceSegmentSegment(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* q0,
                             const D3DXVECTOR3* q1, float* s, float* t);

// True when the segment comes within the radius of the centre.
bool IntersectSegmentSphere(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* centre,
                            float radius);
// True, with t, when the segment crosses the sphere's surface; a segment starting inside
// reports its exit, a tangent segment misses.
bool IntersectSegmentSphereAt(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* centre,
                              float radius, float* t);

// True when the segment crosses the triangle: its ends lie strictly on opposite sides
// of the plane and the crossing lies inside the triangle, edges included. Triangles
// whose normal has every component within +-0.01 never register.
bool IntersectSegmentTriangle(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                              const D3DXVECTOR3* b, const D3DXVECTOR3* c);
bool IntersectSegmentTriangle2(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                               const D3DXVECTOR3* b, const D3DXVECTOR3* c);
// The same, with the crossing point and its parameter. t is written as soon as it is
// known and the point once t lies in [0, 1], so both may be written for a miss.
bool IntersectSegmentTriangleEx(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                                const D3DXVECTOR3* b, const D3DXVECTOR3* c, D3DXVECTOR3* point, float* t);
bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], const double a[3], const double b[3],
                               const double c[3], double point[3], double* t);
// A triangle made ready for many IntersectSegmentTriangleD tests: the same test on the
// same values, with the triangle's own part computed once.
struct SegmentTriangleD {
    double a[3], n[3];
    double edges[3][2]; // the edges from a, coordinate by coordinate: e1[k], e2[k]
    double uu, vv, uv, denominator;
    bool bDegenerate;
};
void PrepareSegmentTriangleD(const double a[3], const double b[3], const double c[3], SegmentTriangleD* out);
bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], const SegmentTriangleD& triangle,
                               double point[3], double* t);
// Whether two ends' plane distances lie strictly on opposite sides of the plane.
template <typename T> inline bool EndsStraddlePlane(T d0, T d1) { return d1 * -d0 > 0; }

// The crossing test of the whole family, kept here so that the prepared double test runs
// in line in the collision searches' innermost loops.
namespace segment_crossing {

template <typename T> struct Vec {
    T x, y, z;
    Vec operator+(const Vec& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec operator-(const Vec& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec operator*(T f) const { return {x * f, y * f, z * f}; }
};

template <typename T> T Dot(const Vec<T>& a, const Vec<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename T> Vec<T> Cross(const Vec<T>& a, const Vec<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec<float> ToVec(const D3DXVECTOR3* v) {
    return {v->x, v->y, v->z};
}
inline Vec<double> ToVec(const double v[3]) {
    return {v[0], v[1], v[2]};
}
inline void Store(const Vec<float>& v, D3DXVECTOR3* out) {
    *out = D3DXVECTOR3(v.x, v.y, v.z);
}
inline void Store(const Vec<double>& v, double out[3]) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// The triangle's own part of the inside test: the edges' products and the denominator.
template <typename T> struct EdgeProducts { T uu, vv, uv, denominator; };

template <typename T> EdgeProducts<T> EdgeProductsOf(const Vec<T>& e1, const Vec<T>& e2) {
    const T uu = Dot(e1, e1), vv = Dot(e2, e2), uv = Dot(e1, e2);
    return {uu, vv, uv, uv * uv - uu * vv};
}

// Barycentric inside test of w = q - a against the edges e1, e2, bounds included. Kept
// inline: it runs in the innermost loops of the collision tests.
template <typename T>
[[gnu::always_inline]] inline bool InsideTriangle(const Vec<T>& w, const Vec<T>& e1, const Vec<T>& e2,
                                                  const EdgeProducts<T>& k) {
    const T wu = Dot(w, e1), wv = Dot(w, e2);
    if (k.denominator == 0) return false; // only reachable with a given normal
    const T s = (k.uv * wv - k.vv * wu) / k.denominator;
    const T r = (k.uv * wu - k.uu * wv) / k.denominator;
    return s >= 0 && s <= 1 && r >= 0 && s + r <= 1;
}

// A triangle as the crossing test sees it: a corner, the edges from it and the normal.
template <typename T> struct TriangleFrame { Vec<T> a, e1, e2, n; };

// False for a degenerate triangle (every component of the normal within 0.01).
template <typename T>
bool FrameOf(const Vec<T>& a, const Vec<T>& b, const Vec<T>& c, TriangleFrame<T>* frame) {
    frame->a = a;
    frame->e1 = b - a;
    frame->e2 = c - a;
    frame->n = Cross(frame->e1, frame->e2);
    const T tiny = T(0.01);
    return !(std::abs(frame->n.x) < tiny && std::abs(frame->n.y) < tiny && std::abs(frame->n.z) < tiny);
}

// The crossing of the segment with the triangle's plane and the inside test; products()
// gives the edge products, asked for only when the crossing lies on the segment. t is
// written as soon as it is known, the point once t lies in [0, 1].
// d0 and d1 are the ends' plane distances, Dot(p - f.a, f.n).
template <typename T, typename PointOut, typename Products>
[[gnu::always_inline]] inline bool SegmentCrossesFrameAt(const Vec<T>& p0, const Vec<T>& p1, T d0, T d1,
                                                         const TriangleFrame<T>& f, T parallelLimit,
                                                         PointOut* point, T* tOut, Products products) {
    if (!EndsStraddlePlane(d0, d1)) return false;
    const Vec<T> dir = p1 - p0;
    const T den = Dot(dir, f.n);
    if (std::abs(den) < parallelLimit) return false;
    const T t = -d0 / den;
    if (tOut) *tOut = t;
    if (t < 0 || t > 1) return false;
    const Vec<T> q = p0 + dir * t;
    if (point) Store(q, point);
    return InsideTriangle(q - f.a, f.e1, f.e2, products());
}

constexpr double kParallelLimitD = 1e-8;

} // namespace segment_crossing

// The same test in two halves, for many segments sharing ends: the signed distance of a
// point from the triangle's plane as the test computes it, and the test given the two
// ends' distances. A segment whose ends do not straddle the plane misses.
inline double PlaneDistanceD(const SegmentTriangleD& triangle, const double p[3]) {
    return (p[0] - triangle.a[0]) * triangle.n[0] + (p[1] - triangle.a[1]) * triangle.n[1] +
           (p[2] - triangle.a[2]) * triangle.n[2];
}
// The rest of that test for ends known to straddle the plane of a triangle that is not
// degenerate: SegmentCrossesFrameAt's operations in its order, x and y (then the two edges)
// side by side. A denominator of 0 needs no test of its own: s is then infinite or not a
// number, outside [0, 1] as InsideTriangle's early answer has it.
inline bool StraddlingSegmentCrossesD(const double p0[3], const double p1[3], double d0,
                                      const SegmentTriangleD& triangle, double point[3], double* t) {
    const __m128d start = _mm_loadu_pd(p0), dir = _mm_sub_pd(_mm_loadu_pd(p1), start);
    const double dirZ = p1[2] - p0[2];
    const __m128d dirN = _mm_mul_pd(dir, _mm_loadu_pd(triangle.n));
    const double den = (_mm_cvtsd_f64(dirN) + _mm_cvtsd_f64(_mm_unpackhi_pd(dirN, dirN))) + dirZ * triangle.n[2];
    if (std::abs(den) < segment_crossing::kParallelLimitD) return false;
    const double param = -d0 / den;
    if (t) *t = param;
    if (param < 0 || param > 1) return false;
    const __m128d q = _mm_add_pd(start, _mm_mul_pd(dir, _mm_set1_pd(param)));
    const double qZ = p0[2] + dirZ * param;
    if (point) _mm_storeu_pd(point, q), point[2] = qZ;
    const __m128d w = _mm_sub_pd(q, _mm_loadu_pd(triangle.a));
    const __m128d wuv = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(w, w), _mm_loadu_pd(triangle.edges[0])),
                                              _mm_mul_pd(_mm_unpackhi_pd(w, w), _mm_loadu_pd(triangle.edges[1]))),
                                   _mm_mul_pd(_mm_set1_pd(qZ - triangle.a[2]), _mm_loadu_pd(triangle.edges[2])));
    // s = (uv wv - vv wu) / denominator and r = (uv wu - uu wv) / denominator
    const __m128d sr = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(triangle.uv), _mm_shuffle_pd(wuv, wuv, 1)),
                                             _mm_mul_pd(_mm_setr_pd(triangle.vv, triangle.uu), wuv)),
                                  _mm_set1_pd(triangle.denominator));
    const double s = _mm_cvtsd_f64(sr), r = _mm_cvtsd_f64(_mm_unpackhi_pd(sr, sr));
    return s >= 0 && s <= 1 && r >= 0 && s + r <= 1;
}
// A prepared triangle's values each in both lanes, made once for the many pairs of segments
// tested against it.
struct SegmentTriangleLanes {
    explicit SegmentTriangleLanes(const SegmentTriangleD& triangle)
        : uu(_mm_set1_pd(triangle.uu)), vv(_mm_set1_pd(triangle.vv)), uv(_mm_set1_pd(triangle.uv)),
          denominator(_mm_set1_pd(triangle.denominator)) {
        for (int k = 0; k < 3; ++k) {
            a[k] = _mm_set1_pd(triangle.a[k]), n[k] = _mm_set1_pd(triangle.n[k]);
            e1[k] = _mm_set1_pd(triangle.edges[k][0]), e2[k] = _mm_set1_pd(triangle.edges[k][1]);
        }
    }
    __m128d a[3], n[3], e1[3], e2[3];
    __m128d uu, vv, uv, denominator;
};
// StraddlingSegmentCrossesD of two segments at once, a in the low lane and b in the high one:
// the same operations in the same order on the same values, and no branch (whether a
// segment crosses is a coin toss in the searches that test many). Bit 0 of the answer is
// set when a crosses, bit 1 when b does; q gets both points, coordinate by coordinate (a's
// in the low lanes), for a miss too.
inline int StraddlingSegmentsCrossD(const double a0[3], const double a1[3], double da, const double b0[3],
                                    const double b1[3], double db, const SegmentTriangleLanes& triangle,
                                    __m128d q[3]) {
    const auto lanes = [](const double* a, const double* b, int k) { return _mm_loadh_pd(_mm_load_sd(&a[k]), &b[k]); };
    const __m128d sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    __m128d dir[3];
    for (int k = 0; k < 3; ++k) q[k] = lanes(a0, b0, k), dir[k] = _mm_sub_pd(lanes(a1, b1, k), q[k]);
    const auto dot = [](const __m128d v[3], const __m128d e[3]) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(v[0], e[0]), _mm_mul_pd(v[1], e[1])), _mm_mul_pd(v[2], e[2]));
    };
    const __m128d den = dot(dir, triangle.n);
    const __m128d param = _mm_div_pd(_mm_xor_pd(_mm_setr_pd(da, db), sign), den);
    __m128d w[3];
    for (int k = 0; k < 3; ++k) {
        q[k] = _mm_add_pd(q[k], _mm_mul_pd(dir[k], param));
        w[k] = _mm_sub_pd(q[k], triangle.a[k]);
    }
    const __m128d wu = dot(w, triangle.e1), wv = dot(w, triangle.e2);
    const __m128d s =
        _mm_div_pd(_mm_sub_pd(_mm_mul_pd(triangle.uv, wv), _mm_mul_pd(triangle.vv, wu)), triangle.denominator);
    const __m128d r =
        _mm_div_pd(_mm_sub_pd(_mm_mul_pd(triangle.uv, wu), _mm_mul_pd(triangle.uu, wv)), triangle.denominator);
    const __m128d notParallel =
        _mm_cmpnlt_pd(_mm_andnot_pd(sign, den), _mm_set1_pd(segment_crossing::kParallelLimitD));
    const __m128d onSegment = _mm_and_pd(_mm_cmpnlt_pd(param, zero), _mm_cmpngt_pd(param, one));
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(s, zero), _mm_cmple_pd(s, one)),
                                      _mm_and_pd(_mm_cmpge_pd(r, zero), _mm_cmple_pd(_mm_add_pd(s, r), one)));
    return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(notParallel, onSegment), inside));
}
inline int StraddlingSegmentsCrossD(const double a0[3], const double a1[3], double da, const double b0[3],
                                    const double b1[3], double db, const SegmentTriangleD& triangle,
                                    __m128d q[3]) {
    return StraddlingSegmentsCrossD(a0, a1, da, b0, b1, db, SegmentTriangleLanes(triangle), q);
}
inline bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], double d0, double d1,
                                      const SegmentTriangleD& triangle, double point[3], double* t) {
    return !triangle.bDegenerate && EndsStraddlePlane(d0, d1) &&
           StraddlingSegmentCrossesD(p0, p1, d0, triangle, point, t);
}

// As IntersectSegmentTriangle with the given normal and no degenerate-triangle test.
bool IntersectSegmentPlane(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* a,
                           const D3DXVECTOR3* b, const D3DXVECTOR3* c, const D3DXVECTOR3* normal);

// True when the segment touches the axis-aligned box.
bool IntersectSegmentBox(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* boxMin,
                         const D3DXVECTOR3* boxMax);
void GetBoxEdges(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax, D3DXVECTOR3 corners[8]);
// True when the triangle touches the axis-aligned box.
bool IntersectTriangleBox(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                          const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
bool IntersectTriangleBoxEdges(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c,
                               const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax,
                               const D3DXVECTOR3 corners[8]);
// True when the segment touches the box given by its corners (possibly rotated).
bool IntersectEdgeBoxFaces(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3 corners[8]);

// The angles about x, y and z of a rotation matrix, each in [0, 2 pi).
void MatrixToYawPitchRoll(const D3DXMATRIX* mat, float* angleX, float* angleY, float* angleZ);
