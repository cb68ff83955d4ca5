// The prepared double-precision segment-triangle test, whole or given the ends' plane
// distances, answers as the one-shot test does, bit for bit: the same verdict, the same
// parameter and the same crossing point; a prepared triangle whose denominator is zero refuses
// every segment, as the inside test's early answer does.
#include <bit>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "app/Geometry.h"

namespace {

struct Answer {
    bool hit;
    double point[3];
    double t;
};

// Outputs start from a marker so that "not written" compares too.
Answer OneShot(const double p0[3], const double p1[3], const double a[3], const double b[3], const double c[3]) {
    Answer r{false, {-7, -7, -7}, -7};
    r.hit = IntersectSegmentTriangleD(p0, p1, a, b, c, r.point, &r.t);
    return r;
}

Answer Prepared(const double p0[3], const double p1[3], const SegmentTriangleD& triangle) {
    Answer r{false, {-7, -7, -7}, -7};
    r.hit = IntersectSegmentTriangleD(p0, p1, triangle, r.point, &r.t);
    return r;
}

// The test in halves; the straddle check alone must never reject a crossing.
Answer FromDistances(const double p0[3], const double p1[3], const SegmentTriangleD& triangle) {
    Answer r{false, {-7, -7, -7}, -7};
    const double d0 = PlaneDistanceD(triangle, p0), d1 = PlaneDistanceD(triangle, p1);
    r.hit = IntersectSegmentTriangleD(p0, p1, d0, d1, triangle, r.point, &r.t);
    EXPECT_TRUE(EndsStraddlePlane(d0, d1) || !r.hit);
    if (!EndsStraddlePlane(d0, d1)) {
        EXPECT_EQ(r.t, -7) << "rejected before the parameter";
    }
    return r;
}

void ExpectSameBits(const Answer& expected, const Answer& actual) {
    EXPECT_EQ(expected.hit, actual.hit);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expected.t), std::bit_cast<std::uint64_t>(actual.t));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(expected.point[k]), std::bit_cast<std::uint64_t>(actual.point[k]));
}

// Both prepared forms against the one-shot answer.
void ExpectPreparedFormsAgree(const Answer& expected, const double p0[3], const double p1[3],
                              const SegmentTriangleD& triangle) {
    ExpectSameBits(expected, Prepared(p0, p1, triangle));
    ExpectSameBits(expected, FromDistances(p0, p1, triangle));
}

} // namespace

TEST(PreparedSegmentTriangle, AgreesWithTheOneShotTestOnEveryKindOfCase) {
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 10, 0};
    const struct {
        const char* name;
        double p0[3], p1[3];
        bool hit;
    } cases[] = {
        {"through the inside", {2, 2, -1}, {2, 2, 3}, true},
        {"through a corner", {0, 0, -1}, {0, 0, 1}, true},
        {"through an edge", {5, 0, -1}, {5, 0, 1}, true},
        {"plane crossed outside: t and point written", {8, 8, -1}, {8, 8, 3}, false},
        {"both ends on one side", {2, 2, 1}, {2, 2, 5}, false},
        {"ending on the plane", {2, 2, -1}, {2, 2, 0}, false},
        {"in the plane", {-1, 2, 0}, {5, 2, 0}, false},
        {"slanted", {-3, 1, -2}, {9, 3, 2}, true},
    };
    SegmentTriangleD triangle;
    PrepareSegmentTriangleD(a, b, c, &triangle);
    EXPECT_FALSE(triangle.bDegenerate);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Answer expected = OneShot(k.p0, k.p1, a, b, c);
        EXPECT_EQ(expected.hit, k.hit);
        ExpectPreparedFormsAgree(expected, k.p0, k.p1, triangle);
    }

    const double sliver[3] = {20, 0.0005, 0}; // normal within 0.01 on every axis: never crossed
    PrepareSegmentTriangleD(a, b, sliver, &triangle);
    EXPECT_TRUE(triangle.bDegenerate);
    const double p0[3] = {5, 0, -1}, p1[3] = {5, 0, 1};
    ExpectPreparedFormsAgree(OneShot(p0, p1, a, b, sliver), p0, p1, triangle);
}

TEST(PreparedSegmentTriangle, AgreesBitForBitOnRandomWorldSizedCases) {
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0), offset(-40.0, 40.0);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        double a[3], b[3], c[3], p0[3], p1[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = coordinate(random);
            b[k] = a[k] + offset(random);
            c[k] = a[k] + offset(random);
            p0[k] = a[k] + offset(random);
            p1[k] = a[k] + offset(random);
        }
        SegmentTriangleD triangle;
        PrepareSegmentTriangleD(a, b, c, &triangle);
        const Answer expected = OneShot(p0, p1, a, b, c);
        hits += expected.hit;
        ExpectPreparedFormsAgree(expected, p0, p1, triangle);
        if (HasFailure()) FAIL() << "case " << i;
    }
    EXPECT_GT(hits, 100) << "the sweep must reach the inside test";
}

// Given the ends' distances, a denominator of zero (of either sign) refuses every segment, having
// written the parameter and the point as for any denominator.
TEST(PreparedSegmentTriangle, AZeroDenominatorRefusesEverySegment) {
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 10, 0};
    const struct {
        const char* name;
        double p0[3], p1[3];
    } segments[] = {
        {"through the inside", {2, 2, -1}, {2, 2, 3}},
        {"through a corner", {0, 0, -1}, {0, 0, 1}},
        {"through an edge", {5, 0, -1}, {5, 0, 1}},
        {"slanted, backwards", {9, 3, 2}, {-3, 1, -2}},
        {"outside the triangle", {8, 8, -1}, {8, 8, 3}},
    };
    SegmentTriangleD prepared;
    PrepareSegmentTriangleD(a, b, c, &prepared);
    for (const auto& s : segments) {
        SCOPED_TRACE(s.name);
        Answer expected = FromDistances(s.p0, s.p1, prepared);
        expected.hit = false;
        for (const double zero : {0.0, -0.0}) {
            SegmentTriangleD flat = prepared;
            flat.denominator = zero;
            ExpectSameBits(expected, FromDistances(s.p0, s.p1, flat));
        }
    }
    EXPECT_TRUE(FromDistances(segments[0].p0, segments[0].p1, prepared).hit);
}
