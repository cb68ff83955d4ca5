// Segment queries: known answers on generated meshes and characters, the tables they
// search, and the general filtered cast.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "app/Debug.h"
#include "engine/ActionParams.h"
#include "player/FX.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::GridMeshX;
using qvtest::PhysicsTest;

namespace {

constexpr float kTol = 1e-3f;
const char* kStick = "prefabs\\special\\hero_stick.x";

class IntersectTest : public PhysicsTest {
protected:
    // The base set-up must come first, since the stick's mesh is written into the tree it
    // prepares.
    void SetUp() override {
        PhysicsTest::SetUp();
        tree.Write("prefabs/special/hero_stick.x", qvtest::kProbeMeshX);
    }
    void TearDown() override {
        // The hero handle is cleared before the base tears down, so it does not outlive the
        // character that one test assigns to it.
        Player.m_hHero = nullptr;
        PhysicsTest::TearDown();
    }
    // The query keeps pointers to the points: they must outlive it.
    static SegmentQuery Query(const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
        // Only the end points are set; table choice, filter and coarse range keep their defaults
        // until a test changes them.
        SegmentQuery q;
        q.pStart = from;
        q.pEnd = to;
        return q;
    }
    // The object a query meets first; null where it meets nothing.
    static HOBJECT FirstHit(SegmentQuery& q) {
        SegmentHit hit;
        return IntersectSegment.Intersect(&q, &hit) ? hit.hObject : nullptr;
    }
};

} // namespace

TEST_F(IntersectTest, AFloorHitGivesItsPointDistanceNormalFaceAndTexture) {
    // Faces of 100 at x = 0, 200 (first texture), 400, 600 (second).
    tree.Write("meshes/floor.x", GridMeshX({{2, "bialy.tga"}, {2, "czerwony.tga"}}, 100.0f));
    HOBJECT floor = Mesh("meshes\\floor.x", {0, 0, 0});
    const EMesh* mesh = MeshOf(floor);
    // If both subsets shared a texture, the material check below could not tell which face was
    // hit.
    ASSERT_NE(mesh->SubsetTextures[0], mesh->SubsetTextures[1]);
    // Each x lies 20 past the left edge of its face: 220 on the face starting at 200, 420 on the
    // one starting at 400.
    const struct {
        float x;
        DWORD texture;
    } cases[] = {{220.0f, mesh->SubsetTextures[0]}, {420.0f, mesh->SubsetTextures[1]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SegmentHit hit;
        const D3DXVECTOR3 from(c.x, 100.0f, 20.0f), to(c.x, -100.0f, 20.0f);
        ASSERT_TRUE(Cast(from, to, &hit));
        EXPECT_EQ(hit.hObject, floor);
        ExpectVec(hit.vPoint, {c.x, 0.0f, 20.0f}, kTol);
        EXPECT_NEAR(hit.fDistance, 100.0f, kTol);
        ExpectVec(hit.vNormal, {0.0f, 1.0f, 0.0f}, kTol);
        EXPECT_EQ(hit.dwMaterial, c.texture);
        const strCollisionObject* record = CollisionMgr.GetRecord(floor);
        // The face number indexes the record's arrays next, so an out-of-range value must stop the
        // test here.
        ASSERT_LT(hit.dwFace, record->dwNumFaces);
        // This ties the reported face to the right entry: for x = 220 the smallest x must be 200,
        // for 420 it must be 400.
        EXPECT_NEAR(record->CM_vFacesDimMin[hit.dwFace].x, c.x - 20.0f, kTol);
        EXPECT_EQ(hit.bSkinMeshHit, 0);
        ExpectVec(hit.vSegStart, from);
        ExpectVec(hit.vSegEnd, to);
    }
    // x = 150 falls in the gap between the face ending at 100 and the one starting at 200. A miss
    // still records the segment, but its object is null.
    SegmentHit miss; // between the faces
    const D3DXVECTOR3 from(150.0f, 100.0f, 20.0f), to(150.0f, -100.0f, 20.0f);
    EXPECT_FALSE(Cast(from, to, &miss));
    EXPECT_EQ(miss.hObject, nullptr);
    ExpectVec(miss.vSegStart, from);
}

TEST_F(IntersectTest, NormalsStayPerpendicularUnderUnevenScaleAndMoves) {
    // The octahedron stretched three times in y, turned and moved: the face through
    // (40, 0, 0), (0, 120, 0), (0, 0, 40) has the normal (3, 1, 3) / sqrt 19.
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0}, OBJECT_FLAGS_DEFAULT, 0, {1, 3, 1});
    SegmentHit hit;
    ASSERT_TRUE(Cast({100, 30, 5}, {0, 30, 5}, &hit));
    // The point satisfies the stretched face's plane x/40 + y/120 + z/40 = 1: 0.625 + 0.25 +
    // 0.125. The ray starts at x = 100, hence the distance of 75.
    ExpectVec(hit.vPoint, {25, 30, 5}, kTol);
    EXPECT_NEAR(hit.fDistance, 75.0f, kTol);
    const float s = std::sqrt(19.0f);
    // Scaling the normal like a point would give (1, 3, 1) / sqrt 11. It has to be scaled by the
    // inverse, (1, 1/3, 1), which is (3, 1, 3) before normalising.
    ExpectVec(hit.vNormal, {3 / s, 1 / s, 3 / s}, kTol);

    // The old place must miss and the new one hit, so the world-space data used by the query has
    // to follow the object.
    MoveTo(h, {1000, 0, 0});
    EXPECT_FALSE(Cast({100, 30, 5}, {0, 30, 5}, &hit));
    ASSERT_TRUE(Cast({1100, 30, 5}, {1000, 30, 5}, &hit));
    ExpectVec(hit.vPoint, {1025, 30, 5}, kTol);
}

TEST_F(IntersectTest, TheNearestFaceWinsWhateverTheTableOrder) {
    // The creation order is far, room, near, so neither the first nor the last entry alone decides
    // all three casts below.
    HOBJECT far = Mesh(qvtest::kMeshFile, {0, 0, 600}, OBJECT_FLAGS_DEFAULT, 0, {1, 1, 1});
    HOBJECT room = Mesh(qvtest::kMeshFile, {0, 0, 0}, OBJECT_FLAGS_DEFAULT, 0, {20, 20, 20}); // holds the start
    HOBJECT near = Mesh(qvtest::kMeshFile, {0, 0, 300});
    SegmentHit hit;
    ASSERT_TRUE(Cast({3, 2, 0}, {3, 2, 1000}, &hit));
    EXPECT_EQ(hit.hObject, near);
    // At x = 3, y = 2 the octahedron of radius 40 begins 35 before its centre, so the near one is
    // met at 300 - 35 = 265.
    EXPECT_NEAR(hit.fDistance, 265.0f, kTol);
    Engine.DeleteObject(near);
    ASSERT_TRUE(Cast({3, 2, 0}, {3, 2, 1000}, &hit));
    EXPECT_EQ(hit.hObject, far);
    Engine.DeleteObject(far);
    ASSERT_TRUE(Cast({3, 2, 0}, {3, 2, 1000}, &hit)); // the room's own wall, 800 out
    EXPECT_EQ(hit.hObject, room);
    // The room's radius is 40 * 20 = 800, and the ray leaves it where 3 + 2 + z = 800, at z = 795.
    EXPECT_NEAR(hit.fDistance, 795.0f, kTol);
}

TEST_F(IntersectTest, TiesGoToTheLaterMeshAndToAMeshOverACharacter) {
    HOBJECT first = Mesh(qvtest::kMeshFile, {0, 0, 0});
    HOBJECT second = Mesh(qvtest::kMeshFile, {0, 0, 0});
    SegmentHit hit;
    // Both meshes lie in the same place, so the distances are equal and only the search order can
    // decide.
    ASSERT_TRUE(Cast({3, 2, -100}, {3, 2, 100}, &hit));
    EXPECT_EQ(hit.hObject, second);
    // This shows that the winner really is the one with the higher table slot.
    EXPECT_LT(first->dwIntersectIdx, second->dwIntersectIdx);
    Engine.DeleteObject(first);
    Engine.DeleteObject(second);

    HOBJECT pane = Mesh(qvtest::kQuadFile, {0, 0, 0}); // in the plane of the character's flat zone box
    HOBJECT guard = Character({0, 0, 0});
    ASSERT_TRUE(Cast({5, 5, -500}, {5, 5, 500}, &hit));
    EXPECT_EQ(hit.hObject, pane);
    EXPECT_EQ(hit.bSkinMeshHit, 0);
    EXPECT_EQ(hit.SkinHit.bHit, 0);
    EXPECT_NEAR(hit.fDistance, 500.0f, kTol);

    // With the pane 14 farther along the ray the tie is gone, and the character's zone at z = 0 is
    // nearer.
    MoveTo(pane, {0, 0, 14}); // behind the zone now
    ASSERT_TRUE(Cast({5, 5, -500}, {5, 5, 500}, &hit));
    EXPECT_EQ(hit.hObject, guard);
    EXPECT_EQ(hit.bSkinMeshHit, 1);
    // A character hit carries no mesh texture, so the material must be zero and not left from the
    // pane hit held by the same result.
    EXPECT_EQ(hit.dwMaterial, 0u);
    EXPECT_NEAR(hit.fDistance, 500.0f, kTol);
    ExpectVec(hit.vPoint, {5, 5, 0}, kTol);
    ExpectVec(hit.vNormal, {0, 0, -1}, kTol);
    EXPECT_STREQ(hit.szNode, "Bip01");
    EXPECT_STREQ(hit.SkinHit.szZone, "tulow");
    EXPECT_EQ(hit.dwBodyPart, DWORD(BODY_PART_NONE));
}

TEST_F(IntersectTest, CoarseFarCharactersAreHitAtTheirCentre) {
    HOBJECT guard = Character({0, 0, 3000});
    const D3DXVECTOR3 from1{5, 5, 0}, to1{5, 5, 4000};
    // The guard stands 3000 away, beyond the coarse range of 1000, so the query may answer with
    // the object's centre instead of testing its zones.
    SegmentQuery q = Query(&from1, &to1);
    q.bCoarseFarSkins = 1;
    q.fCoarseRange = 1000.0f;
    SegmentHit hit;
    ASSERT_TRUE(IntersectSegment.Intersect(&q, &hit));
    EXPECT_EQ(hit.hObject, guard);
    ExpectVec(hit.vPoint, {0, 0, 3000}, kTol);
    // The distance runs to the centre and not along the ray: 5 and 5 aside give 25 + 25 = 50 under
    // the root. That adds about 0.008 to 3000, more than the tolerance, so a distance along the
    // ray would fail.
    EXPECT_NEAR(hit.fDistance, std::sqrt(50.0f + 3000.0f * 3000.0f), kTol);
    ExpectVec(hit.vNormal, {0, 0, -1}, kTol);
    EXPECT_STREQ(hit.szNode, "Bip01");
    EXPECT_STREQ(hit.SkinHit.szZone, "tulow");
    // The coarse answer reports body part 0, whereas the zone hit in the tie test reports
    // BODY_PART_NONE.
    EXPECT_EQ(hit.dwBodyPart, 0u);
    q.fCoarseRange = 5000.0f; // near enough: the zones are tested
    ASSERT_TRUE(IntersectSegment.Intersect(&q, &hit));
    // The tested zone gives the ray's own crossing at (5, 5), no longer the centre.
    ExpectVec(hit.vPoint, {5, 5, 3000}, kTol);
}

TEST_F(IntersectTest, ZeroLengthSegmentsAndNullRecordsHitNothing) {
    Mesh(qvtest::kMeshFile, {0, 0, 0});
    SegmentHit hit;
    EXPECT_FALSE(Cast({0, 40, 0}, {0, 40, 0}, &hit)); // on a corner
    EXPECT_FALSE(Cast({10, 10, 10}, {10, 10, 10}, &hit)); // inside
    // The segment is stored even when its length is zero, as for any other miss.
    ExpectVec(hit.vSegStart, {10, 10, 10});
    const D3DXVECTOR3 from2{0, 100, 0}, to2{0, -100, 0};
    SegmentQuery q = Query(&from2, &to2);
    // The 7 is a marker value: a null query or null result must return before the hit is reset.
    hit.fDistance = 7.0f;
    EXPECT_FALSE(IntersectSegment.Intersect(nullptr, &hit));
    EXPECT_FALSE(IntersectSegment.Intersect(&q, nullptr));
    EXPECT_EQ(hit.fDistance, 7.0f) << "left untouched";
}

TEST_F(IntersectTest, SightQueriesPassSeeThroughPanesAndStopAtHiddenWalls) {
    // The ordinary table leaves out FLAGS_NOINTERSECT and the sight table leaves out
    // FLAG2_CAN_SEE_THRU. So the pane is only in the first, the wall only in the second, "neither"
    // in none, and "back" in both. Discarding all physics keeps an object out of both.
    HOBJECT pane = Mesh(qvtest::kQuadFile, {0, 0, 100}, OBJECT_FLAGS_DEFAULT, FLAG2_CAN_SEE_THRU);
    HOBJECT wall = Mesh(qvtest::kQuadFile, {0, 0, 200}, OBJECT_FLAGS_DEFAULT | FLAGS_NOINTERSECT);
    HOBJECT neither = Mesh(qvtest::kQuadFile, {0, 0, 300}, FLAGS_NOINTERSECT, FLAG2_CAN_SEE_THRU);
    HOBJECT discarded = Mesh(qvtest::kQuadFile, {0, 0, 50}, OBJECT_FLAGS_DEFAULT, FLAG2_DISCARD_ALL_PHYSICS);
    HOBJECT back = Mesh(qvtest::kQuadFile, {0, 0, 400});
    const D3DXVECTOR3 from3{5, 5, 0}, to3{5, 5, 500};
    SegmentQuery q = Query(&from3, &to3);
    // The discarded quad at 50 is closer but was never entered, so the pane at 100 is the first
    // hit.
    EXPECT_EQ(FirstHit(q), pane);
    q.bSeeThroughTable = 1;
    EXPECT_EQ(FirstHit(q), wall);
    // The tables hold each by its flags; flag changes move them.
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 2u);   // pane, back
    EXPECT_EQ(IntersectSegment.GetMaxCanSeeThru(), 2u);  // wall, back
    // Clearing the bit brings the wall into the ordinary table as well, where it can stop the last
    // query.
    EEngine::SetObjectFlags(wall, 0, FLAGS_NOINTERSECT);
    q.bSeeThroughTable = 0;
    EEngine::SetObjectFlag2(pane, 0, FLAG2_CAN_SEE_THRU); // still in the ordinary table
    // Discarding all physics must take the pane out of the ordinary table, or it would still be
    // met at 100 before the wall at 200.
    EEngine::SetObjectFlag2(pane, FLAG2_DISCARD_ALL_PHYSICS, FLAG2_DISCARD_ALL_PHYSICS);
    EXPECT_EQ(FirstHit(q), wall);
    (void)neither, (void)discarded, (void)back;
}

TEST_F(IntersectTest, StickMarkersAreSearchedOnlyByStickMarkerQueries) {
    HOBJECT marker = Mesh(kStick, {0, 0, 100}, 0x1, FLAG2_DISCARD_ALL_PHYSICS); // in its table whatever its flags
    HOBJECT guard = Character({0, 0, 300});
    ASSERT_TRUE(EIntersectSegment::IsStickMarker(marker));
    const D3DXVECTOR3 from4{3, 2, 0}, to4{3, 2, 500};
    SegmentQuery q = Query(&from4, &to4);
    // The marker at 100 is nearer, but the ordinary query does not search its table and goes on to
    // the guard at 300.
    EXPECT_EQ(FirstHit(q), guard);
    q.bThirdTable = 1;
    EXPECT_EQ(FirstHit(q), marker);
    // With the marker gone the guard is still on the ray, so the miss below proves that this query
    // skips characters altogether.
    Engine.DeleteObject(marker);
    SegmentHit hit;
    EXPECT_EQ(IntersectSegment.GetMaxStickMarkers(), 0u);
    EXPECT_FALSE(IntersectSegment.Intersect(&q, &hit)) << "never a character";
    EXPECT_EQ(hit.SkinHit.bHit, 0);
}

TEST_F(IntersectTest, FiltersDecideAndTheDefaultIsNeverCalled) {
    HOBJECT ladder = Mesh(qvtest::kQuadFile, {0, 0, 100});
    EActionParams action;
    action.bEnabled = 1;
    action.bLadder = 1;
    EEngine::SetActionParams(ladder, &action);
    HOBJECT wall = Mesh(qvtest::kQuadFile, {0, 0, 200});
    // Along the ray come the hero at 30, the ladder at 100 and the wall at 200, so the filter has
    // two nearer objects to refuse before the wall.
    Player.m_hHero = Character({0, 0, 30});
    SegmentHit hit;
    ASSERT_TRUE(Cast({5, 5, -200}, {5, 5, 500}, &hit, HitFilterNoHeroNoLook));
    EXPECT_EQ(hit.hObject, wall) << "shots pass through ladders and the hero";
    ASSERT_TRUE(Cast({5, 5, -200}, {5, 5, 500}, &hit));
    EXPECT_EQ(hit.hObject, Player.m_hHero);
    // The filter refuses the hero and the ladder, and the wall is passed as the ignored object,
    // which leaves no candidate.
    EXPECT_FALSE(Cast({5, 5, -200}, {5, 5, 500}, &hit, HitFilterMeshOnly, wall)) << "nothing else to hit";
    // The result still held the hero from the cast before, so a miss has to clear it.
    EXPECT_EQ(hit.hObject, nullptr);
}

TEST_F(IntersectTest, TablesReuseFreedSlotsTrimTheirEndAndRebuildPacked) {
    HOBJECT m[4];
    for (int i = 0; i < 4; ++i) m[i] = Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0});
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 4u);
    Engine.DeleteObject(m[1]);
    // Slot 1 is now a hole, but slot 3 is still used, so the searched range stays at four.
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 4u);
    HOBJECT again = Mesh(qvtest::kMeshFile, {500, 0, 0});
    EXPECT_EQ(again->dwIntersectIdx, 1u) << "a freed slot below the end is reused";
    Engine.DeleteObject(m[2]);
    Engine.DeleteObject(m[3]);
    // Deleting slot 3 lets the end pass slot 2 as well, which was already free; it stops above
    // slot 1, held by the new mesh.
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 2u) << "the end drops past every free slot";

    HOBJECT g[3];
    for (int i = 0; i < 3; ++i) g[i] = Character({0, 0, float(i) * 500.0f});
    // This frees slot 0 while slots 1 and 2 are still used. Unlike the mesh table, the next
    // character goes to the end, slot 3.
    Engine.DeleteObject(g[0]);
    HOBJECT g3 = Character({0, 0, 2000});
    EXPECT_EQ(g3->dwIntersectIdx, 3u) << "slot 0 of the characters is not searched";
    for (HOBJECT h : {g[1], g[2], g3}) Engine.DeleteObject(h);
    EXPECT_EQ(IntersectSegment.GetMaxSkinMeshes(), 0u);
    HOBJECT g4 = Character({0, 0, 0});
    EXPECT_EQ(g4->dwIntersectIdx, 0u) << "reused once the table emptied";

    // The rebuild keeps the two living meshes in slots 0 and 1 and the one remaining character.
    IntersectSegment.RefreshAllObjects();
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 2u);
    EXPECT_EQ(IntersectSegment.IntersectEntry(0).hObject, m[0]);
    EXPECT_EQ(IntersectSegment.IntersectEntry(1).hObject, again);
    EXPECT_EQ(IntersectSegment.GetMaxSkinMeshes(), 1u);
}

TEST_F(IntersectTest, HolesAreFilledLowestFirstAndAnObjectIsEnteredOnce) {
    HOBJECT m[5];
    for (int i = 0; i < 5; ++i) m[i] = Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0});
    // Slot 3 is freed before slot 1, so reuse in the order of freeing would give 3 first. The
    // expected order is 1, then 3, then the new slot 5.
    Engine.DeleteObject(m[3]);
    Engine.DeleteObject(m[1]);
    const DWORD expected[] = {1, 3, 5};
    for (DWORD slot : expected) EXPECT_EQ(Mesh(qvtest::kMeshFile, {0, 0, 900})->dwIntersectIdx, slot);

    // Leaving a table and coming back by flag changes, and moves, keep one entry each.
    EEngine::SetObjectFlags(m[2], FLAGS_NOINTERSECT, FLAGS_NOINTERSECT);
    EEngine::SetObjectFlag2(m[2], FLAG2_CAN_SEE_THRU, FLAG2_CAN_SEE_THRU);
    EEngine::SetObjectFlags(m[2], 0, FLAGS_NOINTERSECT);
    EEngine::SetObjectFlag2(m[2], 0, FLAG2_CAN_SEE_THRU);
    const D3DXVECTOR3 moved{250, 0, 0};
    EEngine::SetObjectPosition(m[2], &moved, false);
    // The member pointer lets one counter walk either table. Only used slots count, so a stale
    // handle in a freed slot would not be taken for a second entry.
    const auto entries = [&](DWORD max, const strIntersectEntry& (EIntersectSegment::*entry)(DWORD) const) {
        int n = 0;
        for (DWORD i = 0; i < max; ++i) n += (IntersectSegment.*entry)(i).bUsed && (IntersectSegment.*entry)(i).hObject == m[2];
        return n;
    };
    EXPECT_EQ(entries(IntersectSegment.GetMaxIntersect(), &EIntersectSegment::IntersectEntry), 1);
    EXPECT_EQ(entries(IntersectSegment.GetMaxCanSeeThru(), &EIntersectSegment::CanSeeThruEntry), 1);
    // Slots 0 to 5 are all in use again: the object came back into its own hole at 2. A second
    // entry or a new slot at the end would make this seven.
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 6u);
}

TEST_F(IntersectTest, TheFilteredCastReportsWhatItHitAndWhere) {
    Mesh(qvtest::kQuadFile, {0, 0, 100});
    HOBJECT guard = Character({0, 0, 300});
    guard->dwFlag3 = 2; // a living character
    // The points are in and out: after a hit the first holds the hit point and the second the
    // normal. They must be set again before each further cast.
    D3DXVECTOR3 from(5, 5, 0), to(5, 5, 500);
    EXPECT_EQ(IntersectSegmentFiltered(&from, &to, nullptr), 1);
    ExpectVec(from, {5, 5, 100}, kTol);
    ExpectVec(to, {0, 0, -1}, kTol);
    // Starting at 150, behind the pane at 100, leaves the character as the only thing ahead, and
    // the answer changes from 1 to 2.
    from = D3DXVECTOR3(5, 5, 150), to = D3DXVECTOR3(5, 5, 500);
    EXPECT_EQ(IntersectSegmentFiltered(&from, &to, nullptr), 2);
    from = D3DXVECTOR3(5, 5, 150), to = D3DXVECTOR3(5, 5, 500);
    EXPECT_EQ(IntersectSegmentFiltered(&from, &to, nullptr, 0, nullptr, 1), 0) << "characters skipped";
    EXPECT_EQ(IntersectSegmentFiltered(&from, &to, guard), 0) << "the excluded object";
    // The segment crosses the pane at 100 but is only 0.5 long, so the length check and not a lack
    // of geometry gives the 0.
    D3DXVECTOR3 a(5, 5, 99.7f), b(5, 5, 100.2f);
    EXPECT_EQ(IntersectSegmentFiltered(&a, &b, nullptr), 0) << "shorter than 1";
    EXPECT_EQ(IntersectSegmentFiltered(nullptr, &b, nullptr), 0);
}

TEST_F(IntersectTest, AQueryAllocatesNothing) {
    tree.Write("meshes/floor.x", GridMeshX({{250, "bialy.tga"}}, 10.0f));
    Mesh("meshes\\floor.x", {0, 0, 0});
    Character({50, 0, 50});
    // The count is taken after loading, so only blocks left by the casts themselves could change
    // it.
    const int before = g_nTrackedBlocks;
    SegmentHit hit;
    // The casts step x from 0 to 343 and reuse one result, so storage kept per query would show in
    // the count.
    for (int i = 0; i < 50; ++i) Cast({float(i) * 7.0f, 100, 15}, {float(i) * 7.0f, -100, 15}, &hit);
    EXPECT_EQ(g_nTrackedBlocks, before);
}
