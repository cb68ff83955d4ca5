// Hit zones of skinned models (stand-in). The template of a model and the per-instance
// state exist so that the model base and the instance can hold and call them; the
// zones themselves are not read yet. Until then the instance's zone box is the box
// around its node positions.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strSkinMeshNode;

constexpr int MAX_SKINMESH_COLLISIONS_ELEMENTS = 100;

struct strHitZoneTemplate {
    char szName[260];
    DWORD iNumElements;
};

struct ESkinMeshCollision {
    HOBJECT hObject;
    const strHitZoneTemplate* pTemplate;
    const strSkinMeshNode* pNodes; // the owner's node table, for the stand-in box
    DWORD iNumNodes;

    static bool LoadFile(const char* fileName, strHitZoneTemplate* hitZones);
    static bool LoadOldFormat(const char* fileName, strHitZoneTemplate* hitZones);
    static void ReleaseTemplate(strHitZoneTemplate* hitZones);
    static void BindToNodes(HOBJECT owner, ESkinMeshCollision* state, const strHitZoneTemplate* hitZones);
    static void ReleaseInstance(ESkinMeshCollision* state);
    // The box around the placed zones; the instance's position in both corners when none.
    static void Update(ESkinMeshCollision* state, D3DXVECTOR3* outMin, D3DXVECTOR3* outMax);
};
