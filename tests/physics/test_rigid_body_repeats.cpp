// What the step keeps between its questions: the world-triangle cache (its version moves
// only when a gather changes it, and the body's own construction object is never in it)
// and the penetration test's answers for repeated inputs.
#include <cstring>
#include <vector>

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

// A state the cache does not cover is tested against the world gathered around it: a crate
// far away, outside the cache built here, cuts the body placed into it.
TEST_F(StepRepeatsTest, AStateOutsideTheCacheIsTestedAgainstTheWorldThere) {
    Place(kCrateFile, D3DXVECTOR3(500, 17, 0), "far away");
    body->CollectWorldTriangles(&s, &s, true);
    EXPECT_FALSE(body->TestCollisionsKept(&s, &s));
    strRigidBodyState far = s;
    far.x[0] = 512.0, far.x[2] = 7.0; // sunk into the far crate
    EXPECT_FALSE(body->CacheCovers(&s, &far));
    EXPECT_TRUE(body->TestCollisionsKept(&s, &far));
    EXPECT_TRUE(body->TestCollisionsKept(&far, &far));
}

// A crate falling fast onto the floor: the whole step would sink it, so the step halves its
// way down (a sixteenth of the frame still free, then a thirty-second more) with both
// brackets in trial states. A trial written over either bracket ends the step elsewhere.
TEST_F(StepRepeatsTest, AFastCrateStepsToTheLastFreeTrialAboveTheFloor) {
    SetVelocity(body, 0, -600, 0);
    double advanced = -1.0;
    EXPECT_EQ(Sim().StepBody(SlotOf(body), 0.0, kFrame, &advanced), 2u) << "a collision resolved";
    EXPECT_DOUBLE_EQ(advanced, 3.0 * kFrame / 32.0);
    // Where that trial put it, with the bounce and the lift off the floor the contact gives.
    EXPECT_NEAR(body->m_State.x[1], 17.162116796875, 1e-9);
    EXPECT_NEAR(body->m_State.v[1], 246.40221, 1e-9);
}

// A crate sunk into the floor is pushed out first: up off the floor, or, when that is not
// enough, to a free place nearby. The step goes on from there (and falls back to the floor).
TEST_F(StepRepeatsTest, ASunkCrateStepsFromWhereItIsPushedOut) {
    const struct {
        const char* how;
        double sunkTo, advanced, x, y, z, vy;
    } cases[] = {
        {"off the floor", 15.9, 3.0 * kFrame / 8.0, 0.0, 16.01886875, 0.0, 26.20884},
        {"to a free place", 5.0, 3.0 * kFrame / 16.0, 0.0, 16.0109671875, 0.0, 25.40442},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        body->SetState(&s, false);
        body->m_State.x[1] = c.sunkTo;
        SetVelocity(body, 0, -60, 0);
        double advanced = -1.0;
        EXPECT_EQ(Sim().StepBody(SlotOf(body), 0.0, kFrame, &advanced), 2u);
        EXPECT_DOUBLE_EQ(advanced, c.advanced);
        const strRigidBodyState& after = body->m_State;
        EXPECT_NEAR(after.x[0], c.x, 1e-9);
        EXPECT_NEAR(after.x[1], c.y, 1e-9);
        EXPECT_NEAR(after.x[2], c.z, 1e-9);
        EXPECT_NEAR(after.v[1], c.vy, 1e-9);
    }
}

// Answers kept from one frame to the next are the ones the test would give again: a scene run
// with them ends bit for bit where it ends when every frame forgets them first, also when the
// world changes between frames (a crate set down into one resting on the floor).
TEST_F(StepRepeatsTest, AnswersKeptAcrossFramesChangeNoResult) {
    auto run = [](bool forgetEachFrame) {
        RigidBodySimulation.Release();
        Engine.Release();
        RigidBodySimulation.Init();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
        ERigidBodyPhysics* bodies[] = {Crate(D3DXVECTOR3(0, 16, 0), "resting"), Crate(D3DXVECTOR3(100, 16, 0), "below"),
                                       Crate(D3DXVECTOR3(104, 80, 0), "falling")};
        for (ERigidBodyPhysics* body : bodies) Wake(body);
        HOBJECT setDown = Place(kCrateFile, D3DXVECTOR3(1000, 16, 0), "set down");
        for (int frame = 0; frame < 60; ++frame) {
            if (frame == 20) {
                const D3DXVECTOR3 into(24, 16, 0); // 8 units into the resting crate
                EEngine::SetObjectPosition(setDown, &into, false);
            }
            if (forgetEachFrame)
                for (ERigidBodyPhysics* body : bodies) body->ForgetKeptAnswers();
            Sim().UpdateBodies(kFrame);
        }
        std::vector<double> ends;
        for (const ERigidBodyPhysics* body : bodies) {
            const strRigidBodyState& s = body->m_State;
            for (const double* field : {s.x, s.P, s.L}) ends.insert(ends.end(), field, field + 3);
            ends.insert(ends.end(), s.q, s.q + 4);
        }
        return ends;
    };
    const std::vector<double> kept = run(false), forgotten = run(true);
    ASSERT_EQ(kept.size(), forgotten.size());
    EXPECT_EQ(std::memcmp(kept.data(), forgotten.data(), kept.size() * sizeof(double)), 0);
    EXPECT_LT(kept[0], -1.0) << "the crate set down pushed the resting one aside";
}
