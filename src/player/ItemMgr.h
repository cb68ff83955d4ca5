// Stand-in for the item manager: giving the hero items, and weapon descriptions looked
// up by name. Tests add descriptions; none exist otherwise.
#pragma once

#include <cstdio>

#include <string>
#include <vector>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

struct strFXDesc;

// Effect descriptions of one list of an item, with their count.
struct strFXList {
    strFXDesc* pFX[8];
    int iCount;
};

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
    float Hit; // the damage an engine object takes from a hit
    // Impact effects by the surface hit, up to 8 each: bullets, rockets and grenades
    // (Hit_*), melee blows (Cut_*).
    strFXList Hit_Concrete_FX, Hit_Metal_FX, Hit_Wood_FX, Hit_Sand_FX, Hit_Snow_FX, Hit_Water_FX, Hit_Coal_FX,
        Hit_Glass_FX, Hit_Plastic_FX, Hit_Body_FX;
    strFXList Cut_Concrete_FX, Cut_Metal_FX, Cut_Wood_FX, Cut_Sand_FX, Cut_Snow_FX, Cut_Water_FX, Cut_Body_FX;
    float Enemy_Hit;                // damage of a character's shot with it on the hero
    char Light_Socket[64];          // socket of the weapon light and the laser sight
    // The cover body: clip suffixes, the hand sockets that hold the weapon, the muzzle
    // of the third-person model, and the scope and weapon kinds that change its view.
    char anim_add_name[64];
    char hero_anim_add_name[64];
    char SocketHandL[64], SocketHandR[64];
    char Shoot_Socket_Enemy[32];
    char Anim_Idle[64];
    unsigned char Super_Snajper_Celownik, XM8_Celownik, Big_Gun, Stun_gun;
};

// An item a character or the hero holds: its engine object and description.
struct strItem {
    HOBJECT hObject;
    const dsc* pDsc; // its description, or null
    HOBJECT hTPPObject = nullptr; // the third-person model the cover body holds, or null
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
