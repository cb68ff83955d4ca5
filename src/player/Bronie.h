// Stand-in for the hero's weapons: the weapon in hand, the tweak values the console
// writes, refilling the ammunition and the game controller's calls (noted for tests,
// engine/StandInCalls.h).
#pragma once

#include <cstdio>

#include <string>

#include "app/Rotation.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;
struct SegmentHit;
struct strItem; // an item of the item manager

// The ten tweak values of the weapon in hand: carried position, aimed position, and
// four turn values of its description.
enum class EWeaponTweak { X, Y, Z, AX, AY, AZ, RX, RAX, RY, RAY };

class CBronie {
public:
    void OnEnterWorld() { NoteStandInCall("CBronie::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CBronie::OnExitWorld"); }
    void Update() {}
    void Render() {} // the weapon in the hero's hands, drawn last in the scene
    void UpdateVisibility() {}
    bool Save(FILE*) { NoteStandInCall("CBronie::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CBronie::Load"); return true; }
    void PutAwayWeapon() { NoteStandInCall("CBronie::PutAwayWeapon"); }
    void ClearWeaponSlots() { NoteStandInCall("CBronie::ClearWeaponSlots"); }
    void SwitchCharacterTo() { NoteStandInCall("CBronie::SwitchCharacterTo"); }
    // A bullet hole where the weapon's shot struck.
    void OnBulletHit(const dsc*, const SegmentHit*) { NoteStandInCall("CBronie::OnBulletHit"); }
    void SetHandTweak(EWeaponTweak tweak, float value);
    void FullAmmo();
    // The weapon in hand returns to its idle animation.
    void PlayIdleAnim() { NoteStandInCall("CBronie::PlayIdleAnim"); }
    // The scope zoom ends at once (zoom 0, field of view restored).
    void ZoomOutFast() { NoteStandInCall("CBronie::ZoomOutFast"); }

    strItem* m_pActBron = nullptr; // the weapon in hand or null
    DWORD m_dwState = 0;           // the weapon's state (1: aiming through the sights)

    // The hero's calls (stand-ins until the weapons come).
    void SelectWeaponSlot(int slot) { NoteStandInCall("CBronie::SelectWeaponSlot", std::to_string(slot).c_str()); }
    void SelectNextWeapon() {}
    void SelectPrevWeapon() {}
    void ToggleZoom() {}
    void UpdateFire() {}
    void StartKnife() {}
    void HoldGrenade() {}
    void Reload() {}
    void ToggleWeaponLight() {}
    void PlaceWeaponInHands(const D3DXVECTOR3*, const ERotation*, float, float) {}
    // The cover body's calls.
    void PlayWeaponAnim(const char*, bool, float) {}
    void DrawWeapon() {}
    BYTE m_bZoom = 0;            // looking through the sights or scope
    BYTE m_bTriggerReleased = 1; // the fire command was up
    BYTE m_bLightOn = 0;         // the weapon light is on
    DWORD m_dwKnifeState = 0;    // a knife action runs when non-zero
    DWORD m_dwActionTimer = 0;   // the weapon change in progress
    float m_fHitBack = 0.0f;     // recoil kick
    float m_fZoomBlend = 0.0f;   // 0..1 zoom
};

extern CBronie Bronie;
