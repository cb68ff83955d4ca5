#include "physics/CharacterRagDoll.h"

#include "engine/StandInCalls.h"

bool ECharacterRagDoll::Load(const char*, ESkinMesh*) {
    NoteStandInCall("ECharacterRagDoll::Load");
    return false;
}
