// Finders with their touch lists, and the reach tests of light and projector finders.
#include <vector>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "engine/VisBlockers.h"
#include "mesh/SkinMesh.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::GridMeshX;
using qvtest::PhysicsTest;

namespace {

// Places meshes and characters around finders and checks which objects each finder's touch list
// holds, then which of them the reach tests accept. The lists change by two paths, a rebuild of a
// finder's whole list and the update of one moved object, and many tests tell the two apart by
// list order alone. Box and Projector record what they make in finders so that TearDown can
// release it. A finder made straight through CollisionMgr must be released by its test or pushed
// there too. The finder and blocker tables are shared between tests, so what a test leaves behind
// would reach the next one.
class FinderTest : public PhysicsTest {
protected:
    // Releases whatever finders still holds, so a pointer that a test has already released must be
    // erased from it first, or its slot would be released twice.
    void TearDown() override {
        for (strFinder* f : finders) CollisionMgr.ReleaseFinder(f);
        VisBlockers.Clear();
        PhysicsTest::TearDown();
    }
    strFinder* Box(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
        finders.push_back(CollisionMgr.AddBoxFinder(&lo, &hi));
        return finders.back();
    }
    // The orientation is a local whose address is passed, so it lasts only for the call. The angle
    // is the full opening in radians: 1.5707964 at range 100 gives a half width of 100 sin 45 =
    // 70.7.
    strFinder* Projector(const D3DXVECTOR3& at, const D3DXVECTOR3& forward, float range, float angle) {
        const ERotation orientation(&forward);
        finders.push_back(CollisionMgr.AddProjectorFinder(&at, &orientation, range, angle));
        return finders.back();
    }
    // Index 0 is the entry linked last, so a freshly rebuilt list reads backwards against table
    // order. Expected lists in these tests are written in that order.
    static std::vector<HOBJECT> Touching(const strFinder* f) {
        std::vector<HOBJECT> list;
        for (DWORD i = 0; i < CollisionMgr.GetNumTouching(f); ++i) list.push_back(CollisionMgr.GetTouchingObject(f, i));
        return list;
    }
    std::vector<strFinder*> finders;
};

} // namespace

// The order of a and b shows whether a move rebuilt the list. Moving a out and back puts it at the
// head, giving {a, b}, while a rebuild gives {b, a}; the contents are the same either way.
TEST_F(FinderTest, TheTouchListIsKeptWithin65UnitsAndRebuiltBeyond) {
    HOBJECT a = Mesh(qvtest::kMeshFile, {0, 0, 0});
    HOBJECT b = Mesh(qvtest::kMeshFile, {100, 0, 0});
    Mesh(qvtest::kMeshFile, {2000, 0, 0}); // far from everything
    strFinder* f = Box({-10, -10, -10}, {10, 10, 10});
    EXPECT_EQ(Touching(f), (std::vector<HOBJECT>{b, a})) << "a rebuild links in table order, newest first";
    ExpectVec(f->vTouchMin, {-75, -75, -75});
    MoveTo(a, {0, 1000, 0});
    MoveTo(a, {0, 0, 0}); // out and back in: linked anew at the head
    EXPECT_EQ(Touching(f), (std::vector<HOBJECT>{a, b}));
    // The list is kept while the new box still lies within the old touch box of -75..75, faces
    // included. A shift of 65 puts the upper face at 10 + 65 = 75 and keeps it; 65.5 gives 75.5
    // and forces a rebuild.
    const struct {
        float shift;
        bool rebuilt;
    } cases[] = {{64.9f, false}, {65.0f, false}, {-65.0f, false}, {65.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        // Puts a at the head again before each case, since a rebuild in the case before would have
        // left {b, a} and hidden a kept list.
        MoveTo(a, {0, 1000, 0});
        MoveTo(a, {0, 0, 0});
        const D3DXVECTOR3 lo(-10 + c.shift, -10, -10), hi(10 + c.shift, 10, 10);
        CollisionMgr.MoveBoxFinder(f, &lo, &hi);
        EXPECT_EQ(Touching(f), c.rebuilt ? (std::vector<HOBJECT>{b, a}) : (std::vector<HOBJECT>{a, b}));
        // Returns the finder to where the next case measures its shift from. After a kept case the
        // touch box has not moved; after the shift of 65.5 it starts at -9.5, so going back to -10
        // rebuilds it around the origin.
        const D3DXVECTOR3 back(-10, -10, -10), backHi(10, 10, 10);
        CollisionMgr.MoveBoxFinder(f, &back, &backHi);
    }
}

// Touch boxes are closed on every face: an object whose box only touches one is linked, by
// a rebuild and by the object's own move; one a unit further is not.
TEST_F(FinderTest, ABoxOnAFaceOfTheTouchBoxIsLinkedAndOneAUnitBeyondIsNot) {
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    const D3DXVECTOR3 lo = MeshOf(h)->vWorldMin, hi = MeshOf(h)->vWorldMax;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
            for (float gap : {0.0f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "axis " << axis << " side " << side << " gap " << gap);
                D3DXVECTOR3 boxLo = lo, boxHi = hi; // 20 wide, margin + gap off the object's face
                // Refers to the finder's face that looks at the object: its lower face when the
                // finder lies on the positive side, its upper face otherwise. Writing through it
                // changes boxLo or boxHi.
                float& near = side > 0 ? (&boxLo.x)[axis] : (&boxHi.x)[axis];
                // The touch box reaches back over the margin and ends exactly gap away from the
                // object. With the object's face at 40 and side +1, the finder starts at 105 or
                // 106 and its touch box at 40, which meets, or 41, which does not.
                near = (side > 0 ? (&hi.x)[axis] : (&lo.x)[axis]) + side * (ECollisionMgr::TOUCH_MARGIN + gap);
                (side > 0 ? (&boxHi.x)[axis] : (&boxLo.x)[axis]) = near + side * 20.0f;
                const DWORD expected = gap == 0.0f ? 1u : 0u;
                strFinder* f = CollisionMgr.AddBoxFinder(&boxLo, &boxHi);
                EXPECT_EQ(CollisionMgr.GetNumTouching(f), expected) << "rebuilt";
                // Leaving and returning links the object through its own update instead of a
                // rebuild, so the same finder is checked on both paths.
                MoveTo(h, {0, 5000, 0});
                MoveTo(h, {0, 0, 0});
                EXPECT_EQ(CollisionMgr.GetNumTouching(f), expected) << "moved";
                CollisionMgr.ReleaseFinder(f);
            }
}

// A refresh may keep an object's lists for a move that meets the same touch boxes: an
// object creeping along each axis, into and out of touch boxes on every side, is at every
// step in exactly the lists whose touch boxes its box meets; and so it is after a finder
// moves its touch box next to the resting object and the object creeps into it.
TEST_F(FinderTest, ACreepingObjectIsInExactlyTheListsWhoseTouchBoxesItMeets) {
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    for (int axis = 0; axis < 3; ++axis)
        for (float offset : {-170.0f, -150.0f, -100.0f, 100.0f, 150.0f, 170.0f}) {
            D3DXVECTOR3 centre(0, 0, 0);
            centre[axis] = offset;
            Box(centre - D3DXVECTOR3(10, 10, 10), centre + D3DXVECTOR3(10, 10, 10));
        }
    // Works out the expected lists from the current boxes alone, without asking the manager. A
    // count of 0 or 1 is enough because h is the only object; a 2 would mean it was linked twice.
    const auto expectExactLists = [&](const char* step) {
        const D3DXVECTOR3 lo = MeshOf(h)->vWorldMin, hi = MeshOf(h)->vWorldMax;
        for (const strFinder* f : finders)
            EXPECT_EQ(CollisionMgr.GetNumTouching(f), BoxesMeet(lo, hi, f->vTouchMin, f->vTouchMax) ? 1u : 0u)
                << step << " at " << lo.x << " " << lo.y << " " << lo.z << ", touch box from " << f->vTouchMin.x
                << " " << f->vTouchMin.y << " " << f->vTouchMin.z;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (float step : {-2.5f, 2.5f})
            for (int k = 0; k <= 60; ++k) { // out to 75 and back
                D3DXVECTOR3 at(0, 0, 0);
                // Rises to 30 steps of 2.5 and falls again, so each run ends at the origin and the
                // next axis or direction starts from there.
                at[axis] = step * float(k <= 30 ? k : 60 - k);
                MoveTo(h, at);
                expectExactLists("creeping");
            }
    strFinder* moved = finders.back(); // +170 along z: its touch box now 1 beyond the object's
    // Placed so that the touch box begins 1 beyond the object: with its upper face at 40, the
    // finder starts at 106 and the touch box at 41. The later move by 2 brings the face to 42 and
    // must link it.
    const float face = MeshOf(h)->vWorldMax.z + 1.0f + ECollisionMgr::TOUCH_MARGIN;
    const D3DXVECTOR3 far(-10, -10, 3000), farHi(10, 10, 3020), lo(-10, -10, face), hi(10, 10, face + 20);
    // The detour is needed. Before it the finder spans 160..180 with a touch box of 95..245, and
    // the new place, 106..126, lies inside that, so a direct move would keep the old touch box and
    // test nothing.
    CollisionMgr.MoveBoxFinder(moved, &far, &farHi); // out of its touch box, then back: rebuilt at each
    CollisionMgr.MoveBoxFinder(moved, &lo, &hi);
    expectExactLists("the finder moved");
    MoveTo(h, {0, 0, 2});
    EXPECT_EQ(CollisionMgr.GetNumTouching(moved), 1u);
    expectExactLists("crept into the moved touch box");
}

TEST_F(FinderTest, MovingObjectsLinkOnceAndUnlinkWhenTheyLeaveAndDeletedOnesLeaveEveryList) {
    strFinder* near = Box({-10, -10, -10}, {10, 10, 10});
    strFinder* wide = Box({-1000, -1000, -1000}, {1000, 1000, 1000});
    HOBJECT h = Mesh(qvtest::kMeshFile, {500, 0, 0});
    EXPECT_EQ(CollisionMgr.GetNumTouching(near), 0u);
    for (float x : {100.0f, 90.0f, 80.0f}) MoveTo(h, {x, 0, 0}); // inside the touch box (-75..75 widened by 40)
    EXPECT_EQ(Touching(near), (std::vector<HOBJECT>{h}));
    HOBJECT guard = Character({0, 0, 0});
    EXPECT_EQ(Touching(near), (std::vector<HOBJECT>{guard, h}));
    MoveTo(guard, {0, 500, 0});
    EXPECT_EQ(Touching(near), (std::vector<HOBJECT>{h}));
    // The guard at y 500 has left the near list but is still well inside the wide one, so
    // unlinking must take it out of one list and leave the other alone.
    EXPECT_EQ(CollisionMgr.GetNumTouching(wide), 2u);
    // Deleting takes the object out of both kinds of list at once, with no finder moved and no
    // further update.
    Engine.DeleteObject(h);
    EXPECT_EQ(CollisionMgr.GetNumTouching(near), 0u);
    EXPECT_EQ(Touching(wide), (std::vector<HOBJECT>{guard}));
    EXPECT_EQ(CollisionMgr.GetTouchingObject(wide, 1), nullptr) << "n equal to the count";
    EXPECT_EQ(CollisionMgr.GetTouchingObject(nullptr, 0), nullptr);
    EXPECT_EQ(CollisionMgr.GetNumTouching(nullptr), 0u);
}

// The number reported is one past the highest slot in use, not the number of live finders.
// Releasing f[1] and f[2] leaves it at base + 4; releasing f[3] then drops it over all three free
// slots to base + 1.
TEST_F(FinderTest, ReleasingTheHighestSlotLowersTheCountPastTrailingFreeSlots) {
    const DWORD base = CollisionMgr.GetNumFinders();
    const D3DXVECTOR3 lo(0, 0, 0), hi(1, 1, 1);
    strFinder* f[4];
    for (strFinder*& each : f) each = CollisionMgr.AddBoxFinder(&lo, &hi);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), base + 4);
    CollisionMgr.ReleaseFinder(f[1]);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), base + 4) << "a slot below stays counted";
    CollisionMgr.ReleaseFinder(f[2]);
    CollisionMgr.ReleaseFinder(f[3]);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), base + 1);
    strFinder* again = CollisionMgr.AddBoxFinder(&lo, &hi);
    EXPECT_EQ(again, f[1]) << "the first free slot is reused";
    CollisionMgr.ReleaseFinder(again);
    CollisionMgr.ReleaseFinder(f[0]);
    CollisionMgr.ReleaseFinder(nullptr);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), base);
}

TEST_F(FinderTest, FullTablesRefuseWithTheirMessageAndNeverHandOutALiveSlot) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 10.0f, 0, 0});
    const D3DXVECTOR3 lo(-10, -10, -10), hi(200, 10, 10);
    // Adds until a null comes back, which is how a full finder table answers. These finders stay
    // out of the fixture's list because the test releases them itself and then looks at the freed
    // table.
    std::vector<strFinder*> made;
    while (strFinder* f = CollisionMgr.AddBoxFinder(&lo, &hi)) made.push_back(f);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), ECollisionMgr::MAX_FINDERS);
    const std::string console = TakeConsole();
    EXPECT_NE(console.find("CRITICAL ERROR in ECollisionMgr:: Finder Table Size Exceeded!"), std::string::npos);
    // 16 objects in each of 1000 lists need more than the 15000 touch entries.
    EXPECT_NE(console.find("CRITICAL ERROR in ECollisionMgr:: Touch Table Size Exceeded!"), std::string::npos);
    // The first 937 lists take 16 entries each, 14992 in all, the next gets the last 8 and those
    // after it none. A sum equal to the table size shows that no entry was lost or handed out
    // twice.
    DWORD linked = 0;
    for (strFinder* f : made) linked += CollisionMgr.GetNumTouching(f);
    EXPECT_EQ(linked, ECollisionMgr::MAX_TOUCHES) << "every entry in one list only";
    EXPECT_EQ(CollisionMgr.GetNumTouching(made.back()), 0u);
    EXPECT_EQ(CollisionMgr.GetNumTouching(made.front()), 16u);
    for (strFinder* f : made) CollisionMgr.ReleaseFinder(f);
    EXPECT_EQ(CollisionMgr.GetMaxTouch(), 0u) << "every entry of these lists freed";
    strFinder* again = CollisionMgr.AddBoxFinder(&lo, &hi);
    EXPECT_EQ(CollisionMgr.GetNumTouching(again), 16u);
    EXPECT_EQ(CollisionMgr.GetMaxTouch(), 16u) << "freed entries are handed out again from the lowest";
    CollisionMgr.ReleaseFinder(again);
}

TEST_F(FinderTest, RefusedEntriesAreReportedOnceAndTheShortListIsRebuiltAtTheNextMove) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 10.0f, 0, 0});
    const D3DXVECTOR3 lo(-10, -10, -10), hi(200, 10, 10);
    std::vector<strFinder*> hogs;
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) hogs.push_back(Box(lo, hi)); // 8 entries left
    TakeConsole();
    strFinder* late = Box(lo, hi);
    strFinder* later = Box(lo, hi);
    EXPECT_EQ(CollisionMgr.GetNumTouching(late), 8u);
    EXPECT_EQ(CollisionMgr.GetNumTouching(later), 0u);
    const std::string console = TakeConsole();
    const std::string message = "CRITICAL ERROR in ECollisionMgr:: Touch Table Size Exceeded!";
    EXPECT_NE(console.find(message), std::string::npos);
    EXPECT_EQ(console.find(message), console.rfind(message)) << "one report for the whole shortage";
    // Frees 64 entries, more than the 24 the two short lists still need: 8 for late and 16 for
    // later.
    for (int i = 0; i < 4; ++i) CollisionMgr.ReleaseFinder(hogs[i]);
    // A move this small would leave a complete list as it is, so the growth to 16 can only come
    // from the lists having been short.
    const D3DXVECTOR3 nudgedLo(-9, -10, -10), nudgedHi(201, 10, 10); // well inside the touch box
    CollisionMgr.MoveBoxFinder(late, &nudgedLo, &nudgedHi);
    CollisionMgr.MoveBoxFinder(later, &nudgedLo, &nudgedHi);
    EXPECT_EQ(CollisionMgr.GetNumTouching(late), 16u);
    EXPECT_EQ(CollisionMgr.GetNumTouching(later), 16u);
    CollisionMgr.MoveBoxFinder(late, &lo, &hi);
    EXPECT_EQ(CollisionMgr.GetNumTouching(late), 16u) << "a full list is kept";
    for (int i = 4; i < int(hogs.size()); ++i) CollisionMgr.ReleaseFinder(hogs[i]);
    // The hogs were made first and so fill the front of finders. All of them are released by now,
    // the first four earlier on, and must go before TearDown runs.
    finders.erase(finders.begin(), finders.begin() + hogs.size());
}

// A kept short list is known at the first object past it; a skinned model further on moved
// unseen meanwhile is still looked at again by its next update.
TEST_F(FinderTest, AModelMovedUnseenPastAKeptShortListIsRelinkedByItsNextUpdate) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {1000.0f + float(i) * 10.0f, 0, 0});
    Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    HOBJECT first = Character({0, 0, 0});
    Character({10, 0, 0});
    HOBJECT last = Character({20, 0, 0});
    const D3DXVECTOR3 lo(990, -10, -10), hi(1200, 10, 10);
    std::vector<strFinder*> hogs;
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) hogs.push_back(Box(lo, hi)); // 8 entries left
    // Each of these seven finders holds just the mesh at -3000 and so uses up one entry. The
    // single entry left goes to the first character, and f turns short at the second.
    for (int i = 0; i < 7; ++i) Box({-3010, -10, -10}, {-2990, 10, 10}); // 1 left
    strFinder* f = Box({-10, -10, -10}, {10, 10, 10});
    ASSERT_EQ(Touching(f), (std::vector<HOBJECT>{first})) << "the second character refused";
    auto* skin = static_cast<ESkinMesh*>(last->Object);
    const D3DXVECTOR3 offset(5000, 0, 0);
    skin->m_vZonesMin += offset, skin->m_vZonesMax += offset; // away without telling anyone
    const D3DXVECTOR3 nudgedLo(-9, -10, -10), nudgedHi(11, 10, 10);
    CollisionMgr.MoveBoxFinder(f, &nudgedLo, &nudgedHi);
    EXPECT_EQ(Touching(f), (std::vector<HOBJECT>{first})) << "kept";
    skin->m_vZonesMin -= offset, skin->m_vZonesMax -= offset; // back to the box of its last update
    // Makes room for 16 entries; with the table still full, the update below would have nothing to
    // link the character with.
    CollisionMgr.ReleaseFinder(hogs[0]);
    // The character's box equals that of its last update, so an update that only compared boxes
    // would skip it. The second character stays out because f is not rebuilt here, only this one
    // object is looked at.
    CollisionMgr.UpdateObject(last);
    EXPECT_EQ(Touching(f), (std::vector<HOBJECT>{last, first}));
}

// A kept list's walk takes meshes at the boxes of their last updates; a mesh that a rebuild
// found moved unseen is read again until its next update.
TEST_F(FinderTest, AShortListIsCheckedAgainstTheBoxOfAMeshARebuildFoundMovedUnseen) {
    HOBJECT stray = Mesh(qvtest::kMeshFile, {-3000, 0, 0}); // the first slot
    std::vector<HOBJECT> meshes;
    for (int i = 0; i < 16; ++i) meshes.push_back(Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0}));
    const D3DXVECTOR3 lo(-10, -10, -10), hi(1510, 10, 10);
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box(lo, hi); // 8 entries left
    strFinder* late = Box(lo, hi);
    strFinder* far = Box({5000, -10, -10}, {5010, 10, 10});
    ASSERT_EQ(CollisionMgr.GetNumTouching(late), 8u);
    auto* mesh = static_cast<EMesh*>(stray->Object);
    const D3DXVECTOR3 offset(3050, 0, 0);
    mesh->vWorldMin += offset, mesh->vWorldMax += offset; // into the touch box without telling anyone
    const D3DXVECTOR3 farLo(6000, -10, -10), farHi(6010, 10, 10);
    // This finder meets nothing before or after; it is moved only so that its rebuild reads the
    // boxes of the meshes and comes upon the stray's changed one.
    CollisionMgr.MoveBoxFinder(far, &farLo, &farHi); // a rebuild: it reads the stray's box
    const D3DXVECTOR3 nudgedLo(-9, -10, -10), nudgedHi(1511, 10, 10);
    CollisionMgr.MoveBoxFinder(late, &nudgedLo, &nudgedHi);
    // The stray, now about x = 50, comes first in table order and takes one of the eight entries,
    // leaving seven for the row. Read newest first, that is meshes 6 down to 0 and then the stray.
    std::vector<HOBJECT> expected(meshes.rend() - 7, meshes.rend());
    expected.push_back(stray);
    EXPECT_EQ(Touching(late), expected) << "rebuilt with the stray first in table order";
    mesh->vWorldMin -= offset, mesh->vWorldMax -= offset;
}

TEST_F(FinderTest, AnObjectMovedUnseenAcrossARebuildIsRelinkedByItsNextUpdate) {
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    strFinder* f = Box({-10, -10, -10}, {10, 10, 10});
    ASSERT_EQ(Touching(f), (std::vector<HOBJECT>{h}));
    auto* mesh = static_cast<EMesh*>(h->Object);
    const D3DXVECTOR3 offset(5000, 0, 0);
    mesh->vWorldMin += offset, mesh->vWorldMax += offset; // away without telling anyone
    // Outside the old touch box of -75..75, so the list is rebuilt. The new touch box spans
    // -175..-25 and does meet the object's real box, which starts at -40, so the update below has
    // to link it again although its box is the one it last reported.
    const D3DXVECTOR3 lo(-110, -10, -10), hi(-90, 10, 10);
    CollisionMgr.MoveBoxFinder(f, &lo, &hi); // rebuilt while the object is away
    EXPECT_TRUE(Touching(f).empty());
    mesh->vWorldMin -= offset, mesh->vWorldMax -= offset; // back to the box of its last update
    CollisionMgr.UpdateObject(h);
    EXPECT_EQ(Touching(f), (std::vector<HOBJECT>{h}));
}

TEST_F(FinderTest, ProjectorFrustumIsFourSidesAndAPointedCap) {
    strFinder* p = Projector({0, 0, 0}, {0, 0, 1}, 100.0f, 1.5707964f);
    EXPECT_EQ(p->dwType, DWORD(FINDER_PROJECTOR));
    // Far corners at the range on either side, half width 100 sin 45.
    ExpectVec(p->vAABBmin, {-70.710678f, -70.710678f, 0.0f}, 1e-3f);
    ExpectVec(p->vAABBmax, {70.710678f, 70.710678f, 115.0f}, 1e-3f);
    // The normals point outwards: those of the four sides lean back towards the apex, those of the
    // four cap faces look ahead.
    for (int i = 0; i < 8; ++i) EXPECT_EQ((p->vFrustumNormals[i].z <= 0.0f), i < 4) << i;
    // With no opening angle the far corners all fall on the axis and the sides have no area. The
    // cap's point still stands 15 beyond the range of 100, and the message about normals must not
    // appear.
    strFinder* flat = Projector({10, 0, 0}, {0, 0, 1}, 100.0f, 0.0f);
    for (int i = 0; i < 4; ++i) ExpectVec(flat->tFrustum[i].v[1], {10, 0, 100}, 1e-3f);
    ExpectVec(flat->tFrustum[4].v[0], {10, 0, 115}, 1e-3f);
    EXPECT_EQ(TakeConsole().find("Przeciwny Normal"), std::string::npos);

    strFinder* box = Box({0, 0, 0}, {1, 1, 1});
    const ERotation turned(1.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 elsewhere(50, 0, 0), one(1, 1, 1);
    // A move meant for another type of finder is ignored: the box finder keeps its type and its
    // centre at 0.5.
    CollisionMgr.MoveProjectorFinder(box, &elsewhere, &turned, 10.0f, 1.0f);
    EXPECT_EQ(box->dwType, DWORD(FINDER_BOX));
    ExpectVec(box->vCenter, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(CollisionMgr.AddProjectorFinder(nullptr, &turned, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(CollisionMgr.AddBoxFinder(nullptr, &one), nullptr);
    EXPECT_EQ(CollisionMgr.AddLightSphereFinder(nullptr, 1.0f), nullptr);
}

TEST_F(FinderTest, ReachIsDecidedAtFourLevelsForLightSpheresAndProjectors) {
    tree.Write("meshes/floor.x", GridMeshX({{1, "bialy.tga"}}, 100.0f)); // x, z 0..100 at y 0
    HOBJECT floor = Mesh("meshes\\floor.x", {0, 0, 0});
    // A sphere of radius 30 25 above the face reaches it at every level; moved off its
    // corner its box still meets the face's bounds, the face itself lies 43 away.
    const D3DXVECTOR3 above(20, 25, 20), offCorner(-25, 25, -25);
    strFinder* light = CollisionMgr.AddLightSphereFinder(&above, 30.0f);
    finders.push_back(light);
    for (DWORD level = 0; level <= 3; ++level) EXPECT_TRUE(CollisionMgr.FinderTouchesObject(light, floor, level));
    CollisionMgr.MoveLightSphereFinder(light, &offCorner, 30.0f);
    // The two levels part here: the sphere's box spans -55..5 in x and z and -5..55 in y and so
    // meets the face's bounds, while the exact distance of 43 exceeds the radius of 30.
    EXPECT_TRUE(CollisionMgr.FinderTouchesObject(light, floor, REACH_TRIANGLES_AABB));
    EXPECT_FALSE(CollisionMgr.FinderTouchesObject(light, floor, REACH_EXACT));

    // The range is 400 and the cap's point lies at 1.15 times that, 460, so from a height of 500
    // the face stays out of reach. From the side, half the opening is 0.3 radians, about 93 units
    // at the 300 to the face's near edge, which covers the 50 down to it.
    const struct {
        const char* name;
        D3DXVECTOR3 at, forward;
        bool reaches;
    } cases[] = {
        {"looking down at the face", {50, 200, 30}, {0, -1, 0}, true},
        {"looking away", {50, 200, 30}, {0, 1, 0}, false},
        {"beside, looking along it", {-300, 50, 30}, {1, 0, 0}, true},
        {"past its range", {50, 500, 30}, {0, -1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        strFinder* p = Projector(c.at, c.forward, 400.0f, 0.6f);
        for (DWORD level = 0; level <= 3; ++level)
            EXPECT_EQ(CollisionMgr.FinderTouchesObject(p, floor, level), c.reaches) << level;
    }
    EXPECT_FALSE(CollisionMgr.FinderTouchesObject(Box({0, 0, 0}, {50, 50, 50}), floor, 0)) << "box finders reach nothing";
    // The last finder in the list is the box finder made on the line above, so the order of these
    // two checks matters. The wrong type gives false and a message.
    EXPECT_FALSE(CollisionMgr.LightSphereTouchesFaces(finders.back(), floor, 1));
    EXPECT_NE(TakeConsole().find("CollisionMgr:: Internal Error! Finder is NOT Light Sphere!"), std::string::npos);
}

TEST_F(FinderTest, AnObjectOutsideTheTouchListIsNotReachedEvenWhenItsBoxMeets) {
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    const D3DXVECTOR3 origin(0, 0, 0);
    strFinder* light = CollisionMgr.AddLightSphereFinder(&origin, 100.0f);
    finders.push_back(light);
    ASSERT_TRUE(CollisionMgr.FinderTouchesObject(light, h, 0));
    MoveTo(h, {5000, 0, 0}); // leaves the list
    auto* mesh = static_cast<EMesh*>(h->Object);
    const D3DXVECTOR3 offset(5000, 0, 0);
    mesh->vWorldMin -= offset, mesh->vWorldMax -= offset; // its box back without telling anyone
    // The object's box is back inside the sphere's, but the touch list is asked first and no
    // longer holds it, since no update followed the change.
    EXPECT_FALSE(CollisionMgr.FinderTouchesObject(light, h, 0));
    EXPECT_FALSE(CollisionMgr.FinderTouchesObject(nullptr, h, 0));
}

TEST_F(FinderTest, FrustumBoxTestSeparatesByOnePlaneOrReachesByEdges) {
    strFinder* p = Projector({0, 0, 0}, {0, 0, 1}, 100.0f, 1.0f);
    // Half the opening is 0.5 radians, so the frustum is about 44 to each side at z 80. The thin
    // slab there is wider than that, and neither shape has a corner inside the other: only the
    // edge tests can find it. The last box starts at x 60, where at z 20 the frustum is only 11
    // wide to a side.
    const struct {
        const char* name;
        D3DXVECTOR3 lo, hi;
        bool touches;
    } cases[] = {
        {"a corner inside", {-5, -5, 40}, {5, 5, 50}, true},
        {"behind the apex", {-50, -50, -60}, {50, 50, -10}, false},
        {"larger than the frustum every way", {-500, -500, -500}, {500, 500, 500}, true},
        {"crossed by a side edge only", {-100, 20, 79}, {100, 21, 80}, true},
        {"beside a side", {60, -5, 10}, {70, 5, 20}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ECollisionMgr::FrustumTouchesBox(p->tFrustum, p->vFrustumNormals, &c.lo, &c.hi), c.touches) << c.name;
}

TEST_F(FinderTest, CharactersHiddenByABlockerAreNotReached) {
    HOBJECT guard = Character({0, 0, 1000});
    strFinder* p = Projector({0, 0, 0}, {0, 0, 1}, 5000.0f, 1.0f);
    EXPECT_TRUE(CollisionMgr.FinderTouchesObject(p, guard, 0));
    // Stands halfway between projector and guard. Neither of those changes between the two checks,
    // so the different answer comes from the blocker.
    HOBJECT quad = Mesh(qvtest::kQuadFile, {0, 0, 500}, 0x1, 0, {10, 10, 1});
    ASSERT_TRUE(VisBlockers.AddBlocker(quad));
    EXPECT_FALSE(CollisionMgr.FinderTouchesObject(p, guard, 0));
}

TEST_F(FinderTest, DistancesInDoublePrecision) {
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, third[3] = {0, 10, 0};
    // Beyond the first point the nearest spot is that point itself: 4 and 3 give 5. Under the face
    // the edge's nearest point is (2, 0, 0), at the root of 4 + 49, or 7.28, while the face lies
    // straight above at 7.
    const struct {
        double p[3];
        double segment, triangle;
    } cases[] = {
        {{5, 0, 3}, 3.0, 3.0},          // above the edge and the face
        {{-4, 0, 3}, 5.0, 5.0},         // beyond the first point
        {{2, 2, -7}, 7.2801099, 7.0}, // under the face
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ECollisionMgr::PointSegmentDistanceD(a, b, c.p, nullptr), c.segment, 1e-6);
        EXPECT_NEAR(ECollisionMgr::PointTriangleDistanceD(a, b, third, c.p), c.triangle, 1e-6);
    }
    double closest[3];
    const double p[3] = {3, 4, 0};
    // Both ends are the same point, so there is no length to divide by; the distance is the 3-4-5
    // one to that point, which is also returned as the closest.
    EXPECT_NEAR(ECollisionMgr::PointSegmentDistanceD(a, a, p, closest), 5.0, 1e-9) << "a degenerate edge is its first point";
    EXPECT_EQ(closest[0], 0.0);
}

TEST_F(FinderTest, ARebuildLinksTheMeshesAndCharactersOfTheUsedSlotsInTableOrder) {
    HOBJECT a = Mesh(qvtest::kMeshFile, {0, 0, 0});
    HOBJECT top = Mesh(qvtest::kMeshFile, {5, 0, 0});
    HOBJECT guard = Character({10, 0, 0});
    Engine.DeleteObject(top); // the highest mesh slot: the used range shrinks
    EXPECT_EQ(Touching(Box({-10, -10, -10}, {10, 10, 10})), (std::vector<HOBJECT>{guard, a}));
    HOBJECT b = Mesh(qvtest::kMeshFile, {-5, 0, 0}); // back in the freed slot
    // The new mesh was made after the guard yet is linked before it, because order follows the
    // table, where mesh slots come before character slots. A fresh finder is used each time so
    // that the list comes from a rebuild.
    EXPECT_EQ(Touching(Box({-10, -10, -10}, {10, 10, 10})), (std::vector<HOBJECT>{guard, b, a}));
}
