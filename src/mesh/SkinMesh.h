// Stand-in for the skinned-mesh instance (the render object of an OT_SKINMESH record):
// placement and the animation calls. Create succeeds when the model file exists; the
// stand-in has no nodes and knows no animation, and its hit-zone box is the cube of
// half-size m_fRadius about its position.
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "mesh/SkinMeshAnimation.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"

struct strefekt;

class ESkinMesh {
public:
    void Create(const char* fileName);
    void Destroy();
    void SetPosition(const D3DXVECTOR3* position);
    void SetRotation(const ERotation* rotation);
    void SetScale(const D3DXVECTOR3* scale);
    void UpdateWorldMatrix();
    void UpdateCollisions();
    // Animation step of the frame; nothing to animate yet.
    void Update() {}
    bool GetNodePosition(const char* nodeName, D3DXVECTOR3* out);
    // The socket's world position and orientation; either output may be null.
    bool GetSocketTransform(const char* socketName, D3DXVECTOR3* position, ERotation* orientation);

    void SetAnimation(const char* name, bool loop, double blendTime, double speed);
    void SetAnimUpper(const char* name, bool loop, double blendTime);
    void SetAnimLower(const char* name, bool loop, double blendTime);
    void SetAnimFace(const char* name, bool loop, double blendTime);
    bool IsAnimationFinished();
    bool HasAnimation(const char* name, bool modelOnly);
    // Draws the parts of the model that use the texture as the given subset, with the
    // pass's effect already begun; the stand-in has no mesh and draws nothing.
    void RenderCallback(TextureId /*texture*/, DWORD /*subset*/, strefekt* /*effect*/) {}

    // The instance's block in saved games: a u32 byte count, then the state. The
    // stand-in's state is its placement (position, orientation, scale); LoadState
    // takes what it knows and passes over the rest of the block.
    void SaveState(FILE* file) const;
    void LoadState(FILE* file);
    // Passes over one block; false when the file ends inside it.
    static bool SkipState(FILE* file);

    strSkinMeshChannel m_Channels[4] = {}; // whole body, upper body, lower body, face
    D3DXVECTOR3 m_vPosition;
    ERotation m_Rotation;
    D3DXVECTOR3 m_vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    BYTE m_bCreated = 0;
    float m_fRadius = 64.0f;
    D3DXVECTOR3 m_vZonesMin, m_vZonesMax; // world box around the hit zones
    HOBJECT m_hObject = nullptr;
    D3DXVECTOR3 m_vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees

private:
    void StartChannel(int channel, const char* name, bool loop, double blendTime, double speed);
};
