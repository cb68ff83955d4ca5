// Stand-in for the texture projector (the render object of an OT_PROJECTOR record).
// Create succeeds when the texture file exists; Recalculate is noted for tests.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

class EProjector {
public:
    void Create(const char* textureFile);
    void Recalculate();
    void SetTexture(const char* textureFile);

    HOBJECT m_hObject = nullptr;
    BYTE bCreated = 0;
    DWORD dwShadowMapSize = 512;
    char szTexture[128] = {};
    D3DXVECTOR3 vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees
    float fConeDegrees = 90.0f;                                  // as the world file gave it
};
