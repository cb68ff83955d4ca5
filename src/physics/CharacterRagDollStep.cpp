// The ragdoll's fixed-step simulation: impulses, the roll off a side, position-Verlet
// integration with gravity, and relaxation of rods, pair limits, joint limits, body
// boxes and world collision; the broken-start checks and the settle test.
//
// No velocities are stored: a particle's velocity is m_vPos - m_vOldPos, and every
// correction moves positions only.
#include <algorithm>
#include <cmath>
#include <new>

#include "app/Debug.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CharacterRagDollMath.h"

namespace {

constexpr double kBrokenStartWindow = 0.4;
constexpr double kRollStart = 0.3;
constexpr double kHardStop = 8.0;
// A rod counts as collapsed when its ends lie within this distance on every axis. Each end then
// moves by kDegenerateNudge per axis, which opens about 0.2 between them.
constexpr float kDegenerateRod = 0.01f;
constexpr float kDegenerateNudge = 0.1f;

float RagDollFrameTime() {
    return Engine.fFrameTime;
}

// Gives null for a missing owner as well as for an empty slot, so callers need one test.
const strSkinMeshNode* Bone(const ESkinMesh* owner, int slot) {
    return owner ? owner->m_pBones[slot] : nullptr;
}

// Moves both ends of a length by the same amount toward its squared target (the
// square-root-free first-order projection).
void Project(D3DXVECTOR3* a, D3DXVECTOR3* b, const D3DXVECTOR3& d, float dd, float target2) {
    // k is 0 at the target length, negative when the ends are too far apart and positive when they
    // are too near. Ends 1.1 apart with target 1 give 1 / 2.21 - 0.5 = -0.0475: each end moves
    // 0.052 inward and the length becomes 0.9955. dd and target2 must not both be 0.
    const float k = target2 / (dd + target2) - 0.5f;
    *a -= k * d;
    *b += k * d;
}

} // namespace

// Each frame makes two passes, and each pass adds the whole frame time to the accumulator. The
// damage flags are cleared per pass, so the restart test judges that pass alone.
void ECharacterRagDoll::Update() {
    if (!m_bActive || !m_bBound) return;
    for (int call = 0; call < 2; ++call) {
        m_bUpperTorsoDamaged = 0;
        m_bHeadDamaged = 0;
        Simulate();
        if (!m_bWoken && m_dRunTime <= kBrokenStartWindow && (m_bUpperTorsoDamaged || m_bHeadDamaged))
            m_bNeedsRestart = 1;
        CheckBrokenPose();
    }
    SettleTest();
}

void ECharacterRagDoll::Simulate() {
    m_fTimeAccumulator += RagDollFrameTime();
    m_bStepped = 0;
    // An earlier step ran ahead of the clock and its time is not yet made up: nothing moves and
    // the skeleton keeps its last pose.
    if (m_fTimeAccumulator <= 0.0f) return;
    if (m_bWorldCollision) GatherWorldTriangles();
    // Every correction can disturb the ones before it, so contacts, which work against the rods,
    // get four passes instead of one.
    const int iterations = m_bWorldCollision ? 4 : 1;
    // A step runs as soon as any time is due, so the accumulator may end below 0. With 0.01 added
    // per call and a step of 0.025, it goes 0.01, then -0.015 after the step; the next call
    // reaches -0.005 and does not step, the one after reaches 0.005 and does.
    for (int step = 0; step < 2 && m_fTimeAccumulator > 0.0f; ++step) {
        ApplyImpulses();
        // Must precede Integrate: it shifts m_vPos but not m_vOldPos, so Integrate takes the shift
        // as velocity.
        RollOffSide();
        m_bStepped = 1;
        Integrate();
        for (int i = 0; i < iterations; ++i) {
            RelaxSDCTable();
            RelaxSSCDCTable();
            LimitKneeL();
            LimitKneeR();
            LimitHipL();
            LimitHipR();
            LimitElbowL();
            LimitElbowR();
            KeepTorsoBox();
            KeepHeadBox();
            KeepCalfBoxL();
            KeepThighBoxL();
            KeepCalfKneeBoxR();
            KeepThighBoxR();
            KeepForearmBoxL();
            KeepUpperArmBoxL();
            KeepForearmBoxR();
            KeepUpperArmBoxR();
            // Last in the pass, so no rod or joint correction of the same pass follows a world
            // contact.
            if (m_bWorldCollision) CollideWithWorld();
        }
        for (int p = 0; p < m_iNumParticles; ++p) m_Particles[p].vStepPos = m_Particles[p].m_vPos;
        m_fTimeAccumulator -= m_fStep;
        m_fSimTime += m_fStep;
    }
    // Time that two steps could not use up is dropped, so a slow frame slows the ragdoll instead
    // of piling up steps. A negative remainder is kept as debt.
    if (m_fTimeAccumulator > 0.0f) m_fTimeAccumulator = 0.0f;
    WriteBackToSkeleton();
}

void ECharacterRagDoll::Integrate() {
    for (int i = 0; i < m_iNumParticles; ++i) {
        ZParticle& particle = m_Particles[i];
        // A particle in contact loses its velocity and falls one gravity step from rest. The mark
        // is cleared here, so it brakes a single step unless a contact sets it again.
        if (particle.dwContacts) {
            particle.m_vOldPos = particle.m_vPos;
            particle.m_vPos.y -= RAGDOLL_GRAVITY_PER_STEP;
            particle.dwContacts = 0;
            continue;
        }
        // The same as m_vPos + (m_vPos - m_vOldPos): last step's displacement is repeated, then
        // gravity is added. m_vOldPos must take the current position before m_vPos is overwritten.
        D3DXVECTOR3 next = 2.0f * particle.m_vPos - particle.m_vOldPos;
        next.y -= RAGDOLL_GRAVITY_PER_STEP;
        particle.m_vOldPos = particle.m_vPos;
        particle.m_vPos = next;
    }
}

// Entries point straight at particle positions, so each rod already sees the corrections of the
// rods before it in the table.
void ECharacterRagDoll::RelaxSDCTable() {
    const D3DXVECTOR3 nudge(kDegenerateNudge, kDegenerateNudge, kDegenerateNudge);
    for (DWORD i = 0; i < m_iNumSDC; ++i) {
        const strRagDollTableEntry& entry = m_SDCTable[i];
        const D3DXVECTOR3 d = *entry.pB - *entry.pA;
        // Coincident ends have no direction to correct along: push them apart.
        if (std::fabs(d.x) <= kDegenerateRod && std::fabs(d.y) <= kDegenerateRod && std::fabs(d.z) <= kDegenerateRod) {
            *entry.pA -= nudge;
            *entry.pB += nudge;
            // Project scales the difference of the ends, which is close to nothing here; a later
            // pass brings the opened rod to its length.
            continue;
        }
        Project(entry.pA, entry.pB, d, D3DXVec3Dot(&d, &d), entry.fLength2);
    }
}

// A pair limit is a maximum distance: ends at or within it are left alone, and ends beyond it are
// pulled together.
void ECharacterRagDoll::RelaxSSCDCTable() {
    for (DWORD i = 0; i < m_iNumSSCDC; ++i) {
        const strRagDollTableEntry& entry = m_SSCDCTable[i];
        const D3DXVECTOR3 d = *entry.pB - *entry.pA;
        const float dd = D3DXVec3Dot(&d, &d);
        if (dd > entry.fLength2) Project(entry.pA, entry.pB, d, dd, entry.fLength2);
    }
}

// Flattens the linked rods into an array for the relaxation loop. The entries keep addresses of
// particle positions, so the particles must stay in place while the table lives. Lengths start at
// 0, and a rod relaxed at 0 would collapse to its midpoint, so FillSDCTable must run before the
// first step.
void ECharacterRagDoll::BuildSDCTable() {
    FreeSDCTable();
    DWORD count = 0;
    for (const strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext) ++count;
    if (count == 0) return;
    m_SDCTable = new strRagDollTableEntry[count]();
    Debug.AddAllocation("m_SDCTable");
    m_iNumSDC = count;
    DWORD i = 0;
    for (strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext, ++i)
        m_SDCTable[i] = {0.0f, &rod->pA->m_vPos, &rod->pB->m_vPos};
}

// Matches lengths to entries by position, so the rod list must keep its order since BuildSDCTable.
// Run it again after MeasureRestLengths, as the table holds copies.
void ECharacterRagDoll::FillSDCTable() {
    DWORD i = 0;
    for (const strDistanceConstraint* rod = m_pDistanceConstraints; rod && i < m_iNumSDC; rod = rod->pNext, ++i)
        m_SDCTable[i].fLength2 = rod->fRestLength2;
}

// The early return keeps the allocation count balanced when there is no table to free.
void ECharacterRagDoll::FreeSDCTable() {
    if (!m_SDCTable) return;
    delete[] m_SDCTable;
    m_SDCTable = nullptr;
    m_iNumSDC = 0;
    Debug.RemoveAllocation("m_SDCTable");
}

// Takes the ends to be moved, pA and pB; the limit itself is measured between pC and pD.
void ECharacterRagDoll::BuildSSCDCTable() {
    FreeSSCDCTable();
    DWORD count = 0;
    for (const strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair; pair = pair->pNext) ++count;
    if (count == 0) return;
    m_SSCDCTable = new strRagDollTableEntry[count]();
    Debug.AddAllocation("m_SSCDCTable");
    m_iNumSSCDC = count;
    DWORD i = 0;
    for (strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair; pair = pair->pNext, ++i)
        m_SSCDCTable[i] = {0.0f, &pair->pA->m_vPos, &pair->pB->m_vPos};
}

void ECharacterRagDoll::FillSSCDCTable() {
    DWORD i = 0;
    for (const strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair && i < m_iNumSSCDC;
         pair = pair->pNext, ++i)
        m_SSCDCTable[i].fLength2 = pair->fLimit2;
}

void ECharacterRagDoll::FreeSSCDCTable() {
    if (!m_SSCDCTable) return;
    delete[] m_SSCDCTable;
    m_SSCDCTable = nullptr;
    m_iNumSSCDC = 0;
    Debug.RemoveAllocation("m_SSCDCTable");
}

// Takes the current particle positions as the rest pose, so the particles must already be placed.
void ECharacterRagDoll::MeasureRestLengths() {
    for (strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext) {
        const D3DXVECTOR3 d = rod->pB->m_vPos - rod->pA->m_vPos;
        rod->fRestLength = D3DXVec3Length(&d);
        rod->fRestLength2 = rod->fRestLength * rod->fRestLength;
    }
}

void ECharacterRagDoll::MeasureSelfCollisionLimits() {
    for (strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair; pair = pair->pNext) {
        const D3DXVECTOR3 d = pair->pD->m_vPos - pair->pC->m_vPos;
        pair->fLimit = D3DXVec3Length(&d) + pair->fMargin;
        pair->fLimit2 = pair->fLimit * pair->fLimit;
    }
}

// Turns a body lying on its side slowly onto its back or front.
void ECharacterRagDoll::RollOffSide() {
    // The bones read here come from the last write-back, so both steps of one Simulate call judge
    // the same tilt.
    if (m_dRunTime < kRollStart || !m_pSkinMesh) return;
    const strSkinMeshNode* lClavicle = Bone(m_pSkinMesh, BONE_L_CLAVICLE);
    const strSkinMeshNode* rClavicle = Bone(m_pSkinMesh, BONE_R_CLAVICLE);
    const strSkinMeshNode* lThigh = Bone(m_pSkinMesh, BONE_L_THIGH);
    const strSkinMeshNode* rThigh = Bone(m_pSkinMesh, BONE_R_THIGH);
    if (!lClavicle || !rClavicle || !lThigh || !rThigh) return;
    const D3DXVECTOR3 shoulders = rClavicle->vPos - lClavicle->vPos;
    float length = D3DXVec3Length(&shoulders);
    if (length == 0.0f) length = 1.0f;
    const float sy = shoulders.y / length;
    // sy is the sine of the shoulder line's slope: within 0.5, or 30 degrees of level, the body
    // does not count as lying on its side.
    if (sy >= -0.5f && sy <= 0.5f) {
        m_bLyingOnSide = 0;
        return;
    }
    // Also holds back the first still test of SettleTest, even when the twist check below skips
    // the turn.
    m_bLyingOnSide = 1;
    m_iRollDirection = sy > 0.0f ? 1 : 0;
    const D3DXVECTOR3 u = lClavicle->vPos - rClavicle->vPos;
    const D3DXVECTOR3 v = lThigh->vPos - rThigh->vPos;
    // Shoulders and thighs point opposite ways: the trunk is twisted, and one common turn would
    // not suit both.
    if (D3DXVec3Dot(&u, &v) < 0.0f) return;
    const D3DXVECTOR3 ms = (lClavicle->vPos + rClavicle->vPos) * 0.5f;
    const D3DXVECTOR3 mh = (lThigh->vPos + rThigh->vPos) * 0.5f;
    const D3DXVECTOR3 axis = ragdollmath::Normalized(ms - mh);
    D3DXMATRIX rotation;
    // The turn is about 0.07 degrees per step around the hips-to-shoulders line, with its sign set
    // by which clavicle is higher.
    D3DXMatrixRotationAxis(&rotation, &axis, m_iRollDirection == 1 ? -0.0012f : 0.0012f);
    const D3DXVECTOR3 centre = (ms + mh) * 0.5f;
    for (int i = 0; i < m_iNumParticles; ++i) {
        ZParticle& particle = m_Particles[i];
        const D3DXVECTOR3 offset = particle.m_vPos - centre;
        D3DXVECTOR3 turned;
        // Only the offset from the trunk's centre is rotated, so the body turns in place; the
        // small lift follows.
        D3DXVec3TransformNormal(&turned, &offset, &rotation);
        particle.m_vPos = centre + turned;
        particle.m_vPos.y += 0.005f;
    }
}

// During the first 0.4 s of an unwoken ragdoll: a pair of bones pointing against each
// other means the start pose broke; the owner restarts the ragdoll once.
void ECharacterRagDoll::CheckBrokenPose() {
    if (m_bWoken || m_dRunTime > kBrokenStartWindow || !m_pSkinMesh) return;
    const int needed[] = {BONE_L_CLAVICLE, BONE_R_CLAVICLE, BONE_L_UPPERARM, BONE_R_UPPERARM, BONE_L_CALF,
                          BONE_R_CALF,     BONE_L_THIGH,    BONE_R_THIGH,    BONE_HEADNUB,    BONE_HEAD,
                          BONE_NECK};
    // Without the full set of bones the pose cannot be judged, and no restart is asked for.
    for (const int slot : needed)
        if (!Bone(m_pSkinMesh, slot)) return;
    auto at = [this](int slot) { return m_pSkinMesh->m_pBones[slot]->vPos; };
    const D3DXVECTOR3 a = ragdollmath::Normalized(at(BONE_R_CLAVICLE) - at(BONE_L_CLAVICLE));
    const D3DXVECTOR3 b = ragdollmath::Normalized(at(BONE_R_UPPERARM) - at(BONE_L_UPPERARM));
    const D3DXVECTOR3 c = ragdollmath::Normalized(at(BONE_R_CALF) - at(BONE_L_CALF));
    const D3DXVECTOR3 d = ragdollmath::Normalized(at(BONE_R_THIGH) - at(BONE_L_THIGH));
    const D3DXVECTOR3 s = ragdollmath::Normalized((at(BONE_L_UPPERARM) + at(BONE_R_UPPERARM)) * 0.5f -
                                     (at(BONE_L_THIGH) + at(BONE_R_THIGH)) * 0.5f);
    const D3DXVECTOR3 e = ragdollmath::Normalized(at(BONE_HEADNUB) - at(BONE_HEAD));
    const D3DXVECTOR3 g = ragdollmath::Normalized(at(BONE_HEAD) - at(BONE_NECK));
    // Compares shoulders, arms and calves with one another or the hips, and the trunk with the
    // head. A dot product of 0 or less means 90 degrees or more apart.
    const float dots[] = {D3DXVec3Dot(&a, &d), D3DXVec3Dot(&b, &d), D3DXVec3Dot(&b, &a),
                          D3DXVec3Dot(&c, &a), D3DXVec3Dot(&s, &e), D3DXVec3Dot(&s, &g)};
    if (std::any_of(std::begin(dots), std::end(dots), [](float dot) { return dot <= 0.0f; })) m_bNeedsRestart = 1;
}

// Switches the body off when its root bone has stopped moving or its time ran out.
// Returns whether it is still active.
bool ECharacterRagDoll::SettleTest() {
    // Without a step the root has not moved, and sampling it would pass for rest. The run time
    // stands still too.
    if (!m_bStepped) return m_bActive;
    if (m_dRunTime > kHardStop) m_bActive = 0;
    const strSkinMeshNode* root = Bone(m_pSkinMesh, BONE_BIP01);
    // The thresholds are speeds times this time: at 0.02 s, 4.0 allows 0.08 units between samples.
    const float dt = std::min(m_fStep, RagDollFrameTime());
    // Shifts the root history by one on each call, so it stands last in its conditions: samples
    // are taken only once the other conditions hold.
    auto stillBelow = [&](float threshold) {
        m_vBip01Pos[0] = m_vBip01Pos[1];
        m_vBip01Pos[1] = m_vBip01Pos[2];
        m_vBip01Pos[2] = root->vPos;
        const D3DXVECTOR3 first = m_vBip01Pos[0] - m_vBip01Pos[1];
        const D3DXVECTOR3 second = m_vBip01Pos[1] - m_vBip01Pos[2];
        return D3DXVec3Length(&first) < threshold && D3DXVec3Length(&second) < threshold;
    };
    if (root && m_dRunTime > 2.0 && m_dRunTime < 5.0 && !m_bLyingOnSide && stillBelow(4.0f * dt)) m_bActive = 0;
    if (root && m_dRunTime > 4.0 && stillBelow(7.4f * dt)) m_bActive = 0;
    m_dRunTime += RagDollFrameTime();
    return m_bActive;
}

// Moves the particles linearly from start to target: a quarter of the blend time gives a quarter
// of the way. A blend time of 0 goes straight to the target and avoids the division.
void ECharacterRagDoll::UpdateBlendToPose() {
    m_fBlendElapsed += RagDollFrameTime();
    for (int i = 0; i < m_iNumParticles; ++i) {
        ZParticle& particle = m_Particles[i];
        if (m_fBlendTime > 0.0f && m_fBlendElapsed < m_fBlendTime)
            particle.m_vPos = particle.vBlendStartPos +
                              (particle.vBlendTargetPos - particle.vBlendStartPos) * (m_fBlendElapsed / m_fBlendTime);
        else
            particle.m_vPos = particle.vBlendTargetPos;
    }
    WriteBackToSkeleton();
}
