// The hero's camera in normal play: the mouse look (pitch limit, inertia, a scripted
// look-at, the weapon's kick, the sprint sway) sets its orientation; AdjustCamera puts
// it at the eye (crouching, walking and running bob, strafe roll) and places the weapon.
#include <algorithm>
#include <cmath>

#include "app/Mouse.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "player/Bronie.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

// Crouching from 46 to 20 units takes 26 / 250, about 0.1 s.
constexpr float kEyeSpeed = 250.0f; // units per second
// The bob phase runs 0..4 pi over two steps. The up and down sine repeats on each step, the
// sideways one, at half the phase, only once in both.
constexpr float kBobStep = 6.2831853f;
constexpr float kBobTwoSteps = 12.566371f;

// One key of the sprint sway: the camera's offset and its turns about the view's right,
// up and forward axes.
struct SwayKey {
    float x, y, z;
    // Radians. MouseLook scales them by m_fSwayWeight before turning the view.
    float pitch, yaw, roll;
};

// 25 keys sampled 30 times a second; the last leads back to the first.
constexpr SwayKey kSprintSway[] = {
    {1.079f, -3.468f, 2.630f, -0.0149f, 0.0417f, 0.0846f},
    {0.931f, -2.198f, 1.965f, 0.0036f, 0.0216f, 0.0680f},
    {0.862f, -0.903f, 0.934f, 0.0185f, 0.0108f, 0.0443f},
    {0.912f, 0.230f, -0.174f, 0.0396f, 0.0155f, 0.0144f},
    {1.049f, 0.898f, -0.681f, 0.0867f, 0.0503f, -0.0160f},
    {0.761f, 0.712f, 0.075f, 0.1469f, 0.0528f, -0.0191f},
    {0.065f, 0.219f, 1.179f, 0.1771f, 0.0158f, -0.0093f},
    {-0.972f, -0.430f, 2.335f, 0.1718f, -0.0541f, 0.0014f},
    {-1.918f, -0.777f, 2.913f, 0.1354f, -0.1051f, 0.0133f},
    {-2.620f, -0.607f, 2.738f, 0.0877f, -0.0932f, 0.0509f},
    {-3.133f, -0.117f, 2.041f, 0.0302f, -0.0559f, 0.0937f},
    {-3.436f, 0.589f, 0.951f, -0.0275f, -0.0108f, 0.1304f},
    {-3.178f, 1.193f, 0.097f, -0.0225f, 0.0172f, 0.1154f},
    {-2.386f, 1.685f, -0.602f, 0.0013f, 0.0363f, 0.0931f},
    {-1.162f, 2.082f, -1.264f, 0.0362f, 0.0427f, 0.0722f},
    {0.207f, 2.377f, -1.975f, 0.0585f, 0.0152f, 0.0795f},
    {1.083f, 2.363f, -2.701f, 0.0824f, -0.0068f, 0.0977f},
    {1.573f, 2.107f, -3.333f, 0.1084f, -0.0023f, 0.1173f},
    {1.731f, 1.652f, -3.764f, 0.1349f, 0.0345f, 0.1354f},
    {1.692f, 0.988f, -3.580f, 0.1443f, 0.0721f, 0.1421f},
    {1.623f, 0.222f, -2.820f, 0.1302f, 0.0853f, 0.1338f},
    {1.543f, -0.679f, -1.546f, 0.0988f, 0.0815f, 0.1180f},
    {1.403f, -1.728f, 0.127f, 0.0559f, 0.0682f, 0.1012f},
    {1.203f, -2.889f, 1.806f, 0.0081f, 0.0511f, 0.0894f},
    {1.084f, -3.520f, 2.650f, -0.0157f, 0.0425f, 0.0852f},
};
// At 30 keys a second the loop lasts 25 / 30, about 0.83 s.
constexpr DWORD kSwayKeys = sizeof kSprintSway / sizeof kSprintSway[0];
static_assert(kSwayKeys == 25);
constexpr float kSwayKeyTime = 1.0f / 30.0f;

float Lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

// An angle of 0..2 pi as -pi..pi.
float AroundZero(float angle) {
    // A turn of 6.2 comes back as about -0.083, so a small negative angle stays small.
    return angle > D3DX_PI ? angle - 2.0f * D3DX_PI : angle;
}

// The axis comes by reference, so callers hand over a copy rather than a vector of the rotation
// being turned.
void Turn(ERotation* rotation, const D3DXVECTOR3& axis, float angle) {
    if (angle != 0.0f) rotation->RotateAxisAngle(&axis, angle);
}

bool WeaponZoomedIn() {
    return Bronie.m_pActBron && Bronie.m_fZoomBlend > 0.5f;
}

} // namespace

// Both indices wrap, so key 24 blends into key 0. Halfway between keys 0 and 1 the x offset is
// (1.079 + 0.931) / 2 = 1.005. f is not clamped here; UpdateSprintSway keeps it in 0..1.
CPlayer::SwayPose CPlayer::SprintSwayKey(DWORD key, float f) {
    const SwayKey& a = kSprintSway[key % kSwayKeys];
    const SwayKey& b = kSprintSway[(key + 1) % kSwayKeys];
    return {D3DXVECTOR3(Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f)), Lerp(a.pitch, b.pitch, f),
            Lerp(a.yaw, b.yaw, f), Lerp(a.roll, b.roll, f)};
}

// While one of these conditions holds the view orientation stays as it was. Ladder and menu are
// tested in MouseLook itself.
void CPlayer::UpdateMouseLook() {
    if (ScriptedCameraDrives() || !Engine.bWorldLoaded || !m_hHero ||
        MainGame.dwLevelFrameCounter < FRAME_HERO || CutScene.IsRunning() || g_PlayerState.m_bDead ||
        g_PlayerState.m_bGameOver || Panel.bMissionFailed || Stick.m_bOn)
        return;
    MouseLook();
}

void CPlayer::MouseLook() {
    if (m_bOnLadder || Menu.m_bOn) return;
    const float dt = Engine.fFrameTime;
    const ERotation target = LookTarget(dt);
    // With inertia the view covers only a share of the remaining turn each frame: at 0.9 and a
    // 0.02 s frame that is 0.1 * 0.02 = 0.002 of it. The cap of 0.99 keeps the share above zero,
    // so the view still follows the mouse.
    if (m_fMouseInertia > 0.001f) {
        m_fMouseInertia = std::min(m_fMouseInertia, 0.99f);
        m_ViewRot.Slerp(&target, (1.0f - m_fMouseInertia) * dt);
    } else {
        m_ViewRot = target;
    }
    // The kick turns the view, not the mouse angles, so without inertia it is built anew each
    // frame and does not add up. For m_fHitBack 1 it is 0.08 rad unzoomed, and at full zoom 0.03
    // standing or 0.01 crouched.
    if (Bronie.m_fHitBack > 0.0f) {
        m_vRight = m_ViewRot.vRight;
        const float zoom = Bronie.m_fZoomBlend;
        float a = 0.06f, b = 0.08f;
        if (zoom > 0.9f) {
            a = m_bCrouching ? 0.005f : 0.01f;
            b = m_bCrouching ? 0.005f : 0.02f;
        }
        m_ViewRot.RotateAxisAngle(&m_vRight, -Bronie.m_fHitBack * (zoom * a + b));
    }
    if (m_fSwayWeight != 0.0f) {
        // The axes are copied before the first turn, so that yaw and roll use the view's axes as
        // they were and not those already tilted by pitch.
        const ERotation axes = m_ViewRot;
        Turn(&m_ViewRot, axes.vRight, m_fSwayPitch * m_fSwayWeight * 0.7f);
        Turn(&m_ViewRot, axes.vUp, m_fSwayYaw * m_fSwayWeight);
        Turn(&m_ViewRot, axes.vForward, m_fSwayRoll * m_fSwayWeight);
    }
    Camera.SetTransform(&m_ViewRot);
    // Taken last, so both vectors include the kick and the sway, just as the camera does.
    m_vForward = m_ViewRot.vForward;
    m_vRight = m_ViewRot.vRight;
}

// Where the view wants to look: the mouse angles, or, during a scripted look-at, the
// mouse's turn within the look-at's angle around the direction to its object.
ERotation CPlayer::LookTarget(float dt) {
    HOBJECT object = Camera.bLookAt ? Engine.FindObject(Camera.szLookAtObject, false) : nullptr;
    if (Camera.bLookAt && !object) Camera.SetObjectToLookAt(nullptr, 0.0f); // its object is gone
    if (!object) {
        // Only the angle used for the view is limited; the mouse state keeps its own value.
        const double pitch = std::clamp(Mouse.m_State.dPitch, -MOUSE_PITCH_LIMIT, MOUSE_PITCH_LIMIT);
        return ERotation(float(Mouse.m_State.dYaw), float(pitch), 0.0f);
    }
    D3DXVECTOR3 eye;
    Camera.GetPosition(&eye);
    const D3DXVECTOR3 toObject = object->vPos - eye;
    // With the eye exactly on the object there is no direction to turn to, so the last one is
    // kept.
    if (D3DXVec3Length(&toObject) > 0.0f) {
        const ERotation toward(&toObject);
        m_LookAtRot.Slerp(&toward, 2.0f * dt);
    }
    // The field serves here as an angle in degrees: 30 lets the mouse stray 0.524 rad to each
    // side.
    const double alpha = double(Camera.fLookAtTime) * D3DX_PI / 180.0;
    // The limits are written back to the mouse state, so movement past the edge is not stored and
    // turning back answers at once.
    Mouse.m_State.dYaw = std::clamp(Mouse.m_State.dYaw, -alpha, alpha);
    Mouse.m_State.dPitch = std::clamp(Mouse.m_State.dPitch, -alpha, alpha);
    ERotation target = m_LookAtRot;
    // Yaw goes about the world's up axis first, then pitch about the right axis that results, so
    // that the mouse adds no roll.
    Turn(&target, D3DXVECTOR3(0.0f, 1.0f, 0.0f), float(Mouse.m_State.dYaw));
    const D3DXVECTOR3 right = target.vRight;
    Turn(&target, right, float(Mouse.m_State.dPitch));
    return target;
}

void CPlayer::UpdateSprintSway() {
    const float dt = m_fFrameTime;
    // The previous frame's ground contact counts too, so a single frame off the floor does not
    // break the sway.
    const bool sprinting = (m_bOnGround || m_bWasOnGround) && m_bRunning && m_bMoving && !m_bCrouching &&
                           !ScriptedCameraDrives() && !CinematicBarsOn() && !CutScene.IsRunning();
    if (sprinting) {
        m_dwSwayKey %= kSwayKeys;
        // Times 30 turns the seconds within a key into 0..1; the loop below leaves at most one
        // key's time over.
        const SwayPose pose = SprintSwayKey(m_dwSwayKey, m_fSwayKeyTime * 30.0f);
        m_vSwayOffset = pose.offset;
        m_fSwayPitch = pose.pitch;
        m_fSwayYaw = pose.yaw;
        m_fSwayRoll = pose.roll;
        m_fSwayKeyTime += dt;
        // A long frame may pass several keys: 0.07 s from zero moves on two keys and leaves 0.0033
        // s.
        while (m_fSwayKeyTime > kSwayKeyTime) {
            m_dwSwayKey = (m_dwSwayKey + 1) % kSwayKeys;
            m_fSwayKeyTime -= kSwayKeyTime;
        }
        // The cap is 0.3 when tired in combat mode and 0.12 when rested outside it. The weight
        // climbs at 4 per second, so even 0.3 is reached in 0.075 s.
        const float cap =
            (m_fStamina < 0.7f ? 0.6f : 0.4f) * (g_PlayerState.m_bCombatMode ? 1.0f : 0.6f) * 0.5f;
        m_fSwayWeight = std::min(cap, m_fSwayWeight + 4.0f * dt);
        return;
    }
    // After the sprint the offset shrinks by 16 units per second. An offset of zero length always
    // takes the first branch, which keeps the division below from zero.
    const float length = D3DXVec3Length(&m_vSwayOffset);
    const float shrunk = length - 16.0f * dt;
    if (shrunk <= 0.1f)
        m_vSwayOffset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    else
        m_vSwayOffset *= shrunk / length;
    // The three angles fade as one rotation; the cap of 1 stops a long frame from overshooting.
    ERotation turn(m_fSwayYaw, m_fSwayPitch, m_fSwayRoll);
    const ERotation none;
    turn.Slerp(&none, std::min(1.0f, 6.0f * dt));
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    turn.GetYawPitchRoll(&pitch, &yaw, &roll);
    m_fSwayPitch = AroundZero(pitch);
    m_fSwayYaw = AroundZero(yaw);
    m_fSwayRoll = AroundZero(roll);
    // The next sprint starts at the first key. Zero weight makes MouseLook leave out the sway's
    // turns at once, while AdjustCamera still adds the fading offset.
    m_dwSwayKey = 0;
    m_fSwayKeyTime = 0.0f;
    m_fSwayWeight = 0.0f;
}

// The weapon's own share of a shot's kick, turning it about its right axis.
void CPlayer::KickWeapon(ERotation* weapon) const {
    // The weapon starts from the camera's view, which already holds MouseLook's kick, so this turn
    // comes on top. For m_fHitBack 1 it is 0.04 rad unzoomed, and at full zoom 0.035 standing or
    // 0.02 crouched.
    if (Bronie.m_fHitBack <= 0.0f) return;
    const float zoom = Bronie.m_fZoomBlend;
    float a = 0.05f, b = 0.04f;
    if (zoom >= 0.5f) {
        a = m_bCrouching ? 0.01f : 0.02f;
        b = m_bCrouching ? 0.01f : 0.015f;
    }
    const D3DXVECTOR3 right = weapon->vRight;
    weapon->RotateAxisAngle(&right, -Bronie.m_fHitBack * (zoom * a + b));
}

// Needs the orientation MouseLook gave the camera, and adds only the position. Eye height, bob and
// sway offset are summed before the weapon is placed, so that it moves with the eye.
void CPlayer::AdjustCamera() {
    const float dt = m_fFrameTime;
    D3DXVECTOR3 eye = m_vPos;
    ERotation view;
    Camera.GetTransform(&view);
    const float rise = kEyeSpeed * dt;
    m_fEyeHeight = m_bCrouching ? std::max(EYE_CROUCHED, m_fEyeHeight - rise)
                                : std::min(EYE_STANDING, m_fEyeHeight + rise);
    eye.y += m_fEyeHeight;
    UpdateStrafeRoll(dt);
    // HeadBob leaves these untouched when there is no bob, so they must start at zero.
    float bobX = 0.0f, bobY = 0.0f;
    eye += HeadBob(view, dt, &bobX, &bobY);

    ERotation weapon = view;
    // At most 1.9 * 0.04 = 0.076 rad; the strafe leans the weapon, not the view.
    Turn(&weapon, view.vForward, 1.9f * m_fStrafeRoll);
    KickWeapon(&weapon);
    eye += m_vSwayOffset;
    Bronie.PlaceWeaponInHands(&eye, &weapon, bobX, bobY);

    const bool zoomed = WeaponZoomedIn();
    // These changes go into the mouse angles, so the aim itself wanders, and it shows when
    // MouseLook next runs.
    if (m_bMoving) {
        if (zoomed) {
            Mouse.m_State.dYaw += 0.5 * bobX * dt;
            Mouse.m_State.dPitch -= 0.4 * bobY * dt;
        } else {
            Mouse.m_State.dYaw += bobX * (m_bRunning ? 0.06 : 0.03) * dt;
        }
    }
    if (zoomed) {
        m_fScopeSteadyTime += dt;
        // The first five seconds of zoom are steady. Then the drift grows by 0.03 per second:
        // after 15 s x is 10 and the drift has 0.3 of its full strength, reached at about 38 s.
        const float x = std::max(0.0f, m_fScopeSteadyTime - 5.0f);
        Mouse.m_State.dPitch += std::sin(0.9f * x) * std::min(1.0f, 0.03f * x) * 0.007f * dt;
    } else {
        m_fScopeSteadyTime = 0.0f;
    }
    Camera.SetPosition(&eye);
}

void CPlayer::UpdateStrafeRoll(float dt) {
    // Both keys together cancel out. The full lean takes 0.16 s to build and 0.2 s to fade, and
    // the fade stops at zero instead of swinging past it.
    if (m_bStrafeLeft || m_bStrafeRight) {
        if (m_bStrafeLeft) m_fStrafeRoll += 0.25f * dt;
        if (m_bStrafeRight) m_fStrafeRoll -= 0.25f * dt;
        m_fStrafeRoll = std::clamp(m_fStrafeRoll, -0.04f, 0.04f);
    } else if (m_fStrafeRoll > 0.0f) {
        m_fStrafeRoll = std::max(0.0f, m_fStrafeRoll - 0.2f * dt);
    } else {
        m_fStrafeRoll = std::min(0.0f, m_fStrafeRoll + 0.2f * dt);
    }
}

// The running or walking bob: the weapon's two bob values, and the eye's offset
// (walking only). A walking bob that loses its cause runs on to the end of its step.
D3DXVECTOR3 CPlayer::HeadBob(const ERotation& view, float dt, float* bobX, float* bobY) {
    // A hero held within so small a radius counts as standing still on the ground. The cleared
    // flags also hold for the rest of AdjustCamera.
    if (m_bMovementRadius && m_fMovementRadius < 10.0f) {
        m_bRunning = m_bMoving = 0;
        m_bOnGround = 1;
    }
    const float step = 0.5f * 23.0f * dt;
    const float phase = m_fBobPhase;
    D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
    const bool running = m_bRunning && !m_bCrouching && m_bOnGround && m_bMoving;
    // The bob may stop only in the window one frame's step wide just after 2 pi; at 0.02 s that is
    // 6.28 to 6.51. Elsewhere it runs on to there or to the wrap at 4 pi, where the sines are near
    // zero and the eye does not jump.
    const bool finishingStep = phase != 0.0f && (phase < kBobStep || phase > kBobStep + step);
    if (running) {
        if (m_bMoving && !g_PlayerState.m_bCombatMode && g_PlayerState.m_bHero == 0) Camera.StartBlendIn();
        *bobX = 1.3f * std::sin(0.5f * phase) * 0.4f;
        *bobY = 1.3f * std::sin(phase) * 0.25f;
    } else if (m_bMoving || (!m_bOnGround && !m_bWasOnGround) || finishingStep) {
        // The eye moves up to 1.56 units vertically and 1.95 sideways.
        const float c = 1.3f * std::sin(phase);
        const float side = 1.3f * std::sin(0.5f * phase);
        offset = view.vUp * (1.2f * c) + view.vRight * (1.5f * side);
        *bobX = side * 0.1f;
        *bobY = 0.05f * c;
    } else {
        m_fBobPhase = 0.0f;
        return offset;
    }
    m_fBobPhase = phase + step;
    // Both sines are back near zero at 4 pi, so the restart is not seen.
    if (m_fBobPhase > kBobTwoSteps) m_fBobPhase = 0.0f;
    return offset;
}
