// The hero's body in normal play: the keys, walking, running, crouching, jumping,
// gravity and landing, the slide step, the floor under the hero, footsteps, stamina,
// the movement radius, bezier walks and free flight.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Helpers.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/BezierMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/SegmentQuery.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "physics/PlayerSlide.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"
#include "render/TextureRecord.h"

namespace {

// Multiplied by speed and frame time, this overshoots in a single frame; UpdateMovement then cuts
// the result to m_fMaxSpeed, so the hero reaches full speed almost at once. The far smaller air
// value gives limited steering.
constexpr float kAccelGround = 9000.0f;
constexpr float kAccelAir = 32.0f;
// The longest move per frame on each axis. Velocity 1200 in a frame of 0.02 seconds asks for 24
// units and gets 16, which keeps a fast hero from skipping through thin geometry.
constexpr float kStepClampXZ = 16.0f;
constexpr float kStepClampY = 18.0f;
constexpr float kSlipSpeed = -64.0f; // on ground that the slide does not hold
constexpr DWORD kFrameGravity = 100;
// Landings up to this world frame are ignored, so settling onto the floor after the level starts
// costs no health.
constexpr DWORD kFrameLanding = 200;
constexpr DWORD kFrameSnap = 302;

// A fresh press: true once per press, the latch remembers the key.
bool FreshPress(bool down, BYTE* latch) {
    const bool fresh = down && !*latch;
    *latch = down;
    return fresh;
}

bool Active(int command, int offset = 0) {
    return CmdMgr.IsCommandActive(command, offset);
}

float HorizontalLength(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

bool IsModel(HOBJECT h) {
    return h && (h->dwType == OT_MESH || h->dwType == OT_SKINMESH);
}

} // namespace

// --- Input ---

void CPlayer::HandleInput() {
    if (ScriptedCameraDrives() || !g_Settings.bGameInProgress || !Engine.bWorldLoaded ||
        MainGame.dwLevelFrameCounter < FRAME_HERO || CutScene.IsRunning())
        return;
    // Loading and saving come before the other keys and return, so nothing else pressed in this
    // frame acts on a world just loaded or saved.
    if (FreshPress(Active(67), &m_bCheckpointKey)) {
        SaveMgr.LoadLastCheckpoint();
        return;
    }
    // F5 saves wherever the hero stands, not only on a ladder.
    if (FreshPress(Active(66), &m_bQuickSaveKey)) {
        SaveMgr.QuickSave();
        return;
    }
    HandleInputKeys();
}

// Writes the walking speed, or the running speed when sprinting is possible, and sets m_bRunning
// just in that case; the caller has to clear the flag first. The weapon's slow_down is taken off
// running, not off walking.
bool CPlayer::ChooseSpeed(float* speed) {
    const bool hero0 = g_PlayerState.m_bHero == 0;
    // Combat mode changes the running speed of the other hero but not of hero 0.
    float run = (!hero0 && g_PlayerState.m_bCombatMode) ? RUN_SPEED_COMBAT : RUN_SPEED;
    if (const strItem* weapon = Bronie.m_pActBron; weapon && weapon->pDsc) run -= weapon->pDsc->slow_down;
    *speed = WALK_SPEED;
    const bool running = Active(1) && m_bOnGround && !m_bExhausted && g_PlayerState.m_bSprintAllowed;
    if (running) {
        m_bRunning = 1;
        *speed = run;
    }
    return running;
}

void CPlayer::HandleDeveloperKeys() {
    if (g_Settings.vorplinkad) {
        if (FreshPress(Active(68), &m_bDevKey1)) {
            // One key freezes the models and the effects together.
            g_Settings.UpdateModels = !g_Settings.UpdateModels;
            g_Settings.bUpdateFX = g_Settings.UpdateModels;
        }
        if (FreshPress(Active(69), &m_bDevKey2)) g_Settings.DebugPerformance = !g_Settings.DebugPerformance;
        if (FreshPress(Active(37), &m_bDevKey3)) g_Settings.DebugCharacters = !g_Settings.DebugCharacters;
    }
    // These two have no latch here and are passed on during every frame the key is down, whatever
    // the developer setting.
    if (Active(70)) Objective.OnHintKey();
    if (Active(71)) Objective.OnObjectiveKey();
}

// Turns the keys into this frame's intentions: weapon, stance, jump and velocity. The position is
// not integrated here; UpdateMovement shapes the velocity and PhysicsUpdate applies it.
void CPlayer::HandleInputKeys() {
    if (Panel.fFlashWhite > 0.5f) return;
    const float crouchSpeed = g_PlayerState.m_bHero == 0 ? CROUCH_SPEED_HERO0 : CROUCH_SPEED;
    // The movement flags are rebuilt from nothing each time, so releasing a key needs no code of
    // its own.
    m_bRunning = m_bMoving = m_bMovingBack = m_bStrafeLeft = m_bStrafeRight = 0;
    // Sampled once for stance, jump and movement. In the frame of a jump the keys therefore still
    // accelerate at the ground rate.
    const bool g = m_bOnGround;
    HandleDeveloperKeys();
    float speed;
    ChooseSpeed(&speed);
    // A weapon that cannot aim (no_aim, or no aimed position) ignores the aim key.
    if (FreshPress(Active(14), &m_bZoomKey) && Bronie.m_pActBron && Bronie.m_pActBron->bAim) Bronie.ToggleZoom();
    // Has to follow ChooseSpeed, which may just have chosen running.
    if (Bronie.m_bZoom) {
        m_bRunning = 0;
        speed = WALK_SPEED;
    }
    // The lowest held slot wins. One latch serves all ten keys, so a second slot key pressed
    // before the first is let go selects nothing.
    int slot = -1;
    for (int i = 0; i < 10 && slot < 0; ++i)
        if (Active(15, i)) slot = i;
    if (FreshPress(slot >= 0, &m_bSlotKey)) Bronie.SelectWeaponSlot(slot);
    if (Active(23)) Bronie.SelectNextWeapon();
    if (Active(24)) Bronie.SelectPrevWeapon();
    // UpdateFire runs during every frame the trigger is held; the flag records that it was let go,
    // which lets Bronie tell a new pull from a held one.
    if (!Active(19))
        Bronie.m_bTriggerReleased = 1;
    else
        Bronie.UpdateFire();
    if (Active(17) && !Stick.m_bOn) Bronie.StartKnife();
    if (Active(16)) Bronie.HoldGrenade();
    if (Active(25)) Bronie.Reload();

    // Command 35 toggles the crouch and 34 holds it. Jumping, or running in some direction,
    // cancels the toggle but not the held key.
    if (FreshPress(Active(35), &m_bCrouchKey)) m_bCrouchToggle = !m_bCrouchToggle;
    if (Active(8)) m_bCrouchToggle = 0;
    if (m_bRunning && (Active(3) || Active(4) || Active(5) || Active(6))) m_bCrouchToggle = 0;
    const bool want = (Active(34) || m_bCrouchToggle) && !m_bMovementRadius;
    // In the air the stance does not change; a hero who left the ground crouched just keeps the
    // crouching speed.
    if (!g) {
        if (m_bCrouching) {
            m_bRunning = 0;
            speed = crouchSpeed;
        }
    } else {
        if ((want && !m_bCrouching) || m_dwForcedCrouch) SetCrouch(true);
        // Without the headroom test a hero letting go of crouch under a low ceiling would grow
        // into it; he stays down until CanStandUp agrees.
        if (want || (m_bCrouching && !CanStandUp())) {
            m_bRunning = 0;
            speed = crouchSpeed;
        } else if (m_bCrouching) {
            SetCrouch(false);
        }
    }
    m_fMaxSpeed = speed;

    // The m_bJumpKey latch is set by a jump that really happens, so holding the key does not
    // repeat it, but a key pressed in the air and kept down jumps on landing.
    if (Active(8) && m_fStamina > 0.1f && g_PlayerState.m_bJumpAllowed && g && !m_bJumping &&
        MovePlayerSlide.IsOnGround() && !m_bJumpKey) {
        m_bJumpKey = 1;
        m_fExposure += m_bCrouching ? 0.2f : 0.3f;
        // A jump needs just over 0.1 stamina yet costs 0.2, so from 0.15 it goes to -0.05;
        // UpdateStamina brings that back to 0.
        m_fStamina -= 0.2f;
        m_vVelocity.y = g_PlayerState.m_bHighJump ? HIGH_JUMP_SPEED : JUMP_SPEED;
        // A placeholder: UpdateMovement writes a real height when the hero leaves the ground and
        // again at the top of the jump.
        m_fFallStartY = NO_FALL;
        // m_bOnGround is true if any of the last three contacts was; old ones left here would keep
        // the hero grounded for further frames after take-off.
        m_bGroundContact[0] = m_bGroundContact[1] = m_bGroundContact[2] = 0;
        // Marks the frame as one with input, so UpdateMovement does not brake the horizontal speed
        // at take-off.
        m_bMoveKey = 1;
        m_bJumping = 1;
        m_bCrouchToggle = 0;
        if (m_fJumpSoundTime > 0.2f) {
            SoundMgr.PlaySound2D("sounds\\hero\\skok.wav", 1.0f, 0.0f);
            PlayJumpVoice();
            m_fJumpSoundTime = 0.0f;
        }
    }
    if (!Active(8)) m_bJumpKey = 0;

    ReadMovementKeys(speed, g);
    if (UseKeys()) return; // the hero went into cover: the rest of the input is the cover's
    if (FreshPress(Active(9), &m_bLightKey)) Bronie.ToggleWeaponLight();
    // Counts in input frames, and not in the frame where the hero enters cover, since that returns
    // above.
    if (m_dwForcedCrouch) --m_dwForcedCrouch;
    // In so tight a circle the hero hardly moves, so the flags are cleared to stop footsteps and
    // stamina use.
    if (m_bMovementRadius && m_fMovementRadius < 10.0f) m_bRunning = m_bMoving = 0;
}

// Adds the held directions to the velocity. Opposite keys cancel out, and a diagonal is no faster
// on the ground because UpdateMovement limits the total length.
void CPlayer::ReadMovementKeys(float speed, bool onGround) {
    D3DXVECTOR3 forward, right;
    Camera.GetDirection(&forward);
    Camera.GetRight(&right);
    // Flattened and normalised so that looking up or down does not slow the walk. Looking straight
    // up or down leaves no direction, and normalising is skipped.
    forward.y = 0.0f;
    if (D3DXVec3Length(&forward) > 0.0f) D3DXVec3Normalize(&forward, &forward);
    const float step = speed * m_fFrameTime * (onGround ? kAccelGround : kAccelAir);
    struct Key {
        int command;
        D3DXVECTOR3 direction;
        BYTE* flag;
    };
    const Key keys[] = {{3, forward, nullptr},
                        {4, -forward, &m_bMovingBack},
                        {5, -right, &m_bStrafeLeft},
                        {6, right, &m_bStrafeRight}};
    for (const Key& key : keys) {
        if (!Active(key.command)) continue;
        m_vVelocity += key.direction * step;
        m_bMoveKey = 1;
        // In the air the velocity still changes, but the flags stay clear, so no footsteps sound
        // and no running stamina is spent.
        if (!onGround) continue;
        m_bMoving = 1;
        if (key.flag) *key.flag = 1;
    }
}

// One key with two latches: the first runs the nearby action and the pickup, the second enters
// cover. A single press can do all three. Returns true when the hero went into cover.
bool CPlayer::UseKeys() {
    const bool use = Active(18);
    if (FreshPress(use, &m_bUseKey)) {
        if (m_hActionObject) EngineObject.RunActionIfValid(m_hActionObject, true);
        if (m_hPickupObject) ItemMgr.PickUp(m_hPickupObject);
    }
    // The latch is updated before the marker is tested, so a key already held when the hero
    // reaches a marker does not pull him into cover.
    if (!FreshPress(use, &m_bStickKey) || !m_hStickMarker) return false;
    Stick.On(m_hStickMarker);
    return true;
}

// The hero has two bodies, standing and crouched, and this swaps which one is in play. All three
// handles must exist, or nothing happens.
void CPlayer::SetCrouch(bool crouch) {
    if (!m_hHero || !m_hHeroStanding || !m_hHeroCrouched) return;
    // Read before the swap, while m_hHero is still the body being left.
    D3DXVECTOR3 p = m_hHero->vPos;
    HOBJECT leaving = crouch ? m_hHeroStanding : m_hHeroCrouched;
    EEngine::SetObjectFlags(leaving, OBJECT_FLAG_DEAD, ~0u);
    EEngine::SetObjectFlag2(leaving, 0x38001040, ~0u);
    MakeActiveBody(crouch);
    if (!crouch) p.y += 4.0f;
    PlaceBody(p);
    m_vVelocity.y += crouch ? 8.0f : -8.0f;
    m_vPos = p;
    m_bSnap = 1;
    m_bMoving = 1;
    // MakeActiveBody has just given the new body its collision flag; in cover the Stick body takes
    // its place, so the flag is overridden again.
    if (Stick.m_bOn) EEngine::SetObjectFlags(m_hHero, OBJECT_FLAG_DEAD, OBJECT_FLAG_DEAD);
}

// Keeps m_hHero, m_bCrouching and the object names in step. The name "hero" moves to the active
// body and the other gets a different one, so a search by name finds the right object.
void CPlayer::MakeActiveBody(bool crouched) {
    m_hHero = crouched ? m_hHeroCrouched : m_hHeroStanding;
    HOBJECT other = crouched ? m_hHeroStanding : m_hHeroCrouched;
    m_bCrouching = crouched;
    if (m_hHero) {
        EEngine::SetObjectName(m_hHero, "hero");
        EEngine::SetObjectFlags(m_hHero, EMovePlayerSlide::FLAG_COLLIDES, ~0u);
    }
    if (other) EEngine::SetObjectName(other, "___zz");
}

// Tries the standing body 38 units above m_vPos, since the crouched hero's position lies lower. A
// hero already upright passes without a test.
bool CPlayer::CanStandUp() {
    if (!m_bCrouching) return true;
    const D3DXVECTOR3 up = m_vPos + D3DXVECTOR3(0.0f, 38.0f, 0.0f);
    return MovePlayerSlide.IsPositionFree(m_hHeroStanding, &up);
}

// --- Movement ---

void CPlayer::UpdateMovement() {
    const bool g = m_bOnGround;
    const float y = m_hHero ? m_hHero->vPos.y : m_vPos.y;
    // Landing and leaving the ground are found by comparing with the last frame, so both tests
    // must come before m_bWasOnGround is renewed.
    if (!m_bWasOnGround && g && MainGame.dwLevelFrameCounter > kFrameLanding) Land(y);
    // Running is heard by characters in proportion to exposure: at 0.5 the values passed are 64
    // and 120.
    if (g && m_bMoving && m_bRunning) {
        const float e = m_fExposure;
        PostacMgr.AddAlarmEvent(&m_vPos, 128.0f * e, 240.0f * e, 0, 240.0f * e, 1, 1, 0);
    }
    if (m_bWasOnGround && !g) m_fFallStartY = y;
    m_bWasOnGround = g;

    if (MainGame.dwLevelFrameCounter > kFrameGravity) {
        m_vVelocity.y -= GRAVITY * m_fFrameTime;
        // On the ground gravity must not pile up, or stepping off a ledge would start at full
        // falling speed. Where the slide does not hold the hero he gets kSlipSpeed and slips down.
        if (g && m_vVelocity.y < 0.0f) m_vVelocity.y = MovePlayerSlide.IsOnGround() ? 0.0f : kSlipSpeed;
        m_vVelocity.y = std::max(m_vVelocity.y, -MAX_FALL_SPEED);
    }
    // At the top of the jump the fall height is reset to the current one, so landing damage counts
    // the whole drop from the peak.
    if (m_bJumping && m_vVelocity.y <= 0.0f) {
        m_bJumping = 0;
        m_fFallStartY = y;
    }

    // The vertical part is set aside so that braking and the speed limit act on horizontal motion
    // and do not slow a fall.
    const float vy = m_vVelocity.y;
    m_vVelocity.y = 0.0f;
    // Braking without input: at 0.02 seconds a frame keeps 0.93 * 0.45 = 0.42 of the speed, so 100
    // falls below 1 in six frames and is then set to zero. The factor is applied per frame, so
    // stopping time depends on the frame rate.
    if (g && !m_bMoveKey) m_vVelocity *= (0.95f - m_fFrameTime) * 0.45f;
    const float speed = HorizontalLength(m_vVelocity);
    if (speed < 1.0f)
        m_vVelocity = D3DXVECTOR3(0, 0, 0);
    else if (g && speed > m_fMaxSpeed)
        m_vVelocity *= m_fMaxSpeed / speed;
    m_vVelocity.y = vy;
    m_bMoveKey = 0;

    // The timer runs down while standing too, so the first step after a pause sounds at once.
    m_fFootstepTime -= m_fFrameTime;
    if (m_bMoving && m_fFootstepTime < 0.0f) {
        m_fFootstepTime = m_bRunning ? 0.35f : 0.6f;
        PlayFootstep();
    }
}

// Only the height beyond SAFE_FALL hurts, and HandleHealth doubles the amount passed. A shorter
// drop returns before the sound, the noise and the alarm.
void CPlayer::Land(float y) {
    const float d = m_fFallStartY - y - SAFE_FALL;
    if (d <= 0.0f) return;
    HandleHealth(-FALL_DAMAGE * d);
    SoundMgr.PlaySound2D("sounds\\hero\\spad.wav", 1.0f, 0.0f);
    PlayFallVoice();
    m_fNoise += 0.5f;
    PostacMgr.AddAlarmEvent(&m_vPos, 140.0f, 640.0f, 0, 640.0f, 1, 1, 0);
}

// --- Physics ---

void CPlayer::PhysicsUpdate() {
    // After a long stall no move is made; m_bResync makes the next valid update put the body at
    // m_vPos and skip one step, so the hero does not leap.
    if (m_fFrameTime > 0.5f) {
        m_bResync = 1;
        return;
    }
    if (MainGame.dwLevelFrameCounter < FRAME_HERO) {
        std::fill(std::begin(Mouse.m_State.rgbButtons), std::end(Mouse.m_State.rgbButtons), BYTE(0));
        m_vVelocity = D3DXVECTOR3(0, 0, 0);
        m_bResync = 1;
        return;
    }
    if (!Engine.bWorldLoaded) {
        m_bResync = 1;
        return;
    }
    if (!m_hHero) return;
    if (m_bResync) {
        m_bResync = 0;
        PlaceBody(m_vPos);
        return;
    }
    // Must run first: it fills m_vFloorMove, which carries the hero along with a moving floor in
    // the next line.
    TriggerFloorAction();
    D3DXVECTOR3 move = m_vFloorMove + m_vVelocity * m_fFrameTime;
    if (!g_Settings.mucha) {
        move.y = std::clamp(move.y, -kStepClampY, kStepClampY);
        move.x = std::clamp(move.x, -kStepClampXZ, kStepClampXZ);
        move.z = std::clamp(move.z, -kStepClampXZ, kStepClampXZ);
    }
    D3DXVECTOR3 target = m_vPos + move;
    if (m_bMovementRadius) {
        // The centre follows the hero's height, so the radius limits horizontal movement and
        // leaves falling free.
        m_vMovementCentre.y = target.y;
        ApplyMovementRadius(&target);
    }
    // A bezier walk replaces everything computed above, including the step limits and the movement
    // radius; the slide still handles its collisions.
    if (m_bBezierWalk) target = m_vBezierTarget;
    const D3DXVECTOR3 proposed = target;
    MovePlayerSlide.MovePlayerSlide(m_hHero, &target, &m_bGroundContact[m_dwContactIndex], 1);
    // The last three contacts are kept in a ring, so one or two frames without contact on a bump
    // do not count as leaving the ground.
    m_dwContactIndex = (m_dwContactIndex + 1) % 3;
    m_bOnGround = m_bGroundContact[0] || m_bGroundContact[1] || m_bGroundContact[2];
    m_bSnap = MainGame.dwLevelFrameCounter < kFrameSnap;
    const D3DXVECTOR3 gap = target - proposed;
    // If the slide pushes the hero 64 or more from where he wanted to go, the result is dropped
    // and he stays where he was.
    if (D3DXVec3Length(&gap) < 64.0f) {
        m_vPos = target;
        PlaceBody(m_vPos);
    }
    DetectFloorMaterial();
}

// Looks 72 units down from the hero for the floor's height, material and object. DeathCamera uses
// the stored hit point, and TriggerFloorAction the object.
void CPlayer::DetectFloorMaterial() {
    if (MainGame.dwLevelFrameCounter < FRAME_HERO) {
        m_hFloorObject = nullptr;
        return;
    }
    // An estimate from the eye height, which stands when the segment finds nothing below.
    m_fFloorLevel = m_vPos.y - (m_bCrouching ? EYE_CROUCHED : EYE_STANDING);
    SegmentHit hit;
    if (!HeroSegmentHit(m_vPos, m_vPos - D3DXVECTOR3(0.0f, 72.0f, 0.0f), HitFilterNotIgnored, m_hHero, &hit) ||
        !hit.hObject) {
        m_hFloorObject = nullptr;
        return;
    }
    m_vFloorHit = hit.vPoint;
    m_fFloorLevel = hit.vPoint.y + 4.0f;
    if (!IsModel(hit.hObject)) {
        m_hFloorObject = nullptr;
        return;
    }
    // A floor without a known texture leaves the previous material in place, so footsteps keep
    // their last sound.
    if (const strtexture* texture = hit.dwMaterial ? Renderer.GetTexture(hit.dwMaterial) : nullptr)
        m_dwFloorMaterial = texture->SurfaceMaterial;
    // A new floor object starts with its present position as the reference, so stepping onto it
    // gives no sudden movement.
    if (hit.hObject != m_hFloorObject) {
        m_hFloorObject = hit.hObject;
        m_vFloorObjectPos = hit.hObject->vPos;
    }
}

void CPlayer::TriggerFloorAction() {
    m_vFloorMove = D3DXVECTOR3(0, 0, 0);
    if (!m_hFloorObject) return;
    if (!m_hFloorObject->bUsed) {
        m_hFloorObject = nullptr;
        return;
    }
    if (IsModel(m_hFloorObject) && m_hFloorObject->pActionParams && m_hFloorObject->pActionParams->bFloorTrigger)
        EngineObject.RunActionIfValid(m_hFloorObject, true);
    // Checked again because the action just run may have removed the floor object or cleared the
    // handle.
    if (!m_hFloorObject || !m_hFloorObject->bUsed) return;
    const D3DXVECTOR3 d = m_hFloorObject->vPos - m_vFloorObjectPos;
    // Smaller movements leave the reference untouched, so a very slow floor adds up over several
    // frames until it is carried over.
    if (D3DXVec3Length(&d) >= 0.001f) {
        m_vFloorMove = d;
        m_vFloorObjectPos = m_hFloorObject->vPos;
    }
}

// --- Movement radius ---

void CPlayer::SetMovementRadius(float radius) {
    m_fMovementRadius = radius;
    m_vMovementCentre = m_vPos;
    m_bMovementRadius = 1;
}

// Slows steps that lead away from the centre in the outer half of the circle and leaves the inner
// half and inward steps alone. A radius below 1 pins the hero to the centre.
void CPlayer::ApplyMovementRadius(D3DXVECTOR3* target) {
    const float r = m_fMovementRadius;
    if (r < 1.0f) {
        *target = m_vMovementCentre;
        return;
    }
    const D3DXVECTOR3 toCentre = m_vMovementCentre - *target;
    const float d = D3DXVec3Length(&toCentre);
    if (d < r / 2.0f) return;
    D3DXVECTOR3 step = *target - m_vPos;
    const float length = D3DXVec3Length(&step);
    if (length < 0.00001f) return;
    const D3DXVECTOR3 unitStep = step / length, unitToCentre = toCentre / d;
    const float c = D3DXVec3Dot(&unitStep, &unitToCentre);
    if (c > 0.0f) return; // heading inwards
    // With r = 100 and d = 75 the right factor is 0.5. Heading straight out (c = -1) gives 0.6 *
    // 0.5 = 0.3 of the step, moving sideways (c = 0) gives 0.5. From d = r on the step is zero.
    const float k = ((1.0f + c) * 0.4f + 0.6f) * std::max(0.0f, 1.0f - (d - r / 2.0f) / (r / 2.0f));
    *target = m_vPos + step * k;
}

// --- Bezier walk ---

void CPlayer::StartBezierWalk(const char* name, bool running) {
    // An empty name is the way to end a walk.
    if (!name || !name[0]) {
        StopBezierWalk();
        return;
    }
    const double length = BezierMgr.GetPathLength(name);
    // The check comes before any field is written, so a bad name leaves a walk already in progress
    // untouched.
    if (length < 1.0) {
        Console.Print3("Player Bezier ", name, " too short or not existing!");
        return;
    }
    m_dBezierLength = length;
    m_dBezierDistance = 0.0;
    // Phase 0 leads the hero from where he stands to the start of the path, phase 1 follows it.
    m_dwBezierPhase = 0;
    m_bBezierRun = running;
    m_bBezierWalk = 1;
    CopyStr(m_szBezierPath, sizeof m_szBezierPath, name);
}

void CPlayer::StopBezierWalk() {
    m_bBezierWalk = m_bBezierRun = 0;
    m_bRunning = 0;
}

// Computes m_vBezierTarget and the movement flags; PhysicsUpdate makes the actual move, so walls
// and floors still count.
void CPlayer::BezierWalk() {
    const float speed = m_bBezierRun ? BEZIER_RUN_SPEED : BEZIER_WALK_SPEED;
    D3DXVECTOR3 target = m_vPos;
    bool ended = false;
    if (m_dwBezierPhase == 0) {
        D3DXVECTOR3 start;
        BezierMgr.GetPathPosition(m_szBezierPath, 0.0, &start, nullptr);
        D3DXVECTOR3 flat = start - m_vPos;
        flat.y = 0.0f;
        const float d = D3DXVec3Length(&flat);
        const float step = speed * m_fFrameTime;
        // The test against step avoids both overshooting the start and dividing by a distance of
        // zero.
        target = d > step ? m_vPos + flat * (step / d) : m_vPos + flat;
        // With d = 10 and a step of 3 the remaining 7 is below 8, so the next frame begins on the
        // path.
        if (d - std::min(d, step) < 8.0f) m_dwBezierPhase = 1;
    } else {
        m_dBezierDistance += speed * m_fFrameTime;
        if (m_dBezierDistance >= m_dBezierLength - 1.0) {
            m_dBezierDistance = m_dBezierLength - 1.0;
            ended = true;
        }
        BezierMgr.GetPathPosition(m_szBezierPath, m_dBezierDistance, &target, nullptr);
    }
    // The path gives x and z only. Height comes from a steady pull of 140 units a second, so the
    // slide sets the hero on the real floor.
    target.y = m_vPos.y - 140.0f * m_fFrameTime;
    m_vBezierTarget = target;
    m_bMoving = 1;
    m_bRunning = m_bBezierRun;
    m_bMovingBack = m_bStrafeLeft = m_bStrafeRight = 0;
    if (m_bCrouching) SetCrouch(false);
    m_bOnLadder = 0;
    if (!ended) return;
    StopBezierWalk();
    // Without a new centre the radius would hold the hero to the place he had before the walk.
    if (m_bMovementRadius) m_vMovementCentre = m_vPos;
}

// --- Free flight ---

void CPlayer::FlyModeUpdate() {
    // Moves m_vPos directly by the view, without velocity, gravity or collision. Looking up and
    // moving forward therefore climbs.
    if (ScriptedCameraDrives() || !Engine.bWorldLoaded || MainGame.dwLevelFrameCounter < FRAME_HERO) return;
    m_ViewRot = ERotation(float(Mouse.m_State.dYaw), float(Mouse.m_State.dPitch), 0.0f);
    m_vForward = m_ViewRot.vForward;
    m_vRight = m_ViewRot.vRight;
    const float s = g_Settings.MuchaSpeed * m_fFrameTime;
    // When opposite keys are held, backward wins over forward, and left over right below.
    if (Active(4))
        m_vPos -= m_vForward * s;
    else if (Active(3))
        m_vPos += m_vForward * s;
    if (Active(5))
        m_vPos -= m_vRight * s;
    else if (Active(6))
        m_vPos += m_vRight * s;
    if (FreshPress(Active(18), &m_bUseKey) && m_hActionObject)
        EngineObject.RunActionIfValid(m_hActionObject, true);
}

// The body is dragged along with the camera, so it is at the right place when normal play resumes.
void CPlayer::FlyModeCamera() {
    Camera.SetPosition(&m_vPos);
    Camera.SetTransform(&m_ViewRot);
    PlaceBody(m_vPos);
}

// --- Footsteps and stamina ---

void CPlayer::FootstepFile(DWORD material, bool left, int index, char* out, size_t size) {
    // Materials without a folder of their own sound like concrete. Material 1, left foot, index 3
    // gives "sounds\\steps\\metalL3.wav".
    const char* folder = "sounds\\steps\\concrete";
    switch (material) {
    case 1: folder = "sounds\\steps\\metal"; break;
    case 2: folder = "sounds\\steps\\wood"; break;
    case 3: folder = "sounds\\steps\\sand"; break;
    case 7: folder = "sounds\\steps\\glass"; break;
    default: break;
    }
    std::snprintf(out, size, left ? "%sL%i.wav" : "%sR%i.wav", folder, index);
}

void CPlayer::PlayFootstep() {
    // A crouching hero makes no step sound or noise, and the next foot stays the same.
    if (m_bCrouching) return;
    char file[64];
    FootstepFile(m_dwFloorMaterial, m_bLeftFoot, qvplat::Rand() % 5 + 1, file, sizeof file);
    // Scripted scenes mute the step, yet the foot still changes below so the rhythm goes on.
    if (!ScriptedCameraDrives() && !CinematicBarsOn()) {
        SoundMgr.PlaySound3D(file, &m_vPos, m_bRunning ? 1024.0f : 160.0f);
        if (m_bRunning && m_bOnGround) m_fNoise += 0.4f;
    }
    m_bLeftFoot = !m_bLeftFoot;
}

// Drains stamina while running on the ground and refills it otherwise, then sets or clears
// exhaustion, which ChooseSpeed reads before allowing a sprint.
void CPlayer::UpdateStamina() {
    if (g_Settings.FullStamina) {
        m_fStamina = 1.0f;
        return;
    }
    // The clamp repairs a value pushed below 0 by a jump. The copy serves to notice the moment
    // stamina drops through one half.
    const float before = std::clamp(m_fStamina, 0.0f, 1.0f);
    m_fStamina = before;
    const float dt = m_fFrameTime;
    if (m_bRunning && m_bMoving && m_bOnGround) {
        const bool slow = g_PlayerState.m_bHero == 1 && g_PlayerState.m_bCombatMode;
        // A full bar lasts 7 seconds of running, or 10 for hero 1 in combat mode.
        m_fStamina -= dt / (slow ? 10.0f : 7.0f);
    } else {
        // Refilling from empty takes 5 seconds in cover, 15 standing and 35 while moving.
        m_fStamina += dt / (Stick.m_bOn ? 5.0f : (m_bMoving ? 35.0f : 15.0f));
    }
    if (m_fStamina <= 0.0f) {
        m_fStamina = 0.0f;
        m_bExhausted = 1;
        if (m_fBreathTime > 8.0f) {
            PlayBreathVoice(1);
            m_fBreathTime = 0.0f;
        }
    }
    // Exhaustion ends above 0.15, not just above 0, so the hero does not flicker between running
    // and walking. Standing still, that takes about 0.15 * 15 = 2.25 seconds.
    if (m_fStamina > 0.15f) m_bExhausted = 0;
    if (before > 0.5f && m_fStamina < 0.5f && m_fBreathTime > 8.0f) {
        PlayBreathVoice(0);
        m_fBreathTime = 0.0f;
    }
    m_fStamina = std::min(m_fStamina, 1.0f);
}
