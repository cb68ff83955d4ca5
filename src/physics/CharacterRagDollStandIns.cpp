// Stand-ins for the ragdoll's joint limits, world collision and saved state until they
// are built: the limits and the collision move nothing, the state is neither written
// nor read.
#include "physics/CharacterRagDoll.h"

void ECharacterRagDoll::SaveState(FILE*) const {}
void ECharacterRagDoll::LoadState(FILE*) {}
DWORD ECharacterRagDoll::SavedStateBytes() const {
    return 0;
}

void ECharacterRagDoll::LimitKneeL() {}
void ECharacterRagDoll::LimitKneeR() {}
void ECharacterRagDoll::LimitHipL() {}
void ECharacterRagDoll::LimitHipR() {}
void ECharacterRagDoll::LimitElbowL() {}
void ECharacterRagDoll::LimitElbowR() {}
void ECharacterRagDoll::KeepTorsoBox() {}
void ECharacterRagDoll::KeepHeadBox() {}
void ECharacterRagDoll::KeepCalfBoxL() {}
void ECharacterRagDoll::KeepThighBoxL() {}
void ECharacterRagDoll::KeepCalfKneeBoxR() {}
void ECharacterRagDoll::KeepThighBoxR() {}
void ECharacterRagDoll::KeepForearmBoxL() {}
void ECharacterRagDoll::KeepUpperArmBoxL() {}
void ECharacterRagDoll::KeepForearmBoxR() {}
void ECharacterRagDoll::KeepUpperArmBoxR() {}
void ECharacterRagDoll::WeldHipPairs() {}
void ECharacterRagDoll::ReportTorsoDamage() const {}

void ECharacterRagDoll::GatherWorldTriangles() {}
void ECharacterRagDoll::CollideWithWorld() {}
bool ECharacterRagDoll::RayTest(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const {
    return pStandInRayTest && pStandInRayTest(from, to);
}
ECharacterRagDoll* ECharacterRagDoll::GetBounds(D3DXVECTOR3*, D3DXVECTOR3*) {
    return this;
}
