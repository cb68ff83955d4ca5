// A box grown point by point has the bounds std::min and std::max give, bit for bit; the sweep
// of one box against a set answers for every box of the set as the one-by-one overlap test
// does, in order: touching faces, signed zeros, unordered values, odd counts; and the lists
// kept for a box asked again are the sweep's; a segment may meet a box as the slab walk one
// axis at a time answers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "physics/RigidBodyBoxes.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The indices the one-by-one test picks, in order.
std::vector<DWORD> OneByOne(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count) {
    std::vector<DWORD> picked;
    for (DWORD i = 0; i < count; ++i) {
        const double lo[3] = {set.lo[0][i], set.lo[1][i], set.lo[2][i]};
        const double hi[3] = {set.hi[0][i], set.hi[1][i], set.hi[2][i]};
        if (BoxesOverlap(b.lo, b.hi, lo, hi)) picked.push_back(i);
    }
    return picked;
}

std::vector<DWORD> Swept(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count) {
    std::vector<DWORD> out(RIGID_BODY_MAX_TRIANGLES);
    out.resize(BoxesMeeting(set, b, count, out.data()));
    return out;
}

// The box of the points grown one by one with std::min and std::max.
RigidBodyBox GrownOneByOne(const std::vector<const double*>& points) {
    RigidBodyBox b;
    std::copy(points[0], points[0] + 3, b.lo);
    std::copy(points[0], points[0] + 3, b.hi);
    for (const double* p : points)
        for (int a = 0; a < 3; ++a) b.lo[a] = std::min(b.lo[a], p[a]), b.hi[a] = std::max(b.hi[a], p[a]);
    return b;
}

} // namespace

// Every ordered triple of points whose coordinates mix signed zeros, equal values, infinities,
// values that are not numbers and plain ones: the bits of every bound agree.
TEST(RigidBodyGrowingBox, BoundsAsStdMinAndMax) {
    const double values[] = {0.0, -0.0, 1.5, -2.0, kInf, -kInf, kNaN, 1.5};
    std::mt19937_64 random(5);
    std::vector<std::vector<double>> points;
    for (int i = 0; i < 60; ++i) {
        std::vector<double> p(3);
        for (double& v : p) v = values[random() % std::size(values)];
        points.push_back(p);
    }
    for (const auto& p : points)
        for (const auto& q : points)
            for (const auto& r : points) {
                const RigidBodyBox grown = GrowingBox(p.data()).Grow(q.data()).Grow(r.data()).Stored();
                const RigidBodyBox expected = GrownOneByOne({p.data(), q.data(), r.data()});
                ASSERT_EQ(std::memcmp(&grown, &expected, sizeof grown), 0)
                    << p[0] << " " << p[1] << " " << p[2] << " / " << q[0] << " " << q[1] << " " << q[2] << " / "
                    << r[0] << " " << r[1] << " " << r[2];
                const RigidBodyBox regrown = GrowingBox(GrownOneByOne({p.data(), q.data()})).Grow(r.data()).Stored();
                ASSERT_EQ(std::memcmp(&regrown, &expected, sizeof regrown), 0);
            }
}

TEST(RigidBodyBoxSweep, PicksWhatTheOneByOneTestPicks) {
    const RigidBodyBox query{{0, 0, 0}, {10, 10, 10}};
    const struct {
        const char* name;
        RigidBodyBox box;
        bool meets;
    } cases[] = {
        {"inside", {{2, 2, 2}, {3, 3, 3}}, true},
        {"around", {{-5, -5, -5}, {15, 15, 15}}, true},
        {"touching the top face", {{2, 10, 2}, {3, 12, 3}}, true},
        {"touching below at minus zero", {{2, -4, 2}, {3, -0.0, 3}}, true},
        {"just above", {{2, std::nextafter(10.0, 11.0), 2}, {3, 12, 3}}, false},
        {"beside on x", {{11, 2, 2}, {12, 3, 3}}, false},
        {"beside on z", {{2, 2, -3}, {3, 3, -1}}, false},
        {"unordered corner", {{kNaN, 2, 2}, {3, 3, 3}}, true},
        {"unordered and beside", {{kNaN, 20, 2}, {3, 30, 3}}, false},
        {"unordered on z", {{2, 2, 2}, {3, 3, kNaN}}, true},
        {"unordered on z and beside on y", {{2, -9, kNaN}, {3, -8, 3}}, false},
        {"touching the near z face", {{2, 2, -1}, {3, 3, 0}}, true},
        {"touching the far z face", {{2, 2, 10}, {3, 3, 12}}, true},
        {"just before on z", {{2, 2, -1}, {3, 3, std::nextafter(0.0, -1.0)}}, false},
        {"infinite", {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, true},
        {"turned inside out", {{3, 3, 3}, {2, 2, 2}}, true},
    };
    RigidBodyBoxSet set;
    const DWORD count = DWORD(std::size(cases));
    for (DWORD i = 0; i < count; ++i) set.Set(i, cases[i].box.lo, cases[i].box.hi);
    std::vector<DWORD> expected;
    for (DWORD i = 0; i < count; ++i)
        if (cases[i].meets) expected.push_back(i);
    EXPECT_EQ(OneByOne(set, query, count), expected);
    for (DWORD n = 0; n <= count; ++n) { // every length, odd ones end on a single box
        SCOPED_TRACE(n);
        EXPECT_EQ(Swept(set, query, n), OneByOne(set, query, n));
    }
    const RigidBodyBox unordered{{kNaN, 0, 0}, {10, 10, kNaN}};
    EXPECT_EQ(Swept(set, unordered, count), OneByOne(set, unordered, count));
}

TEST(RigidBodyBoxSweep, AgreesOnRandomSetsOfEveryFill) {
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> corner(-100.0, 100.0), size(0.0, 60.0);
    std::uniform_int_distribution<int> snap(0, 7); // some faces shared exactly with the query
    RigidBodyBoxSet set;
    for (int round = 0; round < 200; ++round) {
        RigidBodyBox query;
        for (int a = 0; a < 3; ++a) query.lo[a] = corner(random), query.hi[a] = query.lo[a] + size(random);
        const DWORD count = DWORD(random() % RIGID_BODY_MAX_TRIANGLES);
        for (DWORD i = 0; i < count; ++i) {
            RigidBodyBox b;
            for (int a = 0; a < 3; ++a) {
                b.lo[a] = snap(random) == 0 ? query.hi[a] : corner(random);
                b.hi[a] = snap(random) == 0 ? query.lo[a] : b.lo[a] + size(random);
            }
            set.Set(i, b.lo, b.hi);
        }
        ASSERT_EQ(Swept(set, query, count), OneByOne(set, query, count)) << "round " << round;
    }
}

TEST(RigidBodySegmentBox, RefusesOnlySegmentsThatMissTheBox) {
    const RigidBodyBox box{{0, 0, 0}, {10, 10, 10}};
    const struct {
        const char* name;
        double p0[3], p1[3];
        bool may;
    } cases[] = {
        {"through, forwards", {-5, 5, 5}, {15, 5, 5}, true},
        {"through, backwards", {15, 5, 5}, {-5, 5, 5}, true},
        {"along a face", {-5, 10, 5}, {15, 10, 5}, true},
        {"diagonal through a corner region", {-5, -5, 0}, {15, 15, 10}, true},
        {"inside", {2, 2, 2}, {3, 3, 3}, true},
        {"ending at the face", {-5, 5, 5}, {0, 5, 5}, true},
        {"stopping short", {-5, 5, 5}, {-1, 5, 5}, false},
        {"starting beyond, backwards", {15, 5, 5}, {11, 5, 5}, false},
        {"parallel outside", {-5, 11, 5}, {15, 11, 5}, false},
        {"diagonal passing the low corner", {-6, 5, 5}, {5, -6, 5}, false},
        {"diagonal passing the low corner, backwards", {5, -6, 5}, {-6, 5, 5}, false},
        {"diagonal passing the high corner", {5, 20, 5}, {20, 5, 5}, false},
        {"diagonal cutting the corner", {-5, 6, 5}, {6, -5, 5}, true},
        {"a point inside", {5, 5, 5}, {5, 5, 5}, true},
        {"a point outside", {5, 5, 11}, {5, 5, 11}, false},
        {"unordered end", {kNaN, 5, 5}, {5, 5, 5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(SegmentMayMeetBox(c.p0, c.p1, box), c.may) << c.name;
}

namespace {

// The slab walk one axis at a time, leaving as soon as the parts within the slabs so far miss.
bool SlabWalk(const double p0[3], const double p1[3], const RigidBodyBox& b) {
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

} // namespace

// Segments whose coordinates are drawn from the box's bounds, values just beside them, values
// inside and far off, signed zeros, infinities and not-a-number, so that steps of zero (of
// either sign), backward steps, ends on the faces and parts meeting at a single parameter all
// come: each answer is the walk's, for boxes flat, unordered and unbounded too.
TEST(RigidBodySegmentBox, AnswersAsTheSlabWalk) {
    const RigidBodyBox boxes[] = {
        {{0, 0, 0}, {10, 10, 10}},
        {{-3.25, 7, -0.0}, {4.5, 7, 0.0}},
        {{-1e-9, -2, 1e5}, {1e-9, 3, 1e5 + 0.5}},
        {{kNaN, 0, 0}, {1, 1, kNaN}},
        {{-kInf, -1, -kInf}, {kInf, 1, kInf}},
    };
    std::mt19937 random(11);
    for (const RigidBodyBox& box : boxes) {
        std::vector<double> values[3];
        for (int a = 0; a < 3; ++a) {
            for (const double bound : {box.lo[a], box.hi[a]})
                values[a].insert(values[a].end(), {bound, std::nextafter(bound, -kInf), std::nextafter(bound, kInf)});
            values[a].insert(values[a].end(), {0.0, -0.0, 0.5 * (box.lo[a] + box.hi[a]), -20.0, 20.0, 1e6, kInf,
                                               -kInf, kNaN});
        }
        int answers[2] = {};
        for (int i = 0; i < 20000; ++i) {
            double p0[3], p1[3];
            for (int a = 0; a < 3; ++a) {
                std::uniform_int_distribution<std::size_t> pick(0, values[a].size() - 1);
                p0[a] = values[a][pick(random)];
                p1[a] = i % 4 == 0 ? p0[a] : values[a][pick(random)]; // often no step along an axis
            }
            const bool may = SegmentMayMeetBox(p0, p1, box);
            ASSERT_EQ(may, SlabWalk(p0, p1, box)) << p0[0] << "," << p0[1] << "," << p0[2] << " to " << p1[0]
                                                   << "," << p1[1] << "," << p1[2] << " box " << box.lo[0];
            ++answers[may];
        }
        EXPECT_GT(answers[0], 0);
        EXPECT_GT(answers[1], 0);
    }
}

// Queries under a few keys, each box asked again (often under its key, sometimes under another,
// among fewer boxes or moved), with sets that change between clears and lists that overfill the
// kept room: every answer is the sweep's.
TEST(RigidBodyKeptMeetings, AnswersAsTheSweep) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> corner(-100.0, 100.0), size(0.0, 150.0);
    std::uniform_int_distribution<DWORD> key(0, 40);
    static RigidBodyBoxSet set;
    static KeptMeetings kept;
    auto randomBox = [&] {
        RigidBodyBox b;
        for (int a = 0; a < 3; ++a) b.lo[a] = corner(random), b.hi[a] = b.lo[a] + size(random);
        return b;
    };
    DWORD mostListed = 0; // in one round
    for (int round = 0; round < 40; ++round) {
        const DWORD count = DWORD(random() % RIGID_BODY_MAX_TRIANGLES);
        for (DWORD i = 0; i < count; ++i) {
            const RigidBodyBox b = randomBox();
            set.Set(i, b.lo, b.hi);
        }
        kept.Clear();
        std::vector<std::pair<RigidBodyBox, DWORD>> asked;
        DWORD listed = 0;
        for (int q = 0; q < 150; ++q) {
            RigidBodyBox b = randomBox();
            DWORD k = key(random), among = count;
            if (!asked.empty() && random() % 2) {
                std::tie(b, k) = asked[random() % asked.size()];
                if (random() % 4 == 0) k = key(random);
                if (random() % 8 == 0) among = count / 2;
                if (random() % 8 == 0) b.lo[random() % 3] += 1.0;
            }
            asked.emplace_back(b, k);
            DWORD found = 0;
            const DWORD* list = kept.Meeting(set, b, k, among, &found);
            ASSERT_EQ(std::vector<DWORD>(list, list + found), Swept(set, b, among)) << round << " " << q;
            listed += found;
        }
        mostListed = std::max(mostListed, listed);
    }
    EXPECT_GT(mostListed, 16 * RIGID_BODY_MAX_TRIANGLES) << "more than the kept room holds";
}
