// The geometry library: tolerances, bounds and orders of the segment, box and sphere
// tests, and the distance and angle helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/Geometry.h"
#include "support/MathExpect.h"

namespace {

using qvtest::ExpectVec;
using qvtest::kEps;
using qvtest::kPi;

// Returns a copy of v moved by m, using the library's own TransformCoord, so the box and rotation
// tests below also rest on that function.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    TransformCoord(&out, &v, &m);
    return out;
}

} // namespace

// Triangle (0,0,0), (1,0,0), (0,1,0) with normal +z, unless marked tiny (legs 0.05).
TEST(Geometry, SegmentTriangleFamilyOnATableOfCases) {
    // The variants differ in their tolerances, hence three expected results per row. The nearly
    // parallel segment changes z by only 0.00008 over its length: too little for the float
    // versions, but above the 1e-8 limit of the double one. The tiny triangle has a cross product
    // of length 0.05 * 0.05 = 0.0025, which all but IntersectSegmentPlane reject as degenerate.
    // Edges and vertices belong to the triangle, but a segment that merely starts on its plane is
    // a miss.
    const struct {
        const char* name;
        D3DXVECTOR3 p0, p1;
        bool tiny;
        bool hit;      // IntersectSegmentTriangle, 2 and Ex
        bool hitD;     // double precision, parallel limit 1e-8
        bool hitPlane; // given normal, no degenerate-triangle test
    } cases[] = {
        {"through the inside", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, false, true, true, true},
        {"from the other side", {0.25f, 0.25f, 3}, {0.25f, 0.25f, -1}, false, true, true, true},
        {"exactly on an edge", {0.5f, 0, -1}, {0.5f, 0, 1}, false, true, true, true},
        {"exactly on a vertex", {1, 0, -1}, {1, 0, 1}, false, true, true, true},
        {"on the long edge", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, false, true, true, true},
        {"beside the long edge", {0.51f, 0.51f, -1}, {0.51f, 0.51f, 1}, false, false, false, false},
        {"ending on the plane", {0.25f, 0.25f, 0}, {0.25f, 0.25f, 1}, false, false, false, false},
        {"lying in the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, false, false, false, false},
        {"both ends on one side", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 2}, false, false, false, false},
        {"nearly parallel to the plane",
         {-1, 0.2f, -0.00004f},
         {1, 0.2f, 0.00004f},
         false,
         false,
         true,
         false},
        {"a tiny triangle never registers", {0.01f, 0.01f, -1}, {0.01f, 0.01f, 1}, true, false, false, true},
    };
    const D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), bTiny(0.05f, 0, 0), cTiny(0, 0.05f, 0), n(0, 0, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const D3DXVECTOR3& b1 = k.tiny ? bTiny : b;
        const D3DXVECTOR3& c1 = k.tiny ? cTiny : c;
        // The three float versions share one expected value: they must agree on every row.
        EXPECT_EQ(IntersectSegmentTriangle(&k.p0, &k.p1, &a, &b1, &c1), k.hit);
        EXPECT_EQ(IntersectSegmentTriangle2(&k.p0, &k.p1, &a, &b1, &c1), k.hit);
        D3DXVECTOR3 point;
        float t = -1;
        EXPECT_EQ(IntersectSegmentTriangleEx(&k.p0, &k.p1, &a, &b1, &c1, &point, &t), k.hit);
        // Widening a float to double is exact, so the double version sees the very same segment
        // and triangle.
        const double p0d[3] = {k.p0.x, k.p0.y, k.p0.z}, p1d[3] = {k.p1.x, k.p1.y, k.p1.z};
        const double ad[3] = {0, 0, 0}, bd[3] = {b1.x, b1.y, b1.z}, cd[3] = {c1.x, c1.y, c1.z};
        double pointD[3], tD = -1;
        EXPECT_EQ(IntersectSegmentTriangleD(p0d, p1d, ad, bd, cd, pointD, &tD), k.hitD);
        EXPECT_EQ(IntersectSegmentPlane(&k.p0, &k.p1, &a, &b1, &c1, &n), k.hitPlane);
        // Position and parameter are compared only where the float versions hit, so the nearly
        // parallel row checks just the returned flag.
        if (k.hit) {
            // The triangle lies in z = 0, so t is the start's height over the whole change in
            // height: from z = 3 to z = -1 it is 3 / 4 = 0.75.
            const float expectedT = k.p0.z / (k.p0.z - k.p1.z);
            EXPECT_NEAR(t, expectedT, kEps);
            ExpectVec(point, k.p0 + (k.p1 - k.p0) * expectedT);
            EXPECT_NEAR(tD, expectedT, 1e-9);
            EXPECT_NEAR(pointD[0], point.x, 1e-6);
        }
    }
}

// The outputs are valid for the plane crossing even when the function returns false, so a caller
// must go by the result and not by a changed t.
TEST(Geometry, SegmentTriangleExWritesItsOutputsBeforeTheInsideTest) {
    const D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const D3DXVECTOR3 p0(2, 2, -1), p1(2, 2, 3); // crosses the plane outside the triangle
    D3DXVECTOR3 point(9, 9, 9);
    float t = -1;
    EXPECT_FALSE(IntersectSegmentTriangleEx(&p0, &p1, &a, &b, &c, &point, &t));
    // From z = -1 to z = 3 the plane is reached after 1 / 4 of the way, at (2, 2, 0), which is
    // outside the triangle.
    EXPECT_FLOAT_EQ(t, 0.25f);
    ExpectVec(point, {2, 2, 0});

    const D3DXVECTOR3 q0(0.2f, 0.2f, 1), q1(0.2f, 0.2f, 2); // one side only: nothing written
    point = D3DXVECTOR3(9, 9, 9), t = -1;
    EXPECT_FALSE(IntersectSegmentTriangleEx(&q0, &q1, &a, &b, &c, &point, &t));
    EXPECT_EQ(t, -1);
    EXPECT_EQ(point, D3DXVECTOR3(9, 9, 9));

    const D3DXVECTOR3 h0(0.2f, 0.2f, -1), h1(0.2f, 0.2f, 1);
    EXPECT_TRUE(IntersectSegmentTriangleEx(&h0, &h1, &a, &b, &c, nullptr, nullptr)); // outputs optional
}

// The box is closed: touching a face counts as a hit for the segment. The corners computed here
// are also what IntersectTriangleBoxEdges takes besides the bounds.
TEST(Geometry, SegmentAndTriangleAgainstAnAxisAlignedBox) {
    const D3DXVECTOR3 lo(0, 0, 0), hi(1, 1, 1);
    const struct {
        const char* name;
        D3DXVECTOR3 p0, p1;
        bool touches;
    } segments[] = {
        {"wholly inside", {0.2f, 0.3f, 0.4f}, {0.6f, 0.7f, 0.8f}, true},
        {"ending exactly on a face", {2, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, true},
        {"sliding along a face plane", {1, -1, 0.5f}, {1, 2, 0.5f}, true},
        {"straight through", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
        {"diagonally through", {-1, -1, -1}, {2, 2, 2}, true},
        {"passing above", {-1, 2, 0.5f}, {2, 2, 0.5f}, false},
        {"cutting past a corner", {-1, 0.5f, 0.5f}, {0.5f, -1, 0.5f}, false},
        {"stopping short", {-3, 0.5f, 0.5f}, {-0.01f, 0.5f, 0.5f}, false},
    };
    for (const auto& s : segments) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(IntersectSegmentBox(&s.p0, &s.p1, &lo, &hi), s.touches);
        // Swapping the ends must not change the answer, which guards against tests that treat the
        // start differently from the end.
        EXPECT_EQ(IntersectSegmentBox(&s.p1, &s.p0, &lo, &hi), s.touches);
    }

    D3DXVECTOR3 corners[8];
    GetBoxEdges(&lo, &hi, corners);
    // The order is fixed: four corners round the low z face, then the same four at high z. Corner
    // i and corner i + 4 therefore differ only in z.
    const D3DXVECTOR3 expectedCorners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expectedCorners[i]) << "corner " << i;

    // Testing the triangle's edges against the box is not enough. In the slicing row the long edge
    // runs along x + y = 4 while the box reaches only x + y = 2, so no edge touches it, yet the
    // triangle cuts it at z = 0.5. The last row is the reverse: the plane cuts the box, but the
    // triangle starts at x = 3.
    const struct {
        const char* name;
        D3DXVECTOR3 a, b, c;
        bool touches;
    } triangles[] = {
        {"an edge through the box", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {0, 5, 5}, true},
        {"slicing the box, every edge outside", {-5, -5, 0.5f}, {9, -5, 0.5f}, {-5, 9, 0.5f}, true},
        {"inside the box", {0.1f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f}, true},
        {"beside the box", {2, 0, 0}, {3, 0, 0}, {2, 1, 1}, false},
        {"its plane crosses the box, not the triangle", {3, 3, 0.5f}, {9, 3, 0.5f}, {3, 9, 0.5f}, false},
    };
    for (const auto& t : triangles) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(IntersectTriangleBox(&t.a, &t.b, &t.c, &lo, &hi), t.touches);
        EXPECT_EQ(IntersectTriangleBoxEdges(&t.a, &t.b, &t.c, &lo, &hi, corners), t.touches);
    }
}

TEST(Geometry, EdgeAgainstARotatedBox) {
    // The box -1..1 turned by 45 degrees about y and moved to (10, 0, 0): its corners
    // along x and z lie sqrt(2) from the centre.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, kPi / 4);
    // Vectors are rows here, so the fourth row holds the translation. Setting it after the
    // rotation turns the box about its own centre and then moves it.
    turn._41 = 10;
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    D3DXVECTOR3 corners[8];
    GetBoxEdges(&lo, &hi, corners);
    // IntersectEdgeBoxFaces gets no bounds, only the corners, so the turned box is described by
    // moving each corner and keeping the order GetBoxEdges gave them.
    for (D3DXVECTOR3& corner : corners) corner = Apply(turn, corner);
    // Seen along y the box is a diamond round x = 10 that begins at 10 - 1.414 = 8.586. The
    // segment at x = 8.4 passes before that corner. At x = 8.7 the diamond is 0.114 wide to either
    // side, so a segment from z = -0.3 to 0.3 goes through it. The last row, at x = 9.2 and z =
    // -1, is inside the bounds of the unturned box but 0.8 + 1 = 1.8 exceeds 1.414, so it misses
    // the turned one.
    const struct {
        const char* name;
        D3DXVECTOR3 p0, p1;
        bool touches;
    } cases[] = {
        {"both ends beyond one face", {10, 3, -5}, {10, 3, 5}, false},
        {"one end inside", {10, 0, 0}, {20, 0, 0}, true},
        {"one end on a face", {10, 1, 0}, {10, 5, 0}, true},
        {"through two faces", {5, 0.5f, 0}, {15, 0.5f, 0}, true},
        {"past a corner, the ends beyond two different faces", {8.4f, 0, -1}, {8.4f, 0, 1}, false},
        {"just inside a corner, the ends beyond two different faces",
         {8.7f, 0, -0.3f},
         {8.7f, 0, 0.3f},
         true},
        {"where the unturned box would be", {9.2f, 0, -1}, {9.2f, 0.5f, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectEdgeBoxFaces(&c.p0, &c.p1, corners), c.touches);
    }
}

TEST(Geometry, PointAndSegmentDistances) {
    // The short segment has a squared length of 0.0009, below 0.0316 squared, or about 0.001. It
    // counts as a point at its start, even though the tested point lies straight beside its end.
    const D3DXVECTOR3 s0(0, 0, 0), s1(1, 0, 0), shortEnd(0.03f, 0, 0);
    const struct {
        const char* name;
        D3DXVECTOR3 p;
        // A reference, so the rows point at s1 and shortEnd above, which must outlive the table.
        const D3DXVECTOR3& end;
        float distance;
        D3DXVECTOR3 closest;
    } points[] = {
        {"beside the middle", {0.5f, 1, 0}, s1, 1, {0.5f, 0, 0}},
        {"before the start", {-3, 4, 0}, s1, 5, s0},
        {"beyond the end", {1, 0, -2}, s1, 2, s1},
        {"segment shorter than 0.0316 counts as its start",
         {0.03f, 1, 0},
         shortEnd,
         std::sqrt(1 + 0.03f * 0.03f),
         s0},
    };
    for (const auto& k : points) {
        SCOPED_TRACE(k.name);
        D3DXVECTOR3 closest;
        EXPECT_NEAR(DistancePointSegment(&k.p, &s0, &k.end, &closest), k.distance, kEps);
        ExpectVec(closest, k.closest);
        // The closest point is optional; leaving it out must not change the distance.
        EXPECT_NEAR(DistancePointSegment(&k.p, &s0, &k.end, nullptr), k.distance, kEps);
    }

    // DistanceSegmentSegment returns the squared distance, unlike DistancePointSegment. For the
    // two-ends row the points are (1, 0, 0) and (2, 1, 1), which gives 1 + 1 + 1 = 3. Parallel
    // overlapping segments have many closest pairs, and the table fixes which one is reported: in
    // the opposite row s = 1 and t = 0.5 both lie at x = 2. A segment of zero length reports
    // parameter 0.
    const struct {
        const char* name;
        D3DXVECTOR3 p0, p1, q0, q1;
        float squared, s, t;
    } pairs[] = {
        {"parallel unit segments one unit apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 1, 0, 0},
        {"parallel, opposite, overlapping", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}, 1, 1, 0.5f},
        {"crossing at different heights", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 1, 0.5f, 0.5f},
        {"closest at an end of the first", {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {2, 1, 1}, 2, 1, 0.5f},
        {"closest at two ends", {0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 2, 1}, 3, 1, 0},
        {"first segment of zero length", {0.5f, 1, 0}, {0.5f, 1, 0}, {0, 0, 0}, {1, 0, 0}, 1, 0, 0.5f},
        {"second segment of zero length", {0, 0, 0}, {1, 0, 0}, {0.25f, 2, 0}, {0.25f, 2, 0}, 4, 0.25f, 0},
        {"both of zero length", {1, 1, 1}, {1, 1, 1}, {1, 3, 1}, {1, 3, 1}, 4, 0, 0},
    };
    for (const auto& k : pairs) {
        SCOPED_TRACE(k.name);
        float s = -1, t = -1;
        const float squared = DistanceSegmentSegment(&k.p0, &k.p1, &k.q0, &k.q1, &s, &t);
        EXPECT_NEAR(squared, k.squared, 1e-4f);
        EXPECT_NEAR(s, k.s, kEps);
        EXPECT_NEAR(t, k.t, kEps);
    }
}

// Every region of the parameter square: the result must be the true minimum, and s and
// t must point at it.
TEST(Geometry, SegmentSegmentDistanceIsTheMinimumForRandomPairs) {
    // A fixed seed repeats the same pairs on every run, so a failing pair number can be looked at
    // again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    auto point = [&] { return D3DXVECTOR3(coordinate(random), coordinate(random), coordinate(random)); };
    for (int pair = 0; pair < 200; ++pair) {
        // Each tenth pair gets a second segment with the same direction and length as the first.
        // Random ends would hardly ever be parallel, and that case has no single solution for s
        // and t.
        const D3DXVECTOR3 p0 = point(), p1 = point(), q0 = point(), q1 = pair % 10 ? point() : q0 + (p1 - p0);
        float s, t;
        const float squared = DistanceSegmentSegment(&p0, &p1, &q0, &q1, &s, &t);
        ASSERT_GE(s, 0.0f);
        ASSERT_LE(s, 1.0f);
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        // Rebuilds both points from s and t, so a right distance with wrong parameters fails here.
        const D3DXVECTOR3 gap = (p0 + (p1 - p0) * s) - (q0 + (q1 - q0) * t);
        EXPECT_NEAR(D3DXVec3LengthSq(&gap), squared, 1e-3f);
        float best = 1e30f;
        // The grid has 101 x 101 points in steps of 0.01. Its best value can only be at or above
        // the true minimum, so the function may not come out higher than it.
        for (int i = 0; i <= 100; ++i)
            for (int j = 0; j <= 100; ++j) {
                const D3DXVECTOR3 g = (p0 + (p1 - p0) * (i / 100.0f)) - (q0 + (q1 - q0) * (j / 100.0f));
                best = std::min(best, D3DXVec3LengthSq(&g));
            }
        // Reached by (s, t), so no smaller than the true minimum; and no worse than a grid.
        EXPECT_LE(squared, best + 1e-4f) << "pair " << pair;
    }
}

TEST(Geometry, SegmentAgainstASphere) {
    const D3DXVECTOR3 centre(0, 0, 0);
    // IntersectSegmentSphere asks whether the segment comes within the radius, with an equal
    // distance included. IntersectSegmentSphereAt asks where the surface is crossed, so a segment
    // wholly inside or a tangent is within but does not cross.
    const struct {
        const char* name;
        D3DXVECTOR3 p0, p1;
        float radius;
        bool within;
        bool crosses;
        float t;
    } cases[] = {
        {"from the centre outwards", {0, 0, 0}, {2, 0, 0}, 1, true, true, 0.5f},
        {"entering from outside", {-3, 0, 0}, {1, 0, 0}, 1, true, true, 0.5f},
        {"wholly inside: the exit lies beyond the end", {-0.1f, 0, 0}, {0.1f, 0, 0}, 1, true, false, 0},
        {"tangent: within but not crossing", {-2, 1, 0}, {2, 1, 0}, 1, true, false, 0},
        {"passing by", {-2, 1.5f, 0}, {2, 1.5f, 0}, 1, false, false, 0},
        {"stopping short", {-5, 0, 0}, {-2, 0, 0}, 1, false, false, 0},
        {"zero length inside", {0.5f, 0, 0}, {0.5f, 0, 0}, 1, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectSegmentSphere(&c.p0, &c.p1, &centre, c.radius), c.within);
        float t = -1;
        EXPECT_EQ(IntersectSegmentSphereAt(&c.p0, &c.p1, &centre, c.radius, &t), c.crosses);
        // t has a meaning only for a crossing. From x = -3 to x = 1 the surface is met at x = -1,
        // after 2 of 4 units, so t is 0.5; the first crossing is the one reported.
        if (c.crosses) {
            EXPECT_NEAR(t, c.t, kEps);
        }
    }
}

TEST(Geometry, PerpendicularsAndRotationsBetweenVectors) {
    // Vectors along an axis, with equal parts, with a zero part and very short ones: a
    // perpendicular made from a fixed helper axis would collapse to zero for one of the axis rows.
    const D3DXVECTOR3 vectors[] = {{-1, 0, 0}, {1, 2, 3},     {0, 0, -5},
                                   {3, 3, 3},  {0, -2, 0.5f}, {1e-3f, 0, 0}};
    for (const D3DXVECTOR3& v : vectors) {
        D3DXVECTOR3 p;
        PerpendicularVector(&p, &v);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(D3DXVec3Dot(&p, &v), 0.0f, 1e-5f);
        // Only a length above 0 is asked for; the result need not be a unit vector.
        EXPECT_GT(D3DXVec3Length(&p), 0.0f);
    }
    D3DXVECTOR3 p(1, 2, 3);
    PerpendicularVector(&p, &p); // aliased
    // The input has been overwritten by now, so the dot product with (1, 2, 3) is written out.
    EXPECT_NEAR(p.x + 2 * p.y + 3 * p.z, 0.0f, 1e-5f);
    const D3DXVECTOR3 zero;
    PerpendicularVector(&p, &zero);
    EXPECT_EQ(p, zero); // no NaN

    const struct {
        const char* name;
        D3DXVECTOR3 a, b;
        float angle;
        bool turnsOnto; // the matrix turns a's direction onto b's
    } cases[] = {
        {"quarter turn", {2, 0, 0}, {0, 3, 0}, kPi / 2, true},
        {"opposite vectors turn by pi", {1, 0, 0}, {-1, 0, 0}, kPi, true},
        {"a vector and itself turn by 0", {0, 0, 4}, {0, 0, 4}, 0, true},
        // The axis (a x b = 0) is replaced by a perpendicular of +x: the angle is right,
        // the turn about that axis is not towards b.
        {"a zero start counts as +x", {0, 0, 0}, {0, 0, -1}, kPi / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        D3DXVECTOR3 axis;
        float angle = -1;
        RotationBetweenVectors(&c.a, &c.b, &m, &axis, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-3f);
        // A zero vector has no direction to normalise, so the +x that the function uses in its
        // place is put in here too.
        D3DXVECTOR3 unitA = c.a == D3DXVECTOR3() ? D3DXVECTOR3(1, 0, 0) : c.a, unitB = c.b;
        D3DXVec3Normalize(&unitA, &unitA);
        D3DXVec3Normalize(&unitB, &unitB);
        // The matrix only turns and does not scale: (2, 0, 0) and (0, 3, 0) differ in length, so
        // the directions are compared.
        if (c.turnsOnto) ExpectVec(Apply(m, unitA), unitB, 1e-3f);
        EXPECT_NEAR(D3DXVec3Dot(&axis, &unitA), 0.0f, 1e-5f); // the axis is perpendicular to a
        // Each output may be null; this call passes by returning.
        RotationBetweenVectors(&c.a, &c.b, nullptr, nullptr, nullptr);
    }
    // The axis is the cross product of the given vectors, not normalised.
    D3DXVECTOR3 axis;
    const D3DXVECTOR3 a(2, 0, 0), b(0, 3, 0);
    RotationBetweenVectors(&a, &b, nullptr, &axis, nullptr);
    // (2, 0, 0) x (0, 3, 0) is (0, 0, 6). A caller that needs a unit axis has to normalise it.
    EXPECT_EQ(axis, D3DXVECTOR3(0, 0, 6));
}

TEST(Geometry, TransformCoordDoesNotDivideByW) {
    D3DXMATRIX m;
    // With a quarter turn of view and aspect 1, x and y keep their scale, and z becomes z * 100 /
    // 99 - 100 / 99. The w of this point would be 10, so a division would turn the expected x of 3
    // into 0.3.
    D3DXMatrixPerspectiveFovLH(&m, kPi / 2, 1, 1, 100);
    // Moves x by 1, so the test also sees that the fourth row is added.
    m._41 = 1;
    D3DXVECTOR3 v(2, 3, 10);
    TransformCoord(&v, &v, &m); // aliased
    ExpectVec(v, {2 + 1, 3, 10 * 100 / 99.0f - 100 / 99.0f}, 1e-4f);
}

// Each column sums x m1j + y m2j + z m3j + m4j in that order: 1e8 + 1 rounds back to 1e8,
// so another order gives another float.
TEST(Geometry, TransformCoordSumsEachColumnInRowOrder) {
    D3DXMATRIX m;
    // In the first column 1e8 + 1 stays 1e8, subtracting 1e8 leaves 0 and adding 0.5 gives 0.5,
    // where exact arithmetic gives 1.5. In the third, 2 is lost against 1e8 and the result is 0
    // instead of 2.
    const float rows[4][3] = {{1e8f, 1, 1}, {1, 1e8f, 1}, {-1e8f, -1e8f, 1e8f}, {0.5f, 0.5f, -1e8f}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(1, 1, 1);
    TransformCoord(&out, &in, &m);
    // Compared exactly, since a tolerance would hide the rounding the test is about.
    EXPECT_EQ(out, D3DXVECTOR3(0.5f, 0.5f, 0.0f));
}

TEST(Geometry, MatrixAnglesLieInZeroToTwoPi) {
    D3DXMATRIX identity, m;
    D3DXMatrixIdentity(&identity);
    const struct {
        const char* name;
        // Held by value: the D3DX functions return the address of the shared scratch matrix m, and
        // every row copies it before the next row overwrites it.
        D3DXMATRIX m;
        float x, y, z;
    } cases[] = {
        {"identity", identity, 0, 0, 0},
        {"a turn of -pi/2 about y", *D3DXMatrixRotationY(&m, -kPi / 2), 0, 3 * kPi / 2, 0},
        {"pitch 0.5", *D3DXMatrixRotationX(&m, 0.5f), 0.5f, 0, 0},
        {"roll -0.3", *D3DXMatrixRotationZ(&m, -0.3f), 0, 0, 2 * kPi - 0.3f},
        {"yaw, pitch and roll together", *D3DXMatrixRotationYawPitchRoll(&m, 1.0f, 0.4f, 2.0f), 0.4f, 1.0f,
         2.0f},
        {"beyond a half turn", *D3DXMatrixRotationYawPitchRoll(&m, 4.0f, 0, 3.5f), 0, 4.0f, 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float x = -1, y = -1, z = -1;
        // The outputs come as x, y, z, that is pitch, yaw, roll, while
        // D3DXMatrixRotationYawPitchRoll takes yaw first. So the row built from 1.0, 0.4, 2.0
        // expects 0.4, 1.0, 2.0. Negative turns come back with a full turn added: -pi / 2 as 3 pi
        // / 2.
        MatrixToYawPitchRoll(&c.m, &x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-4f);
        EXPECT_NEAR(y, c.y, 1e-4f);
        EXPECT_NEAR(z, c.z, 1e-4f);
    }
}
