// Stand-in for the effects manager: effects started by name and removed by slot, with
// the instance fields an object's bound effect keeps in step.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr int MAX_FX_INSTANCES = 1024;

struct strFXInstance {
    char szName[256];
    BYTE bUsed;
    DWORD dwSlot;
    D3DXVECTOR3 vPos;
    ERotation Rotation;
    D3DXVECTOR3 vRenderPos;
};

class CFX {
public:
    static void UpdateSprites() {}
    // Starts the named effect at the position (or the origin) with the orientation.
    strFXInstance* AddFXByName(const char* name, const D3DXVECTOR3* position, const ERotation* orientation);
    void RemoveFX(DWORD slot);

    strFXInstance m_Instances[MAX_FX_INSTANCES];
};

extern CFX FX;
