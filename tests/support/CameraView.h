// The camera placed for a test: at a point, looking along a direction.
#pragma once

#include "app/Rotation.h"
#include "engine/Camera.h"

namespace qvtest {

inline void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction) {
    Camera.SetPosition(&eye);
    const ERotation view(&direction);
    Camera.SetTransform(&view);
    Camera.SetupCamera();
}

} // namespace qvtest
