#include "app/Rotation.h"

#include <cstring>

#include "app/Geometry.h"

ERotation::ERotation() {
    D3DXQuaternionIdentity(&qRotation);
    UpdateAxes();
}

ERotation::ERotation(const D3DXVECTOR3* direction) : ERotation() {
    SetFromDirection(direction);
}

ERotation::ERotation(float yaw, float pitch, float roll) : ERotation() {
    SetYawPitchRoll(yaw, pitch, roll);
}

void ERotation::UpdateAxes() {
    D3DXMatrixRotationQuaternion(&mRotation, &qRotation);
    const D3DXVECTOR3 right(mRotation._11, mRotation._12, mRotation._13);
    const D3DXVECTOR3 up(mRotation._21, mRotation._22, mRotation._23);
    const D3DXVECTOR3 forward(mRotation._31, mRotation._32, mRotation._33);
    D3DXVec3Normalize(&vForward, &forward);
    D3DXVec3Normalize(&vRight, &right);
    D3DXVec3Normalize(&vUp, &up);
}

namespace {

// The orientation Set made last, whole. Set makes every field from the quaternion alone, and
// the same quaternion comes in turns (a body's orientation is made, then set on its objects):
// the same bits are given again. Orientations are set on one thread.
ERotation g_LastSet;
bool g_bLastSetKnown = false;

} // namespace

void ERotation::Set(const D3DXQUATERNION* q) {
    if (!q) return;
    if (g_bLastSetKnown && std::memcmp(q, &g_LastSet.qRotation, sizeof *q) == 0) {
        *this = g_LastSet;
        return;
    }
    qRotation = *q;
    UpdateAxes();
    g_LastSet = *this;
    g_bLastSetKnown = true;
}

void ERotation::Multiply(const D3DXQUATERNION* q) {
    if (!q) return;
    D3DXQuaternionMultiply(&qRotation, &qRotation, q);
    UpdateAxes();
}

void ERotation::RotateAxisAngle(const D3DXVECTOR3* axis, float angle) {
    if (!axis) return;
    D3DXQUATERNION turn;
    D3DXQuaternionRotationAxis(&turn, axis, angle);
    Multiply(&turn);
}

void ERotation::Slerp(const D3DXQUATERNION* target, float t) {
    if (!target) return;
    D3DXQuaternionSlerp(&qRotation, &qRotation, target, t);
    UpdateAxes();
}

void ERotation::Slerp(const ERotation* target, float t) {
    if (target) Slerp(&target->qRotation, t);
}

void ERotation::SetYawPitchRoll(float yaw, float pitch, float roll) {
    D3DXQuaternionRotationYawPitchRoll(&qRotation, yaw, pitch, roll);
    UpdateAxes();
}

void ERotation::SetFromDirection(const D3DXVECTOR3* direction) {
    const D3DXVECTOR3 worldUp(0.0f, 1.0f, 0.0f);
    SetFromDirectionAndUp(direction, &worldUp);
}

void ERotation::SetFromDirectionAndUp(const D3DXVECTOR3* direction, const D3DXVECTOR3* up) {
    if (!direction || !up) return;
    const D3DXVECTOR3 forward = *direction;
    D3DXVECTOR3 right, newUp;
    D3DXVec3Cross(&right, up, &forward);
    D3DXVec3Cross(&newUp, &forward, &right);
    SetFromAxes(forward, right, newUp);
}

// Rows right, up, forward (normalised, a zero axis staying zero), every other element
// 0. A direction along the up vector leaves right and up zero; the quaternion then
// still looks along the direction, because it comes from the largest diagonal
// element, and it is normalised so that it stays a unit quaternion. A zero direction
// gives no rotation.
void ERotation::SetFromAxes(const D3DXVECTOR3& forward, const D3DXVECTOR3& right, const D3DXVECTOR3& up) {
    D3DXVec3Normalize(&vForward, &forward);
    D3DXVec3Normalize(&vRight, &right);
    D3DXVec3Normalize(&vUp, &up);
    mRotation = D3DXMATRIX(vRight.x, vRight.y, vRight.z, 0, vUp.x, vUp.y, vUp.z, 0, vForward.x, vForward.y,
                           vForward.z, 0, 0, 0, 0, 0);
    if (vForward == D3DXVECTOR3()) {
        D3DXQuaternionIdentity(&qRotation);
        return;
    }
    D3DXQuaternionRotationMatrix(&qRotation, &mRotation);
    D3DXQuaternionNormalize(&qRotation, &qRotation);
}

void ERotation::GetYawPitchRoll(float* pitch, float* yaw, float* roll) const {
    if (!pitch || !yaw || !roll) return;
    MatrixToYawPitchRoll(&mRotation, pitch, yaw, roll);
}
