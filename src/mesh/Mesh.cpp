#include "mesh/Mesh.h"

#include <algorithm>

#include "app/Geometry.h"
#include "app/Helpers.h"
#include "engine/StandInCalls.h"

namespace {

// Stands for the geometry of every created mesh until meshes are loaded.
unsigned char g_StandInGeometry;

} // namespace

EMesh::EMesh() {
    D3DXMatrixIdentity(&mWorld);
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.0f, D3DX_PI / 2.0f, 0.0f);
    D3DXQuaternionRotationMatrix(&qRotation, &rotation);
}

void EMesh::Create(const char* fileName) {
    if (!fileName || !fileName[0] || !FileExists(fileName)) return;
    CopyStr(szFileName, sizeof(szFileName), fileName);
    fRadius = fBaseRadius = STAND_IN_RADIUS;
    vMax = D3DXVECTOR3(STAND_IN_RADIUS, STAND_IN_RADIUS, STAND_IN_RADIUS);
    vMin = -vMax;
    pMesh = reinterpret_cast<ID3DXMesh*>(&g_StandInGeometry);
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
    if (!m_hObject) return;
    // The action's turn angles (degrees) turn the base orientation, each about an axis of
    // the unturned one. A linked object was turned by the socket-link pass already.
    const float* angles = m_hObject->afTurnAngles;
    const bool linked = m_hObject->bLinked && m_hObject->hLinkParent;
    if (!linked && (angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f)) {
        ERotation turned;
        turned.Set(&qBaseRotation);
        const D3DXVECTOR3 axes[3] = {turned.vForward, turned.vRight, turned.vUp};
        for (int i = 0; i < 3; ++i) turned.RotateAxisAngle(&axes[i], angles[i] * (D3DX_PI / 180.0f));
        qRotation = turned.qRotation;
    }
    m_hObject->Rotation.Set(&qRotation);
    D3DXMatrixTransformation(&mWorld, nullptr, nullptr, &vScale, nullptr, &qRotation, &m_hObject->vPos);
    GetBoxEdges(&vMin, &vMax, vCorners);
    for (D3DXVECTOR3& corner : vCorners) TransformCoord(&corner, &corner, &mWorld);
}

void EMesh::GetWorldMatrix(D3DXMATRIX* out) const {
    if (out) *out = mWorld;
}

DWORD EMesh::GetFaces(D3DXVECTOR3 (*corners)[3], DWORD maxFaces) const {
    if (!bCreated || !corners) return 0;
    const D3DXVECTOR3 quad[4] = {
        {vMin.x, vMin.y, 0.0f}, {vMin.x, vMax.y, 0.0f}, {vMax.x, vMax.y, 0.0f}, {vMax.x, vMin.y, 0.0f}};
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const DWORD count = std::min<DWORD>(maxFaces, 2);
    for (DWORD f = 0; f < count; ++f)
        for (int c = 0; c < 3; ++c) corners[f][c] = quad[faces[f][c]];
    return count;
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
