// What the step keeps between its questions: the world-triangle cache (its version moves
// only when a gather changes it, and the body's own construction object is never in it)
// and the penetration test's answers for repeated inputs.
#include <gtest/gtest.h>

#include "RigidBodyFixture.h"

using namespace qvtest;

namespace {

class StepRepeatsTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
        body = Crate(D3DXVECTOR3(0, 17, 0)); // a unit above the floor
        Wake(body);
        s = body->m_State;
    }
    ERigidBodyPhysics* body = nullptr;
    strRigidBodyState s{};
};

} // namespace

TEST_F(StepRepeatsTest, TheCacheLeavesOutTheBodyItselfAndKeepsItsVersionForTheSameTriangles) {
    const DWORD flags = body->m_hConstructionObj->dwFlags;
    body->CollectWorldTriangles(&s, &s, true);
    ASSERT_GT(body->m_iNumTrojkaty, 0u) << "the floor";
    for (DWORD i = 0; i < body->m_iNumTrojkaty; ++i) EXPECT_NE(body->m_pTrojkaty[i].hOwner, body->m_hConstructionObj);
    EXPECT_EQ(body->m_hConstructionObj->dwFlags, flags) << "the gather leaves the object's flags alone";
    const DWORD version = body->m_dwTrojkatyVersion, held = body->m_iNumTrojkaty;
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_EQ(body->m_dwTrojkatyVersion, version) << "the same triangles again";
    EXPECT_EQ(body->m_iNumTrojkaty, held);
    Place(kCrateFile, D3DXVECTOR3(20, 17, 0), "in the way");
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_NE(body->m_dwTrojkatyVersion, version) << "a new neighbour's triangles";
    EXPECT_GT(body->m_iNumTrojkaty, held);
}

// An answer kept for one cache is not given for another, nor for another place.
TEST_F(StepRepeatsTest, KeptAnswersAreGivenOnlyForTheSameStatesAndCache) {
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_FALSE(body->TestCollisionsKept(&s, &s));
    strRigidBodyState lower = s;
    lower.x[1] -= 2.0; // into the floor
    EXPECT_TRUE(body->TestCollisionsKept(&s, &lower));
    EXPECT_FALSE(body->TestCollisionsKept(&s, &s)) << "kept";
    HOBJECT intruder = Place(kCrateFile, D3DXVECTOR3(1000, 17, 0), "intruder");
    const D3DXVECTOR3 overlapping(20, 17, 0);
    EEngine::SetObjectPosition(intruder, &overlapping, false);
    body->CollectWorldTriangles(&s, &s, true); // the cache now holds the intruder
    EXPECT_TRUE(body->TestCollisionsKept(&s, &s)) << "a new cache asks the test again";
    EXPECT_EQ(body->TestCollisionsKept(&s, &s), body->TestCollisions(&s, &s, false));
}
