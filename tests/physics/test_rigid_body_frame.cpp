// The frame's bookkeeping around the bodies: where the engine objects of a body stand
// after each frame, the mesh world matrix kept for unchanged inputs, the flag change that
// refreshes the segment-query tables, the adaptive integration, the snapshots and the joint
// passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "app/Console.h"
#include "app/Geometry.h"
#include "mesh/Mesh.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySolvers.h"

using namespace qvtest;

namespace {

class BodyFrameTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
    }

    // Both engine objects stand exactly at the body's position, turned as the body's
    // rotation matrix is (its quaternion, made afresh).
    static void ExpectObjectsAtBody(const ERigidBodyPhysics* body, int frame) {
        const D3DXVECTOR3 at(float(body->m_State.x[0]), float(body->m_State.x[1]), float(body->m_State.x[2]));
        D3DXMATRIX turn;
        D3DXMatrixIdentity(&turn);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) turn.m[c][r] = float(body->m_State.R[r][c]);
        D3DXQUATERNION q;
        D3DXQuaternionRotationMatrix(&q, &turn);
        ERotation expected;
        expected.Set(&q);
        for (HOBJECT h : {body->m_hObject, body->m_hConstructionObj}) {
            EXPECT_EQ(std::memcmp(&h->vPos, &at, sizeof at), 0) << h->szName << " in frame " << frame;
            EXPECT_EQ(std::memcmp(&h->Rotation, &expected, sizeof expected), 0) << h->szName << " in frame " << frame;
        }
    }
};

// A tumbling crate that lands, rests and falls asleep: after every frame, and once it
// sleeps, its visible object is where the body is.
TEST_F(BodyFrameTest, VisibleObjectStandsAtTheBodyAfterEveryFrameAndWhenItSleeps) {
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 60, 0));
    const double corner[3] = {10, 76, 16}, kick[3] = {8 * 40.0, 0, 8 * 25.0};
    Sim().ApplyImpulseD(crate->m_hObject, corner, kick);
    int frame = 0;
    for (; frame < 60 * 20 && crate->m_bActive; ++frame) {
        Sim().UpdateBodies(kFrame);
        ExpectObjectsAtBody(crate, frame);
        if (HasFailure()) return;
    }
    EXPECT_FALSE(crate->m_bActive);
    ExpectObjectsAtBody(crate, frame);
}

// Between two write-backs of a body that has not moved, the engine changes one of its objects
// in one of the ways an object can change: the next write-back stands it at the body's pose
// again, record and mesh, whatever the change left of the record's pose.
TEST_F(BodyFrameTest, WriteBackPlacesAgainAnObjectTheEngineChanged) {
    const D3DXVECTOR3 away(100, 50, -30);
    const ERotation turned(40.0f, 10.0f, 0.0f);
    struct Change {
        const char* name;
        void (*apply)(HOBJECT h, const D3DXVECTOR3& away, const ERotation& turned);
    };
    const Change changes[] = {
        {"moved", [](HOBJECT h, const D3DXVECTOR3& away, const ERotation&) { EEngine::SetObjectPosition(h, &away, false); }},
        {"start moved",
         [](HOBJECT h, const D3DXVECTOR3& away, const ERotation&) {
             const D3DXVECTOR3 at = h->vPos;
             EEngine::SetObjectPosition(h, &away, false);
             EEngine::SetObjectPosition(h, &at, true);
         }},
        {"turned", [](HOBJECT h, const D3DXVECTOR3&, const ERotation& turned) { EEngine::SetObjectTransform(h, &turned); }},
        {"moved and turned",
         [](HOBJECT h, const D3DXVECTOR3& away, const ERotation& turned) {
             EEngine::SetObjectPositionRotation(h, &away, &turned, false);
         }},
        {"record's position written", [](HOBJECT h, const D3DXVECTOR3& away, const ERotation&) { h->vPos = away; }},
        {"record's start written", [](HOBJECT h, const D3DXVECTOR3& away, const ERotation&) { h->vInitialPos = away; }},
        {"record's orientation written", [](HOBJECT h, const D3DXVECTOR3&, const ERotation& turned) { h->Rotation = turned; }},
        {"mesh moved, record's pose written back",
         [](HOBJECT h, const D3DXVECTOR3& away, const ERotation&) {
             const D3DXVECTOR3 at = h->vPos;
             EEngine::SetObjectPosition(h, &away, false);
             h->vPos = h->vInitialPos = at;
         }},
        {"mesh turned, record's orientation written back",
         [](HOBJECT h, const D3DXVECTOR3&, const ERotation& turned) {
             const ERotation was = h->Rotation;
             static_cast<EMesh*>(h->Object)->SetRotation(&turned.qRotation);
             h->Rotation = was;
         }},
    };
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 40, 0));
    const double axis[3] = {0.3, 0.9, 0.1};
    const double q[4] = {axis[0] * 0.4, axis[1] * 0.4, axis[2] * 0.4, std::sqrt(1.0 - 0.16 * 0.91)};
    crate->InitAt(crate->m_State.x, q); // a turn that no object stands at yet
    for (const Change& change : changes)
        for (bool visible : {false, true}) {
            crate->UpdateEngineObjects();
            crate->UpdateEngineObjects(); // answered from what the first found
            const HOBJECT h = visible ? crate->m_hObject : crate->m_hConstructionObj;
            change.apply(h, away, turned);
            crate->UpdateEngineObjects();
            SCOPED_TRACE(testing::Message() << change.name << (visible ? ", visible object" : ", construction object"));
            ExpectObjectsAtBody(crate, 0);
            const auto* mesh = static_cast<const EMesh*>(h->Object);
            EXPECT_EQ(std::memcmp(&h->vInitialPos, &h->vPos, sizeof h->vPos), 0);
            EXPECT_EQ(std::memcmp(&mesh->vTranslation, &h->vPos, sizeof h->vPos), 0);
            EXPECT_EQ(std::memcmp(&mesh->qRotation, &h->Rotation.qRotation, sizeof mesh->qRotation), 0);
            EXPECT_EQ(std::memcmp(&mesh->qBaseRotation, &h->Rotation.qRotation, sizeof mesh->qRotation), 0);
        }
}

TEST_F(BodyFrameTest, MeshWorldMatrixFollowsEveryChangeOfItsInputs) {
    HOBJECT h = Place(kCrateFile, D3DXVECTOR3(5, 6, 7), "box");
    auto* mesh = static_cast<EMesh*>(h->Object);
    auto expectCurrent = [&](const char* after) {
        D3DXMATRIX expected;
        D3DXMatrixTransformation(&expected, nullptr, nullptr, &mesh->vScale, nullptr, &mesh->qRotation, &h->vPos);
        EXPECT_EQ(std::memcmp(&expected, &mesh->mWorld, sizeof expected), 0) << after;
        D3DXVECTOR3 corners[8];
        GetBoxEdges(&mesh->vMin, &mesh->vMax, corners);
        for (D3DXVECTOR3& corner : corners) TransformCoord(&corner, &corner, &expected);
        EXPECT_EQ(std::memcmp(corners, mesh->vCorners, sizeof corners), 0) << after;
        D3DXVECTOR3 corner;
        D3DXVec3TransformCoord(&corner, &mesh->vMax, &mesh->mWorld);
        D3DXVECTOR3 back;
        D3DXVec3TransformCoord(&back, &corner, &mesh->WorldInverse());
        EXPECT_NEAR(back.x, mesh->vMax.x, 1e-3f) << after;
        EXPECT_NEAR(back.y, mesh->vMax.y, 1e-3f) << after;
    };
    expectCurrent("placing");
    mesh->UpdateWorldMatrix();
    expectCurrent("nothing changed");
    const D3DXVECTOR3 moved(50, 6, 7);
    EEngine::SetObjectPosition(h, &moved, false);
    expectCurrent("a move");
    ERotation turned(30.0f, 0.0f, 0.0f);
    EEngine::SetObjectPositionRotation(h, &moved, &turned, false);
    expectCurrent("a turn");
    const D3DXVECTOR3 scale(2, 1, 3);
    EEngine::SetObjectScale(h, &scale);
    expectCurrent("a new scale");
    EXPECT_LE(mesh->vWorldMin.x, moved.x - 30.0f) << "the box grows with the scale";
    h->afTurnAngles[1] = 45.0f;
    mesh->UpdateWorldMatrix();
    expectCurrent("turn angles");

    // Moved and then flattened with nobody reading the inverse in between: the flat matrix
    // has none, so the inverse stays that of the moved one.
    const D3DXVECTOR3 last(-40, 6, 7), flat(0, 1, 1);
    EEngine::SetObjectPosition(h, &last, false);
    D3DXMATRIX expected;
    D3DXMatrixInverse(&expected, nullptr, &mesh->mWorld);
    EEngine::SetObjectScale(h, &flat);
    EXPECT_EQ(std::memcmp(&expected, &mesh->WorldInverse(), sizeof expected), 0);
}

// Clearing and restoring the collidable flag (as a body's triangle gather does) leaves
// the segment-query entry with the object's flags and its current box.
TEST_F(BodyFrameTest, CollidableAgainRefreshesTheSegmentQueryEntry) {
    HOBJECT h = Place(kCrateFile, D3DXVECTOR3(0, 16, 0), "box");
    const DWORD flags = h->dwFlags | OBJECT_FLAG_COLLIDABLE;
    EEngine::SetObjectFlags(h, flags, 0xFFFFFFFF);
    EEngine::SetObjectFlags(h, 0, OBJECT_FLAG_COLLIDABLE);
    EXPECT_EQ(IntersectSegment.IntersectEntry(h->dwIntersectIdx).dwFlags, h->dwFlags);
    const D3DXVECTOR3 moved(0, 100, 0);
    EEngine::SetObjectPosition(h, &moved, false);
    EEngine::SetObjectFlags(h, flags, 0xFFFFFFFF);
    const strIntersectEntry& entry = IntersectSegment.IntersectEntry(h->dwIntersectIdx);
    EXPECT_EQ(entry.hObject, h);
    EXPECT_EQ(entry.dwFlags, flags);
    EXPECT_EQ(entry.vCenter.y, 100.0f);
    EXPECT_GE(entry.vMin.y, 100.0f - 17.0f);
}

// From rest under gravity two half steps drop g h^2 / 4 below one whole step: past 0.08
// the adaptive step is one Euler step of h sqrt(0.08 / error); below it, the two halves.
TEST(RigidBodyIntegration, AdaptiveStepShortensOnlyWhenTheHalvesDisagree) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);

    strRigidBodyState out{};
    body.Integrate(0.0, 0.1, &out, true);
    const double error = RIGID_BODY_GRAVITY * 0.1 * 0.1 / 4.0;
    const double shorter = 0.1 * std::sqrt(0.08 / error);
    EXPECT_NEAR(out.dTime, shorter, 1e-12);
    EXPECT_EQ(out.x[1], 100.0); // one Euler step from rest does not move
    EXPECT_NEAR(out.v[1], -RIGID_BODY_GRAVITY * shorter, 1e-9);
    EXPECT_EQ(body.m_State.x[1], 100.0);
    EXPECT_EQ(body.m_State.P[1], 0.0);

    strRigidBodyState adaptive{}, plain{};
    body.Integrate(0.0, 0.02, &adaptive, true);
    body.Integrate(0.0, 0.02, &plain, false);
    EXPECT_EQ(std::memcmp(&adaptive, &plain, sizeof plain), 0);
}

// An integration of a body at rest asked again is given from the kept one: bit for bit what
// integrating again gives, whichever double of the state or of the times differs from the
// kept integration's (most fields feed the step, the rest are made by it; changed momenta
// set the body moving), and also into the body's own state.
TEST(RigidBodyIntegration, AnIntegrationAskedAgainIsWhatIntegratingAgainGives) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);
    strRigidBodyState& s = body.m_State;
    s.q[0] = 0.3;
    ERigidBodyPhysics::SetNewState(&s);
    s.dLinEnergyBefore = 5.0, s.dRotEnergyBefore = 7.0;
    const strRigidBodyState start = s;
    const auto integrate = [&body](double t0, double t1, bool forget) {
        strRigidBodyState out;
        std::memset(&out, 0xA5, sizeof out);
        if (forget) body.m_KeptIntegration.bKnown = false;
        body.Integrate(t0, t1, &out, false);
        return out;
    };
    const auto expectSame = [](const strRigidBodyState& kept, const strRigidBodyState& again, const char* what) {
        EXPECT_EQ(std::memcmp(&kept, &again, sizeof kept), 0) << what;
    };
    constexpr int kDoubles = sizeof(strRigidBodyState) / sizeof(double);
    for (int field = -2; field < kDoubles; ++field) {
        SCOPED_TRACE(field == -2 ? std::string("t0") : field == -1 ? std::string("t1") : "double " + std::to_string(field));
        s = start;
        double t0 = 0.05, t1 = 0.3;
        integrate(t0, t1, false);
        double* changed = field == -2 ? &t0 : field == -1 ? &t1 : reinterpret_cast<double*>(&s) + field;
        *changed = *changed * 1.25 + 0.0625;
        const strRigidBodyState given = integrate(t0, t1, false);
        expectSame(given, integrate(t0, t1, true), "integrated again");
        expectSame(integrate(t0, t1, false), given, "the same again");
    }
    s = start;
    const strRigidBodyState expected = integrate(0.0, 0.1, true);
    body.Integrate(0.0, 0.1, &s, false);
    expectSame(s, expected, "kept, into the body's own state");
    s = start;
    body.m_KeptIntegration.bKnown = false;
    body.Integrate(0.0, 0.1, &s, false);
    expectSame(s, expected, "into the body's own state");
    expectSame(integrate(0.0, 0.1, false), integrate(0.0, 0.1, true), "from the state it made");
}

// A quaternion without length is reported by each integration, the kept one's too.
TEST(RigidBodyIntegration, AQuaternionWithoutLengthIsReportedAgain) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);
    std::fill(body.m_State.q, body.m_State.q + 4, 0.0);
    for (int time = 0; time < 2; ++time) {
        Console.Print("integrating");
        strRigidBodyState out;
        body.Integrate(0.0, 0.1, &out, false);
        EXPECT_STREQ(Console.KeptLine(0), "ERROR in ERigidBodyPhysics::SetNewState(): dQLen==0 !!!") << time;
    }
}

// Each snapshot is the whole state, to its last byte, and the ring keeps the three before it.
TEST(RigidBodySnapshots, SnapshotKeepsEveryByteAndTheThreeBefore) {
    auto slot = std::make_unique<strRigidBodySlot>();
    strRigidBodyState taken[6];
    for (int n = 0; n < 6; ++n) {
        auto* bytes = reinterpret_cast<unsigned char*>(&taken[n]);
        for (std::size_t i = 0; i < sizeof taken[n]; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + n * 31 + 1);
        slot->TakeSnapshot(taken[n]);
        for (int age = 0; age < 4 && age <= n; ++age)
            EXPECT_EQ(std::memcmp(&slot->Snapshot(age), &taken[n - age], sizeof taken[n]), 0) << n << " age " << age;
    }
}

// A NaN or an infinity off the diagonal spoils every product with the direction, even
// where the direction is zero: the solve fails rather than returning forces.
TEST(RigidBodyContactSolver, MatrixWithNaNOrInfinityIsNotSolved) {
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        const double A[4] = {1.0, bad, bad, 1.0}, b[2] = {-1.0, -1.0};
        EXPECT_FALSE(RigidBodyQP.ComputeForces(2, A, b, 1)) << bad;
    }
    const double A[4] = {2.0, 1.0, 1.0, 2.0}, b[2] = {-1.0, -1.0};
    ASSERT_TRUE(RigidBodyQP.ComputeForces(2, A, b, 1));
    EXPECT_NEAR(RigidBodyQP.m_f[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(RigidBodyQP.m_f[1], 1.0 / 3.0, 1e-12);
}

class JointPassTest : public RigidBodyTest {
protected:
    void TearDown() override {
        for (strRigidBodyJoint& joint : RigidBodyJointsMgr.m_Joints) joint = {};
        RigidBodyTest::TearDown();
    }
};

// Joints added after others were deleted, and the last joint deleted before an earlier
// one: every joint still in use is counted by the pass.
TEST_F(JointPassTest, PassesReachEveryJointInUse) {
    HOBJECT anchor = Place(kCrateFile, D3DXVECTOR3(0, 400, 0), "anchor");
    HOBJECT boxes[3];
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "box%d", i);
        boxes[i] = Place(kCrateFile, D3DXVECTOR3(float(i) * 100.0f, 200, 0), name);
        ASSERT_NE(AddBody(boxes[i]), nullptr);
    }
    auto join = [&](HOBJECT box) { RigidBodyJointsMgr.AddJoint(box, nullptr, anchor, nullptr, 0, 10.0, nullptr, nullptr); };
    join(boxes[0]);
    join(boxes[1]);
    join(boxes[2]);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), 3u);
    Sim().DeleteJointsOfObject(boxes[2]);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), 2u);
    Sim().DeleteJointsOfObject(boxes[0]);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), 1u);
    join(boxes[2]); // into the first free place
    join(boxes[0]);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), 3u);
    Sim().DeleteJointsOfObject(boxes[1]);
    Sim().DeleteJointsOfObject(boxes[0]);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), 1u);
}

} // namespace
