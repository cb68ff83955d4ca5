// Prepared-mesh cache files ("!opt\"): header, counts and arrays read straight into a
// mesh, the tail of ranges and materials checked to the last byte.
#include "FuzzSupport.h"
#include "app/D3DMain.h"
#include "platform/d3dx9/d3dx9mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("!opt\\fuzz.x", data, size);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(qvplat::LoadMeshCache(name.c_str(), g_MeshVertexElements, nullptr, &materials, &count, &mesh))) {
        mesh->Release();
        materials->Release();
    }
    return 0;
}
