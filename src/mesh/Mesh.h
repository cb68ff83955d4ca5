// The static mesh object: the render object of an OT_MESH record. It holds the
// per-instance side of a mesh (placement, scale, world matrix and inverse, boxes, a copy
// of the materials, one texture and two flags per subset, the physics and path
// generation blocks); the geometry is shared through the mesh manager.
#pragma once

#include "app/BlockRecycler.h"
#include "app/Rotation.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "render/Renderer.h"

struct strmesh;

class EMesh {
public:
    static constexpr DWORD MAX_SUBSETS = 256;

    EMesh();
    virtual ~EMesh();
    // Recycled: a world load makes one per mesh object and leaving it frees them.
    static void* operator new(size_t size) { return BlockRecycler<EMesh>::Take(size); }
    static void operator delete(void* mesh, size_t size) { BlockRecycler<EMesh>::Give(mesh, size); }

    void Create(const char* fileName);
    void Destroy();
    // Orientation, world matrix, inverse and world corners from the owner's position,
    // the scale and the base orientation; then tells the collision services.
    void UpdateWorldMatrix();
    void GetWorldMatrix(D3DXMATRIX* out) const;
    // Mesh-space corners of the first faces of the shared mesh, at most maxFaces;
    // returns how many were written.
    DWORD GetFaces(D3DXVECTOR3 (*corners)[3], DWORD maxFaces) const;
    void SetRotation(const D3DXQUATERNION* rotation);
    void GetRotation(ERotation* out);
    void SetScale(const D3DXVECTOR3* scale);
    void GetScale(D3DXVECTOR3* out);
    void SetPhysicsParams(const strRigidBodyPhysicsParams* params);
    void GetPhysicsParams(strRigidBodyPhysicsParams* out);
    void SetPathGenerationParams(const ::PathGenerationParams* params);
    void GetPathGenerationParams(::PathGenerationParams* out);
    // The disappear request of the death handling; only stored.
    void SetDisappearTime(BYTE disappear, float seconds) {
        bDisappear = disappear;
        fDisappearTime = seconds;
    }
    // Whether the segment crosses the world box of the owner's collision record.
    bool IntersectEdgeWithBox(const D3DXVECTOR3* from, const D3DXVECTOR3* to);
    // Largest distance from the mesh origin of a vertex that a subset uses.
    void ComputeSubsetsBoundProbes();

    D3DMATERIAL9* m_pMeshMaterials = nullptr; // one per declared material
    ID3DXBuffer* pMaterials = nullptr;        // the record's, borrowed
    ID3DXMesh* pMesh = nullptr;               // shared, the manager's
    ::PathGenerationParams PathGenerationParams;
    BYTE bDisappear = 0;
    float fDisappearTime = 0.0f;
    strRigidBodyPhysicsParams RigidBodyPhysicsParams;
    BYTE bCreated = 0;
    BYTE bTransparentSubset[MAX_SUBSETS] = {};
    BYTE bBlendedSubset[MAX_SUBSETS] = {};
    char szFileName[256] = {};
    HOBJECT m_hObject = nullptr;
    int iMeshIndex = -1;
    TextureId SubsetTextures[MAX_SUBSETS] = {};
    DWORD m_MeshPolygons[MAX_SUBSETS] = {}; // faces of each subset, for the statistics
    D3DXMATRIX mWorld;
    D3DXVECTOR3 vMin{0, 0, 0}, vMax{0, 0, 0}; // box in mesh space
    D3DXVECTOR3 vCentre{0, 0, 0};
    float fRadius = 0.0f;
    float fBaseRadius = 0.0f;
    D3DXVECTOR3 vCorners[8]; // the box's corners through mWorld, in GetBoxEdges order
    D3DXVECTOR3 vWorldMin{0, 0, 0}, vWorldMax{0, 0, 0};
    float fMaxVertexDistSq = 0.0f, fMaxVertexDist = 0.0f;
    float fScaledRadiusSq = 0.0f;
    DWORD dwNumMaterials = 0;
    D3DXVECTOR3 vTranslation{0, 0, 0};
    D3DXVECTOR3 vScale{1, 1, 1};
    D3DXQUATERNION qBaseRotation;
    D3DXQUATERNION qRotation;
    strmesh* pRecord = nullptr;
    ID3DXMesh* pVideoMesh = nullptr;
    D3DXVECTOR3 vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees

    // vCorners when they are the corners of exactly this mesh-space box through mWorld;
    // null when mWorld was never computed or was computed for another box.
    const D3DXVECTOR3* WorldCornersOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const;
    // The inverse of the last invertible world matrix (identity before there was one);
    // inverted when first asked for.
    const D3DXMATRIX& WorldInverse() const;

private:
    void CreateSubsets();
    void ReportSubsets();
    // The world matrix, corners and box of the translation, rotation (turn: its matrix) and
    // scale; skipped when they are bit for bit those of the last time.
    void ComputeWorldMatrix(const D3DXMATRIX& turn);

    struct WorldInputs {
        D3DXVECTOR3 vTranslation, vScale, vMin, vMax;
        D3DXQUATERNION qRotation;
    };
    WorldInputs m_WorldInputs{};
    bool m_bWorldInputsKnown = false;
    mutable D3DXMATRIX m_WorldInverse;
    D3DXMATRIX m_InverseOwed; // the world matrix whose inverse is not taken yet
    mutable bool m_bInverseOwed = false;
};
