// The ragdoll and the guard's skeleton: bone positions and aims written back from the
// particles, the end subtrees left to their animation, and the broken-start checks
// that ask the model for one restart.

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "support/GuardTree.h"
#include "support/MathExpect.h"
#include "support/SkinInstance.h"
#include "support/TempTree.h"

using qvtest::ExpectVec;

namespace {

class RagDollSkeletonTest : public testing::Test {
protected:
    void SetUp() override {
        qvtest::StartGuardTree(tree);
        Engine.fFrameTime = RAGDOLL_STEP;
        g_Settings.SkinMeshSpeed = 1.0f;
        ASSERT_TRUE(guard.Create(qvtest::kGuardModel));
        skin = &guard.skin;
        ragDoll = skin->m_pRagDoll;
        ASSERT_NE(ragDoll, nullptr);
        skin->Update();
        skin->UpdateCollisions();
        skin->StartRagDoll();
    }
    void TearDown() override {
        guard.skin.Destroy();
        qvtest::StopGuardTree();
    }
    strSkinMeshNode* Node(const char* name) { return guard.Node(name); }
    static D3DXVECTOR3 Mean4(const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c, const D3DXVECTOR3* d) {
        return (*a + *b + *c + *d) * 0.25f;
    }
    // Swaps the left and right torso corners: the torso box turns inside out.
    void MirrorTorso() {
        std::swap(*ragDoll->m_v_L_tulow1, *ragDoll->m_v_P_tulow1);
        std::swap(*ragDoll->m_v_L_tulow2, *ragDoll->m_v_P_tulow2);
        std::swap(*ragDoll->m_v_L_tulow3, *ragDoll->m_v_P_tulow3);
        std::swap(*ragDoll->m_v_L_tulow4, *ragDoll->m_v_P_tulow4);
    }

    qvtest::TempTree tree;
    qvtest::SkinInstance guard;
    ESkinMesh* skin = nullptr;
    ECharacterRagDoll* ragDoll = nullptr;
};

} // namespace

TEST_F(RagDollSkeletonTest, BonesFollowTheParticlesAndTheEndsKeepTheirAnimation) {
    Node("Bip01_L_Forearm")->dwIkKind = 3; // an axis index past the frame keeps its aim
    Node("Bip01_L_Forearm")->vAxisA = D3DXVECTOR3(7, 8, 9);
    ragDoll->WriteBackToSkeleton();
    const ECharacterRagDoll& r = *ragDoll;
    const D3DXVECTOR3 leftShoulder = Mean4(r.m_v_L_tulow1, r.m_v_L_tulow2, r.m_v_L_tulow3, r.m_v_L_tulow4);
    const D3DXVECTOR3 rightShoulder = Mean4(r.m_v_P_tulow1, r.m_v_P_tulow2, r.m_v_P_tulow3, r.m_v_P_tulow4);
    const D3DXVECTOR3 leftHip = Mean4(r.m_v_L_miednica2, r.m_v_L_miednica3, r.m_v_miednica5, r.m_v_miednica6);
    const D3DXVECTOR3 rightHip = Mean4(r.m_v_P_miednica1, r.m_v_P_miednica4, r.m_v_miednica5, r.m_v_miednica6);
    const D3DXVECTOR3 hips = (leftHip + rightHip) * 0.5f, up = (leftShoulder + rightShoulder) * 0.5f - hips;
    ExpectVec(Node("Bip01_L_UpperArm")->vPos, leftShoulder);
    ExpectVec(Node("Bip01_R_Thigh")->vPos, rightHip);
    ExpectVec(Node("Bip01")->vPos, hips);
    ExpectVec(Node("Scene_Root")->vPos, hips);
    ExpectVec(Node("Bip01_Spine1")->vPos, hips + 0.31f * up);
    ExpectVec(Node("Bip01_R_Clavicle")->vPos, leftShoulder + 0.58f * (rightShoulder - leftShoulder));
    ExpectVec(Node("Bip01_L_Calf")->vPos, Mean4(r.m_v_L_udo1, r.m_v_L_udo2, r.m_v_L_udo3, r.m_v_L_udo4));
    // A node that is no biped bone takes the body centre.
    ExpectVec(Node("Body")->vPos, (leftShoulder + rightShoulder + leftHip + rightHip) * 0.25f);
    // The hip frame's third axis is the hip line itself.
    const strSkinMeshNode* thigh = Node("Bip01_L_Thigh");
    if (thigh->dwIkKind == 2) {
        D3DXVECTOR3 line;
        const D3DXVECTOR3 across = rightHip - leftHip;
        D3DXVec3Normalize(&line, &across);
        ExpectVec(thigh->vAxisA, line);
    }
    EXPECT_EQ(Node("Bip01_L_Forearm")->vAxisA, D3DXVECTOR3(7, 8, 9));
    // The hands, the head nub and the feet, their subtrees and later siblings keep their
    // animated transforms; the rest of the body is fitted.
    for (const char* name : {"Bip01_L_Hand", "Bip01_L_Finger0", "Bip01_R_Hand", "Bip01_HeadNub", "Bone_jaw",
                             "Bip01_L_Foot", "Bip01_L_Toe0Nub", "Bip01_R_Foot"})
        EXPECT_EQ(Node(name)->bRagDollDriven, 1) << name;
    for (const char* name : {"Bip01", "Bip01_Head", "Bip01_L_Calf", "Bip01_R_Forearm", "Body"})
        EXPECT_EQ(Node(name)->bRagDollDriven, 0) << name;
}

TEST_F(RagDollSkeletonTest, AnInsideOutStartAsksForARestartUnlessWoken) {
    MirrorTorso();
    ragDoll->Update();
    EXPECT_EQ(ragDoll->m_bNeedsRestart, 1);

    skin->StartRagDoll();
    ragDoll->m_bNeedsRestart = 0;
    ragDoll->Wake();
    MirrorTorso();
    ragDoll->Update();
    EXPECT_EQ(ragDoll->m_bNeedsRestart, 0) << "a woken ragdoll never restarts";

    // After 0.4 s of run time the start checks are over.
    skin->StartRagDoll();
    ragDoll->m_bWoken = 0;
    ragDoll->m_dRunTime = 0.41;
    MirrorTorso();
    ragDoll->Update();
    EXPECT_EQ(ragDoll->m_bNeedsRestart, 0);
}
