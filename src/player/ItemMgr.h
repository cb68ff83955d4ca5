// Stand-in for the item manager: giving the hero items, and weapon descriptions looked
// up by name. Tests add descriptions; none exist otherwise.
#pragma once

#include <cstdio>

#include <string>
#include <vector>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

// A weapon description: the scripts\items.txt keys the engine's turrets read.
struct dsc {
    char szName[64];
    unsigned char Rocket_Launcher;
    float Shoot_Delay;
    int iShootSounds;
    char Shoot_Sound_Enemy[8][64];
    int iShootFX;
    char Enemy_Shoot_FX[8][64];
    unsigned char Snajper_Celownik; // a sniper scope: the weapon aim reaches farther
    // What the hit chain reads: the damage an engine object takes, and the impact effects
    // by surface material, bullet lists indexed by material 0..8 (concrete, metal, wood,
    // sand, snow, water, coal, glass, plastic), melee lists by material 0..5.
    float Hit;
    char Hit_FX[9][8][64];
    int iHitFX[9];
    char Cut_FX[6][8][64];
    int iCutFX[6];
};

// An item a character or the hero holds: its engine object and description.
struct strItem {
    HOBJECT hObject;
    const dsc* pDsc; // its description, or null
};

class CItemMgr {
public:
    void OnEnterWorld() { NoteStandInCall("CItemMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CItemMgr::OnExitWorld"); }
    void Update() {}
    void Render() {}
    bool Save(FILE*) { NoteStandInCall("CItemMgr::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CItemMgr::Load"); return true; }
    void RemoveAllItems() { NoteStandInCall("CItemMgr::RemoveAllItems"); }
    // Gives the hero count items of the named description.
    void SpawnItem(const char* descriptionName, int count);
    dsc* FindDsc(const char* name);
    std::vector<dsc> m_Descs;
};

extern CItemMgr ItemMgr;
