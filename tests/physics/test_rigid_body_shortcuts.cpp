// The collision tests' shortcuts against the long way: the particles' box kept by their
// placement, the planes with every particle on one side, the centre's path of no length, the
// world corner met exactly on a body face, the crossing data kept for an unchanged cache, and
// the pose last found crossing-free.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "app/Geometry.h"
#include "physics/RigidBodyBoxes.h"
#include "physics/RigidBodyMath.h"

using namespace qvtest;

namespace {

class CollisionTestShortcutsTest : public CrateOnYardTest {};

// A sliver 2000 units long and a unit wide at its middle, in the plane z = 0.
const std::string kThinWall = OneTriangleMesh("ThinWall", {{-1000, 0, 0}, {1000, 0, 0}, {0, 1, 0}}, "0,2,1");

// A spike 200 units tall and two wide at its top, its point (the last corner) at the origin.
const std::string kSpike = OneTriangleMesh("Spike", {{-1, 200, 0}, {1, 200, 0}, {0, 0, 0}});

// A plate of 1.7 units lying flat, its right angle at the origin.
const std::string kPlate = OneTriangleMesh("Plate", {{0, 0, 0}, {1.7, 0, 0}, {0, 0, 1.7}}, "0,2,1");

// A plate cutting off a corner of a crate centred at its origin: it lies where x + y + z = 44,
// and the corner (16, 16, 16) at 48.
const std::string kCornerPlate =
    OneTriangleMesh("CornerPlate", {{77, -16.5, -16.5}, {-16.5, 77, -16.5}, {-16.5, -16.5, 77}});

// A blade with its first corner inside the crate's upper half and the others far outside:
// its two long edges leave the body through different fans of the edge search.
const rbmath::V3 kBlade[3] = {{10, 28, 3}, {10, 45, 40}, {40, 45, 3}};

// A fresh contact search of the body at s (its cache gathered there) into the simulation's report.
const strRigidBodyContactReport& SearchAfresh(ERigidBodyPhysics* body, const strRigidBodyState& s) {
    body->CollectWorldTriangles(&s, &s, true);
    body->ForgetKeptAnswers();
    bool any = false;
    Sim().m_Raport.iNumContacts = 0;
    body->TestCollisions_NOWA_KONCEPCJA(&s, &s, &any, &Sim().m_Raport, false);
    return Sim().m_Raport;
}

// The contacts at the upright crate's top corner (16, 32, 16), each checked to be a vertex
// contact with an upright normal.
int ContactsAtTheTopCorner(const strRigidBodyContactReport& report) {
    int atTheCorner = 0;
    for (DWORD i = 0; i < report.iNumContacts; ++i) {
        const strRigidBodyContact& k = report.Contacts[i];
        if (k.p[0] != 16.0 || k.p[1] != 32.0 || k.p[2] != 16.0) continue;
        ++atTheCorner;
        EXPECT_EQ(k.dwType, 1u);
        EXPECT_NEAR(std::fabs(k.n[1]), 1.0, 1e-6);
    }
    return atTheCorner;
}

// Whether an edge of a body triangle crosses a cached triangle or an edge of a cached triangle
// crosses a body triangle, every pair tried, with the particles where the last test left them.
bool CutsTheLongWay(const ERigidBodyPhysics& b) {
    double point[3], t = 0.0;
    for (DWORD f = 0; f < b.m_iNumTriangles; ++f) {
        const double* c[3];
        for (int k = 0; k < 3; ++k) c[k] = b.m_pParticles[b.m_pIndices[f * 3 + k]].vWorld;
        for (DWORD w = 0; w < b.m_iNumTrojkaty; ++w) {
            const double(&v)[3][3] = b.m_pTrojkaty[w].v;
            for (int e = 0; e < 3; ++e) {
                const int next = (e + 1) % 3;
                if (IntersectSegmentTriangleD(c[e], c[next], v[0], v[1], v[2], point, &t) ||
                    IntersectSegmentTriangleD(v[e], v[next], c[0], c[1], c[2], point, &t))
                    return true;
            }
        }
    }
    return false;
}

// A body shape: its corners and its faces' corner indices.
struct Shape {
    const char* name;
    std::vector<D3DXVECTOR3> corners;
    std::vector<WORD> faces;
};

// A pyramid on a square base 32 wide, 32 tall: five corners.
Shape Pyramid() {
    Shape s{"pyramid", {{-16, -16, -16}, {16, -16, -16}, {16, -16, 16}, {-16, -16, 16}, {0, 16, 0}}, {}};
    s.faces = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2};
    return s;
}

// The sides of a twelve-sided drum 32 wide and 32 tall: 24 corners.
Shape Drum() {
    Shape s{"drum", {}, {}};
    constexpr int kSides = 12;
    for (int i = 0; i < kSides; ++i) {
        const float a = float(i) * 6.2831853f / kSides;
        s.corners.emplace_back(16 * std::cos(a), -16.0f, 16 * std::sin(a));
        s.corners.emplace_back(16 * std::cos(a), 16.0f, 16 * std::sin(a));
    }
    for (int i = 0; i < kSides; ++i) {
        const WORD lo = WORD(2 * i), hi = WORD(lo + 1), nextLo = WORD(2 * ((i + 1) % kSides)),
                   nextHi = WORD(nextLo + 1);
        s.faces.insert(s.faces.end(), {lo, nextLo, hi, hi, nextLo, nextHi});
    }
    return s;
}

} // namespace

// The edge searches pass over the triangles whose planes have no particle on one side. A crate
// (eight corners), a pyramid (an odd number) and a drum (more than are worked out two at a time)
// cross a tilted plate and leave it, tipped this way and that: each answer is the one every edge
// tried against every triangle gives, and both come for each shape.
TEST_F(CollisionTestShortcutsTest, TiltedPlateIsCutWhereEveryEdgeAgainstEveryTriangleCutsIt) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    Place("models\\corner_plate.x", D3DXVECTOR3(0, 1000, 0), "plate");
    std::vector<Shape> shapes{{"crate", {}, {}}, Pyramid(), Drum()};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (!shape.corners.empty()) {
            const double dims[3] = {1, 1, 1};
            body->BuildGeometry(shape.corners.data(), DWORD(shape.corners.size()), shape.faces.data(),
                                DWORD(shape.faces.size() / 3), dims, nullptr);
        }
        int answers[2] = {};
        for (int i = 0; i < 24; ++i) {
            const double along = -7.0 + 1.0 * i, n = double(i);
            const strRigidBodyState s = Posed(along, 1000 + along, along + 0.3 * std::cos(n),
                                              0.4 * std::sin(1.7 * n), {1, 0.2 * n, -1});
            body->CollectWorldTriangles(&s, &s, true);
            const bool cuts = body->TestCollisions(&s, &s, false);
            EXPECT_EQ(cuts, CutsTheLongWay(*body)) << "pose " << i;
            ++answers[cuts];
        }
        EXPECT_GT(answers[0], 0);
        EXPECT_GT(answers[1], 0);
    }
}

// The placement puts every particle where R v + x puts it, bit for bit (the crate's corners
// share their products and sums), and keeps the box of every particle, the long way, at every
// pose: placed afresh, placed again at the last pose or the one before it, one rounding step
// away, and with zeros of either sign in the rotation, the centre and the corners' points.
TEST_F(CollisionTestShortcutsTest, PlacementKeepsTheBoxOfEveryParticle) {
    ASSERT_TRUE(body->m_bOnBoxCorners) << "the crate's particles lie on its box's corners";
    strRigidBodyState nudged = Posed(0, 16, 0);
    nudged.x[1] = std::nextafter(nudged.x[1], 100.0);
    strRigidBodyState minusZero = Posed(0.0, 16, 0.0);
    minusZero.x[0] = minusZero.x[2] = -0.0;
    const double* half = body->m_BoxHalfSides;
    strRigidBodyState cornerOnZero = Posed(half[0], half[1], half[2]);
    cornerOnZero.R[0][1] = cornerOnZero.R[2][1] = -0.0;
    const struct {
        const char* name;
        strRigidBodyState state;
    } cases[] = {
        {"upright", Posed(0, 16, 0)},
        {"tipped on an edge", Posed(0, 21.3, 0, 0.4, {0, 0, 1})},
        {"turned on the floor's diagonal", Posed(300, 18, 300, 0.5, {1, 0, 1})},
        {"at the origin, a corner on each axis", Posed(0, 0, 0, 0.0)},
        {"upright again", Posed(0, 16, 0)},
        {"one step higher", nudged},
        {"upright, the pose before the last", Posed(0, 16, 0)},
        {"one step higher, the pose before the last", nudged},
        {"tipped on an edge again", Posed(0, 21.3, 0, 0.4, {0, 0, 1})},
        {"upright, one step below the pose before the last", Posed(0, 16, 0)},
        {"centred on zeros of minus sign, the pose before the last but for them", minusZero},
        {"a corner on the origin, minus zeros in the rotation", cornerOnZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        body->TestCollisions(&c.state, &c.state, false);
        const strRigidBodyParticle* p = body->m_pParticles;
        for (DWORD i = 0; i < body->m_iNumParticles; ++i) {
            double longWay[3];
            (rbmath::MatVec(c.state.R, rbmath::V3(p[i].vBody)) + rbmath::V3(c.state.x)).Store(longWay);
            EXPECT_EQ(std::memcmp(p[i].vWorld, longWay, sizeof longWay), 0) << "particle " << i;
        }
        for (int a = 0; a < 3; ++a) {
            double lo = p[0].vWorld[a], hi = p[0].vWorld[a];
            for (DWORD i = 1; i < body->m_iNumParticles; ++i)
                lo = std::min(lo, p[i].vWorld[a]), hi = std::max(hi, p[i].vWorld[a]);
            EXPECT_EQ(body->ParticleBoxLo()[a], lo) << "axis " << a;
            EXPECT_EQ(body->ParticleBoxHi()[a], hi) << "axis " << a;
        }
    }
}

// The centre's path is tested only when it has a length: a crate jumping through a sliver
// collides on the way though neither end touches it, and standing at either end does not.
TEST_F(CollisionTestShortcutsTest, CentrePathThroughASliverCollidesOnlyWhenItHasALength) {
    tree.Write("models/thin_wall.x", kThinWall);
    Place("models\\thin_wall.x", D3DXVECTOR3(0, 300, 500), "sliver");
    const strRigidBodyState before = Posed(0, 300.5, 460), after = Posed(0, 300.5, 540);
    body->CollectWorldTriangles(&before, &after, true);
    EXPECT_TRUE(body->TestCollisions(&before, &after, false)) << "through the sliver";
    EXPECT_TRUE(body->TestCollisions(&after, &before, false)) << "back through it";
    EXPECT_FALSE(body->TestCollisions(&before, &before, false));
    EXPECT_FALSE(body->TestCollisions(&after, &after, false));
    // The same point written with a zero of the other sign is still a path of no length.
    strRigidBodyState onTheEdge = Posed(0, 300.5, 0.0), otherZero = onTheEdge;
    otherZero.x[2] = -0.0;
    EXPECT_FALSE(body->TestCollisions(&onTheEdge, &otherZero, false));
    EXPECT_FALSE(body->TestCollisionsKept(&onTheEdge, &onTheEdge));
}

// A spike (a long thin triangle, its last corner pointing down) with its point exactly on the
// crate's top face: the face-against-vertex search reports a contact at the point with the
// face's normal, each time it is asked afresh, whatever the search before it met.
TEST_F(CollisionTestShortcutsTest, CornerExactlyOnAFaceIsAContact) {
    tree.Write("models/spike.x", kSpike);
    const strRigidBodyState upright = Posed(0, 16, 0);
    Place("models\\spike.x", D3DXVECTOR3(3.5f, 32.0f, -2.5f), "spike");
    Place(kCrateFile, D3DXVECTOR3(60, 16, 0), "neighbour");
    const strRigidBodyState elsewhere = Posed(30, 16, 0, 0.3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first search" : "after a search against the neighbour");
        bool any = false;
        if (round == 1) {
            body->CollectWorldTriangles(&elsewhere, &elsewhere, true);
            body->ForgetKeptAnswers();
            body->TestCollisions_NOWA_KONCEPCJA(&elsewhere, &elsewhere, &any, &Sim().m_Raport, false);
        }
        body->CollectWorldTriangles(&upright, &upright, true);
        body->ForgetKeptAnswers();
        body->TestCollisions_NOWA_KONCEPCJA(&upright, &upright, &any, &Sim().m_Raport, false);
        ASSERT_TRUE(any);
        int atThePoint = 0;
        const strRigidBodyContactReport& report = Sim().m_Raport;
        for (DWORD i = 0; i < report.iNumContacts; ++i) {
            const strRigidBodyContact& c = report.Contacts[i];
            if (std::fabs(c.p[0] - 3.5) > 1e-9 || c.p[1] != 32.0 || std::fabs(c.p[2] + 2.5) > 1e-9) continue;
            ++atThePoint;
            EXPECT_EQ(c.dwType, 1u);
            EXPECT_NEAR(std::fabs(c.n[1]), 1.0, 1e-12);
        }
        EXPECT_EQ(atThePoint, 1);
    }
}

// A spike's point near the crate's top face, outside or inside it: a vertex within a tenth of
// a unit of a face is a contact on the face, one farther away is none.
TEST_F(CollisionTestShortcutsTest, CornerNearAFaceIsAContactOnTheFace) {
    tree.Write("models/spike.x", kSpike);
    const struct {
        const char* name;
        float height;
        bool contact;
    } cases[] = {{"just above", 32.09f, true}, {"just inside", 31.91f, true}, {"above", 32.15f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HOBJECT spike = Place("models\\spike.x", D3DXVECTOR3(3.5f, c.height, -2.5f), "spike");
        const strRigidBodyContactReport& report = SearchAfresh(body, Posed(0, 16, 0));
        int onTheFace = 0;
        for (DWORD i = 0; i < report.iNumContacts; ++i) {
            const strRigidBodyContact& k = report.Contacts[i];
            if (std::fabs(k.p[1] - 32.0) > 1e-9 || std::fabs(k.p[0] - 3.5) > 0.1 || std::fabs(k.p[2] + 2.5) > 0.1)
                continue;
            ++onTheFace;
            EXPECT_EQ(k.dwType, 1u);
            EXPECT_NEAR(std::fabs(k.n[1]), 1.0, 1e-12);
        }
        EXPECT_EQ(onTheFace, c.contact ? 1 : 0);
        Engine.DeleteObject(spike);
    }
}

// A plate just beyond a top corner of the crate, crossed by the probe from the centre only in
// its last unit past the corner: the corner is a contact with the plate's normal.
TEST_F(CollisionTestShortcutsTest, PlateJustBeyondACornerIsAContactAtTheCorner) {
    tree.Write("models/plate.x", kPlate);
    Place("models\\plate.x", D3DXVECTOR3(15.8f, 32.3f, 15.8f), "plate");
    EXPECT_EQ(ContactsAtTheTopCorner(SearchAfresh(body, Posed(0, 16, 0))), 1);
}

// The probe through a top corner tests only the triangles near the part of its path within
// reach of its far end: a plate crossed a unit inside the corner makes a contact at the corner,
// one crossed farther in than the reach makes none.
TEST_F(CollisionTestShortcutsTest, PlateInsideACornerIsAContactOnlyWithinTheProbesReach) {
    tree.Write("models/plate.x", kPlate);
    const struct {
        const char* name;
        float height; // the probe crosses the plate's plane at (height - 16, height, height - 16)
        bool contact;
    } cases[] = {{"a unit inside", 31.0f, true}, {"beyond the reach", 29.4f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float corner = c.height - 16.7f;
        HOBJECT plate = Place("models\\plate.x", D3DXVECTOR3(corner, c.height, corner), "plate");
        const strRigidBodyContactReport& report = SearchAfresh(body, Posed(0, 16, 0));
        EXPECT_EQ(ContactsAtTheTopCorner(report), c.contact ? 1 : 0);
        Engine.DeleteObject(plate);
    }
}

// The edge search tests only the edges of a world triangle whose ends straddle a fan's plane:
// the blade finds the same edge-against-edge contacts whichever of its corners comes first.
TEST_F(CollisionTestShortcutsTest, EdgeContactsDoNotDependOnWhichCornerComesFirst) {
    std::vector<std::vector<double>> found[3];
    const char* faces[3] = {"0,1,2", "1,2,0", "2,0,1"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(faces[r]);
        const std::string file = "blade" + std::to_string(r) + ".x"; // a mesh is read once per file
        tree.Write("models/" + file, OneTriangleMesh("Blade", kBlade, faces[r]));
        HOBJECT blade = Place(("models\\" + file).c_str(), D3DXVECTOR3(0, 0, 0), "blade");
        const strRigidBodyContactReport& report = SearchAfresh(body, Posed(0, 16, 0));
        for (DWORD i = 0; i < report.iNumContacts; ++i) {
            const strRigidBodyContact& k = report.Contacts[i];
            if (k.dwType == 2) found[r].push_back({k.p[0], k.p[1], k.p[2], k.n[0], k.n[1], k.n[2]});
        }
        std::sort(found[r].begin(), found[r].end());
        Engine.DeleteObject(blade);
    }
    EXPECT_GE(found[0].size(), 2u);
    EXPECT_EQ(found[1], found[0]);
    EXPECT_EQ(found[2], found[0]);
}

// The crossing data of the cached triangles is kept only while the cache holds the same
// triangles: the plate cuts off the crate's corner, and moved two units along each axis (its
// box still meeting the crate's) it passes the corner, at the same pose of the crate.
TEST_F(CollisionTestShortcutsTest, MovedPlateIsTestedWhereItIsNow) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    const D3DXVECTOR3 cutting(0, 300, 0), past(2, 302, 2);
    const HOBJECT plate = Place("models\\corner_plate.x", cutting, "plate");
    const strRigidBodyState s = Posed(0, 300, 0);
    for (const D3DXVECTOR3& at : {cutting, past, cutting}) {
        EEngine::SetObjectPosition(plate, &at, false);
        body->CollectWorldTriangles(&s, &s, true);
        EXPECT_EQ(body->TestCollisions(&s, &s, false), at == cutting) << at.x;
    }
}

// A wide plate square to the y axis, facing up or down, at y = 300: the crate crosses it when
// sunk into it from either side, whether upright or tipped onto an edge, and does not when
// its face only touches the plate or stands clear of it.
TEST_F(CollisionTestShortcutsTest, PlateSquareToAnAxisIsCrossedOnlyWhenSunkIntoIt) {
    const rbmath::V3 corners[3] = {{-100, 0, -100}, {100, 0, -100}, {0, 0, 200}};
    tree.Write("models/plate_up.x", OneTriangleMesh("PlateUp", corners, "0,2,1"));
    tree.Write("models/plate_down.x", OneTriangleMesh("PlateDown", corners, "0,1,2"));
    const double tipped = 16 * (std::cos(0.3) + std::sin(0.3)); // the tipped crate's half height
    const struct {
        const char* name;
        double y, angle;
        bool crosses;
    } cases[] = {
        {"resting on it", 316, 0, false},     {"sunk a tenth", 315.9, 0, true},
        {"a tenth above", 316.1, 0, false},   {"hanging under it", 284, 0, false},
        {"risen into it", 284.1, 0, true},    {"tipped, sunk", 300 + tipped - 0.1, 0.3, true},
        {"tipped, clear", 300 + tipped + 0.1, 0.3, false},
    };
    for (const char* file : {"models\\plate_up.x", "models\\plate_down.x"}) {
        HOBJECT plate = Place(file, D3DXVECTOR3(0, 300, 0), "plate");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file) + ", " + c.name);
            const strRigidBodyState s = Posed(0, c.y, 0, c.angle, {0, 0, 1});
            body->CollectWorldTriangles(&s, &s, true);
            EXPECT_EQ(body->TestCollisions(&s, &s, false), c.crosses);
        }
        Engine.DeleteObject(plate);
    }
}

// The penetration test tries the last cut it found first, as a hint: along tracks that sink
// the crate into the floor and lift it out, push a plate into its corner, a spike's point
// through its top face and its side's edges through the spike and pull them back, and jump
// it to and fro through a sliver, now and then beside its thin end, each pose tipped and
// tested with the path from the pose before, every answer is the long way's (a verbose test
// tries no hint), and each track has both.
TEST_F(CollisionTestShortcutsTest, TheLastCutFoundAnswersOnlyWhereTheSearchesFindACut) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    tree.Write("models/spike.x", kSpike);
    tree.Write("models/thin_wall.x", kThinWall);
    Place("models\\corner_plate.x", D3DXVECTOR3(0, 1000, 0), "plate");
    Place("models\\spike.x", D3DXVECTOR3(0, 300, 0), "spike");
    Place("models\\thin_wall.x", D3DXVECTOR3(0, 600, 500), "sliver");
    const struct {
        const char* name;
        rbmath::V3 from, to, aside, axis;
        double tip;
    } tracks[] = {
        {"into the floor and out", {0, 17, 0}, {0, 15, 0}, {}, {0, 0, 1}, 0.05},
        {"onto the plate and off", {-4, 996, -4}, {0, 1000, 0}, {}, {1, 0, -1}, 0.05},
        {"onto the spike's point and off", {0, 282, 0}, {0, 286, 0}, {}, {1, 0, 0}, 0.3},
        {"onto the spike's side and off", {15.95, 400, 0}, {16.85, 400, 0}, {}, {0, 1, 0}, 0.002},
        {"to and fro through the sliver", {0, 600.5, 468}, {0, 600.5, 532}, {700, 0, 0}, {0, 1, 0}, 0.1},
    };
    const double along[] = {0,  .2, .5, .8, 1, .9,  .6,  .3, .05, .95, .1,
                            .9, .9, .5, 0,  1, .55, .45, .7, .02, .98, .4};
    for (const auto& track : tracks) {
        SCOPED_TRACE(track.name);
        int cuts[2] = {};
        strRigidBodyState before = Posed(track.from.x, track.from.y, track.from.z);
        for (std::size_t i = 0; i < std::size(along); ++i) {
            const double n = double(i);
            const rbmath::V3 at =
                track.from + (track.to - track.from) * along[i] + track.aside * double(i / 2 % 2);
            const strRigidBodyState s = Posed(at.x, at.y, at.z, track.tip * std::sin(1.7 * n), track.axis);
            const bool quick = body->TestCollisions(&before, &s, false);
            EXPECT_EQ(quick, body->TestCollisions(&before, &s, true)) << "pose " << i;
            ++cuts[quick];
            before = s;
        }
        EXPECT_GT(cuts[0], 0);
        EXPECT_GT(cuts[1], 0);
    }
}

// The edge search starts at the body triangle of the last cut and goes round from there: the
// crate turned a quarter at a time on a plate cutting off whichever corner lies under it, so
// each turn cuts it with other triangles (before the last cut's in the body's order, or after),
// answers as every edge tried against every triangle, the order of turns mixed.
TEST_F(CollisionTestShortcutsTest, EachQuarterTurnOnAPlateIsCutWhicheverTriangleCutLast) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    Place("models\\corner_plate.x", D3DXVECTOR3(0, 1000, 0), "plate");
    const double quarter = std::acos(-1.0) / 2;
    for (const int turns : {0, 1, 2, 3, 2, 0, 3, 1, 0, 2, 1, 3, 0}) {
        const strRigidBodyState s = Posed(0, 1000, 0, quarter * turns);
        EXPECT_TRUE(body->TestCollisions(&s, &s, false)) << turns << " quarter turns";
        EXPECT_TRUE(CutsTheLongWay(*body)) << turns << " quarter turns";
    }
}

// At the last pose where no edge crossed, the edge searches look again only at the triangles
// near the particles that changed since. The crate stays put while a plate moves into its
// corner and past it (once along z alone, its first corner's x and y kept), and a spike's
// point onto its top face and into it, one at a time or both, and a sliver away from the
// particles stays where the centre's path from beside it crosses it: every answer, with the
// path and without, is the long way's, and both come.
TEST_F(CollisionTestShortcutsTest, AtTheLastFreePoseChangedTrianglesAreSearchedAgain) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    tree.Write("models/spike.x", kSpike);
    tree.Write("models/thin_wall.x", kThinWall);
    const HOBJECT plate = Place("models\\corner_plate.x", D3DXVECTOR3(2, 302, 2), "plate");
    const HOBJECT spike = Place("models\\spike.x", D3DXVECTOR3(5, 316, 3), "spike");
    Place("models\\thin_wall.x", D3DXVECTOR3(0, 299.5, -30), "sliver");
    const strRigidBodyState s = Posed(0, 300, 0), beside = Posed(0, 300, -60);
    const D3DXVECTOR3 cutting(0, 300, 0), past(2, 302, 2), further(2.5, 302.5, 2.5), alongZ(2, 302, -1);
    const D3DXVECTOR3 onTop(5, 316, 3), into(5, 315, 3);
    const struct {
        const char* name;
        D3DXVECTOR3 plateAt, spikeAt;
        bool cuts;
    } steps[] = {
        {"both clear", past, onTop, false},       {"the plate cuts", cutting, onTop, true},
        {"the plate back", past, onTop, false},   {"the spike in", past, into, true},
        {"the spike out", past, onTop, false},    {"the plate further", further, onTop, false},
        {"both cut", cutting, into, true},        {"both clear again", past, onTop, false},
        {"nothing moved", past, onTop, false},    {"the plate along z alone", alongZ, onTop, true},
        {"the spike in again", past, into, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EEngine::SetObjectPosition(plate, &step.plateAt, false);
        EEngine::SetObjectPosition(spike, &step.spikeAt, false);
        body->CollectWorldTriangles(&beside, &s, true);
        const bool quick = body->TestCollisions(&s, &s, false);
        EXPECT_EQ(quick, step.cuts);
        EXPECT_EQ(quick, body->TestCollisions(&s, &s, true));
        EXPECT_TRUE(body->TestCollisions(&beside, &s, false)) << "the path through the sliver";
    }
}

// The pose last found crossing-free holds for the geometry searched there: the same crate
// built again a quarter larger reaches the plate that its corner passed, at the same pose
// among the same triangles.
TEST_F(CollisionTestShortcutsTest, ANewGeometryIsSearchedAfreshAtTheLastFreePose) {
    tree.Write("models/corner_plate.x", kCornerPlate);
    Place("models\\corner_plate.x", D3DXVECTOR3(2, 302, 2), "plate");
    const strRigidBodyState s = Posed(0, 300, 0);
    std::vector<D3DXVECTOR3> corners;
    for (DWORD i = 0; i < body->m_iNumParticles; ++i) {
        const double* v = body->m_pParticles[i].vBody;
        corners.emplace_back(float(v[0]), float(v[1]), float(v[2]));
    }
    const std::vector<WORD> faces(body->m_pIndices, body->m_pIndices + body->m_iNumTriangles * 3);
    const DWORD numFaces = body->m_iNumTriangles;
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        const double dims[3] = {scale, scale, scale};
        body->BuildGeometry(corners.data(), DWORD(corners.size()), faces.data(), numFaces, dims, nullptr);
        body->CollectWorldTriangles(&s, &s, true);
        EXPECT_EQ(body->TestCollisions(&s, &s, false), scale > 1.0);
        EXPECT_EQ(body->TestCollisions(&s, &s, true), scale > 1.0);
    }
}

// A world edge passing through a body face is found whether its ends lie inside the particles'
// box or far outside it: a sliver along x with every corner far off cuts the upright crate
// through its sides (no body edge reaches its face), a spike with its point inside cuts it, a
// plate wholly inside and the sliver beside the crate do not; each answer is the long way's.
TEST_F(CollisionTestShortcutsTest, WorldEdgesThroughTheBodyAreFoundWhereverTheirEndsLie) {
    const rbmath::V3 farSliver[3] = {{-1000, 0, 0}, {1000, 0.5, 0}, {1000, 0, 0}};
    const rbmath::V3 innerPlate[3] = {{-2, 0, -2}, {2, 0, -2}, {0, 3, 2}};
    tree.Write("models/far_sliver.x", OneTriangleMesh("FarSliver", farSliver));
    tree.Write("models/inner_plate.x", OneTriangleMesh("InnerPlate", innerPlate));
    tree.Write("models/spike.x", kSpike);
    const strRigidBodyState s = Posed(0, 300, 0);
    const struct {
        const char* name;
        const char* file;
        D3DXVECTOR3 at;
        bool cuts;
    } cases[] = {
        {"a sliver through the sides, its corners far", "models\\far_sliver.x", {0, 294, 3}, true},
        {"the sliver beside the crate", "models\\far_sliver.x", {0, 294, 17}, false},
        {"a spike's point inside", "models\\spike.x", {5, 310, 3}, true},
        {"a plate wholly inside", "models\\inner_plate.x", {1, 295, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HOBJECT placed = Place(c.file, c.at, "world");
        body->CollectWorldTriangles(&s, &s, true);
        const bool cuts = body->TestCollisions(&s, &s, false);
        EXPECT_EQ(cuts, c.cuts);
        EXPECT_EQ(cuts, CutsTheLongWay(*body));
        Engine.DeleteObject(placed);
    }
}

// The search for world edges through the body's faces keeps an edge with an end inside its
// reach without the slab test, which must agree: from such an end, on its own, on a face or a
// corner, to ends far and near, one rounding step away, along one axis, the same point or
// overflowing the difference, either way round, in boxes of every shape and place, the slab
// test lets the segment through.
TEST(RigidBodySegmentFromInsideBox, AlwaysMayMeetTheBox) {
    constexpr double kHuge = std::numeric_limits<double>::max();
    const RigidBodyBox boxes[] = {
        {{0, 0, 0}, {10, 10, 10}},
        {{-3.25, 7, -0.0}, {4.5, 7, 0.0}},                                  // flat across y
        {{1e5 + 0.1, -1e5 - 0.3, 12345.678}, {1e5 + 0.7, -1e5 + 0.9, 12346.01}}, // far off
        {{1e-12, -1e-12, 0}, {3e-12, 1e-12, 1e-12}},                        // tiny
        {{-kHuge, 0, -1}, {kHuge, 1, 1}},                                   // as long as can be
    };
    std::mt19937 random(7);
    for (const RigidBodyBox& box : boxes) {
        std::vector<std::array<double, 3>> inside, others;
        for (int corner = 0; corner < 8; ++corner)
            inside.push_back({corner & 1 ? box.hi[0] : box.lo[0], corner & 2 ? box.hi[1] : box.lo[1],
                              corner & 4 ? box.hi[2] : box.lo[2]});
        std::uniform_real_distribution<double> unit(0.0, 1.0), far(-1e3, 1e3);
        for (int i = 0; i < 24; ++i) {
            std::array<double, 3> p;
            for (int a = 0; a < 3; ++a) {
                const double u = i % 3 == a ? double(i / 3 % 2) : unit(random); // some on a face
                p[a] = std::clamp(box.lo[a] + u * (box.hi[a] - box.lo[a]), box.lo[a], box.hi[a]);
            }
            inside.push_back(p);
        }
        for (const auto& p : inside) {
            others.push_back(p);
            others.push_back({std::nextafter(p[0], kHuge), p[1], std::nextafter(p[2], -kHuge)});
            others.push_back({p[0], p[1] + 1e-9, p[2]});
            others.push_back({-kHuge, kHuge, p[2]});
        }
        for (int i = 0; i < 24; ++i) others.push_back({far(random), far(random) * 1e-6, far(random) * 1e3});
        for (const auto& p : inside)
            for (const auto& q : others) {
                ASSERT_TRUE(SegmentMayMeetBox(p.data(), q.data(), box))
                    << p[0] << "," << p[1] << "," << p[2] << " to " << q[0] << "," << q[1] << "," << q[2];
                ASSERT_TRUE(SegmentMayMeetBox(q.data(), p.data(), box))
                    << q[0] << "," << q[1] << "," << q[2] << " to " << p[0] << "," << p[1] << "," << p[2];
            }
    }
}
