// The weapon manager's lifecycle, its per-frame update and state machine, selection,
// holster and draw, pick-ups and the cut-scene hooks.
#include "player/Bronie.h"

#include <algorithm>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/CallLog.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"

CBronie Bronie;

namespace {

constexpr DWORD TASER_FVF = 0x42;
// Rates are progress per second: putting away takes 1/8 s and raising the next weapon 1/4 s.
constexpr float PUT_AWAY_RATE = 8.0f;
constexpr float DRAW_RATE = 4.0f;
constexpr float SPRINT_LOCK_TIME = 1.5f;
constexpr float WHEEL_STEP = 0.39269909f; // pi / 8
constexpr DWORD FLAGS_HIDDEN = 128;
constexpr DWORD FLAGS_HELD_SHOWN = 0x8081;
constexpr DWORD FLAGS_DROPPED = 0x1021;
constexpr DWORD FLAG2_DROPPED = 0x20000000;
// The sounds play only past these frame counts, so weapons handed out or drawn at the start of a
// level stay silent.
constexpr DWORD DRAW_SOUND_FRAME = 201;
constexpr DWORD PICKUP_SOUND_FRAME = 252;
constexpr DWORD WHEEL_SELECT_FRAME = 151;
constexpr DWORD HOLDER_WORLD = 0;
constexpr DWORD HOLDER_HERO = 1;
constexpr DWORD HERO1_BONUS_ID = 1;
constexpr DWORD HERO1_BONUS_ROUNDS = 5;
constexpr DWORD HERO1_BONUS_CAP = 40;
const char* const kPickupSound = "sounds\\pickup\\ammo.wav";
const char* const kLaserTexture = "spr_laser_czerwony.tga";
const char* const kGrenadeHand = "models\\!bronie\\granat\\granat.x";
const char* const kKnifeModel = "models\\!bronie\\knife\\knife.x";
const char* const kRocketRedraw = "wyjmuje";

void HideModel(HOBJECT h) {
    EEngine::SetObjectFlags(h, FLAGS_HIDDEN, ~0u);
}

bool WideScreen() {
    return Panel.WideScreen || Panel.bPanoramicScreen;
}

// The base field of view again, and the camera set up with it once the world is loaded.
void RestoreFieldOfView(bool outsideCover) {
    if (outsideCover) g_Settings.fCurrentFOV = g_Settings.FOV;
    if (Engine.bWorldLoaded) Camera.SetupCamera();
}

float WheelValue() {
    return float(Mouse.m_State.dWheel);
}

HOBJECT AddHandModel(const char* file, DWORD flag2) {
    const D3DXVECTOR3 scale(0.1f, 0.1f, 0.1f);
    HOBJECT h = Engine.AddMeshObject(OT_SKINMESH, file, 0x20180, flag2, nullptr, &scale);
    EEngine::SetObjectFlag3(h, 256, ~0u);
    return h;
}

} // namespace

// The active pointers start on hero 1's arrays, so they are valid before SwitchCharacterTo first
// runs.
CBronie::CBronie() : m_dwLaserFVF(LASER_FVF), m_dwTaserFVF(TASER_FVF), m_pActiveSlots(m_pBronieHero1),
                     m_pActiveAmmo(m_dwAmmoHero1) {}

// --- Helpers ---

strItem** CBronie::SlotsOfHero(int hero) {
    return hero == 1 ? m_pBronieHero1 : m_pBronieHero0;
}

DWORD* CBronie::AmmoOfHero(int hero) {
    return hero == 1 ? m_dwAmmoHero1 : m_dwAmmoHero0;
}

// Gives a reference into the active hero's reserve, so callers change the stored count through it.
// The modulo keeps the index inside the array; two ids that differ by a multiple of
// MAX_ROZNYCH_BRONI would share one reserve.
DWORD& CBronie::Reserve(const strItem* weapon) {
    return m_pActiveAmmo[weapon->dwUniqueId % MAX_ROZNYCH_BRONI];
}

// A slot number past the end is clamped to the last slot. Null gives 0, the same as a weapon in
// slot 0, so callers that must tell them apart test the pointer first.
int CBronie::SlotOf(const strItem* weapon) const {
    return weapon ? int(std::min<DWORD>(weapon->dwWeaponSlot, WEAPON_SLOTS - 1)) : 0;
}

// Empty hands count as finished, so nothing waits for an animation that cannot end.
bool CBronie::IsAnimDone() const {
    return !m_pActBron || EEngine::IsAnimFinished(m_pActBron->hHeldObject);
}

// Goes through ToggleZoom, which can refuse in some states, so the aim may still be on afterwards.
void CBronie::DropAim() {
    if (m_bZoom) ToggleZoom();
}

// The name is remembered as well as played: UpdateWeaponState compares it to tell the first swing
// from the second, and an empty name makes Update start the idle animation.
void CBronie::PlayWeaponAnim(const char* name, bool loop, float speed) {
    if (!m_pActBron || !name) return;
    CopyStr(m_szCurrentAnim, sizeof m_szCurrentAnim, name);
    m_bCurrentAnimLoop = loop;
    EEngine::SetAnim(m_pActBron->hHeldObject, name, loop, 0.0, speed);
}

// --- Lifecycle ---

void CBronie::OnEnterWorld() {
    NoteCall("CBronie::OnEnterWorld");
    Console.Trace("CBronie::OnEnterWorld");
    m_fYawOffset = m_fPitchOffset = 0.0f;
    m_pActBron = m_pPendingWeapon = nullptr;
    m_fZoomBlend = m_fDrawDirection = 0.0f;
    ClearWeaponSlots();
    RestoreWeapons();
    m_fPrevMouseX = m_fMouseX = m_fSway = m_fSteadyTime = m_fTurnTime = 0.0f;
    m_fLowered = m_fUpTime = m_fDownTime = 0.0f;
    m_fKickSpare1 = m_fKickRate = m_fKickSpare2 = m_fHitBack = 0.0f;
    m_LaserTexture = Renderer.CreateTexture(kLaserTexture, false, false, false);
    m_dwWeaponState = WEAPON_READY;
    m_bHiddenForCutscene = 0;
    // Drops any pending redraw, so a load that wants one must set the slot after this call.
    m_iSlotAfterLoad = NO_SAVED_ID;
    m_szCurrentAnim[0] = m_szReplayAnim[0] = '\0';
    // With m_bWeaponsRestored cleared, the first Update calls RestoreWeapons again, once the world
    // is running.
    m_bCurrentAnimLoop = m_bWeaponsRestored = m_bTaserOn = 0;
    m_hGrenadeModel = AddHandModel(kGrenadeHand, 0x38011240);
    EEngine::SetObjectName(m_hGrenadeModel, "Player grenade");
    Engine.PreloadResource(kThrownGrenadeModel, PRELOAD_MESH);
    m_hKnife = AddHandModel(kKnifeModel, 0x38019260);
    EEngine::SetAnim(m_hKnife, "trzymanie", true, 0.0, 1.0);
    CreateTaserBuffer();
    // RestoreWeapons leaves early while a save is loading, so the active pointers are set here in
    // either case.
    SwitchCharacterTo();
    Console.Trace("exiting CBronie::OnEnterWorld");
}

void CBronie::OnExitWorld() {
    NoteCall("CBronie::OnExitWorld");
    Console.Trace("CBronie::OnExitWorld");
    DeleteWorldModels();
    DeleteLights();
    m_pActBron = nullptr;
    // The backup reads the slots, so it must come before they are cleared.
    BackupWeapons();
    ClearWeaponSlots();
    Console.Trace("exiting CBronie::OnExitWorld");
}

// Pointers are nulled after release, so a second call does nothing.
void CBronie::DeleteWorldModels() {
    if (m_hGrenadeModel) Engine.DeleteObject(m_hGrenadeModel);
    if (m_hKnife) Engine.DeleteObject(m_hKnife);
    m_hGrenadeModel = m_hKnife = nullptr;
    if (m_pTaserVB) m_pTaserVB->Release();
    m_pTaserVB = nullptr;
    m_dwTaserVertices = 0;
}

void CBronie::DeleteLights() {
    DeleteLaserSprites();
    DeleteProjector();
}

// For the backups only the bPresent marks are cleared; RestoreWeapons skips an unmarked entry, so
// the rest of its contents does not matter.
void CBronie::Reset() {
    for (strWeaponBackup* backups : {m_BackupHero1, m_BackupHero0})
        for (int i = 0; i < WEAPON_SLOTS; ++i) backups[i].bPresent = 0;
    m_dwGrenades = 0;
    m_fGunLowered = 0.0f;
    m_pActBron = nullptr;
    m_bGrenadeShown = 0;
    m_fGrenadeLowered = 1.0f;
    m_dwBackupActiveSlot = NO_WEAPON_SLOT;
    m_iSlotAfterLoad = NO_SAVED_ID;
}

// Must follow any change of m_bHero: the active pointers are cached and would otherwise go on
// addressing the former hero's weapons and reserves.
void CBronie::SwitchCharacterTo() {
    NoteCall("CBronie::SwitchCharacterTo");
    m_pActiveSlots = SlotsOfHero(g_PlayerState.m_bHero);
    m_pActiveAmmo = AmmoOfHero(g_PlayerState.m_bHero);
}

void CBronie::ClearWeaponSlots() {
    NoteCall("CBronie::ClearWeaponSlots");
    std::fill(std::begin(m_pBronieHero1), std::end(m_pBronieHero1), nullptr);
    std::fill(std::begin(m_pBronieHero0), std::end(m_pBronieHero0), nullptr);
}

// --- Per frame ---

void CBronie::Update() {
    m_fFrameTime = Engine.fFrameTime;
    if (!m_bWeaponsRestored) {
        m_bWeaponsRestored = 1;
        RestoreWeapons();
    }
    // Waits until loading has ended, because selection depends on the hero and combat mode that
    // the save restores.
    if (m_iSlotAfterLoad != NO_SAVED_ID && !SaveMgr.bLoading) RedrawAfterLoad();
    if (!m_pActBron || !m_bLightOn) DeleteLights();
    UpdateAimRotation();
    // m_bZoom is on here, so the wide-screen check inside ToggleZoom, which only blocks raising a
    // scope, does not stop it from being lowered.
    if (m_pActBron && m_pActBron->pDsc && m_pActBron->pDsc->Snajper_Celownik && m_bZoom && WideScreen())
        ToggleZoom();
    // A scene or forced camera stops everything below: no selection, no state changes and no
    // firing timers, with the aim dropped at once.
    if (CutScene.IsRunning() || Engine.hForceLookFrom) {
        Player.UpdateLaserSight();
        m_fZoomBlend = 0.0f;
        m_bZoom = 0;
        RestoreFieldOfView(true);
        return;
    }
    UpdateBob();
    // For the first 151 frames (0 to 150) the reference value follows the wheel, so turning it
    // then selects nothing later.
    if (MainGame.dwLevelFrameCounter < WHEEL_SELECT_FRAME)
        m_fWheelAtSwitch = WheelValue();
    else
        UpdateWheelSelect();
    // The range test relies on the grenade states being consecutive in the enum.
    if (m_dwWeaponState >= WEAPON_GRENADE_LOWER && m_dwWeaponState <= WEAPON_GRENADE_RECOVER) UpdateGrenadeThrow();
    // Cleared after the grenade update has had its chance to see it, so a key press lasts one
    // frame.
    m_bGrenadeKey = 0;
    // While the knife is out, the gun's draw, state machine and zoom stand still.
    if (m_dwKnifeState != KNIFE_NONE) {
        UpdateKnife();
        return;
    }
    // Comes before the null check because the swap inside can leave the hands empty or fill them.
    if (m_fDrawDirection != 0.0f) DrawWeapon();
    if (!m_pActBron) {
        Player.UpdateLaserSight();
        m_fZoomBlend = 0.0f;
        m_szCurrentAnim[0] = '\0';
        m_fSprintTime = 0.0f;
        m_bSprintLowered = 0;
        return;
    }
    UpdateZoomWhileMoving();
    const dsc* d = m_pActBron->pDsc;
    if (!m_szCurrentAnim[0] && d) PlayWeaponAnim(d->Anim_Idle, false, 1.0f);
    // A queued animation waits until the weapon has been drawn, since it would otherwise cut off
    // the select animation whose end UpdateWeaponState waits for.
    if (m_szReplayAnim[0] && m_dwWeaponState != WEAPON_SELECTING && m_pActBron->hHeldObject) {
        PlayWeaponAnim(m_szReplayAnim, m_bReplayAnimLoop, 1.0f);
        m_szReplayAnim[0] = '\0';
    }
    // Advanced before UpdateWeaponState, so the shot delay tested there includes this frame.
    m_pActBron->fTimeSinceShot += m_fFrameTime;
    UpdateWeaponState();
    if (m_pActBron) {
        if (m_dwWeaponState == WEAPON_STRIKE) MeleeHit();
        UpdateZoom();
        UpdateLight();
        UpdateScope();
        // Cleared before the laser sight is updated, so a character aimed at in an earlier frame
        // does not linger.
        m_pAimCharacter = nullptr;
        Player.UpdateLaserSight();
        if (m_bTaserOn) UpdateTaser();
    } else {
        Player.UpdateLaserSight();
    }
}

// Time running on the ground or spent in the air adds up, and any pause sets it back to 0. Past
// 1.5 s the weapon is lowered and the aim dropped. Guided walks, restricted movement, the
// panoramic screen and a look-at camera do not count as sprinting.
void CBronie::UpdateZoomWhileMoving() {
    const bool moving = !Player.m_bOnGround || (Player.m_bRunning && Player.m_bMoving);
    const bool held = Player.m_bBezierWalk || Player.m_bMovementRadius || Panel.bPanoramicScreen ||
                      Camera.bLookAt;
    m_fSprintTime = moving && !held ? m_fSprintTime + m_fFrameTime : 0.0f;
    m_bSprintLowered = m_fSprintTime > SPRINT_LOCK_TIME;
    if (m_bSprintLowered && m_bZoom) ToggleZoom();
}

// Moves the weapon on once its animation or delay has ended. UpdateFire, Reload and the selection
// methods enter the states; this method mostly leads them back to WEAPON_READY.
void CBronie::UpdateWeaponState() {
    const dsc* d = m_pActBron->pDsc;
    if (!d) return;
    // Only a ready weapon is lowered. One that is reloading or striking finishes first, and is
    // lowered on a later frame if the sprint still goes on.
    if (m_bSprintLowered) {
        if (m_dwWeaponState == WEAPON_READY) {
            m_dwWeaponState = WEAPON_SPRINT_LOWERED;
            PlayWeaponAnim(d->Anim_Bieg, false, 1.0f);
        }
        if (m_dwWeaponState == WEAPON_SPRINT_LOWERED) return;
    } else if (m_dwWeaponState == WEAPON_SPRINT_LOWERED) {
        m_dwWeaponState = WEAPON_READY;
        PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
    }
    if (m_dwWeaponState == WEAPON_SELECTING) {
        m_fActionTimer += m_fFrameTime;
        if (IsAnimDone()) {
            m_dwWeaponState = WEAPON_READY;
            PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
        }
    }
    // A launcher is reloaded by being put away and drawn again as its own pending weapon. The
    // rocket is moved from the reserve here, so DrawNewWeapon finds one round loaded and takes no
    // second one.
    if (d->Rocket_Launcher && m_dwWeaponState == WEAPON_FIRED) {
        DropAim();
        if (IsAnimDone()) {
            if (Reserve(m_pActBron) == 0) {
                m_dwWeaponState = WEAPON_READY;
                SelectPrevWeapon();
            } else {
                m_pPendingWeapon = m_pActBron;
                m_fDrawDirection = 1.0f;
                m_dwWeaponState = WEAPON_CHANGING;
                m_fDrawProgress = 0.0f;
                --Reserve(m_pActBron);
                m_pActBron->dwRounds = 1;
            }
        }
    }
    // While the trigger is held the state stays WEAPON_FIRED, and UpdateFire shoots again from it
    // when the delay has passed.
    if (m_pActBron && m_dwWeaponState == WEAPON_FIRED && !m_bTriggerHeld) SettleAfterShot();
    if (m_pActBron && m_dwWeaponState == WEAPON_RELOADING && IsAnimDone()) {
        m_dwWeaponState = WEAPON_READY;
        PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
    }
    if (m_pActBron && m_dwWeaponState == WEAPON_STRIKE && IsAnimDone()) {
        // The name test limits a combo to two swings, as the second plays Anim_Hit2. A melee
        // weapon continues while the trigger is held or a strike is queued.
        const bool again = !std::strcmp(m_szCurrentAnim, d->Anim_Hit) && d->Anim_Hit2[0] &&
                           ((d->Melee && m_bTriggerHeld) || m_bStrikeQueued);
        if (again) {
            // Clearing m_bStrikeHit starts the second swing without the first one's hit on record.
            m_bStrikeHit = m_bStrikeQueued = 0;
            PlayWeaponAnim(d->Anim_Hit2, false, 1.0f);
        } else {
            m_dwWeaponState = WEAPON_READY;
            PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
        }
    }
    // The flag lasts until this point, so UpdateFire has to be called again before the next update
    // for the trigger to count as held.
    m_bTriggerHeld = 0;
}

// Back to ready once the shot delay has passed: an empty magazine reloads, otherwise the
// gun smokes.
void CBronie::SettleAfterShot() {
    const dsc* d = m_pActBron->pDsc;
    const bool ready = (!d->Single_Shot || IsAnimDone()) && m_pActBron->fTimeSinceShot >= d->Shoot_Delay;
    if (!ready) return;
    if (m_fZoomBlend == 0.0f) PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
    // Must be set before Reload, which refuses any other state outside stick mode.
    m_dwWeaponState = WEAPON_READY;
    if (m_pActBron->dwRounds == 0 && !m_pActBron->bMelee) {
        Reload();
        return;
    }
    const strFXList& smoke = d->Player_After_Shoot_FX;
    // The pick is limited to the first eight effects. An empty list reads entry 0, which is tested
    // for null before use.
    const int count = std::min(smoke.iCount, 8);
    strFXDesc* fx = smoke.pFX[count > 0 ? qvplat::Rand() % count : 0];
    if (fx) FX.AddFX(fx, m_pActBron->hHeldObject, d->Shoot_Socket, 1);
}

// Also serves as a blow with a gun: any ready weapon with an Anim_Hit can strike. Zoom is dropped
// and both strike flags are cleared, so nothing carries over from an earlier blow.
void CBronie::StartWeaponStrike() {
    if (!m_pActBron || m_dwWeaponState != WEAPON_READY || !m_pActBron->pDsc || !m_pActBron->pDsc->Anim_Hit[0]) return;
    m_bZoom = m_bStrikeHit = m_bStrikeQueued = 0;
    m_dwWeaponState = WEAPON_STRIKE;
    PlayWeaponAnim(m_pActBron->pDsc->Anim_Hit, false, 1.0f);
}

// --- Fire loop and reload ---

void CBronie::UpdateFire() {
    if (!m_pActBron || m_bHiddenForCutscene || m_fDrawDirection != 0.0f || m_bSprintLowered ||
        m_dwKnifeState != KNIFE_NONE)
        return;
    const dsc* d = m_pActBron->pDsc;
    if (!d) return;
    // A single-shot weapon needs m_bTriggerReleased set again before each shot. Returning before
    // m_bTriggerHeld is set also lets SettleAfterShot run while the button stays down.
    if (d->Single_Shot && !m_bTriggerReleased) return;
    m_bTriggerHeld = 1;
    m_bTriggerReleased = 0;
    const bool melee = m_pActBron->bMelee;
    // Pressing during a swing queues the second one, which UpdateWeaponState starts when the first
    // has ended.
    if (melee && m_dwWeaponState == WEAPON_STRIKE) {
        m_bStrikeQueued = 1;
        return;
    }
    switch (m_dwWeaponState) {
    case WEAPON_RELOADING:
    case WEAPON_STRIKE:
    case WEAPON_SELECTING:
    case WEAPON_GRENADE_LOWER:
    case WEAPON_GRENADE_HOLD:
    case WEAPON_GRENADE_THROW:
    case WEAPON_GRENADE_RECOVER: return;
    default: break;
    }
    if (melee && !Stick.m_bOn) {
        StartWeaponStrike();
        return;
    }
    if (m_dwWeaponState == WEAPON_FIRED) {
        // Single shots wait for a shoot animation to end, except in stick mode or through a sniper
        // scope, where the delay alone sets the pace.
        const bool waitForAnim = d->Single_Shot && !Stick.m_bOn && !(d->Snajper_Celownik && m_fZoomBlend > 0.2f);
        if (waitForAnim && !m_bCurrentAnimLoop && !IsAnimDone()) return;
        // The round was taken off when the shot was fired, so 0 here means that shot was the last
        // one, and its own longer delay applies.
        const bool last = d->Shoot_Delay_Last > 0.1f && m_pActBron->dwRounds == 0;
        if (m_pActBron->fTimeSinceShot < (last ? d->Shoot_Delay_Last : d->Shoot_Delay)) return;
    }
    if (!d->Shoot_Socket[0]) return;
    if (m_pActBron->dwRounds == 0 && !melee) {
        const bool aimingScope = Stick.m_bOn ? (Stick.m_dwState == 8 || Stick.m_dwState == 9) : m_bZoom != 0;
        // With nothing left to load, an aimed sniper rifle stays in hand; Reload would go on to
        // switch weapons.
        if (d->Snajper_Celownik && Reserve(m_pActBron) == 0 && aimingScope) return;
        m_dwWeaponState = WEAPON_READY;
        Reload();
        return;
    }
    // The hip animation is skipped once the aim is more than a fifth of the way up. The
    // last-bullet variant is chosen while dwRounds is still 1, so this has to precede the
    // decrement. Automatic weapons loop theirs.
    if (m_fZoomBlend <= 0.2f && !Stick.m_bOn) {
        const bool lastRound = m_pActBron->dwRounds == 1 && d->Anim_Last_Bullet_Shoot[0];
        PlayWeaponAnim(lastRound ? d->Anim_Last_Bullet_Shoot : d->Anim_Shoot,
                       !(d->Single_Shot || d->Rocket_Launcher), 1.0f);
    }
    m_dwWeaponState = WEAPON_FIRED;
    --m_pActBron->dwRounds;
    SoundMgr.PlaySound2D(d->Shoot_Sound, 1.0f, 0.0f);
    if (melee) {
        StartWeaponStrike();
    } else if (d->Shotgun) {
        FireShotgun();
    } else if (d->Rocket_Launcher || d->Grenade_Launcher) {
        FireProjectile();
    } else if (d->Stun_gun) {
        FireStunGun();
    } else {
        if (Stick.m_bOn)
            FireShotStick();
        else
            FireShot();
        // Shots are counted for ordinary bullets only; shotguns, projectiles, the stun gun and
        // melee take the branches above.
        ++g_PlayerState.m_dwShotsLevel;
        ++g_PlayerState.m_dwShotsTotal;
    }
}

// Rounds are added at the start, not when the animation ends; it is WEAPON_RELOADING that holds
// back firing until then. A full magazine, a melee weapon or a change in progress refuses the
// call.
void CBronie::Reload() {
    if (!m_pActBron || m_fDrawDirection != 0.0f) return;
    if (!Stick.m_bOn && m_dwWeaponState != WEAPON_READY) return;
    const dsc* d = m_pActBron->pDsc;
    if (!d || m_pActBron->bMelee || m_pActBron->dwRounds == d->Ammo) return;
    DWORD& reserve = Reserve(m_pActBron);
    // With no reserve, a partly full magazine is simply kept. Only an empty one goes on, to switch
    // weapons below.
    if (reserve == 0 && m_pActBron->dwRounds != 0) return;
    m_bZoom = 0;
    m_dwWeaponState = WEAPON_RELOADING;
    if (reserve == 0) {
        // SwitchWhenEmpty acts on a ready weapon only, so the reloading state just set is taken
        // back.
        m_dwWeaponState = WEAPON_READY;
        SwitchWhenEmpty();
        return;
    }
    // Guards the unsigned subtraction against a magazine holding more than d->Ammo. With Ammo 30,
    // 12 rounds loaded and 10 in reserve, room is 18 and n is 10, leaving 22 loaded and 0 in
    // reserve.
    const DWORD room = d->Ammo > m_pActBron->dwRounds ? d->Ammo - m_pActBron->dwRounds : 0;
    const DWORD n = std::min(room, reserve);
    if (n > 0) {
        // Weapons with full_ammo fill up without using the reserve, though Reload still needs it
        // to be above 0.
        if (!d->full_ammo) reserve -= n;
        m_pActBron->dwRounds += n;
    }
    if (Stick.m_bOn)
        Stick.PlayReload();
    else
        PlayWeaponAnim(d->Anim_Reload, false, d->reload_anim_coef);
    if (d->Reload_Sound[0]) SoundMgr.PlaySound2D(d->Reload_Sound, 1.0f, 0.0f);
}

void CBronie::SwitchWhenEmpty() {
    if (!m_pActBron) {
        SelectNextWeapon();
        return;
    }
    if (m_dwWeaponState != WEAPON_READY) return;
    // Slot 2 searches downwards and the other slots upwards.
    if (SlotOf(m_pActBron) == 2)
        SelectPrevWeapon();
    else
        SelectNextWeapon();
}

// --- Selection, holster and draw ---

void CBronie::BeginChange(strItem* weapon, float progress) {
    m_pPendingWeapon = weapon;
    m_fDrawDirection = 1.0f;
    m_dwWeaponState = WEAPON_CHANGING;
    m_fDrawProgress = progress;
}

void CBronie::SelectWeaponSlot(int slot) {
    // When standing in stick mode, a change still under way is dropped so that the new choice can
    // replace it.
    if (Stick.m_bOn && Stick.m_dwState == STICK_STANDING) m_fDrawDirection = 0.0f;
    if (m_fDrawDirection != 0.0f) return;
    if (!Stick.m_bOn && m_pActBron && m_dwWeaponState != WEAPON_READY) return;
    if (m_bHiddenForCutscene || !g_PlayerState.m_bCombatMode) return;
    // Beam, light and zoom end even if the slot turns out to hold the weapon already in hand.
    EndTaserBeam();
    if (m_bLightOn) {
        DeleteLights();
        m_bLightOn = 0;
    }
    // An empty slot in range also holsters the current weapon, since BeginChange then gets null. A
    // number outside the range asks for holstering directly.
    if (slot >= 0 && slot < WEAPON_SLOTS) {
        m_bZoom = 0;
        m_fZoomBlend = 0.0f;
        RestoreFieldOfView(!Stick.m_bOn);
        strItem* weapon = m_pActiveSlots[slot];
        if (m_pActBron) {
            if (weapon == m_pActBron) return;
            BeginChange(weapon, 0.0f);
        } else {
            // Empty hands and an empty slot: nothing to put away nor to draw.
            if (!weapon) return;
            BeginChange(weapon, 1.0f);
        }
    } else {
        BeginChange(nullptr, 0.0f);
    }
    Stick.PlayWeaponChange1();
}

void CBronie::SelectNextWeapon() {
    // A refusal here, or for combat mode below, leaves m_fWheelAtSwitch alone, so a wheel turn
    // made while the weapon was busy still counts once it is ready.
    if (!(Stick.m_bOn || !m_pActBron || m_dwWeaponState == WEAPON_READY)) return;
    if (!g_PlayerState.m_bCombatMode) return;
    m_bZoom = 0;
    m_fZoomBlend = 0.0f;
    RestoreFieldOfView(!Stick.m_bOn);
    m_fWheelAtSwitch = WheelValue();
    int slot = 0;
    if (m_pActBron) {
        m_dwWeaponState = WEAPON_READY;
        if (m_pActBron->pDsc) PlayWeaponAnim(m_pActBron->pDsc->Anim_Idle, true, 1.0f);
        slot = SlotOf(m_pActBron);
    }
    const int start = slot;
    // Looks upwards, wrapping from the last slot to 0, for a weapon that is melee or has rounds
    // loaded or in reserve. With empty hands the search begins at slot 1 and reaches slot 0 last.
    // If nothing fits, it ends on the starting slot.
    for (int step = 0; step < WEAPON_SLOTS; ++step) {
        slot = (slot + 1) % WEAPON_SLOTS;
        const strItem* w = m_pActiveSlots[slot];
        if (w && w != m_pActBron && (w->bMelee || Reserve(w) > 0 || w->dwRounds > 0)) break;
        if (step == WEAPON_SLOTS - 1) slot = start;
    }
    m_bRefreshFov = 1;
    if (m_pActBron && m_pActiveSlots[slot] == m_pActBron) return;
    SelectWeaponSlot(slot);
}

void CBronie::SelectPrevWeapon() {
    if (!(Stick.m_bOn || !m_pActBron || m_dwWeaponState == WEAPON_READY)) return;
    m_bZoom = 0;
    m_fZoomBlend = 0.0f;
    RestoreFieldOfView(!Stick.m_bOn);
    // Taken before the combat-mode check, so a backward turn made outside combat mode is used up,
    // not kept for later.
    m_fWheelAtSwitch = WheelValue();
    if (!g_PlayerState.m_bCombatMode) return;
    int slot = 0;
    if (m_pActBron) {
        m_dwWeaponState = WEAPON_READY;
        if (m_pActBron->pDsc) PlayWeaponAnim(m_pActBron->pDsc->Anim_Idle, true, 1.0f);
        slot = SlotOf(m_pActBron);
    }
    const int start = slot;
    for (int step = 0; step < WEAPON_SLOTS; ++step) {
        // WEAPON_SLOTS is added first so that going down from slot 0 gives the last slot and not a
        // negative index.
        slot = (slot + WEAPON_SLOTS - 1) % WEAPON_SLOTS;
        const strItem* w = m_pActiveSlots[slot];
        if (w && w != m_pActBron && (w->bMelee || Reserve(w) > 0 || w->dwRounds > 0)) break;
        if (step == WEAPON_SLOTS - 1) slot = start;
    }
    // Starts the change directly, without the checks in SelectWeaponSlot. With nothing in hand the
    // progress starts at 1, which skips the putting away.
    BeginChange(m_pActiveSlots[slot], m_pActBron ? 0.0f : 1.0f);
    Stick.PlayWeaponChange1();
}

// Compares the wheel with its value at the last switch. A rise beyond WHEEL_STEP selects the next
// weapon and an equal fall the previous one; smaller movements add up until they pass the step.
// Hero 0 in stick mode cannot switch this way.
void CBronie::UpdateWheelSelect() {
    if (g_PlayerState.m_bHero == 0 && Stick.m_bOn) return;
    const float wheel = WheelValue();
    if (m_fWheelAtSwitch < wheel - WHEEL_STEP)
        SelectNextWeapon();
    else if (m_fWheelAtSwitch > wheel + WHEEL_STEP)
        SelectPrevWeapon();
}

// Runs a change in two phases. With a positive direction, progress climbs to 1 and the weapons are
// swapped; the direction then turns negative and progress falls back to 0, which ends the change.
// In stick mode the first phase waits for m_bChangeDone instead of the clock.
void CBronie::DrawWeapon() {
    if (m_fDrawDirection > 0.0f) {
        if (!Stick.m_bOn) {
            // Judges the weapon being put away, since the swap comes later. A launcher takes a
            // full second against 1/8 s for the others.
            const bool launcher = m_pActBron && m_pActBron->pDsc && m_pActBron->pDsc->Rocket_Launcher;
            m_fDrawProgress += m_fFrameTime * (launcher ? 1.0f : PUT_AWAY_RATE);
            if (m_fDrawProgress <= 1.0f) return;
        } else if (!Stick.m_bChangeDone) {
            return;
        }
        m_fDrawProgress = 1.0f;
        m_fDrawDirection = -1.0f;
        // All three models of the old weapon are hidden before the pointer moves on, as nothing
        // here refers to it afterwards.
        if (m_pActBron) {
            HideModel(m_pActBron->hHeldObject);
            HideModel(m_pActBron->hDropObject);
            HideModel(m_pActBron->hTPPObject);
        }
        m_pActBron = m_pPendingWeapon;
        m_pPendingWeapon = nullptr;
        if (m_pActBron)
            DrawNewWeapon();
        else
            m_fDrawProgress = 0.0f;
        Stick.PlayWeaponChange2();
        m_bZoom = 0;
        m_fZoomBlend = 0.0f;
        return;
    }
    m_bZoom = 0;
    m_fDrawProgress -= m_fFrameTime * DRAW_RATE;
    if (m_fDrawProgress <= 0.0f) {
        m_fDrawProgress = 0.0f;
        m_fDrawDirection = 0.0f;
    }
}

// Called by DrawWeapon with m_pActBron already set to the new weapon. Outside stick mode the
// weapon stays in WEAPON_SELECTING until its animation ends, and cannot fire before that.
void CBronie::DrawNewWeapon() {
    const dsc* d = m_pActBron->pDsc;
    if (!Stick.m_bOn) {
        EEngine::SetObjectFlags(m_pActBron->hHeldObject, FLAGS_HELD_SHOWN, ~0u);
        if (d) PlayWeaponAnim(d->Anim_Select, false, 1.0f);
        m_dwWeaponState = WEAPON_SELECTING;
        if (d && d->Draw_Sound[0] && MainGame.dwLevelFrameCounter > DRAW_SOUND_FRAME)
            SoundMgr.PlaySound2D(d->Draw_Sound, 1.0f, 0.0f);
        m_fActionTimer = 0.0f;
    } else {
        m_dwWeaponState = WEAPON_READY;
    }
    Panel.ResetWeaponSlots();
    // Wheel movement made during the change is dropped, so it does not start another.
    m_fWheelAtSwitch = WheelValue();
    if (!d || !d->Rocket_Launcher) return;
    // A launcher skips the raising phase, because its redraw animation covers both drawing and
    // loading. Zeroing the direction ends the change here.
    m_fDrawDirection = 0.0f;
    m_fDrawProgress = 0.0f;
    PlayWeaponAnim(kRocketRedraw, false, 1.0f);
    m_dwWeaponState = WEAPON_SELECTING;
    if (d->Reload_Sound[0]) SoundMgr.PlaySound2D(d->Reload_Sound, 1.0f, 0.0f);
    if (m_pActBron->dwRounds == 0) {
        m_pActBron->dwRounds = 1;
        DWORD& reserve = Reserve(m_pActBron);
        if (reserve > 0) --reserve;
    }
}

// The weapon in hand at saving, drawn again once the whole game is read: the weapons'
// section is read under the combat mode, hero and cut-scene flag of the game before it.
// No scene survives a load, so neither does the flag that one hid the weapon.
void CBronie::RedrawAfterLoad() {
    const int slot = m_iSlotAfterLoad;
    // Cleared before selecting, so the redraw is tried once, even if SelectWeaponSlot refuses it.
    m_iSlotAfterLoad = NO_SAVED_ID;
    if (!CutScene.IsRunning()) m_bHiddenForCutscene = 0;
    m_fDrawDirection = 0.0f; // a change saved half-way has lost its pending weapon
    SelectWeaponSlot(slot);
}

void CBronie::EndTaserBeam() {
    m_bTaserOn = 0;
    m_dwTaserVertices = 0;
}

// Raising the aim needs a ready weapon and no knife in use. Lowering is possible in more states: a
// partly raised aim passes the first two checks, so it can be dropped after a shot, but not during
// a reload, change, strike or grenade throw.
void CBronie::ToggleZoom() {
    if (!m_pActBron) return;
    if (m_dwWeaponState != WEAPON_READY && m_fZoomBlend == 0.0f) return;
    if (m_dwKnifeState != KNIFE_NONE && m_fZoomBlend == 0.0f) return;
    switch (m_dwWeaponState) {
    case WEAPON_RELOADING:
    case WEAPON_CHANGING:
    case WEAPON_STRIKE:
    case WEAPON_GRENADE_LOWER:
    case WEAPON_GRENADE_HOLD:
    case WEAPON_GRENADE_THROW:
    case WEAPON_GRENADE_RECOVER: return;
    default: break;
    }
    const dsc* d = m_pActBron->pDsc;
    // Blocks only raising a sniper scope on a wide screen; one already up can still be lowered.
    if (d && d->Snajper_Celownik && !m_bZoom && WideScreen()) return;
    m_bZoom = !m_bZoom;
    if (m_bZoom && m_fZoomBlend == 0.0f && d) PlayWeaponAnim(d->Anim_Aim, false, 1.0f);
}

// Empties the hands at once, without the animated change that SelectWeaponSlot starts. The weapon
// stays in its slot.
void CBronie::PutAwayWeapon() {
    NoteCall("CBronie::PutAwayWeapon");
    if (!m_pActBron) return;
    EndTaserBeam(); // no beam outlives the gun that fired it
    DeleteLights();
    if (m_bZoom) RestoreFieldOfView(true);
    HideModel(m_pActBron->hHeldObject);
    m_fZoomBlend = 0.0f;
    m_pActBron = nullptr;
    m_fDrawProgress = 0.0f;
    m_bZoom = 0;
    m_dwWeaponState = WEAPON_READY;
}

void CBronie::PlayIdleAnim() {
    NoteCall("CBronie::PlayIdleAnim");
    if (!m_pActBron) return;
    m_dwWeaponState = WEAPON_READY;
    if (m_pActBron->pDsc) PlayWeaponAnim(m_pActBron->pDsc->Anim_Idle, true, 1.0f);
}

// The weapon stays in hand but hidden, and the flag makes UpdateFire and SelectWeaponSlot refuse.
// Clearing m_bLightOn has Update remove the lights on its next run.
void CBronie::HideForCutscene() {
    if (!m_pActBron) return;
    m_bHiddenForCutscene = 1;
    HideModel(m_pActBron->hHeldObject);
    m_bLightOn = 0;
}

// The flag ends with the scene also when the weapon was put away meanwhile; it would
// otherwise keep firing and selection refused until the next world.
void CBronie::ShowAfterCutscene() {
    if (!m_bHiddenForCutscene) return;
    m_bHiddenForCutscene = 0;
    if (m_pActBron) EEngine::SetObjectFlags(m_pActBron->hHeldObject, FLAGS_HELD_SHOWN, ~0u);
}

// --- Ammunition and pick-ups ---

void CBronie::FullAmmo() {
    for (int i = 0; i < WEAPON_SLOTS; ++i)
        if (const strItem* w = m_pActiveSlots[i]; w && w->pDsc) Reserve(w) = w->pDsc->Max_Ammo_Carried;
}

// Grenades go by their own count. Otherwise an empty slot accepts the weapon, and a different gun
// is accepted because PickUpAmmo swaps it in. The same gun is wanted only while its reserve is
// below the maximum. A melee weapon is refused when the slot is taken.
bool CBronie::CanPickUp(const strItem* item) const {
    NoteCall("CBronie::CanPickUp");
    if (!item || !item->bUsed || !item->pDsc || !item->pDsc->Weapon) return false;
    const dsc* d = item->pDsc;
    if (d->Grenade) return m_dwGrenades < MAX_GRENADES;
    const strItem* held = m_pActiveSlots[SlotOf(item)];
    if (!held) return true;
    if (item->bMelee) return false;
    if (held->dwUniqueId != item->dwUniqueId) return true;
    return m_pActiveAmmo[held->dwUniqueId % MAX_ROZNYCH_BRONI] < d->Max_Ammo_Carried;
}

// Puts the weapon into the world at the player's position but leaves the slot pointer, which the
// caller must clear.
void CBronie::DropWeaponAtHero(strItem* weapon) {
    if (weapon == m_pActBron) PutAwayWeapon();
    weapon->dwHolder = HOLDER_WORLD;
    EEngine::SetObjectFlags(weapon->hDropObject, FLAGS_DROPPED, ~0u);
    EEngine::SetObjectFlag2(weapon->hDropObject, FLAG2_DROPPED, ~0u);
    EEngine::SetObjectPosition(weapon->hDropObject, &Player.m_vPos, false);
    ItemMgr.StartDropPhysics(weapon);
}

// Returns true when the item was used up as grenades or ammunition. False does not mean that
// nothing was taken: it is also the result when the item itself becomes the carried weapon and so
// must go on existing.
bool CBronie::PickUpAmmo(strItem* item) {
    NoteCall("CBronie::PickUpAmmo");
    if (!item || !item->bUsed || !item->pDsc || !item->pDsc->Weapon) return false;
    const dsc* d = item->pDsc;
    if (MainGame.dwLevelFrameCounter > PICKUP_SOUND_FRAME) SoundMgr.PlaySound2D(kPickupSound, 1.0f, 0.0f);
    HideModel(item->hDropObject);
    HideModel(item->hHeldObject);
    if (d->Grenade) {
        if (m_dwGrenades >= MAX_GRENADES) return false;
        ++m_dwGrenades;
        return true;
    }
    const int slot = SlotOf(item);
    Panel.ShowPickup(slot);
    if (g_PlayerState.m_bHero == 1 && m_pActiveAmmo[HERO1_BONUS_ID] < HERO1_BONUS_CAP)
        m_pActiveAmmo[HERO1_BONUS_ID] += HERO1_BONUS_ROUNDS;
    strItem* held = m_pActiveSlots[slot];
    if (held && held->dwUniqueId != item->dwUniqueId) {
        DropWeaponAtHero(held);
        m_pActiveSlots[slot] = held = nullptr;
    }
    DWORD& reserve = m_pActiveAmmo[item->dwUniqueId % MAX_ROZNYCH_BRONI];
    if (held) {
        if (held->bMelee) return false;
        // A weapon in hand or with rounds left gets the magazine into its reserve. An empty one
        // that is holstered is loaded directly: with Ammo 30 and a reserve of 10, the sum of 40
        // becomes 30 loaded and 10 in reserve.
        if (held == m_pActBron || held->dwRounds > 0) {
            if (reserve >= d->Max_Ammo_Carried) return false;
            reserve += d->Ammo;
        } else {
            reserve += d->Ammo;
            const DWORD n = std::min(d->Ammo, reserve);
            held->dwRounds = n;
            reserve -= n;
        }
        // The limit is applied after loading, so rounds moved into the magazine do not count
        // towards it.
        reserve = std::min(reserve, d->Max_Ammo_Carried);
        return true;
    }
    m_pActiveSlots[slot] = item;
    item->dwRounds = d->Ammo;
    // Needs the slot filled above. Selection may refuse, outside combat mode for instance, and the
    // weapon is then carried without being drawn.
    SelectWeaponSlot(slot);
    item->fDisappearTime = 0.0f;
    item->dwHolder = HOLDER_HERO;
    if (item->szPickUpAction[0]) EEngine::RunActionOn(item->szPickUpAction, true);
    return false;
}

// Positions belong to this one item, while the rotations go into its descriptor and so affect
// other items that use the same one.
void CBronie::SetHandTweak(EWeaponTweak tweak, float value) {
    strItem* w = m_pActBron;
    if (!w) return;
    dsc* d = w->pDsc;
    switch (tweak) {
    case EWeaponTweak::X: w->vCarriedPos.x = value; break;
    case EWeaponTweak::Y: w->vCarriedPos.y = value; break;
    case EWeaponTweak::Z: w->vCarriedPos.z = value; break;
    case EWeaponTweak::AX: w->vAimPos.x = value; break;
    case EWeaponTweak::AY: w->vAimPos.y = value; break;
    case EWeaponTweak::AZ: w->vAimPos.z = value; break;
    case EWeaponTweak::RX: if (d) d->rotateX = value; break;
    case EWeaponTweak::RAX: if (d) d->rotateX_aim = value; break;
    case EWeaponTweak::RY: if (d) d->rotateY = value; break;
    case EWeaponTweak::RAY: if (d) d->rotateY_aim = value; break;
    }
}

// --- Backups across worlds ---

void CBronie::BackupWeapons() {
    m_dwBackupActiveSlot = m_pActBron ? DWORD(SlotOf(m_pActBron)) : NO_WEAPON_SLOT;
    for (int hero : {1, 0}) {
        strWeaponBackup* backups = hero == 1 ? m_BackupHero1 : m_BackupHero0;
        strItem** slots = SlotsOfHero(hero);
        for (int i = 0; i < WEAPON_SLOTS; ++i) {
            const strItem* w = slots[i];
            if (!w || !w->pDsc) continue;
            backups[i] = strWeaponBackup{};
            backups[i].bPresent = 1;
            // Saved by descriptor name, since the item pointers are given up when the world is
            // left; RestoreWeapons makes new items from the names.
            CopyStr(backups[i].szName, sizeof backups[i].szName, w->pDsc->szName);
            backups[i].dwRounds = w->dwRounds;
        }
    }
    std::copy(std::begin(m_dwAmmoHero1), std::end(m_dwAmmoHero1), m_dwAmmoBackupHero1);
    std::copy(std::begin(m_dwAmmoHero0), std::end(m_dwAmmoHero0), m_dwAmmoBackupHero0);
}

// A weapon of the hero not in play, put straight into his slot: taking it as the active
// hero would be refused (hero 0 takes only tasers) or draw it in the active hero's hands.
// Once there, a second restore in the same world leaves it be.
void CBronie::GiveToOtherHero(const char* name) {
    dsc* d = ItemMgr.FindDsc(name);
    if (!d) {
        Console.Print2("No dsc found for ", name);
        return;
    }
    const strItem* held = m_pActiveSlots[std::min<DWORD>(d->Category, WEAPON_SLOTS - 1)];
    if (held && held->pDsc == d) return;
    // The item has to be added at some position, so it is put far from the origin, and its drop
    // model is then hidden.
    const D3DXVECTOR3 away(1e8f, 1e8f, 1e8f);
    const ERotation identity;
    strItem* item = ItemMgr.AddWorldItem(d, &away, &identity);
    if (!item) return;
    HideModel(item->hDropObject);
    item->dwHolder = HOLDER_HERO;
    // m_pActiveSlots must already point at the other hero's slots, which RestoreWeapons arranges
    // before calling.
    m_pActiveSlots[SlotOf(item)] = item;
    ItemMgr.CreateHeldModel(item); // made hidden
}

// Runs twice per world, from OnEnterWorld and from the first Update. The reserves are copied, not
// added, so the second run does not double them.
void CBronie::RestoreWeapons() {
    if (SaveMgr.bLoading) return;
    // A script with bClearWeapons wipes the backups as well as the current reserves, so the old
    // weapons do not return in a later world either.
    if (const strai* script = GameAI.GetActiveScript(); script && script->bClearWeapons) {
        for (strWeaponBackup* backups : {m_BackupHero1, m_BackupHero0})
            std::fill(backups, backups + WEAPON_SLOTS, strWeaponBackup{});
        std::fill(std::begin(m_dwAmmoBackupHero1), std::end(m_dwAmmoBackupHero1), 0u);
        std::fill(std::begin(m_dwAmmoBackupHero0), std::end(m_dwAmmoBackupHero0), 0u);
        SwitchCharacterTo();
        std::fill(std::begin(m_dwAmmoHero1), std::end(m_dwAmmoHero1), 0u);
        std::fill(std::begin(m_dwAmmoHero0), std::end(m_dwAmmoHero0), 0u);
        return;
    }
    bool carried = false;
    for (int hero : {1, 0}) {
        const strWeaponBackup* backups = hero == 1 ? m_BackupHero1 : m_BackupHero0;
        // The active pointers are turned to each hero in turn so that the calls below fill the
        // right slots. SwitchCharacterTo after the loop must turn them back to the hero in play.
        m_pActiveSlots = SlotsOfHero(hero);
        m_pActiveAmmo = AmmoOfHero(hero);
        for (int i = 0; i < WEAPON_SLOTS; ++i) {
            if (!backups[i].bPresent) continue;
            carried = true;
            if (hero == g_PlayerState.m_bHero)
                ItemMgr.SpawnItem(backups[i].szName, 1);
            else
                GiveToOtherHero(backups[i].szName);
            // Set after the weapon is in its slot, replacing whatever count it received when it
            // was created or taken.
            if (strItem* w = m_pActiveSlots[i]) w->dwRounds = backups[i].dwRounds;
        }
    }
    SwitchCharacterTo();
    // Nothing carried over from another world: the reserves the item manager set for
    // this world's weapons stay.
    if (!carried) return;
    // Comes last, so it overrides changes made to the reserves while the weapons were being handed
    // out.
    std::copy(std::begin(m_dwAmmoBackupHero1), std::end(m_dwAmmoBackupHero1), m_dwAmmoHero1);
    std::copy(std::begin(m_dwAmmoBackupHero0), std::end(m_dwAmmoBackupHero0), m_dwAmmoHero0);
}
