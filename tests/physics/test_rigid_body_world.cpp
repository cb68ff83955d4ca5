// Bodies in a world at 1/60 s frames: a crate falling onto the yard floor, the speed
// limit on a long fall, a lamp hanging on a joint, and the saved-game blocks.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "app/Debug.h"
#include "app/SaveStream.h"
#include "mesh/MeshSocketsMgr.h"
#include "physics/RigidBodyMath.h"
#include "platform/win/paths.h"

using namespace qvtest;

namespace {

// The tests deriving from this share a floor whose top is y = 0, so a 32-unit crate at rest has
// its centre at y = 16.
class FallTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
    }

    // Frames until the floor turns the fall into a rise (1-based), or 0.
    int FramesToImpact(ERigidBodyPhysics* body, int limit) {
        // The speed is sampled before each step because the step that meets the floor has already
        // reversed it. On return, impactSpeed therefore holds the downward speed from just before
        // the impact frame. A timeout returns 0, which no real impact can give since frames count
        // from 1.
        for (int frame = 1; frame <= limit; ++frame) {
            impactSpeed = -body->m_State.v[1];
            Sim().UpdateBodies(kFrame);
            if (body->m_State.v[1] > 0.0) return frame;
        }
        return 0;
    }
    // Positive while falling; overwritten on each frame of FramesToImpact, so read it only after
    // that call.
    double impactSpeed = 0.0;
};

TEST_F(FallTest, CrateHitsTheFloorReboundsAndSleepsOnIt) {
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 48, 0)); // its base 32 above the floor
    Wake(crate);
    const int frame = FramesToImpact(crate, 60);
    // The base has 32 units to fall. Covering 640 units in 1.43 s means an acceleration near 626,
    // so 32 units take sqrt(64 / 626) = 0.32 s, a little over 19 frames. The impact speed is then
    // about 200, below the limit tested in the next case.
    EXPECT_NEAR(frame, 20, 1);
    const double rebound = crate->m_State.v[1] / impactSpeed;
    EXPECT_GE(rebound, 0.3);
    EXPECT_LE(rebound, 0.45);
    double lowest = crate->m_State.x[1];
    int frames = 0;
    for (; frames < 60 * 20 && crate->m_bActive; ++frames) {
        Sim().UpdateBodies(kFrame);
        lowest = std::min(lowest, crate->m_State.x[1]);
    }
    EXPECT_FALSE(crate->m_bActive) << "still awake after 20 s";
    EXPECT_GE(lowest, 16.0 - 0.5); // never through the floor
    EXPECT_NEAR(crate->m_State.x[1], 16.0, 2.0);
    // The body keeps doubles and the object floats, so the exact comparison holds only after
    // narrowing the body's value.
    EXPECT_EQ(crate->m_hObject->vPos.y, float(crate->m_State.x[1]));
}

TEST_F(FallTest, LongFallIsHeldToTheSpeedLimit) {
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 656, 0)); // 640 above the floor
    Wake(crate);
    const int frame = FramesToImpact(crate, 300);
    // At about 626 units/s², 280 is reached after 0.45 s and 63 units; the other 577 units at
    // constant speed take 2.06 s, giving about 2.5 s.
    EXPECT_NEAR(frame / 60.0, 2.5, 0.1); // 1.43 s without the limit
    // The extra 11 leaves room for one frame of gravity, roughly 626 / 60 = 10.4.
    EXPECT_LE(impactSpeed, 280.0 + 11.0);
}

TEST_F(FallTest, StackedCratesSettle) {
    // The lower crate's top is at 32 and the upper one starts with its base at 44, so it drops 12
    // units, 4 off centre. Only the upper crate is woken here; the loop watches both in case the
    // landing wakes the lower.
    ERigidBodyPhysics* low = Crate(D3DXVECTOR3(0, 16, 0), "low");
    ERigidBodyPhysics* high = Crate(D3DXVECTOR3(4, 60, 0), "high");
    Wake(high);
    for (int frame = 0; frame < 60 * 25 && (high->m_bActive || low->m_bActive); ++frame) Sim().UpdateBodies(kFrame);
    EXPECT_FALSE(high->m_bActive);
    EXPECT_NEAR(high->m_State.x[1], 48.0, 3.0); // resting on the lower crate
    EXPECT_NEAR(low->m_State.x[1], 16.0, 2.0);
}

// 100 crates 2 units apart: their finders want more touch entries than the collision
// manager's table holds. The shortage is reported, not every frame, and the crates that
// rest on the floor stay on it.
TEST_F(FallTest, ADensePileOutgrowsTheTouchTableAndStillRestsOnTheFloor) {
    // The result is dropped: this clears earlier output so that the count below covers only this
    // pile.
    TakeConsole();
    std::vector<ERigidBodyPhysics*> crates;
    for (int i = 0; i < 100; ++i) {
        // Each layer is a 5 by 5 grid with a 34-unit pitch, the crate side plus 2. For example, i
        // = 27 gives layer 1, at 2, so x = 68, y = 50, z = 0. The first 25 crates are the ones on
        // the floor.
        const int layer = i / 25, at = i % 25;
        crates.push_back(Crate(D3DXVECTOR3(float(at % 5) * 34.0f, 16.0f + float(layer) * 34.0f,
                                           float(at / 5) * 34.0f)));
        Wake(crates.back());
    }
    for (int frame = 0; frame < 30; ++frame) Sim().UpdateBodies(kFrame);
    const std::string console = TakeConsole();
    size_t reports = 0;
    for (size_t at = console.find("Touch Table Size Exceeded!"); at != std::string::npos;
         at = console.find("Touch Table Size Exceeded!", at + 1))
        ++reports;
    EXPECT_GE(reports, 1u);
    // Thirty frames run, so fewer than ten reports also rules out one per frame.
    EXPECT_LT(reports, 10u) << "reported per shortage, not per refused entry";
    for (size_t i = 0; i < 25; ++i) EXPECT_GE(crates[i]->m_State.x[1], 16.0 - 2.0) << i;
    for (const ERigidBodyPhysics* crate : crates) EXPECT_GE(crate->m_State.x[1], 14.0);
}

TEST_F(FallTest, FramesAllocateNothingAndRemovedBodiesFreeTheirBlocks) {
    HOBJECT warm = Place(kCrateFile, D3DXVECTOR3(500, 16, 0), "warm"); // loads the prefab and its inertia
    AddBody(warm);
    Sim().RemovePhysics(warm->pRigidBody);
    // Placed before the baseline is read, so the difference counts the body's blocks and not the
    // object's.
    HOBJECT h = Place(kCrateFile, D3DXVECTOR3(0, 100, 0), "counted");
    const int before = g_nTrackedBlocks;
    ERigidBodyPhysics* crate = AddBody(h);
    Wake(crate);
    Sim().UpdateBodies(kFrame);
    // Read after one update, so blocks set up by waking or by the first step belong to the
    // baseline for the 60 frames that follow.
    const int during = g_nTrackedBlocks;
    for (int frame = 0; frame < 60; ++frame) Sim().UpdateBodies(kFrame); // falls, hits, rebounds
    EXPECT_EQ(g_nTrackedBlocks, during);
    Sim().RemovePhysics(h->pRigidBody);
    EXPECT_EQ(g_nTrackedBlocks, before);
}

// Hangs a crate from a fixed mesh by one joint. The ring is at y = 300 - 40 = 260 and the hook at
// 244 + 16 = 260, so the anchors coincide at the start and any gap comes from the simulation.
class JointTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        // Socket vectors are read (x, z, y): (0, 0, 16) is the top of the crate.
        AddSocketFile(kCrateFile, "hook", D3DXVECTOR3(0, 0, 16));
        AddSocketFile(kMeshFile, "ring", D3DXVECTOR3(0, 0, -40));
        ceiling = Place(kMeshFile, D3DXVECTOR3(0, 300, 0), "ceiling");
        lamp = Place(kCrateFile, D3DXVECTOR3(0, 244, 0), "lamp");
        strRigidBodyPhysicsParams params;
        EEngine::GetRigidBodyParams(lamp, &params);
        params.iBodyKind = 1;
        params.bJointOn = 1;
        std::snprintf(params.szJointMySocket, sizeof params.szJointMySocket, "hook");
        // The joint names its other object by the name given to Place. The parameters must be set
        // before AddPhysics, which builds the joint from them.
        std::snprintf(params.szJointToObject, sizeof params.szJointToObject, "ceiling");
        std::snprintf(params.szJointObjectSocket, sizeof params.szJointObjectSocket, "ring");
        EEngine::SetRigidBodyParams(lamp, &params);
        lamp->pRigidBody = Sim().AddPhysics(lamp);
        ASSERT_NE(lamp->pRigidBody, nullptr);
        body = lamp->pRigidBody->pBody;
    }
    void TearDown() override {
        // The joint table is global and outlives the fixture, so it is emptied to keep entries
        // from reaching the next test.
        for (strRigidBodyJoint& joint : RigidBodyJointsMgr.m_Joints) joint = {};
        RigidBodyTest::TearDown();
    }
    HOBJECT ceiling = nullptr, lamp = nullptr;
    ERigidBodyPhysics* body = nullptr;
};

TEST_F(JointTest, PushedLampStaysOnItsAnchorWithLimitedSpinAndFallsWhenReleased) {
    ASSERT_NE(body->m_pJoints[0], nullptr);
    EXPECT_EQ(body->m_Params.bDisableAllCollisions, 1);
    // The point lies 8 below the lamp's centre and 8 to the side in z, so a push along x spins the
    // lamp as well as swinging it.
    const double at[3] = {0, 236, 8}, push[3] = {8 * 150.0, 0, 0};
    Sim().ApplyImpulseD(lamp, at, push);
    double worstGap = 0.0, worstSpin = 0.0;
    for (int frame = 0; frame < 180; ++frame) {
        Sim().UpdateBodies(kFrame);
        const strRigidBodyJoint* joint = body->m_pJoints[0];
        worstGap = std::max(worstGap, rbmath::Length(rbmath::V3(joint->vWorldA) - rbmath::V3(joint->vWorldB)));
        worstSpin = std::max(worstSpin, rbmath::Length(rbmath::V3(body->m_State.omega)));
    }
    EXPECT_LE(worstGap, 1.0);
    EXPECT_LE(worstSpin, 5.0 + 1e-9);
    EXPECT_TRUE(body->m_bActive); // a jointed body stays awake up to 25 s

    Sim().DeleteJointsOfObject(lamp);
    EXPECT_EQ(body->m_pJoints[0], nullptr);
    const double before = body->m_State.x[1];
    for (int frame = 0; frame < 30; ++frame) Sim().UpdateBodies(kFrame);
    // Half a second of free fall covers about 78 units, so a drop of 50 shows that nothing holds
    // the lamp any more.
    EXPECT_LT(body->m_State.x[1], before - 50.0);
}

TEST_F(JointTest, NoJointWithoutABodyAndListsStayPacked) {
    HOBJECT other = Place(kMeshFile, D3DXVECTOR3(100, 0, 0), "other");
    const DWORD before = RigidBodyJointsMgr.Update();
    // Neither end has a body here, and the next call joins the lamp to itself; both must leave the
    // joint count unchanged.
    RigidBodyJointsMgr.AddJoint(ceiling, "ring", other, "ring", 0, 10.0, nullptr, nullptr);
    RigidBodyJointsMgr.AddJoint(lamp, "hook", lamp, "hook", 0, 10.0, nullptr, nullptr);
    EXPECT_EQ(RigidBodyJointsMgr.Update(), before);
    // SetUp's joint holds slot 0, so three more fill slots 1 to 3.
    for (int i = 0; i < 3; ++i) RigidBodyJointsMgr.AddJoint(lamp, "hook", ceiling, "ring", 0, 10.0, nullptr, nullptr);
    ASSERT_NE(body->m_pJoints[3], nullptr);
    // Deletes through the end without a body; the lamp's own list must be emptied too.
    Sim().DeleteJointsOfObject(ceiling);
    EXPECT_EQ(body->m_pJoints[0], nullptr);
}

class SaveBlockTest : public FallTest {
protected:
    // Blocks are written back to back in argument order. The file stays on disk, and the tests
    // reopen it to load from.
    std::vector<std::uint8_t> SaveBlocks(std::initializer_list<HOBJECT> objects) {
        FILE* file = qvplat::FileOpen("block.bin", "wb");
        for (HOBJECT h : objects) Sim().SaveGame(h, file);
        std::fclose(file);
        std::vector<std::uint8_t> bytes;
        qvplat::ReadWholeFile("block.bin", bytes);
        return bytes;
    }
};

TEST_F(SaveBlockTest, CrateSavedMidFallResumesInTheSameState) {
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 200, 0));
    HOBJECT plain = Place(kMeshFile, D3DXVECTOR3(300, 40, 0), "plain");
    Wake(crate);
    for (int i = 0; i < 10; ++i) Sim().UpdateBodies(kFrame);
    EXPECT_EQ(SaveBlocks({plain}).size(), 1u);
    EXPECT_EQ(SaveBlocks({crate->m_hObject}).size(), 5129u);
    // The reference path is recorded after saving; loading then rewinds the same crate. Heights
    // are compared exactly, so any state that affects a step and is missing from the block would
    // show up as a difference.
    std::vector<double> path;
    for (int i = 0; i < 10; ++i) {
        Sim().UpdateBodies(kFrame);
        path.push_back(crate->m_State.x[1]);
    }
    FILE* file = qvplat::FileOpen("block.bin", "rb");
    // The flag is global, so it is cleared first to make the check below speak for this load
    // alone.
    g_bSaveReadError = false;
    Sim().LoadGame(crate->m_hObject, file);
    std::fclose(file);
    EXPECT_FALSE(g_bSaveReadError);
    for (int i = 0; i < 10; ++i) {
        Sim().UpdateBodies(kFrame);
        EXPECT_EQ(crate->m_State.x[1], path[size_t(i)]) << "frame " << i;
    }
}

TEST_F(SaveBlockTest, SnapshotsAreSavedNewestFirst) {
    ERigidBodyPhysics* crate = Crate(D3DXVECTOR3(0, 200, 0));
    Wake(crate);
    std::vector<double> heights;
    for (int i = 0; i < 3; ++i) {
        Sim().UpdateBodies(kFrame);
        heights.push_back(crate->m_State.x[1]);
    }
    SaveBlocks({crate->m_hObject});
    FILE* file = qvplat::FileOpen("block.bin", "rb");
    // Skips the leading byte and the body's own saved fields to reach the snapshots.
    std::fseek(file, long(1 + ERigidBodyPhysics::SAVED_BYTES), SEEK_SET);
    strRigidBodyState saved[4];
    for (strRigidBodyState& state : saved) ReadRigidBodyState(file, state);
    std::fclose(file);
    // A free fall ends each frame in its first pass, so the second pass starts at the frame's end.
    const double expected[4] = {heights[2], heights[1], heights[1], heights[0]};
    // Two snapshots per frame: frame 3 starts its passes at heights[1] and heights[2], frame 2 at
    // heights[0] and heights[1]. Read newest first, that gives 2, 1, 1, 0.
    for (int age = 0; age < 4; ++age) EXPECT_EQ(saved[age].x[1], expected[age]) << "age " << age;
}

TEST_F(SaveBlockTest, BlockForAnObjectWithoutBodyIsSkipped) {
    ERigidBodyPhysics* first = Crate(D3DXVECTOR3(0, 200, 0), "first");
    ERigidBodyPhysics* second = Crate(D3DXVECTOR3(200, 300, 0), "second");
    ASSERT_EQ(SaveBlocks({first->m_hObject, second->m_hObject}).size(), 2u * 5129u);
    HOBJECT plain = Place(kMeshFile, D3DXVECTOR3(300, 40, 0), "plain");
    const D3DXVECTOR3 elsewhere(200, 900, 0);
    // Moving the crate to 900 and reinitialising its body means that a height of 300 can only come
    // from the file.
    EEngine::SetObjectPosition(second->m_hObject, &elsewhere, false);
    second->Init();
    TakeConsole();
    FILE* file = qvplat::FileOpen("block.bin", "rb");
    // The object has no body, yet the whole first block must be consumed, or the next load would
    // start in the middle of it.
    Sim().LoadGame(plain, file);
    Sim().LoadGame(second->m_hObject, file);
    std::fclose(file);
    // 300 is the second crate's saved height; 200 would mean it had received the first crate's
    // block.
    EXPECT_DOUBLE_EQ(second->m_State.x[1], 300.0);
    const std::string log = TakeConsole();
    for (const char* line : {"ERROR in ERigidBodySimulation::LoadGame()",
                             "obiekt <plain> ma zapisana fizyke i musze ja odczytac, ale",
                             "fizyka dla niego nie jest zainicjowana i", "nie mam dokad zapisac tych parametrow!"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
