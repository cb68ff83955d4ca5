/*
 * Implements the allocation callbacks through which D3DX builds a model's frames and mesh
 * containers and later frees them. CreateMeshContainer takes its own references to the mesh and
 * skin and its own copies of names, materials and adjacency, fills in what the file lacks, and
 * hands the container to GenerateSkinnedMesh as the last step. Records and arrays start zeroed, so
 * DestroyMeshContainer can also free a container that was only partly built, which the failure
 * path relies on. SkinMeshMgr needs its loading base and loading instance set before a container
 * is created.
 */
#include "mesh/SkinMeshAllocateHierarchy.h"

#include <cstring>
#include <new>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "mesh/SkinMeshBase.h"
#include "mesh/SkinMeshMgr.h"

namespace {

// Counterpart of NewArray: the tag must be the one given there, or the Debug bookkeeping no longer
// balances. A null block was never recorded, so nothing is removed for it.
template <typename T> void FreeArray(T*& block, const char* allocationName) {
    if (!block) return;
    delete[] block;
    block = nullptr;
    Debug.RemoveAllocation(allocationName);
}

// The trailing parentheses zero the elements, so texture names start as empty strings and pointers
// as null. Failure gives null instead of an exception, and the caller has to check for it.
template <typename T> T* NewArray(size_t count, const char* allocationName) {
    T* block = new (std::nothrow) T[count]();
    if (block) Debug.AddAllocation(allocationName);
    return block;
}

// The part after the last '\' of a texture path.
const char* TextureFileName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Expects container->pMaterials to hold at least count elements already. The file name moves into
// pTextureNames without its folder, so "maps\skin.tga" is kept as "skin.tga".
void CopyMaterials(D3DXMESHCONTAINER_DERIVED* container, const D3DXMATERIAL* materials, DWORD count) {
    container->dwNumTextureNames = count;
    container->pTextureNames =
        NewArray<char[SKINMESH_TEXTURE_NAME_SIZE]>(count, "pMeshContainer->pTextureNames");
    for (DWORD i = 0; i < count; ++i) {
        container->pMaterials[i] = materials[i];
        if (materials[i].pTextureFilename && container->pTextureNames)
            CopyStr(container->pTextureNames[i], SKINMESH_TEXTURE_NAME_SIZE,
                    TextureFileName(materials[i].pTextureFilename));
        // The struct copy above also copied the loader's string pointer. It is cleared because the
        // container does not own that string.
        container->pMaterials[i].pTextureFilename = nullptr;
    }
}

void SetGreyMaterial(D3DXMATERIAL* material) {
    *material = {};
    material->MatD3D.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    material->MatD3D.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
}

// One bone named after the container that moves every vertex with weight 1.
ID3DXSkinInfo* MakeLinkedSkin(ID3DXMesh* mesh, LPCSTR name) {
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    mesh->GetDeclaration(decl);
    ID3DXSkinInfo* skin = nullptr;
    if (FAILED(D3DXCreateSkinInfo(mesh->GetNumVertices(), decl, 1, &skin)) || !skin) return nullptr;
    const DWORD count = mesh->GetNumVertices();
    std::vector<DWORD> vertices(count);
    std::vector<float> weights(count, 1.0f);
    // The single bone influences each vertex, so the list is the identity: 3 vertices give indices
    // 0, 1, 2 with weights 1, 1, 1.
    for (DWORD i = 0; i < count; ++i) vertices[i] = i;
    skin->SetBoneInfluence(0, count, vertices.data(), weights.data());
    skin->SetBoneName(0, name ? name : "");
    skin->SetMinBoneInfluence(0.0001f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // An identity offset means the vertices already are in the bone's own space, so the bone's
    // matrix applies to them unchanged.
    skin->SetBoneOffsetMatrix(0, &identity);
    return skin;
}

} // namespace

HRESULT AllocateName(LPCSTR name, LPSTR* newName) {
    *newName = nullptr;
    if (!name) return S_OK;
    // The count includes the terminator, so "Head" takes 5 bytes. Frames and containers both
    // release the copy through FreeArray with the same tag.
    const size_t length = std::strlen(name) + 1;
    char* copy = NewArray<char>(length, "pNewName");
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, name, length);
    *newName = copy;
    return S_OK;
}

HRESULT ESkinMeshAllocateHierarchy::CreateFrame(LPCSTR name, D3DXFRAME** newFrame) {
    *newFrame = nullptr;
    auto* frame = new (std::nothrow) D3DXFRAME_DERIVED{};
    if (!frame) return E_OUTOFMEMORY;
    Debug.AddAllocation("D3DXFRAME_DERIVED");
    // If the name cannot be copied, the frame is deleted here, since the caller receives no
    // pointer to release.
    const HRESULT hr = AllocateName(name, &frame->Name);
    if (FAILED(hr)) {
        delete frame;
        Debug.RemoveAllocation("D3DXFRAME_DERIVED");
        return hr;
    }
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    D3DXMatrixIdentity(&frame->CombinedTransformationMatrix);
    *newFrame = frame;
    return S_OK;
}

HRESULT ESkinMeshAllocateHierarchy::CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                                        const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                                        DWORD numMaterials, const DWORD* adjacency,
                                                        ID3DXSkinInfo* skinInfo,
                                                        D3DXMESHCONTAINER** newMeshContainer) {
    *newMeshContainer = nullptr;
    // The conversion at the end works on the base being loaded, so a call outside a load is
    // refused. -1 is negative and therefore counts as a failed HRESULT.
    if (!SkinMeshMgr.pLoadingBase || !SkinMeshMgr.pLoadingInstance) return -1;
    if (!meshData || meshData->Type != D3DXMESHTYPE_MESH) {
        Console.Print("pMeshData->Type != D3DXMESHTYPE_MESH");
        return E_FAIL;
    }
    ID3DXMesh* mesh = meshData->pMesh;
    if (!mesh) {
        Console.Print("ERROR in SkinMeshAllocateHierarchy.cpp: pMesh is NULL!");
        return E_FAIL;
    }
    auto* container = new (std::nothrow) D3DXMESHCONTAINER_DERIVED{};
    if (!container) return E_OUTOFMEMORY;
    Debug.AddAllocation("D3DXMESHCONTAINER_DERIVED");
    // The result is checked only after the mesh is attached and fail exists, so that an error here
    // is cleaned up like the later ones.
    HRESULT hr = AllocateName(name, &container->Name);
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    container->MeshData.pMesh = mesh;
    mesh->AddRef();
    const auto fail = [&](HRESULT result) {
        DestroyMeshContainer(container);
        return result;
    };
    if (FAILED(hr)) return fail(hr);

    const DWORD faces = mesh->GetNumFaces();
    // There is at least one material, so a mesh without any still gets the grey one at index 0;
    // dwNumTextureNames stays 0 in that case.
    container->NumMaterials = std::max<DWORD>(numMaterials, 1);
    container->pMaterials = NewArray<D3DXMATERIAL>(container->NumMaterials, "pMeshContainer->pMaterials");
    container->pAdjacency = NewArray<DWORD>(size_t(faces) * 3, "pMeshContainer->pAdjacency");
    if (!container->pMaterials || !container->pAdjacency) return fail(E_OUTOFMEMORY);
    // Three neighbours per face: 100 faces take 300 entries. Without adjacency data each entry
    // becomes 0xFFFFFFFF, which D3DX reads as no neighbour.
    if (adjacency) std::memcpy(container->pAdjacency, adjacency, sizeof(DWORD) * faces * 3);
    else std::memset(container->pAdjacency, 0xFF, sizeof(DWORD) * faces * 3);
    if (numMaterials && materials) CopyMaterials(container, materials, numMaterials);
    else SetGreyMaterial(&container->pMaterials[0]);

    if (skinInfo) {
        container->pSkinInfo = skinInfo;
        // DestroyMeshContainer releases the skin, so a borrowed one needs a reference of its own.
        // The one made by MakeLinkedSkin already comes with it.
        skinInfo->AddRef();
    } else {
        container->pSkinInfo = MakeLinkedSkin(mesh, name);
        if (!container->pSkinInfo) {
            Console.Print("ERROR in SkinMeshAllocateHierarchy.cpp: pLinkedSkinInfo is NULL!");
            return fail(E_FAIL);
        }
        container->bLinked = 1;
    }
    container->pOrigMesh = mesh;
    // This is a second reference to the same mesh: MeshData.pMesh and pOrigMesh are released
    // separately.
    mesh->AddRef();

    const DWORD bones = container->pSkinInfo->GetNumBones();
    container->pBoneOffsetMatrices =
        NewArray<D3DXMATRIX>(std::max<DWORD>(bones, 1), "pMeshContainer->pBoneOffsetMatrices");
    if (!container->pBoneOffsetMatrices) {
        Console.Print("pMeshContainer->pBoneOffsetMatrices == NULL");
        return fail(E_OUTOFMEMORY);
    }
    for (DWORD i = 0; i < bones; ++i)
        container->pBoneOffsetMatrices[i] = *container->pSkinInfo->GetBoneOffsetMatrix(i);

    hr = GenerateSkinnedMesh(container);
    if (FAILED(hr)) {
        Console.Print("GenerateSkinnedMesh failed");
        return fail(hr);
    }
    *newMeshContainer = container;
    return S_OK;
}

// Frees the frame and its name, and does not follow its children, siblings or mesh containers.
HRESULT ESkinMeshAllocateHierarchy::DestroyFrame(D3DXFRAME* frameToFree) {
    auto* frame = static_cast<D3DXFRAME_DERIVED*>(frameToFree);
    FreeArray(frame->Name, "pNewName");
    delete frame;
    Debug.RemoveAllocation("D3DXFRAME_DERIVED");
    return S_OK;
}

// Arrays and references that were never set are skipped. pTextureIDs belongs to the instance being
// drawn and is left alone.
HRESULT ESkinMeshAllocateHierarchy::DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) {
    auto* container = static_cast<D3DXMESHCONTAINER_DERIVED*>(meshContainerToFree);
    FreeArray(container->Name, "pNewName");
    FreeArray(container->pAdjacency, "pMeshContainer->pAdjacency");
    FreeArray(container->pMaterials, "pMeshContainer->pMaterials");
    FreeArray(container->pBoneOffsetMatrices, "pMeshContainer->pBoneOffsetMatrices");
    FreeArray(container->tBonesIndexes, "tBonesIndexes");
    FreeArray(container->pTextureNames, "pMeshContainer->pTextureNames");
    container->dwNumTextureNames = 0;
    if (container->pBoneCombinationBuf) container->pBoneCombinationBuf->Release();
    container->pBoneCombinationBuf = nullptr;
    container->pBoneCombinations = nullptr;
    if (container->MeshData.pMesh) container->MeshData.pMesh->Release();
    if (container->pSkinInfo) container->pSkinInfo->Release();
    if (container->pOrigMesh) container->pOrigMesh->Release();
    delete container;
    Debug.RemoveAllocation("D3DXMESHCONTAINER_DERIVED");
    return S_OK;
}
