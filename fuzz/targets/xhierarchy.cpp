// A frame hierarchy read from a .x file through a plain allocator, each skinned mesh
// converted for palette skinning, then everything destroyed.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/d3dx9/d3dx9hierarchy.h"

namespace {

// Each Create method allocates what the matching Destroy method gives back: names with strdup and
// free, structures with new and delete, the mesh and skin with AddRef and Release. A change on one
// side needs the same change on the other.
class FuzzAllocator : public ID3DXAllocateHierarchy {
public:
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** out) override {
        // Value initialization leaves the sibling, child and mesh container links null until the
        // loader connects the frame.
        auto* frame = new D3DXFRAME{};
        frame->Name = name ? strdup(name) : nullptr;
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        *out = frame;
        return D3D_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                const D3DXEFFECTINSTANCE*, DWORD, const DWORD*, ID3DXSkinInfo* skin,
                                D3DXMESHCONTAINER** out) override {
        auto* container = new D3DXMESHCONTAINER{};
        container->Name = name ? strdup(name) : nullptr;
        container->MeshData = *data;
        // The container keeps the mesh pointer after this call returns, so it takes a reference of
        // its own; DestroyMeshContainer drops it.
        data->pMesh->AddRef();
        container->pSkinInfo = skin;
        // A mesh without skinning comes with no skin info and is stored unconverted.
        if (skin) {
            skin->AddRef();
            ConvertForPalette(data->pMesh, skin);
        }
        *out = container;
        return D3D_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* frame) override {
        std::free(frame->Name);
        delete frame;
        return D3D_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override {
        std::free(container->Name);
        container->MeshData.pMesh->Release();
        if (container->pSkinInfo) container->pSkinInfo->Release();
        delete container;
        return D3D_OK;
    }

private:
    // The conversion is run for its own sake: the blended mesh and the bone table are released at
    // once, and the container keeps the mesh it was given.
    static void ConvertForPalette(ID3DXMesh* mesh, ID3DXSkinInfo* skin) {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD influences = 0, groups = 0;
        if (SUCCEEDED(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, 64, nullptr, nullptr, nullptr,
                                                        nullptr, &influences, &groups, &table, &blended))) {
            blended->Release();
            table->Release();
        }
    }
};

void IgnoreMeshMessage(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvplat::SetMeshMessageHook(IgnoreMeshMessage);
    const std::string name = qvfuzz::WriteInput("models\\fuzz\\fuzz.x", data, size);
    FuzzAllocator allocator;
    D3DXFRAME* root = nullptr;
    if (SUCCEEDED(D3DXLoadMeshHierarchyFromX(name.c_str(), D3DXMESH_MANAGED, nullptr, &allocator, nullptr, &root,
                                             nullptr))) {
        D3DXFrameFind(root, "Bip01");
        // Walks the tree and hands each frame and container back to the allocator, which must
        // therefore outlive the root.
        D3DXFrameDestroy(root, &allocator);
    }
    qvfuzz::ClearLogs();
    return 0;
}
