// Until the collision manager keeps collision records and box finders, a body's finder
// is its cache box and the triangles come straight from the faces of the collidable
// static meshes whose world boxes meet it.
#include "physics/RigidBodyWorld.h"

#include <algorithm>

#include "app/Geometry.h"
#include "engine/Engine.h"
#include "engine/StandInCalls.h"
#include "mesh/Mesh.h"
#include "physics/RigidBodyMeshGeometry.h"
#include "physics/RigidBodyPhysics.h"

namespace RigidBodyWorld {
namespace {

D3DXVECTOR3 BodyBoxMin(const ERigidBodyPhysics* body) {
    return {body->m_vWorldMin[0], body->m_vWorldMin[1], body->m_vWorldMin[2]};
}
D3DXVECTOR3 BodyBoxMax(const ERigidBodyPhysics* body) {
    return {body->m_vWorldMax[0], body->m_vWorldMax[1], body->m_vWorldMax[2]};
}

bool BoxesMeet(const D3DXVECTOR3& aMin, const D3DXVECTOR3& aMax, const D3DXVECTOR3& bMin, const D3DXVECTOR3& bMax) {
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}

bool IsCollidableMesh(HOBJECT h) {
    return h->bUsed && h->dwType == OT_MESH && h->Object && (h->dwFlags & OBJECT_FLAG_COLLIDABLE);
}

void AppendFaces(HOBJECT h, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, DWORD* count,
                 strCollisionTrojkat* buffer, DWORD capacity) {
    strMeshGeometry mesh;
    if (!GetMeshGeometry(h, &mesh)) return;
    D3DXMATRIX world;
    static_cast<EMesh*>(h->Object)->GetWorldMatrix(&world);
    for (DWORD f = 0; f < mesh.NumFaces() && *count < capacity; ++f) {
        strCollisionTrojkat t{};
        TransformCoord(&t.vA, &mesh.vertices[mesh.indices[f * 3]], &world);
        TransformCoord(&t.vB, &mesh.vertices[mesh.indices[f * 3 + 1]], &world);
        TransformCoord(&t.vC, &mesh.vertices[mesh.indices[f * 3 + 2]], &world);
        t.vMin = D3DXVECTOR3(std::min({t.vA.x, t.vB.x, t.vC.x}), std::min({t.vA.y, t.vB.y, t.vC.y}),
                             std::min({t.vA.z, t.vB.z, t.vC.z}));
        t.vMax = D3DXVECTOR3(std::max({t.vA.x, t.vB.x, t.vC.x}), std::max({t.vA.y, t.vB.y, t.vC.y}),
                             std::max({t.vA.z, t.vB.z, t.vC.z}));
        if (!BoxesMeet(t.vMin, t.vMax, boxMin, boxMax)) continue;
        const D3DXVECTOR3 ab = t.vB - t.vA, ac = t.vC - t.vA;
        D3DXVec3Cross(&t.vNormal, &ab, &ac);
        D3DXVec3Normalize(&t.vNormal, &t.vNormal);
        t.hObject = h;
        buffer[(*count)++] = t;
    }
}

} // namespace

void PlaceFinder(ERigidBodyPhysics*, const D3DXVECTOR3&, const D3DXVECTOR3&) {}

void ReleaseFinder(ERigidBodyPhysics* body) {
    if (body) body->m_pFinder = nullptr;
}

void GatherTriangles(ERigidBodyPhysics* body, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity) {
    const D3DXVECTOR3 boxMin = BodyBoxMin(body), boxMax = BodyBoxMax(body);
    for (int i = 0; i < MAX_OBJECTS && *count < capacity; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!IsCollidableMesh(h)) continue;
        const EMesh* mesh = static_cast<const EMesh*>(h->Object);
        if (!BoxesMeet(mesh->vWorldMin, mesh->vWorldMax, boxMin, boxMax)) continue;
        AppendFaces(h, boxMin, boxMax, count, buffer, capacity);
    }
}

DWORD GetTouching(ERigidBodyPhysics* body, HOBJECT* out, DWORD max) {
    const D3DXVECTOR3 boxMin = BodyBoxMin(body), boxMax = BodyBoxMax(body);
    DWORD n = 0;
    for (int i = 0; i < MAX_OBJECTS && n < max; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !h->Object || (h->dwType != OT_MESH && h->dwType != OT_SKINMESH)) continue;
        D3DXVECTOR3 objectMin, objectMax;
        if (GetObjectBox(h, &objectMin, &objectMax) && BoxesMeet(objectMin, objectMax, boxMin, boxMax)) out[n++] = h;
    }
    return n;
}

bool GetObjectBox(HOBJECT h, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    if (!h || !h->bUsed || h->dwType != OT_MESH || !h->Object) return false;
    const EMesh* mesh = static_cast<const EMesh*>(h->Object);
    *boxMin = mesh->vWorldMin;
    *boxMax = mesh->vWorldMax;
    return true;
}

void WakeRagDoll(HOBJECT h) { NoteStandInCall("ESkinMesh::WakeRagDoll", h ? h->szName : ""); }

} // namespace RigidBodyWorld
