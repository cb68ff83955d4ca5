// The demo world's loose props at 1/60 s frames: every body is built as the objects'
// first updates build them, the kicked crate is pushed as level_start pushes it, and the
// props fall, settle and sleep; the lamp hangs on its hook.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "app/Console.h"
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
};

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

} // namespace
