#include "physics/RigidBodyMeshGeometry.h"

#include <cstdint>
#include <cstring>

#include "mesh/Mesh.h"

bool GetMeshGeometry(HOBJECT h, strMeshGeometry* out) {
    if (!h || !out || h->dwType != OT_MESH || !h->Object) return false;
    const EMesh* mesh = static_cast<const EMesh*>(h->Object);
    if (!mesh->bCreated || !mesh->pMesh) return false;
    ID3DXMesh* d3dMesh = mesh->pMesh;
    const std::uint8_t* vertices = nullptr;
    const void* indices = nullptr;
    if (FAILED(d3dMesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices))) return false;
    if (FAILED(d3dMesh->LockIndexBuffer(D3DLOCK_READONLY, (void**)&indices))) {
        d3dMesh->UnlockVertexBuffer();
        return false;
    }
    const DWORD numVertices = d3dMesh->GetNumVertices(), stride = d3dMesh->GetNumBytesPerVertex();
    out->vertices.resize(numVertices);
    for (DWORD i = 0; i < numVertices; ++i)
        std::memcpy(&out->vertices[i], vertices + std::size_t(i) * stride, sizeof(D3DXVECTOR3));
    const std::size_t numIndices = std::size_t(d3dMesh->GetNumFaces()) * 3;
    bool fits = true;
    if (d3dMesh->GetOptions() & D3DXMESH_32BIT) {
        // Particles are indexed by 16 bits, as the collision data are.
        const DWORD* wide = static_cast<const DWORD*>(indices);
        out->indices.resize(numIndices);
        for (std::size_t i = 0; i < numIndices && fits; ++i) {
            fits = wide[i] <= 0xFFFF;
            out->indices[i] = static_cast<WORD>(wide[i]);
        }
    } else {
        const WORD* narrow = static_cast<const WORD*>(indices);
        out->indices.assign(narrow, narrow + numIndices);
    }
    d3dMesh->UnlockIndexBuffer();
    d3dMesh->UnlockVertexBuffer();
    return fits;
}
