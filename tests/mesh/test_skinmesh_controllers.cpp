// What the skinned mesh bends itself: the look and hand controllers, the fitting of the
// skeleton to target points, and the hand-over to the particle ragdoll.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/random.h"
#include "support/GuardTree.h"
#include "support/MathExpect.h"
#include "support/ProbeSkin.h"
#include "support/SkinInstance.h"
#include "support/TempTree.h"

namespace {

using qvtest::kGuardModel;
using Guard = qvtest::SkinInstance;

// Lends a ragdoll a world-triangle buffer of its own while it lives: floors
// one unit apart from y -100 to 300 over x from `fromX` to `toX` (z -1000 to 1000), so
// that every arm segment there that is not level crosses one of them.
class Shelves {
public:
    // Saves the ragdoll's own buffer pointer before the body replaces it. The 401 heights make two
    // triangles each, so RAGDOLL_MAX_TRIANGLES must be at least 802.
    Shelves(ECharacterRagDoll* ragDoll, float fromX, float toX)
        : ragDoll_(ragDoll), ownBuffer_(ragDoll->m_pCharacterCollisionTrojkaty), buffer_(RAGDOLL_MAX_TRIANGLES) {
        ragDoll->m_pCharacterCollisionTrojkaty = buffer_.data();
        ragDoll->m_iNumTrojkaty = 0;
        for (int y = -100; y <= 300; ++y) {
            const D3DXVECTOR3 corners[4] = {{fromX, float(y), -1000.0f}, {fromX, float(y), 1000.0f},
                                            {toX, float(y), 1000.0f}, {toX, float(y), -1000.0f}};
            // Splits the rectangle into corners 0, 1, 2 and corners 2, 3, 0; the modulo brings the
            // last index back from 4 to 0.
            for (const int first : {0, 2}) {
                strCollisionTrojkat& t = buffer_[ragDoll->m_iNumTrojkaty++];
                t.vA = corners[first], t.vB = corners[first + 1], t.vC = corners[(first + 2) % 4];
                ECharacterRagDoll::CompleteTriangle(&t);
            }
        }
    }
    // Must run while the ragdoll still exists. The count goes back to zero because the triangles
    // it counted vanish with buffer_, which is destroyed after this body.
    ~Shelves() {
        ragDoll_->m_pCharacterCollisionTrojkaty = ownBuffer_;
        ragDoll_->m_iNumTrojkaty = 0;
    }

private:
    ECharacterRagDoll* ragDoll_;
    strCollisionTrojkat* ownBuffer_;
    std::vector<strCollisionTrojkat> buffer_;
};

bool SameBits(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    // Stricter than comparing floats: 0.0 and -0.0 differ here. It suits matrices that must be
    // copied or left alone, not ones that are computed again.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SkinMeshControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::StartGuardTree(tree);
        // The expected numbers below rest on these two values: at a speed of 1.0 an angle moves
        // 0.25 in one Update.
        Engine.fFrameTime = 0.25f;
        g_Settings.SkinMeshSpeed = 1.0f;
    }
    void TearDown() override {
        qvtest::StopGuardTree();
    }
    std::string Log() const { return tree.Read("!console.txt"); }
    // The guard's model under another name with one word of its text replaced.
    const char* Variant(const char* folder, const std::string& from, const std::string& to) {
        std::string x = tree.Read("models/guard/guard.x");
        // The search goes on behind the inserted text, so the loop ends even when the replacement
        // contains the word searched for.
        for (size_t at = x.find(from); at != std::string::npos; at = x.find(from, at + to.size()))
            x.replace(at, from.size(), to);
        tree.Write(std::string("models/") + folder + "/" + folder + ".x", x);
        // Kept in a member because the caller gets a bare pointer into it. The pointer holds until
        // the next call of Variant or the end of the test.
        variantName = std::string("models\\") + folder + "\\" + folder + ".x";
        return variantName.c_str();
    }

    qvtest::TempTree tree;
    std::string variantName;
};

} // namespace

TEST_F(SkinMeshControllersTest, LookControllersApproachTheirTargetsAtTheirSpeed) {
    // The second guard gets the same updates but no look angles, so its nodes give the unturned
    // pose at the same animation time.
    Guard guard, still;
    ASSERT_TRUE(guard.Create(kGuardModel));
    ASSERT_TRUE(still.Create(kGuardModel));
    ESkinMesh& skin = guard.skin;
    skin.SetSpineRotX(1.0f);
    // Four steps of 0.25 reach the target and the fifth must not pass it. These values are exact
    // in binary, which is why plain equality works.
    for (double expected : {0.25, 0.5, 0.75, 1.0, 1.0}) {
        skin.Update();
        still.skin.Update();
        EXPECT_EQ(skin.m_SpineLook.dCurrentX, expected);
    }
    // The spine's animated matrix is turned by the current angles.
    D3DXMATRIX turn, expected;
    D3DXMatrixRotationX(&turn, 1.0f);
    // The turn stands on the right, so with row vectors it acts after the animated matrix. The
    // hands in the next test use the opposite order.
    D3DXMatrixMultiply(&expected, &still.Node("Bip01_Spine1")->mLocal, &turn);
    qvtest::ExpectMatrix(guard.Node("Bip01_Spine1")->mLocal, expected, 1e-5f);
    // Coming down faster than the gap lands exactly on the target.
    skin.SetSpineRotXSpeed(10.0f);
    // The step is 10 * 0.25 = 2.5 while the gap is only 0.9, so an unclamped step would land at
    // -1.5.
    skin.SetSpineRotX(0.1f);
    skin.Update();
    // The target is stored from a float, and 0.1f widened to double is not equal to 0.1.
    EXPECT_EQ(skin.m_SpineLook.dCurrentX, double(0.1f));
    // Takes effect at once, without an Update in between.
    skin.SetSpineRotXNow(-0.5f);
    EXPECT_EQ(skin.m_SpineLook.dCurrentX, -0.5);
    // The spine's vertical target keeps the speed of 1.0; the head has speeds of its own.
    skin.SetSpineRotY(2.0f);
    skin.SetHeadRotY(-2.0f);
    skin.SetHeadRotYSpeed(4.0f);
    skin.Update();
    // The speed of 10 set for the x angle must not leak into y: with it the angle would already be
    // at its target of 2.0. The head moves 4 * 0.25 = 1.0 towards -2.0.
    EXPECT_EQ(skin.m_SpineLook.dCurrentY, 0.25);
    EXPECT_EQ(skin.m_HeadLook.dCurrentY, -1.0);
}

TEST_F(SkinMeshControllersTest, HandsTurnOnlyByAnglesOtherThanZero) {
    Guard guard, still;
    ASSERT_TRUE(guard.Create(kGuardModel));
    ASSERT_TRUE(still.Create(kGuardModel));
    guard.skin.SetLeftHandRotY(0.0f);
    guard.skin.SetLeftHandRotZ(0.0f);
    guard.skin.SetRightHandRotZ(0.4f);
    guard.skin.Update();
    still.skin.Update();
    // Compared bit for bit because a zero angle must skip the multiplication altogether, not
    // multiply by a near-identity matrix.
    EXPECT_TRUE(SameBits(guard.Node("Bip01_L_Hand")->mLocal, still.Node("Bip01_L_Hand")->mLocal));
    D3DXMATRIX turn, expected;
    D3DXMatrixRotationZ(&turn, 0.4f);
    // The turn stands on the left, so it acts in the hand's own space before the animated matrix.
    // The full 0.4 arrives in a single Update, as hand angles do not approach their target
    // gradually.
    D3DXMatrixMultiply(&expected, &turn, &still.Node("Bip01_R_Hand")->mLocal);
    qvtest::ExpectMatrix(guard.Node("Bip01_R_Hand")->mLocal, expected, 1e-6f);
}

TEST_F(SkinMeshControllersTest, AHeadNamedGlowaTurnsWithTheHeadController) {
    tree.Write("models/glowa/glowa.x", [] {
        std::string x = qvtest::kProbeSkinX;
        // Both names have 11 letters, and the new one does not contain the old, so searching again
        // from the same place still comes to an end.
        for (size_t at = x.find("Bip01_Spine"); at != std::string::npos; at = x.find("Bip01_Spine", at))
            x.replace(at, 11, "Bip01_glowa");
        return x;
    }());
    Guard model;
    ASSERT_TRUE(model.Create("models\\glowa\\glowa.x"));
    strSkinMeshNode* head = model.Node("Bip01_glowa");
    // The head slot must have been filled from the node's name, since the controller turns
    // whichever node stands there.
    ASSERT_EQ(model.skin.m_pBones[BONE_HEAD], head);
    // 100 * 0.25 is far more than 0.3, so one Update reaches the target.
    model.skin.SetHeadRotXSpeed(100.0f);
    model.skin.SetHeadRotX(0.3f);
    model.skin.Update();
    D3DXMATRIX turn, expected;
    D3DXMatrixRotationX(&turn, 0.3f);
    // No animation has been set on this model, so its bind matrix serves as the unturned pose.
    D3DXMatrixMultiply(&expected, &head->mBind, &turn);
    qvtest::ExpectMatrix(head->mLocal, expected, 1e-6f);
}

TEST_F(SkinMeshControllersTest, FittingToTheNodesOfAnAnimatedPoseReproducesIt) {
    Guard guard;
    ASSERT_TRUE(guard.Create(kGuardModel));
    ESkinMesh& skin = guard.skin;
    const D3DXVECTOR3 at(30.0f, 5.0f, -20.0f);
    const ERotation facing(2.3f, 0.0f, 0.0f);
    skin.SetPosition(&at);
    skin.SetRotation(&facing);
    skin.SetAnimationNoBlend("biegnie", true);
    Engine.fFrameTime = 0.3f;
    skin.SetSpineRotY(0.6f); // turns the chest about its own line: only a twist fits it
    skin.Update();
    // At 0.3 seconds a frame and a speed of 1.0, the chest needs two updates to reach its 0.6.
    skin.Update();
    skin.UpdateCollisions();

    // The targets and twist references a ragdoll would write for this pose.
    std::vector<D3DXVECTOR3> posed(skin.m_iNumNodes);
    // Finishes the positions of all nodes before the next loop, which subtracts a child's position
    // while it is working on the parent.
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i) posed[i] = skin.m_pNodes[i].vIkPos = NodeWorldPosition(skin.m_pNodes[i]);
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i) {
        // A negative result means that the node has no child to take a twist reference from.
        const int c = skin.ReferenceChild(int(i));
        if (c < 0) continue;
        D3DXVECTOR3 reference;
        // vAxisB is a point in the parent's space. Carried into the world and taken relative to
        // the child's position, it becomes the direction vAxisA, which fixes the turn about the
        // bone's line that joint positions alone leave open.
        D3DXVec3TransformCoord(&reference, &skin.m_pNodes[c].vAxisB, &skin.m_pNodes[i].mCombined);
        skin.m_pNodes[c].vAxisA = reference - posed[c];
    }
    // Has to rebuild the pose from vIkPos and vAxisA; each node may end up at most slightly off
    // the place recorded in posed.
    skin.InverseKinematics();
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i)
        EXPECT_TRUE(qvtest::Near(NodeWorldPosition(skin.m_pNodes[i]), posed[i], 0.01f)) << skin.m_pNodes[i].szName;
}

TEST_F(SkinMeshControllersTest, AModelMissingOneRagDollBoneNamesItAndStaysAnimated) {
    Guard full, fingerless;
    ASSERT_TRUE(full.Create(kGuardModel));
    // Renaming one finger bone leaves the skeleton whole but makes the ragdoll's lookup of that
    // bone fail.
    ASSERT_TRUE(fingerless.Create(Variant("fingerless", "Bip01_L_Finger0", "Bip01_L_Thumb")));
    EXPECT_TRUE(full.skin.MapRagDollToNodes());
    // The copy lies in a folder of its own without death files, so the test has to hand it a
    // ragdoll; the full guard got one in Create.
    fingerless.GiveRagDoll();
    fingerless.skin.SetAnimationNoBlend("wave", true); // a common clip: the copy has none of its own
    ASSERT_EQ(fingerless.skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
    fingerless.skin.StartRagDoll(20.0f, 0.8f, true, true);
    fingerless.skin.WakeRagDoll();
    EXPECT_NE(Log().find("ERROR in RagDoll.cpp: something wrong with node: Bip01_L_Finger0\n"), std::string::npos);
    // The failed start must leave the channel playing and the ragdoll inactive, or the body would
    // follow points that are not tied to its nodes.
    EXPECT_EQ(fingerless.skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
    EXPECT_EQ(fingerless.skin.m_pRagDoll->m_bActive, 0);
    // Pushes and hits reach a ragdoll whatever the mode; without one nothing happens.
    const D3DXVECTOR3 push(0, 0, 1);
    SkinMeshHit hit;
    std::strcpy(hit.szZone, "glowa");
    fingerless.skin.RagDollHit(&hit, &push);
    fingerless.skin.RagDollHit(nullptr, &push);
    // Read after the call with a null hit as well, so that call must neither crash nor disturb the
    // time set by the hit on the head zone.
    EXPECT_FLOAT_EQ(fingerless.skin.m_pRagDoll->m_fImpulseTime[RAGDOLL_SLOT_HEAD], 0.6f);
    ASSERT_NE(full.skin.m_pRagDoll, nullptr) << "the guard has death files";
    const D3DXVECTOR3 before = full.skin.m_pRagDoll->m_Particles[0].m_vPos;
    full.skin.RagDollPush(&push);
    // The full guard's ragdoll was never started, yet the push moves its first particle by the
    // whole vector.
    EXPECT_EQ(full.skin.m_pRagDoll->m_Particles[0].m_vPos, before + push);
}

TEST_F(SkinMeshControllersTest, StartingTheRagDollDrawsThePoseValuesInTheirOrder) {
    Guard guard;
    ASSERT_TRUE(guard.Create(kGuardModel));
    const ECharacterRagDoll* ragDoll = guard.GiveRagDoll();
    ESkinMesh& skin = guard.skin;
    skin.Update();
    skin.UpdateCollisions();
    // A leftover value, so that the zero expected below proves that the start resets the clock.
    skin.m_dRagDollTime = 3.0;
    // Seeded directly before the start, so that no other code can take a number from the sequence
    // in between.
    qvplat::SeedRand(77);
    skin.StartRagDoll();
    ASSERT_EQ(ragDoll->m_bActive, 1);
    for (DWORD mode : skin.m_iChannelMode) EXPECT_EQ(mode, SKINMESH_MODE_RAGDOLL);
    EXPECT_EQ(skin.m_dRagDollTime, 0.0);
    const strSkinMeshNode* hand = guard.Node("Bip01_R_Hand");
    // The ragdoll takes over from the current pose: position, fitting target and matrix of a node
    // all begin where the animation left them.
    EXPECT_EQ(hand->vPos, NodeWorldPosition(*hand));
    EXPECT_EQ(hand->vIkPos, NodeWorldPosition(*hand));
    EXPECT_TRUE(SameBits(hand->mRagDollCombined, hand->mCombined));

    qvplat::SeedRand(77);
    // Replays the same seed to get the numbers that StartRagDoll drew. The indices below therefore
    // fix the order of its draws, not just their ranges.
    std::vector<int> draws(19);
    for (int& d : draws) d = qvplat::Rand();
    // The halving is an integer division, so for draws up to 32767 the result lies between 0.5 and
    // about 1.0 times the scale. A draw of 16384 gives 8192 / 32767, about 0.25, and with 1.50792
    // a factor of about 1.13.
    const auto factor = [](double scale, int draw) { return scale * (0.5 + double(draw / 2) / 32767.0); };
    // Sizes run from 0.5 to 1.36, negative for an even sign draw. When the third draw is divisible
    // by 9 the tilt is dropped, but its three numbers are used up all the same.
    const auto tilt = [&](int value, int sign, int zero) {
        const double t = (0.5 + 0.86 * value / 32767.0) * (sign % 2 == 0 ? -1.0 : 1.0);
        return zero % 9 == 0 ? 0.0 : t;
    };
    // Unlike the head and hand tilts, this one has no minimum size and no draw that cancels it: 0
    // to 0.78 with a sign, from two numbers.
    const auto foot = [](int value, int sign) { return 0.78 * value / 32767.0 * (sign % 2 == 0 ? -1.0 : 1.0); };
    EXPECT_DOUBLE_EQ(skin.m_dArmFactorL, factor(1.50792, draws[0]));
    // The sizes of the four arm factors are drawn first and the signs after them. Only the R
    // factor and factor 4 get a sign (draws 4 and 5); the other two stay positive.
    EXPECT_DOUBLE_EQ(skin.m_dArmFactorR, factor(1.50792, draws[1]) * (draws[4] % 2 == 0 ? -1.0 : 1.0));
    EXPECT_DOUBLE_EQ(skin.m_dArmFactor3, factor(0.56547, draws[2]));
    EXPECT_DOUBLE_EQ(skin.m_dArmFactor4, factor(0.56547, draws[3]) * (draws[5] % 2 == 0 ? -1.0 : 1.0));
    EXPECT_DOUBLE_EQ(skin.m_dHeadTilt, tilt(draws[6], draws[7], draws[8]));
    EXPECT_DOUBLE_EQ(skin.m_dHandTiltL, tilt(draws[9], draws[10], draws[11]));
    EXPECT_DOUBLE_EQ(skin.m_dHandTiltR, tilt(draws[12], draws[13], draws[14]));
    EXPECT_DOUBLE_EQ(skin.m_dFootTiltL, foot(draws[15], draws[16]));
    EXPECT_DOUBLE_EQ(skin.m_dFootTiltR, foot(draws[17], draws[18]));
    // The next number after the 19 replayed ones. If a fresh start from the same seed is followed
    // by this very number, it drew neither more nor fewer.
    const int twentieth = qvplat::Rand();
    qvplat::SeedRand(77);
    skin.StartRagDoll();
    EXPECT_EQ(qvplat::Rand(), twentieth) << "exactly 19 draws";
}

TEST_F(SkinMeshControllersTest, BlockedArmsFoldTheirSwingOrPushTheOtherArm) {
    Guard guard;
    ASSERT_TRUE(guard.Create(kGuardModel));
    ECharacterRagDoll* ragDoll = guard.GiveRagDoll();
    ESkinMesh& skin = guard.skin;
    skin.StartRagDoll();
    ragDoll->m_bActive = 0; // a body at rest: only the arm impulses move its points
    // Replaces the random swings that StartRagDoll drew with round numbers of opposite sign, so
    // that folding towards zero shows from both sides.
    skin.m_dArmFactorL = 1.0;
    skin.m_dArmFactorR = -1.0;
    // Copies of the points, because the ragdoll's members are pointers to positions that the
    // updates may move.
    const D3DXVECTOR3 leftArm = *ragDoll->m_v_L_ramie1, rightArm = *ragDoll->m_v_P_ramie1;
    {
        const Shelves everywhere(ragDoll, -1000.0f, 1000.0f);
        skin.Update(); // frame time 0.25, speed 1: each factor folds by 0.5 toward 0
        EXPECT_DOUBLE_EQ(skin.m_dArmFactorL, 0.5);
        EXPECT_DOUBLE_EQ(skin.m_dArmFactorR, -0.5);
        // The first of these frames takes the remaining 0.5 away. The other two check that the
        // factors stop at zero and do not swing over to the other side.
        for (int frame = 0; frame < 3; ++frame) skin.Update();
        EXPECT_EQ(skin.m_dArmFactorL, 0.0);
        EXPECT_EQ(skin.m_dArmFactorR, 0.0);
        // With both arms blocked the swings fold and neither arm point is pushed.
        EXPECT_EQ(*ragDoll->m_v_L_ramie1, leftArm);
        EXPECT_EQ(*ragDoll->m_v_P_ramie1, rightArm);
    }

    // Facing +z, the guard's left side is -x: only its left arm meets the shelves there,
    // and the right arm is pushed.
    skin.m_dArmFactorL = 1.0;
    {
        // The shelves end at x = 0, so they lie on the left arm's side alone. The other block's
        // destructor has put the ragdoll's own buffer back by now.
        const Shelves left(ragDoll, -1000.0f, 0.0f);
        skin.Update();
        EXPECT_NE(*ragDoll->m_v_P_ramie1, rightArm);
        EXPECT_EQ(*ragDoll->m_v_L_ramie1, leftArm);
        // With just one arm blocked the swing is kept at full size, and the free arm's point moves
        // in its place.
        EXPECT_EQ(skin.m_dArmFactorL, 1.0);
    }
    skin.m_dArmFactorL = 0.0; // the swung left hand would reach across to +x
    // The mirrored case: the right arm is blocked and the left one is pushed. Being declared after
    // guard, this object is destroyed first and can still reach the ragdoll.
    const Shelves right(ragDoll, 0.0f, 1000.0f);
    skin.Update();
    EXPECT_NE(*ragDoll->m_v_L_ramie1, leftArm);
}

TEST_F(SkinMeshControllersTest, RagDollModeFitsTheBodyToItsPointsAndRestartsOnce) {
    Guard guard;
    ASSERT_TRUE(guard.Create(kGuardModel));
    ECharacterRagDoll* ragDoll = guard.GiveRagDoll();
    ESkinMesh& skin = guard.skin;
    const D3DXVECTOR3 at(100.0f, 0.0f, 50.0f);
    skin.SetPosition(&at);
    skin.Update();
    skin.UpdateCollisions();
    skin.StartRagDoll();
    // A body at rest without swings and tilts keeps the pose it died in.
    ragDoll->m_bActive = 0;
    // Overwrites the values drawn at random by the start, since a swing or tilt would move the
    // nodes away from the recorded pose.
    skin.m_dArmFactorL = skin.m_dArmFactorR = 0.0;
    skin.m_dHeadTilt = skin.m_dFootTiltL = skin.m_dFootTiltR = 0.0;
    std::vector<D3DXVECTOR3> died(skin.m_iNumNodes);
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i) died[i] = NodeWorldPosition(skin.m_pNodes[i]);
    for (int frame = 0; frame < 8; ++frame) {
        skin.Update();
        skin.UpdateCollisions();
    }
    // Eight frames of 0.25 seconds.
    EXPECT_DOUBLE_EQ(skin.m_dRagDollTime, 2.0);
    // The direct call of StartRagDoll does not set this flag. It is set further down, by the
    // restart that m_bNeedsRestart asks for.
    EXPECT_EQ(skin.m_bRagDollStarted, 0) << "no restart was asked for";
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i)
        EXPECT_TRUE(qvtest::Near(NodeWorldPosition(skin.m_pNodes[i]), died[i], 0.05f)) << skin.m_pNodes[i].szName;
    // A tilted head turns its end about the neck.
    skin.m_dHeadTilt = 0.5;
    skin.Update();
    skin.UpdateCollisions();
    // iIndex is the node's place in m_pNodes, so it also picks the matching entry in died.
    const int nub = guard.Node("Bip01_HeadNub")->iIndex;
    EXPECT_FALSE(qvtest::Near(NodeWorldPosition(skin.m_pNodes[nub]), died[nub], 1.0f));
    // A matrix that went wrong in the fitting could hold NaN or infinity, which a check for "not
    // near" might let through.
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i)
        ASSERT_TRUE(std::isfinite(skin.m_pNodes[i].mCombined._42)) << skin.m_pNodes[i].szName;

    // The ragdoll was switched off by hand above, so finding it active after the updates can only
    // come from the restart.
    ragDoll->m_bNeedsRestart = 1;
    skin.Update();
    skin.Update();
    EXPECT_EQ(skin.m_bRagDollStarted, 1);
    EXPECT_EQ(ragDoll->m_bActive, 1) << "started again";
    EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_RAGDOLL);
    // A whole-body animation brings the body back to life.
    skin.SetAnimationNoBlend("stoi", true);
    EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
}
