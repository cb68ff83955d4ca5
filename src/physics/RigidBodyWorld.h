// What a rigid body asks of the collision manager: its box finder, the world triangles
// in its box (mode 2 of the collision manager's gathering), the objects its finder
// touches and an object's collision box.
#pragma once

#include "engine/ObjectRecord.h"
#include "physics/CollisionMgr.h"
#include "platform/d3dx9/d3dx9math.h"

class ERigidBodyPhysics;

namespace RigidBodyWorld {

// Creates or moves the body's box finder.
void PlaceFinder(ERigidBodyPhysics* body, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
// Moves the body's finder where its last gather still answers for the box (Kept); see
// ECollisionMgr::MoveBoxFinderWithinGather.
GatherMove MoveFinderWithinGather(ERigidBodyPhysics* body, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
void ReleaseFinder(ERigidBodyPhysics* body);
// The objects that changed since the body's last gather, when gathering their triangles again
// gives the whole gather; null otherwise. See ECollisionMgr::ChangesSinceGather.
const HOBJECT* ChangesSinceGather(ERigidBodyPhysics* body, DWORD* count);
// Appends the triangles of one changed object as a gather appends them at *count.
void RegatherObject(ERigidBodyPhysics* body, HOBJECT h, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity);
void EndRegather(ERigidBodyPhysics* body);
// Appends at most capacity - *count triangles that meet the body's finder box, those of the
// body's own construction object left out.
void GatherTriangles(ERigidBodyPhysics* body, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity);
// The length of the body's finder's touch list (0 without a finder) and its entry n (null
// past the end).
DWORD NumTouching(const ERigidBodyPhysics* body);
HOBJECT TouchingObject(const ERigidBodyPhysics* body, DWORD n);
// The object's world collision box; false without one.
bool GetObjectBox(HOBJECT h, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax);

// Wakes the ragdoll of a skinned mesh that a woken body touches.
void WakeRagDoll(HOBJECT h);

} // namespace RigidBodyWorld
