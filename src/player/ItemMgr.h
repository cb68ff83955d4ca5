// The item manager: the item descriptions of scripts\items.txt, and every item of the
// current world (lying on the ground, carried by the hero, or held by a character),
// with their models, pick-up, drop physics and saved-game block.
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

struct strFXDesc;

constexpr int MAX_ITEMS = 512;
constexpr DWORD MAX_ROZNYCH_BRONI = 32; // weapon ids are below it: the ammunition arrays' size
constexpr int MAX_CACHED_ITEM_MODELS = 16;
constexpr int MAX_ITEM_LIST = 8; // entries of one effect or sound list

// Effect descriptions of one list of an item, with their count. An entry is null when
// its effect name was unknown.
struct strFXList {
    strFXDesc* pFX[MAX_ITEM_LIST];
    int iCount;
};

// An item description: one "item" block of scripts\items.txt. Fields are named after
// their keywords. Text is cut to its field.
struct dsc {
    char szName[32]; // item
    DWORD dwUniqueId; // Unique_Id: weapon id, index of the ammunition arrays
    char szDisplayName[64]; // Name
    char SocketHandL[64], SocketHandR[64];
    char anim_add_name[64], hero_anim_add_name[64];
    char anim_stick_shoot_up[64];
    char Ico_Currweap[64], Ico_Otherweap[64];
    char EnemySocket[64];
    float rotateY, rotateY_aim, rotateX, rotateX_aim;
    BYTE Weapon, Stun_gun, Single_Shot, Lethal, full_ammo, Big_Gun, powerful_bullet;
    float Hit;         // damage of the hero's shot on a character; of any hit on an engine object
    float Enemy_Hit;   // damage of a character's shot on the hero
    float Partner_Hit; // damage of another live object's shot on a character
    float slow_down;
    BYTE bAim; // the weapon can aim: set by Aim_Pos, cleared by no_aim
    float Aim_Fov, dispersion, HitBack;
    BYTE Laser, Latarka, Snajper_Celownik, Super_Snajper_Celownik, XM8_Celownik, Bright_Bullet;
    char Light_Socket[32]; // socket of the weapon light and the laser sight
    char Drop_Object[256], TPP_Object[256], Held_Object[256];
    // The active hero's icons: Zevovo_* while hero 0 is active, Dozov_* while hero 1 is.
    char szTopIcon[256], szAmmoIcon[256];
    DWORD Ammo, Max_Ammo_Carried;
    char Anim_Shoot[32], Anim_Last_Bullet_Shoot[32], Anim_Idle[32], Anim_Hit[32], Anim_Hit2[32], Anim_Reload[32],
        Anim_Aim[32], Anim_Bieg[32], Anim_Select[32];
    strFXList Enemy_Shoot_FX, Player_Shoot_FX, Player_After_Shoot_FX;
    char Shoot_Sound_Enemy[MAX_ITEM_LIST][256];
    int iShootSounds;
    char Shoot_Sound[256];
    char Shoot_Socket[32], Shoot_Socket_Enemy[32];
    float Shoot_Delay, Shoot_Delay_Last;
    char Reload_Sound[256], Draw_Sound[256];
    char Socket_Hit[32];
    // Impact effects by the surface hit: bullets, rockets and grenades (Hit_*), and a
    // second set (Cut_*); coal, glass and plastic have no Cut_ keyword and stay empty.
    strFXList Hit_Concrete_FX, Hit_Snow_FX, Hit_Water_FX, Hit_Metal_FX, Hit_Sand_FX, Hit_Wood_FX, Hit_Coal_FX,
        Hit_Glass_FX, Hit_Plastic_FX, Hit_Body_FX;
    strFXList Cut_Concrete_FX, Cut_Snow_FX, Cut_Water_FX, Cut_Metal_FX, Cut_Sand_FX, Cut_Wood_FX, Cut_Coal_FX,
        Cut_Glass_FX, Cut_Plastic_FX, Cut_Body_FX;
    float reload_anim_coef; // speed of Anim_Reload
    BYTE Shotgun, Melee, Rocket_Launcher, Grenade_Launcher, Grenade;
    DWORD Category; // the hero's weapon slot, 0..2
    D3DXVECTOR3 Carried_Pos, Aim_Pos;
    float Movement, Scale;
    dsc* pPrev;
    dsc* pNext;
};

// Who holds an item.
enum : DWORD { ITEM_IN_WORLD = 0, ITEM_HERO = 1, ITEM_CHARACTER = 2 };

// One record of the item table; all zero when free.
struct strItem {
    BYTE bUsed;
    BYTE bWeapon;
    BYTE bAim; // the aim key works with it in hand
    float fAimFov;
    float fDispersion;
    BYTE bStunGun; // hero 0 may take it; its held model is scaled 0.5 instead of 0.1
    BYTE bFullAmmo;
    ERect IconCurrent; // Ico_Currweap
    ERect IconOther;   // Ico_Otherweap
    DWORD dwSlot;      // index in the table
    DWORD dwUniqueId;
    DWORD dwHolder; // ITEM_IN_WORLD, ITEM_HERO or ITEM_CHARACTER
    BYTE bFalling;
    D3DXVECTOR3 vFallStep; // displacement per update while falling
    HOBJECT hDropObject;   // the model lying in the world
    HOBJECT hTPPObject;    // third-person model
    HOBJECT hHeldObject;   // first-person model, made while the hero holds it
    dsc* pDsc;
    DWORD dwRounds; // in the magazine
    BYTE bShotgun;
    BYTE bMelee; // needs no ammunition
    DWORD dwWeaponSlot;
    float fTimeSinceShot;
    float fSpare; // only saved and loaded
    float fReloadSpeed;
    D3DXVECTOR3 vCarriedPos, vAimPos;
    float fMovement, fScale;
    float fDisappearTime; // seconds until removal; 0 = never
    char szPickUpAction[64]; // object whose action runs when the item is taken
};

class CItemMgr {
public:
    // --- Descriptions ---
    void ReadItems();
    dsc* FindDsc(const char* name);
    dsc* FindDscByUid(DWORD id);
    void FreeDescriptions();

    // --- World ---
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void Render() {}
    void ReadWorldItems();

    // --- Items ---
    strItem* AddWorldItem(dsc* description, const D3DXVECTOR3* position, const ERotation* orientation);
    strItem* AddItem(const char* descriptionName, const D3DXVECTOR3* position, const ERotation* orientation);
    void SpawnItem(const char* descriptionName, int count);
    void RemoveItem(DWORD slot);
    void RemoveAllItems();
    void PickUp(HOBJECT object);
    bool CanPickUpItem(strItem* item);
    void TouchPickUp(strItem* item);
    void StartDropPhysics(strItem* item);
    strItem* FindItemByObject(HOBJECT object);
    // The engine deleted that object: no item keeps it (its slot may serve another object).
    void ForgetObject(HOBJECT object);
    bool IsItemObject(HOBJECT object) { return FindItemByObject(object) != nullptr; }
    strItem* FindHeroItemByUid(DWORD id);
    void CreateHeldModel(strItem* item);
    void CacheObjects();
    void ReleaseCache();
    void PlaceItemModel(strItem* item, const D3DXVECTOR3* position, const ERotation* orientation);
    void DropToFloor(strItem* item);

    // --- Saved games ---
    bool Save(FILE* file);
    bool Load(FILE* file);

    float m_fFrameTime = 0.0f;
    BYTE m_bWorldItemsRead = 0;
    HOBJECT m_hCachedModels[MAX_CACHED_ITEM_MODELS] = {};
    dsc* m_pDescriptions = nullptr;
    strItem m_Items[MAX_ITEMS] = {};

private:
    dsc* m_pSpareDescriptions = nullptr; // freed records, kept for the next read
    void DropBadWeaponIds();
    dsc* NewDescription();
    void FreeDescription(dsc* d);
    void RemoveItems();
    void UpdateItem(strItem& item);
    void SetStartingAmmo();
};

extern CItemMgr ItemMgr;
