// Objects linked to a socket of another object follow it in the per-object pass, with
// the socket's orientation or their own turned by it, and by their action's turn.
#include <cmath>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "support/MathExpect.h"
#include "app/Settings.h"
#include "mesh/MeshSocketsMgr.h"

using qvtest::ExpectVec;
using qvtest::WorldTest;

namespace {

constexpr float kTolerance = 1e-2f;

const D3DXVECTOR3 kTip(0.0f, 200.0f, 50.0f); // up and forward in the crane's own frame

class SocketLinkTest : public WorldTest {
protected:
    // The socket has to be registered before the world is loaded and its links are resolved, and
    // the world must count as loaded by then. The last check stops a test early if the hook did
    // not get its parent, since all the others build on that link.
    void SetUp() override {
        WorldTest::SetUp();
        AddSocketFile("meshes\\crane.x", "tip", kTip);
        ASSERT_TRUE(LoadText(Fixture("behaviour/links.w")));
        Engine.bWorldLoaded = 1;
        Engine.ResolvePendingLinks();
        crane = Named("crane");
        hook = Named("hook");
        ASSERT_EQ(hook->hLinkParent, crane);
    }
    // Removes the registered socket file and puts back the globals that the tests switch, so a
    // later test starts with object updates on and no game in progress.
    void TearDown() override {
        MeshSocketsMgr.dwNumFiles = 0;
        Engine.bWorldLoaded = 0;
        g_Settings.UpdateObjects = true;
        g_Settings.bGameInProgress = false;
        WorldTest::TearDown();
    }
    // Works out the socket's place independently of the engine, from the crane's own axes. kTip
    // has no sideways part, so the right axis is not needed. For an unturned crane this is its
    // position plus (0, 200, 50).
    D3DXVECTOR3 Tip() const {
        return crane->vPos + crane->Rotation.vUp * kTip.y + crane->Rotation.vForward * kTip.z;
    }
    void MoveCrane(const D3DXVECTOR3& to, float yaw) {
        const ERotation turn(yaw, 0.0f, 0.0f);
        EEngine::SetObjectPositionRotation(crane, &to, &turn, false);
    }

    HOBJECT crane = nullptr;
    HOBJECT hook = nullptr;
};

// Comparing two axes is enough, because the third is perpendicular to both.
void ExpectSameOrientation(const ERotation& actual, const ERotation& expected) {
    ExpectVec(actual.vForward, expected.vForward, kTolerance);
    ExpectVec(actual.vUp, expected.vUp, kTolerance);
}

} // namespace

TEST_F(SocketLinkTest, LinkedObjectsFollowTheSocketWithTheirOffsetAndOrientation) {
    HOBJECT lantern = Named("lantern"); // no orientation of its own
    // The first round only moves the crane; the second also turns it and shifts it to z = 300, so
    // a link that ignored the turn would fail there.
    for (float yaw : {0.0f, 1.0f}) {
        SCOPED_TRACE(yaw);
        MoveCrane(D3DXVECTOR3(100.0f, 0.0f, 300.0f * yaw), yaw);
        Frame(0.01f);
        ExpectVec(lantern->vPos, Tip(), kTolerance);
        ExpectVec(hook->vPos, Tip(), kTolerance);
        ExpectSameOrientation(lantern->Rotation, crane->Rotation);
        ERotation turned = hook->Rotation2; // its own orientation, turned with the crane
        // Works on a copy, so the hook's own orientation stays as it was and is not turned again
        // with each check.
        turned.Multiply(&crane->Rotation.qRotation);
        ExpectSameOrientation(hook->Rotation, turned);
    }
    // The crane is still turned by the last round, but a turn about the vertical leaves an upward
    // offset unchanged, so the hook hangs exactly 10 above the tip.
    hook->vMotionOffset = D3DXVECTOR3(0.0f, 10.0f, 0.0f);
    Frame(0.01f);
    ExpectVec(hook->vPos, Tip() + hook->vMotionOffset, kTolerance);
}

TEST_F(SocketLinkTest, LinkFollowsWhileTheObjectOrItsParentIsShownAndObjectsAreUpdated) {
    const struct {
        const char* what;
        bool hookShown, craneShown, updateObjects, follows;
    } cases[] = {
        {"object shown", true, false, true, true},
        {"parent shown", false, true, true, true},
        {"neither shown", false, false, true, false},
        {"objects not updated", true, true, false, false},
    };
    float z = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hook->dwFlags = c.hookShown ? hook->dwFlags | OBJECT_FLAG_SHOWN : hook->dwFlags & ~OBJECT_FLAG_SHOWN;
        crane->dwFlags =
            c.craneShown ? crane->dwFlags | OBJECT_FLAG_SHOWN : crane->dwFlags & ~OBJECT_FLAG_SHOWN;
        g_Settings.UpdateObjects = c.updateObjects;
        // The crane moves on by 100 in each round. A hook that does not follow is therefore left
        // at least 100 behind, and cannot pass by standing where an earlier round put it.
        MoveCrane(D3DXVECTOR3(100.0f, 0.0f, z += 100.0f), 0.0f);
        Frame(0.01f);
        const D3DXVECTOR3 gap = hook->vPos - Tip();
        EXPECT_EQ(D3DXVec3Length(&gap) < 1e-2f, c.follows);
    }
}

// The turn of the action's second angle is about the right axis: a quarter turn makes
// the forward axis the old up axis, give or take the sign, and keeps the right axis.
TEST_F(SocketLinkTest, ActionTurnsALinkedObjectOnceLikeAnUnlinkedOne) {
    g_Settings.bGameInProgress = true;
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT swing = Named("swing");
    // Puts the hook on its socket before the starting orientations are taken, or the link's own
    // turn would be counted as part of the action.
    Frame(0.01f);
    const ERotation hookBefore = hook->Rotation;
    const ERotation swingBefore = swing->Rotation;
    EngineObject.RunAction(hook, false);
    EngineObject.RunAction(swing, false);
    // Gives the actions at most 8 * 0.25 = 2 s, so one that does not end fails the check below and
    // does not hang the test.
    for (int i = 0; i < 8 && (hook->bInProgress || swing->bInProgress); ++i) Frame(0.25f);
    ASSERT_FALSE(hook->bInProgress || swing->bInProgress);
    EXPECT_FLOAT_EQ(hook->afTurnAngles[1], 90.0f);
    const struct {
        const char* what;
        HOBJECT h;
        ERotation before;
    } cases[] = {{"linked", hook, hookBefore}, {"unlinked", swing, swingBefore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ERotation& after = c.h->Rotation;
        // Tells one turn from two: after 90 degrees forward lies along the old up axis, while a
        // turn applied twice would make 180 degrees, with this product 0 and the one below it -1.
        EXPECT_NEAR(std::fabs(D3DXVec3Dot(&after.vForward, &c.before.vUp)), 1.0f, 1e-3f);
        EXPECT_NEAR(D3DXVec3Dot(&after.vForward, &c.before.vForward), 0.0f, 1e-3f);
        EXPECT_NEAR(D3DXVec3Dot(&after.vRight, &c.before.vRight), 1.0f, 1e-3f);
    }
}
