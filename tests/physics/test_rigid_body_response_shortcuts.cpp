// The quick paths of the collision response against the long way: the contact matrix built
// in columns and SSE2 lanes against the entry-by-entry definition, and the report's bodies
// looked up once against contacts answered one report at a time. Every comparison is bit
// for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "engine/ObjectRecord.h"
#include "physics/RigidBodyContactMatrix.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySolvers.h"

using namespace qvtest;
using rbmath::V3;

namespace {

// n_i . (n_j / M + (I^-1 (r_j x n_j)) x r_i) for one body, with the body's sign on n_j.
double ColumnTerm(const ERigidBodyPhysics* body, double sign, const strRigidBodyContact& ci, const strRigidBodyContact& cj,
            const V3& ni, const V3& nj) {
    const strRigidBodyState& s = body->m_State;
    const V3 n = sign > 0.0 ? nj : -nj;
    const V3 turn = rbmath::MatVec(s.Iinv, rbmath::Cross(V3(cj.p) - V3(s.x), n));
    return rbmath::Dot(ni, n / s.dMass + rbmath::Cross(turn, V3(ci.p) - V3(s.x)));
}

bool NamesHandle(const strRigidBodyContact& c, HOBJECT h) { return h && (c.hA == h || c.hB == h); }

// The matrix entry by entry, straight from its definition.
std::vector<double> MatrixTheLongWay(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                            const V3* normals) {
    const DWORD m = report.iNumContacts;
    std::vector<double> A(m * m);
    for (DWORD i = 0; i < m; ++i)
        for (DWORD j = 0; j < m; ++j) {
            const strRigidBodyContact &ci = report.Contacts[i], &cj = report.Contacts[j];
            double entry = 0.0;
            if (bodies[i].a && NamesHandle(cj, ci.hA)) entry += ColumnTerm(bodies[i].a, +1.0, ci, cj, normals[i], normals[j]);
            if (bodies[i].b && NamesHandle(cj, ci.hB)) entry -= ColumnTerm(bodies[i].b, -1.0, ci, cj, normals[i], normals[j]);
            A[i * m + j] = entry;
        }
    return A;
}

std::uint64_t BitsOf(double d) { return std::bit_cast<std::uint64_t>(d); }

// Each contact's kind, one contact against every earlier one: the kind of the first earlier
// contact alike in point, normal, handles and bodies (bit for bit), else the next new kind.
std::vector<DWORD> KindsTheLongWay(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                                   const V3* normals) {
    const auto alike = [&](DWORD i, DWORD k) {
        const strRigidBodyContact &ci = report.Contacts[i], &ck = report.Contacts[k];
        return std::memcmp(ci.p, ck.p, sizeof ci.p) == 0 && std::memcmp(&normals[i], &normals[k], sizeof(V3)) == 0 &&
               ci.hA == ck.hA && ci.hB == ck.hB && bodies[i].a == bodies[k].a && bodies[i].b == bodies[k].b;
    };
    std::vector<DWORD> kinds(report.iNumContacts);
    DWORD count = 0;
    for (DWORD i = 0; i < report.iNumContacts; ++i) {
        DWORD k = 0;
        while (k < i && !alike(i, k)) ++k;
        kinds[i] = k < i ? kinds[k] : count++;
    }
    return kinds;
}

// Two bodies and two handles of world meshes without a body, and a pattern of contacts
// that mixes them: body and world, body against body either way round, world against a
// body, and world against world (a row of zeros).
class ContactMatrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        const double q1[4] = {0, 0, 0, 1};
        const double q2[4] = {0.2, -0.4, 0.1, 0.9};
        const double e[3] = {32, 20, 12};
        for (int k = 0; k < 2; ++k) {
            body[k].m_Params.fMass = 8.0f + 4.0f * float(k);
            body[k].SetInertia(1, 8.0 + 4.0 * k, e, nullptr);
            const double p[3] = {10.0 * k, 100.0 + 3.0 * k, -5.0 * k};
            body[k].InitAt(p, k == 0 ? q1 : q2);
        }
    }

    HOBJECT Handle(int k) { return &records[k]; } // 0, 1: the bodies; 2, 3: world meshes

    ERigidBodyPhysics* BodyOf(int k) { return k < 2 ? &body[k] : nullptr; }

    // Contact k of the mixed pattern, at a point about the body it names first.
    void AddMixed(DWORD k) {
        static constexpr int kPairs[][2] = {{0, 2}, {1, 0}, {0, 1}, {2, 1}, {0, 3}, {2, 3}, {1, 2}, {3, 0}};
        const int* pair = kPairs[k % 8];
        strRigidBodyContact& c = Add(pair[0], pair[1]);
        const double u = double(k % 7) - 3.0, w = double(k % 5) - 2.0;
        const double p[3] = {4.0 * u + 1.0, 100.0 - 16.0 + w, 3.0 * w - u};
        const double n[3] = {0.1 * w, 1.0, 0.2 * u};
        std::memcpy(c.p, p, sizeof p);
        std::memcpy(c.n, n, sizeof n);
    }

    strRigidBodyContact& Add(int a, int b) {
        strRigidBodyContact& c = *report.Add();
        c = {};
        c.hA = Handle(a);
        c.hB = Handle(b);
        bodies[report.iNumContacts - 1] = {BodyOf(a), BodyOf(b)};
        return c;
    }

    void ExpectSameAsTheLongWay() {
        const DWORD m = report.iNumContacts;
        for (DWORD i = 0; i < m; ++i) normals[i] = rbmath::Unit(V3(report.Contacts[i].n));
        const std::vector<double> expected = MatrixTheLongWay(report, bodies, normals);
        const ContactMatrix matrix(report, bodies, normals);
        for (DWORD i = 0; i < m * m; ++i)
            ASSERT_EQ(BitsOf(Entry(matrix, i / m, i % m)), BitsOf(expected[i]))
                << "entry " << i / m << ", " << i % m << " of " << m;
        const DWORD u = matrix.Kinds();
        for (DWORD k = 0; k < u; ++k) ASSERT_EQ(matrix.KindOf(matrix.First(k)), k);
        const std::vector<DWORD> kinds = KindsTheLongWay(report, bodies, normals);
        for (DWORD i = 0; i < m; ++i) ASSERT_EQ(matrix.KindOf(i), kinds[i]) << "contact " << i << " of " << m;
    }

    // Entry (i, j) of the whole matrix, read through the contacts' kinds.
    static double Entry(const ContactMatrix& matrix, DWORD i, DWORD j) {
        const DWORD* kinds = matrix.KindsOfContacts();
        return matrix.OfKinds()[kinds[i] * matrix.Kinds() + kinds[j]];
    }

    EObjectRecord records[4];
    ERigidBodyPhysics body[2];
    strRigidBodyContactReport report{};
    strContactBodies bodies[RIGID_BODY_MAX_CONTACTS];
    V3 normals[RIGID_BODY_MAX_CONTACTS];
};

TEST_F(ContactMatrixTest, MixedReportsOfEverySizeMatchTheLongWay) {
    for (DWORD m : {1u, 2u, 3u, 8u, 13u, 48u, 99u, 100u}) {
        SCOPED_TRACE(m);
        report.iNumContacts = 0;
        for (DWORD k = 0; k < m; ++k) AddMixed(k);
        ExpectSameAsTheLongWay();
    }
}

TEST_F(ContactMatrixTest, OneBodyOnTheWorldMatchesTheLongWay) {
    // The usual report: every contact names the stepping body and a world mesh.
    for (DWORD k = 0; k < 12; ++k) {
        strRigidBodyContact& c = Add(0, 2);
        const double p[3] = {double(k % 2) * 32.0 - 16.0, 84.0, double(k % 3) * 16.0 - 16.0};
        const double n[3] = {0.0, 1.0, k % 4 == 0 ? 0.01 : 0.0};
        std::memcpy(c.p, p, sizeof p);
        std::memcpy(c.n, n, sizeof n);
    }
    ExpectSameAsTheLongWay();
}

TEST_F(ContactMatrixTest, RepeatedContactsMatchTheLongWay) {
    // A body on a world mesh meets each point through several triangles: the same contact
    // comes again, in another order. Contacts at the same point differing in the normal,
    // in the handle they name or in the body behind it are not repeats.
    struct Placed {
        int a, b, at; // the handles named and which of the points and normals
    };
    struct Case {
        const char* name;
        std::vector<Placed> contacts;
        DWORD kinds;
    };
    const Case cases[] = {
        {"each thrice, shuffled",
         {{0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {0, 2, 3}, {0, 2, 0}, {0, 2, 2}, {0, 2, 3}, {0, 2, 1}, {0, 2, 0},
          {0, 2, 2}, {0, 2, 1}, {0, 2, 3}},
         4},
        {"same point, other normal", {{0, 2, 0}, {0, 2, 4}, {0, 2, 0}, {0, 2, 4}, {0, 2, 1}}, 3},
        {"same point, other handles", {{0, 2, 0}, {0, 1, 0}, {0, 3, 0}, {1, 2, 0}, {0, 1, 0}, {0, 2, 0}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report.iNumContacts = 0;
        for (const Placed& placed : c.contacts) {
            strRigidBodyContact& contact = Add(placed.a, placed.b);
            const int k = placed.at % 4;
            const double p[3] = {double(k % 2) * 32.0 - 16.0, 84.0, double(k / 2) * 16.0 - 8.0};
            const double n[3] = {placed.at == 4 ? 0.02 : 0.0, 1.0, double(k) * 0.01};
            std::memcpy(contact.p, p, sizeof p);
            std::memcpy(contact.n, n, sizeof n);
        }
        ExpectSameAsTheLongWay();
        EXPECT_EQ(ContactMatrix(report, bodies, normals).Kinds(), c.kinds);
    }
    // Alike but for the body behind a handle, or for the handle before a body.
    for (int other = 0; other < 2; ++other) {
        report.iNumContacts = 0;
        for (int k = 0; k < 3; ++k) {
            strRigidBodyContact& contact = Add(0, 2);
            contact.p[1] = 84.0;
            contact.n[1] = 1.0;
        }
        if (other == 0)
            bodies[1].a = &body[1];
        else
            report.Contacts[1].hA = Handle(1);
        ExpectSameAsTheLongWay();
    }
}

TEST_F(ContactMatrixTest, ATermOfMinusZeroGivesAnEntryOfPlusZero) {
    // Upright body: contact 0 at its centre with normal (-0, 1, -0), contact 1 five units
    // above it with normal (1, -0, 0). The term of (0, 1) is -0; the entry is +0 + -0.
    strRigidBodyContact& c0 = Add(0, 2);
    std::memcpy(c0.p, body[0].m_State.x, sizeof c0.p);
    const double n0[3] = {-0.0, 1.0, -0.0};
    std::memcpy(c0.n, n0, sizeof n0);
    strRigidBodyContact& c1 = Add(0, 2);
    std::memcpy(c1.p, body[0].m_State.x, sizeof c1.p);
    c1.p[1] += 5.0;
    const double n1[3] = {1.0, -0.0, 0.0};
    std::memcpy(c1.n, n1, sizeof n1);
    const V3 u0 = rbmath::Unit(V3(c0.n)), u1 = rbmath::Unit(V3(c1.n));
    const double term = ColumnTerm(&body[0], +1.0, c0, c1, u0, u1);
    ASSERT_EQ(term, 0.0);
    ASSERT_TRUE(std::signbit(term)) << "the fixture must reach a term of -0";
    ExpectSameAsTheLongWay();
    EXPECT_FALSE(std::signbit(Entry(ContactMatrix(report, bodies, normals), 0, 1)));
}

// Matrices read from those kept against the matrix built afresh, as one thing a matrix reads
// changes at a time between reports of two bodies on world meshes. Each report comes thrice:
// the first finds its body moved or its contacts changed, the second keeps its matrix, and
// the third reads it from there.
TEST_F(ContactMatrixTest, KeptMatricesFollowEachChangeOfWhatTheyRead) {
    static constexpr int kPairs[][2] = {{0, 2}, {0, 3}, {1, 2}, {0, 2}};
    for (DWORD k = 0; k < 9; ++k) {
        strRigidBodyContact& c = Add(kPairs[k % 4][0], kPairs[k % 4][1]);
        const double u = double(k % 3) - 1.0; // the points come again: contacts of one kind
        const double p[3] = {16.0 * u, 84.0 + double(k % 4 == 2), 8.0 * u - 4.0}, n[3] = {0.05 * u, 1.0, 0.0};
        std::memcpy(c.p, p, sizeof p);
        std::memcpy(c.n, n, sizeof n);
    }
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"a point", [&] { report.Contacts[4].p[2] += 1.0; }},
        {"a normal", [&] { report.Contacts[5].n[0] += 0.01; }},
        {"a handle", [&] { report.Contacts[6].hB = Handle(3); }},
        {"the body behind a handle", [&] { bodies[7].a = &body[1]; }},
        {"the first body's place", [&] { body[0].m_State.x[1] += 0.5; }},
        {"the other body's place", [&] { body[1].m_State.x[0] -= 1.0; }},
        {"the other body's mass", [&] { body[1].m_State.dMass *= 2.0; }},
        {"the other body's inertia", [&] { body[1].m_State.Iinv[0][2] += 0.001; }},
        {"a contact fewer", [&] { --report.iNumContacts; }},
    };
    auto kept = std::make_unique<KeptContactMatrices>(); // megabytes: not on the stack
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const DWORD m = report.iNumContacts;
        for (DWORD i = 0; i < m; ++i) normals[i] = rbmath::Unit(V3(report.Contacts[i].n));
        const ContactMatrix built(report, bodies, normals);
        for (int time = 0; time < 3; ++time) {
            const ContactMatrix read(report, bodies, normals, *kept);
            ASSERT_EQ(read.Kinds(), built.Kinds()) << time;
            for (DWORD i = 0; i < m; ++i) ASSERT_EQ(read.KindOf(i), built.KindOf(i)) << time;
            for (DWORD k = 0; k < built.Kinds(); ++k) ASSERT_EQ(read.First(k), built.First(k)) << time;
            for (DWORD i = 0; i < m * m; ++i)
                ASSERT_EQ(BitsOf(Entry(read, i / m, i % m)), BitsOf(Entry(built, i / m, i % m))) << time;
        }
    }
}

TEST(KeptContactMatrices, EachBodyOfAPileFindsItsOwnPlaceAgain) {
    // Places are chosen by address alone (never read through): 200 bodies spaced as an
    // allocator might lay them out, asked for in turn as a pile's steps do.
    constexpr DWORD kBodies = 200;
    const auto body = [](DWORD k) {
        return reinterpret_cast<const ERigidBodyPhysics*>(std::uintptr_t(0x7f3a10000000) + k * 0x2c40);
    };
    auto kept = std::make_unique<KeptContactMatrices>();
    for (DWORD k = 0; k < kBodies; ++k) kept->Of(body(k)).key.body = body(k);
    for (int time = 0; time < 3; ++time)
        for (DWORD k = 0; k < kBodies; ++k) EXPECT_EQ(kept->Of(body(k)).key.body, body(k)) << k << " time " << time;
}

// Reports answered whole against the same contacts answered one report at a time (where
// each report names one or two handles): two crates, and more world meshes than the
// lookup keeps, named either way round.
class ResponseLookupTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        EmptyWorld();
        crates[0] = Crate(D3DXVECTOR3(0, 500, 0), "crate0");
        crates[1] = Crate(D3DXVECTOR3(40, 500, 0), "crate1");
        ASSERT_TRUE(crates[0] && crates[1]);
        for (ERigidBodyPhysics* crate : crates) Wake(crate);
        SetVelocity(crates[0], 3, -60, 1);
        SetVelocity(crates[1], -20, -5, 0);
        crates[1]->m_State.L[2] = 900.0;
        ERigidBodyPhysics::SetNewState(&crates[1]->m_State);
        for (int k = 0; k < 10; ++k) walls[k] = Place(kCrateFile, D3DXVECTOR3(200.0f + 40.0f * float(k), 0, 0), "wall");
        for (int k = 0; k < 24; ++k) {
            strRigidBodyContact& c = *contacts.Add();
            c = {};
            const int crate = k % 2, wall = k % 10;
            const bool pair = k % 5 == 4; // crate against crate
            c.hA = k % 7 == 6 ? walls[wall] : crates[crate]->m_hConstructionObj;
            c.hB = pair ? crates[1 - crate]->m_hConstructionObj : walls[wall];
            const V3 at = V3(crates[crate]->m_State.x) + V3(double(k % 3) * 16.0 - 16.0, -16.0, double(k % 4) * 8.0 - 12.0);
            at.Store(c.p);
            const double n[3] = {0.05 * double(k % 3), k % 7 == 6 ? -1.0 : 1.0, 0.0};
            std::memcpy(c.n, n, sizeof n);
        }
        for (int k = 0; k < 2; ++k) start[k] = crates[k]->m_State;
    }

    void Restart() {
        for (int k = 0; k < 2; ++k) crates[k]->SetState(&start[k], false);
    }

    static void ExpectSameContacts(const strRigidBodyContactReport& x, const strRigidBodyContactReport& y) {
        ASSERT_EQ(x.iNumContacts, y.iNumContacts);
        for (DWORD i = 0; i < x.iNumContacts; ++i)
            EXPECT_EQ(std::memcmp(&x.Contacts[i], &y.Contacts[i], sizeof x.Contacts[i]), 0) << "contact " << i;
    }

    void ExpectSameStates(const strRigidBodyState (&states)[2]) {
        for (int k = 0; k < 2; ++k) {
            const strRigidBodyState& s = crates[k]->m_State;
            EXPECT_EQ(std::memcmp(&s, &states[k], sizeof s), 0) << "crate " << k;
        }
    }

    ERigidBodyPhysics* crates[2] = {};
    HOBJECT walls[10] = {};
    strRigidBodyContactReport contacts{};
    strRigidBodyState start[2];
};

TEST_F(ResponseLookupTest, ClassificationMatchesOneContactAtATime) {
    // Repeats of earlier contacts, and near-repeats: another body behind the second
    // handle, another normal, another point right after a contact with the same first
    // handle and no body behind the second.
    for (DWORD k : {0u, 3u, 0u, 1u, 2u, 0u, 4u}) *contacts.Add() = contacts.Contacts[k];
    contacts.Contacts[27].hB = crates[0]->m_hConstructionObj;
    contacts.Contacts[28].n[0] += 0.25;
    contacts.Contacts[30].p[0] += 1.0;
    strRigidBodyContactReport whole = contacts;
    Sim().ClassifyContacts(&whole, 0);
    const strRigidBodyContactReport kept = Sim().m_CollisionRaport;
    ASSERT_GT(kept.iNumContacts, 2u);
    strRigidBodyContactReport one{}, keptOneByOne{};
    for (DWORD i = 0; i < contacts.iNumContacts; ++i) {
        one.iNumContacts = 1;
        one.Contacts[0] = contacts.Contacts[i];
        Sim().ClassifyContacts(&one, 0);
        EXPECT_EQ(std::memcmp(&one.Contacts[0], &whole.Contacts[i], sizeof one.Contacts[0]), 0) << "contact " << i;
        for (DWORD k = 0; k < Sim().m_CollisionRaport.iNumContacts; ++k)
            *keptOneByOne.Add() = Sim().m_CollisionRaport.Contacts[k];
    }
    ExpectSameContacts(kept, keptOneByOne);
}

TEST_F(ResponseLookupTest, ImpulsesMatchOneContactAtATime) {
    Sim().ClassifyContacts(&contacts, 0);
    const strRigidBodyContactReport collisions = Sim().m_CollisionRaport;
    ASSERT_GT(collisions.iNumContacts, 2u);
    Sim().ResolveCollisions();
    const strRigidBodyState whole[2] = {crates[0]->m_State, crates[1]->m_State};
    ASSERT_NE(std::memcmp(&whole[0], &start[0], sizeof whole[0]), 0);
    ASSERT_NE(std::memcmp(&whole[1], &start[1], sizeof whole[1]), 0);
    Restart();
    for (DWORD i = 0; i < collisions.iNumContacts; ++i) {
        Sim().m_CollisionRaport.iNumContacts = 1;
        Sim().m_CollisionRaport.Contacts[0] = collisions.Contacts[i];
        Sim().ResolveCollisions();
    }
    ExpectSameStates(whole);
}

TEST_F(ResponseLookupTest, ZeroForcesPushAsTheLongWay) {
    // The solver answers crate 1 first, with a zero force: its velocity, made to disagree
    // with its momentum, is derived again. Crate 0 is pushed keeping its momentum of -0
    // along z, then answered with a zero force, whose +0 makes that component +0.
    SetVelocity(crates[0], 3, -60, -0.0);
    crates[1]->m_State.v[0] += 1.0;
    strRigidBodyContactReport& report = Sim().m_CollisionRaport;
    report.iNumContacts = 0;
    auto add = [&](int crate, const V3& n) {
        strRigidBodyContact& c = *report.Add();
        c = {};
        c.hA = crates[crate]->m_hConstructionObj;
        c.hB = walls[crate];
        (V3(crates[crate]->m_State.x) + V3(0, -16, 0)).Store(c.p);
        n.Store(c.n);
    };
    add(1, rbmath::Unit(BodyPointVelocity(crates[1], V3(crates[1]->m_State.x) + V3(0, -16, 0))));
    add(0, V3(0, 1, -0.0));
    add(0, V3(1, 0, 0));
    ASSERT_TRUE(Sim().ResolveCollisionsQP());
    ASSERT_EQ(RigidBodyQP.m_f[0], 0.0);
    ASSERT_GT(RigidBodyQP.m_f[1], 0.0);
    ASSERT_EQ(RigidBodyQP.m_f[2], 0.0);
    const strRigidBodyState &s0 = crates[0]->m_State, &s1 = crates[1]->m_State;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(BitsOf(s1.v[k]), BitsOf(s1.P[k] / s1.dMass)) << k;
    EXPECT_EQ(BitsOf(s0.P[2]), BitsOf(0.0));
    EXPECT_EQ(BitsOf(s0.v[2]), BitsOf(0.0));
}

TEST_F(ResponseLookupTest, ZeroForceWithATangentOfNaNPushesAfterAContactOfItsKind) {
    // Crate 0 moves off the wall fast (friction applies) at one point met through three
    // triangles: every force is zero. The first contact pushes the crate by zero, the second
    // then leaves it alone; the third, alike but for its tangent of NaN, pushes NaN into it.
    strRigidBodyContactReport& report = Sim().m_CollisionRaport;
    report.iNumContacts = 0;
    for (double tangentX : {1.0, 1.0, std::numeric_limits<double>::quiet_NaN()}) {
        strRigidBodyContact& c = *report.Add();
        c = {};
        c.hA = crates[0]->m_hConstructionObj;
        c.hB = walls[0];
        (V3(crates[0]->m_State.x) + V3(16, -16, 16)).Store(c.p);
        rbmath::Unit(V3(crates[0]->m_State.v)).Store(c.n);
        c.tangent[0] = tangentX;
    }
    ASSERT_TRUE(Sim().ResolveCollisionsQP());
    for (DWORD i = 0; i < report.iNumContacts; ++i) ASSERT_EQ(BitsOf(RigidBodyQP.m_f[i]), BitsOf(0.0));
    EXPECT_TRUE(std::isnan(crates[0]->m_State.P[0]));
}

TEST_F(ResponseLookupTest, ReportsAreSolvedAsTheWholeMatrix) {
    // Crate 0 meets the wall at two points, each through two triangles. Moving off the
    // wall it gets no force, unless a skewed inverse inertia makes the matrix refused; only a
    // contact approaching the wall gets a force, and none when the matrix is refused.
    const V3 off = rbmath::Unit(V3(crates[0]->m_State.v));
    struct Case {
        const char* name;
        std::vector<int> contacts; // 0 and 1: the two points moving off; 2: approaching
        bool skewed, solved;
    };
    const Case cases[] = {
        {"moving off", {0, 1, 0, 1}, false, true},
        {"moving off, matrix refused", {0, 1, 1, 0}, true, false},
        {"one approaching", {0, 1, 0, 2}, false, true},
        {"one approaching, matrix refused", {0, 1, 0, 2}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.skewed) crates[0]->m_State.Iinv[0][1] += 1.0;
        strRigidBodyContactReport& report = Sim().m_CollisionRaport;
        report.iNumContacts = 0;
        for (int k : c.contacts) {
            strRigidBodyContact& contact = *report.Add();
            contact = {};
            contact.hA = crates[0]->m_hConstructionObj;
            contact.hB = walls[0];
            (V3(crates[0]->m_State.x) + V3(k == 1 ? -16 : 16, -16, 16)).Store(contact.p);
            (k == 2 ? -off : off).Store(contact.n);
        }
        EXPECT_EQ(Sim().ResolveCollisionsQP(), c.solved);
        for (DWORD i = 0; i < report.iNumContacts; ++i)
            EXPECT_EQ(RigidBodyQP.m_f[i] != 0.0, c.solved && c.contacts[i] == 2) << i;
    }
}

TEST_F(ResponseLookupTest, RepeatedContactsGetTheForcesOfTheWholeProblem) {
    // Crate 0, falling and spinning, meets the wall at three points, each through two
    // triangles, in a shuffled order: the solver's forces are those for the matrix and the
    // b (restitution times the relative normal velocity) worked out contact by contact.
    crates[0]->m_State.L[0] = 900.0;
    crates[0]->m_State.L[2] = -500.0;
    ERigidBodyPhysics::SetNewState(&crates[0]->m_State);
    strRigidBodyContactReport& report = Sim().m_CollisionRaport;
    report.iNumContacts = 0;
    for (int k : {0, 0, 1, 2, 2, 1}) {
        strRigidBodyContact& c = *report.Add();
        c = {};
        c.hA = crates[0]->m_hConstructionObj;
        c.hB = walls[0];
        (V3(crates[0]->m_State.x) + V3(k == 1 ? -16 : 16, -16, k == 2 ? -16 : 16)).Store(c.p);
        c.n[1] = 1.0;
    }
    const DWORD m = report.iNumContacts;
    strContactBodies bodies[6];
    V3 normals[6];
    double b[6];
    for (DWORD i = 0; i < m; ++i) {
        const strRigidBodyContact& c = report.Contacts[i];
        Sim().GetPhysics(c.hA, &bodies[i].a);
        normals[i] = V3(c.n);
        b[i] = 1.41 * rbmath::Dot(normals[i], BodyPointVelocity(bodies[i].a, V3(c.p)));
    }
    ASSERT_LT(b[0], 0.0);
    ASSERT_NE(b[0], b[2]);
    ASSERT_NE(b[2], b[3]);
    std::vector<double> A = MatrixTheLongWay(report, bodies, normals);
    const bool solved = RigidBodyQP.ComputeForces(m, A.data(), b, 1);
    const std::vector<double> forces(RigidBodyQP.m_f, RigidBodyQP.m_f + m);
    EXPECT_EQ(Sim().ResolveCollisionsQP(), solved);
    for (DWORD i = 0; i < m; ++i) EXPECT_EQ(BitsOf(RigidBodyQP.m_f[i]), BitsOf(forces[i])) << "contact " << i;
}

// Reports of a crate against a world mesh alone, in a table of states: each is answered twice
// by crate 0, right after the case before it, as the solver's answer kept for the crate may
// serve; crate 1, set to the same state, answers it once against a mesh of its own, which no
// kept answer can serve. Both must leave the crate, the forces, the return value and the
// console alike. A case changes one thing the answer reads from a case before it.
TEST_F(ResponseLookupTest, KeptAnswersMatchAnswersWorkedOut) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // At rest, as a crate on the ground: no velocity, momenta of +0.
    strRigidBodyState rest = crates[0]->m_State;
    for (double* v : {rest.P, rest.L, rest.v, rest.omega}) std::fill(v, v + 3, 0.0);
    const auto moving = [](strRigidBodyState& s, int axis, double speed) {
        s.v[axis] = speed;
        s.P[axis] = speed * s.dMass;
    };
    struct Case {
        const char* name;
        std::function<void(strRigidBodyState&, strRigidBodyContactReport&)> change;
        double awakeTime = 0.0;
        bool grenade = false;
    };
    const auto slidingFast = [&](strRigidBodyState& s, strRigidBodyContactReport&) { moving(s, 0, 40.0); };
    // Turning about x, every contact on the near side (z below the crate's centre) moving up.
    const auto spinningOffTheNearSide = [&](strRigidBodyState& s, strRigidBodyContactReport& r) {
        s.omega[0] = 0.5;
        for (DWORD i = 0; i < r.iNumContacts; ++i) r.Contacts[i].p[2] = rest.x[2] - 16.0;
    };
    const Case cases[] = {
        {"at rest", [](auto&, auto&) {}},
        {"at rest, inertia skewed: matrix refused", [](auto& s, auto&) { s.Iinv[0][2] += 1.0; }},
        {"at rest, awake for long", [](auto&, auto&) {}, 6.0},
        {"spinning into the far side", [](auto& s, auto&) { s.omega[0] = 0.5; }},
        {"velocity not derived from the momentum", [](auto& s, auto&) { s.v[0] = 0.25; }},
        {"approaching, velocity alone", [](auto& s, auto&) { s.v[1] = -3.0; }},
        {"at rest, a momentum of -0", [](auto& s, auto&) { s.P[2] = -0.0; }},
        {"moving off", [&](auto& s, auto&) { moving(s, 1, 3.0); }},
        {"moving off, twice the mass", [&](auto& s, auto&) {
             moving(s, 1, 3.0);
             s.dMass *= 2.0;
         }},
        {"moving off, grenade", [&](auto& s, auto&) { moving(s, 1, 3.0); }, 0.0, true},
        {"approaching", [&](auto& s, auto&) { moving(s, 1, -3.0); }},
        {"a b of -0", [&](auto& s, auto&) { moving(s, 1, -0.0); }},
        {"velocity of NaN", [](auto& s, auto&) { s.v[1] = nan; }},
        {"sliding fast", slidingFast},
        {"sliding fast, a tangent of NaN", [&](auto& s, auto& r) {
             slidingFast(s, r);
             r.Contacts[2].tangent[1] = nan;
         }},
        {"sliding fast", slidingFast},
        {"sliding fast, a normal tilted against it", [&](auto& s, auto& r) {
             slidingFast(s, r);
             r.Contacts[3].n[0] = -0.1;
         }},
        {"spinning off the near side", spinningOffTheNearSide},
        {"spinning, a point moved to the far side", [&](auto& s, auto& r) {
             spinningOffTheNearSide(s, r);
             r.Contacts[1].p[2] += 32.0;
         }},
        {"spinning off the near side", spinningOffTheNearSide},
        {"spinning, the crate moved past the points", [&](auto& s, auto& r) {
             spinningOffTheNearSide(s, r);
             s.x[2] -= 32.0;
         }},
    };
    struct Outcome {
        bool solved;
        strRigidBodyState state;
        double awakeTime;
        std::vector<std::uint64_t> forces;
        std::size_t errors;
    };
    const auto errors = [&] {
        const std::string log = tree.Read("!console.txt");
        std::size_t count = 0;
        for (std::size_t at = log.find("NOT PSD"); at != std::string::npos; at = log.find("NOT PSD", at + 1)) ++count;
        return count;
    };
    const auto answer = [&](ERigidBodyPhysics* crate, HOBJECT mesh, const Case& c) {
        crate->m_State = rest;
        crate->m_Params.bGrenade = c.grenade;
        crate->m_dAwakeTime = c.awakeTime;
        strRigidBodyContactReport& report = Sim().m_CollisionRaport;
        report.iNumContacts = 0;
        for (int corner : {0, 1, 2, 3, 1}) { // the last again: a contact of an earlier one's kind
            strRigidBodyContact& contact = *report.Add();
            contact = {};
            contact.hA = crate->m_hConstructionObj;
            contact.hB = mesh;
            (V3(rest.x) + V3(corner % 2 ? 16 : -16, -16, corner / 2 ? 16 : -16)).Store(contact.p);
            contact.n[1] = 1.0;
            contact.tangent[0] = 1.0;
        }
        c.change(crate->m_State, report);
        const std::size_t before = errors();
        Outcome outcome{Sim().ResolveCollisionsQP(), crate->m_State, crate->m_dAwakeTime, {}, 0};
        for (DWORD i = 0; i < report.iNumContacts; ++i) outcome.forces.push_back(BitsOf(RigidBodyQP.m_f[i]));
        outcome.errors = errors() - before;
        return outcome;
    };
    int kept = 0, refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome expected = answer(crates[1], Place(kCrateFile, D3DXVECTOR3(-400, 0, 0), "own mesh"), c);
        kept += expected.solved && std::all_of(expected.forces.begin(), expected.forces.end(),
                                               [](std::uint64_t f) { return f == 0; });
        refused += expected.errors > 0;
        for (int time = 0; time < 2; ++time) {
            const Outcome outcome = answer(crates[0], walls[0], c);
            EXPECT_EQ(outcome.solved, expected.solved) << time;
            EXPECT_EQ(std::memcmp(&outcome.state, &expected.state, sizeof outcome.state), 0) << time;
            EXPECT_EQ(outcome.awakeTime, expected.awakeTime) << time;
            EXPECT_EQ(outcome.forces, expected.forces) << time;
            EXPECT_EQ(outcome.errors, expected.errors) << time;
        }
    }
    EXPECT_GT(kept, 12) << "most cases drive no contact";
    EXPECT_EQ(refused, 1);
}

// The contact solver's admission test with its finiteness found in the same pass, against
// both looked at in full: every entry against its mirror, then every entry for infinity or NaN.
TEST(ContactSolverAdmission, OnePassMatchesTheFullScans) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        DWORD n;
        double A[9];
    } cases[] = {
        {"symmetric", 3, {2, 1, 0, 1, 2, -0.0, 0, 0.0, 2}},
        {"one by one", 1, {4}},
        {"asymmetric within 0.01", 2, {1, 0.5, 0.505, 1}},
        {"asymmetric beyond 0.01", 2, {1, 0.5, 0.52, 1}},
        {"negative diagonal", 2, {1, 0, 0, -1e-300}},
        {"infinite diagonal", 3, {1, 0, 0, 0, inf, 0, 0, 0, 1}},
        {"NaN diagonal", 2, {nan, 0, 0, 1}},
        {"infinite pair", 3, {1, 0, inf, 0, 1, 0, inf, 0, 1}},
        {"opposite infinities", 2, {1, inf, -inf, 1}},
        {"infinity against a number", 2, {1, inf, 3, 1}},
        {"NaN against a number", 3, {1, 0, 0, 0, 1, nan, 0, 2, 1}},
        {"NaN pair", 2, {1, nan, nan, 1}},
        {"difference overflows", 2, {1, 1e308, -1e308, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool symmetric = true, nonNegative = true, finite = true;
        for (DWORD i = 0; i < c.n; ++i) {
            nonNegative = nonNegative && !(c.A[i * c.n + i] < 0.0);
            for (DWORD j = 0; j < c.n; ++j) {
                symmetric = symmetric && !(std::fabs(c.A[i * c.n + j] - c.A[j * c.n + i]) > 0.01);
                finite = finite && std::isfinite(c.A[i * c.n + j]);
            }
        }
        ERigidBodyQP qp;
        qp.m_iKinds = c.n;
        qp.m_pA = c.A;
        bool admittedFinite = !finite;
        const bool admitted = qp.Admit(&admittedFinite);
        EXPECT_EQ(admitted, symmetric && nonNegative);
        EXPECT_EQ(qp.IsPSD(), admitted);
        if (admitted) {
            EXPECT_EQ(admittedFinite, finite);
        }
    }
}

// A free step keeps the integrated state without setting it up again when its quaternion
// has length exactly 1; set up again, the state must come out the same, bit for bit, and a
// quaternion of another length must still be set up again.
TEST_F(ResponseLookupTest, FreeStepMatchesTheStateSetUpAgain) {
    ERigidBodyPhysics* body = crates[1];
    int unitLength = 0, otherLength = 0;
    for (int step = 0; step < 60; ++step) {
        strRigidBodyState& s = body->m_State;
        s.L[0] = 700.0 + 37.0 * step;
        s.L[1] = -300.0 + 11.0 * step;
        ERigidBodyPhysics::SetNewState(&s);
        const strRigidBodyState start = s;
        const double h = kFrame * (1.0 + 0.01 * step);
        strRigidBodyState expected;
        body->Integrate(0.0, h, &expected, false);
        (ERigidBodyPhysics::QuaternionLength(expected) == 1.0 ? unitLength : otherLength)++;
        ERigidBodyPhysics::SetNewState(&expected);
        double advanced = 0.0;
        ASSERT_EQ(Sim().StepBody(SlotOf(body), 0.0, h, &advanced), 1u);
        EXPECT_EQ(std::memcmp(&body->m_State, &expected, sizeof expected), 0) << "step " << step;
        body->SetState(&start, false);
    }
    EXPECT_GT(unitLength, 0);
    EXPECT_GT(otherLength, 0);
}

} // namespace
