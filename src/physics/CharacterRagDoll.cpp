#include "physics/CharacterRagDoll.h"

#include "engine/StandInCalls.h"

bool ECharacterRagDoll::Load(const char*, ESkinMesh*) {
    NoteStandInCall("ECharacterRagDoll::Load");
    return false;
}

void ECharacterRagDoll::Start(float, bool) {
    NoteStandInCall("ECharacterRagDoll::Start");
}

void ECharacterRagDoll::Hit(const char* zone, const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::Hit", zone);
}

void ECharacterRagDoll::Push(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::Push");
}

void ECharacterRagDoll::Wake() {
    NoteStandInCall("ECharacterRagDoll::Wake");
}

bool ECharacterRagDoll::RayTest(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const {
    return pStandInRayTest && pStandInRayTest(from, to);
}

void ECharacterRagDoll::ApplyArmImpulseL(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::ApplyArmImpulseL");
}

void ECharacterRagDoll::ApplyArmImpulseR(const D3DXVECTOR3*) {
    NoteStandInCall("ECharacterRagDoll::ApplyArmImpulseR");
}
