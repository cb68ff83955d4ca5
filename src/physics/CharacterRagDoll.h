// The particle ragdoll of a character (stand-in): a model has none until its loader
// exists, so every skinned mesh keeps its animated modes. The calls the skinned mesh
// makes exist and are noted; tests may build one and hand it to an instance.
#pragma once

#include <cstdio>

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class ESkinMesh;

class ECharacterRagDoll {
public:
    // Reads the model's "death" folder; false (no ragdoll) for now.
    bool Load(const char* folder, ESkinMesh* skinMesh);
    void Release() {}
    void SaveState(FILE*) const {}
    void LoadState(FILE*) {}

    // Starts from the instance's node positions.
    void Start(float factor, bool flag);
    // One step; the stand-in moves nothing.
    void Update() {}
    void Hit(const char* zone, const D3DXVECTOR3* direction);
    void Push(const D3DXVECTOR3* push);
    void Wake();
    // Whether the segment crosses the world triangles around the ragdoll: the stand-in
    // asks pStandInRayTest when a test set one, else nothing blocks.
    bool RayTest(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const;
    void ApplyArmImpulseL(const D3DXVECTOR3* direction);
    void ApplyArmImpulseR(const D3DXVECTOR3* direction);

    // Raised within the first 0.4 s when the pose checks fail (tests set it).
    BYTE bRestartRequest = 0;
    bool (*pStandInRayTest)(const D3DXVECTOR3* from, const D3DXVECTOR3* to) = nullptr;
};
