// Frame hierarchies from .x files: frames with their local matrices, mesh containers
// with materials, adjacency and skin information, built through the caller's
// allocation callbacks. The file's animation sets are not read.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9skin.h"

enum D3DXMESHDATATYPE {
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type;
    ID3DXMesh* pMesh;
};

struct D3DXMESHCONTAINER {
    LPSTR Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};
typedef D3DXMESHCONTAINER* LPD3DXMESHCONTAINER;

struct D3DXFRAME {
    LPSTR Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};
typedef D3DXFRAME* LPD3DXFRAME;

// The caller's allocator of frames and mesh containers. The loader hands over what it
// read; the callbacks copy what they keep (names, materials, adjacency) and add their
// own references to the mesh and skin information.
class ID3DXAllocateHierarchy {
public:
    virtual HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};
typedef ID3DXAllocateHierarchy* LPD3DXALLOCATEHIERARCHY;

// Loads the file's frames (top-level frames as a sibling chain; a top-level mesh gets a
// frame without name) and, for each Mesh of a frame, a mesh container: a mesh without
// SkinWeights gets no skin information. Every failing callback fails the load, and
// what was built is destroyed through the same allocator. The animation controller
// output, when given, is set to null: animations come from elsewhere.
HRESULT D3DXLoadMeshHierarchyFromX(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                   ID3DXAllocateHierarchy* allocator, void* userDataLoader, D3DXFRAME** frameRoot,
                                   void** animationController);
// The same from a file image in memory; `name` only labels messages.
HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* data, DWORD size, const char* name, DWORD options,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* allocator,
                                           D3DXFRAME** frameRoot);

// Destroys the frame, its siblings and children and their mesh containers.
HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* allocator);
// The first frame of that name (exact), depth first over children then siblings; null for none.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name);
