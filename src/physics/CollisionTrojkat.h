// The flat world triangle that the collision manager hands to movers.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strCollisionTrojkat {
    D3DXVECTOR3 vA, vB, vC; // world space
    D3DXVECTOR3 vNormal;    // unit
    D3DXVECTOR3 vMin, vMax;
    DWORD dwMark; // the consumer's scratch word
    HOBJECT hObject;
};
