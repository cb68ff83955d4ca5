// The particle ragdoll on its own: its three files, the placement from a pose, hits and
// impulses, and the known answers of the fixed step.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RagDollFixture.h"
#include "app/Console.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "support/Locations.h"
#include "support/MathExpect.h"
#include "support/TempTree.h"

using qvtest::AddNamedParticles;
using qvtest::ExpectVec;

namespace {

// Checks the particle ragdoll without a world or a skinned model: loading from text files, placing
// particles from a pose, turning hits into impulses, and the single stages of its fixed time step.
// Tests on this fixture build their own ragdoll, mostly by loading a folder copied into the
// temporary tree. Tests on the derived fixture get one already bound and started, then write its
// public fields and call one stage directly, such as Integrate or RelaxSDCTable. Particles must be
// added and bound before a start, because an unbound body refuses to become active.
class CharacterRagDollTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tree.Path() / "models" / "guard");
        tree.CopyFrom(std::filesystem::path(QV_FIXTURES_DIR) / "ragdoll", "ragdoll");
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "models" / "guard" / "death", "models/guard/death");
        // The engine object is shared between tests and the update test changes its frame time, so
        // it is set back here to exactly one step.
        Engine.fFrameTime = RAGDOLL_STEP;
    }
    std::string Log() const { return tree.Read("!console.txt"); }
    // The search resumes one character after the last match, so overlapping matches would be
    // counted too.
    static int Occurrences(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
    // Returns a reference into the particle array, so tests can both read and move a particle. The
    // name must exist, since the lookup result is dereferenced directly.
    D3DXVECTOR3& At(ECharacterRagDoll& ragDoll, const char* name) { return ragDoll.FindParticle(name)->m_vPos; }

    qvtest::TempTree tree;
    ESkinMesh owner; // a model without bones: the ragdoll reads its files and nothing else
};

// A ragdoll of the 122 named particles, started standing in the worked pose, without
// world collision.
class StartedRagDollTest : public CharacterRagDollTest {
protected:
    // The base SetUp runs first to set the frame time. The particles must then be added and bound
    // before the start, which writes positions through the bound names. This ragdoll has no rods,
    // so a particle moves only by the stage under test.
    void SetUp() override {
        CharacterRagDollTest::SetUp();
        AddNamedParticles(ragDoll);
        ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    }
    // GoogleTest builds a new fixture object for each test, so fields overwritten in one test do
    // not reach the next.
    ECharacterRagDoll ragDoll;
};

} // namespace

TEST_F(CharacterRagDollTest, TheGuardsFilesGiveEveryNamedParticleAndItsRods) {
    ECharacterRagDoll ragDoll;
    ASSERT_TRUE(ragDoll.Load("models\\guard\\death", &owner));
    EXPECT_EQ(ragDoll.m_iNumParticles, RAGDOLL_NAMED_PARTICLES);
    EXPECT_EQ(ragDoll.m_bBound, 1);
    // The bound pointers point straight into the particle array. The 122 names fill slots 0 to
    // 121, so the last name must land on slot 121 and the first, checked next, on slot 0.
    EXPECT_EQ(ragDoll.m_p_P_przedramie8, &ragDoll.m_Particles[121]);
    EXPECT_EQ(ragDoll.m_v_glowa1, &ragDoll.m_Particles[0].m_vPos);
    EXPECT_EQ(ragDoll.m_iNumSDC, 473u);
    EXPECT_EQ(ragDoll.m_iNumSSCDC, 0u);
    EXPECT_NE(ragDoll.m_pCharacterCollisionTrojkaty, nullptr);
    // The table mirrors the rod list, newest (last line) first.
    EXPECT_EQ(ragDoll.m_SDCTable[0].pA, &ragDoll.m_pDistanceConstraints->pA->m_vPos);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);
}

TEST_F(CharacterRagDollTest, BrokenFilesLoadWhatTheyCanOrNothing) {
    {
        ECharacterRagDoll ragDoll;
        // Running out of slots is not a failure: the load still succeeds, with the particle count
        // held at RAGDOLL_MAX_PARTICLES and one message in the log.
        EXPECT_TRUE(ragDoll.Load("ragdoll\\too_many", &owner));
        EXPECT_EQ(ragDoll.m_iNumParticles, RAGDOLL_MAX_PARTICLES);
        EXPECT_EQ(Occurrences(Log(), "Too Many Particles In RagDoll!\n"), 1);
    }
    {
        ECharacterRagDoll ragDoll;
        EXPECT_FALSE(ragDoll.Load("ragdoll\\no_particles", &owner)) << "particles.txt is required";
        EXPECT_FALSE(ragDoll.Load(nullptr, &owner));
        // This folder loaded successfully above, so the null owner is the only reason for the
        // refusal.
        EXPECT_FALSE(ragDoll.Load("ragdoll\\too_many", nullptr));
    }
    {
        ECharacterRagDoll ragDoll;
        // One absent name is enough to fail the load and leave m_bBound at 0. Start, StartFromPose
        // and Wake are then called in turn to show that none of them activates an unbound body.
        EXPECT_FALSE(ragDoll.Load("ragdoll\\missing_name", &owner));
        EXPECT_EQ(Occurrences(Log(), "ERROR in RagDoll: particle L_udo8 missing\n"), 1);
        EXPECT_EQ(ragDoll.m_bBound, 0);
        ragDoll.Start(0.9f, true);
        ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, true);
        ragDoll.Wake();
        EXPECT_EQ(ragDoll.m_bActive, 0) << "an incomplete body never moves";
    }
}

TEST_F(CharacterRagDollTest, WordsAreSplitAtSpacesOnlyAndCutToTheirFields) {
    ECharacterRagDoll ragDoll;
    ASSERT_TRUE(ragDoll.Load("ragdoll\\odd_words", &owner));
    // 122 names, a tabbed name, a four-word line, a long name and a huge word; blank
    // lines add nothing.
    EXPECT_EQ(ragDoll.m_iNumParticles, 126);
    // The same particle answers to GLOWA1 here and to glowa1 in the rod lookup below, so letter
    // case does not matter.
    EXPECT_NE(ragDoll.FindParticle("GLOWA1"), nullptr);
    const ZParticle* tabbed = ragDoll.FindParticle("tab\tbed");
    ASSERT_NE(tabbed, nullptr) << "a tab belongs to its word";
    EXPECT_EQ(tabbed->bFlag, 1);
    EXPECT_FLOAT_EQ(tabbed->m_fRadius, 3.0f);
    EXPECT_STREQ(tabbed->szSecondName, "second");
    const ZParticle* four = ragDoll.FindParticle("four");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->bFlag, 1);
    EXPECT_FLOAT_EQ(four->m_fRadius, 1.5f);
    // The line ends after its fourth word, so the fifth field, the second name, stays empty while
    // the flag and radius are still read.
    EXPECT_STREQ(four->szSecondName, "");
    // Slots follow file order: 0 to 121 are the names, 122 the tabbed one, 123 the four-word line,
    // 124 and 125 the two oversized words. Both are cut to 63 characters rather than rejected.
    EXPECT_EQ(std::string(ragDoll.m_Particles[124].szName), std::string(63, 'x'));
    EXPECT_EQ(std::string(ragDoll.m_Particles[125].szName), std::string(63, 'y'));

    // Rods: the first of two lines over one pair holds; unknown or missing names add
    // nothing; missing numbers read as 0.
    EXPECT_EQ(ragDoll.m_iNumSDC, 3u);
    const strDistanceConstraint* first = ragDoll.FindDistanceConstraint("glowa2", "glowa1");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->fWeightA, 0.25f);
    EXPECT_FLOAT_EQ(first->fWeightB, 0.75f);
    EXPECT_EQ(first->bFlag, 1);
    EXPECT_EQ(first->iValue, 7);
    EXPECT_FLOAT_EQ(first->fValue, 2.5f);
    EXPECT_STREQ(first->szName, "first");
    EXPECT_NE(ragDoll.FindDistanceConstraint("tab\tbed", "glowa4"), nullptr);
    const strDistanceConstraint* short_ = ragDoll.FindDistanceConstraint("glowa5", "glowa6");
    ASSERT_NE(short_, nullptr);
    EXPECT_FLOAT_EQ(short_->fWeightA, 1.0f);
    EXPECT_FLOAT_EQ(short_->fWeightB, 0.0f);
    // Pair limits: a repeated line is kept twice.
    EXPECT_EQ(ragDoll.m_iNumSSCDC, 2u);
    ASSERT_NE(ragDoll.m_pSelfCollisionConstraints, nullptr);
    // Two neighbouring list nodes share the same first particle, which shows that both copies were
    // kept. Rods differ, since a second line over the same pair is dropped there.
    EXPECT_EQ(ragDoll.m_pSelfCollisionConstraints->pNext->pA, ragDoll.m_pSelfCollisionConstraints->pA);
}

TEST_F(CharacterRagDollTest, TheWorkedPosePlacesTheBoxesAtRest) {
    ECharacterRagDoll ragDoll;
    ASSERT_TRUE(ragDoll.Load("models\\guard\\death", &owner));
    // A leftover impulse timer is planted before the start, so the zero checked further down
    // proves that starting clears the slots.
    ragDoll.m_fImpulseTime[3] = 1.0f;
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, true);
    const struct {
        const char* name;
        D3DXVECTOR3 at;
    } expected[] = {
        {"miednica5", {0, 90, 7}},
        {"P_miednica1", {20, 90, 7}},
        {"L_tulow1", {-20, 133, 7}},
        {"P_tulow3", {20, 147, -7}},
        {"glowa1", {20, 150, 7}},
        {"glowa5", {9, 175, 10.8f}},
        {"L_udo1", {0, 50, 10}},
        {"L_udo9", {0, 86, 7}},
        {"L_lydka1", {0, 44, 10}},
        {"L_lydka6", {-20, 10, -10}},
        {"L_ramie2", {-50, 137, 3}},
        {"L_przedramie8", {-54, 137, 3}},
        {"L_poldupek1", {0, 88.7044f, -6.9399f}},
        {"L_poldupek3", {0, 85.7291f, -12.8707f}},
        {"L_kolano1", {0, 47.0957f, 9.7880f}},
        {"P_kolano1", {20, 48.0619f, 9.9059f}},
        {"L_lokiec3", {-53.5460f, 143, -2.7974f}},
        {"L_lokiec5", {-52, 137, 3}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ExpectVec(At(ragDoll, e.name), e.at, 1e-4f);
    }
    // Velocity is implied by the difference between the current and old positions, so equal values
    // mean that the body starts without motion.
    for (int i = 0; i < ragDoll.m_iNumParticles; ++i) {
        const ZParticle& p = ragDoll.m_Particles[i];
        EXPECT_EQ(p.m_vOldPos, p.m_vPos) << p.szName;
        EXPECT_EQ(p.vStepPos, p.m_vPos) << p.szName;
    }
    DWORD entry = 0;
    // Rest lengths come from the pose itself: after the start a rod is exactly as long as the
    // distance between its ends, so the rods do not pull on the fresh pose. The entry counter
    // walks the table beside the list, which works because both have the same order.
    for (const strDistanceConstraint* rod = ragDoll.m_pDistanceConstraints; rod; rod = rod->pNext, ++entry) {
        const D3DXVECTOR3 d = rod->pB->m_vPos - rod->pA->m_vPos;
        EXPECT_FLOAT_EQ(D3DXVec3Length(&d), rod->fRestLength) << rod->pA->szName << " " << rod->pB->szName;
        EXPECT_EQ(ragDoll.m_SDCTable[entry].fLength2, rod->fRestLength2);
    }
    EXPECT_EQ(ragDoll.m_bActive, 1);
    EXPECT_EQ(ragDoll.m_bWorldCollision, 1);
    EXPECT_FLOAT_EQ(ragDoll.m_fStep, 0.0215f);
    EXPECT_EQ(ragDoll.m_fImpulseTime[3], 0.0f);
    EXPECT_EQ(ragDoll.m_vRoot, At(ragDoll, "glowa8"));
    EXPECT_EQ(ragDoll.m_bStartedLying, 0);

    // The same pose lying on its back (y and z swapped) starts lying.
    ECharacterRagDoll::Pose lying = qvtest::StandingPose();
    // The right-hand side is built from the old coordinates before the assignment, so the swap
    // needs no temporary. A point at (20, 150, 7) would go to (20, 27, 150): the height becomes
    // depth, and the added 20 lifts the body.
    for (D3DXVECTOR3* bone : {&lying.LThigh, &lying.RThigh, &lying.LCalf, &lying.RCalf, &lying.LFoot, &lying.RFoot,
                              &lying.LUpperArm, &lying.RUpperArm, &lying.LForearm, &lying.RForearm, &lying.LHand,
                              &lying.RHand, &lying.Spine, &lying.Neck, &lying.HeadNub})
        *bone = D3DXVECTOR3(bone->x, 20.0f + bone->z, bone->y);
    ragDoll.StartFromPose(lying, 0.9f, true);
    EXPECT_EQ(ragDoll.m_bStartedLying, 1);
}

TEST_F(CharacterRagDollTest, ParticlesOutsideTheNamesKeepTheirPlace) {
    ECharacterRagDoll ragDoll;
    AddNamedParticles(ragDoll, {"kulka"});
    ZParticle* extra = ragDoll.FindParticle("kulka");
    extra->m_vPos = D3DXVECTOR3(1, 2, 3);
    // An old position of zero gives the particle an implied velocity of (1, 2, 3) per step. The
    // start must remove it without moving the particle, or it would fly off in the first step.
    extra->m_vOldPos = D3DXVECTOR3(0, 0, 0);
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    EXPECT_EQ(extra->m_vPos, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(extra->m_vOldPos, extra->m_vPos) << "left at rest";
}

TEST_F(StartedRagDollTest, TorsoFlatnessIsMeasuredAgainst23) {
    // The limit is exclusive: a height difference of 22.9 still counts as flat, while exactly 23
    // does not.
    for (const auto& [spread, flat] : {std::pair{22.9f, true}, std::pair{23.0f, false}}) {
        // These 14 torso particles are put at one height, so the single one raised afterwards is
        // the only source of spread.
        for (const char* name : {"miednica5", "miednica6", "L_tulow1", "L_tulow2", "L_tulow3", "L_tulow4",
                                 "L_miednica2", "L_miednica3", "P_tulow1", "P_tulow2", "P_tulow3", "P_tulow4",
                                 "P_miednica1", "P_miednica4"})
            At(ragDoll, name).y = 50.0f;
        At(ragDoll, "P_tulow2").y = 50.0f + spread;
        EXPECT_EQ(ragDoll.IsTorsoFlat(), flat) << spread;
    }
}

TEST_F(StartedRagDollTest, HitsSetTheSlotsOfTheirZone) {
    struct Slot {
        int slot;
        float factor, seconds;
    };
    // The expected slots show the rules. Secondary reactions end at a simulation time that depends
    // on the zone, and the limit is exclusive: the head's slot 1 is set at 0.99 but not at 1.0,
    // the legs' at 1.19 but not at 1.2. Gear names act like the torso part they match, kamizelka
    // as the upper and ladownica2 as the lower. For a body that started lying, factors shrink to a
    // fifth and times to a tenth, so 0.3 for 0.6 s becomes 0.06 for 0.06 s, until time 3.0.
    const struct Case {
        const char* zone;
        float simTime;
        bool startedLying;
        std::vector<Slot> slots;
    } cases[] = {
        {"GLOWA", 0.0f, false, {{0, 0.93f, 0.6f}, {1, 0.83f, 0.46f}}},
        {"glowa", 0.99f, false, {{0, 0.93f, 0.6f}, {1, 0.83f, 0.46f}}},
        {"glowa", 1.0f, false, {{0, 0.93f, 0.6f}}},
        {"lewa_noga", 1.19f, false, {{5, 0.3f, 0.2f}, {1, -0.9f, 0.6f}}},
        {"lewa_noga", 1.2f, false, {{5, 0.3f, 0.2f}}},
        {"prawa_noga", 0.0f, false, {{6, 0.3f, 0.2f}, {1, -0.9f, 0.6f}}},
        {"lewa_reka", 0.0f, false, {{3, 0.42f, 0.5f}}},
        {"prawa_reka", 0.0f, false, {{4, 0.42f, 0.5f}}},
        {"gorny_tulow", 1.0f, false, {{1, 0.3f, 0.6f}, {3, 0.4f, 0.35f}, {4, 0.4f, 0.35f}}},
        {"dolny_tulow", 0.49f, false, {{2, 0.37f, 0.7f}, {3, -0.4f, 0.35f}, {4, -0.4f, 0.35f}}},
        {"menazka", 0.5f, false, {{2, 0.37f, 0.7f}}},
        {"ladownica2", 0.0f, false, {{2, 0.37f, 0.7f}, {3, -0.4f, 0.35f}, {4, -0.4f, 0.35f}}},
        {"kamizelka", 0.0f, false, {{1, 0.3f, 0.6f}, {3, 0.4f, 0.35f}, {4, 0.4f, 0.35f}}},
        // A body that started lying reacts weakly in its first three seconds.
        {"kamizelka", 1.0f, true, {{1, 0.06f, 0.06f}, {3, 0.08f, 0.035f}, {4, 0.08f, 0.035f}}},
        {"kamizelka", 2.0f, true, {{1, 0.06f, 0.06f}}},
        {"kamizelka", 3.0f, true, {{1, 0.3f, 0.6f}}},
    };
    // The direction has length 2 and d is its unit vector. Expected impulses are factor times d,
    // so the length passed to Hit must not scale the result.
    const D3DXVECTOR3 direction(0, 0, 2), d(0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.simTime));
        // Slots that the case does not list are expected to be zero, so this filler also shows
        // that a hit clears the slots it does not use.
        for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) ragDoll.m_fImpulseTime[k] = 9.0f; // replaced by the hit
        ragDoll.m_fSimTime = c.simTime;
        ragDoll.m_bStartedLying = c.startedLying;
        ragDoll.Hit(c.zone, &direction);
        float times[RAGDOLL_IMPULSE_SLOTS] = {};
        D3DXVECTOR3 vectors[RAGDOLL_IMPULSE_SLOTS] = {};
        for (const Slot& s : c.slots) times[s.slot] = s.seconds, vectors[s.slot] = s.factor * d;
        for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
            EXPECT_FLOAT_EQ(ragDoll.m_fImpulseTime[k], times[k]) << "slot " << k;
            ExpectVec(ragDoll.m_vImpulse[k], vectors[k]);
        }
    }
    // The slots still hold the last case, kamizelka at 3.0, whose slot 1 lasts 0.6 s. That is the
    // value a null direction must leave in place.
    ragDoll.Hit("glowa", nullptr);
    EXPECT_FLOAT_EQ(ragDoll.m_fImpulseTime[1], 0.6f) << "no direction: nothing changes";
    const D3DXVECTOR3 none(0, 0, 0);
    ragDoll.Hit("glowa", &none);
    EXPECT_FLOAT_EQ(ragDoll.m_fImpulseTime[1], 0.0f) << "a zero direction still clears";
    EXPECT_EQ(ragDoll.m_vImpulse[0], none);
}

TEST_F(StartedRagDollTest, ImpulsesRunDownPerStepAndMoveNoParticleMoreThan08) {
    // The standing leg spread would add its own movement, so it is switched off while the impulses
    // are measured.
    ragDoll.m_bNoLegSpread = 1;
    const std::vector<D3DXVECTOR3> before = qvtest::Positions(ragDoll);
    // L_tulow1 is in the torso and the left-arm set: two large impulses in one step.
    ragDoll.m_vImpulse[RAGDOLL_SLOT_TORSO] = D3DXVECTOR3(5, 0, 0);
    ragDoll.m_vImpulse[RAGDOLL_SLOT_ARM_L] = D3DXVECTOR3(0, 5, 0);
    ragDoll.m_fImpulseTime[RAGDOLL_SLOT_TORSO] = 0.5f;
    ragDoll.m_fImpulseTime[RAGDOLL_SLOT_ARM_L] = 0.01f;
    ragDoll.ApplyImpulses();
    // Subtracting the array start from the bound pointer gives the slot index, which is also the
    // index in the saved positions.
    const D3DXVECTOR3 moved = At(ragDoll, "L_tulow1") - before[size_t(ragDoll.m_p_L_tulow1 - ragDoll.m_Particles)];
    EXPECT_NEAR(D3DXVec3Length(&moved), 0.8f, 1e-5f);
    // The two pushes add up to (5, 5, 0), and the limit of 0.8 applies to the sum, not to each
    // push. The direction is kept, so x and y each move by 0.8 / sqrt(2), about 0.566.
    ExpectVec(moved, D3DXVECTOR3(0.8f, 0.8f, 0) / std::sqrt(2.0f));
    EXPECT_EQ(At(ragDoll, "glowa1"), before[0]) << "outside both sets";
    // The arm timer held 0.01 s, less than one step, yet its impulse acted at full strength once
    // before running out.
    EXPECT_LE(ragDoll.m_fImpulseTime[RAGDOLL_SLOT_ARM_L], 0.0f);
    // 0.5 s acts in 24 steps.
    int steps = 1;
    while (ragDoll.m_fImpulseTime[RAGDOLL_SLOT_TORSO] > 0.0f) ragDoll.ApplyImpulses(), ++steps;
    EXPECT_EQ(steps, 24);

    // With no hits each step still spreads the legs by 0.07 along the shoulder line.
    ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
    const std::vector<D3DXVECTOR3> standing = qvtest::Positions(ragDoll);
    ragDoll.ApplyImpulses();
    const D3DXVECTOR3 left = At(ragDoll, "L_kolano3") - standing[size_t(ragDoll.m_p_L_kolano3 - ragDoll.m_Particles)];
    const D3DXVECTOR3 right = At(ragDoll, "P_udo1") - standing[size_t(ragDoll.m_p_P_udo1 - ragDoll.m_Particles)];
    ExpectVec(left, D3DXVECTOR3(-0.07f, 0, 0));
    ExpectVec(right, D3DXVECTOR3(0.07f, 0, 0));
    EXPECT_EQ(At(ragDoll, "L_lydka3"), standing[size_t(ragDoll.m_p_L_lydka3 - ragDoll.m_Particles)]) << "ankle";
}

TEST_F(StartedRagDollTest, APushMovesTheWholeBodyAtMost25) {
    const std::vector<D3DXVECTOR3> before = qvtest::Positions(ragDoll);
    const D3DXVECTOR3 push(0, 10, 0);
    // A push of length 10 arrives as a shift of 2.5, the same for the whole particle array. The
    // null push that follows must add nothing.
    ragDoll.Push(&push);
    ragDoll.Push(nullptr);
    for (size_t i = 0; i < before.size(); ++i) ExpectVec(ragDoll.m_Particles[i].m_vPos, before[i] + D3DXVECTOR3(0, 2.5f, 0));
}

TEST_F(StartedRagDollTest, VerletStepsFallAndAContactRestartsFromRest) {
    ZParticle& free = *ragDoll.m_p_glowa1;
    ZParticle& stopped = *ragDoll.m_p_glowa2;
    // Both particles get the same implied velocity of 1 along x. Only the second one has contacts,
    // so any difference after the step comes from them.
    free.m_vOldPos = free.m_vPos - D3DXVECTOR3(1, 0, 0);
    stopped.m_vOldPos = stopped.m_vPos - D3DXVECTOR3(1, 0, 0);
    stopped.dwContacts = 2;
    // The positions are copied before the step, because free and stopped are references and change
    // with it.
    const D3DXVECTOR3 freeAt = free.m_vPos, stoppedAt = stopped.m_vPos;
    ragDoll.Integrate();
    ExpectVec(free.m_vPos, freeAt + D3DXVECTOR3(1, -0.10489729f, 0));
    EXPECT_EQ(free.m_vOldPos, freeAt);
    EXPECT_EQ(stopped.m_vOldPos, stoppedAt);
    // The contact cancels the carried velocity but not gravity: the particle falls by the same
    // amount as the free one without moving along x. The contact count is then cleared, so it
    // affects one step only.
    EXPECT_EQ(stopped.m_vPos, stoppedAt - D3DXVECTOR3(0, 0.10489729f, 0));
    EXPECT_EQ(stopped.dwContacts, 0u);
}

TEST_F(StartedRagDollTest, EachUpdateTakesAtMostTwoStepsPerCall) {
    // The figures fit a frame time that is counted twice per update, with up to two steps each
    // time. A frame of 0.01 gives 0.02 - 0.0215 = -0.0015 after one step, a debt carried forward.
    // A frame of 0.1 would pay for more than four steps, but it stops at four and the rest is
    // dropped, so a slow frame builds up no backlog.
    const struct {
        float frame;
        int steps;
        float accumulator;
    } cases[] = {{0.0215f, 2, 0.0f}, {0.1f, 4, 0.0f}, {0.01f, 1, -0.0015f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
        Engine.fFrameTime = c.frame;
        ragDoll.Update();
        EXPECT_NEAR(ragDoll.m_fSimTime, float(c.steps) * RAGDOLL_STEP, 1e-6f);
        EXPECT_NEAR(ragDoll.m_fTimeAccumulator, c.accumulator, 1e-6f);
    }
    // An inactive body does not step.
    ragDoll.m_bActive = 0;
    ragDoll.Update();
    // The time is still that of the last case, whose 0.01 frame took a single step.
    EXPECT_NEAR(ragDoll.m_fSimTime, RAGDOLL_STEP, 1e-6f);
}

TEST_F(StartedRagDollTest, RodsCorrectTheirLengthAndPairsOnlyPull) {
    D3DXVECTOR3 a, b;
    // One hand-made entry over two local points stands for the whole table, so a relax pass can be
    // checked without particles or files.
    strRagDollTableEntry entry = {0.0f, &a, &b};
    ragDoll.m_SDCTable = &entry;
    ragDoll.m_iNumSDC = 1;
    const struct {
        D3DXVECTOR3 d;
        float rest2;
        D3DXVECTOR3 aMoved;
    } rods[] = {
        // The negative octant is corrected like any other direction.
        {{-5, -5, -5}, 300.0f, D3DXVECTOR3(-5, -5, -5) * -(300.0f / 375.0f - 0.5f)},
        {{3, 4, 0}, 25.0f, {0, 0, 0}},                       // at rest
        {{0.01f, -0.01f, 0.005f}, 25.0f, {-0.1f, -0.1f, -0.1f}}, // coincident ends are pushed apart
    };
    for (const auto& rod : rods) {
        a = D3DXVECTOR3(0, 0, 0), b = rod.d;
        entry.fLength2 = rod.rest2;
        ragDoll.RelaxSDCTable();
        ExpectVec(a, rod.aMoved);
        // The two ends move by opposite amounts, so the midpoint of the rod stays where it was.
        ExpectVec(b, rod.d - rod.aMoved);
    }
    // The entry and its points are locals of this test while the ragdoll belongs to the fixture
    // and outlives them, so the table is detached here, as the pair table is below.
    ragDoll.m_SDCTable = nullptr;
    ragDoll.m_iNumSDC = 0;

    ragDoll.m_SSCDCTable = &entry;
    ragDoll.m_iNumSSCDC = 1;
    const struct {
        float distance;
        bool pulled;
    } pairs[] = {{5.0f, false}, {10.0f, false}, {12.0f, true}};
    for (const auto& pair : pairs) {
        a = D3DXVECTOR3(0, 0, 0), b = D3DXVECTOR3(pair.distance, 0, 0);
        entry.fLength2 = 100.0f;
        ragDoll.RelaxSSCDCTable();
        EXPECT_EQ(b.x - a.x < pair.distance, pair.pulled) << pair.distance;
    }
    ragDoll.m_SSCDCTable = nullptr;
    ragDoll.m_iNumSSCDC = 0;
}

TEST_F(StartedRagDollTest, TheBodyStopsAfterEightSecondsOfSteppedFrames) {
    const struct {
        double runTime;
        BYTE stepped;
        BYTE active;
    } cases[] = {{8.0, 1, 1}, {8.0001, 1, 0}, {9.0, 0, 1}};
    // The time is compared before the current step is added: at exactly 8.0 the body stays active
    // although the total then becomes 8.0215. At 9.0 without a step, neither the test nor the
    // clock runs, so the body stays active.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runTime);
        ragDoll.m_bActive = 1;
        ragDoll.m_dRunTime = c.runTime;
        ragDoll.m_bStepped = c.stepped;
        ragDoll.SettleTest();
        EXPECT_EQ(ragDoll.m_bActive, c.active);
        EXPECT_DOUBLE_EQ(ragDoll.m_dRunTime, c.runTime + (c.stepped ? RAGDOLL_STEP : 0.0f));
    }
}

TEST_F(StartedRagDollTest, WakingKeepsThePoseAndTheSlots) {
    ragDoll.m_bActive = 0;
    ragDoll.m_dRunTime = 6.0;
    ragDoll.m_fImpulseTime[2] = 0.3f;
    const std::vector<D3DXVECTOR3> before = qvtest::Positions(ragDoll);
    // Waking zeroes the run time, which gives the body a new eight seconds before it settles.
    // Unlike a start from a pose, it leaves the running impulse timers and the particle positions
    // untouched.
    ragDoll.Wake();
    EXPECT_EQ(ragDoll.m_bActive, 1);
    EXPECT_EQ(ragDoll.m_bWoken, 1);
    EXPECT_EQ(ragDoll.m_dRunTime, 0.0);
    EXPECT_EQ(ragDoll.m_fImpulseTime[2], 0.3f);
    EXPECT_EQ(qvtest::Positions(ragDoll), before);
}
