/*
 * Copies an object's collision mesh out of the collision manager's record into the caller's
 * vectors, replacing what they held; on failure they stay untouched.
 */
#include "physics/RigidBodyMeshGeometry.h"

#include "physics/CollisionMgr.h"

bool GetMeshGeometry(HOBJECT h, strMeshGeometry* out) {
    const strCollisionObject* record = CollisionMgr.GetRecord(h);
    if (!record || !out) return false;
    out->vertices.assign(record->CM_vVerticesLocal, record->CM_vVerticesLocal + record->dwNumVertices);
    out->indices.assign(record->CM_dwFaces, record->CM_dwFaces + std::size_t(record->dwNumFaces) * 3);
    return true;
}
