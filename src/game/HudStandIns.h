// Stand-in for what the on-screen display reads of the hero, its weapons and the
// characters that those do not keep yet (docs/stand-ins.md). Tests set the values;
// the program runs with the defaults: full stamina, no weapon details, nothing in reach.
#pragma once

#include "characters/PostacMgr.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct HudHeroStandIn {
    // The hero.
    float fStamina = 1.0f;        // sprint stamina 0..1
    float fVisibility = 0.0f;     // 0..1
    float fNoiseVisibility = 0.0f; // 0..1
    bool bPickupInReach = false;
    const char* szPickupName = ""; // the description name of the pickup in reach
    bool bUsableInReach = false;
    bool bOnLadder = false;
    bool bOnGround = true;
    bool bCrouching = false;
    bool bMoving = false;
    bool bSprinting = false;
    float fCountdownSeconds = 0.0f; // seconds left while Player.m_bCountdown
    HOBJECT hDirectionPointer = nullptr;
    // The weapons.
    bool bMelee = false;           // "Melee" in the description of the weapon in hand
    bool bLaser = false;           // "Laser"
    bool bLaserOn = false;         // the weapon light is switched on
    bool bSuperSniperScope = false; // "Super_Snajper_Celownik"
    bool bXM8Scope = false;        // "XM8_Celownik"
    float fDispersion = 1.0f;      // the weapon item's dispersion
    bool bZoomed = false;
    float fZoomLevel = 0.0f;
    int iMagazine = 0;
    int iReserve = 0;
    int iGrenades = 0;
    float fThrowPower = 0.0f;
    bool bSlotHoldsWeapon[3] = {};
};
extern HudHeroStandIn g_HudHeroStandIn;

// A character as the minimap draws it.
struct MapCharacter {
    bool bShown;          // used, alive and not one of the excluded kinds
    bool bPartnerHero;    // the second hero's character
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vLookDir;
    float fContactDistance;
    float fContactAngle;  // radians
    DWORD dwActiveAlarm;
    bool bSecurity;
};
// What the minimap reads of a character slot.
MapCharacter MapCharacterOf(const strPostac& character);
