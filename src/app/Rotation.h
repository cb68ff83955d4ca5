// ERotation: the orientation value of the whole game. It keeps a unit quaternion
// together with its rotation matrix and the three axes of the oriented frame, so that
// callers read whichever form they need. Left-handed, row vectors: the identity looks
// along +z with +y up; forward is matrix row 3, right row 1, up row 2.
//
// Saved games store the value whole (116 bytes, fields in this order), so the layout
// is fixed.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/d3dx9/d3dx9math.h"

class ERotation {
public:
    D3DXQUATERNION qRotation;
    // The rotation matrix of qRotation; after the two direction setters it holds right,
    // up and forward in rows 1 to 3 and zero everywhere else, until the next update.
    D3DXMATRIX mRotation;
    D3DXVECTOR3 vForward;
    D3DXVECTOR3 vRight;
    D3DXVECTOR3 vUp;

    ERotation();
    explicit ERotation(const D3DXVECTOR3* direction);
    ERotation(float yaw, float pitch, float roll);

    // Matrix and axes from the quaternion.
    void UpdateAxes();

    // Null arguments leave the value unchanged.
    void Set(const D3DXQUATERNION* q);
    // This rotation followed by q.
    void Multiply(const D3DXQUATERNION* q);
    // Followed by a turn about a world-space axis.
    void RotateAxisAngle(const D3DXVECTOR3* axis, float angle);
    void Slerp(const D3DXQUATERNION* target, float t);
    void Slerp(const ERotation* target, float t);
    // Roll about z first, then pitch about x, then yaw about y.
    void SetYawPitchRoll(float yaw, float pitch, float roll);

    // Looking along the direction with the world up (0, 1, 0), or with the given up
    // (which only orients the frame: the resulting up is perpendicular to forward).
    // The length of the direction does not matter.
    void SetFromDirection(const D3DXVECTOR3* direction);
    void SetFromDirectionAndUp(const D3DXVECTOR3* direction, const D3DXVECTOR3* up);

    // Angles about x (pitch), y (yaw) and z (roll), each in [0, 2 pi). Nothing is
    // written unless all three pointers are given.
    void GetYawPitchRoll(float* pitch, float* yaw, float* roll) const;

private:
    void SetFromAxes(const D3DXVECTOR3& forward, const D3DXVECTOR3& right, const D3DXVECTOR3& up);
};

static_assert(sizeof(ERotation) == 116);
static_assert(std::is_standard_layout_v<ERotation> && std::is_trivially_copyable_v<ERotation>);
static_assert(offsetof(ERotation, mRotation) == 16 && offsetof(ERotation, vForward) == 80 &&
              offsetof(ERotation, vRight) == 92 && offsetof(ERotation, vUp) == 104);
