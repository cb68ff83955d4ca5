#include "characters/PostacMgr.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

CPostacMgr PostacMgr;

strPostac* CPostacMgr::FindCharacterByName(const char* name, bool livingOnly) {
    if (!name || !name[0]) return nullptr;
    for (strPostac& character : m_Postacie) {
        if (!character.bUsed || (livingOnly && character.bDead)) continue;
        if (StrCmpI(character.szName, name) == 0) return &character;
    }
    return nullptr;
}

void CPostacMgr::SetFaza(strPostac* character, const char* phase) {
    NoteStandInCall("CPostacMgr::SetFaza", character ? phase : nullptr);
}

void CPostacMgr::KillCharacter(strPostac* character, const D3DXVECTOR3*) {
    NoteStandInCall("CPostacMgr::KillCharacter", character ? character->szName : nullptr);
}

void CPostacMgr::RemoveDeadCharacters() {}
