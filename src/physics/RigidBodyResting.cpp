// Parts of the simulation that nothing in the game calls: the resting-contact solver
// (contact forces through the contact solver), the older push, nudge and sleep
// variants, and the collision sounds of bodies.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodySolvers.h"
#include "platform/win/random.h"

using rbmath::V3;

namespace {

// Null when the handle is null or its object has no body. The solvers below treat that side as a
// fixed world that neither accelerates nor takes a push.
ERigidBodyPhysics* BodyOf(HOBJECT h) {
    ERigidBodyPhysics* body = nullptr;
    RigidBodySimulation.GetPhysics(h, &body);
    return body;
}

// Acceleration at point p of the body from a force F at point q.
V3 AccelerationFrom(const ERigidBodyPhysics* body, const V3& F, const V3& q, const V3& p) {
    const strRigidBodyState& s = body->m_State;
    const V3 x(s.x);
    return F / s.dMass + rbmath::Cross(rbmath::MatVec(s.Iinv, rbmath::Cross(q - x, F)), p - x);
}

// Acceleration of the point from the accumulated force and torque and from the spin.
V3 PointAcceleration(const ERigidBodyPhysics* body, const V3& p) {
    if (!body) return {};
    const strRigidBodyState& s = body->m_State;
    const V3 r = p - V3(s.x), w(s.omega);
    const V3 external = V3(s.force) / s.dMass + rbmath::Cross(rbmath::MatVec(s.Iinv, V3(s.torque)), r);
    const V3 spin = rbmath::Cross(w, rbmath::Cross(w, r)) +
                    rbmath::Cross(rbmath::MatVec(s.Iinv, rbmath::Cross(V3(s.L), w)), r);
    return external + spin;
}

} // namespace

// Entry (i, j) of the contact matrix: the acceleration apart along normal i caused by a unit force
// along normal j. Without a common body the force cannot reach contact i, so the entry is 0; null
// handles do not count as common.
double ERigidBodySimulation::ComputeRestingA(const strRigidBodyContact& ci, const strRigidBodyContact& cj) {
    const bool shared = (ci.hA && (ci.hA == cj.hA || ci.hA == cj.hB)) || (ci.hB && (ci.hB == cj.hA || ci.hB == cj.hB));
    if (!shared) return 0.0;
    const V3 ni(ci.n), nj(cj.n), pi(ci.p), pj(cj.p);
    auto accelerationOn = [&](HOBJECT h) {
        const ERigidBodyPhysics* body = BodyOf(h);
        if (!body) return V3();
        // Body A of contact j is pushed along +n and body B along -n. ResolveRestingContacts
        // applies the solved forces with the same signs, and the two must stay in step.
        if (h == cj.hA) return AccelerationFrom(body, nj, pj, pi);
        if (h == cj.hB) return AccelerationFrom(body, -nj, pj, pi);
        return V3();
    };
    return rbmath::Dot(ni, accelerationOn(ci.hA) - accelerationOn(ci.hB));
}

// Rate at which the unit normal turns, for the velocity term of ComputeRestingB. Outside type 2
// the normal turns with body B, so it stays constant when B has no body.
void ERigidBodySimulation::ComputeNormalDerivative(const strRigidBodyContact& c, double out[3]) {
    const ERigidBodyPhysics* a = BodyOf(c.hA);
    const ERigidBodyPhysics* b = BodyOf(c.hB);
    const V3 wa = a ? V3(a->m_State.omega) : V3(), wb = b ? V3(b->m_State.omega) : V3(), n(c.n);
    if (c.dwType != 2) {
        (b ? rbmath::Cross(wb, n) : V3()).Store(out);
        return;
    }
    const V3 ea(c.ea), eb(c.eb);
    // The normal follows ea cross eb, each edge turning with its own body. z is the product-rule
    // derivative of that cross product; dropping its part along n and dividing by the length gives
    // the derivative of the unit vector. Parallel edges have length 0, replaced by 1 to avoid
    // dividing by zero.
    const V3 z = rbmath::Cross(rbmath::Cross(wa, ea), eb) + rbmath::Cross(ea, rbmath::Cross(wb, eb));
    const double length = rbmath::Length(rbmath::Cross(ea, eb));
    ((z - rbmath::Dot(z, n) * n) / (length == 0.0 ? 1.0 : length)).Store(out);
}

double ERigidBodySimulation::ComputeRestingB(const strRigidBodyContact& c) {
    const ERigidBodyPhysics* a = BodyOf(c.hA);
    const ERigidBodyPhysics* b = BodyOf(c.hB);
    const V3 n(c.n), p(c.p);
    double ndot[3];
    ComputeNormalDerivative(c, ndot);
    const double k1 = rbmath::Dot(n, PointAcceleration(a, p) - PointAcceleration(b, p));
    // The factor 2 comes from differentiating n dot (pa - pb) twice: the normal's rate and the
    // velocity difference meet in two equal terms.
    const double k2 = 2.0 * rbmath::Dot(V3(ndot), BodyPointVelocity(a, p) - BodyPointVelocity(b, p));
    return k1 + k2;
}

void ERigidBodySimulation::ResolveRestingContacts() {
    const DWORD n = m_RestingRaport.iNumContacts;
    if (n == 0) return;
    if (n >= 100) {
        Console.Print("ERROR in void ERigidBodySimulation::ResolveRestingContacts():  m_RestingRaport.iNumContacts too "
                      "big....");
        return;
    }
    bool negative = false;
    for (DWORD i = 0; i < n; ++i) {
        // Rows are packed n wide, not at a fixed stride: with n = 3, entry (1, 2) lies at index 5.
        // ComputeForces gets the same n.
        for (DWORD j = 0; j < n; ++j)
            m_RestingA[i * n + j] = ComputeRestingA(m_RestingRaport.Contacts[i], m_RestingRaport.Contacts[j]);
        m_RestingB[i] = ComputeRestingB(m_RestingRaport.Contacts[i]);
        negative = negative || m_RestingB[i] < 0.0;
    }
    // With no negative B no contact is accelerating inwards, so zero force already answers the
    // problem. A failed solve likewise leaves force and torque as they were.
    if (!negative || !RigidBodyQP.ComputeForces(n, m_RestingA, m_RestingB, 1)) return;
    for (DWORD i = 0; i < n; ++i) {
        const strRigidBodyContact& c = m_RestingRaport.Contacts[i];
        const V3 f = RigidBodyQP.m_f[i] * V3(c.n), p(c.p);
        for (auto [body, sign] : {std::pair{BodyOf(c.hA), 1.0}, std::pair{BodyOf(c.hB), -1.0}}) {
            if (!body) continue;
            strRigidBodyState& s = body->m_State;
            (V3(s.force) + sign * f).Store(s.force);
            (V3(s.torque) + sign * rbmath::Cross(p - V3(s.x), f)).Store(s.torque);
        }
    }
}

// Each contact changes P and L and then derives v and omega from them again, since momenta and
// velocities are stored side by side and must agree. A body in three contacts is pushed three
// times.
void ERigidBodySimulation::PushContactsApart() {
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        const V3 k = 1.1 * rbmath::Unit(V3(c.n)), p(c.p);
        // As the program has it: body A's push is weighted by its mass, body B's is not.
        if (ERigidBodyPhysics* a = BodyOf(c.hA)) {
            strRigidBodyState& s = a->m_State;
            (V3(s.P) + s.dMass * k).Store(s.P);
            (V3(s.L) + rbmath::Cross(p - V3(s.x), k)).Store(s.L);
            (V3(s.P) / s.dMass).Store(s.v);
            rbmath::MatVec(s.Iinv, V3(s.L)).Store(s.omega);
        }
        if (ERigidBodyPhysics* b = BodyOf(c.hB)) {
            strRigidBodyState& s = b->m_State;
            (V3(s.P) - k).Store(s.P);
            (V3(s.L) - rbmath::Cross(p - V3(s.x), k)).Store(s.L);
            (V3(s.P) / s.dMass).Store(s.v);
            rbmath::MatVec(s.Iinv, V3(s.L)).Store(s.omega);
        }
    }
}

// Moves the body along the mean normal of its contacts and returns true if a free place was found.
// Only the position changes; after three failed tries the old one is restored.
bool ERigidBodySimulation::NudgeAlongNormalsRetry(DWORD index) {
    if (m_Raport.iNumContacts == 0 || index >= m_iNumSlots || !m_Slots[index].pBody) return false;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    V3 sum;
    int count = 0;
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        if (c.hA == body->m_hConstructionObj) {
            sum = sum + rbmath::Unit(V3(c.n));
            ++count;
        } else if (c.hB == body->m_hConstructionObj) {
            sum = sum - rbmath::Unit(V3(c.n));
            ++count;
        }
    }
    if (count == 0) return false;
    V3 step = sum / count;
    const double speed = rbmath::Length(V3(body->m_State.v));
    // Ramps the step between speeds 10 and 20: at 15 it is half the mean normal. Below 10 the
    // factor would be negative, and the next line gives up before it is used.
    if (speed < 20.0) step = step * ((speed - 10.0) / 10.0);
    if (speed < 10.0) return false;
    strRigidBodyState& s = body->m_State;
    const V3 old(s.x);
    for (int i = 1; i <= 3; ++i) {
        (old + step * i).Store(s.x);
        if (!body->TestCollisionsKept(&s, &s)) return true;
    }
    old.Store(s.x);
    return false;
}

// True means still awake; false means no body or one just put to sleep. Between 0.8 and 10 seconds
// awake, a gap of 0.14 or more between neighbouring snapshots keeps a body without joints going.
bool ERigidBodySimulation::CheckSleepOld(DWORD index) {
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    if (!body) return false;
    if (body->m_Params.bJointOn) return CheckSleep(index);
    if (body->m_dAwakeTime > 10.0) {
        body->DeactivateAndSettle();
        return false;
    }
    if (body->m_dAwakeTime <= 0.8) return true;
    const strRigidBodySlot& slot = m_Slots[index];
    for (int i = 0; i < 3; ++i)
        if (rbmath::Length(V3(slot.Snapshot(i).x) - V3(slot.Snapshot(i + 1).x)) >= 0.14) return true;
    body->DeactivateAndSettle();
    body->StopMotion();
    return false;
}

void ERigidBodySimulation::GenerateSoundsFromCollisions_VER_2(DWORD index) {
    if (index >= m_iNumSlots || !m_Slots[index].pBody) return;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    // Tested once per call, before the loop, so several hard contacts in one call may each sound
    // although the first one resets the timer.
    if (body->m_dContactSoundTime < 0.15) return;
    const strRigidBodyPhysicsParams& p = body->m_Params;
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        if (!(c.vrel < 0.0) || std::fabs(c.vrel) <= 10.0) continue;
        const char* name = p.szCollisionSound;
        if (!name[0]) {
            int last = -1;
            for (int k = 0; k < 6; ++k)
                if (p.aszCollisionSounds[k][0]) last = k;
            if (last < 0) continue;
            name = p.aszCollisionSounds[qvplat::Rand() % (last + 1)];
        }
        strSound* sound = SoundMgr.CreateSound3D(name);
        if (!sound) {
            Console.Print("Error in ERigidBodySimulation::GenerateSoundsFromCollisions_VER_2(): sound not created...");
            Console.Print(name);
            return;
        }
        sound->bAutoDelete = 1;
        // Volume grows linearly with impact speed above 10: 60 gives 0.5, and 110 or more gives 1.
        SoundMgr.SetVolumeFactor(sound, float(std::clamp((std::fabs(c.vrel) - 10.0) / 100.0, 0.0, 1.0)));
        SoundMgr.SetRange(sound, p.fCollisionSoundRange);
        const D3DXVECTOR3 at(float(c.p[0]), float(c.p[1]), float(c.p[2]));
        SoundMgr.SetPosition3D(sound, &at);
        SoundMgr.PlaySound(sound, false);
        body->m_dContactSoundTime = 0.0;
    }
}

// Reuses the body's two stored sounds instead of creating new ones. When both are playing, an
// impact replaces one only if its own attenuation is no higher than the one stored for that sound.
void ERigidBodySimulation::GenerateSoundsFromCollisions(DWORD index) {
    if (index >= m_iNumSlots || !m_Slots[index].pBody) return;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    const double range = body->m_Params.fCollisionSoundRange;
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    for (DWORD i = 0; i < m_Raport.iNumContacts; ++i) {
        const strRigidBodyContact& c = m_Raport.Contacts[i];
        if (!(c.vrel < 0.0) || std::fabs(c.vrel) <= 10.0) continue;
        const double distance = rbmath::Length(V3(c.p) - V3(camera.x, camera.y, camera.z));
        if (distance > range) continue;
        // Impact speed 10 gives 20, 210 gives 10 and 410 gives 0; faster impacts go below zero.
        double value = (400.0 - (std::fabs(c.vrel) - 10.0)) * 20.0 / 400.0;
        // Distance adds nothing within a quarter of the range, then up to 30 over the next 0.7 and
        // up to 70 over the last 0.05. With range 100, distance 60 adds 35 * 30 / 70 = 15 and
        // distance 100 adds 100. A range of 0 does not reach the divisions, as only distance 0
        // passes the check above.
        const double beyond = distance - 0.25 * range;
        if (beyond > 0.0) value += beyond <= 0.7 * range ? beyond * 30.0 / (0.7 * range)
                                                         : 30.0 + (beyond - 0.7 * range) * 70.0 / (0.05 * range);
        strSound** handles = body->m_hContactSounds;
        int chosen = -1;
        const bool playing[2] = {handles[0] && SoundMgr.IsPlaying(handles[0]), handles[1] && SoundMgr.IsPlaying(handles[1])};
        if (!playing[0] || !playing[1])
            chosen = !playing[1] ? 1 : 0;
        else if (body->m_dContactVolume[1] >= value)
            chosen = 1;
        else if (body->m_dContactVolume[0] >= value)
            chosen = 0;
        if (chosen < 0 || !handles[chosen]) continue;
        SoundMgr.Stop(handles[chosen]);
        SoundMgr.SetAttenuation(handles[chosen], value);
        body->m_dContactVolume[chosen] = value;
        SoundMgr.PlaySound(handles[chosen], false);
    }
}
