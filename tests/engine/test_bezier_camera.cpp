/*
 * Checks the camera flight along bezier paths. Start takes one or two start node names and adds a
 * marker object for each; the camera follows the first marker and looks at the second, or is
 * turned by the mouse if there is none. The first Update with the console closed begins the rides
 * and takes the mouse, and the fire key ends the flight and gives the mouse back. BezierMgr has to
 * move the markers before the viewer's Update in a frame.
 */
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "engine/AIFixture.h"
#include "support/MathExpect.h"
#include "engine/BezierCamera.h"
#include "engine/Camera.h"

using qvtest::AITest;
using qvtest::Near;

namespace {

constexpr int kFireKey = KEY_MOUSE_BUTTON0;

} // namespace

class BezierCameraTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        tree.Write("prefabs/special/marker.x", qvtest::kProbeMeshX);
        std::ifstream in(qvtest::Fixture("bezier/square.bzr"), std::ios::binary);
        tree.Write("worlds/square.bzr", std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(BezierMgr.Load("worlds\\square.bzr"));
        CmdMgr.m_Bindings[CMD_FIRE][0] = kFireKey;
        CmdMgr.m_KeyTable[kFireKey] = 0;
        // Angles other than 0, so that both taking the mouse, which zeroes them, and giving it
        // back can be seen.
        Mouse.m_State.dYaw = 1.25;
        Mouse.m_State.dPitch = -0.5;
    }

    void TearDown() override {
        // Ends a flight that a test left running, before the base class does its own tear-down.
        BezierCamera.Stop();
        CmdMgr.m_Bindings[CMD_FIRE][0] = 0;
        CmdMgr.m_KeyTable[kFireKey] = 0;
        AITest::TearDown();
    }

    // Frames of 1/20 s: the engine moves the riders, then the viewer follows.
    static void Fly(double seconds) {
        Engine.fFrameTime = 0.05f;
        for (int frames = int(std::lround(seconds / 0.05)); frames > 0; --frames) {
            BezierMgr.StartObjectOnPath();
            BezierCamera.Update();
        }
    }
};

TEST_F(BezierCameraTest, OneWordFliesTheCameraAlongThatPathAndTheMouseTurnsTheView) {
    BezierCamera.Start("a");
    ASSERT_TRUE(BezierCamera.bActive);
    HOBJECT marker = BezierCamera.hCameraMarker;
    ASSERT_NE(marker, nullptr);
    EXPECT_STREQ(marker->szName, "Bezier camera");
    EXPECT_EQ(marker->dwFlags, 128u);
    EXPECT_EQ(BezierCamera.hTargetMarker, nullptr);

    // Of these 21 frames the first just starts the rides; the other 20 cover 1 s x 50 = 50 units.
    Fly(1.05); // the rides start in the viewer's first frame
    EXPECT_TRUE(BezierCamera.bStarted);
    EXPECT_TRUE(Near(Camera.vPos, D3DXVECTOR3(50, 0, 0)));
    EXPECT_TRUE(Near(Camera.vDir, D3DXVECTOR3(1, 0, 0), 1e-3f)); // the look angles start at 0

    Mouse.m_State.dYaw = D3DX_PI / 2; // a quarter turn about the world's up axis
    Fly(0.05);
    EXPECT_TRUE(Near(Camera.vDir, D3DXVECTOR3(0, 0, -1), 1e-3f));
    Mouse.m_State.dYaw = 0.0;
    Mouse.m_State.dPitch = 0.3; // then about the view's right axis
    Fly(0.05);
    // sin(0.3) is about 0.296. The fabs leaves open whether a positive pitch looks up or down.
    EXPECT_NEAR(std::fabs(Camera.vDir.y), std::sin(0.3f), 1e-3f);
}

TEST_F(BezierCameraTest, ASecondPathGivesATargetTheCameraLooksAt) {
    BezierCamera.Start("a c");
    ASSERT_NE(BezierCamera.hTargetMarker, nullptr);
    EXPECT_STREQ(BezierCamera.hTargetMarker->szName, "Bezier target");
    Fly(1.05); // the camera at (50, 0, 0), the target at (50, 0, 100)
    EXPECT_TRUE(Near(Camera.vPos, D3DXVECTOR3(50, 0, 0)));
    EXPECT_TRUE(Near(Camera.vDir, D3DXVECTOR3(0, 0, 1), 1e-3f));
}

TEST_F(BezierCameraTest, FireEndsTheFlightDeletesTheMarkersAndGivesTheMouseBack) {
    BezierCamera.Start("a c");
    // The handles are kept in locals because the objects are looked at after the flight has ended.
    HOBJECT camera = BezierCamera.hCameraMarker;
    HOBJECT target = BezierCamera.hTargetMarker;
    Fly(0.5);
    EXPECT_EQ(Mouse.m_State.dYaw, 0.0);
    CmdMgr.m_KeyTable[kFireKey] = 1;
    Fly(0.05);
    EXPECT_FALSE(BezierCamera.bActive);
    EXPECT_FALSE(camera->bUsed);
    EXPECT_FALSE(target->bUsed);
    EXPECT_EQ(Mouse.m_State.dYaw, 1.25);
    EXPECT_EQ(Mouse.m_State.dPitch, -0.5);
}

TEST_F(BezierCameraTest, WithoutACameraPathNothingStarts) {
    BezierCamera.Start("");
    EXPECT_FALSE(BezierCamera.bActive);
    EXPECT_EQ(BezierCamera.hCameraMarker, nullptr);
    Fly(0.05);
    EXPECT_EQ(Mouse.m_State.dYaw, 1.25); // the mouse was never taken
}

TEST_F(BezierCameraTest, AnOpenConsoleDelaysTheStartUntilItCloses) {
    BezierCamera.Start("a");
    // An open console holds back the rides and the mouse alike. The flight stays active and begins
    // with the first frame after the console closes.
    Console.m_bVisible = 1;
    Fly(0.5);
    EXPECT_FALSE(BezierCamera.bStarted);
    EXPECT_FALSE(EEngine::IsBezierMoving(BezierCamera.hCameraMarker));
    EXPECT_EQ(Mouse.m_State.dYaw, 1.25);
    Console.m_bVisible = 0;
    Fly(0.05);
    EXPECT_TRUE(BezierCamera.bStarted);
    EXPECT_TRUE(EEngine::IsBezierMoving(BezierCamera.hCameraMarker));
}
