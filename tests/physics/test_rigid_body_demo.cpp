// The demo world's loose props at 1/60 s frames: every body is built as the objects'
// first updates build them, the kicked crate is pushed as level_start pushes it, and the
// props fall, settle and sleep; the lamp hangs on its hook, and a pushed lamp swings as
// the frame's steps, written out one by one, swing it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "app/Console.h"
#include "physics/RigidBodyJoints.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySimulation.h"

using namespace qvtest;

namespace {

class DemoPropsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CopyDemoWorld();
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
        MeshSocketsMgr.Init();
        RigidBodySimulation.m_pSeedSource = [] { return DWORD(27); };
        ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\test.w"));
        RigidBodySimulation.Init();
        for (int i = 0; i < MAX_OBJECTS; ++i) {
            HOBJECT h = Engine.Slot(i);
            if (h->bUsed && h->dwType == OT_MESH && !h->pRigidBody) h->pRigidBody = RigidBodySimulation.AddPhysics(h);
        }
    }
    void TearDown() override {
        RigidBodySimulation.Release();
        WorldTest::TearDown();
    }
    static ERigidBodyPhysics* Body(const char* name) {
        ERigidBodyPhysics* body = nullptr;
        RigidBodySimulation.GetPhysics(Named(name), &body);
        return body;
    }
    static void Run(double seconds) {
        for (int frame = 0; frame < int(seconds * 60.0); ++frame) RigidBodySimulation.UpdateBodies(1.0 / 60.0);
    }
    static void PushLamp() {
        ERigidBodyPhysics* lamp = Body("hanging_lamp");
        const double side[3] = {lamp->m_State.x[0] + 3.0, lamp->m_State.x[1] - 10.0, lamp->m_State.x[2]};
        const double push[3] = {300.0, 0.0, 120.0};
        RigidBodySimulation.ApplyImpulseD(lamp->m_hObject, side, push);
    }
};

// The frame written out step by step: joints, every awake body written into its objects
// and its snapshot taken, each unfinished body kept awake limited and stepped and written
// into its objects again, twice; then joints and a last write-back with the timers.
void FrameStepByStep(double frameTime) {
    ERigidBodySimulation& sim = RigidBodySimulation;
    const double dt = std::min(frameTime, 0.1);
    auto awake = [&sim](DWORD i) { return sim.m_Slots[i].bUsed && sim.m_Slots[i].pBody->m_bActive; };
    auto solveJoints = [] {
        RigidBodyJointsMgr.m_bSimulationPass = 1;
        RigidBodyJointsMgr.Update();
        RigidBodyJointsMgr.m_bSimulationPass = 0;
    };
    for (DWORD i = 0; i < sim.m_iNumSlots; ++i)
        if (sim.m_Slots[i].bUsed) {
            sim.m_Slots[i].bFinished = 0;
            sim.m_Slots[i].pBody->m_State.dTime = 0.0;
        }
    for (int pass = 0; pass < 2; ++pass) {
        solveJoints();
        for (DWORD i = 0; i < sim.m_iNumSlots; ++i)
            if (awake(i)) sim.m_Slots[i].pBody->UpdateEngineObjects();
        for (DWORD i = 0; i < sim.m_iNumSlots; ++i)
            if (awake(i)) sim.m_Slots[i].TakeSnapshot(sim.m_Slots[i].pBody->m_State);
        for (DWORD i = 0; i < sim.m_iNumSlots; ++i) {
            if (!awake(i) || sim.m_Slots[i].bFinished || !sim.CheckSleep(i)) continue;
            ERigidBodyPhysics* body = sim.m_Slots[i].pBody;
            strRigidBodyState& s = body->m_State;
            if (!body->m_Params.bGrenade) {
                const double limit = body->m_Params.bDroppedItem ? 200.0 : 280.0;
                const double spinLimit = body->m_Params.bDroppedItem ? 8.0 : 9.0;
                const double speed = rbmath::Length(rbmath::V3(s.v)), spin = rbmath::Length(rbmath::V3(s.omega));
                if (speed > limit) {
                    (rbmath::V3(s.v) * (limit / speed)).Store(s.v);
                    (rbmath::V3(s.v) * s.dMass).Store(s.P);
                }
                if (spin > spinLimit && spin > 0.0) ERigidBodySimulation::ScaleAngularVelocity(&s, spinLimit / spin);
            }
            const double t0 = sim.m_Slots[i].Snapshot(0).dTime;
            double advanced = 0.0;
            sim.m_Slots[i].iLastResult = sim.StepBody(i, t0, dt - t0, &advanced);
            body->UpdateEngineObjects();
            s.dTime = t0 + advanced;
            if (s.dTime - dt >= -0.0001) sim.m_Slots[i].bFinished = 1;
            ++body->m_iNumSteps;
        }
    }
    sim.m_iNumActive = 0;
    solveJoints();
    for (DWORD i = 0; i < sim.m_iNumSlots; ++i) {
        if (!awake(i)) continue;
        ERigidBodyPhysics* body = sim.m_Slots[i].pBody;
        body->UpdateEngineObjects();
        ++sim.m_iNumActive;
        body->m_dAwakeTime += dt;
        body->m_dSoundPosTime += dt;
        body->m_dContactSoundTime += dt;
        if (body->m_bSoundWaiting) body->m_dSilenceTime += dt;
    }
}

TEST_F(DemoPropsTest, PropsFallSettleAndSleepAndTheLampHangs) {
    for (const char* name : {"crate_drop", "stack_low", "stack_mid", "stack_top", "barrel1", "ball1", "crate_kicked",
                             "crate_clutter", "hanging_lamp"})
        ASSERT_NE(Body(name), nullptr) << name;
    EXPECT_EQ(Body("barrel1")->m_Params.iBodyKind, 2);
    EXPECT_EQ(Body("ball1")->m_Params.iBodyKind, 3);

    const D3DXVECTOR3 kick(0, 30, 300);
    EEngine::PutForceToObject(Named("crate_kicked"), &kick, false);
    const double lampY = Body("hanging_lamp")->m_State.x[1];
    for (const char* name : {"crate_drop", "barrel1", "ball1", "hanging_lamp"}) {
        const double zero[3] = {0, 0, 0};
        ERigidBodyPhysics* body = Body(name);
        RigidBodySimulation.ApplyImpulseD(body->m_hObject, body->m_State.x, zero);
    }
    Run(1.0);
    const ERigidBodyPhysics* lamp = Body("hanging_lamp");
    EXPECT_NEAR(lamp->m_State.x[1], lampY, 1.0);
    EXPECT_TRUE(lamp->m_bActive);
    Run(14.0);
    for (const char* name : {"crate_drop", "barrel1", "ball1", "crate_kicked"}) {
        SCOPED_TRACE(name);
        const ERigidBodyPhysics* body = Body(name);
        EXPECT_FALSE(body->m_bActive);
        EXPECT_NEAR(body->m_State.x[1], 16.0, 3.0);
    }
    EXPECT_GT(std::fabs(Body("crate_kicked")->m_State.x[2] - (-100.0)), 10.0); // it flew
    EXPECT_EQ(TakeConsole().find("ERROR"), std::string::npos);
}

// The joint solves read the lamp's corners from its visible object: the frame moves that
// object with the body before each solve, so a pushed lamp swings along the very path of
// the steps written out, bit for bit, over a second.
TEST_F(DemoPropsTest, PushedLampSwingsAsTheFrameStepByStepSwingsIt) {
    struct Pose {
        double x[3], q[4], P[3], L[3];
    };
    auto swing = [](void (*frame)(double)) {
        PushLamp();
        std::vector<Pose> path;
        const ERigidBodyPhysics* lamp = Body("hanging_lamp");
        for (int i = 0; i < 60; ++i) {
            frame(1.0 / 60.0);
            Pose pose;
            std::memcpy(pose.x, lamp->m_State.x, sizeof pose.x);
            std::memcpy(pose.q, lamp->m_State.q, sizeof pose.q);
            std::memcpy(pose.P, lamp->m_State.P, sizeof pose.P);
            std::memcpy(pose.L, lamp->m_State.L, sizeof pose.L);
            path.push_back(pose);
        }
        return path;
    };
    const double start = Body("hanging_lamp")->m_State.x[0];
    const std::vector<Pose> framed = swing([](double dt) { RigidBodySimulation.UpdateBodies(dt); });
    double widest = 0.0;
    for (const Pose& pose : framed) widest = std::max(widest, std::fabs(pose.x[0] - start));
    EXPECT_GT(widest, 1.0) << "the lamp swings";
    TearDown();
    SetUp();
    const std::vector<Pose> stepped = swing(FrameStepByStep);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(std::memcmp(&framed[i], &stepped[i], sizeof(Pose)), 0)
            << "frame " << i << ": x " << framed[i].x[0] << " against " << stepped[i].x[0];
}

} // namespace
