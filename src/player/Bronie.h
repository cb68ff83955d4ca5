// The hero's weapons: three slots and the reserve ammunition of each hero, the weapon in
// hand with its state machine (fire loop, reload, holster and draw, selection), the
// shots and their bullets, holes and melee hits, the hand grenade, the knife, the taser,
// the backups that carry weapons from world to world, and the weapons' section of a
// saved game. The weapons themselves are items of the item manager held by the hero.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/Rotation.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"
#include "platform/win/wintypes.h"
#include "engine/ObjectRecord.h"
#include "player/ItemMgr.h"

struct SegmentHit;
struct strPostac;

constexpr int WEAPON_SLOTS = 3;
constexpr int MAX_GRENADES = 6;
constexpr int LASER_SPRITES = 32;
constexpr DWORD LASER_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD TASER_VERTICES = 1280;
constexpr DWORD NO_WEAPON_SLOT = 99;   // backed-up slot in hand: none
constexpr std::int32_t NO_SAVED_ID = 0xFFFF; // saved slot or weapon id: none
constexpr DWORD WEAPONS_SAVE_BYTES = 992;

// The ten tweak values of the weapon in hand: carried position, aimed position, and
// four turn values of its description.
enum class EWeaponTweak { X, Y, Z, AX, AY, AZ, RX, RAX, RY, RAY };

// Weapon states (m_dwWeaponState).
enum : DWORD {
    WEAPON_READY = 0,
    WEAPON_RELOADING = 1,
    WEAPON_FIRED = 2,       // cycling until the shot delay has passed
    WEAPON_CHANGING = 3,    // holster and draw under way
    WEAPON_STRIKE = 4,      // melee strike
    WEAPON_SELECTING = 5,   // select animation after a draw, or a taser shot
    WEAPON_GRENADE_LOWER = 6,
    WEAPON_GRENADE_HOLD = 7, // pin pulled, held
    WEAPON_GRENADE_THROW = 8,
    WEAPON_GRENADE_RECOVER = 9,
    WEAPON_SPRINT_LOWERED = 10,
};

// Knife states (m_dwKnifeState).
enum : DWORD {
    KNIFE_NONE = 0,
    KNIFE_LOWERING_GUN = 1,
    KNIFE_STABBING = 2,
    KNIFE_PULLING_BACK = 3,
    KNIFE_RAISING_GUN = 4,
};

// One slot kept across worlds; 72 bytes in saved games.
struct strWeaponBackup {
    BYTE bPresent;
    char szName[67]; // description name
    DWORD dwRounds;  // rounds in the magazine
};
constexpr DWORD WEAPON_BACKUP_BYTES = 72;

// One vertex of the taser beam: position and colour.
struct strTaserVertex {
    D3DXVECTOR3 vPos;
    DWORD dwColor;
};
static_assert(sizeof(strTaserVertex) == 16);

class CBronie {
public:
    CBronie();

    // --- Lifecycle (game controller) ---
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void Reset(); // new game
    bool Save(FILE* file);
    bool Load(FILE* file);

    // --- The hero's input ---
    void UpdateFire();
    void Reload();
    void SelectWeaponSlot(int slot);
    void SelectNextWeapon();
    void SelectPrevWeapon();
    void UpdateWheelSelect();
    void DrawWeapon();
    void ToggleZoom();
    void ToggleWeaponLight() { m_bLightOn = !m_bLightOn; }
    void HoldGrenade();
    void StartKnife();

    // --- Calls of other managers ---
    void PutAwayWeapon();
    void PlayWeaponAnim(const char* name, bool loop, float speed);
    void PlayIdleAnim();
    void HideForCutscene();
    void ShowAfterCutscene();
    void SwitchCharacterTo();
    void ClearWeaponSlots();
    void FullAmmo();
    bool CanPickUp(const strItem* item) const;
    bool PickUpAmmo(strItem* item);
    void SetHandTweak(EWeaponTweak tweak, float value);

    // --- Weapon view: placement, lowering, sway, zoom, scopes, lights (BronieView.cpp) ---
    void PlaceWeaponInHands(const D3DXVECTOR3* eye, const ERotation* rotation, float bobX, float bobY);
    void UpdateBob();
    void UpdateAimRotation();
    void UpdateSway();
    void UpdateZoom();
    void UpdateScope();
    void UpdateLight();        // creates, places and deletes the laser and the flashlight
    void UpdateLaserSight();   // the laser's ray, dust, dot and beam
    void UpdateVisibility();
    void ZoomOutFast();
    void Render();             // the laser and taser beams, drawn in the scene pass
    void RenderLaser();
    void CreateLaserSprites();
    void DeleteLaserSprites();
    void CreatePlayerProjector();
    void DeleteProjector();

    // --- Shots and hits ---
    void FireShot();
    void FireShotgun();
    void FireShotStick();
    void FireProjectile();
    void FireRocket(const strItem* weapon, const D3DXVECTOR3* start, const ERotation* orientation, HOBJECT shooter);
    void FireGrenadeProjectile(const strItem* weapon, const D3DXVECTOR3* start, const ERotation* orientation,
                               HOBJECT shooter);
    static void AddBulletFX(const dsc* weapon, const D3DXVECTOR3* start, const ERotation* orientation, HOBJECT shooter,
                            BYTE flag, float hitScale);
    // The bullet's speed for that shooter and weapon.
    static float BulletSpeed(const dsc* weapon, HOBJECT shooter);
    void OnBulletHit(const dsc* weapon, const SegmentHit* hit);
    void AddBulletHole(const D3DXVECTOR3* point, const D3DXVECTOR3* normal);
    void MeleeHit();

    // --- Grenade, knife, taser ---
    void UpdateGrenadeThrow();
    void ThrowGrenade();
    // The thrown grenade's object at the point (the hero's and the characters' alike), or
    // null when it cannot be made.
    static HOBJECT AddThrownGrenade(const D3DXVECTOR3& at);
    static constexpr const char* kThrownGrenadeModel = "prefabs\\pickup\\m67_low.x";
    // Sends a grenade object flying: a sphere body of the mass with the impulse at the
    // point, and a death block that explodes it when its fuse (seconds) runs out.
    static void LaunchGrenade(HOBJECT grenade, float mass, const D3DXVECTOR3& at, const D3DXVECTOR3& impulse,
                              float fuse);
    void UpdateKnife();
    bool KnifeStab();
    strPostac* KnifeRayTest(const D3DXVECTOR3* from, D3DXVECTOR3* to);
    void FireStunGun();
    void UpdateTaser();
    void AddTaserSparks();
    void RenderTaser();

    // The reserve ammunition of hero 0 or 1, by weapon id.
    DWORD* AmmoOfHero(int hero);

    // --- Backups across worlds ---
    void BackupWeapons();
    void RestoreWeapons();

    // Fields, in the layout's order. Members named by their hero (0 or 1).
    float m_fThrowTimer = 0.0f;
    BYTE m_bGrenadeReleased = 0; // the thrown grenade's object exists
    float m_fActionTimer = 0.0f;
    float m_fPinTimer = 0.0f;
    BYTE m_bPinSoundPlayed = 0;
    HOBJECT m_hKnife = nullptr;
    float m_fKnifeRaise = 0.0f;
    DWORD m_dwLaserFVF = LASER_FVF;
    IDirect3DVertexBuffer9* m_pLaserVB = nullptr;
    DWORD m_dwTaserFVF;
    IDirect3DVertexBuffer9* m_pTaserVB = nullptr;
    DWORD m_dwTaserCapacity = TASER_VERTICES;
    DWORD m_dwTaserVertices = 0;
    BYTE m_bWeaponsRestored = 0;
    HOBJECT m_hProjector = nullptr;
    TextureId m_LaserTexture = 0;
    HOBJECT m_hLaserSprites[LASER_SPRITES] = {};
    BYTE m_bRefreshFov = 0;
    D3DXVECTOR3 m_vWeaponPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    ERotation m_WeaponRot;
    float m_fFrameTime = 0.0f;
    float m_fLowered = 0.0f, m_fUpTime = 0.0f, m_fDownTime = 0.0f;
    char m_szReplayAnim[64] = {};
    BYTE m_bReplayAnimLoop = 0;
    float m_fDrawProgress = 0.0f; // 1 = put away
    float m_fYawOffset = 0.0f, m_fPitchOffset = 0.0f;
    float m_fPrevMouseX = 0.0f, m_fMouseX = 0.0f, m_fSway = 0.0f, m_fSteadyTime = 0.0f, m_fTurnTime = 0.0f;
    float m_fKickSpare1 = 0.0f;
    float m_fKickRate = 0.0f;
    float m_fKickSpare2 = 0.0f;
    float m_fTaserTime = 0.0f;
    BYTE m_bTaserOn = 0;
    D3DXVECTOR3 m_vTaserHit = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    BYTE m_bTaserKilled = 0;
    BYTE m_bTriggerHeld = 0; // the fire loop ran this frame
    char m_szCurrentAnim[64] = {};
    BYTE m_bCurrentAnimLoop = 0;
    float m_fWheelAtSwitch = 0.0f;
    BYTE m_bStrikeHit = 0, m_bStrikeQueued = 0;
    float m_fGunLowered = 0.0f, m_fGrenadeLowered = 0.0f;
    BYTE m_bGrenadeShown = 0;
    HOBJECT m_hGrenadeModel = nullptr;
    strWeaponBackup m_BackupHero1[WEAPON_SLOTS] = {};
    strWeaponBackup m_BackupHero0[WEAPON_SLOTS] = {};
    DWORD m_dwBackupActiveSlot = NO_WEAPON_SLOT;
    DWORD m_dwAmmoBackupHero1[MAX_ROZNYCH_BRONI] = {};
    DWORD m_dwAmmoBackupHero0[MAX_ROZNYCH_BRONI] = {};
    BYTE m_bSprintLowered = 0;
    float m_fSprintTime = 0.0f;
    BYTE m_bHiddenForCutscene = 0;
    BYTE m_bLightOn = 0;
    DWORD m_dwGrenades = 0;
    float m_fDrawDirection = 0.0f; // 1 putting away, -1 drawing
    BYTE m_bZoom = 0;
    float m_fZoomBlend = 0.0f;
    strItem* m_pActBron = nullptr;
    strItem* m_pBronieHero1[WEAPON_SLOTS] = {};
    strItem* m_pBronieHero0[WEAPON_SLOTS] = {};
    strItem* m_pPendingWeapon = nullptr;
    strItem** m_pActiveSlots;
    DWORD m_dwWeaponState = WEAPON_READY;
    float m_fThrowPower = 0.0f;
    float m_fHitBack = 0.0f;
    BYTE m_bGrenadeKey = 0;
    D3DXVECTOR3 m_vAimPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    strPostac* m_pAimCharacter = nullptr;
    BYTE m_bAimHit = 0;
    DWORD m_dwAmmoHero1[MAX_ROZNYCH_BRONI] = {};
    DWORD m_dwAmmoHero0[MAX_ROZNYCH_BRONI] = {};
    DWORD* m_pActiveAmmo;
    DWORD m_dwKnifeState = KNIFE_NONE;
    BYTE m_bTriggerReleased = 1;
    // The slot in hand in a game being loaded, drawn again at the first update after it.
    int m_iSlotAfterLoad = NO_SAVED_ID;

private:
    void UpdateWeaponState();
    void UpdateZoomWhileMoving();
    void StartWeaponStrike();
    void SwitchWhenEmpty();
    void SettleAfterShot();
    void BeginChange(strItem* weapon, float progress);
    void DropAim();
    bool IsAnimDone() const;
    void DeleteWorldModels();
    void DeleteLights();
    void DropWeaponAtHero(strItem* weapon);
    void DrawNewWeapon();
    void RedrawAfterLoad();
    void GiveToOtherHero(const char* name);
    void EndTaserBeam();
    void ApplyViewRecoil(float r, bool apply);
    void ApplyKick();
    void HitAtOrBullet(const D3DXVECTOR3& muzzle, const D3DXVECTOR3& end, const SegmentHit& hit, bool hitSomething);
    void CreateTaserBuffer();
    void FillTaserBuffer(const D3DXVECTOR3& grip);
    strItem** SlotsOfHero(int hero);
    DWORD& Reserve(const strItem* weapon);
    int SlotOf(const strItem* weapon) const;
    void PlaceHandModels(const D3DXVECTOR3& eye, const ERotation& view);
    void WriteLaserBeam(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float farHalfWidth);
};

extern CBronie Bronie;
