// The order in which a moved object joins the finders' touch lists: newest finder first,
// through releases and reused slots. It decides who is refused when the table runs short.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"

using qvtest::PhysicsTest;

namespace {

class FinderOrderTest : public PhysicsTest {
protected:
    void TearDown() override {
        for (strFinder* f : finders) CollisionMgr.ReleaseFinder(f);
        PhysicsTest::TearDown();
    }
    strFinder* Box(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
        finders.push_back(CollisionMgr.AddBoxFinder(&lo, &hi));
        return finders.back();
    }
    std::vector<strFinder*> finders;
};

} // namespace

TEST_F(FinderOrderTest, AMovedObjectTakesTheLastEntriesForTheNewestFindersFirst) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 10.0f, 0, 0});
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box({-10, -10, -10}, {200, 10, 10}); // 8 left
    const D3DXVECTOR3 lo(4990, -10, -10), hi(5010, 10, 10); // far from the hogs' meshes
    std::vector<strFinder*> waiting;
    for (int i = 0; i < 16; ++i) waiting.push_back(Box(lo, hi));
    CollisionMgr.ReleaseFinder(waiting[2]);
    finders.erase(std::find(finders.begin(), finders.end(), waiting[2]));
    strFinder* newest = Box(lo, hi);
    ASSERT_EQ(newest, waiting[2]) << "the released slot is reused";
    waiting[2] = newest;
    // Newest first: the reused slot, then the others from the last made down.
    std::vector<strFinder*> order{newest};
    for (int i = 15; i >= 0; --i)
        if (i != 2) order.push_back(waiting[i]);
    HOBJECT mover = Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    TakeConsole();
    MoveTo(mover, {5000, 0, 0});
    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(CollisionMgr.GetNumTouching(order[k]), k < 8 ? 1u : 0u);
        EXPECT_EQ(order[k]->bTouchListShort != 0, k >= 8) << "each refused finder's list is short";
    }
    EXPECT_NE(TakeConsole().find("Touch Table Size Exceeded!"), std::string::npos);
}

// A release leaves the places past the new last as they were (the oldest finder's among
// them): whatever the count, a moved object links each finder once.
TEST_F(FinderOrderTest, AfterEachReleaseAMovedObjectLinksEveryFinderOnce) {
    for (int i = 0; i < 8; ++i) Box({-10, -10, -10}, {10, 10, 10});
    HOBJECT mover = Mesh(qvtest::kMeshFile, {3000, 0, 0});
    for (int release = 0; release < 4; ++release) {
        CollisionMgr.ReleaseFinder(finders[1]);
        finders.erase(finders.begin() + 1);
        MoveTo(mover, {0, 0, 0});
        for (const strFinder* f : finders) EXPECT_EQ(CollisionMgr.GetNumTouching(f), 1u) << finders.size() << " left";
        MoveTo(mover, {3000, 0, 0});
    }
}

// A moved object joins every list it newly meets, in whatever mix with the lists that already
// hold it they come: finder i's touch box reaches down to x = 100 i - 75, so the object first
// joins the lowest `held` finders and then, moved over all of them, the rest. Made from the
// last, the finders come newest first in the order of i.
TEST_F(FinderOrderTest, AMovedObjectJoinsEveryListItNewlyMeetsBesideTheListsThatHoldIt) {
    constexpr int kFinders = 8;
    strFinder* reaching[kFinders];
    for (int i = kFinders; i-- > 0;) reaching[i] = Box({float(i) * 100.0f - 10.0f, -10, -10}, {2000, 10, 10});
    HOBJECT mover = Mesh(qvtest::kMeshFile, {-3000, 0, 0}); // a box of +-40
    for (const int held : {0, 2, 5, 8}) {
        SCOPED_TRACE(held);
        MoveTo(mover, {-3000, 0, 0});
        if (held > 0) MoveTo(mover, {float(held) * 100.0f - 165.0f, 0, 0});
        for (int i = 0; i < kFinders; ++i) ASSERT_EQ(CollisionMgr.GetNumTouching(reaching[i]), i < held ? 1u : 0u) << i;
        MoveTo(mover, {1000, 0, 0});
        for (int i = 0; i < kFinders; ++i) {
            ASSERT_EQ(CollisionMgr.GetNumTouching(reaching[i]), 1u) << i;
            EXPECT_EQ(CollisionMgr.GetTouchingObject(reaching[i], 0), mover) << i;
        }
    }
}

// While the table is full, a short list that a rebuild would give back unchanged is kept;
// after every move the list is what a rebuild gives: the first objects in table order whose
// boxes meet the touch box, as many as the entries free to it, newest first.
TEST_F(FinderOrderTest, AShortListAfterEachMoveIsWhatARebuildGives) {
    std::vector<HOBJECT> meshes; // boxes of +-40 about x = 0, 100, .. 1500
    for (int i = 0; i < 16; ++i) meshes.push_back(Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0}));
    const D3DXVECTOR3 lo(-10, -10, -10), hi(1510, 10, 10);
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box(lo, hi); // 8 entries left
    strFinder* late = Box(lo, hi);
    ASSERT_EQ(CollisionMgr.GetNumTouching(late), 8u);
    TakeConsole();
    const struct {
        int freed, added; // finders of all 16 released and added before the move
        float x0, x1;
        int first, count;
        bool stillShort;
    } moves[] = {
        {0, 0, -9, 1511, 0, 8, true},    // nudged: the same eight
        {0, 0, 200, 1510, 1, 8, true},   // the first mesh out of reach: the next eight
        {4, 0, 201, 1510, 1, 15, false}, // room again: every mesh in reach
        {0, 4, -10, 1510, 0, 15, true},  // full again, moved out of the touch box
        {0, 0, -9, 1511, 0, 15, true},   // nudged: the same fifteen
        {0, 0, -10, 1390, 0, 15, false}, // the last mesh out of reach: nothing left out
    };
    for (const auto& move : moves) {
        for (int i = 0; i < move.freed; ++i) {
            CollisionMgr.ReleaseFinder(finders.front());
            finders.erase(finders.begin());
        }
        for (int i = 0; i < move.added; ++i) Box(lo, hi);
        const D3DXVECTOR3 moveLo(move.x0, -10, -10), moveHi(move.x1, 10, 10);
        CollisionMgr.MoveBoxFinder(late, &moveLo, &moveHi);
        std::vector<HOBJECT> expected(meshes.begin() + move.first, meshes.begin() + move.first + move.count);
        std::reverse(expected.begin(), expected.end());
        std::vector<HOBJECT> touching;
        for (DWORD i = 0; i < CollisionMgr.GetNumTouching(late); ++i)
            touching.push_back(CollisionMgr.GetTouchingObject(late, i));
        EXPECT_EQ(touching, expected) << move.x0 << ".." << move.x1;
        EXPECT_EQ(late->bTouchListShort != 0, move.stillShort) << move.x0 << ".." << move.x1;
    }
    EXPECT_EQ(TakeConsole().find("Touch Table Size Exceeded"), std::string::npos) << "reported once, before";
}

// While the table refuses quietly, a moved object marks short every list that refuses it:
// lists that were short, were rebuilt whole since, and are short again alike.
TEST_F(FinderOrderTest, AQuietlyRefusedObjectMarksEveryListItMeetsShort) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0});
    const D3DXVECTOR3 lo(-10, -10, -10), hi(1510, 10, 10);
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box(lo, hi); // 8 entries left
    strFinder* late = Box(lo, hi);
    ASSERT_TRUE(late->bTouchListShort);
    for (int i = 0; i < 4; ++i) {
        CollisionMgr.ReleaseFinder(finders.front());
        finders.erase(finders.begin());
    }
    const D3DXVECTOR3 nudgedLo(-9, -10, -10), nudgedHi(1511, 10, 10);
    CollisionMgr.MoveBoxFinder(late, &nudgedLo, &nudgedHi);
    ASSERT_FALSE(late->bTouchListShort) << "rebuilt whole with room";
    strFinder* filler = nullptr;
    for (int i = 0; i < 4; ++i) filler = Box(lo, hi); // full again: the last one refused
    ASSERT_TRUE(filler->bTouchListShort);
    TakeConsole();
    HOBJECT mover = Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    MoveTo(mover, {750, 0, 0});
    EXPECT_TRUE(late->bTouchListShort);
    EXPECT_TRUE(finders.front()->bTouchListShort) << "a hog that never was short";
    EXPECT_TRUE(filler->bTouchListShort);
    EXPECT_EQ(CollisionMgr.GetNumTouching(late), 16u);
}

// While the table refuses quietly, a moved object marks short the one finder that meets it
// and neither holds it nor is short, whatever else is short or holds it: here every other
// finder is short, one of them holding the object; before, a short list was released and
// another rebuilt whole and released. Each finder the object meets then holds it or is
// short, as after any refresh.
TEST_F(FinderOrderTest, AQuietlyRefusedObjectMarksTheOneListLeftThatNeitherHoldsItNorIsShort) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0}); // boxes of +-40
    HOBJECT marker = Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    HOBJECT mover = Mesh(qvtest::kMeshFile, {5000, 0, 0});
    Mesh(qvtest::kMeshFile, {5000, 0, 0}); // after the mover in slot order
    const D3DXVECTOR3 lo(-10, -10, -10), hi(1510, 10, 10);
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box(lo, hi); // 8 entries left
    for (const bool rebuilt : {false, true}) {
        strFinder* refused = Box(lo, hi);
        ASSERT_TRUE(refused->bTouchListShort);
        const D3DXVECTOR3 nowhereLo(0, 9990, -10), nowhereHi(20, 10010, 10);
        if (rebuilt) CollisionMgr.MoveBoxFinder(refused, &nowhereLo, &nowhereHi);
        ASSERT_EQ(refused->bTouchListShort != 0, !rebuilt);
        CollisionMgr.ReleaseFinder(refused);
        finders.pop_back();
    }
    ASSERT_FALSE(Box(lo, {510, 10, 10})->bTouchListShort) << "seven meshes: one entry left";
    strFinder* holding = Box({4990, -10, -10}, {5010, 10, 10});
    ASSERT_TRUE(holding->bTouchListShort);
    ASSERT_EQ(CollisionMgr.GetTouchingObject(holding, 0), mover);
    TakeConsole();
    MoveTo(marker, {500, 0, 0}); // refused by every other finder
    strFinder* beyond = Box({5110, -10, -10}, {5130, 10, 10}); // its touch box ends 5 past the mover
    ASSERT_FALSE(beyond->bTouchListShort);
    MoveTo(mover, {5010, 0, 0});
    EXPECT_TRUE(beyond->bTouchListShort);
    D3DXVECTOR3 moverMin, moverMax;
    ASSERT_TRUE(GetModelWorldBox(mover, &moverMin, &moverMax));
    for (const strFinder* f : finders) {
        bool holds = false;
        for (DWORD i = 0; i < CollisionMgr.GetNumTouching(f); ++i) holds |= CollisionMgr.GetTouchingObject(f, i) == mover;
        const bool meets = BoxesMeet(moverMin, moverMax, f->vTouchMin, f->vTouchMax);
        EXPECT_TRUE(meets ? holds || f->bTouchListShort : !holds);
    }
}

// A short list that a rebuild would give back in other table entries is rebuilt: a move to
// the same box then changes what the finder's gathers read (its entries left and came back),
// while one whose entries are in table order is kept as it is. The two meshes join the far
// finder in turn, around the release of the first hog's entries (the lowest of the table).
TEST_F(FinderOrderTest, AShortListIsKeptOnlyWhileItsEntriesAreInTableOrder) {
    for (int i = 0; i < 16; ++i) Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0});
    const HOBJECT first = Mesh(qvtest::kMeshFile, {-3000, 0, 0}), second = Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    const HOBJECT refused = Mesh(qvtest::kMeshFile, {-3000, 0, 0});
    for (const bool inTableOrder : {false, true}) { // the same finder slot for both
        SCOPED_TRACE(inTableOrder ? "in table order" : "out of table order");
        for (strFinder* f : finders) CollisionMgr.ReleaseFinder(f);
        finders.clear();
        for (HOBJECT h : {first, second, refused}) MoveTo(h, {-3000, 0, 0});
        const D3DXVECTOR3 lo(-10, -10, -10), hi(1510, 10, 10), farLo(4990, -10, -10), farHi(5010, 10, 10);
        for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / 16; ++i) Box(lo, hi); // 8 entries left, at the top
        strFinder* far = Box(farLo, farHi);
        const auto releaseFirstHog = [this] {
            CollisionMgr.ReleaseFinder(finders.front());
            finders.erase(finders.begin());
        };
        if (inTableOrder) releaseFirstHog();
        MoveTo(first, {5000, 0, 0});
        if (!inTableOrder) releaseFirstHog();
        MoveTo(second, {5000, 0, 0});
        Box(lo, hi), Box(lo, hi); // full again
        TakeConsole();
        MoveTo(refused, {5000, 0, 0});
        ASSERT_TRUE(far->bTouchListShort);
        strCollisionTrojkat triangles[64];
        DWORD count = 0;
        CollisionMgr.CollideFinder(far, &count, triangles, 64, COLLIDE_RIGID_BODY);
        ASSERT_FALSE(far->bChangesUnknown);
        CollisionMgr.MoveBoxFinder(far, &farLo, &farHi);
        EXPECT_EQ(far->bChangesUnknown != 0, !inTableOrder);
        ASSERT_EQ(CollisionMgr.GetNumTouching(far), 2u);
        EXPECT_EQ(CollisionMgr.GetTouchingObject(far, 0), second);
        EXPECT_EQ(CollisionMgr.GetTouchingObject(far, 1), first);
        EXPECT_TRUE(far->bTouchListShort);
    }
}

// The two ends of a kept list's walk: the slot a deleted mesh left, past the last object
// that meets, does not make the list short; a refused mesh met just before the list's last
// entry makes it another list.
TEST_F(FinderOrderTest, AKeptListEndsWhereARebuildWould) {
    constexpr DWORD kFillers = 31; // the hogs leave 27 entries
    for (DWORD i = 0; i < kFillers; ++i) Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 10000, 0});
    std::vector<HOBJECT> row; // boxes of +-40 about x = 0, 100, .. 3900
    for (int i = 0; i < 40; ++i) row.push_back(Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0}));
    MoveTo(row[26], {-9000, 0, 0});
    Engine.DeleteObject(row[38]); // below the last mesh slot: its slot stays in the walk
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / kFillers; ++i) Box({-10, 9990, -10}, {3010, 10010, 10});
    const D3DXVECTOR3 lo(0, -10, -10);
    const D3DXVECTOR3 wideHi(2700, 10, 10), narrowHi(2690, 10, 10), nudgedHi(2691, 10, 10);
    strFinder* late = Box(lo, wideHi); // meets the meshes to 28 but 26
    ASSERT_TRUE(late->bTouchListShort);
    TakeConsole();
    const auto touching = [late] {
        std::vector<HOBJECT> list;
        for (DWORD i = CollisionMgr.GetNumTouching(late); i-- > 0;) list.push_back(CollisionMgr.GetTouchingObject(late, i));
        return list;
    };
    std::vector<HOBJECT> expected(row.begin(), row.begin() + 28);
    expected.erase(expected.begin() + 26);
    CollisionMgr.MoveBoxFinder(late, &lo, &narrowHi); // meets the 27 it holds
    EXPECT_EQ(touching(), expected);
    EXPECT_FALSE(late->bTouchListShort);
    MoveTo(row[26], {2600, 0, 0}); // refused: the table is full
    ASSERT_TRUE(late->bTouchListShort);
    CollisionMgr.MoveBoxFinder(late, &lo, &nudgedHi);
    EXPECT_EQ(touching(), std::vector<HOBJECT>(row.begin(), row.begin() + 27));
    EXPECT_TRUE(late->bTouchListShort);
}

// While the table is full, a short list moved about a row of meshes that move, leave and
// come back (their boxes known, forgotten or new) is after every move what a rebuild from
// nothing gives: the first objects in slot order whose boxes meet its touch box, as many as
// the entries free to it, and all of them once it is no longer short.
TEST_F(FinderOrderTest, AListMovedAboutIsAlwaysWhatARebuildFromNothingGives) {
    const D3DXVECTOR3 hogLo(-10, 9990, -10), hogHi(3010, 10010, 10);
    constexpr DWORD kFillers = 31; // the hogs leave 27 entries
    for (DWORD i = 0; i < kFillers; ++i) Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 10000, 0});
    std::vector<HOBJECT> row; // boxes of +-40 about x = 0, 100, .. 5900
    for (int i = 0; i < 60; ++i) row.push_back(Mesh(qvtest::kMeshFile, {float(i) * 100.0f, 0, 0}));
    for (DWORD i = 0; i < ECollisionMgr::MAX_TOUCHES / kFillers; ++i) Box(hogLo, hogHi);
    strFinder* late = Box({-10, -10, -10}, {10, 10, 10});
    TakeConsole();
    const auto entriesFree = [this] {
        DWORD used = 0;
        for (const strFinder* f : finders) used += CollisionMgr.GetNumTouching(f);
        return ECollisionMgr::MAX_TOUCHES - used;
    };
    const auto meetingInSlotOrder = [late] {
        std::vector<HOBJECT> meeting;
        for (DWORD i = MESH_SLOTS_BEGIN; i < Engine.m_dwMeshSlotsEnd; ++i) {
            const HOBJECT h = Engine.Slot(int(i));
            if (h->bUsed && h->dwType == OT_MESH && h->Object &&
                BoxesMeet(MeshOf(h)->vWorldMin, MeshOf(h)->vWorldMax, late->vTouchMin, late->vTouchMax))
                meeting.push_back(h);
        }
        return meeting;
    };
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) { return (seed = seed * 1103515245u + 12345u) / 65536u % range; };
    float x0 = 0.0f, width = 3000.0f;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const unsigned what = next(10);
        HOBJECT& mesh = row[next(unsigned(row.size()))];
        if (what == 0 && mesh) {
            Engine.DeleteObject(mesh);
            mesh = nullptr;
        } else if (what == 1 && !mesh) {
            mesh = Mesh(qvtest::kMeshFile, {float(next(60)) * 100.0f, 0, 0});
        } else if (what <= 3 && mesh) {
            MoveTo(mesh, {float(next(6000)) - 50.0f, 0, 0});
        }
        // Mostly nudged, now and then somewhere else or of another length.
        x0 = next(10) == 0 ? float(next(6000)) - 500.0f : x0 + float(next(41)) - 20.0f;
        if (next(10) == 0) width = 1500.0f + float(next(3000));
        const DWORD free = entriesFree() + CollisionMgr.GetNumTouching(late);
        const D3DXVECTOR3 lo(x0, -10, -10), hi(x0 + width, 10, 10);
        CollisionMgr.MoveBoxFinder(late, &lo, &hi);
        std::vector<HOBJECT> touching;
        for (DWORD i = CollisionMgr.GetNumTouching(late); i-- > 0;)
            touching.push_back(CollisionMgr.GetTouchingObject(late, i));
        std::vector<HOBJECT> expected = meetingInSlotOrder();
        ASSERT_EQ(late->bTouchListShort != 0, expected.size() > free) << x0 << " + " << width;
        if (late->bTouchListShort) {
            expected.resize(free);
        } else {
            std::sort(touching.begin(), touching.end());
            std::sort(expected.begin(), expected.end());
        }
        ASSERT_EQ(touching, expected) << x0 << " + " << width;
    }
}
