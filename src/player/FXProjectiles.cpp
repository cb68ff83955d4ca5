// Effects with flights of their own: bullets with their tracer tails, rockets, launcher
// grenades and thrown balls that burst where they hit, blood drops that stain the floor,
// bouncing shells, and the mortar burst chosen by the ground below.
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/Renderer.h"
#include "render/TextureRecord.h"

namespace {

// Moves the special effects by one frame and decides when they end. The bool steps share a
// pattern: remember the old position, add velocity times m_fFrameTime, and cast the segment
// between the two points through CastProjectile, so that a fast projectile cannot jump over a thin
// wall. True tells the caller to remove the instance. Rockets and grenades finish in
// ProjectileHit, which needs ShiftHistory to have run first, while bullets, balls and blood drops
// deal with their hits themselves. Shells cast no flight segment but look for the floor once and
// bounce on that height.
constexpr float PROJECTILE_COARSE_RANGE = 2000.0f;
constexpr float PASS_THROUGH_DEPTH = 8.0f;
constexpr float NEAR_TAIL_DISTANCE = 640.0f;
constexpr float GRENADE_GRAVITY = 296.0f;
constexpr float SHELL_BOUNCE_SPEED = 126.0f;
constexpr float STAIN_HALF_SIZE = 16.0f;
constexpr float PI = 3.14159265359f;

// The query keeps pointers to both points, so they have to stay alive and unchanged until
// Intersect returns. UpdateBullet passes fx.vPos itself and alters it after the cast.
bool CastProjectile(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT argument, bool coarse,
                    SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.hIgnore = argument;
    query.bCoarseFarSkins = coarse ? 1 : 0;
    query.fCoarseRange = PROJECTILE_COARSE_RANGE;
    return IntersectSegment.Intersect(&query, hit) && hit->bHit;
}

// A hit without a texture counts as cement. The flag lets a caller tell this fallback from real
// cement; UpdateBullet can ignore it, as cement stops a bullet anyway.
DWORD MaterialOf(const SegmentHit& hit, bool* known) {
    const strtexture* texture = hit.dwMaterial ? Renderer.GetTexture(hit.dwMaterial) : nullptr;
    *known = texture != nullptr;
    return texture ? texture->SurfaceMaterial : MATERIAL_CEMENT;
}

const strFXList* ImpactList(const dsc& w, DWORD material) {
    switch (material) {
    case MATERIAL_SNOW: return &w.Hit_Snow_FX;
    case MATERIAL_WATER: return &w.Hit_Water_FX;
    case MATERIAL_METAL: return &w.Hit_Metal_FX;
    case MATERIAL_SAND: return &w.Hit_Sand_FX;
    case MATERIAL_WOOD: return &w.Hit_Wood_FX;
    case MATERIAL_COAL: return &w.Hit_Coal_FX;
    case MATERIAL_GLASS: return &w.Hit_Glass_FX;
    case MATERIAL_PLASTIC: return &w.Hit_Plastic_FX;
    default: return nullptr;
    }
}

void ShiftHistory(strFXInstance& fx) {
    // Oldest first: the other way round the new position would be copied into all three places.
    // Called after the move, so vHistory[1] is where the effect was one update ago.
    fx.vHistory[2] = fx.vHistory[1];
    fx.vHistory[1] = fx.vHistory[0];
    fx.vHistory[0] = fx.vPos;
}

void MarkNotIntersecting(HOBJECT h) {
    // Testing the flag first limits the engine call to the first frame of the flight.
    if (h && !(h->dwFlags & FLAGS_NOINTERSECT)) EEngine::SetObjectFlags(h, FLAGS_NOINTERSECT, FLAGS_NOINTERSECT);
}

// Stopped by a hit only when the death block takes bullets from behind.
bool HitCountsFromBehind(HOBJECT h) {
    return h && h->pDeathParams && h->pDeathParams->bActive && h->pDeathParams->bHurtByBullets;
}

} // namespace

bool CFX::UpdateBullet(strFXInstance& fx) {
    const D3DXVECTOR3 toTail = fx.vTail - Camera.vPos;
    // The tail follows at a fraction of the head's speed, which stretches the tracer. At 10000
    // units per second and a frame of 0.01 s the head gains 100 units and the tail 50, or 30 when
    // the tail is within 640 units of the camera.
    const float factor = D3DXVec3Length(&toTail) < NEAR_TAIL_DISTANCE ? 0.3f : 0.5f;
    fx.vTail += fx.vVel * (m_fFrameTime * factor);
    if (!fx.bStopped) {
        const D3DXVECTOR3 from = fx.vPos;
        fx.vPos += fx.vVel * m_fFrameTime;
        SegmentHit hit;
        if (CastProjectile(from, fx.vPos, HitFilterNotIgnoredNoLook, fx.hOwner, true, &hit)) {
            D3DXVECTOR3 d = fx.vPos - from;
            D3DXVec3Normalize(&d, &d);
            // A dot product of zero or less means that the surface faces the bullet: flight
            // (0,0,1) against normal (0,0,-1) gives -1. Without BulletHit the bullet is still
            // stopped or let through by the test below.
            if (D3DXVec3Dot(&hit.vNormal, &d) <= 0.0f || HitCountsFromBehind(hit.hObject))
                MainGame.BulletHit(fx.pWeapon, &hit, fx.hOwner, 0, fx.bHitFlag, fx.fHitScale);
            bool known = false;
            const DWORD material = MaterialOf(hit, &known);
            const bool passable = hit.hObject && hit.hObject->dwType == OT_MESH &&
                                  (material == MATERIAL_METAL || material == MATERIAL_WOOD);
            // One metal or wood mesh may be passed in a flight. The flag is not cleared here, so
            // the second hit stops the bullet on whatever it meets.
            if (passable && !fx.bPassedThrough) {
                // The next cast starts 8 units behind the struck surface and so does not meet it
                // again. The rest of this frame's travel is dropped.
                fx.vPos = hit.vPoint + d * PASS_THROUGH_DEPTH;
                fx.bPassedThrough = 1;
            } else {
                fx.vPos = hit.vPoint;
                fx.bStopped = 1;
            }
        }
    }
    fx.vRenderPos = fx.vPos;
    const D3DXVECTOR3 tailToHead = fx.vPos - fx.vTail;
    // A stopped bullet lives on until its tail has overtaken the head; then the vector from tail
    // to head points against the velocity and the product turns negative. Removing it at the hit
    // would cut the tracer short.
    return fx.bStopped && D3DXVec3Dot(&tailToHead, &fx.vVel) < 0.0f;
}

void CFX::AddImpactEffect(const strFXInstance& fx, const SegmentHit& hit) {
    if (!fx.pWeapon) return;
    bool known = false;
    const DWORD material = MaterialOf(hit, &known);
    const strFXList* list = known ? ImpactList(*fx.pWeapon, material) : nullptr;
    // The first concrete effect serves surfaces with no texture, no list or an empty list.
    // Otherwise one of the first eight entries is drawn: a count of 3 gives index 0 to 2.
    const strFXDesc* effect = fx.pWeapon->Hit_Concrete_FX.pFX[0];
    if (list && list->iCount > 0) effect = list->pFX[qvplat::Rand() % DWORD(std::min(list->iCount, 8))];
    // The position before this frame's step lies on the near side of the surface, so the effect
    // does not start inside the wall.
    AddFXDesc(effect, &fx.vHistory[1], nullptr);
}

bool CFX::ProjectileHit(strFXInstance& fx, const D3DXVECTOR3& from) {
    SegmentHit hit;
    if (!CastProjectile(from, fx.vPos, HitFilterNotIgnored, fx.hOwner, true, &hit)) {
        // The mesh follows on a miss. After a hit it stays where it was, as the instance is about
        // to be removed.
        EEngine::SetObjectPosition(fx.hObject, &fx.vPos, false);
        return false;
    }
    AddImpactEffect(fx, hit);
    Console.Trace("rocket hit");
    return true;
}

strFXInstance* CFX::LaunchRocket(const D3DXVECTOR3& start, const ERotation& aim, HOBJECT shooter,
                                 dsc* weapon) {
    strFXInstance* rocket = AddFXByName("rakieta", &start, &aim);
    // A refused request returns the dummy, which must not be turned into a rocket.
    if (!rocket || rocket == Dummy()) return nullptr;
    rocket->bRocket = 1;
    rocket->hOwner = shooter;
    // Set again outright, so that the flight starts exactly at start and along aim whatever the
    // description did to them. UpdateRocket steers by Rotation.
    rocket->vPos = start;
    rocket->Rotation = aim;
    if (rocket->hObject) EEngine::SetObjectPositionRotation(rocket->hObject, &start, &aim, false);
    rocket->pWeapon = weapon;
    return rocket;
}

bool CFX::UpdateRocket(strFXInstance& fx) {
    MarkNotIntersecting(fx.hObject);
    fx.fStrobeCountdown -= m_fFrameTime;
    if (fx.fStrobeCountdown < 0.0f) {
        fx.fStrobeCountdown = 0.1f;
        Renderer.AddStroboLight(&fx.vPos);
    }
    // Sideways speed, not distance. At 13 radians per second a speed of 60 sways the rocket over 2
    // * 60 / 13, about 9 units, and 30 over half of that. The second phase runs at 11, so the two
    // swings drift out of step.
    const float amplitude = fx.hOwner && fx.hOwner == Player.m_hHero ? 60.0f : 30.0f;
    fx.fWobble1 = std::fmod(fx.fWobble1 + m_fFrameTime * 13.0f, 2.0f * PI);
    fx.fWobble2 = std::fmod(fx.fWobble2 + m_fFrameTime * 11.0f, 2.0f * PI);
    const D3DXVECTOR3 from = fx.vPos;
    fx.vPos += fx.Rotation.vForward * m_fFrameTime +
               fx.Rotation.vRight * (m_fFrameTime * std::sin(fx.fWobble1) * amplitude) +
               fx.Rotation.vUp * (m_fFrameTime * std::sin(fx.fWobble2) * amplitude);
    ShiftHistory(fx);
    return ProjectileHit(fx, from);
}

bool CFX::UpdateGrenade(strFXInstance& fx) {
    MarkNotIntersecting(fx.hObject);
    // Uses the constant and not the fGravity of the description. In a frame of 0.02 s the vertical
    // speed drops by 5.92.
    fx.vVel.y -= GRENADE_GRAVITY * m_fFrameTime;
    const D3DXVECTOR3 from = fx.vPos;
    fx.vPos += fx.vVel * m_fFrameTime;
    ShiftHistory(fx);
    return ProjectileHit(fx, from);
}

bool CFX::UpdateBall(strFXInstance& fx) {
    const D3DXVECTOR3 from = fx.vPos;
    fx.vPos += fx.vVel * m_fFrameTime;
    fx.vRenderPos = fx.vPos;
    SegmentHit hit;
    if (!CastProjectile(from, fx.vPos, HitFilterNotIgnoredNoLook, fx.hOwner, true, &hit)) return false;
    AddFXByName("z_wybuch_mozdzierz_cement_caly", &hit.vPoint, nullptr);
    return true;
}

bool CFX::UpdateBloodDrop(strFXInstance& fx) {
    fx.vVel.y -= fx.fGravity * m_fFrameTime;
    const D3DXVECTOR3 from = fx.vPos;
    fx.vPos += fx.vVel * m_fFrameTime;
    fx.vRenderPos = fx.vPos;
    SegmentHit hit;
    if (!CastProjectile(from, fx.vPos, HitFilterNoSkinMesh, nullptr, false, &hit)) return false;
    // A normal with y of 0.75 is a slope of about 41 degrees; on anything steeper the drop
    // vanishes without a stain. The count is tested because AddBloodStain divides by it.
    if (hit.vNormal.y >= 0.75f && m_BloodDrops.iStains > 0) AddBloodStain(hit.vPoint);
    return true;
}

// A flat stain where each of its corners finds ground within 8 units below.
void CFX::AddBloodStain(const D3DXVECTOR3& point) {
    const char* texture = m_BloodDrops.szStains[qvplat::Rand() % DWORD(m_BloodDrops.iStains)];
    const D3DXVECTOR3 centre = point + D3DXVECTOR3(0.0f, 2.0f, 0.0f);
    ERotation flat;
    // A copy, because the rotation changes the very axes it is read from. The quarter turn about
    // it lays the quad flat, and the random turn about the vertical varies the stains.
    const D3DXVECTOR3 right = flat.vRight;
    flat.RotateAxisAngle(&right, PI / 2.0f);
    const D3DXVECTOR3 vertical(0.0f, 1.0f, 0.0f);
    flat.RotateAxisAngle(&vertical, RandomFloat(2.0f * PI) - 2.0f * PI);
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& s : signs) {
        // The corners lie 16 units out along both axes, and a sprite scale of 24 draws 12, so the
        // tested square leaves a margin of 4. One corner without ground, as at a ledge, cancels
        // the stain.
        D3DXVECTOR3 from = centre + flat.vRight * (s[0] * STAIN_HALF_SIZE) + flat.vUp * (s[1] * STAIN_HALF_SIZE);
        D3DXVECTOR3 to = from - D3DXVECTOR3(0.0f, 8.0f, 0.0f);
        if (!IntersectSegmentFiltered(&from, &to, nullptr, 1, nullptr, 1, 1, 0)) return;
    }
    m_StainWork.Reset();
    m_StainWork.hShooter = nullptr;
    m_StainWork.dwType = FX_TYPE_SPRITE;
    CopyStr(m_StainWork.szFileName, sizeof m_StainWork.szFileName, texture);
    m_StainWork.vPos = centre;
    m_StainWork.Rotation = flat;
    m_StainWork.bUseRotation = 1;
    m_StainWork.vScale = D3DXVECTOR3(24.0f, 24.0f, 24.0f);
    m_StainWork.bMultiply = 1;
    m_StainWork.fLifeTime = 60.0f;
    AddFX(&m_StainWork, nullptr, nullptr, 0);
}

void CFX::UpdateShell(strFXInstance& fx) {
    if (!fx.bMove) return;
    D3DXVECTOR3 next = fx.vPos + fx.vVel * m_fFrameTime;
    fx.vVel.y -= fx.fGravity * m_fFrameTime;
    const D3DXVECTOR3& v = fx.vVel;
    // The floor is sought once, when the fall has become steep: (20,-100,10) gives 30 < 35 and
    // qualifies. The sideways speed is then cleared, because the height found holds for this one
    // spot.
    if (!fx.bFloorKnown && v.y < 0.0f && std::fabs(v.x) + std::fabs(v.z) < 0.35f * std::fabs(v.y)) {
        fx.vVel.x = fx.vVel.z = 0.0f;
        D3DXVECTOR3 from = fx.vPos + D3DXVECTOR3(0.0f, 8.0f, 0.0f);
        D3DXVECTOR3 to = from - D3DXVECTOR3(0.0f, 512.0f, 0.0f);
        // Taken before the cast, which may overwrite the point. Where no floor is found, this
        // depth lets the shell fall on.
        const float missed = to.y - 10240.0f;
        fx.fFloorHeight = IntersectSegmentFiltered(&from, &to, nullptr, 1, nullptr, 1, 1, 0) ? from.y : missed;
        fx.bFloorKnown = 1;
    }
    next = fx.vPos + fx.vVel * m_fFrameTime;
    if (!fx.bFloorKnown || next.y > fx.fFloorHeight) {
        fx.vPos = next;
    } else {
        // Lifts the shell off the floor instead of taking the step. A landing at 400 bounces with
        // 140; that next landing is above 126 and bounces with 49, after which the shell rests and
        // bMove ends its updates.
        fx.vPos.y += 1.0f;
        if (fx.vVel.y < -SHELL_BOUNCE_SPEED) {
            fx.vVel.y *= -0.35f;
            SoundMgr.PlaySound3D("sounds\\weapons\\luska1.wav", &fx.vPos, 640.0f);
        } else {
            fx.bMove = 0;
        }
    }
    fx.vRenderPos = fx.vPos;
    EEngine::SetObjectPosition(fx.hObject, &fx.vPos, false);
}

void CFX::AddMortarExplosion(HOBJECT h, const D3DXVECTOR3* position) {
    if (!h || !position) return;
    const D3DXVECTOR3 below = *position - D3DXVECTOR3(0.0f, 48.0f, 0.0f);
    SegmentHit hit;
    // Stays chosen when there is no ground within 48 units, and also when the ground has no
    // texture.
    const char* name = "z_wybuch_mozdzierz_powietrze";
    if (CastProjectile(*position, below, HitFilterMeshOnly, h, false, &hit)) {
        bool known = false;
        const DWORD material = MaterialOf(hit, &known);
        if (known)
            name = material == MATERIAL_SAND || material == MATERIAL_COAL ? "z_wybuch_mozdzierz_piasek"
                                                                          : "z_wybuch_mozdzierz_cement_caly";
    }
    AddFXByName(name, position, nullptr);
}
