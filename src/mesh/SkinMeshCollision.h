// Hit zones of skinned models: spheres around one node, capsules between two nodes and
// small triangle meshes carried by a node, each labelled with the hit-zone name that
// weapons and characters turn into a body part. A model's zones are read once into a
// template held by its base ("collisions.txt", or the older "physics.txt" of spheres
// only); every instance binds the template to its own nodes, moves the zones with its
// pose and answers segment queries against them.
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"
#include "platform/d3dx9/d3dx9math.h"

struct strSkinMeshNode;

constexpr int MAX_SKINMESH_COLLISIONS_ELEMENTS = 100;

// Kinds of a template slot.
constexpr DWORD HITZONE_FREE = 0;
constexpr DWORD HITZONE_SPHERE = 1;
constexpr DWORD HITZONE_CYLINDER = 2;
constexpr DWORD HITZONE_MESH = 3;

constexpr size_t HITZONE_NAME_SIZE = 64;
constexpr size_t HITZONE_NODE_NAME_SIZE = 128;
// A prefab name is read up to 127 characters into its 256-byte field.
constexpr size_t HITZONE_PREFAB_READ_SIZE = 128;

struct strHitZoneSphere {
    char szName[HITZONE_NAME_SIZE];
    char szNodeName[HITZONE_NODE_NAME_SIZE];
    char szHitZoneName[HITZONE_NAME_SIZE];
    double dRadius;
};

struct strHitZoneCylinder {
    char szName[HITZONE_NAME_SIZE];
    char szStartNodeName[HITZONE_NODE_NAME_SIZE];
    char szFinishNodeName[HITZONE_NODE_NAME_SIZE];
    char szHitZoneName[HITZONE_NAME_SIZE];
    double dThickness; // the capsule's radius
};

struct strHitZoneMesh {
    char szName[HITZONE_NAME_SIZE];
    char szPrefabFileName[256];
    char szTieNodeName[HITZONE_NODE_NAME_SIZE];
    char szHitZoneName[HITZONE_NAME_SIZE];
    DWORD iNumVertices;
    D3DXVECTOR3* pVertices; // a plain triangle list in the prefab's coordinates
    D3DXVECTOR3 vTranslation;
    D3DXVECTOR3 vRotation; // degrees about x, y, z
    D3DXMATRIX mLocal;     // the rotation of vRotation
};

struct strHitZoneSlot {
    DWORD dwType;
    void* pElement; // the element of the slot's kind
    DWORD dwReserved[2];

    strHitZoneSphere* Sphere() const {
        return dwType == HITZONE_SPHERE ? static_cast<strHitZoneSphere*>(pElement) : nullptr;
    }
    strHitZoneCylinder* Cylinder() const {
        return dwType == HITZONE_CYLINDER ? static_cast<strHitZoneCylinder*>(pElement) : nullptr;
    }
    strHitZoneMesh* Mesh() const {
        return dwType == HITZONE_MESH ? static_cast<strHitZoneMesh*>(pElement) : nullptr;
    }
};

struct strHitZoneTemplate {
    char szName[260]; // only named in messages
    DWORD iNumElements;
    strHitZoneSlot Slots[MAX_SKINMESH_COLLISIONS_ELEMENTS];
};

// Per-instance state of each zone, in template order within its kind.
struct strSphereZoneState {
    D3DXVECTOR3 vCentre;
    double dRadius;
    D3DXVECTOR3 vMin, vMax;
    strSkinMeshNode* pNode;
    const strHitZoneSphere* pElement;
};

struct strCylinderZoneState {
    D3DXVECTOR3 vStart, vEnd;
    double dThickness;
    D3DXVECTOR3 vMin, vMax;
    strSkinMeshNode* pStartNode;
    strSkinMeshNode* pFinishNode;
    const strHitZoneCylinder* pElement;
};

struct strMeshZoneState {
    DWORD iNumVertices;
    D3DXVECTOR3* pWorldVertices;
    DWORD iNumTriangles;
    D3DXVECTOR3* pTriMin;
    D3DXVECTOR3* pTriMax;
    D3DXVECTOR3 vMin, vMax;
    strSkinMeshNode* pTieNode;
    const strHitZoneMesh* pElement;
};

struct ESkinMeshCollision {
    HOBJECT hObject;
    DWORD iNumSpheres;
    strSphereZoneState* pSpheres;
    DWORD iNumCylinders;
    strCylinderZoneState* pCylinders;
    DWORD iNumMeshZones;
    strMeshZoneState* pMeshZones;
    const strHitZoneTemplate* pTemplate;

    // Readers: false only for a null argument or a file that cannot be opened.
    static bool LoadFile(const char* fileName, strHitZoneTemplate* hitZones);
    static bool LoadOldFormat(const char* fileName, strHitZoneTemplate* hitZones);
    // Writes the template in the layout LoadFile reads.
    static bool SaveFile(const strHitZoneTemplate* hitZones, const char* fileName);
    // The triangles of every mesh zone, from its prefab.
    static void LoadAllMeshElements(strHitZoneTemplate* hitZones);
    static void LoadMeshElement(const strHitZoneTemplate* hitZones, strHitZoneMesh* element);
    static void ReleaseTemplate(strHitZoneTemplate* hitZones);

    static void BindToNodes(HOBJECT owner, ESkinMeshCollision* state, const strHitZoneTemplate* hitZones);
    static void ReleaseInstance(ESkinMeshCollision* state);
    // Moves the zones with the nodes; the box around the placed zones, the instance's
    // position in both corners when none is placed.
    static void Update(ESkinMeshCollision* state, D3DXVECTOR3* outMin, D3DXVECTOR3* outMax);
    // The current segment of the segment-query manager against the zones: a zone crossed
    // nearer than the record's hit (or the first) fills the record.
    static void IntersectSegment(const ESkinMeshCollision* state, SkinMeshHit* hit);
};
