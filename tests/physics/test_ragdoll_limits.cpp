// Joint limits and anti-inversion boxes of the particle ragdoll.
#include <gtest/gtest.h>

#include "RagDollFixture.h"
#include "engine/Engine.h"
#include "support/MathExpect.h"

using qvtest::AddNamedParticles;
using qvtest::ExpectVec;
using qvtest::Positions;

namespace {

using Routine = void (ECharacterRagDoll::*)();

struct NamedRoutine {
    const char* name;
    Routine routine;
};

constexpr NamedRoutine kRoutines[] = {
    {"LimitKneeL", &ECharacterRagDoll::LimitKneeL},
    {"LimitKneeR", &ECharacterRagDoll::LimitKneeR},
    {"LimitHipL", &ECharacterRagDoll::LimitHipL},
    {"LimitHipR", &ECharacterRagDoll::LimitHipR},
    {"LimitElbowL", &ECharacterRagDoll::LimitElbowL},
    {"LimitElbowR", &ECharacterRagDoll::LimitElbowR},
    {"KeepTorsoBox", &ECharacterRagDoll::KeepTorsoBox},
    {"KeepHeadBox", &ECharacterRagDoll::KeepHeadBox},
    {"KeepCalfBoxL", &ECharacterRagDoll::KeepCalfBoxL},
    {"KeepThighBoxL", &ECharacterRagDoll::KeepThighBoxL},
    {"KeepCalfKneeBoxR", &ECharacterRagDoll::KeepCalfKneeBoxR},
    {"KeepThighBoxR", &ECharacterRagDoll::KeepThighBoxR},
    {"KeepForearmBoxL", &ECharacterRagDoll::KeepForearmBoxL},
    {"KeepUpperArmBoxL", &ECharacterRagDoll::KeepUpperArmBoxL},
    {"KeepForearmBoxR", &ECharacterRagDoll::KeepForearmBoxR},
    {"KeepUpperArmBoxR", &ECharacterRagDoll::KeepUpperArmBoxR},
};

// Particles whose positions differ between two snapshots.
int Moved(const std::vector<D3DXVECTOR3>& a, const std::vector<D3DXVECTOR3>& b) {
    int moved = 0;
    for (size_t i = 0; i < a.size(); ++i) moved += a[i] != b[i];
    return moved;
}

class RagDollLimitsTest : public testing::Test {
protected:
    void SetUp() override { AddNamedParticles(ragDoll); }

    D3DXVECTOR3& At(const char* name) { return ragDoll.FindParticle(name)->m_vPos; }

    ECharacterRagDoll ragDoll;
};

} // namespace

// The placement builds every box the right way round: no routine but the hips finds
// anything to repair. The hips' second face (poldupek4, poldupek3, udo8) leans so that
// both its edges to udo6 and udo5 start behind it, and each weld pulls those four
// particles together. Mirrored (x -> -x) every box is inside out, and each routine
// repairs it.
TEST_F(RagDollLimitsTest, APlacedBodyIsLeftAloneAndItsMirrorImageRepairedByEveryRoutine) {
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    const std::vector<D3DXVECTOR3> placed = Positions(ragDoll);
    for (const NamedRoutine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        const std::vector<D3DXVECTOR3> before = Positions(ragDoll);
        (ragDoll.*r.routine)();
        const bool hip =
            r.routine == &ECharacterRagDoll::LimitHipL || r.routine == &ECharacterRagDoll::LimitHipR;
        EXPECT_EQ(Moved(Positions(ragDoll), before), hip ? 4 : 0);
    }
    EXPECT_EQ(ragDoll.m_bUpperTorsoDamaged, 0u);
    EXPECT_EQ(ragDoll.m_bHeadDamaged, 0u);

    for (const NamedRoutine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < ragDoll.m_iNumParticles; ++i) {
            ragDoll.m_Particles[i].m_vPos = placed[size_t(i)];
            ragDoll.m_Particles[i].m_vPos.x = -placed[size_t(i)].x;
        }
        const std::vector<D3DXVECTOR3> mirrored = Positions(ragDoll);
        ragDoll.m_bUpperTorsoDamaged = ragDoll.m_bHeadDamaged = 0;
        (ragDoll.*r.routine)();
        EXPECT_GT(Moved(Positions(ragDoll), mirrored), 0);
        EXPECT_EQ(ragDoll.m_bUpperTorsoDamaged, r.routine == &ECharacterRagDoll::KeepTorsoBox ? 1u : 0u);
        EXPECT_EQ(ragDoll.m_bHeadDamaged, r.routine == &ECharacterRagDoll::KeepHeadBox ? 1u : 0u);
    }
}

// The left knee's first plane is L_udo4, L_udo3, L_udo2 with normal +z; its first edge
// runs from L_udo1 (at the origin) to L_kolano1. Every other particle sits at the origin,
// so the other groups have no face.
TEST_F(RagDollLimitsTest, OnlyAnEdgeStrictlyBehindTheFaceIsWelded) {
    const struct {
        const char* name;
        D3DXVECTOR3 knee;
        D3DXVECTOR3 expect;
    } cases[] = {
        {"in front", {0, 0, 1}, {0, 0, 1}},
        {"in the face plane", {5, 3, 0}, {5, 3, 0}},
        {"behind", {0, 0, -1}, {0, 0, -0.5f}},
        {"just behind", {4, 0, -0.001f}, {2, 0, -0.0005f}},
    };
    At("L_udo3") = {1, 0, 0};
    At("L_udo2") = {0, 1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At("L_udo1") = {0, 0, 0};
        At("L_kolano1") = c.knee;
        ragDoll.LimitKneeL();
        ExpectVec(At("L_kolano1"), c.expect, 1e-6f);
        const bool welded = c.knee.z < 0.0f;
        ExpectVec(At("L_udo1"), welded ? c.expect : D3DXVECTOR3(0, 0, 0), 1e-6f);
    }
}

// A thigh box with its knee face folded through its hip face: the first group welds the
// four long edges and pushes each pair apart by 0.004 n either way; the box is flat then,
// and the other two groups find nothing inverted. Both sides use the same orientation.
TEST_F(RagDollLimitsTest, AFoldedThighBoxEndsOnThePositiveSideOfItsFace) {
    for (const char* side : {"L_", "P_"}) {
        SCOPED_TRACE(side);
        auto at = [&](const char* name) -> D3DXVECTOR3& { return At((std::string(side) + name).c_str()); };
        at("udo9") = {10, 100, 7}, at("udo8") = {-10, 100, 7}, at("udo6") = {-10, 100, -7},
        at("udo5") = {10, 100, -7};
        at("udo1") = {10, 150, 10}, at("udo2") = {-10, 150, 10}, at("udo3") = {10, 150, -10},
        at("udo4") = {-10, 150, -10};
        // n = (udo9 - udo5) x (udo6 - udo5) = (0, -280, 0)
        const D3DXVECTOR3 n(0, -280, 0);
        const std::pair<const char*, const char*> welded[] = {
            {"udo9", "udo1"}, {"udo8", "udo2"}, {"udo6", "udo4"}, {"udo5", "udo3"}};
        std::vector<D3DXVECTOR3> mids;
        for (const auto& [f, e] : welded) mids.push_back((at(f) + at(e)) / 2.0f);
        side[0] == 'L' ? ragDoll.KeepThighBoxL() : ragDoll.KeepThighBoxR();
        for (size_t i = 0; i < mids.size(); ++i) {
            SCOPED_TRACE(welded[i].second);
            ExpectVec(at(welded[i].second) - at(welded[i].first), 0.008f * n, 1e-4f);
            ExpectVec(at(welded[i].second), mids[i] + 0.004f * n, 1e-4f);
        }
    }
}

// The head's corners keep 30 units from the torso's corners by pushing both apart along
// their line, without counting as head damage.
TEST_F(RagDollLimitsTest, HeadAndTorsoCornersArePushedApartOnlyWhenCloserThanThirty) {
    for (const float distance : {29.0f, 30.0f, 31.0f}) {
        SCOPED_TRACE(distance);
        At("P_tulow1") = {0, 0, 0};
        At("glowa5") = {0, distance, 0};
        ragDoll.m_bHeadDamaged = 0;
        ragDoll.KeepHeadBox();
        const float d2 = distance * distance;
        const float k = d2 < 900.0f ? 900.0f / (d2 + 900.0f) - 0.5f : 0.0f;
        ExpectVec(At("P_tulow1"), {0, -k * distance, 0}, 1e-5f);
        ExpectVec(At("glowa5"), {0, distance + k * distance, 0}, 1e-5f);
        EXPECT_EQ(ragDoll.m_bHeadDamaged, 0u);
    }
}

// Within its first 0.4 s a fresh ragdoll whose torso box turned inside out asks to be
// started again. (No rods: nothing but the limits moves the particles against each other.)
TEST_F(RagDollLimitsTest, ATorsoFoldInTheFirstStepsAsksForARestart) {
    ragDoll.BuildSDCTable();
    ragDoll.BuildSSCDCTable();
    Engine.fFrameTime = 0.03f;
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    ragDoll.Update();
    EXPECT_EQ(ragDoll.m_bNeedsRestart, 0);
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    std::swap(*ragDoll.m_v_P_tulow1, *ragDoll.m_v_P_tulow2);
    std::swap(*ragDoll.m_v_L_tulow1, *ragDoll.m_v_L_tulow2);
    ragDoll.Update();
    EXPECT_EQ(ragDoll.m_bNeedsRestart, 1);
}
