// The .x reader: the bytes as a mesh file image, built into a static mesh; when it
// loads, the mesh goes through the preparation steps the mesh manager applies.
#include "FuzzSupport.h"
#include "app/D3DMain.h"
#include "platform/d3dx9/d3dx9mesh.h"

namespace {

void DropLine(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvplat::SetMeshMessageHook(DropLine);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 0;
    if (SUCCEEDED(D3DXLoadMeshFromXInMemory(data, DWORD(size), "fuzz.x", D3DXMESH_MANAGED, nullptr, &materials,
                                            &numMaterials, &mesh))) {
        ID3DXMesh* clone = nullptr;
        if (SUCCEEDED(mesh->CloneMesh(D3DXMESH_MANAGED, g_MeshVertexElements, nullptr, &clone))) {
            // Zeroed epsilons leave no tolerance: vertex components must match exactly to count as
            // equal.
            D3DXWELDEPSILONS epsilons{};
            D3DXWeldVertices(clone, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, nullptr, nullptr, nullptr,
                             nullptr);
            // Optimizing and tangent generation run only on a mesh that passes validation, since
            // both work from its indices.
            if (SUCCEEDED(D3DXValidMesh(clone, nullptr, nullptr))) {
                clone->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr,
                                       nullptr);
                // The tangents are written into the clone itself, so no output mesh is passed and
                // no vertex can be added. The thresholds ensure that: a cosine is never below -1
                // and a length never below 0, so -1.01 and -0.01 are never reached and no vertex
                // is split.
                D3DXComputeTangentFrameEx(clone, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
                                          D3DDECLUSAGE_BINORMAL, 0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE,
                                          nullptr, -1.01f, -0.01f, -1.01f, nullptr, nullptr);
            }
            clone->Release();
        }
        mesh->Release();
        materials->Release();
    }
    return 0;
}
