// Stand-in for what the on-screen display reads of the weapons, the items and the Stick
// body that those do not keep yet (docs/stand-ins.md). Tests set the values; the program
// runs with the defaults: no weapon details, empty slots, the crosshair shown in Stick mode.
#pragma once

#include "characters/PostacMgr.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class ERect;

struct HudHeroStandIn {
    // The items.
    const char* szPickupName = ""; // the description name of the pickup in reach
    // The weapons.
    bool bMelee = false;           // "Melee" in the description of the weapon in hand
    bool bLaser = false;           // "Laser"
    bool bSuperSniperScope = false; // "Super_Snajper_Celownik"
    bool bXM8Scope = false;        // "XM8_Celownik"
    float fDispersion = 1.0f;      // the weapon item's dispersion
    float fZoomLevel = 0.0f;
    int iMagazine = 0;
    int iReserve = 0;
    int iGrenades = 0;
    float fThrowPower = 0.0f;
    // The active hero's three slots: the icon quad of the weapon each holds, or null.
    ERect* pSlotIcon[3] = {};
};
extern HudHeroStandIn g_HudHeroStandIn;

// A character as the minimap draws it.
struct MapCharacter {
    bool bShown;          // used, alive, and neither the fake hero, boss 1 nor a hero stand-in
    bool bPartnerHero;    // a living character that stands for hero 1
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vLookDir;
    float fContactDistance;
    float fContactAngle;  // radians
    DWORD dwActiveAlarm;
    bool bSecurity;
};
// What the minimap reads of a character slot.
MapCharacter MapCharacterOf(const strPostac& character);
