/*
 * Runs a short slow-motion camera flight around a dying character. A death enters through
 * OnCharacterDeath, which applies the start conditions and calls Start; from then on bActive lets
 * the hero update call Update in place of normal play. Update moves the camera and ends the flight
 * when the time is up, while MoveCamera ends it early if the target is gone. Start saves the
 * camera transform that End puts back. OnEnterWorld has to make the collision box before a flight
 * begins.
 */
#include "player/OBE.h"

#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "physics/PlayerSlide.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/WeaponAim.h"

COBE OBE;

namespace {

constexpr char kBoxFile[] = "prefabs\\special\\kamera.x";
constexpr DWORD kBoxFlags = 128;
constexpr float kLookAbove = 24.0f;
const D3DXVECTOR3 kBoxAway(0.0f, -999999.0f, 0.0f);

float DistanceBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

D3DXVECTOR3 UnitOr(const D3DXVECTOR3& v, float* length) {
    *length = D3DXVec3Length(&v);
    return *length > 0.0f ? v / *length : D3DXVECTOR3(0, 0, 0);
}

// A character that keeps the fight going near the hero.
bool IsFighterNear(const strPostac& c) {
    if (!c.bUsed || c.bDead || c.bSuspended || c.bGhost || c.bFakeHero) return false;
    // A character without a target still counts as a fighter. One whose target does not have 128
    // in dwFlag3, the category Player.cpp gives the hero's bodies, does not.
    if (c.pTarget && c.pTarget->dwFlag3 != 128) return false;
    return c.fDistToHero <= COBE::FIGHTER_DISTANCE;
}

// Blood at the death: four random entries of the weapon's body list, or three "krew0".
void AddDeathBlood(const D3DXVECTOR3* at) {
    const dsc* weapon = Bronie.m_pActBron ? Bronie.m_pActBron->pDsc : nullptr;
    if (!weapon || !at) return;
    const strFXList& list = weapon->Hit_Body_FX;
    const int count = std::min(list.iCount, int(std::size(list.pFX)));
    if (count <= 0) {
        for (int i = 0; i < 3; ++i) FX.AddFXByName("krew0", at, nullptr);
        return;
    }
    for (int i = 0; i < 4; ++i) FX.AddFXDesc(list.pFX[qvplat::Rand() % count], at, nullptr);
}

} // namespace

float FirstBlockedStep(HOBJECT box, const D3DXVECTOR3& from, const D3DXVECTOR3& u, float start, float step,
                       float length) {
    if (start >= length) return length;
    const D3DXVECTOR3 first = from + u * start, last = from + u * length;
    if (!MovePlayerSlide.TestObjectMove(box, &first, &last) && MovePlayerSlide.IsPositionFree(box, &first))
        return length;
    // With start 20, step 16 and length 50 the box is tested at 20 and 36. Blocked at 36 returns
    // 36; with both free t ends at 52 and is cut to 50.
    float t = start;
    for (; t < length; t += step) {
        const D3DXVECTOR3 at = from + u * t;
        if (!MovePlayerSlide.IsPositionFree(box, &at)) break;
    }
    return std::min(t, length);
}

void COBE::OnEnterWorld() {
    m_hCameraBoundingBox = Engine.AddMeshObject(OT_MESH, kBoxFile, kBoxFlags, 0, &kBoxAway, nullptr);
    if (!m_hCameraBoundingBox) Console.Print("m_hCameraBoundingBox FAILED");
    bActive = 0;
    m_vOrbitAxis = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
}

void COBE::OnExitWorld() {
    if (m_hCameraBoundingBox && m_hCameraBoundingBox->bUsed) Engine.DeleteObject(m_hCameraBoundingBox);
    m_hCameraBoundingBox = nullptr;
    m_hTarget = nullptr;
    bActive = 0;
}

void COBE::OnCharacterDeath(HOBJECT object, const D3DXVECTOR3* bloodPos) {
    if (!object) return;
    const strPostac* character = PostacMgr.FindCharacterByObject(object);
    // bKillCamera skips the distance and fighter tests of CanStart, but Start still refuses while
    // a flight is running.
    if ((character && character->bKillCamera) || CanStart(object)) Start(object, bloodPos);
}

bool COBE::CanStart(HOBJECT object) const {
    if (!object) return false;
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    if (DistanceBetween(object->vPos, camera) < MIN_DISTANCE) return false;
    // A dying character in this table must already be marked dead, or near the hero it could count
    // as a fighter itself.
    return std::none_of(std::begin(PostacMgr.m_Postacie), std::end(PostacMgr.m_Postacie), IsFighterNear);
}

void COBE::Start(HOBJECT object, const D3DXVECTOR3* bloodPos) {
    if (!object || bActive) return;
    if (Bronie.m_bZoom && Bronie.m_pActBron) Bronie.ToggleZoom();
    WeaponAim.DisableTargetMode();
    Camera.GetTransform(&m_SavedCamera);
    m_hTarget = object;
    bActive = 1;
    Camera.GetPosition(&m_vCameraPos);
    Camera.GetDirection(&m_vCameraDir);
    m_fElapsed = 0.0f;
    m_fSpeed = 0.0f;
    m_fStartDistance = m_fFreeDistance = DistanceBetween(object->vPos, m_vCameraPos);
    AddDeathBlood(bloodPos);
}

void COBE::Update() {
    Console.Trace("COBE::Update");
    g_Settings.GlobalTimeSpeed = TIME_SPEED;
    m_fElapsed += Engine.fFrameTime;
    MoveCamera();
    // MoveCamera may already have called End, so bActive is tested to avoid ending twice.
    if (bActive && m_fElapsed > DURATION) End();
    Console.Trace("exiting COBE::Update");
}

void COBE::MoveCamera() {
    if (!m_hTarget || !m_hTarget->bUsed || !m_hTarget->Object) {
        End();
        return;
    }
    D3DXVECTOR3 head = m_hTarget->vPos;
    EEngine::GetNodePosition(m_hTarget, "Bip01_Head", &head);
    m_vLookPoint = head + D3DXVECTOR3(0.0f, kLookAbove, 0.0f);

    const D3DXVECTOR3 hero = Stick.m_bOn ? Stick.m_vPose : Player.m_vPos;
    float length;
    D3DXVECTOR3 d = UnitOr(D3DXVECTOR3(hero.x - head.x, 0.0f, hero.z - head.z), &length);
    if (length == 0.0f) d = D3DXVECTOR3(hero.x - head.x, 0.0f, hero.z - head.z);
    ERotation orbit(&d);
    // The angle grows with the elapsed time: after 4 seconds it is 0.4 * 4 = 1.6 radians, about 92
    // degrees round the head from the hero's side.
    orbit.RotateAxisAngle(&m_vOrbitAxis, -ORBIT_RATE * m_fElapsed);
    D3DXVECTOR3 wanted = head + orbit.vForward * 256.0f + D3DXVECTOR3(0.0f, 96.0f, 0.0f);

    const float t = Engine.fFrameTime;
    const float e = DistanceBetween(m_vCameraPos, m_vLookPoint);
    // The camera flies without a wall test until it is near the look point, then follows the orbit
    // through PlaceCamera. From a start distance of 2000 the switch comes below 500; from 600 it
    // comes below 320, as a quarter would be only 150.
    if (e < 0.25f * m_fStartDistance || e < 320.0f) {
        PlaceCamera(&wanted);
        m_vCameraPos = wanted;
    } else {
        float gap;
        const D3DXVECTOR3 u = UnitOr(wanted - m_vCameraPos, &gap);
        // The speed aimed at is 0.98 of the remaining gap per second, but at least 960: a gap of
        // 2000 gives 1960, a gap of 500 gives 960.
        const float s = std::max(960.0f, 0.98f * gap);
        if (m_fSpeed < s)
            m_fSpeed = std::min(s, m_fSpeed + 96.0f * s * t);
        else
            m_fSpeed = std::max(s, m_fSpeed - 46.0f * s * t);
        m_vCameraPos += u * (m_fSpeed * t);
    }
    float unused;
    m_vCameraDir = UnitOr(head - m_vCameraPos, &unused);
    const ERotation view(&m_vCameraDir);
    Camera.SetPosition(&m_vCameraPos);
    Camera.SetTransform(&view);
    Camera.SetupCamera();
}

void COBE::PlaceCamera(D3DXVECTOR3* point) {
    float n;
    const D3DXVECTOR3 u = UnitOr(*point - m_vLookPoint, &n);
    const float f = FirstBlockedStep(m_hCameraBoundingBox, m_vLookPoint, u, SWEEP_START, SWEEP_STEP, n);
    const float g = std::fabs(m_fFreeDistance - f);
    // The correction speeds up with the square of the difference: 100 units off gives 0.2 * 100 *
    // 100 = 2000, 10 off gives the minimum of 32. Moving in uses twice this rate and moving out
    // 1.1 times, so the camera pulls in faster than it drifts back out.
    const float rate = std::max(32.0f, 0.2f * g * g);
    const float dt = Engine.fFrameTime;
    if (m_fFreeDistance > f)
        m_fFreeDistance = std::max(f, m_fFreeDistance - 2.0f * rate * dt);
    else if (m_fFreeDistance < f)
        m_fFreeDistance = std::min(f, m_fFreeDistance + 1.1f * rate * dt);
    *point = m_vLookPoint + u * m_fFreeDistance;
}

void COBE::End() {
    bActive = 0;
    g_Settings.GlobalTimeSpeed = 1.0f;
    Camera.SetTransform(&m_SavedCamera);
}
