// The D3DX mesh toolkit: ID3DXMesh, ID3DXBuffer, loading static meshes from .x files,
// and the operations the mesh manager prepares a mesh with (clone, adjacency, clean,
// weld, validate, optimise, tangent frames).
//
// A mesh lives on the CPU: locks hand out its own arrays (16-bit indices), so loading
// runs without a device and a device reset touches nothing. DrawSubset makes the GL
// buffers at the first draw and uploads again after a lock that may have written.
// Release meshes before the device they draw with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9buffer.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/d3dx9/d3dx9math.h"

#ifndef D3DXERR_INVALIDMESH
#define D3DXERR_INVALIDMESH MAKE_D3DHRESULT(2900)
#endif

#define D3DX_DEFAULT ((UINT)-1)
#define MAX_FVF_DECL_SIZE 65

// Mesh options (the pool bits only say where D3D kept the buffers; all meshes are alike here).
#define D3DXMESH_32BIT 0x001
#define D3DXMESH_MANAGED 0x220
#define D3DXMESH_SYSTEMMEM 0x110

#define D3DXMESHOPT_COMPACT 0x01000000
#define D3DXMESHOPT_ATTRSORT 0x02000000
#define D3DXMESHOPT_VERTEXCACHE 0x04000000

#define D3DXCLEAN_BACKFACING 0x1
#define D3DXCLEAN_BOWTIES 0x2
#define D3DXCLEAN_SIMPLIFICATION (D3DXCLEAN_BACKFACING | D3DXCLEAN_BOWTIES)

#define D3DXWELDEPSILONS_WELDALL 0x1
#define D3DXWELDEPSILONS_WELDPARTIALMATCHES 0x2

#define D3DXTANGENT_GENERATE_IN_PLACE 0x400

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};
static_assert(sizeof(D3DMATERIAL9) == 17 * 4);

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename; // null for a material without texture
};

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct D3DXWELDEPSILONS {
    float Position, BlendWeights, Normal, PSize, Specular, Diffuse;
    float Texcoord[8];
    float Tangent, Binormal, TessFactor;
};

struct D3DXEFFECTINSTANCE;


class ID3DXMesh : public IUnknown {
public:
    // An empty mesh of that size and vertex layout (the declaration ends with D3DDECL_END).
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                          IDirect3DDevice9* device, ID3DXMesh** mesh);

    DWORD GetNumFaces() const { return DWORD(attributes_.size()); }
    DWORD GetNumVertices() const { return stride_ ? DWORD(vertices_.size() / stride_) : 0; }
    DWORD GetNumBytesPerVertex() const { return stride_; }
    DWORD GetOptions() const { return options_; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE]) const;
    HRESULT GetDevice(IDirect3DDevice9** device);

    // Locks hand out the mesh's own arrays; a lock without D3DLOCK_READONLY marks the
    // GL copy stale.
    HRESULT LockVertexBuffer(DWORD flags, void** data);
    HRESULT UnlockVertexBuffer() { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD flags, void** data);
    HRESULT UnlockIndexBuffer() { return D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data);
    HRESULT UnlockAttributeBuffer() { return D3D_OK; }

    // With a null table, *size gets the number of ranges.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) const;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size);

    // A copy in another vertex layout: elements found in both by usage and index are
    // copied, the others are zero.
    HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device, ID3DXMesh** clone);
    // Three entries per face: the face across each edge (corners 0-1, 1-2, 2-0), or
    // 0xFFFFFFFF. Positions closer than epsilon count as one.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency);
    // Faces stably sorted by attribute id, vertices renumbered in first-use order, the
    // attribute table rebuilt. Remaps (old face of each new face, old vertex of each
    // new vertex) are optional.
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap);
    // Draws the faces of the attribute range with that id through the mesh's own layout.
    HRESULT DrawSubset(DWORD attribId);

    // Layer helpers: byte offset of an element of float type (-1 when missing).
    int FindElement(BYTE usage, BYTE usageIndex) const;

private:
    ID3DXMesh(DWORD options, std::vector<D3DVERTEXELEMENT9> decl, DWORD stride, IDirect3DDevice9* device);
    ~ID3DXMesh() override;
    bool UploadForDraw();
    void ReleaseDeviceCopies();

    DWORD options_;
    std::vector<D3DVERTEXELEMENT9> decl_; // without the end marker
    DWORD stride_;
    IDirect3DDevice9* device_;
    std::vector<std::uint8_t> vertices_;
    std::vector<WORD> indices_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;

    IDirect3DVertexBuffer9* glVertices_ = nullptr;
    IDirect3DIndexBuffer9* glIndices_ = nullptr;
    IDirect3DVertexDeclaration9* glDecl_ = nullptr;
    bool glStale_ = true;
};
typedef ID3DXMesh* LPD3DXMESH;

// Loads a .x file (text, binary or compressed) through the path resolver into one mesh:
// every Mesh of every Frame, positions moved by the accumulated frame matrices and
// normals by their inverse transpose; polygons fanned into triangles; materials of all
// meshes in order, one attribute id per face. The layout is POSITION, NORMAL, TEXCOORD0,
// plus TANGENT and BINORMAL when the file carries them (DeclData). D3DXERR_INVALIDDATA
// for a malformed file (and one console line through the error hook), D3DERR_NOTFOUND
// for a missing one, D3DERR_INVALIDCALL for more than 65,535 vertices.
HRESULT D3DXLoadMeshFromX(const char* fileName, DWORD options, IDirect3DDevice9* device,
                          ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                          DWORD* numMaterials, ID3DXMesh** mesh);

// The same from a file image in memory (fuzzing, tests); `name` only labels messages.
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, const char* name, DWORD options,
                                  IDirect3DDevice9* device, ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh);

namespace qvplat::xfile {
struct Document;
struct Object;
} // namespace qvplat::xfile

namespace qvplat {
// One Mesh data object of a parsed file (or a reference to one) built in its own space,
// as D3DXLoadMeshFromX builds each mesh; sourceVertex gets, per vertex of the result,
// the index of the file's vertex it came from (a vertex meeting two normals is split).
HRESULT LoadXMeshObject(const xfile::Document& document, const xfile::Object& meshObject, const char* name,
                        DWORD options, IDirect3DDevice9* device, ID3DXBuffer** materials, DWORD* numMaterials,
                        ID3DXMesh** mesh, std::vector<DWORD>& sourceVertex);
} // namespace qvplat

// Succeeds and hands back a copy: the port's meshes have nothing to clean.
HRESULT D3DXCleanMesh(DWORD cleanType, ID3DXMesh* in, const DWORD* adjacencyIn, ID3DXMesh** out,
                      DWORD* adjacencyOut, ID3DXBuffer** errors);
// With zero epsilons merges vertices whose bytes are identical; references move to the
// first of each group and the others stay unused.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap);
// D3DXERR_INVALIDMESH for an index out of range or a face repeating a vertex.
HRESULT D3DXValidMesh(ID3DXMesh* mesh, const DWORD* adjacency, ID3DXBuffer** errors);
// Per vertex the angle-weighted sum of the faces' dP/du (to uPartialOut) and dP/dv (to
// vPartialOut), made orthogonal to the normal and unit length. Splitting is not done.
HRESULT D3DXComputeTangentFrameEx(ID3DXMesh* mesh, DWORD texIn, DWORD texInIndex, DWORD uPartialOut,
                                  DWORD uPartialOutIndex, DWORD vPartialOut, DWORD vPartialOutIndex,
                                  DWORD normalOut, DWORD normalOutIndex, DWORD options, const DWORD* adjacency,
                                  float partialEdgeThreshold, float singularPointThreshold,
                                  float normalEdgeThreshold, ID3DXMesh** meshOut, ID3DXBuffer** vertexMapping);

namespace qvplat {

// Bytes of one vertex element of that declaration type (0 for types meshes do not hold).
UINT MeshDeclTypeSize(BYTE type);

// Where the toolkit reports a malformed file: one line naming the file and the fault.
// The game sets its console; by default lines go to stderr.
void SetMeshMessageHook(void (*hook)(const char* line));
void MeshMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The static-mesh cache: the prepared mesh, its attribute table and its materials in
// the port's binary format (magic "QVMC", version, stride, counts, then the arrays),
// written to "<name>.tmp" and renamed into place. Reading refuses a file of another
// magic, version or stride, or whose length does not match its counts exactly.
bool SaveMeshCache(const char* fileName, ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD numMaterials);
HRESULT LoadMeshCache(const char* fileName, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device,
                      ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh);

// Builds an ID3DXBuffer of D3DXMATERIAL entries followed by their texture names.
ID3DXBuffer* MakeMaterialBuffer(const std::vector<D3DMATERIAL9>& materials, const std::vector<std::string>& textures);

} // namespace qvplat
