// Stand-in for the static mesh object (the render object of an OT_MESH record): the
// placement, scale, world matrix, box and parameter blocks the object calls use. Create
// succeeds when the mesh file exists; the geometry comes with the mesh manager, until
// then every mesh is one quad (GetFaces) in a box of half-size STAND_IN_RADIUS.
#pragma once

#include "app/Rotation.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

class EMesh {
public:
    EMesh();

    void Create(const char* fileName);
    void Destroy();
    // Orientation, world matrix and world corners from the owner's position, the scale
    // and the base orientation.
    void UpdateWorldMatrix();
    void GetWorldMatrix(D3DXMATRIX* out) const;
    // Mesh-space corners of the first faces, at most maxFaces; returns how many were
    // written. The stand-in geometry is the quad of the box's x and y extent at z = 0.
    DWORD GetFaces(D3DXVECTOR3 (*corners)[3], DWORD maxFaces) const;
    void SetRotation(const D3DXQUATERNION* rotation);
    void GetRotation(ERotation* out);
    void SetScale(const D3DXVECTOR3* scale);
    void GetScale(D3DXVECTOR3* out);
    void SetPhysicsParams(const strRigidBodyPhysicsParams* params);
    void GetPhysicsParams(strRigidBodyPhysicsParams* out);
    void SetPathGenerationParams(const ::PathGenerationParams* params);
    void GetPathGenerationParams(::PathGenerationParams* out);
    // The mesh disappears after that many seconds.
    void SetDisappearTime(float seconds) { fDisappearTime = seconds; }
    // Whether the segment crosses the collision box; the stand-in's box is the cube of
    // half-size fRadius about the object's position.
    bool IntersectEdgeWithBox(const D3DXVECTOR3* from, const D3DXVECTOR3* to);

    // Bounding radius a created stand-in mesh reports.
    static constexpr float STAND_IN_RADIUS = 40.0f;

    ::PathGenerationParams PathGenerationParams;
    strRigidBodyPhysicsParams RigidBodyPhysicsParams;
    BYTE bCreated = 0;
    // The shared geometry the renderer draws; a placeholder that nothing may dereference
    // once a stand-in mesh is created.
    ID3DXMesh* pMesh = nullptr;
    D3DXMATRIX mWorld;
    D3DXVECTOR3 vMin, vMax;  // box in mesh space
    D3DXVECTOR3 vCorners[8]; // the box's corners through mWorld, in GetBoxEdges order
    char szFileName[256] = {};
    HOBJECT m_hObject = nullptr;
    float fRadius = 0.0f;
    float fDisappearTime = 0.0f;
    float fBaseRadius = 0.0f;
    D3DXVECTOR3 vScale;
    D3DXQUATERNION qBaseRotation;
    D3DXQUATERNION qRotation;
    D3DXVECTOR3 vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees
};
