// The mesh manager: every static .x mesh loaded once, prepared for drawing (cleaned,
// welded, validated, attribute-sorted, with tangent frames; prefabs re-centred) and
// shared by name between mesh objects. A prepared mesh is kept in "!opt\" and read from
// there on later loads. Records live until the next world start or shutdown.
#pragma once

#include <vector>

#include "mesh/SkinMeshMgr.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// One loaded mesh.
struct strmesh {
    DWORD iIndex = 0;        // slot in the manager's table
    char szFileName[256] = {};
    ID3DXMesh* pMesh = nullptr;
    std::vector<D3DXATTRIBUTERANGE> AttribTable; // after optimisation, one range per used material
    ID3DXBuffer* pMaterials = nullptr;           // D3DXMATERIAL array with texture names
    DWORD dwNumMaterials = 0;                    // at most MAX_MESH_SUBSETS
    D3DMATERIAL9* m_pMeshMaterials = nullptr;    // one per declared material
    DWORD dwDeclaredMaterials = 0;
    D3DXVECTOR3 vMin, vMax;
    D3DXVECTOR3 vCentre; // always the origin
    float fRadius = 0.0f;
    strmesh* pNext = nullptr;
    strmesh* pPrev = nullptr;
};

class EMeshMgr {
public:
    static constexpr int MAX_MESHES = 1024;
    static constexpr DWORD MAX_MESH_SUBSETS = 256;

    virtual ~EMeshMgr() {}

    // Index of the mesh of that name, loaded on first use; -1 on failure.
    int AddMesh(const char* fileName);
    strmesh* FindMesh(const char* fileName);
    strmesh* GetMeshByIndex(int index);
    ID3DXMesh* GetMesh(int index);
    ID3DXMesh* GetMesh2(int index) { return GetMesh(index); }
    // Frees every record, used or not (the engine has deleted the mesh objects first).
    void DeleteUnused();
    void Release() { DeleteUnused(); }
    void Init() {}
    void AfterLoadWorld() {}
    // Meshes keep their data on the CPU: a device reset has nothing to release or restore.
    void LoseFocus() {}
    void GainFocus() {}

    // "!opt\" + the lower-cased name with every later backslash made "_", + "vx.x".
    static void CacheFileName(const char* fileName, char* out, size_t size);
    static void ComputePointsBoundingBox(const D3DXVECTOR3* positions, DWORD count, DWORD stride, D3DXVECTOR3* min,
                                         D3DXVECTOR3* max);
    static void ComputePointsBoundingRadius(const D3DXVECTOR3* positions, DWORD count, DWORD stride,
                                            D3DXVECTOR3* centre, float* radius);

private:
    bool ReadMeshFromFile(const char* fileName);
    bool ReadMeshFromXFile(const char* fileName, bool centre);
    bool ReadMeshFromYFile(const char* fileName);
    bool RefuseInvalidName(const char* fileName);
    bool CloneCleanWeldValidate(ID3DXMesh* loaded);
    void CopyMaterials(strmesh* record);
    void ComputeBounds(strmesh* record);
    void Recentre(strmesh* record);
    void OptimizeMesh(strmesh* record, bool readTable);
    void ComputeTangents(int index);
    bool SaveOptimizedMesh(const char* fileName);
    void DeleteMesh(strmesh* record);
    void FreeRecordContent(strmesh* record);

    strmesh* pHead = nullptr;
    strmesh* Meshes[MAX_MESHES] = {};
};

extern EMeshMgr MeshMgr;

