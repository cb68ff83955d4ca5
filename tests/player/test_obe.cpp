// The kill camera on the demo world's skinned guard: when it may start, the slow motion
// and the cut back after four seconds, and the swept box that keeps it out of walls.
#include <cmath>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using namespace qvtest;

namespace {

class KillCameraTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        guard = Named("guard_demo");
        ASSERT_NE(guard, nullptr);
        ASSERT_EQ(guard->dwType, OT_SKINMESH);
        Engine.fFrameTime = 0.1f;
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
    }
    void TearDown() override {
        if (OBE.bActive) OBE.End();
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        g_Settings.GlobalTimeSpeed = 1.0f;
        DemoWorldTest::TearDown();
    }
    // The camera this far south of the guard, looking at it.
    void CameraAt(float distance) {
        const D3DXVECTOR3 eye = guard->vPos + D3DXVECTOR3(0.0f, 60.0f, -distance);
        const D3DXVECTOR3 north(0.0f, 0.0f, 1.0f);
        const ERotation view(&north);
        Camera.SetPosition(&eye);
        Camera.SetTransform(&view);
    }
    // A fake character record: a fighter at that distance from the hero.
    static strPostac& Fighter(float distance) {
        strPostac& c = PostacMgr.m_Postacie[7];
        c.bUsed = 1;
        c.fDistToHero = distance;
        return c;
    }
    HOBJECT guard = nullptr;
};

TEST_F(KillCameraTest, ItStartsOnlyFarFromTheCameraWithNoFighterNear) {
    struct Case {
        const char* what;
        float cameraDistance;
        float fighterDistance; // 0: none
        BYTE dead, suspended, fakeHero;
        bool starts;
    } cases[] = {
        {"far, nobody about", 400.0f, 0.0f, 0, 0, 0, true},
        {"under 256 from the camera", 200.0f, 0.0f, 0, 0, 0, false},
        {"a live fighter within 1000", 400.0f, 900.0f, 0, 0, 0, false},
        {"a fighter 1200 away", 400.0f, 1200.0f, 0, 0, 0, true},
        {"the near one is dead", 400.0f, 500.0f, 1, 0, 0, true},
        {"the near one is suspended", 400.0f, 500.0f, 0, 1, 0, true},
        {"the near one is the fake hero", 400.0f, 500.0f, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        for (strPostac& p : PostacMgr.m_Postacie) p = strPostac{};
        if (c.fighterDistance > 0.0f) {
            strPostac& f = Fighter(c.fighterDistance);
            f.bDead = c.dead;
            f.bSuspended = c.suspended;
            f.bFakeHero = c.fakeHero;
        }
        CameraAt(c.cameraDistance);
        EXPECT_EQ(OBE.CanStart(guard), c.starts) << c.what;
    }
    EXPECT_FALSE(OBE.CanStart(nullptr));

    // The character's own kill-camera flag starts it even near the camera.
    for (strPostac& p : PostacMgr.m_Postacie) p = strPostac{};
    CameraAt(100.0f);
    OBE.OnCharacterDeath(guard, &guard->vPos);
    EXPECT_EQ(OBE.bActive, 0);
    strPostac& self = PostacMgr.m_Postacie[3];
    self.bUsed = 1;
    self.pModel = guard;
    self.bKillCamera = 1;
    OBE.OnCharacterDeath(guard, &guard->vPos);
    EXPECT_EQ(OBE.bActive, 1);
}

TEST_F(KillCameraTest, TheGameRunsAtSixTenthsForFourSecondsThenTheCameraComesBack) {
    CameraAt(600.0f);
    ERotation before;
    Camera.GetTransform(&before);
    // A weapon whose body-hit list has only misspelt (null) entries bleeds nothing, safely.
    dsc weapon{};
    weapon.Hit_Body_FX.iCount = 3;
    strItem item{};
    item.pDsc = &weapon;
    Bronie.m_pActBron = &item;
    OBE.Start(guard, &guard->vPos);
    Bronie.m_pActBron = nullptr;
    ASSERT_EQ(OBE.bActive, 1);
    int frames = 0;
    while (OBE.bActive && frames < 50) {
        EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, frames ? COBE::TIME_SPEED : 1.0f) << "frame " << frames;
        OBE.Update();
        ++frames;
        D3DXVECTOR3 eye;
        Camera.GetPosition(&eye);
        const D3DXVECTOR3 gap = eye - guard->vPos;
        EXPECT_LT(D3DXVec3Length(&gap), 620.0f) << "the camera flies in";
    }
    EXPECT_GE(frames, 40) << "four seconds of 0.1 s frames";
    EXPECT_LE(frames, 41);
    EXPECT_EQ(OBE.bActive, 0);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    ERotation after;
    Camera.GetTransform(&after);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((&after.qRotation.x)[i], (&before.qRotation.x)[i]);

    // A target whose model is gone ends the camera at the next frame.
    const D3DXVECTOR3 at = guard->vPos + D3DXVECTOR3(0.0f, 0.0f, 700.0f);
    HOBJECT other = Engine.AddMeshObject(OT_SKINMESH, "models\\guard\\guard.x", 1, 0, &at, nullptr);
    ASSERT_NE(other, nullptr);
    OBE.Start(other, nullptr);
    Engine.DeleteObject(other);
    OBE.Update();
    EXPECT_EQ(OBE.bActive, 0);
}

// The hero's death ends the kill camera at once: normal speed, and the death camera
// falls from the hero's own eye, not from where the kill camera flew. A load ends it too.
TEST_F(KillCameraTest, TheHerosDeathAndALoadEndIt) {
    const PlayerState saved = g_PlayerState;
    CameraAt(600.0f);
    OBE.Start(guard, &guard->vPos);
    for (int i = 0; i < 5; ++i) OBE.Update();
    ASSERT_EQ(OBE.bActive, 1);
    Player.HandleDeath();
    EXPECT_EQ(OBE.bActive, 0);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    const D3DXVECTOR3 eye = Player.m_vPos + D3DXVECTOR3(0.0f, Player.m_fEyeHeight, 0.0f);
    EXPECT_TRUE(Near(Player.m_vDeathCameraPos, eye, 1e-3f));
    g_PlayerState = saved;

    g_Settings.bGameInProgress = true;
    SaveMgr.Save("before_kill", 0, nullptr);
    CameraAt(600.0f);
    OBE.Start(guard, &guard->vPos);
    OBE.Update();
    ASSERT_EQ(OBE.bActive, 1);
    SaveMgr.Load("before_kill");
    EXPECT_EQ(SaveMgr.bJustLoaded, 1) << "loaded";
    EXPECT_EQ(OBE.bActive, 0);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    SaveMgr.bJustLoaded = SaveMgr.bContinuePrompt = 0;
    g_Settings.bGameInProgress = false;
    g_PlayerState = saved;
}

// The box goes out from the look point in 16-unit steps from 20: a crate whose near face
// is 44 away blocks the step at 52, and the camera's distance eases to 52 from either
// side without ever passing it.
TEST_F(KillCameraTest, TheSweptBoxStopsAtTheFirstBlockedStep) {
    OBE.m_vLookPoint = D3DXVECTOR3(-300.0f, 120.0f, 700.0f);
    const D3DXVECTOR3 crateAt = OBE.m_vLookPoint + D3DXVECTOR3(0.0f, 0.0f, 60.0f);
    HOBJECT crate = Engine.AddMeshObject(OT_MESH, "prefabs\\props\\crate.x", 5, 0, &crateAt, nullptr);
    ASSERT_NE(crate, nullptr);
    Engine.fFrameTime = 0.02f;
    const D3DXVECTOR3 wanted = OBE.m_vLookPoint + D3DXVECTOR3(0.0f, 0.0f, 200.0f);
    for (float start : {30.0f, 200.0f}) {
        OBE.m_fFreeDistance = start;
        for (int i = 0; i < 200; ++i) {
            D3DXVECTOR3 point = wanted;
            OBE.PlaceCamera(&point);
            if (start < 52.0f) {
                EXPECT_LE(point.z - OBE.m_vLookPoint.z, 52.0f + 1e-3f) << "never into the crate";
            }
        }
        EXPECT_FLOAT_EQ(OBE.m_fFreeDistance, 52.0f) << "from " << start;
    }
    Engine.DeleteObject(crate);
}

} // namespace
