// A body keeps its world triangles while nothing its gather reads has changed: its finder
// box, the finder's touch list, and the touched meshes' world data, flags and verdicts.
// After each change the kept triangles must be those a fresh gather brings back. The
// contact search kept for a repeat must leave what a fresh search leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "RigidBodyFixture.h"
#include "app/Settings.h"
#include "engine/EngineObject.h"
#include "physics/CollisionMgr.h"
#include "player/Player.h"

using namespace qvtest;

namespace {

constexpr DWORD kCollides = 0x4;        // the collidable bit of the first flag word
constexpr DWORD kBodiesBoxOnly = 0x1000; // bodies meet only the mesh's box
constexpr DWORD kBodiesIgnore = 0x100000; // second word: bodies pass through
constexpr DWORD kNotImportant = 0x40;

// A cached triangle without the searches' scratch words.
struct Triangle {
    double v[3][3];
    HOBJECT owner;
    bool operator==(const Triangle& o) const { return std::memcmp(v, o.v, sizeof v) == 0 && owner == o.owner; }
};

std::vector<Triangle> Cached(const ERigidBodyPhysics& body) {
    std::vector<Triangle> out;
    for (DWORD i = 0; i < body.m_iNumTrojkaty; ++i) {
        Triangle t{};
        std::memcpy(t.v, body.m_pTrojkaty[i].v, sizeof t.v);
        t.owner = body.m_pTrojkaty[i].hOwner;
        out.push_back(t);
    }
    return out;
}

class GatherCacheTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
        neighbour = Place(kCrateFile, D3DXVECTOR3(40, 17, 0), "neighbour"); // meets the body's box
        body = Crate(D3DXVECTOR3(0, 17, 0));
        Wake(body);
        s = body->m_State;
    }
    void TearDown() override {
        g_Settings.DrawNotImportant = drawNotImportant;
        for (strFinder* f : hogs) CollisionMgr.ReleaseFinder(f);
        hogs.clear();
        RigidBodyTest::TearDown();
    }

    // Finders over sixteen far crates that take every entry of the touch table left.
    void FillTouchTable() {
        for (int i = 0; i < 16; ++i) Place(kCrateFile, D3DXVECTOR3(4000.0f + float(i) * 40.0f, 17, 0), "far");
        const D3DXVECTOR3 lo(3980, 0, -20), hi(4620, 40, 20);
        for (DWORD i = 0; i <= ECollisionMgr::MAX_TOUCHES / 16; ++i) hogs.push_back(CollisionMgr.AddBoxFinder(&lo, &hi));
    }

    // The cache for state at, gathered anew: moving the finder where it is moves its gather
    // stamp, and a change the finder cannot name leaves no run of the kept triangles to
    // answer the next gather (the finder's list stays as it is).
    std::vector<Triangle> Fresh(const strRigidBodyState& at) {
        strFinder* finder = body->m_pFinder;
        if (finder) {
            CollisionMgr.MoveBoxFinder(finder, &finder->vBoxMin, &finder->vBoxMax);
            finder->bChangesUnknown = 1;
        }
        body->CollectWorldTriangles(&at, &at, true);
        return Cached(*body);
    }

    ERigidBodyPhysics* body = nullptr;
    HOBJECT neighbour = nullptr;
    strRigidBodyState s{};
    bool drawNotImportant = g_Settings.DrawNotImportant;
    std::vector<strFinder*> hogs;
};

using Step = std::function<void(HOBJECT neighbour, strRigidBodyState& s)>;
struct Change {
    const char* name;
    Step apply;
    Step prepare = nullptr; // before the gather that is kept
};

} // namespace

// Each change in turn, after a gather that is kept: the next gather gives what a fresh one
// gives, and (so that the case means something) that differs from what was kept.
TEST_F(GatherCacheTest, AfterEachChangeTheGatherGivesWhatAFreshGatherGives) {
    const Change changes[] = {
        {"the body moved away from the neighbour (finder box)", [](HOBJECT, strRigidBodyState& s) { s.x[0] -= 30.0; }},
        {"the neighbour moved",
         [](HOBJECT h, strRigidBodyState&) {
             const D3DXVECTOR3 to(38, 17, 1);
             EEngine::SetObjectPosition(h, &to, false);
         }},
        {"the neighbour moved along z only (every value of a triangle counts)",
         [](HOBJECT h, strRigidBodyState&) {
             const D3DXVECTOR3 to(40, 17, 0.5f);
             EEngine::SetObjectPosition(h, &to, false);
         }},
        {"the neighbour stopped colliding",
         [](HOBJECT h, strRigidBodyState&) { EEngine::SetObjectFlags(h, 0, kCollides); }},
        {"the neighbour collides by its box only",
         [](HOBJECT h, strRigidBodyState&) {
             EEngine::SetObjectFlags(h, kBodiesBoxOnly, kBodiesBoxOnly);
         }},
        {"the neighbour lets bodies pass",
         [](HOBJECT h, strRigidBodyState&) {
             EEngine::SetObjectFlag2(h, kBodiesIgnore, kBodiesIgnore);
         }},
        {"the neighbour was switched off as not important",
         [](HOBJECT h, strRigidBodyState&) {
             g_Settings.DrawNotImportant = 0;
             EngineObject.UpdateNotImportant(h);
         },
         [](HOBJECT h, strRigidBodyState&) {
             g_Settings.DrawNotImportant = 1;
             EEngine::SetObjectFlags(h, kNotImportant, kNotImportant);
         }},
        {"the neighbour started moving on a path",
         [](HOBJECT h, strRigidBodyState&) { h->BezierMovingState.bMoving = 1; }},
        {"a new crate came in reach",
         [](HOBJECT, strRigidBodyState&) { Place(kCrateFile, D3DXVECTOR3(-40, 17, 0), "new"); }},
        {"the neighbour left",
         [](HOBJECT h, strRigidBodyState&) {
             const D3DXVECTOR3 far(4000, 17, 0);
             EEngine::SetObjectPosition(h, &far, false);
         }},
        {"the neighbour was deleted", [](HOBJECT h, strRigidBodyState&) { Engine.DeleteObject(h); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TearDown();
        SetUp();
        if (change.prepare) change.prepare(neighbour, s);
        body->CollectWorldTriangles(&s, &s, true);
        body->CollectWorldTriangles(&s, &s, true); // now kept
        const std::vector<Triangle> before = Cached(*body);
        ASSERT_FALSE(before.empty());
        change.apply(neighbour, s);
        body->CollectWorldTriangles(&s, &s, true);
        const std::vector<Triangle> kept = Cached(*body);
        const DWORD version = body->m_dwTrojkatyVersion;
        const std::vector<Triangle> fresh = Fresh(s);
        EXPECT_TRUE(fresh != before) << "the change must change the gather";
        EXPECT_TRUE(kept == fresh) << kept.size() << " triangles kept, " << fresh.size() << " gathered anew";
        EXPECT_EQ(body->m_dwTrojkatyVersion, version) << "the fresh gather found nothing new";
    }
}

// Crates around a creeping body move a little, along and across its box, into it and out of it:
// the gathers that take again only the runs of the crates that moved give what a fresh gather
// gives, also one after another (a fresh gather is compared every third step).
TEST_F(GatherCacheTest, GatheringOnlyTheMovedCratesAgainGivesWhatAFreshGatherGives) {
    const HOBJECT crates[] = {neighbour, Place(kCrateFile, D3DXVECTOR3(-40, 17, 0), "west"),
                              Place(kCrateFile, D3DXVECTOR3(0, 17, 40), "north")};
    const D3DXVECTOR3 homes[] = {D3DXVECTOR3(40, 17, 0), D3DXVECTOR3(-40, 17, 0), D3DXVECTOR3(0, 17, 40)};
    const D3DXVECTOR3 toward[] = {D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, -1)};
    const float reach[] = {0, 1.5f, 3, -12, 6, 7.5f, -9, 0.25f};
    const float slide[] = {0, 0.5f, -0.75f};
    body->CollectWorldTriangles(&s, &s, true);
    int partial = 0;
    for (int i = 0; i < 72; ++i) {
        const int c = i % 3, k = i / 3;
        const D3DXVECTOR3 across(toward[c].z, 0, toward[c].x);
        const D3DXVECTOR3 to = homes[c] + toward[c] * reach[k % 8] + across * slide[k % 3];
        EEngine::SetObjectPosition(crates[c], &to, false);
        s.x[0] += i % 2 ? 0.05 : -0.03;
        DWORD changed = 0;
        partial += CollisionMgr.ChangesSinceGather(body->m_pFinder, body->m_hConstructionObj, &changed) && changed > 0;
        body->CollectWorldTriangles(&s, &s, true);
        if (c == 2) {
            ASSERT_TRUE(Cached(*body) == Fresh(s)) << "step " << i;
        }
    }
    EXPECT_GT(partial, 20);
}

// The owners a body takes triangles of, by its settings: the hero, another body, a mesh it is
// told to pass through and a plain mesh. Each setting is judged by a fresh gather, and by the
// next gather after the body's settings change under a kept one (which must follow it).
TEST_F(GatherCacheTest, TheBodyTakesTheOwnersItsSettingsAccept) {
    const HOBJECT other = Crate(D3DXVECTOR3(-40, 17, 0), "other")->m_hConstructionObj;
    const HOBJECT hero = Place(kCrateFile, D3DXVECTOR3(0, 17, 40), "hero");
    const HOBJECT passed = Place(kCrateFile, D3DXVECTOR3(0, 17, -40), "passed");
    const HOBJECT heroBefore = Player.m_hHero;
    Player.m_hHero = hero;
    using Params = strRigidBodyPhysicsParams;
    const struct {
        const char* name;
        std::function<void(Params&)> set;
        bool hero, other, passed;
    } cases[] = {
        {"plain", [](Params&) {}, true, true, true},
        {"told to pass a mesh", [](Params& p) { std::strcpy(p.aszDisableCollisionWith[1], "passed"); }, true, true, false},
        {"passing the hero", [](Params& p) { p.bCollideWithHero = 0; }, false, true, true},
        {"a grenade", [](Params& p) { p.bGrenade = 1; }, false, true, true},
        {"a dropped item", [](Params& p) { p.bDroppedItem = 1; }, false, false, true},
        {"passing other bodies", [](Params& p) { p.bDisableCollisionsWithOtherPhysics = 1; }, true, false, true},
    };
    const Params plain = body->m_Params;
    const auto settle = [&](const std::function<void(Params&)>& set) {
        body->m_Params = plain;
        set(body->m_Params);
        body->m_iNumDisabled = 0;
        body->m_bResolveDisabled = 1;
    };
    const auto takes = [](const std::vector<Triangle>& cache, HOBJECT owner) {
        return std::any_of(cache.begin(), cache.end(), [owner](const Triangle& t) { return t.owner == owner; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle([](Params&) {});
        body->CollectWorldTriangles(&s, &s, true);
        body->CollectWorldTriangles(&s, &s, true); // now kept
        settle(c.set);
        body->CollectWorldTriangles(&s, &s, true);
        const std::vector<Triangle> followed = Cached(*body), fresh = Fresh(s);
        EXPECT_TRUE(followed == fresh) << followed.size() << " triangles kept, " << fresh.size() << " gathered anew";
        EXPECT_TRUE(takes(fresh, neighbour));
        EXPECT_EQ(takes(fresh, hero), c.hero);
        EXPECT_EQ(takes(fresh, other), c.other);
        EXPECT_EQ(takes(fresh, passed), c.passed);
    }
    settle([](Params&) {});
    Player.m_hHero = heroBefore;
}

// Edge marks are the only scratch words set on cached triangles: a gather that takes again
// only the run of the crate that moved leaves every scratch word 0, as a fresh gather does,
// after each marking.
TEST_F(GatherCacheTest, GatheringOnlyTheMovedCrateAgainClearsTheEdgeMarks) {
    body->CollectWorldTriangles(&s, &s, true);
    const auto marked = [&] {
        DWORD count = 0;
        for (DWORD i = 0; i < body->m_iNumTrojkaty; ++i)
            count += body->m_pTrojkaty[i].dwEdgeMarks != 0 || body->m_pTrojkaty[i].dwReserved != 0;
        return count;
    };
    const D3DXVECTOR3 nudges[] = {D3DXVECTOR3(39.5f, 17, 0), D3DXVECTOR3(39, 17, 0.5f), D3DXVECTOR3(39.25f, 17, 0)};
    for (const D3DXVECTOR3& to : nudges) {
        body->MarkSharedEdges();
        ASSERT_GT(marked(), 0u) << "the floor and the crates have shared edges";
        EEngine::SetObjectPosition(neighbour, &to, false);
        DWORD changed = 0;
        ASSERT_TRUE(CollisionMgr.ChangesSinceGather(body->m_pFinder, body->m_hConstructionObj, &changed));
        ASSERT_EQ(changed, 1u);
        body->CollectWorldTriangles(&s, &s, true);
        EXPECT_EQ(marked(), 0u) << to.x << " " << to.z;
    }
}

// The finder names the meshes whose changes may alter its next gather, one come in reach too,
// not those the gather's box tests keep apart; a change it cannot name (a named mesh gone from
// the list, another object left out, a box beyond what the gather's tests answer) leaves none.
TEST_F(GatherCacheTest, TheFinderNamesTheMeshesThatChangedSinceItsGather) {
    const HOBJECT distant = Place(kCrateFile, D3DXVECTOR3(90, 17, 0), "distant"); // in the touch list only
    body->CollectWorldTriangles(&s, &s, true);
    strFinder* finder = body->m_pFinder;
    const auto changes = [&](HOBJECT except) {
        DWORD count = 0;
        const HOBJECT* named = CollisionMgr.ChangesSinceGather(finder, except, &count);
        return named ? std::vector<HOBJECT>(named, named + count) : std::vector<HOBJECT>{nullptr};
    };
    const HOBJECT own = body->m_hConstructionObj;
    EXPECT_EQ(changes(own), std::vector<HOBJECT>{});
    const D3DXVECTOR3 nudged(39.5f, 17, 0), again(39, 17, 0.5f), aside(91, 17, 0);
    EEngine::SetObjectPosition(neighbour, &nudged, false);
    EEngine::SetObjectPosition(neighbour, &again, false);
    EEngine::SetObjectPosition(distant, &aside, false);
    EXPECT_EQ(changes(own), std::vector<HOBJECT>{neighbour});
    EXPECT_EQ(changes(distant), std::vector<HOBJECT>{nullptr}) << "another object left out";
    const D3DXVECTOR3 lo = finder->vBoxMin, hi = finder->vBoxMax, raised(lo.x, 1, lo.z);
    CollisionMgr.MoveBoxFinder(finder, &raised, &hi);
    EXPECT_EQ(changes(own), std::vector<HOBJECT>{nullptr}) << "a box off the floor";
    CollisionMgr.MoveBoxFinder(finder, &lo, &hi);
    EXPECT_EQ(changes(own), std::vector<HOBJECT>{neighbour});
    const HOBJECT late = Place(kCrateFile, D3DXVECTOR3(-30, 17, 0), "late");
    EXPECT_EQ(changes(own), (std::vector<HOBJECT>{neighbour, late})) << "a mesh come in reach";
    Engine.DeleteObject(neighbour);
    EXPECT_EQ(changes(own), std::vector<HOBJECT>{nullptr}) << "a named mesh gone from the list";
}

// Moves far from the body, and changes of the body's own objects, keep the gather; a kept
// gather gives the same triangles and version as before.
TEST_F(GatherCacheTest, ChangesOutsideTheBoxKeepTheTriangles) {
    HOBJECT distant = Place(kCrateFile, D3DXVECTOR3(90, 17, 0), "distant"); // in the touch list only
    body->CollectWorldTriangles(&s, &s, true);
    const std::vector<Triangle> before = Cached(*body);
    const DWORD version = body->m_dwTrojkatyVersion;
    const D3DXVECTOR3 aside(91, 17, 0);
    EEngine::SetObjectPosition(distant, &aside, false);
    EEngine::SetObjectFlags(distant, 0, kCollides);
    body->UpdateEngineObjects();
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_TRUE(Cached(*body) == before);
    EXPECT_EQ(body->m_dwTrojkatyVersion, version);
    EXPECT_TRUE(Fresh(s) == before);
}

// A body creeping along each axis, both ways, into and past the faces of crates on both
// sides and the floor: a move that changes no answer of the gather's box tests keeps the triangles without
// a gather (the finder's stamp stays), and at every step the triangles are those a fresh
// gather gives.
TEST_F(GatherCacheTest, SmallMovesKeepTheGatherOnlyWhileNoBoxTestChanges) {
    const struct {
        int axis;
        double step;
    } sweeps[] = {{0, 0.75}, {0, -0.75}, {1, -0.75}, {1, 0.75}, {2, 0.75}, {2, -0.75}};
    int kept = 0, gathered = 0;
    for (const auto& sweep : sweeps) {
        SCOPED_TRACE(testing::Message() << "axis " << sweep.axis << ", step " << sweep.step);
        TearDown();
        SetUp();
        Place(kCrateFile, D3DXVECTOR3(-70, 17, 0), "west"); // apart from the body's box, in its reach
        body->CollectWorldTriangles(&s, &s, true);
        for (int i = 0; i < 40; ++i) {
            s.x[sweep.axis] += sweep.step;
            const std::uint64_t stamp = body->m_pFinder->qwGatherStamp;
            body->CollectWorldTriangles(&s, &s, true);
            (body->m_pFinder->qwGatherStamp == stamp ? kept : gathered) += 1;
            const std::vector<Triangle> after = Cached(*body);
            ASSERT_TRUE(after == Fresh(s)) << "step " << i;
        }
    }
    EXPECT_GT(kept, 200);
    EXPECT_GT(gathered, 0);
}

// With the touch table full, a crate that comes in reach is refused: the body's list is short
// and every move rebuilds it. A rebuild that gives the list back keeps the gather (the finder's
// stamp stays); once the table has room the rebuild brings the crate in and it is gathered.
// At every step the triangles are those a fresh gather gives.
TEST_F(GatherCacheTest, AShortListKeepsTheGatherWhileItsRebuildGivesItBack) {
    body->CollectWorldTriangles(&s, &s, true);
    FillTouchTable();
    const HOBJECT late = Place(kCrateFile, D3DXVECTOR3(-40, 17, 0), "late");
    ASSERT_TRUE(body->m_pFinder->bTouchListShort);
    const auto gathered = [this](HOBJECT owner) {
        const std::vector<Triangle> cached = Cached(*body);
        return std::any_of(cached.begin(), cached.end(), [owner](const Triangle& t) { return t.owner == owner; });
    };
    int kept = 0;
    for (int i = 0; i < 8; ++i) {
        s.x[0] += 0.25;
        const std::uint64_t stamp = body->m_pFinder->qwGatherStamp;
        body->CollectWorldTriangles(&s, &s, true);
        kept += body->m_pFinder->qwGatherStamp == stamp;
        ASSERT_TRUE(Cached(*body) == Fresh(s)) << "step " << i;
        ASSERT_TRUE(body->m_pFinder->bTouchListShort);
    }
    EXPECT_GT(kept, 0);
    EXPECT_FALSE(gathered(late)) << "refused while the table is full";
    CollisionMgr.ReleaseFinder(hogs.back());
    hogs.pop_back();
    s.x[0] += 0.25;
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_TRUE(gathered(late));
    EXPECT_TRUE(Cached(*body) == Fresh(s));
}

// Triangles handed to the body as they are: its cache's version moves when a triangle's
// corner, normal, box or owner differs from the one held in its place, bit for bit (a zero's
// sign too), and stays when the same triangles come back.
TEST_F(GatherCacheTest, TheVersionMovesWithEveryValueOfATriangle) {
    EmptyWorld();
    ERigidBodySimulation& sim = RigidBodySimulation;
    const HOBJECT other = Place(kCrateFile, D3DXVECTOR3(4000, 17, 0), "other");
    sim.m_iNumTriangles = 2;
    for (strCollisionTrojkat& t : {std::ref(sim.m_Triangles[0]), std::ref(sim.m_Triangles[1])}) {
        t = {};
        t.vA = D3DXVECTOR3(0, 0, 0), t.vB = D3DXVECTOR3(3, 0.5f, 0), t.vC = D3DXVECTOR3(0, 0.25f, 3);
        t.vNormal = D3DXVECTOR3(0, 1, 0);
        t.vMin = D3DXVECTOR3(0, 0, 0), t.vMax = D3DXVECTOR3(3, 0.5f, 3);
        t.hObject = neighbour;
    }
    body->CollectWorldTriangles(&s, &s, true);
    ASSERT_EQ(body->m_iNumTrojkaty, 2u);
    DWORD version = body->m_dwTrojkatyVersion;
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_EQ(body->m_dwTrojkatyVersion, version) << "the same triangles";
    float* values = &sim.m_Triangles[1].vA.x;
    for (int v = 0; v < 18; ++v) {
        const float was = values[v];
        values[v] = was == 0.0f ? -0.0f : std::nextafter(was, 100.0f);
        body->CollectWorldTriangles(&s, &s, true);
        EXPECT_NE(body->m_dwTrojkatyVersion, version) << "value " << v;
        version = body->m_dwTrojkatyVersion;
        values[v] = was;
    }
    sim.m_Triangles[1].hObject = other;
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_NE(body->m_dwTrojkatyVersion, version) << "the owner";
}

// A mesh moving across a finder's box and test window: the finder's stamp moves when the
// mesh's box met the finder's box before or after the move, and the finder names the mesh
// when either box may meet a box the window admits; neither for the object the finder's
// gather leaves out, and no naming while the window is not stamped.
TEST_F(GatherCacheTest, AMovedMeshMovesTheStampAndIsNamedWhereItsBoxesReach) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const D3DXVECTOR3 lo(30, 0, -10), hi(50, 34, 10);
    strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
    hogs.push_back(finder);
    strGatherWindow window{};
    window.vMaxLo = D3DXVECTOR3(-inf, -inf, -inf), window.vMaxHi = D3DXVECTOR3(62, 50, 20);
    window.vMinLo = D3DXVECTOR3(28, -inf, -8), window.vMinHi = D3DXVECTOR3(inf, inf, inf);
    const auto mayMeet = [&](const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
        for (int k = 0; k < 3; ++k)
            if (boxMin[k] >= window.vMaxHi[k] || boxMax[k] <= window.vMinLo[k]) return false;
        return window.qwStamp != 0;
    };
    const strCollisionObject* record = CollisionMgr.GetRecord(neighbour);
    int stamped = 0, named = 0, step = 0;
    // The last three put a face of the crate (a cube of side 32) on a face of the finder's box
    // or of the window's bounds.
    for (const D3DXVECTOR2 yz : {D3DXVECTOR2(17, -45), D3DXVECTOR2(17, -25), D3DXVECTOR2(17, 0), D3DXVECTOR2(60, 12),
                                 D3DXVECTOR2(40, 12), D3DXVECTOR2(17, 40), D3DXVECTOR2(17, 26), D3DXVECTOR2(17, 36),
                                 D3DXVECTOR2(17, -24)}) {
        for (float x = -10.0f; x <= 90.0f; x += 5.0f, ++step) {
            SCOPED_TRACE(testing::Message() << "to " << x << ", " << yz.x << ", " << yz.y);
            window.qwStamp = step % 5 != 4;
            finder->TestWindow = window;
            finder->hGatherExcept = step % 4 == 3 ? neighbour : nullptr;
            finder->bChangesUnknown = 0, finder->bNumChanged = 0;
            const D3DXVECTOR3 oldMin = record->vWorldMin, oldMax = record->vWorldMax, to(x, yz.x, yz.y);
            const std::uint64_t stamp = finder->qwGatherStamp;
            EEngine::SetObjectPosition(neighbour, &to, false);
            const D3DXVECTOR3 newMin = record->vWorldMin, newMax = record->vWorldMax;
            const bool reaches = finder->hGatherExcept != neighbour;
            const bool meets = BoxesMeet(oldMin, oldMax, lo, hi) || BoxesMeet(newMin, newMax, lo, hi);
            ASSERT_FALSE(finder->bChangesUnknown) << "the mesh stays in the finder's list";
            EXPECT_EQ(finder->qwGatherStamp != stamp, reaches && meets);
            EXPECT_EQ(finder->bNumChanged == 1 && finder->hChanged[0] == neighbour,
                      reaches && (mayMeet(oldMin, oldMax) || mayMeet(newMin, newMax)));
            stamped += finder->qwGatherStamp != stamp;
            named += finder->bNumChanged;
        }
    }
    EXPECT_GT(stamped, 5);
    EXPECT_LT(stamped, step - 10);
    EXPECT_GT(named, 5);
    EXPECT_LT(named, step - 10);
}
