#include "mesh/Mesh.h"

#include <algorithm>

#include "app/Geometry.h"
#include "app/Helpers.h"
#include "engine/StandInCalls.h"

EMesh::EMesh() {
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.0f, D3DX_PI / 2.0f, 0.0f);
    D3DXQuaternionRotationMatrix(&qRotation, &rotation);
}

void EMesh::Create(const char* fileName) {
    if (!fileName || !fileName[0] || !FileExists(fileName)) return;
    CopyStr(szFileName, sizeof(szFileName), fileName);
    fRadius = fBaseRadius = STAND_IN_RADIUS;
    if (m_hObject) m_hObject->fRange = fRadius;
    vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    bCreated = 1;
}

void EMesh::Destroy() {
    bCreated = 0;
}

void EMesh::UpdateWorldMatrix() {
    NoteStandInCall("EMesh::UpdateWorldMatrix");
    qRotation = qBaseRotation;
    if (m_hObject) m_hObject->Rotation.Set(&qRotation);
}

void EMesh::SetRotation(const D3DXQUATERNION* rotation) {
    if (!rotation) return;
    qBaseRotation = *rotation;
    UpdateWorldMatrix();
}

void EMesh::GetRotation(ERotation* out) {
    if (out) out->Set(&qRotation);
}

void EMesh::SetScale(const D3DXVECTOR3* scale) {
    if (!scale) return;
    vScale = *scale;
    fRadius = fBaseRadius * std::max({scale->x, scale->y, scale->z});
    if (m_hObject) m_hObject->fRange = fRadius;
    UpdateWorldMatrix();
}

void EMesh::GetScale(D3DXVECTOR3* out) {
    if (out) *out = vScale;
}

void EMesh::SetPhysicsParams(const strRigidBodyPhysicsParams* params) {
    if (params) RigidBodyPhysicsParams = *params;
}

void EMesh::GetPhysicsParams(strRigidBodyPhysicsParams* out) {
    if (out) *out = RigidBodyPhysicsParams;
}

void EMesh::SetPathGenerationParams(const ::PathGenerationParams* params) {
    if (params) PathGenerationParams = *params;
}

void EMesh::GetPathGenerationParams(::PathGenerationParams* out) {
    if (out) *out = PathGenerationParams;
}

bool EMesh::IntersectEdgeWithBox(const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
    if (!m_hObject) return false;
    const D3DXVECTOR3 half(fRadius, fRadius, fRadius);
    const D3DXVECTOR3 boxMin = m_hObject->vPos - half;
    const D3DXVECTOR3 boxMax = m_hObject->vPos + half;
    return IntersectSegmentBox(from, to, &boxMin, &boxMax);
}
