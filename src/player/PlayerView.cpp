// The hero's camera: the mouse look aims it by yaw and pitch, and it stands at the eye,
// which follows crouching.
#include <algorithm>

#include "app/Mouse.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

constexpr float kEyeSpeed = 250.0f; // units per second

} // namespace

void CPlayer::UpdateMouseLook() {
    if (ScriptedCameraDrives() || !Engine.bWorldLoaded || !m_hHero || MainGame.dwLevelFrameCounter < FRAME_HERO ||
        CutScene.IsRunning() || g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || Panel.bMissionFailed ||
        Stick.m_bOn)
        return;
    MouseLook();
}

void CPlayer::MouseLook() {
    if (m_bOnLadder || Menu.m_bOn) return;
    AimCameraAtEye();
}

// The view from the mouse's look angles, the pitch held within 88 degrees.
void CPlayer::AimCameraAtEye() {
    const double pitch = std::clamp(Mouse.m_State.dPitch, -MOUSE_PITCH_LIMIT, MOUSE_PITCH_LIMIT);
    m_ViewRot = ERotation(float(Mouse.m_State.dYaw), float(pitch), 0.0f);
    Camera.SetTransform(&m_ViewRot);
    m_vForward = m_ViewRot.vForward;
    m_vRight = m_ViewRot.vRight;
}

void CPlayer::AdjustCamera() {
    D3DXVECTOR3 eye = m_vPos;
    const float step = kEyeSpeed * Engine.fFrameTime;
    if (m_bCrouching)
        m_fEyeHeight = std::max(EYE_CROUCHED, m_fEyeHeight - step);
    else
        m_fEyeHeight = std::min(EYE_STANDING, m_fEyeHeight + step);
    eye.y += m_fEyeHeight;
    AimCameraAtEye();
    Camera.SetPosition(&eye);
}
