// Operations the program keeps but does not call: the resting-contact solver, the older
// nudge and sleep variants, and the simultaneous joint solve.
#include <cmath>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "physics/RigidBodyMath.h"

using namespace qvtest;

namespace {

// Each test starts with one awake crate, centred at height 500 in an emptied world, and hands the
// solvers contacts or joints built by hand.
class KeptTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        EmptyWorld();
        body = Crate(D3DXVECTOR3(0, 500, 0));
        Wake(body);
    }
    // One contact 16 units straight under the centre, normal up, no second body. The lever arm is
    // parallel to the normal, so a push along it turns nothing. The height is read from the
    // current state, so call it again once the body has moved.
    strRigidBodyContact Below() const {
        strRigidBodyContact c{};
        c.dwType = 1;
        c.hA = body->m_hConstructionObj;
        c.p[1] = body->m_State.x[1] - 16.0;
        c.n[1] = 1.0;
        return c;
    }
    ERigidBodyPhysics* body = nullptr;
};

TEST_F(KeptTest, RestingContactHoldsTheBodyAgainstGravity) {
    // Gravity must already be in the force, since the solver's push is expected to cancel it to
    // zero.
    ERigidBodyPhysics::ComputeForceAndTorque(&body->m_State, 0.0);
    Sim().m_RestingRaport.iNumContacts = 0;
    *Sim().m_RestingRaport.Add() = Below();
    EXPECT_NEAR(Sim().ComputeRestingB(Sim().m_RestingRaport.Contacts[0]), -RIGID_BODY_GRAVITY, 1e-9);
    // With no turning term, only the inverse mass is left: 1/8 for a crate of mass 8.
    EXPECT_NEAR(Sim().ComputeRestingA(Sim().m_RestingRaport.Contacts[0], Sim().m_RestingRaport.Contacts[0]), 1.0 / 8.0,
                1e-12);
    Sim().ResolveRestingContacts();
    EXPECT_NEAR(body->m_State.force[1], 0.0, 1e-9);
}

TEST_F(KeptTest, RetryNudgeNeedsTenUnitsPerSecond) {
    // The speed runs along x, across the normal, so sliding counts here and not approach. At 15
    // the lift is half of that at 30; at 5 the call returns false and moves nothing.
    const struct {
        double speed, lift;
    } cases[] = {{5, 0.0}, {15, 0.5}, {30, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        SetVelocity(body, c.speed, 0, 0);
        // Emptied each round, so a contact from the previous height adds no second nudge.
        Sim().m_Raport.iNumContacts = 0;
        *Sim().m_Raport.Add() = Below();
        const double before = body->m_State.x[1];
        EXPECT_EQ(Sim().NudgeAlongNormalsRetry(SlotOf(body)), c.speed >= 10.0);
        EXPECT_NEAR(body->m_State.x[1] - before, c.lift, 1e-9);
    }
}

TEST_F(KeptTest, OlderSleepTestUsesTheLargerDisplacement) {
    strRigidBodySlot& slot = Sim().m_Slots[SlotOf(body)];
    for (double step : {0.12, 0.14}) {
        Wake(body);
        body->m_dAwakeTime = 2.0;
        // Positions run 0, -0.12, -0.24, -0.36 for the first step and reach -0.42 for the second.
        // True comes with the larger movement.
        for (int i = 0; i < 4; ++i) slot.Snapshot(i).x[0] = -step * i;
        EXPECT_EQ(Sim().CheckSleepOld(SlotOf(body)), step >= 0.14) << step;
    }
}

TEST_F(KeptTest, SimultaneousJointSolveRemovesTheVelocityAlongTheAxis) {
    HOBJECT post = Place(kMeshFile, D3DXVECTOR3(0, 600, 0), "post");
    RigidBodyJointsMgr.AddJoint(body->m_hObject, nullptr, post, nullptr, 0, 10.0, nullptr, nullptr);
    strRigidBodyJoint* joint = body->m_pJoints[0];
    ASSERT_NE(joint, nullptr);
    RigidBodyJointsMgr.UpdateSimultaneous();
    // Set after the joint update, so the solve meets exactly this velocity. Stopping 2 units per
    // second takes about 2 * 8 = 16, under the limit of 50, so the axis velocity can reach zero.
    SetVelocity(body, 0.3, -2, 0);
    ASSERT_TRUE(RigidBodyJointsMgr.SolveJointImpulsesGauss(&joint, 1));
    const rbmath::V3 n(joint->Contact.n), p(joint->Contact.p);
    EXPECT_NEAR(rbmath::Dot(n, BodyPointVelocity(body, p)), 0.0, 1e-9);
    SetVelocity(body, 0, -100, 0); // needs 800: the impulse is held to 50
    ASSERT_TRUE(RigidBodyJointsMgr.SolveJointImpulsesGauss(&joint, 1));
    EXPECT_EQ(std::fabs(joint->dImpulse), 50.0);
    // The manager is shared between tests, so no joint to this crate may stay behind.
    for (strRigidBodyJoint& j : RigidBodyJointsMgr.m_Joints) j = {};
}

} // namespace

// Both points move over the same interval, and the time of closest approach is held to it. In the
// third case the gap along x shrinks from 10 to 8 and would close only at five times the interval;
// at the end it is sqrt(64 + 9) = 8.544.
TEST(RigidBodyKeptHelpers, ClosestApproachOfTwoMovingPoints) {
    const struct {
        const char* name;
        double a0[3], a1[3], b0[3], b1[3];
        double distance, midpoint[3];
    } cases[] = {
        {"crossing paths meet halfway", {-10, 0, 0}, {10, 0, 0}, {0, -10, 0}, {0, 10, 0}, 0.0, {0, 0, 0}},
        {"parallel paths keep their offset", {0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {10, 4, 0}, 4.0, {0, 2, 0}},
        {"closest past the end is held at the end", {0, 0, 0}, {1, 0, 0}, {10, 3, 0}, {9, 3, 0}, 8.544, {5, 1.5, 0}},
        {"receding from the start", {0, 0, 0}, {-5, 0, 0}, {2, 0, 0}, {7, 0, 0}, 2.0, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double mid[3];
        EXPECT_NEAR(ERigidBodyPhysics::ClosestApproachDistanceD(c.a0, c.a1, c.b0, c.b1, mid), c.distance, 1e-3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(mid[i], c.midpoint[i], 1e-9) << i;
    }
    // A relative motion below 1e-4: the nearer of the two ends, the first when equal.
    const double a0[3] = {0, 0, 0}, a1[3] = {5, 0, 0}, b0[3] = {0, 3, 0}, b1[3] = {5, 3.00001, 0};
    double atA[3], atB[3];
    // The gap goes from 3 to 3.00001, so the start is nearer and both points come from there: x is
    // 0 and not 5.
    ERigidBodyPhysics::ClosestApproachD(a0, a1, b0, b1, atA, atB);
    EXPECT_EQ(atA[0], 0.0);
    EXPECT_EQ(atB[1], 3.0);
}
