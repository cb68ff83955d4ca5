// The particle ragdoll's saved state: its layout and size, an exact round trip, and
// saves that do not fit the model they are loaded into.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RagDollFixture.h"
#include "app/SaveStream.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "support/GuardTree.h"
#include "support/SkinInstance.h"
#include "support/TempTree.h"

using qvtest::AddNamedParticles;
using qvtest::RagDollNames;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rods between successive pairs of named particles (i, j), i < j, in order.
void AddRods(ECharacterRagDoll& ragDoll, int count) {
    const auto& names = RagDollNames();
    int added = 0;
    for (size_t i = 0; i < names.size() && added < count; ++i)
        for (size_t j = i + 1; j < names.size() && added < count; ++j, ++added)
            ASSERT_TRUE(ragDoll.AddDistanceConstraint(names[i], names[j], 0.5f, 0.5f, 0, 0, 0.0f, ""));
}

void AddPairLimits(ECharacterRagDoll& ragDoll, int count) {
    const auto& names = RagDollNames();
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE(ragDoll.AddSelfCollisionConstraint(names[size_t(k)], names[size_t(k + 20)], 0.5f, 0.5f,
                                                       names[size_t(k + 40)], names[size_t(k + 60)], 1.0f));
}

// A body in mid-fall: every saved value distinct and not round.
void Scatter(ECharacterRagDoll& ragDoll, float seed) {
    for (int i = 0; i < ragDoll.m_iNumParticles; ++i) {
        ZParticle& p = ragDoll.m_Particles[i];
        const float f = seed + float(i) * 1.37f;
        p.m_vPos = {f, f + 0.1f, f - 0.3f};
        p.m_vOldPos = {f + 0.01f, f + 0.17f, f - 0.29f};
        p.vStepPos = {f * 2, f * 3, f * 4};
        p.vBlendStartPos = {-f, f * 0.5f, 1.0f / (f + 1.0f)};
        p.vBlendTargetPos = {f * 7, -f * 3, f};
        p.vImpulseStartPos = {seed, seed, seed};
        p.dwContacts = DWORD(i % 3);
    }
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
        ragDoll.m_vImpulse[k] = {seed * float(k), 0.25f * float(k), -seed};
        ragDoll.m_fImpulseTime[k] = seed + 0.125f * float(k);
    }
    float length = seed;
    for (strDistanceConstraint* rod = ragDoll.m_pDistanceConstraints; rod; rod = rod->pNext, length += 0.5f)
        rod->fRestLength = length, rod->fRestLength2 = length * length;
    for (strSelfCollisionConstraint* pair = ragDoll.m_pSelfCollisionConstraints; pair; pair = pair->pNext)
        pair->fLimit = length, pair->fLimit2 = length * length, length += 1.0f;
    ragDoll.m_fStep = RAGDOLL_STEP, ragDoll.m_fStartParam = 0.9f, ragDoll.m_fScale = 1.0f;
    ragDoll.m_fTimeAccumulator = -seed / 100.0f, ragDoll.m_fSimTime = seed;
    ragDoll.m_bWorldCollision = 1, ragDoll.m_bStepped = 1, ragDoll.m_bActive = 1, ragDoll.m_bNeedsRestart = 1;
    ragDoll.m_vRoot = {seed, 2 * seed, 3 * seed};
    ragDoll.m_dRunTime = double(seed) / 3.0;
    for (int k = 0; k < 3; ++k) ragDoll.m_vBip01Pos[k] = {seed + float(k), seed, -seed};
}

class RagDollSaveTest : public testing::Test {
protected:
    Bytes Save(const ECharacterRagDoll& ragDoll) {
        FILE* file = qvplat::FileOpen("state.bin", "wb");
        ragDoll.SaveState(file);
        std::fclose(file);
        Bytes bytes;
        qvplat::ReadWholeFile("state.bin", bytes);
        return bytes;
    }

    void Load(ECharacterRagDoll& ragDoll, const Bytes& bytes) {
        tree.Write("state.bin", std::string(bytes.begin(), bytes.end()));
        FILE* file = qvplat::FileOpen("state.bin", "rb");
        ragDoll.LoadState(file);
        std::fclose(file);
    }

    qvtest::TempTree tree;
};

template <class T> T At(const Bytes& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Every saved value of two ragdolls, compared bit for bit.
void ExpectSameState(const ECharacterRagDoll& a, const ECharacterRagDoll& b) {
    ASSERT_EQ(a.m_iNumParticles, b.m_iNumParticles);
    for (int i = 0; i < a.m_iNumParticles; ++i) {
        const ZParticle &p = a.m_Particles[i], &q = b.m_Particles[i];
        SCOPED_TRACE(p.szName);
        EXPECT_EQ(p.m_vPos, q.m_vPos);
        EXPECT_EQ(p.m_vOldPos, q.m_vOldPos);
        EXPECT_EQ(p.vStepPos, q.vStepPos);
        EXPECT_EQ(p.vBlendStartPos, q.vBlendStartPos);
        EXPECT_EQ(p.vBlendTargetPos, q.vBlendTargetPos);
        EXPECT_EQ(p.dwContacts, q.dwContacts);
    }
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
        EXPECT_EQ(a.m_vImpulse[k], b.m_vImpulse[k]);
        EXPECT_EQ(a.m_fImpulseTime[k], b.m_fImpulseTime[k]);
    }
    for (const strDistanceConstraint *r = a.m_pDistanceConstraints, *s = b.m_pDistanceConstraints; r && s;
         r = r->pNext, s = s->pNext)
        EXPECT_EQ(r->fRestLength2, s->fRestLength2);
    for (DWORD i = 0; i < a.m_iNumSDC; ++i) EXPECT_EQ(a.m_SDCTable[i].fLength2, b.m_SDCTable[i].fLength2);
    for (DWORD i = 0; i < a.m_iNumSSCDC; ++i)
        EXPECT_EQ(a.m_SSCDCTable[i].fLength2, b.m_SSCDCTable[i].fLength2);
    EXPECT_EQ(a.m_fTimeAccumulator, b.m_fTimeAccumulator);
    EXPECT_EQ(a.m_fSimTime, b.m_fSimTime);
    EXPECT_EQ(a.m_vRoot, b.m_vRoot);
    EXPECT_EQ(a.m_dRunTime, b.m_dRunTime);
    EXPECT_EQ(a.m_vBip01Pos[2], b.m_vBip01Pos[2]);
    EXPECT_EQ(a.m_bActive, b.m_bActive);
    EXPECT_EQ(a.m_bNeedsRestart, b.m_bNeedsRestart);
}

} // namespace

TEST_F(RagDollSaveTest, TheBlockOfAFullBodyHoldsItsFieldsAtTheirOffsets) {
    ECharacterRagDoll ragDoll;
    AddNamedParticles(ragDoll);
    AddRods(ragDoll, 300);
    AddPairLimits(ragDoll, 10);
    Scatter(ragDoll, 3.0f);
    const Bytes bytes = Save(ragDoll);
    ASSERT_EQ(bytes.size(), 297u + 15616u + 4u + 40800u + 4u + 1360u);
    EXPECT_EQ(bytes.size(), 58081u);
    EXPECT_EQ(ragDoll.SavedStateBytes(), 58081u);

    EXPECT_EQ(At<float>(bytes, 0), RAGDOLL_STEP);
    EXPECT_EQ(At<std::uint8_t>(bytes, 25), 1u) << "world collision";
    EXPECT_EQ(At<std::int32_t>(bytes, 27), 122);
    EXPECT_EQ(At<float>(bytes, 36 + 11 * 16 + 12), ragDoll.m_fImpulseTime[11]);
    EXPECT_EQ(At<float>(bytes, 228), ragDoll.m_fSimTime);
    EXPECT_EQ(At<double>(bytes, 249), ragDoll.m_dRunTime);
    EXPECT_EQ(At<float>(bytes, 257 + 32), ragDoll.m_vBip01Pos[2].z);
    EXPECT_EQ(At<std::uint32_t>(bytes, 293), 122u);
    // The last particle's record, then the rods newest first.
    const size_t last = 297 + 121 * 128;
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[last]), RagDollNames().back());
    EXPECT_EQ(At<float>(bytes, last + 64), ragDoll.m_Particles[121].m_vPos.x);
    EXPECT_EQ(At<std::uint32_t>(bytes, last + 124), ragDoll.m_Particles[121].dwContacts);
    const size_t rods = 297 + 122 * 128;
    EXPECT_EQ(At<std::uint32_t>(bytes, rods), 300u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[rods + 4]), ragDoll.m_pDistanceConstraints->pA->szName);
    EXPECT_EQ(At<float>(bytes, rods + 4 + 128), ragDoll.m_pDistanceConstraints->fRestLength);
    EXPECT_EQ(At<std::uint32_t>(bytes, rods + 4 + 300 * 136), 10u);
}

TEST_F(RagDollSaveTest, ABodySavedMidFallIsRestoredExactly) {
    ECharacterRagDoll saved, loaded;
    for (ECharacterRagDoll* r : {&saved, &loaded}) {
        AddNamedParticles(*r, {"extra"});
        AddRods(*r, 50);
        AddPairLimits(*r, 3);
        r->BuildSDCTable();
        r->BuildSSCDCTable();
    }
    Scatter(saved, 7.0f);
    saved.FillSDCTable();
    saved.FillSSCDCTable();
    Scatter(loaded, 100.0f);
    g_bSaveReadError = false;
    Load(loaded, Save(saved));
    EXPECT_FALSE(g_bSaveReadError);
    ExpectSameState(saved, loaded);
    EXPECT_EQ(loaded.m_Particles[0].vImpulseStartPos, D3DXVECTOR3(100, 100, 100)) << "not saved";
}

// Records are found by name: a save of a model with more particles reads nothing into
// slots this model never built, and keeps its particle count; a save of a model with
// fewer leaves the particles it lacks where they were.
TEST_F(RagDollSaveTest, ASaveOfAnotherModelFillsOnlyTheParticlesBothHave) {
    ECharacterRagDoll larger, smaller;
    AddNamedParticles(larger, {"extra1", "extra2"});
    AddNamedParticles(smaller);
    Scatter(larger, 5.0f);
    Scatter(smaller, 50.0f);
    Load(smaller, Save(larger));
    EXPECT_EQ(smaller.m_iNumParticles, 122);
    for (int i = 0; i < 122; ++i) EXPECT_EQ(smaller.m_Particles[i].m_vPos, larger.m_Particles[i].m_vPos);
    for (int i = 122; i < RAGDOLL_MAX_PARTICLES; ++i)
        EXPECT_EQ(smaller.m_Particles[i].m_vPos, D3DXVECTOR3(0, 0, 0));

    const D3DXVECTOR3 extra = larger.m_Particles[122].m_vPos;
    Scatter(smaller, 60.0f);
    Load(larger, Save(smaller));
    EXPECT_EQ(larger.m_iNumParticles, 124);
    EXPECT_EQ(larger.m_Particles[0].m_vPos, smaller.m_Particles[0].m_vPos);
    EXPECT_EQ(larger.m_Particles[122].m_vPos, extra);
}

// A block cut inside a particle record restores the records before the cut and nothing
// after it; a name that fills its whole field matches nothing; counts beyond the file
// end at its end.
TEST_F(RagDollSaveTest, ADamagedBlockChangesOnlyWhatItHoldsWhole) {
    ECharacterRagDoll source, target;
    for (ECharacterRagDoll* r : {&source, &target}) {
        AddNamedParticles(*r);
        AddRods(*r, 5);
    }
    Scatter(source, 2.0f);
    Scatter(target, 40.0f);
    const float rodBefore = target.m_pDistanceConstraints->fRestLength;
    Bytes bytes = Save(source);
    std::memset(&bytes[297 + 128], 'x', 64); // the second particle's name, unterminated
    bytes.resize(297 + 10 * 128 + 50);       // cut inside the eleventh record
    const D3DXVECTOR3 second = target.m_Particles[1].m_vPos, eleventh = target.m_Particles[10].m_vPos;
    g_bSaveReadError = false;
    Load(target, bytes);
    EXPECT_TRUE(g_bSaveReadError);
    EXPECT_EQ(target.m_Particles[0].m_vPos, source.m_Particles[0].m_vPos);
    EXPECT_EQ(target.m_Particles[1].m_vPos, second);
    EXPECT_EQ(target.m_Particles[9].m_vPos, source.m_Particles[9].m_vPos);
    EXPECT_EQ(target.m_Particles[10].m_vPos, eleventh);
    EXPECT_EQ(target.m_pDistanceConstraints->fRestLength, rodBefore);

    Bytes huge = Save(source);
    huge.resize(297);
    const std::uint32_t many = 0xFFFFFFFF;
    for (int k = 0; k < 3; ++k)
        huge.insert(huge.end(), reinterpret_cast<const std::uint8_t*>(&many),
                    reinterpret_cast<const std::uint8_t*>(&many) + 4);
    Load(target, huge); // returns at the end of the file
    EXPECT_EQ(target.m_iNumParticles, 122);
}

namespace {

class RagDollSkinBlockTest : public RagDollSaveTest {
protected:
    void SetUp() override {
        qvtest::StartGuardTree(tree);
    }
    void TearDown() override {
        qvtest::StopGuardTree();
    }
};

} // namespace

// The guard's block holds its ragdoll's state inside its byte count, so a reader that
// passes over the block lands on what follows it; a ragdoll record count damaged past
// the block's end does not carry the model's reading into the next block.
TEST_F(RagDollSkinBlockTest, TheModelsBlockHoldsItsRagDollWhole) {
    qvtest::SkinInstance guard;
    ASSERT_TRUE(guard.Create(qvtest::kGuardModel));
    ECharacterRagDoll* ragDoll = guard.skin.m_pRagDoll;
    if (!ragDoll) {
        ragDoll = guard.GiveRagDoll();
        AddNamedParticles(*ragDoll);
        AddRods(*ragDoll, 40);
    }
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    guard.skin.SaveState(file);
    const std::uint32_t marker = 0xC0FFEE;
    std::fwrite(&marker, sizeof marker, 1, file);
    const long ragDollAt = 4 + long(guard.skin.SavedStateBytes());
    EXPECT_EQ(std::ftell(file), ragDollAt + long(ragDoll->SavedStateBytes()) + 4);

    std::rewind(file);
    EXPECT_TRUE(ESkinMesh::SkipState(file));
    std::uint32_t after = 0;
    ASSERT_EQ(std::fread(&after, 4, 1, file), 1u);
    EXPECT_EQ(after, marker);

    const long rodCountAt = ragDollAt + 297 + 128 * long(ragDoll->m_iNumParticles);
    std::fseek(file, rodCountAt, SEEK_SET);
    const std::uint32_t damaged = 0xFFFFFF;
    std::fwrite(&damaged, sizeof damaged, 1, file);
    std::rewind(file);
    g_bSaveReadError = false;
    guard.skin.LoadState(file);
    after = 0;
    ASSERT_EQ(std::fread(&after, 4, 1, file), 1u);
    EXPECT_EQ(after, marker);
    std::fclose(file);
}

// Two guards' ragdolls from the demo files: one hit and falling is saved mid-fall and
// loaded into the other (started elsewhere); from then on both move bit for bit alike,
// their impulse slots still running.
TEST_F(RagDollSkinBlockTest, AFallingBodyGoesOnFallingTheSameAfterLoading) {
    ESkinMesh owner; // no bones: nothing is written back
    ECharacterRagDoll falling, loaded;
    for (ECharacterRagDoll* r : {&falling, &loaded}) ASSERT_TRUE(r->Load("models\\guard\\death", &owner));
    Engine.fFrameTime = 0.03f;
    falling.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    const D3DXVECTOR3 shot(0.0f, 0.0f, -1.0f);
    falling.Hit("glowa", &shot);
    for (int frame = 0; frame < 3; ++frame) falling.Update();
    ECharacterRagDoll::Pose elsewhere = qvtest::StandingPose();
    elsewhere.Neck.x += 5.0f;
    loaded.StartFromPose(elsewhere, 0.9f, false);
    Load(loaded, Save(falling));
    for (int frame = 0; frame < 5; ++frame) {
        falling.Update();
        loaded.Update();
        SCOPED_TRACE(frame);
        ExpectSameState(falling, loaded);
    }
    EXPECT_NE(falling.m_Particles[0].m_vPos, falling.m_Particles[0].m_vOldPos) << "still moving";
    for (ECharacterRagDoll* r : {&falling, &loaded}) r->Destroy();
}
