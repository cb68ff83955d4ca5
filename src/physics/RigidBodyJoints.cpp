/*
 * Holds pairs of objects together at anchor points by nudging positions and applying impulses.
 * Joints live in a fixed slot array, and each body keeps a packed list of pointers into it, so a
 * slot must not move while in use. Each update first turns model-space anchors and axes into a
 * world contact point and normal, and the later steps read only those. Position correction, when
 * enabled, comes next and refreshes that geometry as it goes. Velocity impulses follow, one joint
 * after another, and damping with a spin limit ends the pass.
 */
#include "physics/RigidBodyJoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "app/Console.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "mesh/MeshSocketsMgr.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodySolvers.h"

using rbmath::V3;

ERigidBodyJointsMgr RigidBodyJointsMgr;

namespace {

constexpr double kSpinLimit = 5.0;
constexpr double kDampingScale = 0.001;
// CorrectPositions visits groups 0 to 3, so a body with a higher group number is not moved by it.
constexpr DWORD kGroups = 4;

// A null handle, a null or empty socket name, or a failed lookup leaves the zero vector in out.
// For an anchor that means the object's origin; for an axis AddJoint replaces it with a default.
void SocketVector(HOBJECT h, const char* socket, double out[3]) {
    std::fill(out, out + 3, 0.0);
    D3DXVECTOR3 v;
    if (h && socket && socket[0] && MeshSocketsMgr.GetSocketVector(h, socket, &v)) V3(v.x, v.y, v.z).Store(out);
}

// Puts the joint in the first free entry, then closes remaining holes, because CorrectPositions
// stops at the first null. A full list is left unchanged.
void AddToList(ERigidBodyPhysics* body, strRigidBodyJoint* joint) {
    if (!body) return;
    strRigidBodyJoint** list = body->m_pJoints;
    for (DWORD i = 0; i < RIGID_BODY_MAX_JOINTS_PER_BODY; ++i)
        if (!list[i]) {
            list[i] = joint;
            break;
        }
    // Each round moves the last filled entry into the first hole. For example {A, 0, 0, D} with B
    // added becomes {A, B, 0, D} and then {A, B, D, 0}. Order among the joints is therefore not
    // kept.
    for (;;) {
        DWORD firstEmpty = RIGID_BODY_MAX_JOINTS_PER_BODY, lastFilled = RIGID_BODY_MAX_JOINTS_PER_BODY;
        for (DWORD i = 0; i < RIGID_BODY_MAX_JOINTS_PER_BODY; ++i) {
            if (!list[i] && firstEmpty == RIGID_BODY_MAX_JOINTS_PER_BODY) firstEmpty = i;
            if (list[i]) lastFilled = i;
        }
        // Done when the list is full, is empty, or has its first hole behind its last filled
        // entry.
        if (firstEmpty == RIGID_BODY_MAX_JOINTS_PER_BODY || lastFilled == RIGID_BODY_MAX_JOINTS_PER_BODY ||
            firstEmpty > lastFilled)
            break;
        list[firstEmpty] = list[lastFilled];
        list[lastFilled] = nullptr;
    }
}

// Shifts the later entries down by one, which keeps the list packed and in order. A joint that is
// not in the list changes nothing.
void RemoveFromList(ERigidBodyPhysics* body, const strRigidBodyJoint* joint) {
    if (!body) return;
    strRigidBodyJoint** list = body->m_pJoints;
    for (DWORD i = 0; i < RIGID_BODY_MAX_JOINTS_PER_BODY; ++i) {
        if (list[i] != joint) continue;
        // The count excludes entry i itself, so for the last entry it is zero and nothing is read
        // past the array.
        std::memmove(&list[i], &list[i + 1], (RIGID_BODY_MAX_JOINTS_PER_BODY - 1 - i) * sizeof list[0]);
        list[RIGID_BODY_MAX_JOINTS_PER_BODY - 1] = nullptr;
        return;
    }
}

// The model-space vector (x, z, y) scaled and turned into world orientation.
V3 ToWorldOrientation(const double v[3], HOBJECT h, const ERigidBodyPhysics* body) {
    // Scale is applied after the swap, so model z is multiplied by the y scale. With unit scale
    // (1, 2, 3) becomes (1, 3, 2) before rotation. The result carries no translation and, for an
    // axis, is not unit length.
    V3 scaled;
    if (body) {
        scaled = V3(v[0] * body->m_vScale[0], v[2] * body->m_vScale[1], v[1] * body->m_vScale[2]);
        return rbmath::MatVec(body->m_State.R, scaled);
    }
    // Without a body the scale and orientation come from the engine object. Its matrix multiplies
    // from the right, hence the column-wise sums below, whereas the body's R goes through MatVec.
    D3DXVECTOR3 scale(1, 1, 1);
    ERotation orientation;
    EEngine::GetObjectScale(h, &scale);
    EEngine::GetObjectTransform(h, &orientation);
    scaled = V3(v[0] * scale.x, v[2] * scale.y, v[1] * scale.z);
    const D3DXMATRIX& m = orientation.mRotation; // row vectors
    return {scaled.x * m._11 + scaled.y * m._21 + scaled.z * m._31, scaled.x * m._12 + scaled.y * m._22 + scaled.z * m._32,
            scaled.x * m._13 + scaled.y * m._23 + scaled.z * m._33};
}

V3 ObjectPosition(HOBJECT h) {
    D3DXVECTOR3 p(0, 0, 0);
    EEngine::GetObjectPosition(h, &p);
    return {p.x, p.y, p.z};
}

} // namespace

// Claims the first unused slot, fills it in model space and links it to the bodies. One of the two
// handles may be null, but at least one side must have a physics body or the slot is released
// again.
void ERigidBodyJointsMgr::AddJoint(HOBJECT a, const char* socketA, HOBJECT b, const char* socketB, DWORD type,
                                   double param, const char* axisSocketA, const char* axisSocketB) {
    if ((!a && !b) || a == b) return;
    strRigidBodyJoint* joint = nullptr;
    for (strRigidBodyJoint& slot : m_Joints)
        if (!slot.bUsed) {
            joint = &slot;
            break;
        }
    if (!joint) {
        Console.Print("ERROR in ERigidBodyJointsMgr::AddJoint(): MAX_RIGIDBODY_JOINTS exceeded!");
        return;
    }
    *joint = {};
    // One past the highest slot in use, which bounds the loop in UpdateGeometry. A joint placed in
    // slot 4 raises it to at least 5.
    m_dwJointsEnd = std::max(m_dwJointsEnd, DWORD(joint - m_Joints) + 1);
    joint->bUsed = joint->bEnabled = 1;
    joint->dwType = type;
    joint->dParam = joint->dParam2 = param;
    joint->Contact.dwType = 1;
    joint->Contact.hA = a;
    joint->Contact.hB = b;
    SocketVector(a, socketA, joint->vAnchorA);
    SocketVector(b, socketB, joint->vAnchorB);
    // Offsets and world axes start as plain model-space copies; UpdateGeometry overwrites them
    // with world values before the solver steps of Update read them.
    std::memcpy(joint->vOffsetA, joint->vAnchorA, sizeof joint->vOffsetA);
    std::memcpy(joint->vOffsetB, joint->vAnchorB, sizeof joint->vOffsetB);
    SocketVector(a, axisSocketA, joint->vAxisA);
    SocketVector(b, axisSocketB, joint->vAxisB);
    // A missing or very short axis gets a default. After the y/z swap, unrotated objects have A's
    // axis at (0, 1, 0) and B's at (0, -1, 0). UpdateGeometry negates A's axis, so either side
    // then yields the same normal.
    if (rbmath::Length(V3(joint->vAxisA)) < 0.1) V3(0, 0, 1).Store(joint->vAxisA);
    if (rbmath::Length(V3(joint->vAxisB)) < 0.1) V3(0, 0, -1).Store(joint->vAxisB);
    std::memcpy(joint->vWorldAxisA, joint->vAxisA, sizeof joint->vAxisA);
    std::memcpy(joint->vWorldAxisB, joint->vAxisB, sizeof joint->vAxisB);
    RigidBodySimulation.GetPhysics(a, &joint->pBodyA);
    RigidBodySimulation.GetPhysics(b, &joint->pBodyB);
    // UpdateGeometry dereferences the other body whenever one is null, so a joint with no body at
    // all must not stay in use.
    if (!joint->pBodyA && !joint->pBodyB) {
        *joint = {};
        return;
    }
    // Linking comes last so that a rejected joint never leaves a pointer in a body's list.
    AddToList(joint->pBodyA, joint);
    AddToList(joint->pBodyB, joint);
}

// Frees each joint that has the object at either end, then lowers m_dwJointsEnd past unused slots
// at the top. The bodies at both ends must still exist, since their lists are edited here.
void ERigidBodyJointsMgr::DeleteJointsOfObject(HOBJECT h) {
    if (!h) return;
    for (strRigidBodyJoint& joint : m_Joints) {
        if (!joint.bUsed || (joint.Contact.hA != h && joint.Contact.hB != h)) continue;
        // Both lists are cleaned before the slot is cleared, because clearing wipes the body
        // pointers, and a leftover list entry would point at whatever joint takes the slot next.
        RemoveFromList(joint.pBodyA, &joint);
        RemoveFromList(joint.pBodyB, &joint);
        joint = {};
    }
    while (m_dwJointsEnd > 0 && !m_Joints[m_dwJointsEnd - 1].bUsed) --m_dwJointsEnd;
}

// Recomputes world data from the untouched model-space anchors, so it can be repeated after any
// move without accumulating error. Returns the number of used and enabled joints, whatever their
// type.
DWORD ERigidBodyJointsMgr::UpdateGeometry() {
    DWORD count = 0;
    for (DWORD i = 0; i < m_dwJointsEnd; ++i) {
        strRigidBodyJoint& j = m_Joints[i];
        if (!j.bUsed || !j.bEnabled) continue;
        ++count;
        HOBJECT a = j.Contact.hA, b = j.Contact.hB;
        ERigidBodyPhysics *bodyA = j.pBodyA, *bodyB = j.pBodyB;
        ToWorldOrientation(j.vAnchorA, a, bodyA).Store(j.vOffsetA);
        ToWorldOrientation(j.vAnchorB, b, bodyB).Store(j.vOffsetB);
        ToWorldOrientation(j.vAxisA, a, bodyA).Store(j.vWorldAxisA);
        ToWorldOrientation(j.vAxisB, b, bodyB).Store(j.vWorldAxisB);
        V3 point, axis;
        // A side without a body cannot be moved by the solver, so its anchor becomes the contact
        // point and its axis gives the normal. A's axis is negated, B's is taken as it is.
        if (!bodyA) {
            point = ObjectPosition(a) + V3(j.vOffsetA);
            axis = rbmath::Unit(-V3(j.vWorldAxisA));
            point.Store(j.vWorldA);
            (V3(bodyB->m_State.x) + V3(j.vOffsetB)).Store(j.vWorldB);
        } else if (!bodyB) {
            point = ObjectPosition(b) + V3(j.vOffsetB);
            axis = rbmath::Unit(V3(j.vWorldAxisB));
            (V3(bodyA->m_State.x) + V3(j.vOffsetA)).Store(j.vWorldA);
            point.Store(j.vWorldB);
        } else {
            const V3 wa = V3(bodyA->m_State.x) + V3(j.vOffsetA), wb = V3(bodyB->m_State.x) + V3(j.vOffsetB);
            wa.Store(j.vWorldA);
            wb.Store(j.vWorldB);
            // The anchor of the body in the lower group wins, so the higher group is the one that
            // must come to it. Equal groups meet halfway: anchors at x = 0 and x = 4 give x = 2.
            point = bodyA->m_iGroup < bodyB->m_iGroup   ? wa
                    : bodyB->m_iGroup < bodyA->m_iGroup ? wb
                                                        : (wa + wb) * 0.5;
            // Once the anchors are at least one unit apart, the normal follows the gap, so the
            // impulse acts along the separation. A smaller gap gives a poor direction, or none
            // when the anchors coincide, so a joint axis is used instead.
            if (rbmath::Length(wa - wb) >= 1.0)
                axis = wa - wb;
            else
                axis = bodyA->m_iGroup < bodyB->m_iGroup ? -V3(j.vWorldAxisA) : V3(j.vWorldAxisB);
            axis = rbmath::Unit(axis);
        }
        point.Store(j.Contact.p);
        axis.Store(j.Contact.n);
    }
    return count;
}

void ERigidBodyJointsMgr::ListObjects() {
    m_iNumObjects = 0;
    // An object shared by several joints is entered once, which keeps Update from damping it once
    // per joint. Objects without a body are listed too, with group 0, and users of the list skip
    // them.
    auto add = [this](HOBJECT h, ERigidBodyPhysics* body) {
        for (DWORD i = 0; i < m_iNumObjects; ++i)
            if (m_Objects[i].hObject == h) return;
        m_Objects[m_iNumObjects++] = {h, body, body ? body->m_iGroup : 0};
    };
    for (strRigidBodyJoint& j : m_Joints) {
        if (!j.bUsed || !j.bEnabled) continue;
        add(j.Contact.hA, j.pBodyA);
        add(j.Contact.hB, j.pBodyB);
    }
}

// Tries the full move, then half of it, then gives up and restores the old position; a true result
// from TestCollisionsKept rejects the attempt. Going from x = 0 to 2, it tries 2, then 1, then
// returns to 0. Momentum and velocity are not altered here.
void ERigidBodyJointsMgr::TryMoveBody(ERigidBodyPhysics* body, const double target[3]) {
    strRigidBodyState& s = body->m_State;
    const V3 old(s.x), to(target);
    to.Store(s.x);
    // The triangles are collected once, with the body already at the target, ahead of both tests.
    body->CollectWorldTriangles(&s, &s, true);
    if (!body->TestCollisionsKept(&s, &s)) return;
    ((old + to) * 0.5).Store(s.x);
    if (body->TestCollisionsKept(&s, &s)) old.Store(s.x);
}

// Works upwards through the groups, so a body is placed after the lower-group bodies it hangs from
// have settled. Needs the geometry and the object list to be current.
void ERigidBodyJointsMgr::CorrectPositions() {
    for (DWORD group = 0; group < kGroups; ++group)
        for (DWORD o = 0; o < m_iNumObjects; ++o) {
            ERigidBodyPhysics* body = m_Objects[o].pBody;
            if (!body || !body->m_bActive || body->m_iGroup != group) continue;
            const HOBJECT h = m_Objects[o].hObject;
            bool moved = false;
            for (strRigidBodyJoint* j : body->m_pJoints) {
                if (!j) break;
                if (!j->bEnabled || j->dwType != 0) continue;
                const bool isA = j->Contact.hA == h;
                const ERigidBodyPhysics* other = isA ? j->pBodyB : j->pBodyA;
                // A body follows only a side without physics or a body in a lower group. A group 1
                // body is drawn to group 0 but not to group 1 or 2, which stops two bodies from
                // chasing each other.
                if (other && other->m_iGroup >= body->m_iGroup) continue;
                // Only the first qualifying joint moves the body; another move for a later joint
                // would pull the first one apart again.
                if (!moved) {
                    // The centre that puts this body's own anchor on the contact point. With the
                    // point at (5, 0, 0) and an offset of (1, 0, 0), the target is (4, 0, 0).
                    const V3 target = V3(j->Contact.p) - V3(isA ? j->vOffsetA : j->vOffsetB);
                    double t[3];
                    target.Store(t);
                    TryMoveBody(body, t);
                    moved = true;
                }
                // Moving the body shifts its anchors, and bodies in later groups take their
                // targets from them.
                UpdateGeometry();
            }
        }
}

// Finds the single impulse that brings the relative velocity of the two anchors along n to zero,
// and applies it with opposite signs. Motion across n is left alone. The value may have either
// sign, so the joint both pulls and pushes.
void ERigidBodyJointsMgr::ApplyJointImpulse(strRigidBodyJoint* j) {
    const V3 n = rbmath::Unit(V3(j->Contact.n)), p(j->Contact.p);
    auto pointVelocity = [&](const ERigidBodyPhysics* b) {
        return b ? V3(b->m_State.v) + rbmath::Cross(V3(b->m_State.omega), p - V3(b->m_State.x)) : V3();
    };
    // Velocity gained along n at the point per unit impulse: the inverse mass plus a share from
    // rotation. A null body adds nothing and so behaves as immovable.
    auto term = [&](const ERigidBodyPhysics* b) {
        if (!b) return 0.0;
        const V3 r = p - V3(b->m_State.x);
        return 1.0 / b->m_State.dMass +
               rbmath::Dot(n, rbmath::Cross(rbmath::MatVec(b->m_State.Iinv, rbmath::Cross(r, n)), r));
    };
    const double vrel = rbmath::Dot(n, pointVelocity(j->pBodyA) - pointVelocity(j->pBodyB));
    const double denominator = term(j->pBodyA) + term(j->pBodyB);
    // Two bodies of mass 2 pushed through their centres have a denominator of 0.5 + 0.5 = 1. A
    // relative velocity of 3 gives impulse -3, changing A by -1.5 and B by +1.5, which cancels it.
    j->dImpulse = denominator != 0.0 ? -vrel / denominator : 0.0;
    double J[3];
    (j->dImpulse * n).Store(J);
    PushBody(j->pBodyA, j->Contact.p, J, 1.0);
    PushBody(j->pBodyB, j->Contact.p, J, -1.0);
}

// Adds the impulse to linear and angular momentum first and then derives both velocities from
// them, so the two representations stay in step. The next joint in the pass therefore sees the
// updated motion. A sign of -1 gives the reaction on the second body.
void ERigidBodyJointsMgr::PushBody(ERigidBodyPhysics* body, const double point[3], const double impulse[3],
                                   double sign) {
    if (!body) return;
    strRigidBodyState& s = body->m_State;
    const V3 r = V3(point) - V3(s.x), J = sign * V3(impulse);
    (V3(s.P) + J).Store(s.P);
    (V3(s.L) + rbmath::Cross(r, J)).Store(s.L);
    (V3(s.P) / s.dMass).Store(s.v);
    rbmath::MatVec(s.Iinv, V3(s.L)).Store(s.omega);
}

// Slows the body through small opposing impulses at its mesh corners, then caps its spin. The
// corners are used as world positions. Objects that are not meshes get only the cap.
void ERigidBodyJointsMgr::DampAndLimitSpin(ERigidBodyPhysics* body) {
    if (body->m_hObject && body->m_hObject->Object && body->m_hObject->dwType == OT_MESH) {
        const EMesh* mesh = static_cast<const EMesh*>(body->m_hObject->Object);
        for (const D3DXVECTOR3& corner : mesh->vCorners) {
            const V3 c(corner.x, corner.y, corner.z);
            const strRigidBodyState& s = body->m_State;
            const V3 vp = V3(s.v) + rbmath::Cross(V3(s.omega), c - V3(s.x));
            const double speed = rbmath::Length(vp);
            // Capping k at the speed makes the impulse fade quadratically for slow corners. With
            // damping 2, speed 5 gives 2 * 0.001 * 5 = 0.01, while speed 1 gives k = 1 and 0.001.
            const double k = std::min<double>(body->m_Params.fJointDamping, speed);
            double point[3], impulse[3];
            c.Store(point);
            (-k * kDampingScale * vp).Store(impulse);
            body->ApplyImpulseAtPoint(point, impulse);
        }
    }
    strRigidBodyState& s = body->m_State;
    const double spin = rbmath::Length(V3(s.omega));
    if (spin <= kSpinLimit) return;
    (V3(s.omega) * (kSpinLimit / spin)).Store(s.omega);
    // Angular momentum must be rebuilt from the reduced spin, using the inertia turned into world
    // orientation. Otherwise the next PushBody would derive omega from the old L and undo the
    // limit.
    double I[3][3];
    rbmath::Rotate(I, s.R, s.Ibody);
    rbmath::MatVec(I, V3(s.omega)).Store(s.L);
}

// Runs one joint pass and returns the number of enabled joints; with none, nothing further
// happens. Only type 0 joints receive impulses, but the bodies of the other enabled joints are
// still damped.
DWORD ERigidBodyJointsMgr::Update() {
    const DWORD count = UpdateGeometry();
    if (count == 0) return 0;
    ListObjects();
    if (m_bSimulationPass) CorrectPositions();
    for (strRigidBodyJoint& j : m_Joints) {
        if (!j.bUsed || !j.bEnabled || j.dwType != 0) continue;
        // A joint touching a ragdoll part gets no impulse here, though position correction and
        // damping still apply to its bodies.
        if ((j.pBodyA && j.pBodyA->m_bRagDollPart) || (j.pBodyB && j.pBodyB->m_bRagDollPart)) continue;
        ApplyJointImpulse(&j);
    }
    for (DWORD o = 0; o < m_iNumObjects; ++o)
        if (m_Objects[o].pBody) DampAndLimitSpin(m_Objects[o].pBody);
    return count;
}

// --- Kept with the manager; nothing in the game calls them ---

namespace {

// The limit is exclusive: SolveJointImpulsesGauss accepts at most 98 joints.
constexpr DWORD kMaxSimultaneousJoints = 99;
constexpr double kJointImpulseLimit = 50.0;

// Change of the velocity along n at p on the body from a unit impulse along m at q.
double Response(const ERigidBodyPhysics* body, const V3& n, const V3& p, const V3& m, const V3& q) {
    if (!body) return 0.0;
    const strRigidBodyState& s = body->m_State;
    const V3 x(s.x);
    return rbmath::Dot(n, m / s.dMass + rbmath::Cross(rbmath::MatVec(s.Iinv, rbmath::Cross(q - x, m)), p - x));
}

} // namespace

// Gives the change in relative normal velocity at joint i caused by a unit impulse at joint j. It
// is nonzero only through shared objects, with + for an A side and - for a B side. If i joins X to
// Y and j joins Y to Z, Y is i's B and j's A, so its response counts negatively.
double ERigidBodyJointsMgr::ComputeJointA(const strRigidBodyJoint* i, const strRigidBodyJoint* j) {
    const V3 ni(i->Contact.n), pi(i->Contact.p), nj(j->Contact.n), pj(j->Contact.p);
    double a = 0.0;
    for (auto [h, body, sign] : {std::tuple{i->Contact.hA, i->pBodyA, 1.0}, std::tuple{i->Contact.hB, i->pBodyB, -1.0}}) {
        // Two joints that each have an empty side must not be treated as sharing an object.
        if (!h) continue;
        if (h == j->Contact.hA) a += sign * Response(body, ni, pi, nj, pj);
        if (h == j->Contact.hB) a -= sign * Response(body, ni, pi, nj, pj);
    }
    return a;
}

// Same sum as ComputeJointA, but sides are matched by body pointer instead of object handle.
double ERigidBodyJointsMgr::ComputeJointA2(const strRigidBodyJoint* i, const strRigidBodyJoint* j) {
    const V3 ni(i->Contact.n), pi(i->Contact.p), nj(j->Contact.n), pj(j->Contact.p);
    double a = 0.0;
    for (auto [body, sign] : {std::pair{i->pBodyA, 1.0}, std::pair{i->pBodyB, -1.0}}) {
        if (!body) continue;
        if (body == j->pBodyA) a += sign * Response(body, ni, pi, nj, pj);
        if (body == j->pBodyB) a -= sign * Response(body, ni, pi, nj, pj);
    }
    return a;
}

// Rate of change of the contact normal. For types other than 2 the normal turns with body B, and
// is constant when B is null. AddJoint creates type 1 contacts, which take that path.
void ERigidBodyJointsMgr::ComputeJointNormalDerivative(const strRigidBodyJoint* joint, double out[3]) {
    const strRigidBodyContact& c = joint->Contact;
    const V3 wa = joint->pBodyA ? V3(joint->pBodyA->m_State.omega) : V3();
    const V3 wb = joint->pBodyB ? V3(joint->pBodyB->m_State.omega) : V3();
    const V3 n(c.n);
    if (c.dwType != 2) {
        (joint->pBodyB ? rbmath::Cross(wb, n) : V3()).Store(out);
        return;
    }
    const V3 ea(c.ea), eb(c.eb);
    // Here the normal is the normalised cross product of two edges, each turning with its own
    // body. The product rule gives z; removing its part along n leaves the change of direction.
    // Parallel edges have length 0 and are divided by 1 instead.
    const V3 z = rbmath::Cross(rbmath::Cross(wa, ea), eb) + rbmath::Cross(ea, rbmath::Cross(wb, eb));
    const double length = rbmath::Length(rbmath::Cross(ea, eb));
    ((z - rbmath::Dot(z, n) * n) / (length == 0.0 ? 1.0 : length)).Store(out);
}

// Relative acceleration along the normal without any joint force. It combines force, torque,
// centripetal and gyroscopic terms, plus twice the normal's rate of change dotted with the
// relative velocity.
double ERigidBodyJointsMgr::ComputeJointB(const strRigidBodyJoint* joint) {
    const V3 p(joint->Contact.p), n(joint->Contact.n);
    auto acceleration = [&](const ERigidBodyPhysics* b) {
        if (!b) return V3();
        const strRigidBodyState& s = b->m_State;
        const V3 r = p - V3(s.x), w(s.omega);
        return V3(s.force) / s.dMass + rbmath::Cross(rbmath::MatVec(s.Iinv, V3(s.torque)), r) +
               rbmath::Cross(w, rbmath::Cross(w, r)) + rbmath::Cross(rbmath::MatVec(s.Iinv, rbmath::Cross(V3(s.L), w)), r);
    };
    double ndot[3];
    ComputeJointNormalDerivative(joint, ndot);
    return rbmath::Dot(n, acceleration(joint->pBodyA) - acceleration(joint->pBodyB)) +
           2.0 * rbmath::Dot(V3(ndot), BodyPointVelocity(joint->pBodyA, p) - BodyPointVelocity(joint->pBodyB, p));
}

// Solves for all impulses together so that they jointly cancel the relative normal velocities.
// Returns false for a null array, a bad count or a failed elimination, in each case before any
// body is pushed.
bool ERigidBodyJointsMgr::SolveJointImpulsesGauss(strRigidBodyJoint** joints, DWORD count) {
    if (!joints || count == 0 || count >= kMaxSimultaneousJoints) return false;
    for (DWORD i = 0; i < count; ++i) {
        for (DWORD j = 0; j < count; ++j) {
            ComputeJointA(joints[i], joints[j]);
            ComputeJointA2(joints[i], joints[j]);
        }
        ComputeJointB(joints[i]);
    }
    for (DWORD i = 0; i < count; ++i) {
        const strRigidBodyJoint* ji = joints[i];
        const V3 ni = rbmath::Unit(V3(ji->Contact.n)), pi(ji->Contact.p);
        for (DWORD j = 0; j < count; ++j) {
            const strRigidBodyJoint* jj = joints[j];
            const V3 nj = rbmath::Unit(V3(jj->Contact.n)), pj(jj->Contact.p);
            double entry = 0.0;
            // For i equal to j both signs multiply out to plus, so the diagonal is the sum of both
            // bodies' responses. A single joint thus gets the same impulse as in
            // ApplyJointImpulse, apart from the clamp.
            for (auto [body, sign] : {std::pair{ji->pBodyA, 1.0}, std::pair{ji->pBodyB, -1.0}}) {
                if (!body) continue;
                if (body == jj->pBodyA) entry += sign * Response(body, ni, pi, nj, pj);
                if (body == jj->pBodyB) entry -= sign * Response(body, ni, pi, nj, pj);
            }
            RigidBodyGauss.m_A[i * count + j] = entry;
        }
        // The right-hand side is the negated relative velocity, read for every joint before the
        // pushes below alter it.
        RigidBodyGauss.m_b[i] = -rbmath::Dot(ni, BodyPointVelocity(ji->pBodyA, pi) - BodyPointVelocity(ji->pBodyB, pi));
    }
    if (!RigidBodyGauss.Elimination(count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        strRigidBodyJoint* joint = joints[i];
        // Limits the impulse to 50 either way, so a solution of 120 is applied as 50 and leaves
        // some relative velocity.
        joint->dImpulse = std::clamp(RigidBodyGauss.m_x[i], -kJointImpulseLimit, kJointImpulseLimit);
        double J[3];
        (joint->dImpulse * rbmath::Unit(V3(joint->Contact.n))).Store(J);
        PushBody(joint->pBodyA, joint->Contact.p, J, 1.0);
        PushBody(joint->pBodyB, joint->Contact.p, J, -1.0);
    }
    return true;
}

DWORD ERigidBodyJointsMgr::UpdateSimultaneous() {
    const DWORD count = UpdateGeometry();
    if (count == 0) return 0;
    ListObjects();
    CorrectPositions();
    for (strRigidBodyJoint& joint : m_Joints) {
        if (!joint.bUsed || joint.dwType != 0) continue;
        // Each joint is passed as a system of one, so a later joint starts from the velocities
        // left by earlier ones.
        strRigidBodyJoint* one = &joint;
        SolveJointImpulsesGauss(&one, 1);
    }
    for (DWORD o = 0; o < m_iNumObjects; ++o) {
        ERigidBodyPhysics* body = m_Objects[o].pBody;
        if (!body || !body->m_hObject || body->m_hObject->dwType != OT_MESH || !body->m_hObject->Object) continue;
        for (const D3DXVECTOR3& corner : static_cast<const EMesh*>(body->m_hObject->Object)->vCorners) {
            const V3 c(corner.x, corner.y, corner.z);
            // The damping factor is the corner speed capped at 0.01. A corner moving at 2 gets an
            // opposing impulse of 0.02.
            const V3 vp = BodyPointVelocity(body, c);
            double point[3], impulse[3];
            c.Store(point);
            (-std::min(rbmath::Length(vp), 0.01) * vp).Store(impulse);
            body->ApplyImpulseAtPoint(point, impulse);
        }
    }
    CorrectPositions();
    return count;
}

// Pulls the two anchors together in proportion to their distance, using the world anchors from the
// last UpdateGeometry. Scaling by mass makes the change in linear velocity independent of it: a
// stretch of 10 adds 0.04 to either body.
void ERigidBodyJointsMgr::ApplySpringImpulses() {
    for (strRigidBodyJoint& j : m_Joints) {
        if (!j.bUsed || !j.bEnabled || j.dwType != 0) continue;
        const V3 stretch = V3(j.vWorldB) - V3(j.vWorldA);
        double impulse[3];
        if (j.pBodyA) {
            (0.004 * j.pBodyA->m_State.dMass * stretch).Store(impulse);
            PushBody(j.pBodyA, j.vSpringPoint, impulse, 1.0);
        }
        if (j.pBodyB) {
            (0.004 * j.pBodyB->m_State.dMass * stretch).Store(impulse);
            PushBody(j.pBodyB, j.vSpringPoint, impulse, -1.0);
        }
    }
}

// Covers half the way from one point to the other by shifting the body, then turns it so its arm
// points at the target. The second argument is ignored.
void ERigidBodyJointsMgr::RotateBodyTowards(ERigidBodyPhysics* body, const double[3], const double from[3],
                                            const double to[3]) {
    if (!body || !from || !to) return;
    strRigidBodyState& s = body->m_State;
    const V3 shift = (V3(to) - V3(from)) * 0.5;
    (V3(s.x) + shift).Store(s.x);
    // The shift cancels out in a, which is the old arm direction, while b is seen from the new
    // centre. With the centre at the origin, from (1, 0, 0) and to (1, 2, 0), the centre moves to
    // (0, 1, 0) and the turn is 45 degrees about +z.
    const V3 a = rbmath::Unit(V3(from) + shift - V3(s.x)), b = rbmath::Unit(V3(to) - V3(s.x));
    const V3 axis = rbmath::Cross(a, b);
    const double sine = rbmath::Length(axis);
    // Parallel or exactly opposite directions define no axis and would divide by zero, so only the
    // shift is kept.
    if (sine == 0.0) {
        ERigidBodyPhysics::SetNewState(&s);
        return;
    }
    // Using both sine and cosine keeps angles above 90 degrees correct, which an arcsine alone
    // would fold back.
    const double angle = std::atan2(sine, rbmath::Dot(a, b));
    const V3 u = axis / sine * std::sin(angle / 2.0);
    const double w = std::cos(angle / 2.0);
    // q' = r q with r the turn about the axis.
    const double qx = s.q[0], qy = s.q[1], qz = s.q[2], qw = s.q[3];
    s.q[0] = w * qx + u.x * qw + u.y * qz - u.z * qy;
    s.q[1] = w * qy - u.x * qz + u.y * qw + u.z * qx;
    s.q[2] = w * qz + u.x * qy - u.y * qx + u.z * qw;
    s.q[3] = w * qw - u.x * qx - u.y * qy - u.z * qz;
    ERigidBodyPhysics::SetNewState(&s);
}
