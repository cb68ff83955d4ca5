// Small vector helpers shared by the weapon code.
#pragma once

#include "app/Helpers.h"
#include "platform/d3dx9/d3dx9math.h"

namespace bronie {

// The unit vector along v; a zero vector counts as length 1.
inline D3DXVECTOR3 UnitOr(const D3DXVECTOR3& v) {
    float length = D3DXVec3Length(&v);
    if (length == 0.0f) length = 1.0f;
    return v / length;
}

// Each axis Rand() x s / 65536 with a random sign: at most s / 2.
inline D3DXVECTOR3 Spread(float s) {
    const float x = RandomSignedFloat(s * 0.5f);
    const float y = RandomSignedFloat(s * 0.5f);
    const float z = RandomSignedFloat(s * 0.5f);
    return D3DXVECTOR3(x, y, z);
}

} // namespace bronie
