/*
 * Forwards a rigid body's collision queries to the global CollisionMgr, keyed by the finder held
 * in the body's m_pFinder. PlaceFinder fills that pointer, the gather and touch calls pass it on,
 * and ReleaseFinder gives it up.
 */
#include "physics/RigidBodyWorld.h"

#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodyPhysics.h"

namespace RigidBodyWorld {

// If AddBoxFinder yields null the field stays null, so the next call tries to add a finder again.
void PlaceFinder(ERigidBodyPhysics* body, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    if (body->m_pFinder)
        CollisionMgr.MoveBoxFinder(body->m_pFinder, &boxMin, &boxMax);
    else
        body->m_pFinder = CollisionMgr.AddBoxFinder(&boxMin, &boxMax);
}

GatherMove MoveFinderWithinGather(ERigidBodyPhysics* body, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return CollisionMgr.MoveBoxFinderWithinGather(body->m_pFinder, &boxMin, &boxMax);
}

void ReleaseFinder(ERigidBodyPhysics* body) {
    if (!body || !body->m_pFinder) return;
    CollisionMgr.ReleaseFinder(body->m_pFinder);
    // Clearing the pointer makes a second release do nothing and lets PlaceFinder add a new
    // finder.
    body->m_pFinder = nullptr;
}

const HOBJECT* ChangesSinceGather(ERigidBodyPhysics* body, DWORD* count) {
    return CollisionMgr.ChangesSinceGather(body->m_pFinder, body->m_hConstructionObj, count);
}

void RegatherObject(ERigidBodyPhysics* body, HOBJECT h, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity) {
    CollisionMgr.RegatherObject(body->m_pFinder, h, count, buffer, capacity);
}

void EndRegather(ERigidBodyPhysics* body) { CollisionMgr.EndRegather(body->m_pFinder); }

// A body whose finder could not be made (full table) gathers nothing: it skips collision.
void GatherTriangles(ERigidBodyPhysics* body, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity) {
    // Without a finder *count keeps its incoming value, so the caller must have set it.
    if (body->m_pFinder)
        CollisionMgr.CollideFinder(body->m_pFinder, count, buffer, capacity, COLLIDE_RIGID_BODY,
                                   body->m_hConstructionObj);
}

// A null finder is passed on too, so the manager gives the answer for it.
DWORD NumTouching(const ERigidBodyPhysics* body) { return CollisionMgr.GetNumTouching(body->m_pFinder); }

HOBJECT TouchingObject(const ERigidBodyPhysics* body, DWORD n) {
    return CollisionMgr.GetTouchingObject(body->m_pFinder, n);
}

bool GetObjectBox(HOBJECT h, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    const strCollisionObject* record = CollisionMgr.GetRecord(h);
    // On false both outputs stay unwritten.
    if (!record) return false;
    *boxMin = record->vWorldMin;
    *boxMax = record->vWorldMax;
    return true;
}

void WakeRagDoll(HOBJECT h) {
    // The type is tested first because static_cast checks nothing at run time.
    if (h && h->dwType == OT_SKINMESH && h->Object) static_cast<ESkinMesh*>(h->Object)->WakeRagDoll();
}

} // namespace RigidBodyWorld
