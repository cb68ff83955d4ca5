// The model-space collision geometry of a static-mesh object (its record in the collision
// manager) as the rigid bodies and the inertia files use it: vertices in order and three
// 16-bit indices a face.
#pragma once

#include <vector>

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strMeshGeometry {
    std::vector<D3DXVECTOR3> vertices;
    std::vector<WORD> indices;
    DWORD NumFaces() const { return static_cast<DWORD>(indices.size() / 3); }
};

// False when the object has no collision record.
bool GetMeshGeometry(HOBJECT h, strMeshGeometry* out);
