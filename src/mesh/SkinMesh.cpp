#include "mesh/SkinMesh.h"

#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "engine/StandInCalls.h"

void ESkinMesh::Create(const char* fileName) {
    if (fileName && fileName[0] && FileExists(fileName)) m_bCreated = 1;
}

void ESkinMesh::Destroy() {
    m_bCreated = 0;
}

void ESkinMesh::SetPosition(const D3DXVECTOR3* position) {
    if (!position) return;
    m_vPosition = *position;
    UpdateWorldMatrix();
}

void ESkinMesh::SetRotation(const ERotation* rotation) {
    if (!rotation) return;
    m_Rotation = *rotation;
    UpdateWorldMatrix();
}

void ESkinMesh::SetScale(const D3DXVECTOR3* scale) {
    if (!scale) return;
    m_vScale = *scale;
    UpdateWorldMatrix();
}

void ESkinMesh::UpdateWorldMatrix() {
    NoteStandInCall("ESkinMesh::UpdateWorldMatrix");
    const D3DXVECTOR3 half(m_fRadius, m_fRadius, m_fRadius);
    m_vZonesMin = m_vPosition - half;
    m_vZonesMax = m_vPosition + half;
}

void ESkinMesh::UpdateCollisions() {
    NoteStandInCall("ESkinMesh::UpdateCollisions");
}

bool ESkinMesh::GetNodePosition(const char*, D3DXVECTOR3*) {
    NoteStandInCall("ESkinMesh::GetNodePosition");
    return false;
}

namespace {

constexpr DWORD SAVED_PLACEMENT_BYTES = 12 + kSavedTransformBytes + 12;

} // namespace

void ESkinMesh::SaveState(FILE* file) const {
    WriteDword(file, SAVED_PLACEMENT_BYTES);
    WriteVector(file, &m_vPosition);
    WriteTransform(file, &m_Rotation);
    WriteVector(file, &m_vScale);
}

void ESkinMesh::LoadState(FILE* file) {
    DWORD bytes = 0;
    if (!ReadDword(file, &bytes)) return;
    if (bytes < SAVED_PLACEMENT_BYTES) {
        SkipBytes(file, bytes);
        return;
    }
    ReadVector(file, &m_vPosition);
    ReadTransform(file, &m_Rotation);
    ReadVector(file, &m_vScale);
    SkipBytes(file, bytes - SAVED_PLACEMENT_BYTES);
    UpdateWorldMatrix();
}

bool ESkinMesh::SkipState(FILE* file) {
    DWORD bytes = 0;
    return ReadDword(file, &bytes) && SkipBytes(file, bytes);
}

bool ESkinMesh::GetSocketTransform(const char*, D3DXVECTOR3*, ERotation*) {
    NoteStandInCall("ESkinMesh::GetSocketTransform");
    return false;
}

void ESkinMesh::StartChannel(int channel, const char* name, bool loop, double blendTime, double speed) {
    strSkinMeshChannel& target = m_Channels[channel];
    CopyStr(target.szAnimName, sizeof(target.szAnimName), name);
    target.bLoop = loop;
    target.dBlendTime = blendTime;
    target.dSpeed = speed;
    target.bFinished = 0;
}

void ESkinMesh::SetAnimation(const char* name, bool loop, double blendTime, double speed) {
    StartChannel(0, name, loop, blendTime, speed);
}

void ESkinMesh::SetAnimUpper(const char* name, bool loop, double blendTime) {
    StartChannel(1, name, loop, blendTime, 1.0);
}

void ESkinMesh::SetAnimLower(const char* name, bool loop, double blendTime) {
    StartChannel(2, name, loop, blendTime, 1.0);
}

void ESkinMesh::SetAnimFace(const char* name, bool loop, double blendTime) {
    StartChannel(3, name, loop, blendTime, 1.0);
}

bool ESkinMesh::IsAnimationFinished() {
    return m_Channels[0].bFinished;
}

bool ESkinMesh::HasAnimation(const char*, bool) {
    return false;
}
