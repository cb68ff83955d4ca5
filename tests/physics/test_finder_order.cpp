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
    }
    EXPECT_NE(TakeConsole().find("Touch Table Size Exceeded!"), std::string::npos);
}
