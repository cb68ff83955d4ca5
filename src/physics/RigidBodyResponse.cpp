// Collision response of the rigid-body simulation: contacts classified by their relative
// normal velocity, colliding ones answered with impulses carrying restitution and a
// little friction (one at a time, or together through the contact solver), the kinetic
// energy kept from growing, and the body nudged out along the contact normals.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "physics/RigidBodyContactMatrix.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodySolvers.h"
#include "platform/win/random.h"

using rbmath::V3;

namespace {

constexpr double kRestitution = 1.41;
constexpr double kGrenadeRestitution = 1.1;
constexpr double kSlowSeparation = 10.0;
constexpr double kFrictionSpeed = 30.0;
constexpr double kFriction = 0.14;

// The bodies of the handles of one report, each handle looked up once: a report names few
// handles (mostly the stepping body and world meshes without a body), and no body comes or
// goes while it is answered. Contacts mostly come in runs with the same handles, whose
// bodies are those of the run's first.
class BodyLookup {
public:
    strContactBodies Of(const strRigidBodyContact& c) {
        if (!lastKnown_ || c.hA != lastA_ || c.hB != lastB_) {
            last_ = {Find(c.hA), Find(c.hB)};
            lastA_ = c.hA;
            lastB_ = c.hB;
            lastKnown_ = true;
        }
        return last_;
    }

private:
    ERigidBodyPhysics* Find(HOBJECT h) {
        for (DWORD k = 0; k < count_; ++k)
            if (handles_[k] == h) return bodies_[k];
        ERigidBodyPhysics* body = nullptr;
        RigidBodySimulation.GetPhysics(h, &body);
        if (count_ < kKept) {
            handles_[count_] = h;
            bodies_[count_++] = body;
        }
        return body;
    }

    strContactBodies last_;
    HOBJECT lastA_ = nullptr, lastB_ = nullptr;
    bool lastKnown_ = false;
    static constexpr DWORD kKept = 8;
    // The first count_ of each are set: a lookup made for each report starts with nothing to clear.
    HOBJECT handles_[kKept];
    ERigidBodyPhysics* bodies_[kKept];
    DWORD count_ = 0;
};

bool IsGrenade(const strContactBodies& bodies) {
    return (bodies.a && bodies.a->m_Params.bGrenade) || (bodies.b && bodies.b->m_Params.bGrenade);
}

// n . ((Iinv (r x n)) x r) and 1/m of one body; zero without a body.
double ResponseTerm(const ERigidBodyPhysics* body, const V3& r, const V3& n) {
    if (!body) return 0.0;
    const strRigidBodyState& s = body->m_State;
    return 1.0 / s.dMass + rbmath::Dot(n, rbmath::Cross(rbmath::MatVec(s.Iinv, rbmath::Cross(r, n)), r));
}

// P += sign J, L += sign r x J, velocities derived again, the body kept awake.
void PushBody(ERigidBodyPhysics* body, const V3& p, const V3& J, double sign) {
    if (!body) return;
    strRigidBodyState& s = body->m_State;
    const V3 r = p - V3(s.x);
    (V3(s.P) + sign * J).Store(s.P);
    (V3(s.L) + sign * rbmath::Cross(r, J)).Store(s.L);
    (V3(s.P) / s.dMass).Store(s.v);
    rbmath::MatVec(s.Iinv, V3(s.L)).Store(s.omega);
    body->KeepAwake();
}

// The impulse of magnitude j along n at the contact, less friction at fast contact points.
void ApplyCollisionImpulse(const strRigidBodyContact& c, const strContactBodies& bodies, double j, const V3& n) {
    const V3 p(c.p);
    const V3 vpa = BodyPointVelocity(bodies.a, p), vpb = BodyPointVelocity(bodies.b, p);
    const V3 friction = kFriction * j * V3(c.tangent);
    if (bodies.a) PushBody(bodies.a, p, rbmath::Length(vpa) > kFrictionSpeed ? j * n - friction : j * n, 1.0);
    if (bodies.b) PushBody(bodies.b, p, rbmath::Length(vpb) > kFrictionSpeed ? j * n - friction : j * n, -1.0);
}

// The bodies pushed so far in one answer of the contact solver. PushBody leaves a body's
// velocities derived from its momenta and the body awake, so a zero impulse changes such a
// body not at all when it adds only zeros to P and L: the contact's normal, tangent and arm
// are finite (J and r x J are then zeros of either sign) and no component of P or L is -0
// (+0 added to it gives +0) or NaN. Only pushes change P and L here, and each push is
// noted: whether a body's momenta take zeros is found once per push, not once per contact.
// Contacts of one kind share normal, bodies and point: one with the tangent of the contact of
// its kind last asked about, and no push since, gets that one's answer.
class PushedBodies {
public:
    explicit PushedBodies(DWORD kinds) {
        for (DWORD k = 0; k < kinds; ++k) answers_[k].contact = nullptr;
    }

    void Add(const strContactBodies& bodies) {
        ++pushes_;
        for (const ERigidBodyPhysics* body : {bodies.a, bodies.b}) {
            if (!body) continue;
            const DWORD k = IndexOf(body);
            if (k == count_) bodies_[count_++] = body;
            takesZeros_[k] = MomentaTakeZeros(body->m_State);
        }
    }

    bool ZeroImpulseKeeps(const strRigidBodyContact& c, const strContactBodies& bodies, const V3& n, DWORD kind) {
        Answer& last = answers_[kind];
        const bool asked = last.contact && last.pushes == pushes_ &&
                           std::memcmp(last.contact->tangent, c.tangent, sizeof c.tangent) == 0;
        if (!asked) last = {&c, pushes_, Keeps(c, bodies, n)};
        return last.keeps;
    }

private:
    struct Answer {
        const strRigidBodyContact* contact;
        DWORD pushes;
        bool keeps;
    };

    bool Keeps(const strRigidBodyContact& c, const strContactBodies& bodies, const V3& n) const {
        if (!bodies.a && !bodies.b) return true;
        for (double x : {n.x, n.y, n.z, c.tangent[0], c.tangent[1], c.tangent[2]})
            if (!std::isfinite(x)) return false;
        return Keeps(bodies.a, c) && Keeps(bodies.b, c);
    }

    DWORD IndexOf(const ERigidBodyPhysics* body) const {
        return static_cast<DWORD>(std::find(bodies_, bodies_ + count_, body) - bodies_);
    }

    bool Keeps(const ERigidBodyPhysics* body, const strRigidBodyContact& c) const {
        if (!body) return true;
        const DWORD k = IndexOf(body);
        if (k == count_ || !takesZeros_[k]) return false;
        const V3 r = V3(c.p) - V3(body->m_State.x);
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z);
    }

    static bool MomentaTakeZeros(const strRigidBodyState& s) {
        for (int k = 0; k < 3; ++k)
            if (!AddingZeroKeeps(s.P[k]) || !AddingZeroKeeps(s.L[k])) return false;
        return true;
    }

    static bool AddingZeroKeeps(double x) { return !std::isnan(x) && !(x == 0.0 && std::signbit(x)); }

    const ERigidBodyPhysics* bodies_[2 * ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
    bool takesZeros_[2 * ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
    DWORD count_ = 0;
    DWORD pushes_ = 0;
    Answer answers_[ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
};

// Whether the solver has a contact to drive: a b below zero.
bool Drives(const double* bOfKinds, DWORD kinds) {
    return std::any_of(bOfKinds, bOfKinds + kinds, [](double x) { return x < 0.0; });
}

// The contact solver on the matrix of m contacts (m <= MAX_SIMULTANEOUS_CONTACTS) and the b of
// their kinds. With no b below zero the solver takes no round: its answer (no force at all, or
// the matrix refused) is that of the first contacts of the kinds alone, whose rows and columns
// the whole matrix only repeats. Otherwise the whole matrix is solved, read through the kinds'.
bool SolveContacts(const ContactMatrix& matrix, const double* bOfKinds, bool drives) {
    const DWORD kinds = matrix.Kinds();
    if (!drives) return RigidBodyQP.ComputeForces(kinds, matrix.OfKinds(), bOfKinds, 1);
    return RigidBodyQP.ComputeForcesOfKinds(matrix.Contacts(), kinds, matrix.OfKinds(), bOfKinds,
                                            matrix.KindsOfContacts());
}

// Each contact's bodies and unit normal, and each kind's b, for the contact solver, kept from
// answer to answer (main thread only, as the solver is): an answer sets those of its contacts
// and kinds, and clears nothing.
struct SolverInput {
    strContactBodies bodies[ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
    V3 normals[ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
    double b[ERigidBodySimulation::MAX_SIMULTANEOUS_CONTACTS];
} g_SolverInput;

// The contact matrices of the bodies answered, for those that come again where they were.
KeptContactMatrices g_KeptMatrices;

// An earlier contact of the report with the same handles, point and normal (bit for bit),
// whose relative velocity, tangent and classification are therefore the same; i itself when
// there is none. keys[k] is the key of contact k's point, for k up to i.
DWORD EarlierAlike(const strRigidBodyContactReport& report, const std::uint64_t* keys, DWORD i) {
    const strRigidBodyContact& c = report.Contacts[i];
    for (DWORD k = 0; k < i; ++k) {
        const strRigidBodyContact& e = report.Contacts[k];
        if (keys[k] == keys[i] && std::memcmp(c.p, e.p, sizeof c.p) == 0 && std::memcmp(c.n, e.n, sizeof c.n) == 0 &&
            c.hA == e.hA && c.hB == e.hB)
            return k;
    }
    return i;
}

// What the classification makes of a contact: the collision report takes it as it is
// (colliding) or with its normal reversed (separating slowly), or leaves it out.
enum class Verdict : BYTE { Colliding, Slow, Left };

Verdict Judge(const strRigidBodyContact& c, const strContactBodies& bodies) {
    if (c.vrel < 0.0) return Verdict::Colliding;
    if (c.vrel < kSlowSeparation && !IsGrenade(bodies)) return Verdict::Slow;
    return Verdict::Left;
}

// Sets each contact's relative velocity and tangent and judges it; units takes its unit normal.
void JudgeContacts(strRigidBodyContactReport* report, Verdict* verdicts, double (*units)[3]) {
    BodyLookup lookup;
    std::uint64_t keys[RIGID_BODY_MAX_CONTACTS];
    for (DWORD i = 0; i < report->iNumContacts; ++i) {
        strRigidBodyContact& c = report->Contacts[i];
        keys[i] = rbmath::BitsKey(c.p);
        if (const DWORD alike = EarlierAlike(*report, keys, i); alike < i) {
            c.vrel = report->Contacts[alike].vrel;
            std::memcpy(c.tangent, report->Contacts[alike].tangent, sizeof c.tangent);
            verdicts[i] = verdicts[alike];
            std::memcpy(units[i], units[alike], sizeof units[i]);
            continue;
        }
        const strContactBodies bodies = lookup.Of(c);
        const V3 n = rbmath::Unit(V3(c.n));
        n.Store(units[i]);
        const V3 d = BodyPointVelocity(bodies.a, V3(c.p)) - BodyPointVelocity(bodies.b, V3(c.p));
        c.vrel = rbmath::Dot(n, d);
        rbmath::Unit(rbmath::Cross(n, rbmath::Cross(d, n))).Store(c.tangent);
        verdicts[i] = Judge(c, bodies);
    }
}

// Appends the contacts not left out, in order, the slowly separating ones with their normals
// reversed. Each run of such contacts is copied at once; the collision report holds as many
// contacts as any report.
void KeepJudged(const strRigidBodyContactReport& report, const Verdict* verdicts, strRigidBodyContactReport* kept) {
    const DWORD count = report.iNumContacts;
    for (DWORD i = 0; i < count; ++i) {
        if (verdicts[i] == Verdict::Left) continue;
        DWORD end = i + 1;
        while (end < count && verdicts[end] != Verdict::Left) ++end;
        strRigidBodyContact* to = kept->Contacts + kept->iNumContacts;
        std::memcpy(to, report.Contacts + i, (end - i) * sizeof *to);
        kept->iNumContacts += end - i;
        for (; i < end; ++i, ++to)
            if (verdicts[i] == Verdict::Slow) (-V3(to->n)).Store(to->n);
    }
}

using strJudged = strRigidBodyJudgedContacts;

// A contact's handles, point and normal, and its relative velocity and tangent, are laid out
// alike in a report and in a judgement: each is compared or copied at once.
constexpr std::size_t kJudgedInputBytes = offsetof(strRigidBodyContact, n) + sizeof(double[3]) -
                                          offsetof(strRigidBodyContact, hA);
constexpr std::size_t kJudgedOutputBytes = sizeof(double[4]);
static_assert(offsetof(strJudged::Contact, n) + sizeof(double[3]) - offsetof(strJudged::Contact, hA) ==
              kJudgedInputBytes);
static_assert(offsetof(strRigidBodyContact, tangent) - offsetof(strRigidBodyContact, vrel) == sizeof(double));
static_assert(offsetof(strJudged::Contact, tangent) - offsetof(strJudged::Contact, vrel) == sizeof(double));

// Whether the contact is between the body (as A) and an object without a body.
bool OfBodyAndBodiless(const strRigidBodyContact& c, const ERigidBodyPhysics* body) {
    const strContactBodies bodies = BodyLookup().Of(c);
    return bodies.a == body && !bodies.b;
}

bool JudgedAtState(const strJudged& judged, const ERigidBodyPhysics& body) {
    const strRigidBodyState& s = body.m_State;
    return judged.bKnown && judged.bGrenade == body.m_Params.bGrenade &&
           rbmath::SameBits(judged.x, s.x, sizeof s.x) && rbmath::SameBits(judged.v, s.v, sizeof s.v) &&
           rbmath::SameBits(judged.omega, s.omega, sizeof s.omega);
}

// Whether the report holds the judged contacts, bit for bit, and their handles still name the
// body and no other body.
bool JudgedReport(const strJudged& judged, const strRigidBodyContactReport& report, const ERigidBodyPhysics* body) {
    if (judged.iNumContacts == 0 || report.iNumContacts != judged.iNumContacts) return false;
    for (DWORD i = 0; i < report.iNumContacts; ++i)
        if (!rbmath::SameBits(&judged.Contacts[i].hA, &report.Contacts[i].hA, kJudgedInputBytes)) return false;
    return OfBodyAndBodiless(report.Contacts[0], body);
}

void TakeJudgement(const strJudged& judged, strRigidBodyContactReport* report, Verdict* verdicts, double (*units)[3]) {
    for (DWORD i = 0; i < report->iNumContacts; ++i) {
        const strJudged::Contact& kept = judged.Contacts[i];
        std::memcpy(&report->Contacts[i].vrel, &kept.vrel, kJudgedOutputBytes);
        std::memcpy(units[i], kept.unit, sizeof kept.unit);
        verdicts[i] = Verdict(kept.verdict);
    }
}

// Whether every contact of the report is between the body and one object without a body.
bool KeepsJudgement(const strRigidBodyContactReport& report, const ERigidBodyPhysics* body) {
    if (report.iNumContacts == 0 || report.iNumContacts > strJudged::MOST) return false;
    const strRigidBodyContact& first = report.Contacts[0];
    for (DWORD i = 1; i < report.iNumContacts; ++i)
        if (report.Contacts[i].hA != first.hA || report.Contacts[i].hB != first.hB) return false;
    return OfBodyAndBodiless(first, body);
}

// Keeps the body's state, and the judgement too when the state is the one judged last.
void KeepJudgement(strJudged* judged, const ERigidBodyPhysics& body, bool sameState,
                   const strRigidBodyContactReport& report, const Verdict* verdicts, const double (*units)[3]) {
    const strRigidBodyState& s = body.m_State;
    judged->bKnown = true;
    judged->bGrenade = body.m_Params.bGrenade;
    std::memcpy(judged->x, s.x, sizeof s.x);
    std::memcpy(judged->v, s.v, sizeof s.v);
    std::memcpy(judged->omega, s.omega, sizeof s.omega);
    judged->iNumContacts = 0;
    if (!sameState || !KeepsJudgement(report, &body)) return;
    for (DWORD i = 0; i < report.iNumContacts; ++i) {
        strJudged::Contact& kept = judged->Contacts[i];
        std::memcpy(&kept.hA, &report.Contacts[i].hA, kJudgedInputBytes);
        std::memcpy(&kept.vrel, &report.Contacts[i].vrel, kJudgedOutputBytes);
        std::memcpy(kept.unit, units[i], sizeof kept.unit);
        kept.verdict = BYTE(verdicts[i]);
    }
    judged->iNumContacts = report.iNumContacts;
}

// The runs of a body's state a kept answer reads besides its place and mass: P and L, then the
// inverse inertia and the velocities (which the answer's impulses write, with P and L).
constexpr std::size_t kMomentaBytes = offsetof(strRigidBodyState, R) - offsetof(strRigidBodyState, P);
constexpr std::size_t kMotionBytes = offsetof(strRigidBodyState, dLinEnergyBefore) - offsetof(strRigidBodyState, Iinv);
constexpr std::size_t kVelocityBytes = offsetof(strRigidBodyState, dLinEnergyBefore) - offsetof(strRigidBodyState, v);
static_assert(kMomentaBytes == sizeof(double[6]) && kMotionBytes == sizeof(double[15]) &&
              kVelocityBytes == sizeof(double[6]));

// The answer of the contact solver that drove no contact (no b below zero, every force zero)
// to a report of one body A against world meshes without a body, kept for the body. Such an
// answer is made of nothing but what it reads: the contacts' handles, points, normals and
// tangents, and of the body its place, mass, inverse inertia, velocities and momenta and
// whether it is a grenade. A report that reads bit for bit what the body's kept one read gets
// the kept answer: the momenta and velocities its zero impulses left, and the body kept awake
// if they pushed it (keeping a body awake again does nothing more). A body resting on the
// ground asks the same, pass after pass. Reports of more contacts than the answer holds are
// not kept.
class QuietAnswer {
public:
    const ERigidBodyPhysics* Owner() const { return body_; }

    bool Answers(const strRigidBodyContactReport& report, const ERigidBodyPhysics& body) const {
        const strRigidBodyState& s = body.m_State;
        if (!holds_ || body_ != &body || numContacts_ != report.iNumContacts || grenade_ != body.m_Params.bGrenade)
            return false;
        if (!rbmath::SameBits(&mass_, &s.dMass, sizeof mass_) || !rbmath::SameBits(x_, s.x, sizeof x_) ||
            !rbmath::SameBits(momenta_, s.P, kMomentaBytes) || !rbmath::SameBits(motion_, s.Iinv, kMotionBytes))
            return false;
        for (DWORD i = 0; i < numContacts_; ++i) {
            const Contact& kept = contacts_[i];
            const strRigidBodyContact& c = report.Contacts[i];
            if (!rbmath::SameBits(&kept.hA, &c.hA, kJudgedInputBytes) ||
                !rbmath::SameBits(kept.tangent, c.tangent, sizeof kept.tangent))
                return false;
        }
        return true;
    }

    // The forces (all zero) and the body as the answer left them.
    void Repeat(ERigidBodyPhysics* body) const {
        RigidBodyQP.ClearForces();
        std::memcpy(body->m_State.P, momentaAfter_, kMomentaBytes);
        std::memcpy(body->m_State.v, velocitiesAfter_, kVelocityBytes);
        if (pushed_) body->KeepAwake();
    }

    // Notes what the report reads of its contacts and the body before it is answered; false
    // when it does not fit or names other handles than its first contact's.
    bool Note(const strRigidBodyContactReport& report, const ERigidBodyPhysics& body) {
        body_ = &body;
        holds_ = false;
        const DWORD m = report.iNumContacts;
        if (m > MAX_CONTACTS) return false;
        for (DWORD i = 0; i < m; ++i) {
            const strRigidBodyContact& c = report.Contacts[i];
            if (c.hA != report.Contacts[0].hA || c.hB != report.Contacts[0].hB) return false;
            std::memcpy(&contacts_[i].hA, &c.hA, kJudgedInputBytes);
            std::memcpy(contacts_[i].tangent, c.tangent, sizeof c.tangent);
        }
        numContacts_ = m;
        const strRigidBodyState& s = body.m_State;
        grenade_ = body.m_Params.bGrenade;
        mass_ = s.dMass;
        std::memcpy(x_, s.x, sizeof x_);
        std::memcpy(momenta_, s.P, kMomentaBytes);
        std::memcpy(motion_, s.Iinv, kMotionBytes);
        return true;
    }

    // Keeps the answer to the report noted last, which drove no contact and left the body so.
    void Keep(const ERigidBodyPhysics& body, bool pushed) {
        std::memcpy(momentaAfter_, body.m_State.P, kMomentaBytes);
        std::memcpy(velocitiesAfter_, body.m_State.v, kVelocityBytes);
        pushed_ = pushed;
        holds_ = true;
    }

    DWORD asked = 0; // when the place was last asked for (a count of the asks)

private:
    static constexpr DWORD MAX_CONTACTS = 16;
    struct Contact {
        HOBJECT hA, hB;
        double p[3], n[3], tangent[3];
    };
    static_assert(offsetof(Contact, n) + sizeof(double[3]) - offsetof(Contact, hA) == kJudgedInputBytes);

    const ERigidBodyPhysics* body_ = nullptr;
    bool holds_ = false; // an answer to the contacts and body state noted
    bool pushed_ = false, grenade_ = false;
    DWORD numContacts_ = 0;
    double mass_ = 0.0, x_[3] = {}, momenta_[6] = {}, motion_[15] = {};
    double momentaAfter_[6] = {}, velocitiesAfter_[6] = {};
    Contact contacts_[MAX_CONTACTS];
};

PlacesByBody<QuietAnswer> g_QuietAnswers;

} // namespace

void ERigidBodySimulation::ClassifyContacts(strRigidBodyContactReport* report, DWORD) {
    m_CollisionRaport.iNumContacts = 0;
    m_RestingRaport.iNumContacts = 0;
    if (!report) return;
    Verdict verdicts[RIGID_BODY_MAX_CONTACTS];
    JudgeContacts(report, verdicts, m_ClassifiedNormals);
    KeepJudged(*report, verdicts, &m_CollisionRaport);
}

void ERigidBodySimulation::ClassifyStepContacts(DWORD index) {
    m_CollisionRaport.iNumContacts = 0;
    m_RestingRaport.iNumContacts = 0;
    strRigidBodySlot& slot = m_Slots[index];
    const ERigidBodyPhysics& body = *slot.pBody;
    Verdict verdicts[RIGID_BODY_MAX_CONTACTS];
    const bool sameState = JudgedAtState(slot.Judged, body);
    if (sameState && JudgedReport(slot.Judged, m_Raport, &body)) {
        TakeJudgement(slot.Judged, &m_Raport, verdicts, m_ClassifiedNormals);
    } else {
        JudgeContacts(&m_Raport, verdicts, m_ClassifiedNormals);
        KeepJudgement(&slot.Judged, body, sameState, m_Raport, verdicts, m_ClassifiedNormals);
    }
    KeepJudged(m_Raport, verdicts, &m_CollisionRaport);
}

void ERigidBodySimulation::ResolveCollisions() {
    if (m_CollisionRaport.iNumContacts == 0) return;
    m_RestingRaport.iNumContacts = 0;
    BodyLookup lookup;
    for (DWORD i = 0; i < m_CollisionRaport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_CollisionRaport.Contacts[i];
        const V3 n = rbmath::Unit(V3(c.n)), p(c.p);
        const strContactBodies bodies = lookup.Of(c);
        const double vrel = rbmath::Dot(n, BodyPointVelocity(bodies.a, p) - BodyPointVelocity(bodies.b, p));
        if (!(vrel < 0.0)) continue;
        const double k = IsGrenade(bodies) ? kGrenadeRestitution : kRestitution;
        const V3 ra = bodies.a ? p - V3(bodies.a->m_State.x) : V3();
        const V3 rb = bodies.b ? p - V3(bodies.b->m_State.x) : V3();
        const double denominator = ResponseTerm(bodies.a, ra, n) + ResponseTerm(bodies.b, rb, n);
        if (denominator == 0.0) continue;
        ApplyCollisionImpulse(c, bodies, -k * vrel / denominator, n);
    }
}

bool ERigidBodySimulation::ResolveCollisionsQP() {
    const DWORD m = m_CollisionRaport.iNumContacts;
    if (m > MAX_SIMULTANEOUS_CONTACTS) return false;
    BodyLookup lookup;
    const strContactBodies first = m ? lookup.Of(m_CollisionRaport.Contacts[0]) : strContactBodies{};
    // A body against world meshes without a body: its answer may be kept.
    ERigidBodyPhysics* quietBody = first.b ? nullptr : first.a;
    QuietAnswer* quiet = quietBody ? &g_QuietAnswers.Of(quietBody) : nullptr;
    if (quiet && quiet->Answers(m_CollisionRaport, *quietBody)) {
        quiet->Repeat(quietBody);
        return true;
    }
    if (quiet && !quiet->Note(m_CollisionRaport, *quietBody)) quiet = nullptr;
    double* b = g_SolverInput.b;
    strContactBodies* bodies = g_SolverInput.bodies;
    V3* normals = g_SolverInput.normals;
    for (DWORD i = 0; i < m; ++i) {
        const strRigidBodyContact& c = m_CollisionRaport.Contacts[i];
        bodies[i] = lookup.Of(c);
        normals[i] = rbmath::Unit(V3(c.n));
    }
    const ContactMatrix matrix(m_CollisionRaport, bodies, normals, g_KeptMatrices);
    // Contacts of one kind share point, normal and bodies, and so their b.
    for (DWORD k = 0; k < matrix.Kinds(); ++k) {
        const DWORD i = matrix.First(k);
        const V3 p(m_CollisionRaport.Contacts[i].p);
        const double vrel = rbmath::Dot(normals[i], BodyPointVelocity(bodies[i].a, p) - BodyPointVelocity(bodies[i].b, p));
        b[k] = (IsGrenade(bodies[i]) ? kGrenadeRestitution : kRestitution) * vrel;
    }
    const bool drives = Drives(b, matrix.Kinds());
    if (!SolveContacts(matrix, b, drives)) return false;
    PushedBodies pushed(matrix.Kinds());
    bool pushedAny = false;
    for (DWORD i = 0; i < m; ++i) {
        const double f = RigidBodyQP.m_f[i];
        const strRigidBodyContact& c = m_CollisionRaport.Contacts[i];
        if (!(f >= 0.0) || (f == 0.0 && pushed.ZeroImpulseKeeps(c, bodies[i], normals[i], matrix.KindOf(i)))) continue;
        ApplyCollisionImpulse(c, bodies[i], f, normals[i]);
        pushed.Add(bodies[i]);
        pushedAny = true;
    }
    if (quiet && !drives) quiet->Keep(*quietBody, pushedAny);
    return true;
}

namespace {

double RotationalEnergyWith(const double I[3][3], const V3& w) { return 0.5 * rbmath::Dot(w, rbmath::MatVec(I, w)); }

} // namespace

double ERigidBodySimulation::RotationalEnergy(const strRigidBodyState* s) {
    double I[3][3];
    rbmath::Rotate(I, s->R, s->Ibody);
    return RotationalEnergyWith(I, V3(s->omega));
}

void ERigidBodySimulation::ScaleAngularVelocity(strRigidBodyState* s, double factor) {
    (V3(s->omega) * factor).Store(s->omega);
    double I[3][3];
    rbmath::Rotate(I, s->R, s->Ibody);
    rbmath::MatVec(I, V3(s->omega)).Store(s->L);
}

const double (&strRigidBodyWorldInertia::Of(const strRigidBodyState& s))[3][3] {
    if (!bKnown || !rbmath::SameBits(R, s.R, sizeof R) || !rbmath::SameBits(Ibody, s.Ibody, sizeof Ibody)) {
        rbmath::Rotate(I, s.R, s.Ibody);
        std::memcpy(R, s.R, sizeof R);
        std::memcpy(Ibody, s.Ibody, sizeof Ibody);
        bKnown = true;
    }
    return I;
}

void ERigidBodySimulation::StoreEnergy(DWORD index) {
    strRigidBodySlot& slot = m_Slots[index];
    strRigidBodyState& s = slot.pBody->m_State;
    s.dLinEnergyBefore = 0.5 * s.dMass * rbmath::Dot(V3(s.v), V3(s.v));
    s.dRotEnergyBefore = RotationalEnergyWith(slot.EnergyInertia.Of(s), V3(s.omega));
}

void ERigidBodySimulation::LimitEnergy(DWORD index) {
    strRigidBodySlot& slot = m_Slots[index];
    strRigidBodyState& s = slot.pBody->m_State;
    const double lin = 0.5 * s.dMass * rbmath::Dot(V3(s.v), V3(s.v));
    const double rot = RotationalEnergyWith(slot.EnergyInertia.I, V3(s.omega));
    const double before = s.dLinEnergyBefore + s.dRotEnergyBefore;
    if (lin + rot <= before) return;
    const double excess = lin + rot - before;
    const bool linGrew = lin > s.dLinEnergyBefore, rotGrew = rot > s.dRotEnergyBefore;
    double linTarget = lin, rotTarget = rot;
    if (linGrew && rotGrew) {
        linTarget = s.dLinEnergyBefore;
        rotTarget = s.dRotEnergyBefore;
    } else if (linGrew) {
        linTarget = lin - excess;
    } else if (rotGrew) {
        rotTarget = rot - excess;
    }
    linTarget = std::max(linTarget, 0.0);
    rotTarget = std::max(rotTarget, 0.0);
    const double speed = rbmath::Length(V3(s.v));
    if (speed > 0.0 && s.dMass > 0.0)
        (V3(s.v) * (std::sqrt(2.0 * linTarget / s.dMass) / speed)).Store(s.v);
    if (rot > 0.0) (V3(s.omega) * std::sqrt(rotTarget / rot)).Store(s.omega);
}

void ERigidBodySimulation::NudgeAlongNormals(DWORD index, BYTE average, double length, double fullSpeed,
                                             double leastSpeed, const double (*unitNormals)[3]) {
    if (m_Raport.iNumContacts == 0 || index >= m_iNumSlots || !m_Slots[index].pBody) return;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    V3 sum;
    int count = 0;
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        V3 n = unitNormals ? V3(unitNormals[i]) : rbmath::Unit(V3(c.n));
        if (!average) n = n * length;
        if (c.hA == body->m_hConstructionObj) {
            sum = sum + n;
            ++count;
        } else if (c.hB == body->m_hConstructionObj) {
            sum = sum - n;
            ++count;
        }
    }
    if (count == 0) return;
    if (average) {
        sum = sum / count * length;
        const double speed = rbmath::Length(V3(body->m_State.v));
        if (speed < fullSpeed) sum = sum * (speed / fullSpeed);
        if (speed < leastSpeed) sum = V3();
    }
    strRigidBodyState& s = body->m_State;
    double nudged[3];
    (V3(s.x) + sum).Store(nudged);
    if (std::memcmp(nudged, s.x, sizeof nudged) == 0) {
        // Either answer of the test leaves the body where it is; only its world
        // triangles follow as the test would have them.
        body->RefreshWorldTriangles(&s, &s);
        return;
    }
    const V3 old(s.x);
    std::memcpy(s.x, nudged, sizeof nudged);
    if (body->TestCollisionsKept(&s, &s)) old.Store(s.x);
}

bool ERigidBodySimulation::RedirectAlongNormals(DWORD index) {
    if (m_Raport.iNumContacts == 0 || index >= m_iNumSlots || !m_Slots[index].pBody) return false;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    V3 sum;
    bool concerned = false;
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        const double w = std::clamp(qvplat::Rand() / 32767.0, 0.0, 1.0);
        const V3 n = rbmath::Unit(V3(c.n));
        if (c.hA == body->m_hConstructionObj) {
            sum = sum + w * n;
            concerned = true;
        } else if (c.hB == body->m_hConstructionObj) {
            sum = sum - w * n;
            concerned = true;
        }
    }
    if (!concerned) return false;
    strRigidBodyState& s = body->m_State;
    (rbmath::Unit(sum) * rbmath::Length(V3(s.v))).Store(s.v);
    return true;
}
