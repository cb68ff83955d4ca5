// Stand-in for the item manager: giving the hero items, and weapon descriptions looked
// up by name. Tests add descriptions; none exist otherwise.
#pragma once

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
    float Enemy_Hit;                // damage of a character's shot with it on the hero
    char Light_Socket[64];          // socket of the weapon light and the laser sight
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
    // Gives the hero count items of the named description.
    void SpawnItem(const char* descriptionName, int count);
    dsc* FindDsc(const char* name);
    std::vector<dsc> m_Descs;
};

extern CItemMgr ItemMgr;
