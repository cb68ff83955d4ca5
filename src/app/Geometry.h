// Vector geometry shared by collision, physics, movement, hit zones and visibility:
// point transforms, rotations between vectors, distances between points and segments,
// and intersection tests of segments with spheres, triangles and boxes.
//
// Points are row vectors (v * M). A segment runs from p0 to p1, its parameter t giving
// p0 + t (p1 - p0). A triangle (a, b, c) has the normal (b - a) x (c - a). Boxes are
// closed: their faces count as inside. Single precision throughout except
// IntersectSegmentTriangleD. Optional outputs may be null.
#pragma once

#include <xmmintrin.h>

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
    double a[3], e1[3], e2[3], n[3];
    double uu, vv, uv, denominator;
    bool bDegenerate;
};
void PrepareSegmentTriangleD(const double a[3], const double b[3], const double c[3], SegmentTriangleD* out);
bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], const SegmentTriangleD& triangle,
                               double point[3], double* t);
// The same test in two halves, for many segments sharing ends: the signed distance of a
// point from the triangle's plane as the test computes it, and the test given the two
// ends' distances. A segment whose ends do not straddle the plane misses.
inline double PlaneDistanceD(const SegmentTriangleD& triangle, const double p[3]) {
    return (p[0] - triangle.a[0]) * triangle.n[0] + (p[1] - triangle.a[1]) * triangle.n[1] +
           (p[2] - triangle.a[2]) * triangle.n[2];
}
template <typename T> inline bool EndsStraddlePlane(T d0, T d1) { return d1 * -d0 > 0; }
bool IntersectSegmentTriangleD(const double p0[3], const double p1[3], double d0, double d1,
                               const SegmentTriangleD& triangle, double point[3], double* t);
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
