/*
 * Keeps the hero in cover at a marker: a separate body slides along the marker's width while the
 * mouse turns a camera around its head. On saves the camera and look angles, measures the cover
 * and starts a state machine; Update then drives it each frame until Off restores the view and
 * moves the player away. Within a frame, input sets walk and look flags, states pick the clips,
 * the camera is placed, and only then are the gun's sockets and the zoom worked out. The body must
 * exist before On, so OnEnterWorld comes first.
 */
#include "player/Stick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FontMgr.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/SegmentQuery.h"
#include "engine/ShakeParams.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "render/WeaponAim.h"

CStick Stick;

namespace {

constexpr DWORD kBodyHiddenFlags = 0x80;
constexpr DWORD kBodyFlag2 = 0x20008020;
constexpr DWORD kBodyShownFlags = 0x20001;
constexpr DWORD kBodyOffFlag2 = 0x18000000;
constexpr DWORD kHeroCategory = 128;
constexpr float kPi = 3.14159265f;
// Parking place far below the world for the body and the camera box at creation; PlaceAtMarker
// brings the body to the cover.
const D3DXVECTOR3 kBodyAway(0.0f, -999999.0f, 0.0f);
constexpr char kCameraBoxFile[] = "prefabs\\special\\kamera.x";
constexpr char kHeadSocket[] = "glowa";
constexpr float kHeadFallbackHeight = 64.0f; // above the body's origin, for a body without its head socket

bool Down(int command, int offset = 0) {
    return CmdMgr.IsCommandActive(command, offset);
}

// True once per press; the latch remembers the key.
bool Fresh(bool down, BYTE* latch) {
    // The latch follows the key on every call, so a key held for three frames gives true, false,
    // false. A frame that skips the call also misses a release, and the next press may then not
    // count.
    const bool fresh = down && !*latch;
    *latch = down;
    return fresh;
}

// Moves by at most step and stops on the target: from 0.9 towards 1.0 with a step of 0.3 the
// result is 1.0, not 1.2.
float Approach(float value, float target, float step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

bool Hero1() {
    return g_PlayerState.m_bHero == 1;
}

const strItem* Weapon() {
    return Bronie.m_pActBron;
}

const dsc* WeaponDsc() {
    return Bronie.m_pActBron ? Bronie.m_pActBron->pDsc : nullptr;
}

HOBJECT WeaponTPP() {
    return Bronie.m_pActBron ? Bronie.m_pActBron->hTPPObject : nullptr;
}

bool Sniper() {
    const dsc* d = WeaponDsc();
    return d && d->Snajper_Celownik;
}

// Both ends are included. The ranges and the steps of 2 in UpdateStates rely on the numeric order
// of the STICK_ states, so a new state must not be put in between without checking both.
bool InStates(DWORD state, DWORD first, DWORD last) {
    return state >= first && state <= last;
}

// A zero vector comes back as zero instead of being divided by its length; callers can test for
// that, as DeathCamera does.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v, float* length = nullptr) {
    const float n = D3DXVec3Length(&v);
    if (length) *length = n;
    return n > 0.0f ? v / n : D3DXVECTOR3(0, 0, 0);
}

// The weapon in hand goes back to its idle animation, out of the zoom.
void WeaponToIdle() {
    const dsc* d = WeaponDsc();
    if (!d) return;
    Bronie.m_dwWeaponState = 0;
    Bronie.PlayWeaponAnim(d->Anim_Idle, true, 1.0f);
    Bronie.m_fZoomBlend = 0.0f;
    Bronie.m_bZoom = 0;
}

// Ignores only the player's own object. The cover body is a second object, which ProbeOpenings has
// to take out of the way itself.
bool SegmentFree(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = HitFilterNoSkinMesh;
    query.hIgnore = Player.m_hHero;
    query.bCoarseFarSkins = 1;
    query.fCoarseRange = 1.0f;
    SegmentHit hit;
    return !IntersectSegment.Intersect(&query, &hit);
}

// The first hit of a query, or nothing.
bool FirstHit(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT ignore, SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.hIgnore = ignore;
    return IntersectSegment.Intersect(&query, hit);
}

const char* FacePrefix() {
    return Hero1() ? "h_" : "j_";
}

// The not-talking face that entering and every new body clip set.
const char* NotTalkingFace() {
    return Hero1() ? "h_glowa_nie_gada" : "glowa_nie_gada";
}

} // namespace

// Null unless the body is alive and really a skin mesh, which makes the cast valid. Callers skip
// their pose work on null.
ESkinMesh* CStick::BodySkin() const {
    if (!m_hBody || !m_hBody->bUsed || m_hBody->dwType != OT_SKINMESH) return nullptr;
    return static_cast<ESkinMesh*>(m_hBody->Object);
}

// --- Lifecycle ---

void CStick::OnEnterWorld() {
    m_hCameraBox = Engine.AddMeshObject(OT_MESH, kCameraBoxFile, kBodyHiddenFlags, 0, &kBodyAway, nullptr);
    if (!m_hCameraBox) Console.Print("m_hCameraBoundingBox FAILED");
    m_fLookLeft = m_fLookRight = m_fAimRise = 0.0f;
    SwitchCharacterTo();
}

// The model is chosen from g_PlayerState.m_bHero, so the hero must have been switched before this
// call.
void CStick::SwitchCharacterTo() {
    DeleteBody();
    CreateBody();
}

void CStick::CreateBody() {
    const char* file = Hero1() ? "models\\!postacie\\hero\\hero.x" : "models\\!postacie\\ravudava\\ravudava.x";
    m_hBody = Engine.AddMeshObject(OT_SKINMESH, file, kBodyHiddenFlags, kBodyFlag2, &kBodyAway, nullptr);
}

void CStick::DeleteBody() {
    // The handle is dropped even when its object is no longer in use, so a later call can't delete
    // it twice.
    if (m_hBody && m_hBody->bUsed) Engine.DeleteObject(m_hBody);
    m_hBody = nullptr;
}

void CStick::Unload() {
    if (m_hCameraBox && m_hCameraBox->bUsed) Engine.DeleteObject(m_hCameraBox);
    m_hCameraBox = nullptr;
    DeleteBody();
    m_hMarker = nullptr;
}

void CStick::On(HOBJECT marker) {
    // An unsuitable marker, or a player state that forbids cover, ends the call before anything
    // has changed.
    if (!marker || !marker->bUsed || !(marker->dwFlags & MARKER_FLAG) || marker->dwType != OT_MESH ||
        !marker->Object || !g_PlayerState.m_bStickAllowed)
        return;
    Console.Trace("Stick.On");
    m_fTime = 0.0f;
    m_fAimLift = 0.0f;
    Player.m_bMoving = Player.m_bRunning = 0;
    WeaponToIdle();
    if (marker->pActionParams && marker->pActionParams->szAfterHeroStick[0])
        EEngine::RunActionOn(marker->pActionParams->szAfterHeroStick, false);

    m_fFaceTime = m_fSinceGrimace = 0.0f;
    m_bGrimacing = 0;
    m_bChangeDone = 0;
    // Taken before the look angles are zeroed below; Off gives back this view and these angles.
    Camera.GetTransform(&m_SavedCamera);
    m_dSavedYaw = Mouse.m_State.dYaw;
    m_dSavedPitch = Mouse.m_State.dPitch;
    m_dSavedRoll = 0.0;
    m_fCameraLift = m_fCameraLiftTarget = 0.0f;
    if (const strItem* w = Weapon()) EEngine::SetObjectFlags(w->hHeldObject, 0, OBJECT_FLAG_SHOWN);
    m_szAnim[0] = '\0';
    m_bAnimLoop = 0;
    m_hMarker = marker;
    Mouse.SaveState();
    // In cover the look angles are relative to the marker: the camera starts behind it.
    Mouse.m_State.dYaw = Mouse.m_State.dPitch = 0.0;

    // The order counts. Placing the body gives m_fOffset and the axes, which the side and the
    // probes need; the probes give m_bTallCover, which decides the stance; side and stance are
    // both part of the clip name that SetAnimation builds.
    PlaceAtMarker(marker);
    m_bLeftSide = m_fOffset < 0.0f;
    ProbeOpenings();
    // Behind anything but tall cover the hero is made to crouch; behind tall cover he keeps the
    // stance he came with.
    m_bCrouched = !m_bTallCover ? 1 : Player.m_bCrouching;
    SetAnimation("do_stoi", false, 0.0f);
    SetFace(NotTalkingFace(), true);

    // The cover camera eases from here to its place behind the body, so entering doesn't cut the
    // view.
    Camera.GetPosition(&m_vCameraPos);
    m_vHead = m_vCameraPos; // the hero's eye, until the cover camera finds the body's head
    m_bHeadSocketReported = 0;
    EEngine::SetObjectFlags(m_hBody, OBJECT_FLAG_SHOWN, ~0u);
    m_dwState = STICK_ENTERING;
    m_bOn = 1;
    Console.Trace("exiting Stick.On");
}

// Axes, ends and travel from the marker's box; the body starts at the point of its
// walk nearest to the camera.
void CStick::PlaceAtMarker(HOBJECT marker) {
    const EMesh* mesh = static_cast<const EMesh*>(marker->Object);
    const D3DXVECTOR3 size = mesh->vMax - mesh->vMin;
    // The mesh box is in model units, so the scale is applied: a box 200 wide at scale 0.5 gives a
    // half width of 50.
    m_fHalfWidth = 0.5f * size.x * mesh->vScale.x;
    m_fHalfHeight = 0.5f * size.y * mesh->vScale.y;
    m_fHalfDepth = 0.5f * size.z * mesh->vScale.z;
    // For the other hero the usable width shrinks by 16 at each end, as long as it exceeds the end
    // margin.
    if (!Hero1() && m_fHalfWidth > END_MARGIN) m_fHalfWidth -= 16.0f;
    m_vBase = marker->vPos - D3DXVECTOR3(0.0f, m_fHalfHeight, 0.0f);

    // m_vOut points through the cover, away from the hero. The body has its back to the cover and
    // so faces the opposite way, while the camera looks along m_vOut.
    m_vOut = marker->Rotation.vForward;
    m_vFacing = -m_vOut;
    m_vSide = marker->Rotation.vRight;
    m_vUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    m_vLeftEnd = m_vBase - m_vSide * m_fHalfWidth;
    m_vRightEnd = m_vBase + m_vSide * m_fHalfWidth;
    m_vLeftOuter = m_vBase - m_vSide * (m_fHalfWidth + 32.0f);
    m_vRightOuter = m_vBase + m_vSide * (m_fHalfWidth + 32.0f);

    // A marker narrower than its margins leaves no room to walk; the travel is then 0 and the body
    // stands at the middle.
    m_fTravel = std::max(0.0f, m_fHalfWidth - END_MARGIN);
    D3DXVECTOR3 camera, nearest;
    Camera.GetPosition(&camera);
    const D3DXVECTOR3 left = m_vBase - m_vSide * m_fTravel, right = m_vBase + m_vSide * m_fTravel;
    DistancePointSegment(&camera, &left, &right, &nearest);
    const D3DXVECTOR3 along = nearest - left;
    // The offset counts from the middle of the walk, negative to the left. With a travel of 100
    // and the nearest point 30 from the left end, it is 30 - 100 = -70.
    m_fOffset = D3DXVec3Length(&along) - m_fTravel;
    m_fPeek = 0.0f;
    m_fDepth = BODY_DEPTH;
    m_vPose = m_vBase + m_vSide * m_fOffset + m_vFacing * m_fDepth;

    m_BodyRot = ERotation(&m_vFacing);
    EEngine::SetObjectFlags(m_hBody, kBodyShownFlags, ~0u);
    EEngine::SetObjectFlag2(m_hBody, kBodyFlag2, ~0u);
    EEngine::SetObjectPositionRotation(m_hBody, &m_vPose, &m_BodyRot, false);
    if (m_hBody) m_hBody->bFloorLightsValid = 0;
    // The hero category moves from the player's own body to the cover body, and the player's body
    // is flagged dead meanwhile. Off reverses both.
    EEngine::SetObjectFlag3(m_hBody, kHeroCategory, ~0u);
    EEngine::SetObjectFlag3(Player.m_hHero, 0, ~0u);
    EEngine::SetObjectFlags(Player.m_hHero, OBJECT_FLAG_DEAD, OBJECT_FLAG_DEAD);
}

// Two legs, sideways past the end and then outwards, both of which must be free: a wall beside the
// cover closes the opening as surely as one in front.
bool CStick::ProbeCover(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    return SegmentFree(a, b) && SegmentFree(b, c);
}

void CStick::ProbeOpenings() {
    // SegmentFree does not ignore the cover body, which already stands at the marker, so it is
    // flagged dead during the probes and the flag is cleared at the end.
    EEngine::SetObjectFlags(m_hBody, OBJECT_FLAG_DEAD, OBJECT_FLAG_DEAD);
    // Each probe passes the end by 24 units and then goes 64 outwards, at 48 for crouching and 96
    // for standing. With a half width of 50 the sideways leg is 74 long.
    const float reach = m_fHalfWidth + 24.0f;
    const auto open = [&](float height, float side) {
        const D3DXVECTOR3 a = m_vBase + m_vUp * height, b = a + m_vSide * (side * reach);
        return BYTE(ProbeCover(a, b, b + m_vOut * 64.0f));
    };
    m_bOpenLeftLow = open(48.0f, -1.0f);
    m_bOpenLeftHigh = open(96.0f, -1.0f);
    m_bOpenRightLow = open(48.0f, 1.0f);
    m_bOpenRightHigh = open(96.0f, 1.0f);
    m_bTallCover = m_bLowCover = 0;
    // The cover is classed only if the upright line from 64 to 128 is free. Then a ray outwards at
    // 96 decides: blocked means tall cover, free means low cover that can be shot over. Otherwise
    // both flags stay 0.
    if (SegmentFree(m_vBase + m_vUp * 64.0f, m_vBase + m_vUp * 128.0f)) {
        const D3DXVECTOR3 top = m_vBase + m_vUp * 96.0f;
        const bool overFree = SegmentFree(top, top + m_vOut * 64.0f);
        m_bTallCover = !overFree;
        m_bLowCover = overFree;
    }
    EEngine::SetObjectFlags(m_hBody, 0, OBJECT_FLAG_DEAD);
}

void CStick::Off() {
    Console.Trace("Stick.Off");
    WeaponAim.DisableTargetMode();
    m_bOn = 0;
    EEngine::SetObjectFlags(m_hBody, kBodyHiddenFlags, ~0u);
    EEngine::SetObjectFlag2(m_hBody, kBodyOffFlag2, ~0u);
    EEngine::SetObjectFlag3(m_hBody, 0, ~0u);
    // The restored mouse state comes first, because the angles kept by On are then written over
    // it.
    Mouse.RestoreState();
    EEngine::SetObjectFlag3(Player.m_hHero, kHeroCategory, ~0u);
    EEngine::SetObjectFlags(Player.m_hHero, 0, OBJECT_FLAG_DEAD);
    // Steps back from the cover along the ground only; the height comes from the player, not from
    // the cover body. If m_vOut has no horizontal part, Unit gives zero and the place is simply
    // the body's.
    D3DXVECTOR3 back(-m_vOut.x, 0.0f, -m_vOut.z);
    back = Unit(back);
    const D3DXVECTOR3 place(m_vPose.x + back.x * LEAVE_DISTANCE, Player.m_vPos.y, m_vPose.z + back.z * LEAVE_DISTANCE);
    Player.TeleportTo(&place);
    m_szAnim[0] = '\0';
    Camera.SetTransform(&m_SavedCamera);
    Mouse.m_State.dYaw = m_dSavedYaw;
    Mouse.m_State.dPitch = m_dSavedPitch;
    // UpdateZoom has been changing the current field of view, so it returns to the setting here.
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SyncMouseLook();
    WeaponToIdle();
    // A crouch switched on by the toggle key outlasts the cover and is applied again to the
    // player.
    if (Player.m_bCrouchToggle) Player.SetCrouch(true);
    Console.Trace("exiting Stick.Off");
}

// --- The frame ---

void CStick::Update() {
    m_fFrameTime = Engine.fFrameTime;
    // Input sets these flags afresh each frame, so they must be cleared before HandleInput; a
    // leftover flag would keep the body walking.
    m_bWalkLeft = m_bWalkRight = 0;
    m_bCanPeekLeft = m_bCanPeekRight = m_bCanShootOver = 0;
    m_fTime += m_fFrameTime;
    m_fSinceGrimace += m_fFrameTime;
    HandleInput();
    // Tested after the input, because HandleInput can itself leave the cover through Off.
    if (m_bOn) {
        if (CinematicBarsOn()) {
            Off();
            return;
        }
        UpdateCameraOffsets();
        // Recoil fades by 2 per second, so a value of 1 is gone after half a second.
        m_fRecoil = std::max(0.0f, m_fRecoil - 2.0f * m_fFrameTime);
        UpdateAimLift();
        UpdateSpine();
        UpdateStates();
        UpdatePeekBlend();
        UpdateCamera();
        ReadGunSocket();
        ReadWeaponSocket();
        UpdateZoom();
        if (m_dwState == STICK_CHANGE_LOWER || m_dwState == STICK_CHANGE_RAISE) Bronie.DrawWeapon();
        SetFaceNotTalking();
        UpdateActionDetection();
        if (Player.m_bCountdown) Player.UpdateCountdown();
    }
    // The trigger counts as released whenever the fire command is up, whatever the state. Firing
    // needs hero 1 and one of the states from shooting over to aiming round an end.
    if (!Down(19))
        Bronie.m_bTriggerReleased = 1;
    else if (Hero1() && InStates(m_dwState, STICK_SHOOT_OVER_LEFT, STICK_AIM_RIGHT))
        Bronie.UpdateFire();
    m_bCanShootOver = m_bLowCover;
    // WalkTowards clamps the offset to exactly the travel, which makes these comparisons hold at
    // the ends. The low opening is enough for either stance.
    m_bCanPeekLeft = m_fOffset <= -m_fTravel && m_bOpenLeftLow;
    m_bCanPeekRight = m_fOffset >= m_fTravel && m_bOpenRightLow;
}

void CStick::UpdateShootingPose() {
    // Turning the mode off is always possible; turning it on needs more than 0.25 of aim energy.
    if (!Fresh(Down(36), &m_bTargetKey)) return;
    if (WeaponAim.m_bTargetMode)
        WeaponAim.DisableTargetMode();
    else if (g_PlayerState.m_fAimEnergy > 0.25f)
        WeaponAim.EnableTargetMode();
}

void CStick::HandleInput() {
    // Reloading and changing weapons run to the end of their clips without input. The latches
    // aren't updated either during that time.
    if (InStates(m_dwState, STICK_RELOAD, STICK_CHANGE_RAISE)) return;
    m_bLookLeft = m_bLookRight = 0;
    if (Fresh(Down(67), &m_bCheckpointKey)) {
        SaveMgr.LoadLastCheckpoint();
        return;
    }
    UpdateShootingPose();
    // The latch belongs to the player, so a press it has already recorded doesn't count again here
    // and throw the hero straight out of cover.
    if (Fresh(Down(18), &Player.m_bStickKey)) {
        Off();
        return;
    }
    Player.HandleDeveloperKeys();
    if (Hero1() && m_dwState == STICK_STANDING) {
        int slot = -1;
        // The lowest held slot wins. One latch serves all ten, so going from one slot key to
        // another counts only after a frame with none held.
        for (int i = 0; i < 10 && slot < 0; ++i)
            if (Down(15, i)) slot = i;
        if (Fresh(slot >= 0, &Player.m_bSlotKey)) Bronie.SelectWeaponSlot(slot);
        if (Down(23)) Bronie.SelectNextWeapon();
        if (Down(24)) Bronie.SelectPrevWeapon();
    }
    // Returns before the walking part, so the walk flags stay clear and UpdateStates ends any
    // walk.
    if (Weapon() && Down(25)) {
        Bronie.Reload();
        return;
    }
    m_bShowHint = 0;
    // Rising to shoot over starts only from standing still, and only with neither side command
    // held. The clip runs once, and UpdateStates goes on to the shooting state when it ends.
    if (m_bLowCover && Hero1() && Weapon() && m_dwState == STICK_STANDING && Down(3) && !Down(5) && !Down(6))
        SetState("stoi_do_strzela_niecel", false, 0.2f, m_bLeftSide ? STICK_RISE_LEFT : STICK_RISE_RIGHT);
    const bool shootingOver = m_dwState == STICK_SHOOT_OVER_LEFT || m_dwState == STICK_SHOOT_OVER_RIGHT;
    if (Down(5) && !Down(6) && !shootingOver) WalkTowards(true);
    if (Down(6) && !Down(5)) WalkTowards(false);
    // A sniper weapon stays round the corner only while command 14 is held. The walk flags are
    // cleared so that the body doesn't walk out of the new standing state.
    if (Sniper() && !Down(14) && (m_dwState == STICK_AIM_LEFT || m_dwState == STICK_AIM_RIGHT)) {
        m_bWalkLeft = m_bWalkRight = 0;
        SetState("stoi", true, 0.3f, STICK_STANDING);
    }
    // Holding crouch wins over command 3, which makes the hero stand only behind tall cover;
    // behind low cover he stays down and the same command is used for shooting over.
    const bool crouchHeld = Down(34) || Down(4);
    if (!Down(3) && crouchHeld && !m_bCrouched) Crouch(false);
    else if (!crouchHeld && Down(3) && m_bCrouched && m_bTallCover) StandUp();
    if (Fresh(Down(35), &Player.m_bCrouchKey)) {
        if (!m_bCrouched)
            Crouch(true);
        else if (m_bTallCover)
            StandUp();
    }
}

void CStick::WalkTowards(bool left) {
    m_bLeftSide = left;
    const float sign = left ? -1.0f : 1.0f;
    // The sign folds both directions into one test. With a travel of 100, walking left from -98
    // gives 98 < 100 and moves on; at -100 the test fails and the rest of the method deals with
    // the end.
    if (sign * m_fOffset < m_fTravel) {
        (left ? m_bWalkLeft : m_bWalkRight) = 1;
        const float speed = m_bCrouched ? WALK_CROUCHED : WALK_STANDING;
        // The clamp ends the walk exactly at the travel, so a long frame can't carry the body past
        // the cover.
        m_fOffset = std::clamp(m_fOffset + sign * speed * m_fFrameTime, -m_fTravel, m_fTravel);
        return;
    }
    // The opening has to be free at the height of the present stance: one that is clear only at 48
    // serves a crouched hero but not a standing one.
    const bool open = m_bCrouched ? (left ? m_bOpenLeftLow : m_bOpenRightLow)
                                  : (left ? m_bOpenLeftHigh : m_bOpenRightHigh);
    if (!open) return;
    BYTE& look = left ? m_bLookLeft : m_bLookRight;
    // Without a weapon, combat mode or hero 1, only the camera leans out; the body keeps its
    // state.
    if (!(Weapon() && g_PlayerState.m_bCombatMode && Hero1())) {
        look = 1;
        return;
    }
    const DWORD aim = left ? STICK_AIM_LEFT : STICK_AIM_RIGHT;
    const DWORD stepOut = left ? STICK_STEP_OUT_LEFT : STICK_STEP_OUT_RIGHT;
    // Already out or on the way: starting the clip again each frame would keep it from finishing.
    if (m_dwState == aim || m_dwState == stepOut) return;
    if (Sniper() && !Down(14)) {
        m_bShowHint = 1;
        look = 1;
    }
    const dsc* d = WeaponDsc();
    // Command 14 or a Big_Gun weapon starts the step out. The clip runs once, and aiming begins in
    // UpdateStates when it has finished.
    if (Down(14) || (d && d->Big_Gun)) SetState("do_strzela_cel", false, 0.2f, stepOut);
}

void CStick::Crouch(bool toggle) {
    // Set before the animation restarts, since the clip's name depends on the stance.
    m_bCrouched = 1;
    RestartAnimation();
    Player.SetCrouch(true);
    // The eye jumps to its height here rather than easing, as it does in the player's own camera
    // update.
    Player.m_fEyeHeight = CPlayer::EYE_CROUCHED;
    if (toggle) Player.m_bCrouchToggle = 1;
}

void CStick::StandUp() {
    m_bCrouched = 0;
    RestartAnimation();
    Player.m_bCrouchToggle = 0;
    Player.SetCrouch(false);
    Player.m_fEyeHeight = CPlayer::EYE_STANDING;
}

void CStick::RestartAnimation() {
    char base[64];
    // m_szAnim holds the base name without stance, side or weapon, so playing it again yields the
    // matching clip for the new stance while the state stays the same.
    CopyStr(base, sizeof base, m_szAnim);
    SetAnimation(base, m_bAnimLoop, 0.2f);
}

void CStick::SetState(const char* base, bool loop, float blend, DWORD state) {
    SetAnimation(base, loop, blend);
    m_dwState = state;
}

void CStick::UpdateStates() {
    // Read once before the switch, so it speaks of the clip that was playing and not of one
    // started in this frame.
    const bool finished = EEngine::IsAnimFinished(m_hBody);
    const bool walking = m_bWalkLeft || m_bWalkRight;
    const DWORD walkState = m_bWalkLeft ? STICK_WALK_LEFT : STICK_WALK_RIGHT;
    switch (m_dwState) {
    case STICK_ENTERING:
        // The entering clip always plays out; walk commands held meanwhile take effect at its end.
        if (!finished) break;
        if (walking)
            SetState("idzie", true, 0.3f, walkState);
        else
            SetState("stoi", true, 0.0f, STICK_STANDING);
        break;
    case STICK_STANDING:
        if (!walking) break;
        m_bLeftSide = m_bWalkLeft;
        SetState("idzie", true, 0.3f, walkState);
        break;
    case STICK_WALK_LEFT:
    case STICK_WALK_RIGHT:
        if (!walking)
            SetState("stoi", true, 0.3f, STICK_STANDING);
        else if (walkState != m_dwState)
            SetState("idzie", true, m_bCrouched ? 0.3f : 0.0f, walkState);
        break;
    case STICK_RISE_LEFT:
    case STICK_RISE_RIGHT:
        // Letting go of command 3 cancels the rise. Otherwise the end of the clip adds 2, which
        // turns the left rise into shooting over on the left, and the right into the right.
        if (!Down(3))
            SetState("stoi", true, 0.3f, STICK_STANDING);
        else if (finished)
            m_dwState += 2;
        break;
    case STICK_SHOOT_OVER_LEFT:
    case STICK_SHOOT_OVER_RIGHT:
        if (!Down(3)) SetState("stoi", true, 0.3f, STICK_STANDING);
        break;
    case STICK_AIM_LEFT:
    case STICK_AIM_RIGHT:
        // Aiming lasts as long as the side command is held: 5 for left, 6 for right.
        if (!Down(m_dwState == STICK_AIM_LEFT ? 5 : 6)) SetState("stoi", true, 0.3f, STICK_STANDING);
        break;
    case STICK_STEP_OUT_LEFT:
    case STICK_STEP_OUT_RIGHT:
        // Letting go cancels the step out as well. When the clip ends, subtracting 2 leads to the
        // aiming state of the same side.
        if (!Down(m_dwState == STICK_STEP_OUT_LEFT ? 5 : 6))
            SetState("stoi", true, 0.3f, STICK_STANDING);
        else if (finished)
            m_dwState -= 2;
        break;
    case STICK_RELOAD:
        if (!finished) break;
        SetState("stoi", true, 0.2f, STICK_STANDING);
        // The weapon stays in its reload state until the body's clip is over; this frees it again.
        Bronie.m_dwWeaponState = 0;
        break;
    case STICK_CHANGE_LOWER:
        // The state waits here, with m_bChangeDone reporting the end of the lowering clip, until
        // PlayWeaponChange2 starts the raising one.
        if (finished) m_bChangeDone = 1;
        break;
    case STICK_CHANGE_RAISE:
        if (finished) SetState("stoi", true, 0.3f, STICK_STANDING);
        break;
    default:
        break;
    }
}

void CStick::UpdatePeekBlend() {
    const float target = m_dwState == STICK_AIM_LEFT ? -1.0f : (m_dwState == STICK_AIM_RIGHT ? 1.0f : 0.0f);
    // Runs between -1 and 1 at 3 per second, so a full step out takes a third of a second. Camera
    // and zoom both use it.
    m_fPeek = Approach(m_fPeek, target, 3.0f * m_fFrameTime);
}

void CStick::UpdateAimLift() {
    // Outside the rise and shooting states, or without a weapon, the body sinks back at the speed
    // it was lifted.
    if (!InStates(m_dwState, STICK_RISE_LEFT, STICK_SHOOT_OVER_RIGHT) || !Weapon()) {
        m_fAimLift = std::max(0.0f, m_fAimLift - 128.0f * m_fFrameTime);
        return;
    }
    D3DXVECTOR3 head;
    if (!EEngine::GetSocketVector(m_hBody, kHeadSocket, &head, nullptr)) return;
    D3DXVECTOR3 from = head - D3DXVECTOR3(0.0f, 2.0f, 0.0f), to = from + m_vOut * 64.0f;
    // While something blocks the 64 units in front of a point just below the head, the body climbs
    // 128 units per second, or 2.56 in a frame of 0.02 s. Once the line is free the height is
    // held.
    if (IntersectSegmentFiltered(&from, &to, m_hBody, 0, WeaponTPP()) != 0) m_fAimLift += 128.0f * m_fFrameTime;
}

// --- The body's spine and head ---

void CStick::ResetPose() {
    ESkinMesh* skin = BodySkin();
    if (!skin) return;
    skin->SetSpineRotXSpeed(2.0f);
    skin->SetLeftHandRotY(0.0f);
    skin->SetRightHandRotY(0.0f);
    skin->SetLeftHandRotZ(0.0f);
    skin->SetRightHandRotZ(0.0f);
}

void CStick::UpdateSpine() {
    if (g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || Panel.bMissionFailed) return;
    // Clears the hand turn that recoil left in the last frame, before this frame's pose is set.
    ResetPose();
    m_dYaw = Mouse.m_State.dYaw;
    m_dPitch = Mouse.m_State.dPitch;
    m_dRoll = 0.0;
    const float y = float(m_dYaw), p = float(m_dPitch);
    ERotation target = m_BodyRot;
    if (ESkinMesh* skin = BodySkin()) {
        skin->SetHeadRotXSpeed(2.0f);
        skin->SetHeadRotYSpeed(2.0f);
        float headY, headX, spineY, spineX;
        // While aiming, SpineFollowsAim replaces these spine values later in the same frame; the
        // head values remain.
        if (m_dwState == STICK_AIM_LEFT || m_dwState == STICK_AIM_RIGHT) {
            headY = Hero1() ? 0.1f - 0.2f * p : -0.24f * p;
            headX = (Hero1() ? 0.54f : 0.4f) * y - 0.3f;
            spineY = 0.0f;
            spineX = 0.25f * y;
        } else if (InStates(m_dwState, STICK_RISE_LEFT, STICK_SHOOT_OVER_RIGHT)) {
            // Shooting over keeps the spine and head straight and turns the whole body by the yaw
            // instead.
            headY = headX = spineY = spineX = 0.0f;
            skin->SetSpineRotXSpeed(0.0f);
            skin->SetLeftHandRotZ(0.0f);
            skin->SetRightHandRotZ(0.0f);
            target.RotateAxisAngle(&m_vUp, y);
        } else if (Hero1()) {
            headY = 0.1f - 0.1f * p;
            headX = 0.2f * y;
            spineY = 0.2f - 0.1f * p;
            spineX = 0.7f * y;
            skin->SetSpineRotXSpeed(3.0f);
        } else {
            headY = 0.1f - 0.2f * p;
            headX = 0.5f * y - 0.1f;
            spineY = -0.3f * p;
            spineX = 0.5f * y;
        }
        skin->SetHeadRotY(headY);
        skin->SetHeadRotX(headX);
        skin->SetSpineRotY(spineY);
        skin->SetSpineRotX(spineX);
    }
    if (!m_hBody) return;
    ERotation rotation = m_hBody->Rotation;
    // The share of the turn per frame grows with the frame time, about 0.126 at 0.02 s. The limits
    // keep it moving in very short frames and from overshooting in long ones.
    rotation.Slerp(&target, std::clamp(2.0f * kPi * m_fFrameTime, 0.05f, 0.95f));
    // The lift is added to a copy; put into m_vPose it would add up from frame to frame.
    const D3DXVECTOR3 position = m_vPose + m_vUp * m_fAimLift;
    EEngine::SetObjectPositionRotation(m_hBody, &position, &rotation, false);
}

// --- The camera ---

void CStick::UpdateCameraOffsets() {
    const float lean = Hero1() && g_PlayerState.m_bCombatMode && Weapon() ? 32.0f : 48.0f;
    const float dt = m_fFrameTime;
    // The rise for shooting over reaches 22 units at 57.6 per second, in about 0.38 s, and drops
    // back in about 0.11 s.
    if (InStates(m_dwState, STICK_RISE_LEFT, STICK_SHOOT_OVER_RIGHT))
        m_fAimRise = std::min(22.0f, m_fAimRise + 96.0f * 0.6f * dt);
    else
        m_fAimRise = std::max(0.0f, m_fAimRise - 196.0f * dt);
    // Leaning goes out at 96 per second and back at 196. Both sides have their own value, so
    // changing sides blends one out while the other comes in.
    m_fLookLeft = m_bLookLeft ? std::min(lean, m_fLookLeft + 96.0f * dt) : std::max(0.0f, m_fLookLeft - 196.0f * dt);
    m_fLookRight =
        m_bLookRight ? std::min(lean, m_fLookRight + 96.0f * dt) : std::max(0.0f, m_fLookRight - 196.0f * dt);
}

void CStick::ApplyLookLimits() {
    // The angles are relative to the cover, since On zeroed them. Hero 1 gets more room towards
    // the side he stands at: -1.0 to 0.5 on the left, -0.5 to 1.0 on the right.
    double pitchMin = -0.4, pitchMax = m_bCrouched ? 0.4 : 0.5, yawMin = -1.0, yawMax = 1.0;
    const bool shootingOver = m_dwState == STICK_SHOOT_OVER_LEFT || m_dwState == STICK_SHOOT_OVER_RIGHT;
    if (Hero1() && !shootingOver) {
        pitchMin = -0.6;
        pitchMax = 0.6;
        yawMin = m_bLeftSide ? -1.0 : -0.5;
        yawMax = m_bLeftSide ? 0.5 : 1.0;
    } else if (Hero1()) {
        pitchMin = -0.12;
        pitchMax = 0.12;
    }
    // The limits are written back to the mouse state, so movement past them isn't stored up and
    // turning back responds at once.
    Mouse.m_State.dPitch = std::clamp(Mouse.m_State.dPitch, pitchMin, pitchMax);
    Mouse.m_State.dYaw = std::clamp(Mouse.m_State.dYaw, yawMin, yawMax);
}

void CStick::UpdateCameraLift(D3DXVECTOR3* pivot) {
    const bool walking = (m_dwState == STICK_WALK_LEFT || m_dwState == STICK_WALK_RIGHT) && (m_bWalkLeft || m_bWalkRight);
    m_fCameraLiftTarget = m_bCrouched ? (walking ? 12.0f : 4.0f) : 8.0f;
    // Changes by 16 units per second: going from 4 to 12 when a crouched hero starts walking takes
    // half a second.
    m_fCameraLift = Approach(m_fCameraLift, m_fCameraLiftTarget, 16.0f * m_fFrameTime);
    pivot->y += m_fCameraLift;
}

// While aiming round a corner the spine follows the look and the gun hand its recoil.
void CStick::SpineFollowsAim() {
    ESkinMesh* skin = BodySkin();
    if (!skin) return;
    // Overrides what UpdateSpine set, because UpdateCamera calls this later in the frame.
    skin->SetSpineRotX(0.8f * float(Mouse.m_State.dYaw));
    skin->SetSpineRotY(-0.7f * float(Mouse.m_State.dPitch));
    skin->SetLeftHandRotY(0.0f);
    skin->SetRightHandRotY(0.0f);
    skin->SetLeftHandRotZ(0.0f);
    skin->SetRightHandRotZ(0.0f);
    if (m_fRecoil <= 0.0f) return;
    if (m_bLeftSide)
        skin->SetLeftHandRotZ(m_fRecoil);
    else
        skin->SetRightHandRotZ(m_fRecoil);
}

void CStick::UpdateCamera() {
    if (!BodySkin()) return;
    // Starting value for a body without the head socket; the failure is printed once per stay in
    // cover, since On resets the mark.
    D3DXVECTOR3 pivot = m_hBody->vPos + D3DXVECTOR3(0.0f, kHeadFallbackHeight, 0.0f);
    if (!EEngine::GetSocketVector(m_hBody, kHeadSocket, &pivot, nullptr) && !m_bHeadSocketReported) {
        m_bHeadSocketReported = 1;
        Console.Print2("Failed reading head socket ", kHeadSocket);
    }
    if (!Hero1()) pivot.y += 4.0f;
    // UpdateZoom runs after this method, so both values here are those of the frame before.
    if (m_bPeekZoom) {
        const float v = m_fPeekZoom * 16.0f;
        pivot += m_vUp * v + m_vSide * v + m_vOut * v;
    }
    // Leaning shifts the pivot sideways, outwards and a little up: a right lean of 48 moves it 48
    // right, 40.8 out and 6 up.
    pivot.y += (m_fLookLeft + m_fLookRight) * 0.125f;
    pivot += m_vSide * -m_fLookLeft + m_vOut * (0.85f * m_fLookLeft);
    pivot += m_vSide * m_fLookRight + m_vOut * (0.85f * m_fLookRight);
    pivot += m_vUp * m_fAimRise + m_vOut * (0.65f * m_fAimRise);
    m_vHead = pivot;
    // Must come before the angles are read below, or the camera would turn past the limits for a
    // frame.
    ApplyLookLimits();
    UpdateCameraLift(&pivot);
    m_vPivot = pivot;

    const float yaw = float(Mouse.m_State.dYaw), pitch = float(Mouse.m_State.dPitch);
    ERotation turned(&m_vOut);
    turned.RotateAxisAngle(&m_vUp, yaw);
    const D3DXVECTOR3 f = turned.vForward;
    const bool aiming = m_dwState == STICK_AIM_LEFT || m_dwState == STICK_AIM_RIGHT;
    if (aiming) SpineFollowsAim();
    // A pitch of 0.5 gives 5 + 64 = 69 units, or 93 while aiming. The same pitch then raises the
    // wanted place by 0.5 * 69 = 34.5 above the pivot.
    m_fCameraDist = 10.0f * pitch + 64.0f + (aiming ? 24.0f : 0.0f);
    const D3DXVECTOR3 wanted = pivot - D3DXVECTOR3(f.x, -pitch, f.z) * m_fCameraDist;

    float remaining;
    const D3DXVECTOR3 toward = Unit(wanted - m_vCameraPos, &remaining);
    // Covers a share of the remaining way, 52.4 percent in a frame of 0.02 s. The cap of 0.98
    // keeps long frames from overshooting.
    D3DXVECTOR3 position =
        m_vCameraPos + toward * std::min(26.2f * m_fFrameTime * remaining, 0.98f * remaining);
    // The easing moves in a straight line and so cuts inside the circle round the pivot; this puts
    // the camera back at its distance before the collision test.
    position = ClampToCameraDistance(position);
    m_vCameraPos = CameraCollision(position);

    const D3DXVECTOR3 direction = Unit(pivot - m_vCameraPos);
    const ERotation view(&direction);
    // The peek shift goes to the eye only. m_vCameraPos is where the next frame starts, so a shift
    // stored there would pile up.
    D3DXVECTOR3 eye = m_vCameraPos + m_vSide * (24.0f * m_fPeek);
    m_bScoped = 0;
    const dsc* d = WeaponDsc();
    if (aiming && d && (d->Snajper_Celownik || d->Super_Snajper_Celownik || d->XM8_Celownik)) {
        m_bScoped = 1;
        eye += view.vForward * 96.0f + view.vUp * 16.0f;
    }
    m_vEye = eye;
    Camera.SetPosition(&eye);
    Camera.SetTransform(&view);
    Camera.SetupCamera();
}

// Always gives exactly m_fCameraDist from the pivot, pulling in or pushing out. A position on the
// pivot has no direction and stays there.
D3DXVECTOR3 CStick::ClampToCameraDistance(const D3DXVECTOR3& position) const {
    return m_vPivot + Unit(position - m_vPivot) * m_fCameraDist;
}

// The camera box goes out from the pivot in 16-unit steps and stops at the first
// blocked one; the kept distance eases towards that.
D3DXVECTOR3 CStick::CameraCollision(const D3DXVECTOR3& position) {
    float distance;
    const D3DXVECTOR3 u = Unit(position - m_vPivot, &distance);
    const float s = FirstBlockedStep(m_hCameraBox, m_vPivot, u, 20.0f, 16.0f, distance);
    float& k = m_fCollisionDist;
    const float gap = k - s;
    // The speed grows with the square of the gap, but is at least 32. A gap of 20 gives 0.2 * 400
    // = 80: the camera then comes in at 160 per second and goes out at 88, quicker to avoid a wall
    // than to return.
    const float rate = std::max(32.0f, 0.2f * gap * gap);
    if (s < k)
        k = std::max(s, k - 2.0f * rate * m_fFrameTime);
    else if (s > k)
        k = std::min(s, k + 2.0f * 0.55f * rate * m_fFrameTime);
    return m_vPivot + u * k;
}

void CStick::UpdateZoom() {
    const dsc* d = WeaponDsc();
    m_bSniper = Sniper();
    const bool aiming = m_dwState == STICK_AIM_LEFT || m_dwState == STICK_AIM_RIGHT;
    float target = Hero1() ? g_Settings.FOV - 0.24f * std::fabs(m_fPeek) : g_Settings.FOV;
    if (aiming) target = m_bSniper ? 0.5f : 0.7f;
    m_bPeekZoom = 0;
    if (!Hero1() && aiming) {
        target = 1.3f;
        m_bPeekZoom = 1;
    }
    // Comes after the aiming targets and overrides them while the hero merely leans out.
    if (m_bLookLeft || m_bLookRight) target = 1.3f;
    m_fPeekZoom = Approach(m_fPeekZoom, m_bPeekZoom ? 1.0f : 0.0f, 2.0f * m_fFrameTime);
    g_Settings.fCurrentFOV = Approach(g_Settings.fCurrentFOV, target, 3.0f * m_fFrameTime);
    // A scope sets its field of view at once instead of easing; after the scope, the line above
    // eases back from it.
    if (Hero1() && d && m_bScoped)
        g_Settings.fCurrentFOV = d->Super_Snajper_Celownik ? SCOPE_FOV_SUPER : (d->XM8_Celownik ? SCOPE_FOV_XM8 : SCOPE_FOV);
    Camera.SetupCamera();
}

// --- The weapon on the body ---

void CStick::ReadGunSocket() {
    const dsc* d = WeaponDsc();
    if (!d) return;
    // The gun changes hands with the side the hero leans to.
    const char* socket = m_bLeftSide ? d->SocketHandL : d->SocketHandR;
    D3DXVECTOR3 position;
    ERotation rotation;
    if (!EEngine::GetSocketVector(m_hBody, socket, &position, &rotation)) {
        Console.Print2("Failed reading gun socket ", socket);
        return;
    }
    if (!Hero1()) position.y -= 99999.0f; // hero 0 shows no gun in cover
    HOBJECT tpp = WeaponTPP();
    EEngine::SetObjectFlags(tpp, 0x81, ~0u);
    if (tpp) tpp->bShown = 1;
    EEngine::SetObjectPositionRotation(tpp, &position, &rotation, false);
    m_vGunPos = position;
}

void CStick::ReadWeaponSocket() {
    const dsc* d = WeaponDsc();
    if (!d || d->Stun_gun) return;
    D3DXVECTOR3 camera, direction;
    Camera.GetPosition(&camera);
    Camera.GetDirection(&direction);
    // The aim starts as the far point in the middle of the view. The ray to it leaves from the
    // muzzle, so the crosshair shows what the gun would hit, not what the camera sees. The gun and
    // camera must already be placed this frame.
    const D3DXVECTOR3 far = camera + direction * Camera.GetFarZ();
    if (!EEngine::GetSocketVector(WeaponTPP(), d->Shoot_Socket_Enemy, &m_vMuzzle, nullptr))
        Console.Print2("Weapon socket read failed: ", d->Shoot_Socket_Enemy);
    SegmentHit hit;
    m_vAimPoint = FirstHit(m_vMuzzle, far, HitFilterMeshOrSkin, m_hBody, &hit) ? hit.vPoint : far;
    D3DXMATRIX viewProj;
    D3DXMatrixMultiply(&viewProj, &Camera.matView, &Camera.matProj);
    D3DXVECTOR4 screen;
    D3DXVec3Transform(&screen, &m_vAimPoint, &viewProj);
    // A point in the camera's own plane can't be projected; the crosshair keeps its last place.
    if (screen.w == 0.0f) return;
    // Maps -1..1 to a 1024 by 768 layout before scaling, with y turned over: x = 0.5 gives 768 and
    // y = 0.5 gives 192.
    m_fCrossX = g_Settings.fScaleX * 512.0f * (1.0f + screen.x / screen.w);
    m_fCrossY = g_Settings.fScaleY * 384.0f * (1.0f - screen.y / screen.w);
}

void CStick::UpdateActionDetection() {
    // Looking at an object triggers nothing during the first second in cover, while the camera is
    // still swinging into place.
    if (m_fTime < 1.0f) return;
    D3DXVECTOR3 camera, direction;
    Camera.GetPosition(&camera);
    Camera.GetDirection(&direction);
    SegmentHit hit;
    if (!FirstHit(camera, camera + direction * Camera.GetFarZ(), HitFilterAnyOther, m_hBody, &hit)) return;
    HOBJECT h = hit.hObject;
    if (!h || h->bIsLight || !h->pActionParams || !h->pActionParams->bActionOnLook) return;
    if (EngineObject.GetActionState(h) == 1) EngineObject.RunActionIfValid(h, true);
}

bool CStick::IsCrosshairVisible() const {
    if (!Weapon()) return false;
    if (!m_bOn) return true;
    // In cover the crosshair shows only in the states that Update allows to fire, and not through
    // a scope.
    return InStates(m_dwState, STICK_SHOOT_OVER_LEFT, STICK_AIM_RIGHT) && !m_bScoped;
}

// --- Clips and faces ---

void CStick::AnimationName(const char* base, char* out, size_t size) const {
    // A crouched hero 1 without a weapon on the left side plays "stoi" as "h_dol_p_stoi_bez"; left
    // gives "p" and right "l". The other hero gets no weapon suffix.
    const char* suffix = "";
    if (Hero1()) {
        const dsc* d = WeaponDsc();
        suffix = !d ? "_bez" : (d->hero_anim_add_name[0] ? d->hero_anim_add_name : d->anim_add_name);
    }
    std::snprintf(out, size, "%s_%s_%s_%s%s", Hero1() ? "h" : "j", m_bCrouched ? "dol" : "rog",
                  m_bLeftSide ? "p" : "l", base, suffix);
}

void CStick::SetAnimation(const char* base, bool loop, float blend) {
    char name[160];
    AnimationName(base, name, sizeof name);
    if (!EEngine::HasAnimation(m_hBody, name)) Console.Print3("Brak animacji ", name, "!!!");
    EEngine::SetAnim(m_hBody, name, loop, blend, 1.0);
    // A new clip resets the face, except during a grimace, which SetFaceNotTalking ends by its own
    // time.
    if (!m_bGrimacing) SetFace(NotTalkingFace(), true);
    // Compares addresses, not text: it only keeps the buffer from being copied onto itself.
    if (base != m_szAnim) CopyStr(m_szAnim, sizeof m_szAnim, base);
    m_bAnimLoop = loop;
}

void CStick::SetFace(const char* name, bool loop) {
    EEngine::SetModelAnimFace(m_hBody, name, loop, 0.2);
}

void CStick::RandomGrimace() {
    if (!Hero1()) return;
    m_fFaceTime = 0.0f;
    m_bGrimacing = 1;
    m_fSinceGrimace = 0.0f;
    char face[32];
    // The remainder by 3 plus 1 picks one of the faces 1 to 3.
    std::snprintf(face, sizeof face, "%sglowa_grymas%d", FacePrefix(), qvplat::Rand() % 3 + 1);
    SetFace(face, false);
}

void CStick::SetFaceNotTalking() {
    m_fFaceTime += m_fFrameTime;
    // A grimace lasts a little over 0.3 s, then the looping quiet face returns.
    if (!m_bGrimacing || m_fFaceTime <= 0.3f) return;
    m_bGrimacing = 0;
    char face[32];
    std::snprintf(face, sizeof face, "%s%s", FacePrefix(), "glowa_nie_gada");
    SetFace(face, true);
}

void CStick::ReactToShot(const D3DXVECTOR3* origin) {
    if (!m_bOn || !origin || m_bGrimacing) return;
    const D3DXVECTOR3 d = *origin - m_vHead;
    if (D3DXVec3Length(&d) < 512.0f) RandomGrimace();
}

void CStick::ReactToBulletImpact(const D3DXVECTOR3* impact) {
    // Impacts wait until five seconds after the last grimace. A shot passed to ReactToShot
    // directly is held back only by a grimace still showing.
    if (m_fSinceGrimace > 5.0f) ReactToShot(impact);
}

void CStick::PlayReload() {
    if (Weapon()) SetState("reload", false, 0.2f, STICK_RELOAD);
}

void CStick::PlayWeaponChange1() {
    // A second request during a change is ignored, so it can't restart the lowering clip.
    if (!m_bOn || m_dwState == STICK_CHANGE_LOWER || m_dwState == STICK_CHANGE_RAISE) return;
    m_bChangeDone = 0;
    SetState("zmiana1", false, 0.2f, STICK_CHANGE_LOWER);
}

void CStick::PlayWeaponChange2() {
    // Only the lowering state leads here, so a raise without a lowering before it does nothing.
    if (m_bOn && m_dwState == STICK_CHANGE_LOWER) SetState("zmiana2", false, 0.2f, STICK_CHANGE_RAISE);
}

// --- Hits and death ---

void CStick::OnHit(const dsc* weapon, const SegmentHit* hit, HOBJECT) {
    if (!hit) return;
    const strFXList* blood = weapon ? &weapon->Hit_Body_FX : nullptr;
    if (!blood || blood->iCount <= 0) {
        FX.AddFXByName("krew0", &hit->vPoint, nullptr);
    } else {
        // The count from the weapon's data is limited to the array's size before it serves as the
        // random range. The two effects are drawn separately and may be the same.
        const int count = std::min(blood->iCount, int(std::size(blood->pFX)));
        for (int i = 0; i < 2; ++i) FX.AddFXDesc(blood->pFX[qvplat::Rand() % count], &hit->vPoint, nullptr);
    }
    char file[64];
    std::snprintf(file, sizeof file, "sounds\\hero\\wcialo%i.wav", qvplat::Rand() % 3 + 1);
    SoundMgr.PlaySound3D(file, &hit->vPoint, 1024.0f);
    Player.PlayOuchVoice();
    EShakeParams shake;
    shake.bOn = 1;
    shake.fAmplitude0 = 2.0f;
    shake.fPeriod0 = 0.6f;
    shake.fAmplitude1 = 2.0f;
    shake.fPeriod1 = 0.4f;
    shake.fAmplitude2 = 2.0f;
    shake.fPeriod2 = 0.4f;
    shake.fRange = 640.0f;
    shake.fDuration = 1.0f;
    Camera.StartShake(&shake, &hit->vPoint);
}

void CStick::StartDeathPhysics() {
    ESkinMesh* skin = BodySkin();
    if (!m_bOn || !skin) return;
    skin->StartRagDoll(8.0f, 0.9f, true, true);
    if (g_Settings.Debug > 3) Console.Print("Fizyka smierci po StartPhysicsOLD");
    // m_vFacing points away from the cover, so the body falls back towards the open side.
    skin->RagDollPush(&m_vFacing);
    if (const strItem* w = Weapon()) {
        EEngine::SetObjectFlags(w->hHeldObject, OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN);
        EEngine::SetObjectFlags(w->hTPPObject, OBJECT_FLAG_DEAD, ~0u);
    }
}

void CStick::DeathCamera() {
    ESkinMesh* skin = BodySkin();
    if (!skin) return;
    D3DXVECTOR3 spine, camera;
    if (!skin->GetNodePosition("Bip01_Spine1", &spine)) return;
    Camera.GetPosition(&camera);
    const D3DXVECTOR3 direction = Unit(spine - camera);
    // With the camera exactly at the spine there is no direction to look in, and the present view
    // is kept.
    if (D3DXVec3Length(&direction) == 0.0f) return;
    const ERotation view(&direction);
    Camera.SetTransform(&view);
    Camera.SetupCamera();
}

void CStick::RenderHint() {
    if (!m_bOn || CinematicBarsOn() || !Hero1() || !m_bShowHint) return;
    const int key = CmdMgr.m_Bindings[14][0];
    // The range is tested before the name table is indexed; a binding outside it leaves the key's
    // name blank.
    const char* keyName = key >= 0 && key < NUM_KEYS ? CmdMgr.m_KeyNames[key] : "";
    char text[256];
    std::snprintf(text, sizeof text, "%s %s %s", TextMgr.GetText(">G01"), keyName, TextMgr.GetText(">G26"));
    // The shadow is drawn first, two units right and down, so that the text lies on top of it.
    FontMgr.DrawTextScaled(text, 514.0f, 660.0f, Panel.m_dwPromptShadowColor, true, false);
    FontMgr.DrawTextScaled(text, 512.0f, 658.0f, Panel.m_dwPromptColor, true, false);
}
