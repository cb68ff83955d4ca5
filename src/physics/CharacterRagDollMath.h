// Vector helpers shared by the ragdoll's placement, impulses, step and write-back.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

namespace ragdollmath {

inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// The unit vector of v; the zero vector stays zero.
inline D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

inline float Length(const D3DXVECTOR3& v) {
    return D3DXVec3Length(&v);
}

} // namespace ragdollmath
