#include "physics/CharacterRagDoll.h"

#include <cstring>

#include "app/Debug.h"
#include "engine/StandInCalls.h"

ECharacterRagDoll::ECharacterRagDoll() {
    for (ZParticle& particle : m_Particles) {
        particle = ZParticle{};
        Debug.AddAllocation("ZParticle");
    }
    m_pFirstParticle = &m_Particles[0];
}

ECharacterRagDoll::~ECharacterRagDoll() {
    for (int i = 0; i < RAGDOLL_MAX_PARTICLES; ++i) Debug.RemoveAllocation("ZParticle");
}

bool ECharacterRagDoll::Load(const char*, ESkinMesh*) {
    NoteStandInCall("ECharacterRagDoll::Load");
    return false;
}

void ECharacterRagDoll::Destroy() {}

void ECharacterRagDoll::Start(float, bool) {
    NoteStandInCall("ECharacterRagDoll::Start");
}

void ECharacterRagDoll::Update() {}

void ECharacterRagDoll::Hit(const char* zone, const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::Hit", zone);
}

void ECharacterRagDoll::Push(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::Push");
}

void ECharacterRagDoll::Wake() {
    NoteStandInCall("ECharacterRagDoll::Wake");
}

void ECharacterRagDoll::ApplyArmImpulseL(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::ApplyArmImpulseL");
}

void ECharacterRagDoll::ApplyArmImpulseR(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::ApplyArmImpulseR");
}
