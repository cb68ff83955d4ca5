// The rigid body and its simulation on known answers: inertia, gravity, integration,
// impulses, contact classification, nudges, sleep, the speed limits and the frame.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "physics/RigidBodySimulation.h"

using namespace qvtest;

namespace {

// Each shape's diagonal comes from its textbook formula, taking the three numbers as full extents.
// For the box Ixx = 12/12 * (4² + 6²) = 52, Iyy = 2² + 6² = 40 and Izz = 2² + 4² = 20. Mass 12
// cancels the divisor, so a swapped pair of sides shows up at once.
TEST(RigidBodyKnownAnswers, InertiaOfTheClosedShapes) {
    ERigidBodyPhysics body;
    const double box[3] = {2, 4, 6};
    body.SetInertia(1, 12.0, box, nullptr);
    const double boxDiag[3] = {52, 40, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(body.m_State.Ibody[i][i], boxDiag[i]);
        EXPECT_DOUBLE_EQ(body.m_State.Ibodyinv[i][i], 1.0 / boxDiag[i]);
    }
    // The cylinder's axis is y: radius 1 and height 4 give m(r²/4 + h²/12) across the axis and m
    // r²/2 = 4 along it. Taking the 2 as a radius would give 16 along y.
    const double cylinder[3] = {2, 4, 2};
    body.SetInertia(2, 8.0, cylinder, nullptr);
    EXPECT_DOUBLE_EQ(body.m_State.Ibody[0][0], 8.0 * (0.25 + 16.0 / 12.0));
    EXPECT_DOUBLE_EQ(body.m_State.Ibody[1][1], 4.0);
    EXPECT_DOUBLE_EQ(body.m_State.Ibody[2][2], 8.0 * (0.25 + 16.0 / 12.0));
    // Kind 3 is a solid sphere of diameter 2: 2/5 * 5 * 1² = 2.
    const double sphere[3] = {2, 2, 2};
    body.SetInertia(3, 5.0, sphere, nullptr);
    EXPECT_DOUBLE_EQ(body.m_State.Ibody[1][1], 2.0);

    // The force is mass times 627.84 down the y axis, so 8 * 627.84 = 5022.72. The step tests
    // below get their numbers from the same acceleration.
    strRigidBodyState state{};
    state.dMass = 8.0;
    ERigidBodyPhysics::ComputeForceAndTorque(&state, 0.0);
    EXPECT_DOUBLE_EQ(state.force[1], -5022.72);
}

// The bitwise comparison answers as memcmp does for the sizes the rigid-body code compares,
// whichever single bit of them differs.
TEST(RigidBodyKnownAnswers, SameBitsAnswersAsMemcmp) {
    // The sizes include ones that are no multiple of 4 or 8, so a comparison working in whole
    // words must also get the bytes left over right.
    for (std::size_t n : {1u, 3u, 4u, 7u, 8u, 12u, 16u, 24u, 32u, 72u, 96u}) {
        unsigned char a[96], b[96];
        for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 37 + n);
        EXPECT_TRUE(rbmath::SameBits(a, b, n)) << n;
        for (std::size_t i = 0; i < n * 8; ++i) {
            b[i / 8] ^= static_cast<unsigned char>(1u << (i % 8));
            ASSERT_EQ(rbmath::SameBits(a, b, n), std::memcmp(a, b, n) == 0) << n << " bit " << i;
            // Put the byte back before the next round, so that exactly one bit differs each time.
            b[i / 8] = a[i / 8];
        }
    }
    // These two cases tell a comparison of bits from one of values: 0.0 == -0.0 holds although the
    // sign bits differ, and a NaN is unequal to itself although its bits are the same.
    const double zeros[2] = {0.0, -0.0}, nan = std::nan("");
    EXPECT_FALSE(rbmath::SameBits(&zeros[0], &zeros[1], sizeof(double)));
    EXPECT_TRUE(rbmath::SameBits(&nan, &nan, sizeof nan));
}

// With h = 0.1 each half step lasts 0.05. The first leaves x alone, as the body is at rest, and
// brings v to -627.84 * 0.05 = -31.392. The second moves x by 0.05 * -31.392 = -1.5696 and brings
// v to -62.784. A single full Euler step would not have moved the body at all.
TEST(RigidBodyKnownAnswers, StepFromRestIsTwoHalfEulerSteps) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);

    strRigidBodyState out{};
    body.Integrate(0.0, 0.1, &out, false);
    EXPECT_NEAR(out.x[1], 100.0 - 1.5696, 1e-9);
    EXPECT_NEAR(out.v[1], -62.784, 1e-9);
    EXPECT_DOUBLE_EQ(out.dTime, 0.1);
    EXPECT_DOUBLE_EQ(body.m_State.x[1], 100.0); // the body's own state is kept

    // A start time past the end time leaves the output as it was, which the odd time of -7 makes
    // visible. Equal times give the body's state unmoved, stamped with the end time.
    strRigidBodyState untouched{};
    untouched.dTime = -7.0;
    body.Integrate(0.2, 0.1, &untouched, false);
    EXPECT_EQ(untouched.dTime, -7.0);
    body.Integrate(0.1, 0.1, &out, false);
    EXPECT_EQ(out.x[1], 100.0);
    EXPECT_EQ(out.dTime, 0.1);

    // Impulses reach awake bodies only.
    const double at[3] = {0, 100, 0}, up[3] = {0, 80, 0};
    // The same impulse is given twice: asleep it changes nothing, awake it adds 80 / 8 = 10 to the
    // upward speed.
    body.m_bActive = 0;
    body.ApplyImpulseAtPoint(at, up);
    EXPECT_EQ(body.m_State.v[1], 0.0);
    body.m_bActive = 1;
    body.ApplyImpulseAtPoint(at, up);
    EXPECT_DOUBLE_EQ(body.m_State.v[1], 10.0);
}

// A new state comes out the same bits whichever state was made just before it, also when
// that one differs from it only in its inverse inertia or in a bit of its quaternion.
TEST(RigidBodyKnownAnswers, NewStateDependsOnNoEarlierState) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);
    strRigidBodyState base = body.m_State;
    // The quaternion has unit length (0.36 + 0.64 = 1), and the three inverse inertias differ, so
    // a result carried over from a state with another inertia or rotation would change the bits.
    const double q[4] = {0.0, 0.6, 0.0, 0.8}, L[3] = {1.0, 2.0, 3.0}, Ibodyinv[3] = {0.5, 0.25, 0.125};
    std::memcpy(base.q, q, sizeof q);
    std::memcpy(base.L, L, sizeof L);
    for (int i = 0; i < 3; ++i) base.Ibodyinv[i][i] = Ibodyinv[i];
    strRigidBodyState unrelated = base;
    unrelated.q[0] = 0.6;
    // Each change is one that a loose test for "same input as last time" could miss. The sign of a
    // zero even passes a comparison with ==.
    const std::pair<const char*, void (*)(strRigidBodyState&)> changes[] = {
        {"nothing", [](strRigidBodyState&) {}},
        {"inverse inertia", [](strRigidBodyState& s) { s.Ibodyinv[1][1] = 0.75; }},
        {"sign of a zero", [](strRigidBodyState& s) { s.q[0] = -0.0; }},
        {"last bit", [](strRigidBodyState& s) { s.q[1] = std::nextafter(s.q[1], 1.0); }},
    };
    for (const auto& [what, change] : changes) {
        strRigidBodyState afterBase = base, afterOther = base, before = base;
        change(afterBase);
        change(afterOther);
        // SetNewState is static, so whatever it might remember is shared by every body. The order
        // of these calls is the test: afterBase is made right after its near twin, afterOther
        // right after a state with another rotation, and both must come out alike.
        ERigidBodyPhysics::SetNewState(&before);
        ERigidBodyPhysics::SetNewState(&afterBase);
        ERigidBodyPhysics::SetNewState(&unrelated);
        ERigidBodyPhysics::SetNewState(&afterOther);
        EXPECT_EQ(std::memcmp(&afterBase, &afterOther, sizeof afterBase), 0) << what;
    }
}

// The integrated state is, field for field, two half Euler steps from a whole copy of the
// body's state, whatever the state given held before.
TEST(RigidBodyKnownAnswers, IntegrationWritesEveryFieldAsFromAWholeCopy) {
    ERigidBodyPhysics body;
    qvtest::RestAt100(body);
    // The last case starts with a quaternion whose squared length is 0.95, so the two ways must
    // also agree on how such a rotation is treated. Its -0.0 checks that the sign of a zero
    // momentum survives.
    const struct {
        const char* what;
        double q[4], P[3], L[3];
    } cases[] = {
        {"at rest", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
        {"falling and spinning", {0.0, 0.6, 0.0, 0.8}, {3, -400, 1}, {20, -5, 60}},
        {"quaternion off unit length", {0.1, 0.2, 0.3, 0.9}, {0, 0, -0.0}, {-7, 0, 2}},
    };
    for (const auto& c : cases) {
        strRigidBodyState& s = body.m_State;
        std::memcpy(s.q, c.q, sizeof s.q);
        std::memcpy(s.P, c.P, sizeof s.P);
        std::memcpy(s.L, c.L, sizeof s.L);
        ERigidBodyPhysics::SetNewState(&s);
        // The two stored energies play no part in the motion. Odd values are put in them to show
        // that Integrate carries them over to the output.
        s.dLinEnergyBefore = 12.5;
        s.dRotEnergyBefore = 0.25;
        const double h = 0.05, half = h / 2.0;
        strRigidBodyState expected = s;
        for (double time : {0.0, half}) {
            // The derivative holds 13 numbers: position at 0 to 2, quaternion at 3 to 6, linear
            // momentum at 7 to 9 and angular momentum at 10 to 12.
            double d[13];
            ERigidBodyPhysics::ComputeDerivative(&expected, time, d);
            for (int i = 0; i < 3; ++i) {
                expected.x[i] += half * d[i];
                expected.P[i] += half * d[7 + i];
                expected.L[i] += half * d[10 + i];
            }
            for (int i = 0; i < 4; ++i) expected.q[i] += half * d[3 + i];
            // Velocity, spin and the other derived values must be made anew after each half step,
            // because the next derivative is taken from them.
            ERigidBodyPhysics::SetNewState(&expected);
        }
        expected.dTime = h;
        strRigidBodyState out;
        // The output starts as a fixed byte pattern, so a field that Integrate forgot to write
        // would differ from the expected state.
        std::memset(&out, 0xA5, sizeof out);
        body.Integrate(0.0, h, &out, false);
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << c.what;
    }
}

// Every form of Add must return null once the report is full and leave the count alone. Callers
// that use the returned pointer have to allow for that null.
TEST(RigidBodyKnownAnswers, ContactReportRefusesTheHundredAndFirst) {
    strRigidBodyContactReport report{};
    for (DWORD i = 0; i < RIGID_BODY_MAX_CONTACTS; ++i) ASSERT_NE(report.Add(), nullptr);
    EXPECT_EQ(report.Add(), nullptr);
    EXPECT_EQ(report.Add(report.Contacts[0]), nullptr);
    EXPECT_EQ(report.Add(1, nullptr, nullptr, {}, {}), nullptr);
    EXPECT_EQ(report.iNumContacts, RIGID_BODY_MAX_CONTACTS);
}

// A contact appended from the search's fields has them and zeros elsewhere, bit for bit, over
// whatever the report held in its place; a contact appended as a copy is the one given.
TEST(RigidBodyKnownAnswers, ContactReportAppendsWholeContacts) {
    // The type and the two handles are compared one by one, since padding between them has no
    // defined content. From p to the end the raw bytes are compared, which also tells -0.0 from
    // 0.0.
    auto same = [](const strRigidBodyContact& x, const strRigidBodyContact& y) {
        return x.dwType == y.dwType && x.hA == y.hA && x.hB == y.hB &&
               std::memcmp(x.p, y.p, sizeof x - offsetof(strRigidBodyContact, p)) == 0;
    };
    strRigidBodyContact stale;
    std::memset(&stale, 0x5A, sizeof stale);
    strRigidBodyContactReport report{};
    // The count stays 0, so the two calls to Add below write over these stale contacts. Any field
    // they leave unset would still hold the 0x5A pattern.
    report.Contacts[0] = report.Contacts[1] = stale;
    // No object stands behind these handles. Add may store them but must not look through them.
    const HOBJECT a = reinterpret_cast<HOBJECT>(std::uintptr_t{64}), b = reinterpret_cast<HOBJECT>(std::uintptr_t{128});
    const rbmath::V3 p(1.5, -0.0, 3.25), n(0.0, 1.0, -0.0);
    const strRigidBodyContact* added = report.Add(2, a, b, p, n);
    ASSERT_EQ(added, &report.Contacts[0]);
    strRigidBodyContact expected{};
    expected.dwType = 2;
    expected.hA = a;
    expected.hB = b;
    p.Store(expected.p);
    n.Store(expected.n);
    EXPECT_TRUE(same(*added, expected));
    const strRigidBodyContact* copied = report.Add(expected);
    ASSERT_EQ(copied, &report.Contacts[1]);
    EXPECT_TRUE(same(*copied, expected));
}

// Gives each test one awake crate at height 500 in an emptied world, so the contacts in play are
// those a test puts into the simulation's report itself. Tests call the stages of a step one at a
// time and look at the body's state or the reports between them.
class ResponseTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        EmptyWorld();
        body = Crate(D3DXVECTOR3(0, 500, 0));
        ASSERT_NE(body, nullptr);
        Wake(body);
    }
    // One contact under the centre, normal up, on static ground.
    void ContactBelow() {
        // Starting again from an empty report puts the contact in slot 0, where the tests look for
        // it. hB, n[0] and n[2] are not set here, so the helper relies on Add() handing them back
        // as zero.
        Sim().m_Raport.iNumContacts = 0;
        strRigidBodyContact* c = Sim().m_Raport.Add();
        c->dwType = 1;
        c->hA = body->m_hConstructionObj;
        c->p[0] = body->m_State.x[0];
        c->p[1] = body->m_State.x[1] - 16.0;
        c->p[2] = body->m_State.x[2];
        c->n[1] = 1.0;
    }
    ERigidBodyPhysics* body = nullptr;
};

// The contact lies straight below the centre, so the impulse makes no spin and no sideways speed.
// It changes the vertical speed by 141, from -100 to 41.
TEST_F(ResponseTest, OneContactUnderAFallingBodySendsItUpAt41) {
    SetVelocity(body, 0, -100, 0);
    ContactBelow();
    // ClassifyContacts fills m_CollisionRaport, and ResolveCollisions, which takes no arguments,
    // works from what is there. The order cannot be swapped.
    Sim().ClassifyContacts(&Sim().m_Raport, 0);
    ASSERT_EQ(Sim().m_CollisionRaport.iNumContacts, 1u);
    Sim().ResolveCollisions();
    EXPECT_NEAR(body->m_State.v[1], 41.0, 1e-9);
    EXPECT_NEAR(body->m_State.v[0], 0.0, 1e-12);
}

// Below 0 the contact is colliding and keeps its normal. From 0 up to just under 10 it is still
// kept, but with the normal reversed. At 10 it is left out. The relative velocity is written back
// to the input report in every case, also for the contact left out.
TEST_F(ResponseTest, ClassificationByRelativeNormalVelocity) {
    const struct {
        double vrel;
        DWORD kept;
        double normalY;
    } cases[] = {{-3, 1, 1.0}, {0, 1, -1.0}, {9.99, 1, -1.0}, {10, 0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vrel);
        SetVelocity(body, 0, c.vrel, 0);
        ContactBelow();
        Sim().ClassifyContacts(&Sim().m_Raport, 0);
        ASSERT_EQ(Sim().m_CollisionRaport.iNumContacts, c.kept);
        // When nothing was kept, slot 0 of the collision report may still hold a contact from the
        // round before, so it is not read.
        if (c.kept) {
            EXPECT_EQ(Sim().m_CollisionRaport.Contacts[0].n[1], c.normalY);
        }
        EXPECT_NEAR(Sim().m_Raport.Contacts[0].vrel, c.vrel, 1e-9);
    }
}

// Of the fourteen contacts, the three at x = 16 separate at 11 and are left out. Those at 9, 13,
// 14, 9, 11 and 11 separate at 4 to 9 and come back reversed, six in all. The five with x of 2 or
// less collide and keep their normals.
TEST_F(ResponseTest, WholeReportKeepsWhatEachContactKeepsAlone) {
    // Under a body spinning about z the contacts along x separate at -5 + x: colliding and
    // slowly separating ones come in runs broken by fast separating ones left out, and some
    // contacts repeat earlier ones.
    SetVelocity(body, 0, -5, 0);
    // This angular momentum gives a spin of 1 about z once SetNewState has worked out the spin
    // from it. A point at offset x then moves up at x, on top of the body's own -5.
    body->m_State.L[2] = 1.0 / body->m_State.Iinv[2][2];
    ERigidBodyPhysics::SetNewState(&body->m_State);
    strRigidBodyContactReport report{};
    for (double x : {-12.0, 9.0, 16.0, 16.0, -3.0, 13.0, 14.0, 9.0, -12.0, 2.0, 16.0, 11.0, 11.0, -7.0})
        report.Add(1, body->m_hConstructionObj, nullptr, rbmath::V3(body->m_State.x) + rbmath::V3(x, -16.0, 0.0),
                   rbmath::V3(0.0, 1.0, 0.0));
    // Classification writes into the report it is given, so it gets a copy. The untouched report
    // is needed again for the contacts one by one.
    strRigidBodyContactReport whole = report;
    Sim().ClassifyContacts(&whole, 0);
    // Taken as a copy, because each ClassifyContacts call in the loop below fills the same
    // m_CollisionRaport again.
    const strRigidBodyContactReport kept = Sim().m_CollisionRaport;
    strRigidBodyContactReport keptOneByOne{};
    for (DWORD i = 0; i < report.iNumContacts; ++i) {
        strRigidBodyContactReport one{};
        one.Add(report.Contacts[i]);
        Sim().ClassifyContacts(&one, 0);
        EXPECT_EQ(std::memcmp(&one.Contacts[0], &whole.Contacts[i], sizeof one.Contacts[0]), 0) << "contact " << i;
        for (DWORD k = 0; k < Sim().m_CollisionRaport.iNumContacts; ++k)
            keptOneByOne.Add(Sim().m_CollisionRaport.Contacts[k]);
    }
    ASSERT_EQ(kept.iNumContacts, keptOneByOne.iNumContacts);
    int reversed = 0;
    for (DWORD i = 0; i < kept.iNumContacts; ++i) {
        EXPECT_EQ(std::memcmp(&kept.Contacts[i], &keptOneByOne.Contacts[i], sizeof kept.Contacts[i]), 0) << i;
        reversed += kept.Contacts[i].n[1] < 0.0;
    }
    EXPECT_EQ(kept.iNumContacts, 11u); // three left out
    EXPECT_EQ(reversed, 6);
}

// The last two arguments are the speeds for a full nudge and for none. At 30 nothing happens, at
// 50 the lift is 1.1 * 50 / 60, about 0.917, and at 70 it is the full 1.1. The body moves sideways
// here, so it is its speed as a whole that counts, not the part along the normal.
TEST_F(ResponseTest, NudgeGrowsWithSpeedBetween40And60) {
    const struct {
        double speed, lift;
    } cases[] = {{30, 0.0}, {50, 1.1 * 50.0 / 60.0}, {70, 1.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        SetVelocity(body, c.speed, 0, 0);
        ContactBelow();
        const double before = body->m_State.x[1];
        Sim().NudgeAlongNormals(SlotOf(body), 1, 1.1, 60.0, 40.0);
        EXPECT_NEAR(body->m_State.x[1] - before, c.lift, 1e-9);
    }
}

// The step nudges with the unit normals the classification made, copied between repeated
// contacts: the body lands bit for bit where normals made one by one would put it.
TEST_F(ResponseTest, NudgeWithClassifiedNormalsLandsWhereItsOwnNormalsWould) {
    using rbmath::V3;
    // The second body stands far off and serves as the other party: contacts that name it without
    // the tested body must not move the tested body.
    const ERigidBodyPhysics* far = Crate(D3DXVECTOR3(0, 500, 3000));
    ASSERT_NE(far, nullptr);
    const HOBJECT self = body->m_hConstructionObj, other = far->m_hConstructionObj;
    // Points are offsets from the body's centre. The set holds normals that are not of unit
    // length, one of zero length, one with negative zeros, and a contact in which the body is the
    // second object. The last has the point of the first but a normal of another length.
    const struct Contact {
        HOBJECT a, b;
        V3 p, n;
    } under{self, nullptr, V3(-8, -16, 8), V3(0, 3, 0)}, tilted{self, nullptr, V3(8, -16, 8), V3(0.3, 2.0, -0.7)},
        side{self, nullptr, V3(16, 0, 0), V3(-1e-3, 0, 5e-4)}, flat{self, nullptr, V3(0, -16, 0), V3(0, 0, 0)},
        signedZero{self, nullptr, V3(0, -16, 8), V3(-0.0, 1.5, -0.0)}, asB{other, self, V3(8, 16, -8), V3(0.2, -1, 0.1)},
        elsewhere{other, nullptr, V3(8, 16, -8), V3(7, 7, 7)}, underElsewhere{self, nullptr, V3(-8, -16, 8), V3(0, 1, 0)};
    const std::vector<std::vector<Contact>> reports = {
        {under},
        {under, tilted, side, under, side, tilted, under},
        {tilted, flat, signedZero, flat, tilted, signedZero},
        {asB, elsewhere, under, asB, underElsewhere, under, elsewhere, asB},
    };
    for (std::size_t r = 0; r < reports.size(); ++r) {
        SCOPED_TRACE(r);
        SetVelocity(body, 70, -20, 0);
        // Both nudges must start from the same state, so it is kept here and put back between
        // them.
        const strRigidBodyState start = body->m_State;
        Sim().m_Raport.iNumContacts = 0;
        for (const Contact& c : reports[r]) Sim().m_Raport.Add(1, c.a, c.b, V3(start.x) + c.p, c.n);
        Sim().ClassifyContacts(&Sim().m_Raport, 0);
        Sim().NudgeAlongNormals(SlotOf(body), 1, 1.1, 60.0, 40.0, Sim().m_ClassifiedNormals);
        const V3 classified(body->m_State.x);
        body->m_State = start;
        Sim().NudgeAlongNormals(SlotOf(body), 1, 1.1, 60.0, 40.0);
        EXPECT_TRUE(rbmath::SameBits(&classified, body->m_State.x, sizeof classified));
        // The body must really have moved, or two nudges that did nothing would count as equal.
        EXPECT_FALSE(rbmath::SameBits(start.x, body->m_State.x, sizeof start.x));
    }
}

// The step's classification takes the slot's last judgement only for the same contacts at the
// same body state; every change of what the judging reads gives the answer made afresh.
TEST_F(ResponseTest, StepClassificationAnswersAsTheLongWay) {
    using rbmath::V3;
    ERigidBodyPhysics* other = Crate(D3DXVECTOR3(0, 500, 3000));
    const HOBJECT ground = Place(kCrateFile, D3DXVECTOR3(0, -3000, 0), "ground"); // no body, until the last case
    ASSERT_NE(other, nullptr);
    SetVelocity(body, 0, 2, 0);
    // With a spin of 1 and an upward speed of 2, the three places move at 2 - 16 = -14, 2 + 4 = 6
    // and 2 + 16 = 18 along the normal, one for each outcome of the classification.
    body->m_State.L[2] = 1.0 / body->m_State.Iinv[2][2];
    ERigidBodyPhysics::SetNewState(&body->m_State); // contacts at x -16, 4 and 16 collide, separate slowly, fast
    const strRigidBodyState start = body->m_State;
    strRigidBodyContactReport resting{};
    // Bit 0 of the corner picks x and bit 1 picks z, so four different points appear three times
    // each. With the tilted contact added below, the report holds 13.
    for (int corner : {0, 1, 2, 3, 0, 2, 3, 1, 0, 2, 1, 3})
        resting.Add(1, body->m_hConstructionObj, ground,
                    V3(start.x) + V3(corner & 1 ? 16.0 : -16.0, -16.0, corner & 2 ? 4.0 : -16.0), V3(0.0, 1.0, 0.0));
    resting.Add(1, body->m_hConstructionObj, ground, V3(start.x) + V3(4.0, -16.0, 0.0), V3(0.1, 1.0, 0.0));
    // Moves a number to the next one a double can hold, the smallest change there is. A comparison
    // with any tolerance would miss it and hand out the old judgement.
    auto nextUp = [](double& d) { d = std::nextafter(d, 1e300); };
    const struct {
        const char* what;
        std::function<void(strRigidBodyContactReport&)> change;
    } cases[] = {
        {"nothing", [](strRigidBodyContactReport&) {}},
        {"velocity", [&](strRigidBodyContactReport&) { nextUp(body->m_State.v[1]); }},
        {"spin", [&](strRigidBodyContactReport&) { nextUp(body->m_State.omega[2]); }},
        {"place", [&](strRigidBodyContactReport&) { nextUp(body->m_State.x[0]); }},
        {"grenade", [&](strRigidBodyContactReport&) { body->m_Params.bGrenade = 1; }},
        {"point", [&](strRigidBodyContactReport& r) { nextUp(r.Contacts[5].p[0]); }},
        {"normal", [&](strRigidBodyContactReport& r) { nextUp(r.Contacts[12].n[0]); }},
        {"order", [&](strRigidBodyContactReport& r) { std::swap(r.Contacts[0], r.Contacts[1]); }},
        {"one more", [&](strRigidBodyContactReport& r) { r.Add(r.Contacts[4]); }},
        {"one less", [&](strRigidBodyContactReport& r) { --r.iNumContacts; }},
        {"over the most kept", [&](strRigidBodyContactReport& r) {
             // Four more contacts make 17, more than the slot keeps according to this case's name,
             // so the answer has to be right without a stored judgement.
             for (DWORD i = 4; i < 8; ++i) r.Add(r.Contacts[i]);
         }},
        {"another body", [&](strRigidBodyContactReport& r) { r.Contacts[3].hB = other->m_hConstructionObj; }},
        {"all on another body", [&](strRigidBodyContactReport& r) {
             for (DWORD i = 0; i < r.iNumContacts; ++i) r.Contacts[i].hB = other->m_hConstructionObj;
         }},
        {"the object gets a body", [&](strRigidBodyContactReport&) {
             // Here not one byte of the contacts changes: the object behind hB gains a moving
             // body, which alters the relative speeds. The object keeps that body afterwards, so
             // this case has to stay last.
             ASSERT_NE(AddBody(ground), nullptr);
             SetVelocity(ground->pRigidBody->pBody, 0, 50, 0);
         }},
    };
    strRigidBodySlot& slot = Sim().m_Slots[SlotOf(body)];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        body->m_State = start;
        body->m_Params.bGrenade = 0;
        // Each case begins with no stored judgement, so none can profit from what the case before
        // left in the slot.
        slot.Judged = {};
        strRigidBodyContactReport report = resting;
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            // Steps 0 to 2 repeat the resting contacts, the change comes once at step 3, and steps
            // 4 and 5 repeat the changed input. That covers a first judgement, its reuse, the
            // change and reuse after the change.
            if (step == 3) c.change(report);
            strRigidBodyContactReport longWay = report;
            Sim().ClassifyContacts(&longWay, 0);
            // The results of the long way are copied out now, because ClassifyStepContacts below
            // writes to the same m_CollisionRaport and m_ClassifiedNormals.
            const strRigidBodyContactReport keptLongWay = Sim().m_CollisionRaport;
            const std::vector<double> unitsLongWay(&Sim().m_ClassifiedNormals[0][0],
                                                   &Sim().m_ClassifiedNormals[report.iNumContacts][0]);
            Sim().m_Raport = report;
            Sim().ClassifyStepContacts(SlotOf(body));
            EXPECT_EQ(std::memcmp(Sim().m_Raport.Contacts, longWay.Contacts,
                                  report.iNumContacts * sizeof longWay.Contacts[0]), 0);
            EXPECT_EQ(Sim().m_CollisionRaport.iNumContacts, keptLongWay.iNumContacts);
            EXPECT_EQ(std::memcmp(Sim().m_CollisionRaport.Contacts, keptLongWay.Contacts,
                                  keptLongWay.iNumContacts * sizeof keptLongWay.Contacts[0]), 0);
            EXPECT_EQ(std::memcmp(Sim().m_ClassifiedNormals, unitsLongWay.data(), unitsLongWay.size() * sizeof(double)),
                      0);
            if (step == 1) { // judged twice at one state
                // Shows that the slot did store all 13 contacts. Without this the test would also
                // pass if every step were judged afresh.
                EXPECT_EQ(slot.Judged.iNumContacts, resting.iNumContacts);
            }
        }
    }
}

// Energy goes with the square of speed, so getting back from 150 to the stored energy of 100 means
// a factor of 100 / 150. The sign was turned as well, so the size alone is checked. Momentum stays
// at 8 * -100 = -800, as LimitEnergy changes just the velocities.
TEST_F(ResponseTest, EnergyLimitScalesVelocitiesButKeepsMomenta) {
    SetVelocity(body, 0, -100, 0);
    Sim().StoreEnergy(SlotOf(body));
    body->m_State.v[1] = 150.0; // an impulse made it faster
    Sim().LimitEnergy(SlotOf(body));
    EXPECT_NEAR(std::fabs(body->m_State.v[1]), 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(body->m_State.P[1], -800.0);
}

// The energy StoreEnergy takes and the spin LimitEnergy scales back to it are those of the
// body's inertia turned into the world, for tilted bodies of three unequal axes.
TEST_F(ResponseTest, EnergyLimitOfATiltedSpinningBody) {
    const struct {
        double q[4], L[3], spinUp;
    } cases[] = {{{0.0, 0.6, 0.0, 0.8}, {3e4, -2e4, 1e4}, 1.5},
                 {{0.5, 0.5, -0.5, 0.5}, {-5e3, 4e4, 2.5e4}, 2.0},
                 {{0.1, -0.7, 0.7, 0.1}, {1.2e4, 3e3, -5e4}, 1.25}};
    strRigidBodyState& s = body->m_State;
    // With three unequal axes, mixing two of them up or leaving out the rotation gives another
    // energy. Equal ones would hide such a mistake.
    const double axes[3] = {2000.0, 500.0, 125.0};
    std::memset(s.Ibody, 0, sizeof s.Ibody);
    std::memset(s.Ibodyinv, 0, sizeof s.Ibodyinv);
    for (int i = 0; i < 3; ++i) {
        s.Ibody[i][i] = axes[i];
        s.Ibodyinv[i][i] = 1.0 / axes[i];
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spinUp);
        std::memcpy(s.q, c.q, sizeof c.q);
        std::memcpy(s.L, c.L, sizeof c.L);
        ERigidBodyPhysics::SetNewState(&s);
        Sim().StoreEnergy(SlotOf(body));
        EXPECT_EQ(s.dRotEnergyBefore, ERigidBodySimulation::RotationalEnergy(&s));
        // The spin is changed directly and the angular momentum left alone. A factor of 1.5 raises
        // the energy 2.25 times, which LimitEnergy must undo.
        for (double& w : s.omega) w *= c.spinUp; // an impulse made it spin faster
        Sim().LimitEnergy(SlotOf(body));
        EXPECT_NEAR(ERigidBodySimulation::RotationalEnergy(&s), s.dRotEnergyBefore, 1e-9 * s.dRotEnergyBefore);
    }
}

// The world inertia kept for the body is made again whenever its rotation or body inertia
// changes, and serves as it is when neither did: the energy is always that of the body now.
TEST_F(ResponseTest, EnergyFollowsEveryChangeOfRotationAndInertia) {
    // The order of the cases matters, since each is judged against what the one before left
    // behind. In turn nothing changes, then the axes, then the rotation, then nothing, and at last
    // both at once.
    const struct {
        double q[4], axes[3];
    } cases[] = {{{0.0, 0.6, 0.0, 0.8}, {2000.0, 500.0, 125.0}},  {{0.0, 0.6, 0.0, 0.8}, {2000.0, 500.0, 125.0}},
                 {{0.0, 0.6, 0.0, 0.8}, {2000.0, 125.0, 500.0}},  {{0.5, 0.5, -0.5, 0.5}, {2000.0, 125.0, 500.0}},
                 {{0.5, 0.5, -0.5, 0.5}, {2000.0, 125.0, 500.0}}, {{0.0, 0.6, 0.0, 0.8}, {2000.0, 500.0, 125.0}}};
    strRigidBodyState& s = body->m_State;
    const double L[3] = {3e4, -2e4, 1e4};
    for (const auto& c : cases) {
        std::memset(s.Ibody, 0, sizeof s.Ibody);
        std::memset(s.Ibodyinv, 0, sizeof s.Ibodyinv);
        for (int i = 0; i < 3; ++i) {
            s.Ibody[i][i] = c.axes[i];
            s.Ibodyinv[i][i] = 1.0 / c.axes[i];
        }
        std::memcpy(s.q, c.q, sizeof c.q);
        std::memcpy(s.L, L, sizeof L);
        ERigidBodyPhysics::SetNewState(&s);
        Sim().StoreEnergy(SlotOf(body));
        // RotationalEnergy gets the state and not the slot, so it serves as the reference for the
        // energy that StoreEnergy worked out.
        EXPECT_EQ(s.dRotEnergyBefore, ERigidBodySimulation::RotationalEnergy(&s)) << (&c - cases);
    }
}

// CheckSleep returns true while the body stays awake. The body sleeps after 10.5 s whatever it
// does, and stays awake at 0.8 s even at rest. At 2 s it must be fast enough, with 99 and 101
// lying either side of a squared speed of 100, and must also have moved far enough in its last
// step.
TEST_F(ResponseTest, SleepRules) {
    const DWORD slot = SlotOf(body);
    strRigidBodySlot& s = Sim().m_Slots[slot];
    auto check = [&](double awake, double speedSquared, double lastStep) {
        // CheckSleep may have put the body to sleep in the call before, so each check wakes it
        // first. Awake time and velocity are set after that, so nothing Wake does can overwrite
        // them.
        Wake(body);
        body->m_dAwakeTime = awake;
        SetVelocity(body, std::sqrt(speedSquared), 0, 0);
        // The four snapshots lie 0.05 apart, at 0.15, 0.10, 0.05 and 0. Then snapshot 0 is moved
        // to 0.10 plus the wanted last step, so the earlier distances stay the same in every
        // check.
        for (int i = 0; i < 4; ++i) s.Snapshot(i).x[0] = (3 - i) * 0.05;
        s.Snapshot(0).x[0] = s.Snapshot(1).x[0] + lastStep;
        return Sim().CheckSleep(slot);
    };
    EXPECT_FALSE(check(10.5, 1e6, 5.0)); // awake too long, however fast
    EXPECT_FALSE(body->m_bActive);
    EXPECT_EQ(body->m_State.v[0], 0.0); // stopped
    EXPECT_TRUE(check(0.8, 0.0, 0.0));
    EXPECT_FALSE(check(2.0, 99.0, 5.0));
    EXPECT_FALSE(check(2.0, 101.0, 0.05));
    EXPECT_TRUE(check(2.0, 101.0, 0.1));
}

TEST_F(ResponseTest, SpeedLimitsOfDroppedItemsAndOthers) {
    HOBJECT dropped = Place(kCrateFile, D3DXVECTOR3(500, 500, 0), "dropped");
    strRigidBodyPhysicsParams params;
    EEngine::GetRigidBodyParams(dropped, &params);
    params.iBodyKind = 1;
    params.bDroppedItem = 1;
    // The parameters go back onto the object before AddPhysics makes its body, so that the body is
    // made as a dropped item.
    EEngine::SetRigidBodyParams(dropped, &params);
    dropped->pRigidBody = Sim().AddPhysics(dropped);
    ERigidBodyPhysics* item = dropped->pRigidBody->pBody;
    Wake(item);
    SetVelocity(body, 250, 0, 0);
    SetVelocity(item, 250, 0, 0);
    // The frame is very short and gravity acts along y, so a change in the x speed comes from the
    // limit: 250 is cut to 200 for the dropped item and left alone for the crate.
    Sim().UpdateBodies(1e-4);
    EXPECT_NEAR(body->m_State.v[0], 250.0, 1e-9);
    EXPECT_NEAR(item->m_State.v[0], 200.0, 1e-9);
}

// The fall is that of one step of 0.1 from rest, 627.84 * 0.1² / 4 = 1.5696. A single step over
// the whole 0.25 would have given 9.81.
TEST_F(ResponseTest, AFrameOfAQuarterSecondIsSimulatedAsATenth) {
    const double start = body->m_State.x[1];
    Sim().UpdateBodies(0.25);
    EXPECT_NEAR(start - body->m_State.x[1], 1.5696, 1e-9);
    EXPECT_EQ(Sim().m_Slots[SlotOf(body)].iLastResult, 1u);
    EXPECT_EQ(body->m_iNumSteps, 1u); // one step for a body that meets nothing
}

TEST_F(ResponseTest, NewBodiesSleepUntilPushedAndSleepingBodiesReturnToTheirObject) {
    ERigidBodyPhysics* other = Crate(D3DXVECTOR3(300, 500, 0), "other");
    EXPECT_FALSE(other->m_bActive);
    Sim().UpdateBodies(kFrame);
    // A sleeping body is left out of the motion: a frame passes and it has not fallen.
    EXPECT_DOUBLE_EQ(other->m_State.x[1], 500.0);

    // A script moved the world object 2 units: the impulse seats the body there first.
    const D3DXVECTOR3 moved(300, 502, 0);
    EEngine::SetObjectPosition(other->m_hObject, &moved, false);
    Wake(other);
    EXPECT_DOUBLE_EQ(other->m_State.x[1], 502.0);
    const D3DXVECTOR3 nudged(300, 502.5, 0);
    // The body must be asleep again, since the comparison with its object's place is made when a
    // sleeping body is woken.
    other->Deactivate();
    EEngine::SetObjectPosition(other->m_hObject, &nudged, false);
    Wake(other);
    EXPECT_DOUBLE_EQ(other->m_State.x[1], 502.0); // half a unit is not enough
}

// Ten bodies fill slots 0 to 9 in the order they were made. Removing number 3 leaves a gap that
// the next body takes, so the slot count stays at 10 and the other bodies keep their slot numbers.
TEST_F(ResponseTest, TablesRefuseAndReuseSlots) {
    ERigidBodyPhysics* bodies[10] = {body};
    for (int i = 1; i < 10; ++i) bodies[i] = Crate(D3DXVECTOR3(float(100 * i), 500, 0), "more");
    HOBJECT third = bodies[3]->m_hObject;
    Sim().RemovePhysics(third->pRigidBody);
    EXPECT_EQ(third->pRigidBody, nullptr);
    ERigidBodyPhysics* found = nullptr;
    EXPECT_FALSE(Sim().GetPhysics(third, &found)) << "a removed body is not found by its object";
    // Without its link the object's body is still found by searching the slots.
    HOBJECT fifth = bodies[5]->m_hObject;
    // The link is taken away for the one lookup and put back below, so that object and slot agree
    // again for the rest of the test.
    strRigidBodySlot* link = std::exchange(fifth->pRigidBody, nullptr);
    EXPECT_TRUE(Sim().GetPhysics(fifth, &found));
    EXPECT_EQ(found, bodies[5]);
    fifth->pRigidBody = link;
    ERigidBodyPhysics* again = Crate(D3DXVECTOR3(0, 900, 0), "again");
    EXPECT_EQ(SlotOf(again), 3u);
    EXPECT_EQ(Sim().m_iNumSlots, 10u);
}

} // namespace
