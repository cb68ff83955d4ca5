// The demo guard's death in the demo yard: its ragdoll starts from the animated pose,
// falls onto the yard's floor, comes to rest and carries the skeleton with it; a save
// made in the middle of the fall goes on after loading.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/Console.h"
#include "engine/WorldFixture.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/random.h"
#include "support/MathExpect.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr int kFramesToRest = int(8.5f / kFrame); // the hard stop is 8 s of run time

class RagDollDemoTest : public qvtest::DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        guard = Named("guard_demo");
        ASSERT_NE(guard, nullptr);
        skin = static_cast<ESkinMesh*>(guard->Object);
        ASSERT_NE(skin->m_pRagDoll, nullptr) << "the guard has death files";
        ragDoll = skin->m_pRagDoll;
        Engine.fFrameTime = kFrame;
        g_Settings.SkinMeshSpeed = 1.0f;
        qvplat::SeedRand(28); // the pose values drawn at the start: the same fall every run
    }
    // One frame of the model: animation or ragdoll, then its bones and hit zones.
    void Frame() {
        skin->Update();
        EEngine::UpdateSkinCollisions(guard);
    }

    float LowestParticle() const {
        float low = ragDoll->m_Particles[0].m_vPos.y;
        for (int i = 0; i < ragDoll->m_iNumParticles; ++i) low = std::min(low, ragDoll->m_Particles[i].m_vPos.y);
        return low;
    }

    // Frames until the ragdoll settles (or the limit); the lowest particle on the way.
    int FramesToRest(float* lowest) {
        *lowest = LowestParticle();
        for (int frame = 1; frame <= kFramesToRest; ++frame) {
            Frame();
            *lowest = std::min(*lowest, LowestParticle());
            if (!ragDoll->m_bActive) return frame;
        }
        return -1;
    }

    // The bones the ragdoll places lie above the floor; the end bones it does not
    // place (toes, fingers) keep their animated pose at the feet and hands, so a toe
    // may point into the floor by at most its length.
    void ExpectSkeletonAboveFloor() const {
        const int placed[] = {BONE_BIP01,      BONE_PELVIS,     BONE_SPINE,      BONE_SPINE1,     BONE_SPINE2,
                              BONE_NECK,       BONE_HEAD,       BONE_L_CLAVICLE, BONE_R_CLAVICLE, BONE_L_THIGH,
                              BONE_L_CALF,     BONE_R_THIGH,    BONE_R_CALF,     BONE_L_UPPERARM, BONE_L_FOREARM,
                              BONE_R_UPPERARM, BONE_R_FOREARM};
        for (const int slot : placed) {
            SCOPED_TRACE(SkinMeshBipedBoneName(slot));
            EXPECT_GT(NodeWorldPosition(*skin->m_pBones[slot]).y, -1.0f);
        }
        for (DWORD i = 0; i < skin->m_iNumNodes; ++i) {
            const D3DXVECTOR3 at = NodeWorldPosition(skin->m_pNodes[i]);
            SCOPED_TRACE(skin->m_pNodes[i].szName);
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
            EXPECT_GT(at.y, -12.0f);
        }
    }

    HOBJECT guard = nullptr;
    ESkinMesh* skin = nullptr;
    ECharacterRagDoll* ragDoll = nullptr;
};

} // namespace

TEST_F(RagDollDemoTest, AGuardShotInTheHeadFallsOntoTheFloorAndRests) {
    for (int frame = 0; frame < 5; ++frame) Frame();
    const D3DXVECTOR3 standingHead = NodeWorldPosition(*skin->m_pBones[BONE_HEAD]);
    skin->StartRagDoll();
    ASSERT_EQ(ragDoll->m_bActive, 1);
    SkinMeshHit hit{};
    std::strcpy(hit.szZone, "glowa");
    const D3DXVECTOR3 shot(0, 0, 1);
    skin->RagDollHit(&hit, &shot);
    EXPECT_GT(ragDoll->m_fImpulseTime[RAGDOLL_SLOT_HEAD], 0.0f);

    float lowest = 0.0f;
    const int frames = FramesToRest(&lowest);
    ASSERT_GT(frames, 0) << "still moving after 8.5 s";
    EXPECT_LE(ragDoll->m_dRunTime, 8.0 + kFrame);
    EXPECT_GT(lowest, -1.0f) << "no particle sinks more than a unit into the floor";

    // The skeleton lies where the particles lie: the head came down, the hips sit
    // between the hip particles.
    const D3DXVECTOR3 head = NodeWorldPosition(*skin->m_pBones[BONE_HEAD]);
    EXPECT_LT(head.y, standingHead.y - 40.0f);
    const D3DXVECTOR3 hips = (*ragDoll->m_v_miednica5 + *ragDoll->m_v_miednica6) * 0.5f;
    EXPECT_TRUE(qvtest::Near(skin->m_pBones[BONE_BIP01]->vPos, hips, 15.0f));
    ExpectSkeletonAboveFloor();
    EXPECT_EQ(skin->m_iChannelMode[0], SKINMESH_MODE_RAGDOLL);
    EXPECT_EQ(ReadHostFile(tree.Path() / "!console.txt").find("ERROR in RagDoll"), std::string::npos);
}

TEST_F(RagDollDemoTest, AGuardDyingAboveTheFloorLandsWithEveryNodeAboveIt) {
    const D3DXVECTOR3 raised(150.0f, 40.0f, 100.0f);
    skin->SetPosition(&raised);
    Frame();
    skin->StartRagDoll();
    float lowest = 0.0f;
    ASSERT_GT(FramesToRest(&lowest), 0);
    EXPECT_GT(lowest, -1.0f);
    ExpectSkeletonAboveFloor();
}

TEST_F(RagDollDemoTest, ASaveMadeMidFallLoadsInRagDollModeAndFallsOn) {
    Frame();
    skin->StartRagDoll();
    const D3DXVECTOR3 push(0, 0, 2);
    skin->RagDollPush(&push);
    for (int frame = 0; frame < 10; ++frame) Frame();
    ASSERT_EQ(ragDoll->m_bActive, 1);
    std::vector<ZParticle> saved(ragDoll->m_Particles, ragDoll->m_Particles + ragDoll->m_iNumParticles);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    skin->SaveState(file);

    for (int frame = 0; frame < 20; ++frame) Frame();
    std::rewind(file);
    skin->LoadState(file);
    std::fclose(file);
    EXPECT_EQ(skin->m_iChannelMode[0], SKINMESH_MODE_RAGDOLL);
    EXPECT_EQ(ragDoll->m_bActive, 1);
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(ragDoll->m_Particles[i].m_vPos, saved[i].m_vPos) << saved[i].szName;
        EXPECT_EQ(ragDoll->m_Particles[i].m_vOldPos, saved[i].m_vOldPos) << saved[i].szName;
    }
    float lowest = 0.0f;
    ASSERT_GT(FramesToRest(&lowest), 0);
    EXPECT_GT(lowest, -1.0f);
    ExpectSkeletonAboveFloor();
}
