// The searches' shortcuts against the long way: the contact search's kept outcome against a
// fresh search, and the penetration test (which skips triangles and edges that cannot be
// crossed) against every body edge and face tried on every cached triangle.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "app/Geometry.h"
#include "physics/RigidBodyBoxes.h"

using namespace qvtest;

namespace {

class SearchShortcutsTest : public CrateOnYardTest {};

// What one contact search leaves behind, read byte for byte.
struct SearchOutcome {
    bool any = false;
    std::vector<unsigned char> report; // the count and the contacts it counts
    std::vector<BYTE> flags;
    std::vector<DWORD> scratch;
    bool operator==(const SearchOutcome&) const = default;
};

// Searches at s with every output scribbled over first, as a step's earlier work leaves them.
SearchOutcome SearchWithLitter(ERigidBodyPhysics* body, const strRigidBodyState& s) {
    static strRigidBodyContactReport report;
    std::memset(&report, 0xAB, sizeof report);
    report.iNumContacts = 7;
    for (DWORD i = 0; i < body->m_iNumParticles; ++i) body->m_pParticles[i].bContact = 9;
    for (DWORD i = 0; i < body->m_iNumTrojkaty; ++i) body->m_pTrojkaty[i].dwReserved = 0xDEAD;
    SearchOutcome out;
    body->TestCollisions_NOWA_KONCEPCJA(&s, &s, &out.any, &report, false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&report);
    const size_t counted = offsetof(strRigidBodyContactReport, Contacts) +
                           std::min<DWORD>(report.iNumContacts, RIGID_BODY_MAX_CONTACTS) * sizeof(strRigidBodyContact);
    out.report.assign(bytes, bytes + counted);
    for (DWORD i = 0; i < body->m_iNumParticles; ++i) out.flags.push_back(body->m_pParticles[i].bContact);
    for (DWORD i = 0; i < body->m_iNumTrojkaty; ++i) out.scratch.push_back(body->m_pTrojkaty[i].dwReserved);
    return out;
}

SearchOutcome FreshSearch(ERigidBodyPhysics* body, const strRigidBodyState& s) {
    body->ForgetKeptAnswers();
    return SearchWithLitter(body, s);
}

} // namespace

TEST_F(SearchShortcutsTest, KeptContactSearchLeavesWhatAFreshOneLeaves) {
    Place(kCrateFile, D3DXVECTOR3(60, 16, 0), "neighbour");
    const struct {
        const char* name;
        strRigidBodyState state;
        bool contacts;
    } cases[] = {
        {"resting on the floor", Posed(0, 16, 0), true},
        {"sunk a unit", Posed(0, 15, 0), true},
        {"on an edge", Posed(0, 21.3, 0, 0.4, {0, 0, 1}), true},
        {"in the air", Posed(0, 60, 0), false},
        {"against the neighbour, in the air", Posed(29.5, 40, 0, 0.2, {0, 1, 0}), true},
        {"on the floor's diagonal, tipped", Posed(300, 18, 300, 0.5, {1, 0, 1}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        body->CollectWorldTriangles(&c.state, &c.state, true);
        const SearchOutcome fresh = FreshSearch(body, c.state);
        EXPECT_EQ(fresh.any, c.contacts);
        EXPECT_TRUE(SearchWithLitter(body, c.state) == fresh) << "the kept outcome";
    }
}

TEST_F(SearchShortcutsTest, AnotherCacheOrPoseIsSearchedAfresh) {
    const strRigidBodyState s = Posed(0, 16, 0);
    body->CollectWorldTriangles(&s, &s, true);
    const SearchOutcome alone = SearchWithLitter(body, s); // kept
    Place(kCrateFile, D3DXVECTOR3(31, 16, 0), "intruder");
    body->CollectWorldTriangles(&s, &s, true);
    const SearchOutcome crowded = SearchWithLitter(body, s); // kept in its place
    EXPECT_FALSE(crowded == alone) << "the intruder adds contacts";
    EXPECT_TRUE(crowded == FreshSearch(body, s));
    strRigidBodyState nudged = s;
    nudged.x[0] = std::nextafter(s.x[0], 1.0);
    EXPECT_TRUE(SearchWithLitter(body, nudged) == FreshSearch(body, nudged)) << "a pose one step away";
    strRigidBodyState turned = s;
    turned.R[0][1] = std::nextafter(s.R[0][1], 1.0);
    EXPECT_TRUE(SearchWithLitter(body, turned) == FreshSearch(body, turned)) << "a rotation one step away";
}

namespace {

// A gathered triangle of the given owner, with its normal and box.
strCollisionTrojkat Gathered(const rbmath::V3 (&v)[3], HOBJECT owner) {
    strCollisionTrojkat t{};
    const D3DXVECTOR3 a(float(v[0].x), float(v[0].y), float(v[0].z)), b(float(v[1].x), float(v[1].y), float(v[1].z)),
        c(float(v[2].x), float(v[2].y), float(v[2].z));
    const rbmath::V3 n = rbmath::Unit(rbmath::Cross(v[1] - v[0], v[2] - v[0]));
    t.vA = a, t.vB = b, t.vC = c;
    t.vNormal = D3DXVECTOR3(float(n.x), float(n.y), float(n.z));
    t.vMin = D3DXVECTOR3(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
    t.vMax = D3DXVECTOR3(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
    t.hObject = owner;
    return t;
}

} // namespace

// A search kept at one cache is given again at a later cache of the same pose only when every
// triangle it listed is still there, unchanged, and no triangle changed since meets its reaches:
// the crate rests on the floor (two triangles), a triangle across its corner edge touches it,
// and one beside it lies in the cache out of the searches' reach. Each change of the gathered
// triangles between the kept search and the next is searched both ways; the changes of what the
// search reads change the contacts, so an answer wrongly kept would show.
TEST_F(SearchShortcutsTest, KeptContactSearchHoldsOnlyWhileWhatItReadStays) {
    EmptyWorld();
    const HOBJECT ground = Place(kCrateFile, D3DXVECTOR3(4000, 17, 0), "ground");
    const HOBJECT other = Place(kCrateFile, D3DXVECTOR3(-4000, 17, 0), "other");
    const strCollisionTrojkat floor0 = Gathered({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}}, ground);
    const strCollisionTrojkat floor1 = Gathered({{-100, 0, -100}, {100, 0, 100}, {100, 0, -100}}, ground);
    const strCollisionTrojkat touching = Gathered({{13, 20, 15}, {15, 20, 20}, {20, 20, 15}}, ground);
    const strCollisionTrojkat touchingOther = Gathered({{13, 20, 15}, {15, 20, 20}, {20, 20, 15}}, other);
    const strCollisionTrojkat aside = Gathered({{19, 5, -5}, {19, 5, 5}, {19, 25, 0}}, ground);
    const strCollisionTrojkat asideFarther = Gathered({{18.5, 5, -5}, {18.5, 5, 5}, {18.5, 25, 0}}, ground);
    using Gather = std::vector<strCollisionTrojkat>;
    const struct {
        const char* change;
        Gather before, after;
        bool holds, newContacts;
        bool switchedOff = false;
    } cases[] = {
        {"a triangle out of reach moves, still out of reach", {floor0, floor1, aside}, {floor0, floor1, asideFarther},
         true, false},
        {"a triangle out of reach moves into reach", {floor0, floor1, aside}, {floor0, floor1, touching}, false, true},
        {"a triangle read moves out of reach", {floor0, floor1, touching}, {floor0, floor1, aside}, false, true},
        {"a triangle read changes owner", {floor0, floor1, touching}, {floor0, floor1, touchingOther}, false, true},
        {"the count shrinks past a triangle read", {floor0, floor1, touching}, {floor0, floor1}, false, true},
        {"the count shrinks past a triangle out of reach", {floor0, floor1, aside}, {floor0, floor1}, true, false},
        {"a triangle comes out of reach", {floor0, floor1, touching}, {floor0, floor1, touching, aside}, true, false},
        {"a triangle comes into reach", {floor0, floor1}, {floor0, floor1, touching}, false, true},
        {"a triangle first shifts every later one", {floor0, floor1, touching}, {aside, floor0, floor1, touching},
         false, false},
        {"the triangles read swap places", {floor0, floor1, touching}, {floor1, floor0, touching}, false, false},
        {"every collision switched off", {floor0, floor1, touching}, {}, false, true, true},
    };
    ERigidBodySimulation& sim = RigidBodySimulation;
    auto gather = [&](const Gather& triangles, const strRigidBodyState& s) {
        std::copy(triangles.begin(), triangles.end(), sim.m_Triangles);
        sim.m_iNumTriangles = DWORD(triangles.size());
        body->CollectWorldTriangles(&s, &s, true);
        ASSERT_EQ(body->m_iNumTrojkaty, triangles.size()) << "all in the cache";
    };
    for (const strRigidBodyState& s : {Posed(0, 16, 0), Posed(0, 16.2, 0, 0.01, {1, 0, 2})}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.change);
            gather(c.before, s);
            const SearchOutcome before = FreshSearch(body, s);
            const DWORD version = body->m_dwTrojkatyVersion;
            body->m_Params.bDisableAllCollisions = c.switchedOff;
            gather(c.after, s);
            body->m_Params.bDisableAllCollisions = false;
            ASSERT_NE(body->m_dwTrojkatyVersion, version);
            EXPECT_EQ(body->CacheReadsHold(body->m_KeptSearch.reads), c.holds);
            const SearchOutcome asked = SearchWithLitter(body, s);
            const SearchOutcome fresh = FreshSearch(body, s);
            EXPECT_TRUE(asked == fresh);
            EXPECT_EQ(fresh.report != before.report, c.newContacts);
        }
    }
}

// The same through the world: a neighbouring crate moved beside the resting one has its
// triangles gathered again in their places in the cache, the rest kept.
TEST_F(SearchShortcutsTest, KeptContactSearchFollowsANeighbourMovedInPlace) {
    const HOBJECT neighbour = Place(kCrateFile, D3DXVECTOR3(35, 16, 0), "neighbour");
    const strRigidBodyState s = Posed(0, 16, 0);
    body->CollectWorldTriangles(&s, &s, true);
    const DWORD held = body->m_iNumTrojkaty;
    FreshSearch(body, s);
    const struct {
        const char* where;
        float x;
        bool holds;
    } moves[] = {{"farther, out of reach", 35.5f, true}, {"into reach", 31.9f, false}, {"out of reach", 35.0f, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.where);
        const D3DXVECTOR3 at(m.x, 16, 0);
        EEngine::SetObjectPosition(neighbour, &at, false);
        const DWORD version = body->m_dwTrojkatyVersion;
        body->CollectWorldTriangles(&s, &s, true);
        ASSERT_NE(body->m_dwTrojkatyVersion, version);
        ASSERT_EQ(body->m_iNumTrojkaty, held) << "the neighbour still in the cache";
        EXPECT_EQ(body->CacheReadsHold(body->m_KeptSearch.reads), m.holds);
        EXPECT_TRUE(SearchWithLitter(body, s) == FreshSearch(body, s));
    }
}

namespace {

// The penetration test the long way (for a body standing still): whether a body edge
// crosses a cached triangle whose box meets the edge's, and whether an edge of a cached
// triangle whose box meets a body face's crosses that face.
struct LongWay {
    bool edgeCrossesTriangle = false, triangleEdgeCrossesFace = false;
    // The first triangle crossed, body triangles in order, each edge against the cache in order.
    const strRigidBodyTriangle* firstCrossed = nullptr;
};

LongWay PenetratesTheLongWay(const ERigidBodyPhysics& body) {
    LongWay found;
    std::vector<const strRigidBodyTriangle*> crossedAt(body.m_iNumTriangles * 3); // by body edge
    auto boxOf = [](std::initializer_list<const double*> points, double pad) {
        RigidBodyBox b{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        for (const double* p : points)
            for (int a = 0; a < 3; ++a) b.lo[a] = std::min(b.lo[a], p[a] - pad), b.hi[a] = std::max(b.hi[a], p[a] + pad);
        return b;
    };
    for (DWORD f = 0; f < body.m_iNumTriangles; ++f) {
        const double* corner[3];
        for (int k = 0; k < 3; ++k) corner[k] = body.m_pParticles[body.m_pIndices[3 * f + k]].vWorld;
        const RigidBodyBox face = boxOf({corner[0], corner[1], corner[2]}, 0.0);
        const RigidBodyBox reach = boxOf({corner[0], corner[1], corner[2]}, 0.01);
        for (DWORD k = 0; k < body.m_iNumTrojkaty; ++k) {
            const strRigidBodyTriangle& t = body.m_pTrojkaty[k];
            double point[3], param;
            for (int e = 0; e < 3; ++e) {
                const double *p0 = corner[e], *p1 = corner[(e + 1) % 3];
                const RigidBodyBox edge = boxOf({p0, p1}, 0.0);
                if (BoxesOverlap(edge.lo, edge.hi, t.vMin, t.vMax) &&
                    IntersectSegmentTriangleD(p0, p1, t.v[0], t.v[1], t.v[2], point, &param)) {
                    found.edgeCrossesTriangle = true;
                    crossedAt[f * 3 + e] = crossedAt[f * 3 + e] ? crossedAt[f * 3 + e] : &t;
                }
            }
            if (!BoxesOverlap(face.lo, face.hi, t.vMin, t.vMax)) continue;
            for (int s = 0; s < 3; ++s) {
                const double *w0 = t.v[s], *w1 = t.v[(s + 1) % 3];
                if (BoxesOverlap(reach, boxOf({w0, w1}, 0.0)) &&
                    IntersectSegmentTriangleD(w0, w1, corner[0], corner[1], corner[2], point, &param))
                    found.triangleEdgeCrossesFace = true;
            }
        }
    }
    for (const strRigidBodyTriangle* t : crossedAt)
        if (!found.firstCrossed) found.firstCrossed = t;
    return found;
}

} // namespace

// A sliver 2000 units long and a unit wide at its middle, in the plane z = 0.
const std::string kSliver = OneTriangleMesh("Sliver", {{-1000, 0, 0}, {1000, 0, 0}, {0, 1, 0}}, "0,2,1");

// Poses with a face of the body near a pebble in the air (a unit cube, whose edges pierce the
// face while no body edge meets the pebble), across a long sliver in the air (its long edges
// pierce two faces, reaching far beyond the body) and on the floor's diagonal. The first
// collision normal is that of the first triangle a body edge crosses.
TEST_F(SearchShortcutsTest, PenetrationTestAnswersAsTheLongWay) {
    const rbmath::V3 pebble(500, 200, -500);
    Place("prefabs\\special\\rigidbody_box.x", D3DXVECTOR3(500, 200, -500), "pebble");
    tree.Write("models/sliver.x", kSliver);
    Place("models\\sliver.x", D3DXVECTOR3(0, 300, 500), "sliver");
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> onFace(-15.0, 15.0), offFace(-1.2, 1.2), along(-900.0, 900.0),
        height(13.0, 30.0), across(-3.0, 3.0), angle(-3.2, 3.2), component(-1.0, 1.0);
    int penetrating = 0, onlyByTheFaceSearch = 0, clear = 0;
    for (int round = 0; round < 600; ++round) {
        const rbmath::V3 axis(component(random), component(random), component(random));
        strRigidBodyState s;
        if (round % 3 == 1) {
            s = Posed(0, 0, 0, angle(random), axis);
            const rbmath::V3 local(onFace(random), onFace(random), 16.0 + offFace(random));
            (pebble - rbmath::MatVec(s.R, local)).Store(s.x);
        } else if (round % 3 == 2) {
            s = Posed(along(random) / 2, 305.0 + offFace(random), 500.0 + offFace(random), angle(random) / 20, axis);
        } else {
            const double d = along(random), side = across(random);
            s = Posed(d + side, height(random), d - side, angle(random), axis);
        }
        body->CollectWorldTriangles(&s, &s, true);
        const bool answer = body->TestCollisions(&s, &s, false);
        const LongWay longWay = PenetratesTheLongWay(*body);
        ASSERT_EQ(answer, longWay.edgeCrossesTriangle || longWay.triangleEdgeCrossesFace) << "round " << round;
        if (longWay.firstCrossed) {
            double normal[3];
            ASSERT_TRUE(body->Get_First_Collision_Normal(&s, normal, false));
            ASSERT_EQ(std::memcmp(normal, longWay.firstCrossed->vNormal, sizeof normal), 0) << "round " << round;
        }
        penetrating += answer;
        clear += !answer;
        onlyByTheFaceSearch += longWay.triangleEdgeCrossesFace && !longWay.edgeCrossesTriangle;
    }
    EXPECT_GT(penetrating, 40);
    EXPECT_GT(clear, 40);
    EXPECT_GT(onlyByTheFaceSearch, 40) << "poses where only a triangle's edge crosses a face";
}

// Two crates among neighbours two units away, their caches long, each tested in turn at poses
// wandering about its place against one gather: each answer is the long way's, whichever
// crate was tested before and wherever it stood.
TEST_F(SearchShortcutsTest, PenetrationTestAmongNeighboursAnswersAsTheLongWay) {
    for (const D3DXVECTOR3& at : {D3DXVECTOR3(34, 16, 0), D3DXVECTOR3(-34, 16, 0), D3DXVECTOR3(0, 16, 34),
                                  D3DXVECTOR3(0, 16, -34), D3DXVECTOR3(34, 16, 68), D3DXVECTOR3(-34, 16, 68)})
        Place(kCrateFile, at, "neighbour");
    ERigidBodyPhysics* other = Crate(D3DXVECTOR3(0, 16, 68), "other");
    Wake(other);
    ERigidBodyPhysics* const bodies[2] = {body, other};
    for (ERigidBodyPhysics* b : bodies) {
        strRigidBodyState home = b->m_State;
        home.x[1] = 16.5;
        b->CollectWorldTriangles(&home, &home, true);
        ASSERT_GT(b->m_iNumTrojkaty, 30u) << "the neighbours' triangles";
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> offset(-2.4, 2.4), lift(-0.4, 1.0), angle(-0.03, 0.03), component(-1, 1);
    int penetrating = 0, clear = 0;
    for (int round = 0; round < 300; ++round) {
        ERigidBodyPhysics* b = bodies[round / 3 % 2];
        strRigidBodyState s = b->m_State;
        const rbmath::V3 axis(component(random), component(random), component(random));
        const rbmath::V3 u = rbmath::Unit(axis) * std::sin(angle(random) / 2);
        s.q[0] = u.x, s.q[1] = u.y, s.q[2] = u.z, s.q[3] = std::sqrt(1 - rbmath::Dot(u, u));
        ERigidBodyPhysics::SetNewState(&s);
        s.x[0] += offset(random), s.x[1] = 16.5 + lift(random), s.x[2] += offset(random);
        const bool answer = b->TestCollisions(&s, &s, false);
        const LongWay longWay = PenetratesTheLongWay(*b);
        ASSERT_EQ(answer, longWay.edgeCrossesTriangle || longWay.triangleEdgeCrossesFace) << "round " << round;
        penetrating += answer;
        clear += !answer;
    }
    EXPECT_GT(penetrating, 40);
    EXPECT_GT(clear, 40);
}

// The same pose tested again as neighbours come and go, which moves the blocker's triangles to
// other places in the cache (whichever order the gather gives): the crate still sinks into the
// blocker on its left.
TEST_F(SearchShortcutsTest, PenetrationTestAsNeighboursComeAndGoAnswersAsTheLongWay) {
    HOBJECT older = Place(kCrateFile, D3DXVECTOR3(34, 16, 0), "older");
    for (const D3DXVECTOR3& at : {D3DXVECTOR3(0, 16, 34), D3DXVECTOR3(0, 16, -34)}) Place(kCrateFile, at, "neighbour");
    Place(kCrateFile, D3DXVECTOR3(-34, 16, 0), "blocker");
    const strRigidBodyState s = Posed(-2.5, 16.5, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round == 0 ? "as they were" : round == 1 ? "the older one gone" : "a newer one come");
        if (round == 1) Engine.DeleteObject(older);
        if (round == 2) Place(kCrateFile, D3DXVECTOR3(34, 16, 0), "newer");
        body->CollectWorldTriangles(&s, &s, true);
        ASSERT_GT(body->m_iNumTrojkaty, 30u);
        EXPECT_TRUE(body->TestCollisions(&s, &s, false));
        const LongWay longWay = PenetratesTheLongWay(*body);
        EXPECT_TRUE(longWay.edgeCrossesTriangle || longWay.triangleEdgeCrossesFace);
    }
}

namespace {

// The edge search's contacts the long way, after the report's vertex contacts (which come
// first): every body edge's fan from each face beside it, in order, against every edge of
// every cached triangle, in cache order, each crossing kept unless it lies near a contact
// already there. The points of the edge contacts, in order.
std::vector<rbmath::V3> EdgeContactsTheLongWay(const ERigidBodyPhysics& body, const strRigidBodyState& s,
                                               const strRigidBodyContactReport& found) {
    strRigidBodyContactReport report;
    report.iNumContacts = 0;
    while (report.iNumContacts < found.iNumContacts && found.Contacts[report.iNumContacts].dwType == 1)
        report.Contacts[report.iNumContacts] = found.Contacts[report.iNumContacts], ++report.iNumContacts;
    const rbmath::V3 c(s.x);
    auto beyond = [&](DWORD i) {
        const rbmath::V3 p(body.m_pParticles[i].vWorld);
        return p + rbmath::Unit(p - c);
    };
    std::vector<rbmath::V3> points;
    for (DWORD f = 0; f < body.m_iNumTriangles; ++f)
        for (int e = 0; e < 3; ++e) {
            double fan[3][3];
            beyond(body.m_pIndices[3 * f + e]).Store(fan[0]);
            beyond(body.m_pIndices[3 * f + (e + 1) % 3]).Store(fan[1]);
            c.Store(fan[2]);
            SegmentTriangleD plane;
            PrepareSegmentTriangleD(fan[0], fan[1], fan[2], &plane);
            for (DWORD k = 0; k < body.m_iNumTrojkaty; ++k)
                for (int side = 0; side < 3; ++side) {
                    const strRigidBodyTriangle& t = body.m_pTrojkaty[k];
                    double q[3], param;
                    if (!IntersectSegmentTriangleD(t.v[side], t.v[(side + 1) % 3], plane, q, &param))
                        continue;
                    if (NearContactTest(q).NearIndex(report) >= 0 ||
                        report.iNumContacts == RIGID_BODY_MAX_CONTACTS)
                        continue;
                    std::memcpy(report.Contacts[report.iNumContacts++].p, q, sizeof q);
                    points.emplace_back(q);
                }
        }
    return points;
}

} // namespace

// The edge search finds, in order and bit for bit, the edge contacts of the long way: poses
// tipped onto edges and corners of the floor and of neighbours, where world edges cross the
// body's fans one edge or two of a triangle at a time.
TEST_F(SearchShortcutsTest, EdgeSearchFindsTheLongWaysEdgeContacts) {
    Place(kCrateFile, D3DXVECTOR3(34, 16, 0), "neighbour");
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> offset(-3.0, 3.0), lift(-1.0, 1.5), angle(-0.8, 0.8),
        component(-1, 1);
    int withEdgeContacts = 0;
    for (int round = 0; round < 120; ++round) {
        strRigidBodyState s = body->m_State;
        const rbmath::V3 u =
            rbmath::Unit(rbmath::V3(component(random), component(random), component(random))) *
            std::sin(angle(random) / 2);
        s.q[0] = u.x, s.q[1] = u.y, s.q[2] = u.z, s.q[3] = std::sqrt(1 - rbmath::Dot(u, u));
        ERigidBodyPhysics::SetNewState(&s);
        s.x[0] = round % 2 ? 17.0 + offset(random) : offset(random), s.x[1] = 18.0 + lift(random);
        s.x[2] = offset(random);
        body->CollectWorldTriangles(&s, &s, true);
        static strRigidBodyContactReport report;
        report.iNumContacts = 0;
        body->ForgetKeptAnswers();
        body->TestCollisions_NOWA_KONCEPCJA(&s, &s, nullptr, &report, false);
        std::vector<rbmath::V3> searched;
        for (DWORD i = 0; i < report.iNumContacts; ++i)
            if (report.Contacts[i].dwType == 2) searched.emplace_back(report.Contacts[i].p);
        const std::vector<rbmath::V3> longWay = EdgeContactsTheLongWay(*body, s, report);
        ASSERT_EQ(searched.size(), longWay.size()) << "round " << round;
        for (size_t i = 0; i < searched.size(); ++i)
            ASSERT_EQ(std::memcmp(&searched[i], &longWay[i], sizeof(rbmath::V3)), 0)
                << "round " << round << " contact " << i;
        withEdgeContacts += !searched.empty();
    }
    EXPECT_GT(withEdgeContacts, 30);
}
