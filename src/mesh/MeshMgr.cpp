/*
 * Loads mesh files and keeps one shared record for each name, in a linked list and in a table of
 * slots. AddMesh returns the slot of a known name, or links a new record at pHead and fills it.
 * The loaders work on pHead, so the record must be linked and numbered before they run. A readable
 * cache file is preferred; otherwise the .x file is cleaned, measured, perhaps recentred, sorted,
 * given tangents and written to the cache. Users borrow the record's pointers, which end with
 * DeleteUnused.
 */
#include "mesh/MeshMgr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"

EMeshMgr MeshMgr;

namespace {

// The stride is in bytes: with a stride of 32, vertex 3 starts at byte 96. The position must be
// the first element of a vertex.
const D3DXVECTOR3* MeshMgrPosition(const void* base, DWORD index, DWORD stride) {
    return reinterpret_cast<const D3DXVECTOR3*>(static_cast<const std::uint8_t*>(base) + std::size_t(index) * stride);
}

// The toolkit's lines about malformed files go to the console.
void MeshMgrPrintToolkitLine(const char* line) {
    Console.Print(line);
}

} // namespace

// Flattens a path into one file name inside the cache folder: "Data\Box.X" becomes
// "!opt\data_box.xvx.x". Lower case makes differently written forms of one name share a cache
// file.
void EMeshMgr::CacheFileName(const char* fileName, char* out, size_t size) {
    char lower[256];
    CopyStr(lower, sizeof lower, fileName);
    for (char* c = lower; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    char named[300];
    std::snprintf(named, sizeof named, "!opt\\%s", lower);
    // Starts behind the five characters of "!opt\", whose own backslash must stay.
    for (size_t i = 5; named[i]; ++i)
        if (named[i] == '\\') named[i] = '_';
    std::snprintf(out, size, "%svx.x", named);
}

void EMeshMgr::ComputePointsBoundingBox(const D3DXVECTOR3* positions, DWORD count, DWORD stride, D3DXVECTOR3* min,
                                        D3DXVECTOR3* max) {
    // With no points the outputs are left untouched.
    if (!positions || !count || !min || !max) return;
    *min = *max = *positions;
    for (DWORD i = 1; i < count; ++i) {
        const D3DXVECTOR3& p = *MeshMgrPosition(positions, i, stride);
        min->x = std::min(min->x, p.x), min->y = std::min(min->y, p.y), min->z = std::min(min->z, p.z);
        max->x = std::max(max->x, p.x), max->y = std::max(max->y, p.y), max->z = std::max(max->z, p.z);
    }
}

// The centre is set to the origin, not to the middle of the points, and the radius is the greatest
// distance from there. A lone point at (3, 4, 0) gives 5.
void EMeshMgr::ComputePointsBoundingRadius(const D3DXVECTOR3* positions, DWORD count, DWORD stride,
                                           D3DXVECTOR3* centre, float* radius) {
    if (!positions || !centre || !radius) return;
    *centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float largest = 0.0f;
    for (DWORD i = 0; i < count; ++i) largest = std::max(largest, D3DXVec3Length(MeshMgrPosition(positions, i, stride)));
    *radius = largest;
}

strmesh* EMeshMgr::FindMesh(const char* fileName) {
    if (!fileName) return nullptr;
    for (strmesh* record = pHead; record; record = record->pNext)
        if (StrCmpI(record->szFileName, fileName) == 0) return record;
    return nullptr;
}

strmesh* EMeshMgr::GetMeshByIndex(int index) {
    // Accepts any number, including the -1 of a failed AddMesh, and returns null outside the table
    // or for a free slot.
    return index >= 0 && index < MAX_MESHES ? Meshes[index] : nullptr;
}

ID3DXMesh* EMeshMgr::GetMesh(int index) {
    strmesh* record = GetMeshByIndex(index);
    return record ? record->pMesh : nullptr;
}

int EMeshMgr::AddMesh(const char* fileName) {
    Console.Trace("EMeshMgr::AddMesh");
    if (!fileName || !fileName[0]) return -1;
    // Set before any loading, so that messages from parsing reach the console.
    qvplat::SetMeshMessageHook(MeshMgrPrintToolkitLine);
    if (strmesh* found = FindMesh(fileName)) return int(found->iIndex);
    // Takes the lowest free slot, so numbers of failed loads are used again. The table entry
    // itself is written by the loader, not here.
    int slot = 0;
    while (slot < MAX_MESHES && Meshes[slot]) ++slot;
    if (slot == MAX_MESHES) {
        Console.Print("Too many different meshes!");
        return -1;
    }
    strmesh* record = new strmesh;
    Debug.AddAllocation("strmesh");
    Debug.AddAllocation("EMeshMgr::strmesh");
    record->pNext = pHead;
    if (pHead) pHead->pPrev = record;
    pHead = record;
    record->iIndex = DWORD(slot);
    CopyStr(record->szFileName, sizeof record->szFileName, fileName);
    if (ReadMeshFromFile(fileName)) return slot;

    // The failed record is still the head, since loading links no other, so unlinking needs only
    // its successor. The slot is cleared too, because the .x loader fills it before its later
    // steps can fail.
    pHead = record->pNext;
    if (pHead) pHead->pPrev = nullptr;
    FreeRecordContent(record);
    Meshes[slot] = nullptr;
    delete record;
    Debug.RemoveAllocation("strmesh");
    Debug.RemoveAllocation("EMeshMgr::strmesh");
    char line[320];
    std::snprintf(line, sizeof line, "*** Mesh %s failed!", fileName);
    LogToFile(line);
    Console.Print(line);
    return -1;
}

bool EMeshMgr::ReadMeshFromFile(const char* fileName) {
    if (!fileName || !fileName[0]) return false;
    // Names containing "_nocenter" keep their origin. This matters only on the .x path, as a cache
    // file holds vertices already moved.
    const bool centre = !StrStrI(fileName, "_nocenter");
    char cache[320];
    CacheFileName(fileName, cache, sizeof cache);
    if (qvplat::FileExists(cache)) {
        if (ReadMeshFromYFile(fileName)) return true;
        // A cache that cannot be read is rebuilt from the .x file.
        DeleteFileA(cache);
    }
    return ReadMeshFromXFile(fileName, centre);
}

// True means refused: the name is logged and the engine told to quit. Callers must stop loading on
// true.
bool EMeshMgr::RefuseInvalidName(const char* fileName) {
    if (IsValidFileName(fileName)) return false;
    LogToFile(fileName);
    Engine.Quit();
    return true;
}

bool EMeshMgr::ReadMeshFromXFile(const char* fileName, bool centre) {
    Console.Trace("ReadMeshFromXFile");
    const bool prefab = StrStrI(fileName, "prefabs");
    strmesh* record = pHead;
    if (!fileName || !fileName[0] || !record || RefuseInvalidName(fileName)) return false;
    ID3DXMesh* loaded = nullptr;
    HRESULT hr = D3DXLoadMeshFromX(fileName, D3DXMESH_MANAGED, g_pD3DInterface, nullptr, &record->pMaterials,
                                   nullptr, &record->dwNumMaterials, &loaded);
    if (FAILED(hr)) {
        Console.Printf("%s%s%s", "D3DXLoadMeshFromX ", fileName, " failed");
        if (hr == D3DERR_INVALIDCALL) Console.Print("D3DERR_INVALIDCALL");
        else if (hr == E_OUTOFMEMORY) Console.Print("E_OUTOFMEMORY");
        return false;
    }
    // Needed before the work below is finished: ComputeTangents finds the record through this
    // table.
    Meshes[record->iIndex] = record;
    if (!CloneCleanWeldValidate(loaded)) return false;
    CopyMaterials(record);
    ComputeBounds(record);
    // Only names containing "prefabs" are recentred, and this happens before the cache is written,
    // so that the cache reader need not do it again.
    if (prefab && centre) Recentre(record);
    OptimizeMesh(record, true);
    ComputeTangents(int(record->iIndex));
    char cache[320];
    CacheFileName(fileName, cache, sizeof cache);
    // The result is not looked at: a failed save does not fail the load, as the mesh in memory is
    // complete.
    SaveOptimizedMesh(cache);
    return true;
}

// Takes over the loaded mesh and releases it whether or not the clone succeeds. On success
// record->pMesh owns the cleaned mesh; on failure it owns nothing that was released here.
bool EMeshMgr::CloneCleanWeldValidate(ID3DXMesh* loaded) {
    strmesh* record = pHead;
    const char* fileName = record->szFileName;
    HRESULT hr = loaded->CloneMesh(D3DXMESH_MANAGED, g_MeshVertexElements, g_pD3DInterface, &record->pMesh);
    loaded->Release();
    if (FAILED(hr)) {
        LogToFile(fileName);
        LogToFile("CloneMesh failed");
        Console.Print("CloneMesh failed");
        return false;
    }
    ID3DXMesh* clone = record->pMesh;
    // The clone is released below by its local pointer. Were the record still pointing to it when
    // cleaning fails, FreeRecordContent would release it a second time.
    record->pMesh = nullptr;
    std::vector<DWORD> adjacency(clone->GetNumFaces() * 3);
    clone->GenerateAdjacency(0.0f, adjacency.data());
    std::vector<DWORD> cleanedAdjacency(adjacency.size());
    hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, clone, adjacency.data(), &record->pMesh, cleanedAdjacency.data(),
                       nullptr);
    clone->Release();
    if (FAILED(hr)) {
        Console.Print("D3DXCleanMesh failed!");
        return false;
    }
    // All tolerances are zero, so only equal vertex components match.
    D3DXWELDEPSILONS epsilons{};
    D3DXWeldVertices(record->pMesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, nullptr, nullptr, nullptr,
                     nullptr);
    // Cleaning and welding can change the mesh, so the adjacency is made anew for the validity
    // check.
    record->pMesh->GenerateAdjacency(0.0f, adjacency.data());
    if (FAILED(D3DXValidMesh(record->pMesh, adjacency.data(), nullptr))) {
        Console.Printf("%s%s%s", "D3DXValidMesh ", fileName, " failed");
        Console.Print(record->szFileName);
        record->pMesh->Release();
        record->pMesh = nullptr;
        return false;
    }
    return true;
}

void EMeshMgr::CopyMaterials(strmesh* record) {
    // The full count is kept before the cap: it sizes the material arrays and tells
    // SaveOptimizedMesh how many materials the buffer holds. Entries beyond the cap stay zero.
    record->dwDeclaredMaterials = record->dwNumMaterials;
    record->m_pMeshMaterials = new D3DMATERIAL9[std::max<DWORD>(record->dwNumMaterials, 1)]();
    Debug.AddAllocation("m_pMeshMaterials");
    record->dwNumMaterials = std::min(record->dwNumMaterials, MAX_MESH_SUBSETS);
    const auto* materials = static_cast<const D3DXMATERIAL*>(record->pMaterials->GetBufferPointer());
    for (DWORD i = 0; i < record->dwNumMaterials; ++i) {
        record->m_pMeshMaterials[i] = materials[i].MatD3D;
        record->m_pMeshMaterials[i].Ambient = record->m_pMeshMaterials[i].Diffuse;
    }
}

void EMeshMgr::ComputeBounds(strmesh* record) {
    void* vertices = nullptr;
    record->pMesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    const DWORD count = record->pMesh->GetNumVertices(), stride = record->pMesh->GetNumBytesPerVertex();
    ComputePointsBoundingBox(static_cast<D3DXVECTOR3*>(vertices), count, stride, &record->vMin, &record->vMax);
    ComputePointsBoundingRadius(static_cast<D3DXVECTOR3*>(vertices), count, stride, &record->vCentre,
                                &record->fRadius);
    record->pMesh->UnlockVertexBuffer();
}

void EMeshMgr::Recentre(strmesh* record) {
    // A box from (0, 0, 0) to (4, 2, 2) has its centre at (2, 1, 1) and afterwards runs from (-2,
    // -1, -1) to (2, 1, 1).
    const D3DXVECTOR3 centre = (record->vMin + record->vMax) * 0.5f;
    std::uint8_t* vertices = nullptr;
    record->pMesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    const DWORD stride = record->pMesh->GetNumBytesPerVertex();
    for (DWORD i = 0; i < record->pMesh->GetNumVertices(); ++i)
        *reinterpret_cast<D3DXVECTOR3*>(vertices + i * stride) -= centre;
    record->pMesh->UnlockVertexBuffer();
    // Box and radius are both measured from the origin, so moving the vertices made the old ones
    // wrong.
    ComputeBounds(record);
}

void EMeshMgr::OptimizeMesh(strmesh* record, bool readTable) {
    Console.Trace("OptimizeMesh");
    ID3DXMesh* mesh = record->pMesh;
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3), sorted(adjacency.size()), optimized(adjacency.size());
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    // The first pass groups the faces by subset. The second also orders them for the vertex cache
    // and needs the adjacency of the sorted faces, not the one from before.
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), sorted.data(), nullptr, nullptr);
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, sorted.data(), optimized.data(), nullptr,
                          nullptr);
    // A caller passing false keeps the attribute table read earlier.
    if (!readTable) return;
    DWORD ranges = 0;
    mesh->GetAttributeTable(nullptr, &ranges);
    record->AttribTable.resize(ranges);
    mesh->GetAttributeTable(record->AttribTable.data(), &ranges);
}

void EMeshMgr::ComputeTangents(int index) {
    strmesh* record = GetMeshByIndex(index);
    if (!record || !record->pMesh) return;
    // Written into the mesh itself, so the vertex layout chosen at the clone must have room for
    // tangent and binormal. A failure is only reported, and the mesh stays in use.
    HRESULT hr = D3DXComputeTangentFrameEx(record->pMesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
                                           D3DDECLUSAGE_BINORMAL, 0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE,
                                           nullptr, -1.01f, -0.01f, -1.01f, nullptr, nullptr);
    if (FAILED(hr)) Console.Print2("D3DXComputeTangentFrameEx failed: ", record->szFileName);
    OptimizeMesh(record, false);
}

bool EMeshMgr::SaveOptimizedMesh(const char* fileName) {
    // Saves the record at the head of the list, so it has to run before another mesh is added.
    strmesh* record = pHead;
    const auto* materials = static_cast<const D3DXMATERIAL*>(record->pMaterials->GetBufferPointer());
    if (qvplat::SaveMeshCache(fileName, record->pMesh, materials, record->dwDeclaredMaterials)) return true;
    Console.Print2("Failed to save ", fileName);
    return false;
}

bool EMeshMgr::ReadMeshFromYFile(const char* fileName) {
    Console.Trace("ReadMeshFromYFile");
    strmesh* record = pHead;
    char cache[320];
    CacheFileName(fileName ? fileName : "", cache, sizeof cache);
    if (!fileName || !fileName[0] || !record || RefuseInvalidName(fileName)) return false;
    if (FAILED(qvplat::LoadMeshCache(cache, g_MeshVertexElements, g_pD3DInterface, &record->pMaterials,
                                     &record->dwNumMaterials, &record->pMesh))) {
        Console.Print2("Reading mesh failed: ", cache);
        return false;
    }
    Meshes[record->iIndex] = record;
    // Materials and bounds are rebuilt from what was loaded. Cleaning, sorting and tangents are
    // not repeated, since they were done before the cache was written.
    CopyMaterials(record);
    ComputeBounds(record);
    DWORD ranges = 0;
    record->pMesh->GetAttributeTable(nullptr, &ranges);
    record->AttribTable.resize(ranges);
    record->pMesh->GetAttributeTable(record->AttribTable.data(), &ranges);
    return true;
}

// Copes with a record whose loading stopped halfway: null members are skipped. Clearing the
// pointers keeps a repeated call from releasing them twice.
void EMeshMgr::FreeRecordContent(strmesh* record) {
    if (record->pMesh) record->pMesh->Release();
    if (record->pMaterials) record->pMaterials->Release();
    if (record->m_pMeshMaterials) Debug.RemoveAllocation("m_pMeshMaterials");
    delete[] record->m_pMeshMaterials;
    record->pMesh = nullptr;
    record->pMaterials = nullptr;
    record->m_pMeshMaterials = nullptr;
}

// The record must be the head of the list: pHead moves to its successor, and any records in front
// of it would be lost.
void EMeshMgr::DeleteMesh(strmesh* record) {
    pHead = record->pNext;
    if (pHead) pHead->pPrev = nullptr;
    FreeRecordContent(record);
    // The slot is cleared only if it still refers to this record, and the range is checked before
    // the table is read.
    if (record->iIndex < DWORD(MAX_MESHES) && Meshes[record->iIndex] == record) Meshes[record->iIndex] = nullptr;
    delete record;
    Debug.RemoveAllocation("strmesh");
    Debug.RemoveAllocation("EMeshMgr::strmesh");
}

// Deletes all records, with no check for use. Meshes hold plain pointers to the shared mesh,
// materials and record, so none may be used after this until created again.
void EMeshMgr::DeleteUnused() {
    while (pHead) DeleteMesh(pHead);
}
