// World collision of the particle ragdoll. The body collides its rods, not its
// particles: each rod is a segment tested against the large world triangles gathered
// around the body once per Simulate call. A rod that crosses a triangle is pushed out
// along the triangle's normal, then moved back toward where it was as far as the
// triangles it touched allow, and both its particles stop at the next integration.
#include <algorithm>
#include <cmath>

#include "app/Geometry.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodySimulation.h"
#include "player/Player.h"

namespace {

constexpr float kGatherBoxGrowth = 1.1f;    // on the half extent of the hit-zone box
constexpr float kSmallTriangleEdge = 15.0f; // every edge shorter: a detail triangle
constexpr float kSliverShortEdge = 3.0f;
constexpr float kSliverLongEdge = 40.0f;
constexpr int kPushOutPasses = 30;
constexpr int kMoveBackTries = 8;
constexpr DWORD kNoRodMark = 0xFFFFFFFF;

// Edge length measured as |dx| + |dy| + |dz|.
float EdgeLength(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
}

// The axis-aligned box of two points.
struct AxisBox {
    D3DXVECTOR3 lo, hi;

    AxisBox(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1)
        : lo(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z)),
          hi(std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z)) {}

    // Closed boxes: touching bounds overlap.
    bool Overlaps(const strCollisionTrojkat& t) const {
        return t.vMin.x <= hi.x && t.vMax.x >= lo.x && t.vMin.y <= hi.y && t.vMax.y >= lo.y &&
               t.vMin.z <= hi.z && t.vMax.z >= lo.z;
    }
};

bool SegmentCrosses(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const AxisBox& box,
                    const strCollisionTrojkat& t) {
    return box.Overlaps(t) && IntersectSegmentPlane(&p0, &p1, &t.vA, &t.vB, &t.vC, &t.vNormal);
}

} // namespace

bool ECharacterRagDoll::IsLargeTriangle(const strCollisionTrojkat* t) {
    const float l0 = EdgeLength(t->vA, t->vB), l1 = EdgeLength(t->vB, t->vC), l2 = EdgeLength(t->vC, t->vA);
    if (l0 < kSmallTriangleEdge && l1 < kSmallTriangleEdge && l2 < kSmallTriangleEdge) return false;
    auto sliver = [](float shortEdge, float other1, float other2) {
        return shortEdge < kSliverShortEdge && other1 > kSliverLongEdge && other2 > kSliverLongEdge;
    };
    return !sliver(l0, l1, l2) && !sliver(l1, l2, l0) && !sliver(l2, l0, l1);
}

void ECharacterRagDoll::GatherWorldTriangles() {
    if (!m_pSkinMesh || !m_pCharacterCollisionTrojkaty) return;
    // The hero's own body is not part of the world a corpse lands on.
    const HOBJECT hero = Player.m_hHero;
    DWORD heroFlags = 0;
    if (hero) {
        EEngine::GetObjectFlags(hero, &heroFlags);
        EEngine::SetObjectFlags(hero, 0, OBJECT_FLAG_COLLIDABLE);
    }

    const D3DXVECTOR3 centre = (m_pSkinMesh->m_vZonesMin + m_pSkinMesh->m_vZonesMax) / 2.0f;
    const D3DXVECTOR3 half = (m_pSkinMesh->m_vZonesMax - m_pSkinMesh->m_vZonesMin) / 2.0f;
    D3DXVECTOR3 boxMin = centre - kGatherBoxGrowth * half, boxMax = centre + kGatherBoxGrowth * half;
    // The hit zones lag a fast fall and sit just above the floor under a lying body:
    // the box also takes in every particle and where its velocity carries it in the
    // call's two steps, so the floor under the body is always gathered.
    for (int i = 0; i < m_iNumParticles; ++i) {
        const ZParticle& particle = m_Particles[i];
        const D3DXVECTOR3 reach = particle.m_vPos + 2.0f * (particle.m_vPos - particle.m_vOldPos) -
                                  D3DXVECTOR3(0.0f, 3.0f * RAGDOLL_GRAVITY_PER_STEP, 0.0f);
        const AxisBox travel(particle.m_vPos, reach);
        boxMin = D3DXVECTOR3(std::min(boxMin.x, travel.lo.x), std::min(boxMin.y, travel.lo.y),
                             std::min(boxMin.z, travel.lo.z));
        boxMax = D3DXVECTOR3(std::max(boxMax.x, travel.hi.x), std::max(boxMax.y, travel.hi.y),
                             std::max(boxMax.z, travel.hi.z));
    }
    if (m_pFinder)
        CollisionMgr.MoveBoxFinder(m_pFinder, &boxMin, &boxMax);
    else
        m_pFinder = CollisionMgr.AddBoxFinder(&boxMin, &boxMax);

    // The scratch buffer is the one the rigid bodies gather into.
    ERigidBodySimulation& scratch = RigidBodySimulation;
    scratch.m_iNumTriangles = 0;
    if (m_pFinder)
        CollisionMgr.CollideFinder(m_pFinder, &scratch.m_iNumTriangles, scratch.m_Triangles,
                                   RIGID_BODY_MAX_TRIANGLES, COLLIDE_RAGDOLL);
    m_iNumTrojkaty = 0;
    for (DWORD i = 0; i < scratch.m_iNumTriangles && m_iNumTrojkaty < RAGDOLL_MAX_TRIANGLES; ++i)
        if (IsLargeTriangle(&scratch.m_Triangles[i]))
            m_pCharacterCollisionTrojkaty[m_iNumTrojkaty++] = scratch.m_Triangles[i];
    for (DWORD i = 0; i < m_iNumTrojkaty; ++i) m_pCharacterCollisionTrojkaty[i].dwMark = kNoRodMark;
    m_iCollisionStamp = 0;

    if (hero) EEngine::SetObjectFlags(hero, heroFlags, 0xFFFFFFFF);
}

bool ECharacterRagDoll::PushSegmentOut(D3DXVECTOR3* p0, D3DXVECTOR3* p1, DWORD tag, DWORD count,
                                       strCollisionTrojkat* triangles) {
    if (!p0 || !p1 || !triangles) return false;
    AxisBox box(*p0, *p1);
    bool moved = false;
    for (int pass = 0; pass < kPushOutPasses; ++pass) {
        bool movedThisPass = false;
        for (DWORD i = 0; i < count; ++i) {
            strCollisionTrojkat& t = triangles[i];
            if (!SegmentCrosses(*p0, *p1, box, t)) continue;
            *p0 += t.vNormal;
            *p1 += t.vNormal;
            box.lo += t.vNormal;
            box.hi += t.vNormal;
            t.dwMark = tag;
            movedThisPass = true;
        }
        if (!movedThisPass) break;
        moved = true;
    }
    return moved;
}

bool ECharacterRagDoll::MoveSegmentBack(D3DXVECTOR3* p0, D3DXVECTOR3* p1, const D3DXVECTOR3* d, int tries,
                                        DWORD tag, DWORD count, const strCollisionTrojkat* triangles) {
    if (!p0 || !p1 || !d || !triangles) return false;
    D3DXVECTOR3 step = *d;
    bool moved = false;
    for (int k = 0; k < tries; ++k, step /= 2.0f) {
        const D3DXVECTOR3 q0 = *p0 + step, q1 = *p1 + step;
        const AxisBox box(q0, q1);
        bool blocked = false;
        for (DWORD i = 0; i < count && !blocked; ++i)
            blocked = triangles[i].dwMark == tag && SegmentCrosses(q0, q1, box, triangles[i]);
        if (blocked) continue;
        *p0 = q0;
        *p1 = q1;
        moved = true;
    }
    return moved;
}

void ECharacterRagDoll::CollideWithWorld() {
    if (!m_pCharacterCollisionTrojkaty) return;
    for (strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext) {
        D3DXVECTOR3& a = rod->pA->m_vPos;
        D3DXVECTOR3& b = rod->pB->m_vPos;
        const D3DXVECTOR3 a0 = a;
        if (PushSegmentOut(&a, &b, m_iCollisionStamp, m_iNumTrojkaty, m_pCharacterCollisionTrojkaty)) {
            const D3DXVECTOR3 back = (a0 - a) / 2.0f;
            MoveSegmentBack(&a, &b, &back, kMoveBackTries, m_iCollisionStamp, m_iNumTrojkaty,
                            m_pCharacterCollisionTrojkaty);
            rod->pA->dwContacts += 1;
            rod->pB->dwContacts += 1;
        }
        ++m_iCollisionStamp;
    }
}

bool ECharacterRagDoll::RayTest(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const {
    if (!from || !to || !m_pCharacterCollisionTrojkaty) return false;
    const AxisBox box(*from, *to);
    for (DWORD i = 0; i < m_iNumTrojkaty; ++i)
        if (SegmentCrosses(*from, *to, box, m_pCharacterCollisionTrojkaty[i])) return true;
    return false;
}

ECharacterRagDoll* ECharacterRagDoll::GetBounds(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    if (!boxMin || !boxMax || !m_bActive || m_iNumParticles <= 0) return this;
    for (int i = 0; i < m_iNumParticles; ++i) {
        const ZParticle& p = m_Particles[i];
        const D3DXVECTOR3 r(p.m_fRadius, p.m_fRadius, p.m_fRadius);
        const AxisBox box(p.m_vPos - r, p.m_vPos + r);
        *boxMin = i == 0 ? box.lo : AxisBox(*boxMin, box.lo).lo;
        *boxMax = i == 0 ? box.hi : AxisBox(*boxMax, box.hi).hi;
    }
    return this;
}

void ECharacterRagDoll::CompleteTriangle(strCollisionTrojkat* t) {
    if (!t) return;
    const AxisBox ab(t->vA, t->vB);
    t->vMin = AxisBox(ab.lo, t->vC).lo;
    t->vMax = AxisBox(ab.hi, t->vC).hi;
    const D3DXVECTOR3 e0 = t->vB - t->vC, e1 = t->vA - t->vC;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e0, &e1);
    float length = D3DXVec3Length(&n);
    if (length == 0.0f) length = 1.0f;
    t->vNormal = n / length;
}
