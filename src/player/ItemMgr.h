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
    // The hero's weapon handling.
    DWORD dwUniqueId;
    BYTE Weapon, Grenade, Single_Shot, full_ammo, Melee, Shotgun, Grenade_Launcher, Stun_gun, Super_Snajper_Celownik,
        Bright_Bullet, Big_Gun;
    float HitBack, Shoot_Delay_Last, reload_anim_coef;
    DWORD Ammo, Max_Ammo_Carried, Category;
    char Anim_Shoot[32], Anim_Last_Bullet_Shoot[32], Anim_Idle[32], Anim_Hit[32], Anim_Hit2[32], Anim_Reload[32],
        Anim_Aim[32], Anim_Bieg[32], Anim_Select[32];
    char anim_stick_shoot_up[64];
    char Shoot_Sound[256], Reload_Sound[256], Draw_Sound[256];
    char Shoot_Socket[32], Shoot_Socket_Enemy[32], Socket_Hit[32];
    strFXList Player_Shoot_FX, Player_After_Shoot_FX;
    float rotateY, rotateY_aim, rotateX, rotateX_aim;
};

// An item a character or the hero holds: its engine object and description.
struct strItem {
    HOBJECT hObject;
    dsc* pDsc; // its description, or null
    BYTE bUsed;
    DWORD dwUniqueId, dwHolder, dwRounds, dwSlot;
    BYTE bShotgun, bMelee;
    HOBJECT hDropModel, hTppModel;
    float fTimeSinceShot, fDisappearTime;
    char szPickupAction[64];
    D3DXVECTOR3 vCarriedPos, vAimPos;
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
    strItem* FindHeroItemByUid(DWORD) { return nullptr; }
    void StartDropPhysics(strItem*) {}
    std::vector<dsc> m_Descs;
};

extern CItemMgr ItemMgr;
