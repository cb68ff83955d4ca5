// Stand-in for the hero's weapons: the weapon in hand, the tweak values the console
// writes, refilling the ammunition and the game controller's calls (noted for tests,
// engine/StandInCalls.h).
#pragma once

#include <cstdio>

#include <string>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"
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
    void OnExitWorld();
    // The weapon view's share of the weapons' frame (turn offsets, lowering, zoom,
    // lights, scopes).
    void Update();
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
    BYTE m_bZoom = 0;            // looking through the sights or scope
    BYTE m_bTriggerReleased = 1; // the fire command was up
    BYTE m_bLightOn = 0;         // the weapon light is on
    DWORD m_dwKnifeState = 0;    // a knife action runs when non-zero
    DWORD m_dwActionTimer = 0;   // the weapon change in progress
    float m_fHitBack = 0.0f;     // recoil kick
    float m_fZoomBlend = 0.0f;   // 0..1 zoom

    // --- The weapon in view: placement, lowering, sway, zoom, scopes, lights ---
    static constexpr int LASER_SPRITES = 32;
    static constexpr DWORD LASER_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Places the held weapon, the grenade hand and the knife in front of the eye.
    void PlaceWeaponInHands(const D3DXVECTOR3* eye, const ERotation* rotation, float bobX, float bobY);
    void UpdateBob();          // lowered while airborne or sprinting
    void UpdateAimRotation();  // the model's turn offsets towards the description's
    void UpdateSway();         // sway from turning the view
    void UpdateZoom();         // depth of field, sway, zoom blend and field of view
    void UpdateScope();        // scope overlays and the scope's field of view
    void UpdateVisibility();   // held and third-person models shown or hidden
    void ZoomOutFast();        // any zoom ends at once
    void ToggleWeaponLight() { m_bLightOn = !m_bLightOn; }
    void UpdateLight();        // creates, places and deletes the laser and the flashlight
    void UpdateLaserSight();   // the laser's ray, dust, dot and beam
    void Render();             // the laser beam, drawn in the scene pass
    void RenderLaser();
    void CreateLaserSprites();
    void DeleteLaserSprites();
    void CreatePlayerProjector();
    void DeleteProjector();

    D3DXVECTOR3 m_vWeaponPos{0, 0, 0};
    ERotation m_WeaponRot;
    float m_fFrameTime = 0.0f;
    float m_fLowered = 0.0f, m_fUpTime = 0.0f, m_fDownTime = 0.0f;
    float m_fYawOffset = 0.0f, m_fPitchOffset = 0.0f;
    float m_fPrevMouseX = 0.0f, m_fMouseX = 0.0f, m_fSway = 0.0f, m_fSteadyTime = 0.0f, m_fTurnTime = 0.0f;
    float m_fKickRate = 0.0f;     // how fast m_fHitBack dies away
    BYTE m_bRefreshFov = 0;       // recompute the field of view at the next update
    float m_fDrawProgress = 0.0f; // 1: put away
    float m_fGunLowered = 0.0f, m_fGrenadeLowered = 0.0f, m_fKnifeRaise = 0.0f;
    BYTE m_bGrenadeShown = 0;
    HOBJECT m_hGrenadeModel = nullptr, m_hKnife = nullptr;
    HOBJECT m_hLaserSprites[LASER_SPRITES] = {};
    IDirect3DVertexBuffer9* m_pLaserVB = nullptr;
    DWORD m_dwLaserFVF = LASER_FVF;
    TextureId m_LaserTexture = 0;
    HOBJECT m_hProjector = nullptr; // the flashlight

private:
    void PlaceHandModels(const D3DXVECTOR3& eye, const ERotation& view);
    void WriteLaserBeam(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float farHalfWidth);
};

extern CBronie Bronie;
