/*
 * Runs the hero through a world. OnEnterWorld resets his per-level state, makes his bodies and
 * stands him at the start point; OnExitWorld removes them. Update is the frame step: it advances
 * timers, gives way to scripted cameras, the menu and cutscenes, then goes to UpdateAlive or
 * UpdateDead. UpdateAlive picks one mode for the frame, and normal play leads from detection
 * through input, movement and physics to the camera. Health and the dead and game-over marks live
 * in g_PlayerState, which decides between the two paths and is reset by RestartWorld.
 */
#include "player/Player.h"

#include <algorithm>
#include <cmath>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "physics/PlayerSlide.h"
#include "player/Bronie.h"
#include "player/OBE.h"
#include "player/Stick.h"

constinit PlayerState g_PlayerState;
CPlayer Player;

namespace {

constexpr DWORD kBodyFlags = 0x800;
constexpr DWORD kBodyFlag2 = 0x18000040;
constexpr DWORD kHeroCategory = 128;
const D3DXVECTOR3 kAway(-9999.0f, -9999.0f, -9999.0f);

HOBJECT CreateBody(const char* file) {
    HOBJECT body = Engine.AddMeshObject(OT_MESH, file, kBodyFlags, kBodyFlag2, &kAway, nullptr);
    // 128 in the third flags marks a body as the hero's; the kill camera looks for it in a
    // character's target.
    if (body) EEngine::SetObjectFlag3(body, kHeroCategory, ~0u);
    return body;
}

void Trace(const char* line) {
    Console.Trace(line);
}

} // namespace

// While one of these is set, Update stops after its timers, so the hero's input and movement steps
// do not run.
bool ScriptedCameraDrives() {
    return Engine.bScriptedCamera || Engine.hForceLookFrom || Camera.bMoveTo || Camera.bLookFrom;
}

bool CinematicBarsOn() {
    return Panel.WideScreen || Panel.bPanoramicScreen;
}

CPlayer::CPlayer() = default;

// --- Lifecycle ---

void CPlayer::OnEnterWorld() {
    if (!Engine.szCurrentWorld[0]) return; // left the world for none
    m_fSpare = 0.0f;
    m_fDeadTime = 0.0f;
    m_vVelocity = D3DXVECTOR3(0, 0, 0);
    m_bBezierWalk = m_bBezierRun = 0;
    m_bJumping = m_bMoveKey = 0;
    m_fJumpSoundTime = 0.0f;
    m_bCrouching = 0;
    m_fEyeHeight = 0.0f;
    m_dwForcedCrouch = 0;
    m_fHeartbeatTime = 0.0f;
    m_bCrouchToggle = 0;
    m_fLadderStepTime = 0.0f;
    m_bCrouchKey = 0;
    m_pLadderSlideSound = nullptr;
    m_fFootstepTime = 0.0f;
    g_PlayerState.m_fAimEnergy = 1.0f;
    // These timers count up in Update, so starting above 0 keeps a new level from looking as if he
    // had just been hit.
    m_fTimeSinceHit = 1.0f;
    m_fTimeSinceExplosion = 5.0f;

    LoadHeroMeshes();
    PlaceAtStart();
    m_fClimbPhase = 0.0f;
    m_bOnLadder = 0;
    m_bFirstUpdateDone = 0;

    g_PlayerState.m_fLevelTime = 0.0f;
    g_PlayerState.m_dwShotsLevel = g_PlayerState.m_dwHitsLevel = 0;
    g_PlayerState.m_dwGunKillsLevel = g_PlayerState.m_dwKillsLevel = g_PlayerState.m_dwHeadHitsLevel = 0;
    m_fStamina = 1.0f;
    Stick.OnEnterWorld();
    m_bMovementRadius = 0;
    CreateMarkerAndLaserDot();
    if (!SaveMgr.bLoading) SetCombatMode(false);
    m_hCountdownTarget = nullptr;
    m_fMouseInertia = 0.0f;
    m_bCrouchToggle = 0;
    m_bCountdown = 0;
}

// Both bodies are kept for the whole level and m_hHero points at the one in use. Only the standing
// one is named hero, so that name does not lead to the crouched one, which starts out flagged
// dead.
void CPlayer::LoadHeroMeshes() {
    m_hHeroStanding = CreateBody("prefabs\\special\\hero.x");
    m_hHeroCrouched = CreateBody("prefabs\\special\\hero_kuca.x");
    m_bCrouching = 0;
    m_hHero = m_hHeroStanding;
    if (m_hHeroStanding) {
        EEngine::SetObjectName(m_hHeroStanding, "hero");
        EEngine::SetObjectFlags(m_hHeroStanding, EMovePlayerSlide::FLAG_COLLIDES, EMovePlayerSlide::FLAG_COLLIDES);
    }
    if (m_hHeroCrouched) {
        EEngine::SetObjectName(m_hHeroCrouched, "___zz");
        EEngine::SetObjectFlags(m_hHeroCrouched, OBJECT_FLAG_DEAD, ~0u);
        EEngine::SetObjectFlag2(m_hHeroCrouched, 0x38001040, ~0u);
    }
}

void CPlayer::CreateMarkerAndLaserDot() {
    const D3DXVECTOR3 below(0.0f, 0.0f, -100000000.0f);
    m_hVisibilityTestMarker =
        Engine.AddMeshObject(OT_MESH, "prefabs\\special\\marker.x", 0, 0x18000000, &below, nullptr);
    if (m_hVisibilityTestMarker) EEngine::SetObjectName(m_hVisibilityTestMarker, "m_hVisibilityTestMarker");
    m_hLaserDot = Engine.AddMeshObject(OT_SPRITE, "spr_pylek_lasera.tga", 1, 1, &kAway, nullptr);
}

void CPlayer::PlaceAtStart() {
    HOBJECT start = Engine.FindObject("game_start_point", false);
    if (!start) {
        Console.Print("No game_start_point in this world: the hero stays where he was made");
        return;
    }
    if (Stick.m_bOn) Stick.Off();
    m_vPos = start->vPos;
    PlaceBody(m_vPos);
    m_vVelocity = D3DXVECTOR3(0, 0, 0);
    m_hFloorObject = nullptr;
    // Cancels a fall in progress, so that the change of height is not taken for one.
    m_fFallStartY = NO_FALL;
    PhysicsUpdate();
    D3DXVECTOR3 facing = start->Rotation.vForward;
    facing.y = 0.0f;
    float yaw = 0.0f;
    if (D3DXVec3Length(&facing) > 0.0f) {
        D3DXVec3Normalize(&facing, &facing);
        // acos gives the angle from the +z axis as 0 to pi, and the sign of x picks the side:
        // facing (1, 0, 0) gives 1.571, (-1, 0, 0) gives -1.571. The clamp keeps a rounding result
        // just above 1 from turning into NaN. A start point facing straight up or down leaves yaw
        // at 0.
        yaw = std::acos(std::clamp(facing.z, -1.0f, 1.0f));
        if (facing.x < 0.0f) yaw = -yaw;
    }
    // Both mouse states get the angle, or going back to the saved one would turn the view away
    // again.
    Mouse.m_State.dYaw = Mouse.m_SavedState.dYaw = yaw;
    Mouse.m_State.dPitch = Mouse.m_SavedState.dPitch = 0.0;
    g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth;
    m_bOnLadder = 0;
    AdjustCamera();
}

void CPlayer::OnExitWorld() {
    Stick.Unload();
    PlayLadderSlide(false);
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Trace("CPlayer::OnExitWorld");
    DeleteWorldObjects();
    MovePlayerSlide.ResetFinder(1);
    Trace("exiting CPlayer::OnExitWorld");
}

void CPlayer::DeleteWorldObjects() {
    for (HOBJECT* h : {&m_hHeroStanding, &m_hHeroCrouched, &m_hVisibilityTestMarker, &m_hLaserDot}) {
        // An object no longer in use is not deleted again, but its handle is cleared all the same.
        if (*h && (*h)->bUsed) Engine.DeleteObject(*h);
        *h = nullptr;
    }
    m_hHero = m_hActionObject = m_hPickupObject = m_hFloorObject = nullptr;
    m_hStickMarker = m_hCountdownTarget = nullptr;
    m_bCountdown = 0;
}

void CPlayer::SwitchCharacterTo() {
    m_fStamina = 1.0f;
    m_bCrouchToggle = 0;
}

// Health and view direction stay as they are, unlike in PlaceAtStart. A null position does
// nothing.
void CPlayer::TeleportTo(const D3DXVECTOR3* position) {
    if (!position) return;
    if (g_Settings.Debug)
        Console.Printf("CPlayer::TeleportTo %f %f %f", double(position->x), double(position->y),
                       double(position->z));
    m_vPos = *position;
    PlaceBody(m_vPos);
    m_vVelocity = D3DXVECTOR3(0, 0, 0);
    m_bSnap = 1;
    m_fFallStartY = NO_FALL;
}

void CPlayer::RestartWorld() {
    g_PlayerState.m_bDead = g_PlayerState.m_bGameOver = 0;
    g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth;
    Engine.StartWorld(Engine.szCurrentWorld);
}

void CPlayer::SetCombatMode(bool on) {
    if (!on && Bronie.m_pActBron) Bronie.PutAwayWeapon();
    g_PlayerState.m_bCombatMode = on;
    if (!on) return;
    Bronie.SelectWeaponSlot(2);
    // After slot 2 come 1 and 0, until one gives an active or pending weapon. The timer and state
    // are cleared before each further try so that nothing left by the previous one carries over.
    for (int slot : {1, 0}) {
        if (Bronie.m_pActBron || Bronie.m_pPendingWeapon) return;
        Bronie.m_fActionTimer = 0.0f;
        Bronie.m_dwWeaponState = 0;
        Bronie.SelectWeaponSlot(slot);
    }
}

bool CPlayer::IsHeroObject(HOBJECT h) const {
    if (!h || !h->bUsed) return false;
    if (h == m_hHero || h == m_hHeroCrouched || h == m_hHeroStanding) return true;
    return Stick.m_bOn && h == Stick.m_hBody;
}

void CPlayer::PlaceBody(const D3DXVECTOR3& position) {
    if (m_hHero) EEngine::SetObjectPosition(m_hHero, &position, false);
}

// --- Countdown ---

void CPlayer::StartCountdown(HOBJECT action) {
    if (!action || !action->pActionParams) return;
    const EActionParams& a = *action->pActionParams;
    HOBJECT target = Engine.FindObject(a.szCountdownActionOnFinish, false);
    if (!target) {
        Console.Print3("Can't find Countdown target action object \"", a.szCountdownActionOnFinish, "\"");
        // An unknown target also cancels a countdown that was already running.
        ClearCountdown();
        return;
    }
    m_hCountdownTarget = target;
    m_bCountdown = 1;
    m_fCountdown = a.fCountdownTime;
}

void CPlayer::ClearCountdown() {
    m_hCountdownTarget = nullptr;
    m_fCountdown = 0.0f;
    m_bCountdown = 0;
}

void CPlayer::UpdateCountdown() {
    if (!m_bCountdown) return;
    if (!m_hCountdownTarget || !m_hCountdownTarget->bUsed) {
        ClearCountdown();
        return;
    }
    m_fCountdown -= Engine.fFrameTime;
    // The action runs as soon as less than 1 second is left: a countdown of 10 fires just after 9
    // seconds, while exactly 1.0 still waits.
    if (m_fCountdown >= 1.0f) return;
    HOBJECT target = m_hCountdownTarget;
    // Cleared before the action runs, with the handle copied first, so that a countdown started by
    // the action itself is not wiped.
    ClearCountdown();
    EEngine::RunObjectAction(target, false);
}

// --- The frame ---

void CPlayer::Update() {
    m_dFrameTime = Engine.fFrameTime;
    m_fFrameTime = Engine.fFrameTime;
    m_dTotalTime += m_dFrameTime;
    // The timers advance before the returns below, so they go on during scripted cameras and
    // cutscenes.
    for (float* t : {&m_fTimeSinceExplosion, &m_fTimeSinceHit, &m_fOuchTime, &m_fBreathTime, &m_fJumpSoundTime})
        *t += m_fFrameTime;
    UpdateSprintSway();
    if (ScriptedCameraDrives()) return;
    if (CmdMgr.IsCommandActive(11) && !Menu.m_bOn && !Engine.bStartWorldPending && !CutScene.IsRunning() &&
        !Engine.bStopCutsceneRequest) {
        Menu.On(0);
        return;
    }
    if (MainGame.dwLevelFrameCounter < FRAME_HERO || CutScene.IsRunning()) return;
    Trace("CPlayer::Update");
    m_vPrevPos = m_vPos;
    if (!m_bFirstUpdateDone) FirstUpdate();
    if (!m_bOnLadder) m_fClimbPhase = std::max(0.0f, m_fClimbPhase - m_fFrameTime);
    if (!g_PlayerState.m_bDead && !g_PlayerState.m_bGameOver && !Panel.bMissionFailed)
        UpdateAlive();
    else
        UpdateDead();
}

void CPlayer::FirstUpdate() {
    Trace("CPlayer::FirstUpdate");
    m_bFirstUpdateDone = 1;
    Trace("exiting FirstUpdate");
}

// The branches are in order of priority: a ladder wins over fly mode, fly mode over the kill
// camera, and that over Stick. The kill camera's time therefore stands still while a higher branch
// is taken. Health, box size and exposure are settled afterwards in each mode.
void CPlayer::UpdateAlive() {
    UpdateStamina();
    UpdateAimEnergy();
    UpdateExposure();
    if (m_bOnLadder) {
        UpdateOnLadder();
    } else {
        PlayLadderSlide(false);
        if (g_Settings.mucha) {
            FlyModeUpdate();
            FlyModeCamera();
            if (Stick.m_bOn) Stick.ReadGunSocket();
        } else if (OBE.bActive) {
            OBE.Update();
        } else if (Stick.m_bOn) {
            Stick.Update();
        } else {
            UpdateNormalPlay();
        }
    }
    Trace("Przed HandleHealth");
    HandleHealth(0.0f);
    // Half sizes: 59 makes a box 118 high, 24 one 48 high.
    m_vBoxHalfSize = m_bCrouching ? D3DXVECTOR3(16, 24, 16) : D3DXVECTOR3(16, 59, 16);
    m_fExposure = std::clamp(m_fExposure, 0.0f, 1.0f);
    Trace("exiting CPlayer::Update()");
}

void CPlayer::UpdateOnLadder() {
    Trace("Przed DrabinaHandleInput");
    // Input is read only in phase 0; in other phases DrabinaUpdate runs without it.
    if (m_iLadderPhase == 0)
        DrabinaHandleInput();
    else
        PlayLadderSlide(false);
    Trace("Przed DrabinaUpdate");
    DrabinaUpdate();
    Trace("Przed DrabinaAdjustCamera");
    DrabinaAdjustCamera();
}

void CPlayer::UpdateNormalPlay() {
    m_fLadderLowered = std::max(0.0f, m_fLadderLowered - 4.0f * m_fFrameTime);
    Trace("Przed UpdateActionDetection");
    UpdateActionDetection();
    Trace("Przed UpdatePickupDetection");
    UpdatePickupDetection();
    Trace("Przed UpdateStickDetection");
    UpdateStickDetection();
    if (m_bBezierWalk) {
        Trace("Przed BezierWalk");
        BezierWalk();
    } else {
        Trace("Przed HandleInput");
        // An open menu stops input and the camera step, but movement and physics go on.
        if (!Menu.m_bOn) HandleInput();
        Trace("Przed UpdateMovement");
        UpdateMovement();
    }
    Trace("Przed PhysicsUpdate");
    PhysicsUpdate();
    if (m_bCountdown) UpdateCountdown();
    // Comes after PhysicsUpdate so that, with a radius below 10, these values replace whatever it
    // left: the hero counts as standing still on the ground.
    if (m_bMovementRadius && m_fMovementRadius < 10.0f) {
        m_bRunning = m_bMoving = 0;
        m_bOnGround = 1;
    }
    Trace("Przed AdjustCamera");
    if (!Menu.m_bOn) AdjustCamera();
}

void CPlayer::UpdateDead() {
    // Command 19 is ignored until more than 2 seconds have passed; command 67 below has no such
    // delay.
    if (m_fDeadTime > 2.0f && CmdMgr.IsCommandActive(19)) {
        SaveMgr.LoadLastCheckpoint();
        return;
    }
    const bool checkpoint = CmdMgr.IsCommandActive(67);
    // Only the frame in which the command turns on counts, so holding it does not load again each
    // frame.
    const bool fresh = checkpoint && !m_bCheckpointKey;
    m_bCheckpointKey = checkpoint;
    if (fresh) {
        SaveMgr.LoadLastCheckpoint();
        return;
    }
    Trace("Przed UpdateDeath");
    // Game over or a failed mission without a death gets here too: then only the time that command
    // 19 waits for runs on, and neither the death camera nor UpdateDeath is called.
    if (!g_PlayerState.m_bDead) {
        m_fDeadTime += m_fFrameTime;
        return;
    }
    if (Stick.m_bOn) Stick.DeathCamera();
    UpdateDeath();
}
