#include "characters/PostacMgr.h"

#include <cstdio>
#include <iterator>

#include "app/Console.h"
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

void CPostacMgr::SayLabel(strPostac* character, const char* label, bool, bool) {
    NoteStandInCall("CPostacMgr::SayLabel", character ? label : nullptr);
}

void CPostacMgr::ControlOn(strPostac* character) {
    if (character) character->bControl = 1;
}

void CPostacMgr::ControlOff(strPostac* character) {
    if (character) character->bControl = 0;
}

bool CPostacMgr::SetBotStoi(strPostac* character) {
    NoteStandInCall("CPostacMgr::SetBotStoi", character ? character->szName : nullptr);
    return false;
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
        p.vEyePos = p.vPos + D3DXVECTOR3(0.0f, 96.0f, 0.0f);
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

strPostac* CPostacMgr::AllocCharacter(strPostacDsc* description) {
    for (int slot = 0; slot < MAX_POSTACIE; ++slot) {
        strPostac& p = m_Postacie[slot];
        if (p.bUsed) continue;
        p = strPostac{};
        p.pDsc = description;
        p.bUsed = 1;
        p.iSlot = slot;
        p.iBoss2Target = -1;
        p.fTargetVisible = 1.0f;
        if (description) p.fHealth = description->fHP;
        return &p;
    }
    return nullptr;
}

strPostac* CPostacMgr::CreateCharacter(const char* description, const D3DXVECTOR3* position,
                                       const ERotation* rotation) {
    strPostacDsc* dsc = FindDescription(description);
    strPostac* p = dsc ? AllocCharacter(dsc) : nullptr;
    if (!p) return nullptr;
    if (position) p->vPos = *position;
    if (rotation) p->rot = p->rotView = *rotation;
    p->vMoveDir = p->vLookDir = p->rot.vForward;
    return p;
}

void CPostacMgr::InitCharacter(strPostac* character, const char* modelFile) {
    NoteStandInCall("CPostacMgr::InitCharacter", modelFile);
    if (character) character->bInitialized = 1;
}

void CPostacMgr::CreateFakeHero() { NoteStandInCall("CPostacMgr::CreateFakeHero"); }

void CPostacMgr::UpdateSkeleton(strPostac*, bool) {}

void CPostacMgr::DeleteCharacter(strPostac* character) {
    if (character) *character = strPostac{};
}

namespace {

// Lines every character speaks in the one take.
constexpr const char* kSingleTakeLabels[] = {"S101T01a", "S101T02a", "S101T03a", "S101T04a", "S201T01a",
                                             "S301T01a", "S301T02a", "S301T03a", "S401T01a", "S401T02a",
                                             "S101T01",  "S101T02",  "S101T03",  "S101T04",  "S201T01",
                                             "S301T01",  "S301T02",  "S301T03",  "S401T01",  "S401T02"};

bool IsSingleTake(const char* label) {
    for (const char* single : kSingleTakeLabels)
        if (StrCmpI(single, label) == 0) return true;
    return false;
}

std::string VoicePath(const char* folder, const char* label, const char* take) {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s%s%s.wav", folder, label, take);
    return path;
}

} // namespace

std::string CPostacMgr::FindVoiceFile(const strPostac* character, const char* label, bool useVariants) const {
    if (!label || !label[0]) return {};
    const char* folder = nullptr;
    for (const char* candidate : {"voices\\Rovu\\", "voices\\Dazar\\", "voices\\Other\\"})
        if (FileExists(VoicePath(candidate, label, "").c_str())) {
            folder = candidate;
            break;
        }
    if (!folder) {
        Console.Print2("Could not find a wav file for label ", label);
        return {};
    }
    if (!useVariants || !character || IsSingleTake(label)) return VoicePath(folder, label, "");
    int takes = 1;
    if (FileExists(VoicePath(folder, label, "a").c_str()))
        takes = FileExists(VoicePath(folder, label, "b").c_str()) ? 3 : 2;
    const std::ptrdiff_t slot = character - std::begin(m_Postacie);
    const int take = slot >= 0 && slot < MAX_POSTACIE ? int(slot) % takes : 0;
    return VoicePath(folder, label, take == 0 ? "" : take == 1 ? "a" : "b");
}

void CPostacMgr::LookAtCharacter(strPostac* listener, strPostac* speaker) {
    if (listener && speaker) NoteStandInCall("CPostacMgr::LookAtCharacter", listener->szName);
}

void CPostacMgr::StopLookAt(strPostac* character) {
    if (character) NoteStandInCall("CPostacMgr::StopLookAt", character->szName);
}
