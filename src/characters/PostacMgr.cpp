#include "characters/PostacMgr.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

CPostacMgr PostacMgr;

strPostac* CPostacMgr::FindCharacterByObject(HOBJECT h) {
    if (!h) return nullptr;
    for (strPostac& character : m_Postacie)
        if (character.bUsed && character.pModel == h) return &character;
    return nullptr;
}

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

void CPostacMgr::TeleportCharacter(const char* name, const D3DXVECTOR3*) {
    NoteStandInCall("CPostacMgr::TeleportCharacter", name);
}

void CPostacMgr::PartnerRunTo(const char* target, const char*, const char*) {
    NoteStandInCall("CPostacMgr::PartnerRunTo", target);
}

void CPostacMgr::RunTo(const char* name, const char*, const char*, const char*, const char*) {
    NoteStandInCall("CPostacMgr::RunTo", name);
}

void CPostacMgr::SetFazaByName(const char* name, const char*) {
    NoteStandInCall("CPostacMgr::SetFazaByName", name);
}

void CPostacMgr::RespawnCharacter(const char* description, const D3DXVECTOR3* position, const ERotation*,
                                  const char* phase, HOBJECT respawner) {
    NoteStandInCall("CPostacMgr::RespawnCharacter", phase);
    (void)description;
    for (strPostac& p : m_Postacie) {
        if (p.bUsed) continue;
        p = strPostac{};
        p.bUsed = 1;
        if (respawner) CopyStr(p.szName, sizeof(p.szName), respawner->szName);
        if (position) p.vPos = *position;
        return;
    }
}

void CPostacMgr::PreloadDescription(const char* description) {
    NoteStandInCall("CPostacMgr::PreloadDescription", description);
}

void CPostacMgr::SayByNearestCharacter(int, const char* file, const char*) {
    NoteStandInCall("CPostacMgr::SayByNearestCharacter", file);
}

void CPostacMgr::RemoveDeadCharacters() {}
