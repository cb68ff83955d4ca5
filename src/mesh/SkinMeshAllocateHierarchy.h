// The frame and mesh-container records of skinned models and the allocator that the
// hierarchy loader builds them through. Every mesh container is converted for indexed
// matrix-palette skinning on the model base being loaded (the skinned-mesh manager's
// load context); a mesh without skin information gets a one-bone skin so that every
// mesh is drawn the same way.
#pragma once

#include "platform/d3dx9/d3dx9hierarchy.h"
#include "render/TextureRecord.h"

constexpr int SKINMESH_TEXTURE_NAME_SIZE = 256;

struct D3DXFRAME_DERIVED : D3DXFRAME {
    D3DXMATRIX CombinedTransformationMatrix;
    DWORD iFrameIdx; // the frame's number, equal to the instance node's index
};

struct D3DXMESHCONTAINER_DERIVED : D3DXMESHCONTAINER {
    DWORD dwNumTextureNames;                         // materials the file declared
    char (*pTextureNames)[SKINMESH_TEXTURE_NAME_SIZE]; // per material, without folder; empty when none
    TextureId* pTextureIDs;                          // of the instance being drawn (not owned)
    ID3DXMesh* pOrigMesh;                            // the mesh as loaded
    DWORD NumAttributeGroups;
    DWORD NumInfl; // most influences of one vertex
    ID3DXBuffer* pBoneCombinationBuf;
    D3DXBONECOMBINATION* pBoneCombinations;
    D3DXMATRIX* pBoneOffsetMatrices;
    DWORD NumPaletteEntries;
    DWORD dwNumBones;
    DWORD* tBonesIndexes;      // per bone, the iFrameIdx of its frame
    D3DXMATRIX** pBoneMatrices; // per attribute group, the palette of the instance being drawn (not owned)
    BYTE bLinked;              // the file's mesh had no skin and was given one bone
};

// Builds frames and containers; holds no state and is made on the stack for each load.
class ESkinMeshAllocateHierarchy final : public ID3DXAllocateHierarchy {
public:
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override;
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                D3DXMESHCONTAINER** newMeshContainer) override;
    HRESULT DestroyFrame(D3DXFRAME* frameToFree) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) override;
};

// A heap copy of the name (null stays null); E_OUTOFMEMORY when it cannot be made.
HRESULT AllocateName(LPCSTR name, LPSTR* newName);
