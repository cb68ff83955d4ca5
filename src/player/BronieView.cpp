// The weapon in view: where the first-person model stands in front of the eye (carried
// and aimed pose, bob, lowering, sway, kick), the zoom blend with its field of view and
// depth of field, the scope overlays, which models show, and the two weapon lights:
// the laser sight (beam, dot and dust) and the flashlight projector.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "game/CutScene.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

namespace {

// The pose, the zoom and the lights are worked out from a few values kept between frames and
// advanced by m_fFrameTime. The central one is m_fZoomBlend, from 0 carried to 1 aimed: UpdateZoom
// moves it, PlaceWeaponInHands mixes the two poses by it, and UpdateScope swaps the model for an
// overlay when it reaches 1. UpdateBob, UpdateAimRotation and UpdateSway supply the offsets that
// PlaceWeaponInHands adds. For the laser, UpdateLight fills a vertex buffer through
// UpdateLaserSight, and Render later draws what was last written there.
constexpr DWORD kHeldShown = 0x8081;
constexpr DWORD kHidden = 128;
constexpr DWORD kSpriteShown = 0x801;
constexpr float kTurnRate = 6.2831854f; // rotation offsets, radians per second
// A state must last this many seconds before the weapon reacts, so a short hop does not move it.
constexpr float kLoweringDelay = 0.26f;
constexpr float kMaxLowered = 0.2f;
constexpr float kMaxSway = 0.07f;
constexpr DWORD kLaserColour = 0x50FFFFFF;
constexpr float kScopeFov = 0.45f, kXM8Fov = 0.65f, kSuperScopeFov = 0.14f;

// The order and size of the members must agree with m_dwLaserFVF, by which Direct3D reads the
// buffer: 12 bytes of position, 4 of colour, 8 of texture coordinates.
struct LaserVertex {
    D3DXVECTOR3 p;
    D3DCOLOR c;
    float u, v;
};
static_assert(sizeof(LaserVertex) == 24);
constexpr UINT kLaserVBBytes = 6 * sizeof(LaserVertex); // 144

// The step never passes the target: 0.9 towards 1.0 by 0.3 gives 1.0.
float Toward(float value, float target, float step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

void SetFieldOfView(float fov) {
    g_Settings.fCurrentFOV = fov;
    Camera.SetupCamera();
}

void Show(HOBJECT h, DWORD flags) {
    if (h) EEngine::SetObjectFlags(h, flags, ~0u);
}

bool HasScope(const dsc* d) {
    return d && (d->Snajper_Celownik || d->Super_Snajper_Celownik);
}

// The handle is cleared even when the object is no longer in use, so the caller cannot delete it
// twice.
void DeleteIfUsed(HOBJECT* h) {
    if (*h && (*h)->bUsed) Engine.DeleteObject(*h);
    *h = nullptr;
}

} // namespace

// --- Placing the weapon ---

void CBronie::PlaceWeaponInHands(const D3DXVECTOR3* eye, const ERotation* rotation, float bobX, float bobY) {
    if (!eye || !rotation) return;
    // Copied first, so that writing m_vWeaponPos cannot change it should eye point there.
    const D3DXVECTOR3 p = *eye;
    m_vWeaponPos = p;
    m_WeaponRot = *rotation;
    const D3DXVECTOR3 f = rotation->vForward, r = rotation->vRight, u = rotation->vUp;
    // Runs before the weapon test, so the grenade hand and the knife are placed with no weapon in
    // hand too.
    PlaceHandModels(p, *rotation);
    const strItem* weapon = m_pActBron;
    if (!weapon) return;

    // The first 0.1 of lowering has no visible effect: m_fLowered at its limit of 0.2 lowers the
    // weapon by 0.1.
    const float low = std::max(0.0f, m_fLowered - 0.1f);
    const float m = weapon->fMovement;
    const D3DXVECTOR3& carried = weapon->vCarriedPos;
    const D3DXVECTOR3& aim = weapon->vAimPos;
    // Two positions are built: carried, with the weapon's own share of the bob and the lowering,
    // and aimed, with a twentieth of the bob and no lowering.
    const D3DXVECTOR3 c = p + r * (m * bobX + carried.x) + u * (m * bobY + carried.y - low) + f * carried.z;
    const D3DXVECTOR3 a = p + r * (aim.x + 0.05f * bobX) + u * (aim.y + 0.05f * bobY) + f * aim.z;
    // Blend 0 gives the carried place, 1 the aimed one, 0.5 the middle. A draw progress of 1 holds
    // the weapon 8 units below its place.
    m_vWeaponPos = c + (a - c) * m_fZoomBlend - u * (8.0f * m_fDrawProgress);

    // The sway fades out as the zoom comes in, while the small sine wobble stays and runs only
    // while the view turns.
    m_WeaponRot.RotateAxisAngle(&u, 0.01f * std::sin(6.0f * m_fTurnTime) + (1.0f - m_fZoomBlend) * m_fSway);
    if (m_fYawOffset != 0.0f) m_WeaponRot.RotateAxisAngle(&u, m_fYawOffset);
    if (m_fPitchOffset != 0.0f) {
        // The axis is copied because the rotation being changed owns the original.
        const D3DXVECTOR3 right = m_WeaponRot.vRight;
        m_WeaponRot.RotateAxisAngle(&right, m_fPitchOffset);
    }
    // Read again after the turns, so that the offsets below follow the weapon's own axes and not
    // the view's.
    const D3DXVECTOR3 f2 = m_WeaponRot.vForward, r2 = m_WeaponRot.vRight, u2 = m_WeaponRot.vUp;
    m_fHitBack = m_fHitBack > 0.0f ? std::max(0.0f, m_fHitBack - m_fKickRate * m_fFrameTime) : 0.0f;
    const float k = Player.m_fLadderLowered;
    m_vWeaponPos += -k * u2 + 3.0f * k * r2 - k * f2;
    m_vWeaponPos -= u2 * (6.0f * m_fGunLowered);
    if (m_dwKnifeState == 2 || m_dwKnifeState == 3) return; // the held model keeps its place
    m_vWeaponPos -= u2 * (10.0f * m_fKnifeRaise);
    if (!weapon->hHeldObject) return;
    EEngine::SetObjectPositionRotation(weapon->hHeldObject, &m_vWeaponPos, &m_WeaponRot, false);
    // A skinned model's collision data is refreshed after the move so that it matches the new
    // place.
    if (weapon->hHeldObject->dwType == OT_SKINMESH) EEngine::UpdateSkinCollisions(weapon->hHeldObject);
}

// The grenade hand while it is shown and the knife while it stabs, at their fixed
// places in the view.
void CBronie::PlaceHandModels(const D3DXVECTOR3& p, const ERotation& view) {
    const D3DXVECTOR3 f = view.vForward, r = view.vRight, u = view.vUp;
    if (m_hGrenadeModel) {
        if (m_bGrenadeShown) {
            // At full lowering the hand sinks 6 units further below its place of -13.9.
            const D3DXVECTOR3 at = p + 1.03f * r + (-13.9f - 6.0f * m_fGrenadeLowered) * u - 0.2f * f;
            EEngine::SetObjectFlags(m_hGrenadeModel, 1, ~0u);
            EEngine::SetObjectFlag2(m_hGrenadeModel, 32, 32);
            EEngine::SetObjectPositionRotation(m_hGrenadeModel, &at, &view, false);
            EEngine::UpdateSkinCollisions(m_hGrenadeModel);
        } else {
            Show(m_hGrenadeModel, kHidden);
        }
    }
    if (!m_hKnife) return;
    if (m_dwKnifeState == 2 || m_dwKnifeState == 3) {
        const D3DXVECTOR3 at = p + 2.1f * r - 14.4f * u - 0.4f * f;
        Show(m_hKnife, 1);
        EEngine::SetObjectPositionRotation(m_hKnife, &at, &view, false);
    } else {
        Show(m_hKnife, kHidden);
    }
}

// --- Lowering, turn offsets, sway ---

void CBronie::UpdateBob() {
    const float t = m_fFrameTime;
    // Running counts only together with moving, and being off the ground counts as unsteady by
    // itself.
    const bool steady = Player.m_bOnGround && !(Player.m_bRunning && Player.m_bMoving);
    if (steady) {
        m_fUpTime += t;
        m_fDownTime = 0.0f;
        // Coming back up is faster than going down: the full 0.2 takes about 0.07 seconds here and
        // about 0.14 below.
        if (m_fUpTime > kLoweringDelay) m_fLowered = std::max(0.0f, m_fLowered - 3.0f * t);
    } else {
        m_fDownTime += t;
        m_fUpTime = 0.0f;
        if (m_fDownTime > kLoweringDelay) m_fLowered = std::min(kMaxLowered, m_fLowered + 1.4f * t);
    }
}

void CBronie::UpdateAimRotation() {
    const dsc* d = m_pActBron ? m_pActBron->pDsc : nullptr;
    if (!d) {
        m_fYawOffset = m_fPitchOffset = 0.0f;
        return;
    }
    // The offsets turn at 2 pi radians per second, so a change of 0.1 takes about 16 milliseconds
    // instead of a jump when zooming.
    const float step = kTurnRate * m_fFrameTime;
    m_fYawOffset = Toward(m_fYawOffset, m_bZoom ? d->rotateY_aim : d->rotateY, step);
    m_fPitchOffset = Toward(m_fPitchOffset, m_bZoom ? d->rotateX_aim : d->rotateX, step);
}

void CBronie::UpdateSway() {
    const float t = m_fFrameTime;
    m_fPrevMouseX = m_fMouseX;
    m_fMouseX = float(Mouse.m_State.dYaw);
    const float d = m_fMouseX - m_fPrevMouseX;
    // The weapon lags behind the turn: a yaw change of 0.1 in a frame shifts the sway by 0.005,
    // and the clamp holds it within 0.07 either way.
    m_fSway = std::clamp(m_fSway - 0.05f * d, -kMaxSway, kMaxSway);
    if (d > -0.04f && d < 0.04f) {
        // Once the view has been nearly still for 0.15 seconds the sway returns to the middle,
        // from its limit in 0.35 seconds.
        if (m_fSteadyTime > 0.15f) m_fSway = Toward(m_fSway, 0.0f, 0.2f * t);
        m_fSteadyTime += t;
        // Zero here also stops the sine wobble in PlaceWeaponInHands.
        m_fTurnTime = 0.0f;
    } else {
        m_fSteadyTime = 0.0f;
        m_fTurnTime += t;
    }
}

// --- Zoom, field of view, scopes ---

void CBronie::UpdateZoom() {
    const float t = m_fFrameTime;
    // The blend stays within 0 and 1, so this gives 5 to 6, doubled to 10 to 12 on screens 1280 or
    // wider. A scope overlay replaces the result with 20.
    float size = std::clamp(5.0f + m_fZoomBlend, 5.0f, 7.0f);
    if (g_Settings.screenwidth >= 1280)
        size *= 2.0f;
    else if (g_Settings.screenwidth >= 1024)
        size *= 1.6f;
    if (Panel.bSniperScope || Panel.bSuperSniperScope) size = 20.0f;
    if (!Engine.hForceLookFrom) PostProcess.SetCoCSize(size);
    UpdateSway();

    const float before = m_fZoomBlend;
    if (m_bZoom && m_fZoomBlend < 1.0f) {
        // Zooming in takes a quarter of a second, zooming out a third.
        m_fZoomBlend = std::min(1.0f, m_fZoomBlend + 4.0f * t);
    } else if (!m_bZoom && m_fZoomBlend > 0.0f) {
        m_fZoomBlend -= 3.0f * t;
        if (m_fZoomBlend <= 0.0f) {
            m_fZoomBlend = 0.0f;
            // The idle animation starts once, when the zoom-out ends. A reload or a weapon change
            // is left alone because idle would cut its animation short.
            if (m_dwWeaponState != WEAPON_RELOADING && m_dwWeaponState != WEAPON_CHANGING) PlayIdleAnim();
        }
    }
    // The camera is set up again only when the blend moved or someone asked for it. At full zoom
    // the field of view is 0.5 below the player's setting.
    if (m_fZoomBlend != before || m_bRefreshFov) {
        SetFieldOfView(g_Settings.FOV - 0.5f * m_fZoomBlend);
        m_bRefreshFov = 0;
    }
}

void CBronie::UpdateScope() {
    // Cleared on each call, so an early return below leaves no overlay on screen.
    Panel.bSniperScope = Panel.bSuperSniperScope = 0;
    if (!m_pActBron) return;
    const dsc* d = m_pActBron->pDsc;
    HOBJECT held = m_pActBron->hHeldObject;
    Show(held, kHeldShown);
    if (g_Settings.mucha || Stick.m_bOn || OBE.bActive) {
        // In cover the cover body's zoom owns the field of view.
        if (!Stick.m_bOn) SetFieldOfView(g_Settings.FOV);
        Show(held, kHidden);
        return;
    }
    // The overlay waits for the full blend, so the weapon is first seen rising to the eye.
    if (m_fZoomBlend < 1.0f || !HasScope(d)) return;
    Show(held, kHidden);
    Panel.bSniperScope = d->Snajper_Celownik;
    Panel.bSuperSniperScope = d->Super_Snajper_Celownik;
    // The super scope is tested first and wins over the XM8 value.
    SetFieldOfView(d->Super_Snajper_Celownik ? kSuperScopeFov : d->XM8_Celownik ? kXM8Fov : kScopeFov);
    // Makes the next UpdateZoom set the field of view again even if the blend has not moved;
    // without it the scope's narrow view could remain after the overlay goes.
    m_bRefreshFov = 1;
}

// Skips the blend: the zoom ends within the call and the idle animation of UpdateZoom is not
// started. The refresh flag is cleared because the field of view is set right here.
void CBronie::ZoomOutFast() {
    Console.Print("ZoomOutFast");
    m_fZoomBlend = 0.0f;
    m_bZoom = 0;
    SetFieldOfView(g_Settings.FOV);
    m_bRefreshFov = 0;
}

// Cover, a minigame and a full sniper zoom each hide the first-person model. In these cases the
// third-person model is left as it is; otherwise it is hidden, so that only the held one shows.
void CBronie::UpdateVisibility() {
    if (!m_pActBron || !m_pActBron->hHeldObject) return;
    const dsc* d = m_pActBron->pDsc;
    const bool scoped = m_fZoomBlend >= 1.0f && d && d->Snajper_Celownik;
    if (Stick.m_bOn || MiniGame.m_bActive || scoped) {
        Show(m_pActBron->hHeldObject, kHidden);
        return;
    }
    Show(m_pActBron->hHeldObject, kHeldShown);
    Show(m_pActBron->hTPPObject, kHidden);
}

// --- Lights ---

void CBronie::UpdateLight() {
    // Without a weapon or with the light switched off both lights are removed. Otherwise each is
    // made the first time it is needed and dropped once the weapon in hand does not have it.
    const dsc* d = m_pActBron ? m_pActBron->pDsc : nullptr;
    if (!m_bLightOn || !d) {
        DeleteProjector();
        DeleteLaserSprites();
        return;
    }
    if (!d->Laser) DeleteLaserSprites();
    if (!d->Latarka) DeleteProjector();
    if (!d->Laser && !d->Latarka) return;
    D3DXVECTOR3 at;
    ERotation rotation;
    if (!EEngine::GetSocketVector(m_pActBron->hHeldObject, d->Light_Socket, &at, &rotation)) return;
    if (d->Laser) {
        // Sprite 0 stands for the whole set, which is created and deleted together.
        if (!m_hLaserSprites[0]) CreateLaserSprites();
        UpdateLaserSight();
    }
    if (d->Latarka) {
        if (!m_hProjector) CreatePlayerProjector();
        if (m_hProjector) EEngine::SetObjectPositionRotation(m_hProjector, &at, &rotation, false);
    }
}

void CBronie::CreateLaserSprites() {
    for (int i = 0; i < LASER_SPRITES; ++i) {
        EObjectDesc desc;
        desc.dwType = OT_SPRITE;
        CopyStr(desc.szFileName, sizeof desc.szFileName, "spr_pylek_lasera.tga");
        // Sprite 0 is the dot. The rest are dust that grows with its number, from 0.0525 for the
        // first, to make up for lying farther away.
        const float s = i == 0 ? 2.0f : 0.0425f * float(i) + 0.01f;
        desc.vScale = D3DXVECTOR3(s, s, s);
        desc.dwFlags = 0;
        m_hLaserSprites[i] = Engine.AddObject(&desc);
    }
    // On failure the pointer stays null, and WriteLaserBeam and RenderLaser then do nothing. A
    // managed buffer survives a device reset, so it need not be made again after one.
    if (!m_pLaserVB && g_pD3DInterface &&
        FAILED(g_pD3DInterface->CreateVertexBuffer(kLaserVBBytes, D3DUSAGE_WRITEONLY, m_dwLaserFVF,
                                                   D3DPOOL_MANAGED, &m_pLaserVB, nullptr)))
        m_pLaserVB = nullptr;
}

void CBronie::DeleteLaserSprites() {
    for (HOBJECT& h : m_hLaserSprites) DeleteIfUsed(&h);
    if (m_pLaserVB) m_pLaserVB->Release();
    m_pLaserVB = nullptr;
}

void CBronie::CreatePlayerProjector() {
    EObjectDesc desc;
    desc.dwType = OT_PROJECTOR;
    CopyStr(desc.szFileName, sizeof desc.szFileName, "bialy.tga");
    // Range and cone are set here and again through the setters below, so change both places
    // together.
    desc.fRange = 900.0f;
    desc.fReserved[0] = desc.fReserved[1] = desc.fReserved[2] = 3.0f;
    const D3DXVECTOR3 ahead(0.0f, 0.0f, 1.0f);
    desc.Rotation = ERotation(&ahead);
    desc.fCone = 0.6283185f;
    m_hProjector = Engine.AddObject(&desc);
    if (!m_hProjector) return;
    EEngine::SetObjectName(m_hProjector, "PlayerProjector");
    EEngine::SetLightRange(m_hProjector, 900.0f);
    EEngine::SetProjectorAngle(m_hProjector, 0.6283185f);
}

void CBronie::DeleteProjector() {
    DeleteIfUsed(&m_hProjector);
}

void CBronie::UpdateLaserSight() {
    const dsc* d = m_pActBron ? m_pActBron->pDsc : nullptr;
    if (!d) return;
    D3DXVECTOR3 from;
    ERotation socket;
    if (!EEngine::GetSocketVector(m_pActBron->hHeldObject, d->Light_Socket, &from, &socket)) {
        Console.Print2("No laser socket ", d->Light_Socket);
        return;
    }
    const D3DXVECTOR3 dir = socket.vForward;
    // Reaches 12 units past the far plane, so a beam that hits nothing ends out of sight.
    const D3DXVECTOR3 reach = from + dir * (Camera.GetFarZ() + 12.0f);
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &reach;
    query.pFilter = HitFilterNoHeroNoLook;
    query.hIgnore = Player.m_hHero;
    query.bSeeThroughTable = 1;
    SegmentHit hit;
    const D3DXVECTOR3 end = IntersectSegment.Intersect(&query, &hit) ? hit.vPoint : reach;
    const D3DXVECTOR3 beam = end - from;
    const float length = D3DXVec3Length(&beam);

    float gap = 4.0f, t = 0.0f;
    int k = 1;
    // Each speck gets a random place in its own stretch, and the stretches widen with distance: 0
    // to 4, 4.08 to 8.16, 12.24 to 20.4. One is placed only if its whole stretch fits: a beam of
    // 15 units shows two, and the loop below hides the rest.
    for (; k < LASER_SPRITES && length > t + gap; ++k) {
        const D3DXVECTOR3 at = from + dir * (t + RandomFloat(gap));
        EEngine::SetObjectPosition(m_hLaserSprites[k], &at, false);
        Show(m_hLaserSprites[k], kSpriteShown);
        gap = 4.08f * float(k);
        t += gap;
    }
    for (; k < LASER_SPRITES; ++k) Show(m_hLaserSprites[k], 0);

    // The dot is pulled back one unit so that it does not sink into the surface; a beam of one
    // unit or less keeps its end point.
    const D3DXVECTOR3 dot = length <= 1.0f ? end : from + dir * (length - 1.0f);
    // The dot grows with distance to stay visible: 300 units away its scale is 5.
    const float s = 0.01f * length + 2.0f;
    const D3DXVECTOR3 scale(s, s, s);
    EEngine::SetObjectPosition(m_hLaserSprites[0], &dot, false);
    EEngine::SetObjectScale(m_hLaserSprites[0], &scale);
    Show(m_hLaserSprites[0], kSpriteShown);
    WriteLaserBeam(from, end, 0.001f * length + 0.02f);
}

// Two triangles from the socket to the beam's end, across the camera's right and up.
void CBronie::WriteLaserBeam(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float farHalfWidth) {
    void* data = nullptr;
    if (!m_pLaserVB || FAILED(m_pLaserVB->Lock(0, 0, &data, 0))) return;
    D3DXVECTOR3 right, up;
    Camera.GetRight(&right);
    Camera.GetUp(&up);
    // The diagonal of the camera's right and up gives the strip width both for a beam running
    // sideways and for one running up the screen.
    const D3DXVECTOR3 across = right + up;
    const LaserVertex nearA{from + across * 0.02f, kLaserColour, 0.0f, 0.0f};
    const LaserVertex nearB{from - across * 0.02f, kLaserColour, 0.0f, 1.0f};
    const LaserVertex farA{to + across * farHalfWidth, kLaserColour, 1.0f, 0.0f};
    const LaserVertex farB{to - across * farHalfWidth, kLaserColour, 1.0f, 1.0f};
    LaserVertex* v = static_cast<LaserVertex*>(data);
    // Six corners, as many as the buffer holds, make two triangles that share the edge from nearB
    // to farA.
    for (const LaserVertex& corner : {nearA, nearB, farA, nearB, farB, farA}) *v++ = corner;
    m_pLaserVB->Unlock();
}

// --- Drawing ---

void CBronie::Render() {
    if (!m_pActBron) return;
    const dsc* d = m_pActBron->pDsc;
    // The beam is left out when a cutscene or a forced camera shows the scene from elsewhere,
    // because it was laid out for the player's view.
    if (d && d->Laser && m_bLightOn && !CutScene.IsRunning() && !Engine.hForceLookFrom) RenderLaser();
    if (m_bTaserOn) RenderTaser();
}

void CBronie::RenderLaser() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device || !m_pLaserVB) return;
    // Each render state set below must also be in this list, or Restore leaves it changed for
    // whatever is drawn next. Texture stage states, the transform and the shaders are not covered
    // by it.
    const SavedRenderStates saved(
        device, {D3DRS_CULLMODE, D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                 D3DRS_DESTBLEND, D3DRS_BLENDOP, D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC});
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The depth test stays on so that walls hide the beam, but a translucent strip must not write
    // depth and hide things drawn behind it later.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Colour and alpha are the texture times the vertex colour, whose alpha of 0x50 leaves the
    // beam about 31 percent opaque at most.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The corners are already in world space, so the world matrix must not move them again.
    device->SetTransform(D3DTS_WORLD, &identity);
    Renderer.SetTexture(0, m_LaserTexture);
    device->SetStreamSource(0, m_pLaserVB, 0, sizeof(LaserVertex));
    // With no shaders bound Direct3D uses its fixed pipeline, which the vertex format and the
    // stage states above rely on.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(m_dwLaserFVF);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    saved.Restore();
}
