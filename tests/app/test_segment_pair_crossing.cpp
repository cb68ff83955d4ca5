// Two straddling segments tested at once against a prepared triangle answer as two tests of
// one segment each, bit for bit: the same verdicts and, for a crossing, the same point.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "app/Geometry.h"

namespace {

struct Segment {
    double p0[3], p1[3];
};

// One segment's answer the long way; the point only for a crossing.
bool OneAtATime(const Segment& s, const SegmentTriangleD& triangle, double point[3]) {
    return StraddlingSegmentCrossesD(s.p0, s.p1, PlaneDistanceD(triangle, s.p0), triangle, point, nullptr);
}

void ExpectPairAgrees(const Segment& a, const Segment& b, const SegmentTriangleD& triangle) {
    __m128d q[3];
    const int both = StraddlingSegmentsCrossD(a.p0, a.p1, PlaneDistanceD(triangle, a.p0), b.p0, b.p1,
                                              PlaneDistanceD(triangle, b.p0), triangle, q);
    double lanes[2][3];
    for (int k = 0; k < 3; ++k) _mm_storel_pd(&lanes[0][k], q[k]), _mm_storeh_pd(&lanes[1][k], q[k]);
    const Segment* segments[2] = {&a, &b};
    for (int lane = 0; lane < 2; ++lane) {
        double point[3];
        const bool hit = OneAtATime(*segments[lane], triangle, point);
        ASSERT_EQ(hit, (both >> lane & 1) != 0) << "lane " << lane;
        if (!hit) continue;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(point[k]), std::bit_cast<std::uint64_t>(lanes[lane][k]))
                << "lane " << lane << " coordinate " << k;
    }
}

SegmentTriangleD Prepared(const double a[3], const double b[3], const double c[3]) {
    SegmentTriangleD triangle;
    PrepareSegmentTriangleD(a, b, c, &triangle);
    return triangle;
}

} // namespace

// Every case against every other, in both lanes: hits, misses on each side of each bound of
// the inside test, ends on the plane, a segment parallel to it, segments whose ends do not
// straddle it (the parameter leaves [0, 1]), and values that are not numbers or not finite.
TEST(SegmentPairCrossing, AgreesWithOneAtATimeOnEveryKindOfCase) {
    constexpr double kInf = std::numeric_limits<double>::infinity(),
                     kNaN = std::numeric_limits<double>::quiet_NaN();
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 10, 0};
    const double justOff = std::nextafter(0.0, -1.0), justPast = std::nextafter(10.0, 11.0);
    const Segment cases[] = {
        {{2, 2, -1}, {2, 2, 3}},               // through the inside
        {{0, 0, -1}, {0, 0, 1}},               // through a corner
        {{5, 0, -1}, {5, 0, 1}},               // through an edge (r = 0)
        {{5, justOff, -1}, {5, justOff, 1}},   // an ulp outside that edge
        {{0, 5, -1}, {0, 5, 1}},               // through the other edge (s = 0)
        {{5, 5, -1}, {5, 5, 1}},               // through the long edge (s + r = 1)
        {{5.000001, 5, -1}, {5.000001, 5, 1}}, // just beyond it
        {{justPast, 0, -1}, {justPast, 0, 1}}, // just beyond a corner
        {{8, 8, -1}, {8, 8, 3}},               // the plane crossed outside
        {{-3, 1, -2}, {9, 3, 2}},              // slanted
        {{2, 2, 1}, {2, 2, 5}},                // both ends on one side: the parameter is negative
        {{2, 2, -5}, {2, 2, -1}},              // the same from below: the parameter is beyond 1
        {{2, 2, -1}, {2, 2, 0}},               // ending on the plane: the parameter is 1
        {{2, 2, 0}, {2, 2, 3}},                // starting on it: the parameter is -0
        {{2, 2, 0}, {2, 2, -3}},               // the same downwards: +0
        {{-1, 2, 1e-12}, {5, 2, -1e-12}},      // nearly in the plane: too parallel
        {{-1, 2, 0}, {5, 2, 0}},               // in the plane
        {{2, 2, -1e300}, {2, 2, 1e300}},       // huge ends
        {{2e-300, 2e-300, -1e-300}, {2e-300, 2e-300, 3e-300}}, // tiny ones
        {{2, 2, -kInf}, {2, 2, 3}},                            // an end not finite
        {{kNaN, 2, -1}, {2, 2, 3}},                            // an end not a number
    };
    for (const SegmentTriangleD& triangle : {Prepared(a, b, c), Prepared(c, b, a)}) {
        for (const Segment& first : cases)
            for (const Segment& second : cases) {
                ExpectPairAgrees(first, second, triangle);
                if (HasFailure())
                    FAIL() << "segments from (" << first.p0[0] << ", " << first.p0[1] << ", " << first.p0[2]
                           << ") and (" << second.p0[0] << ", " << second.p0[1] << ", " << second.p0[2]
                           << ")";
            }
    }
}

// A zero denominator (an impossible triangle for the prepared test's own set-up) refuses both.
TEST(SegmentPairCrossing, AZeroDenominatorRefusesBoth) {
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 10, 0};
    SegmentTriangleD flat = Prepared(a, b, c);
    const Segment inside{{2, 2, -1}, {2, 2, 3}}, corner{{0, 0, -1}, {0, 0, 1}};
    for (const double zero : {0.0, -0.0}) {
        flat.denominator = zero;
        ExpectPairAgrees(inside, corner, flat);
    }
}

// Random world-sized triangles, each crossed by two random straddling segments.
TEST(SegmentPairCrossing, AgreesBitForBitOnRandomWorldSizedCases) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0), offset(-40.0, 40.0);
    int hits = 0, misses = 0;
    for (int i = 0; i < 20000; ++i) {
        double a[3], b[3], c[3];
        Segment s[2];
        for (int k = 0; k < 3; ++k) {
            a[k] = coordinate(random);
            b[k] = a[k] + offset(random);
            c[k] = a[k] + offset(random);
            for (Segment& segment : s)
                segment.p0[k] = a[k] + offset(random), segment.p1[k] = a[k] + offset(random);
        }
        const SegmentTriangleD triangle = Prepared(a, b, c);
        if (triangle.bDegenerate) continue;
        ExpectPairAgrees(s[0], s[1], triangle);
        if (HasFailure()) FAIL() << "case " << i;
        for (const Segment& segment : s) {
            double point[3];
            const bool hit = OneAtATime(segment, triangle, point);
            hits += hit;
            misses += !hit && EndsStraddlePlane(PlaneDistanceD(triangle, segment.p0),
                                                PlaneDistanceD(triangle, segment.p1));
        }
    }
    EXPECT_GT(hits, 1000) << "the sweep must reach crossings";
    EXPECT_GT(misses, 1000) << "and straddling misses";
}
