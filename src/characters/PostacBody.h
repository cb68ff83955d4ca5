// Small helpers shared by the character manager's animation, movement and path code:
// the skinned body of a character, horizontal directions, and the debug-level test.
#pragma once

#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "mesh/SkinMesh.h"

// The character's skinned body, or null.
inline ESkinMesh* BodyOf(const strPostac* character) {
    const HOBJECT model = character ? character->pModel : nullptr;
    if (!model || model->dwType != OT_SKINMESH) return nullptr;
    return static_cast<ESkinMesh*>(model->Object);
}

// The body has the animation of that full name.
inline bool BodyHas(const strPostac* character, const char* name) {
    ESkinMesh* body = BodyOf(character);
    return body && name && name[0] && body->HasAnimation(name, false);
}

// The vector without its height, at unit length; a zero length counts as 1.
inline D3DXVECTOR3 HorizontalUnit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 flat(v.x, 0.0f, v.z);
    const float length = D3DXVec3Length(&flat);
    return flat / (length == 0.0f ? 1.0f : length);
}

inline D3DXVECTOR3 CameraPosition() {
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    return camera;
}
