// What one pull of the trigger does: the first-person and cover-mode gun shots, the
// shotgun's pellets, the launchers, the flying bullet effect, bullet holes and the melee
// hit test.
#include <algorithm>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/FXDesc.h"
#include "engine/SegmentQuery.h"
#include "engine/CallLog.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/BronieMath.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"
#include "render/TextureRecord.h"
#include "render/WeaponAim.h"

namespace {

// Gun shots share one path: flash, recoil, a ray from the muzzle, then HitAtOrBullet, which either
// applies the hit at once or sends a bullet through AddBulletFX. FireShot serves the first-person
// view and FireShotStick the cover body, while FireProjectile has its own ending that launches a
// grenade or a rocket. The weapon in hand, m_pActBron, and its pDsc drive all of them. Recoil is
// written straight into the mouse angles, so it moves the view that the next shot aims along.
// OnBulletHit decides whether a struck surface gets a hole.
constexpr float SHOT_RANGE = 10000.0f;
// Spread moves each axis by at most half its argument: 0.03 gives 0.015, about 150 units aside per
// axis at SHOT_RANGE.
constexpr float SPREAD_WIDE = 0.03f;
constexpr float SPREAD_ZOOMED = 0.015f;
constexpr float SPREAD_STEADY = 0.007f;
// Up to 0.06 per axis, about 600 units at SHOT_RANGE.
constexpr float SHOTGUN_SPREAD = 0.12f;
constexpr int SHOTGUN_PELLETS = 6;
constexpr float NEAR_HIT = 40.0f; // applied at once; bullets start this far ahead
// A launcher hit closer than this gets its impact effect at once, and projectiles start this far
// ahead of the muzzle.
constexpr float LAUNCHER_NEAR = 128.0f;
constexpr float ROCKET_PROBE = 10240.0f;
constexpr float LAUNCHER_GRENADE_SPEED = 1400.0f;
constexpr float MELEE_REACH = 96.0f;
constexpr float AIM_ENERGY_PER_SHOT = 0.2f;
// Added to the pitch so that recoil grows from nothing at a pitch of minus a quarter turn
// (straight up), through 0.2 * 1.57 = 0.314 at level, to 0.628 straight down.
constexpr float HALF_PI = 1.5707963f;
constexpr float BULLET_SPEED = 14400.0f;
constexpr float BULLET_SPEED_CHARACTER = 10000.0f;
constexpr float BULLET_SPEED_SUPER_SCOPE = 64000.0f;
constexpr float BULLET_SPEED_BRIGHT = 3200.0f;
constexpr DWORD SLOW_BULLET_CATEGORY = 2;
constexpr DWORD BULLET_OBJECT_FLAGS = 129;
constexpr int HOLE_LIMIT = MAX_BULLET_HOLES;
constexpr DWORD NO_HOLE_MATERIAL = 5;
constexpr DWORD FLAG_COVER_MARKER = 0x2000;
const char* const kShell = "prefabs\\special\\luska_desert.x";
const char* const kBulletHole = "spr_slad_kuli.tga";

// CBronie::UpdateScope sets both flags. While either is set, FireShot adds neither spread nor view
// recoil.
bool ScopeOverlayShown() {
    return Panel.bSniperScope || Panel.bSuperSniperScope;
}

// The query keeps pointers to both ends, so they must live until Intersect returns. Read hit only
// when the result is true.
bool Cast(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT ignored, SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.hIgnore = ignored;
    return IntersectSegment.Intersect(&query, hit);
}

// The clamp keeps the index within eight entries, and the count is tested before the modulo, which
// would otherwise divide by zero. The result is null for an empty list, so callers check it.
strFXDesc* PickFX(const strFXList& list) {
    const int count = std::clamp(list.iCount, 0, 8);
    return count > 0 ? list.pFX[qvplat::Rand() % count] : nullptr;
}

// A weapon's impact effect for the surface a launcher shot struck: the list of that
// material when it has entries, else the first concrete entry.
strFXDesc* LauncherImpactFX(const dsc* d, DWORD textureId) {
    const strtexture* texture = Renderer.GetTexture(textureId);
    const DWORD material = texture ? texture->SurfaceMaterial : 0;
    // The position in this table is the surface material number. Entry 0 is null, so a missing
    // texture, a material of 9 or more and an empty list all end at the concrete entry below.
    const strFXList* lists[9] = {nullptr,         &d->Hit_Metal_FX, &d->Hit_Wood_FX,  &d->Hit_Sand_FX,
                                 &d->Hit_Snow_FX, &d->Hit_Water_FX, &d->Hit_Coal_FX,  &d->Hit_Glass_FX,
                                 &d->Hit_Plastic_FX};
    if (material < 9 && lists[material] && lists[material]->iCount > 0) return PickFX(*lists[material]);
    return d->Hit_Concrete_FX.iCount > 0 ? d->Hit_Concrete_FX.pFX[0] : nullptr;
}

// Both tables follow the order of the assignments below: three amplitude and period pairs, then
// range and duration. Firing over cover swings wider with shorter periods.
EShakeParams ShotShake(bool overCover) {
    EShakeParams shake;
    shake.bOn = 1;
    const float normal[8] = {0.6f, 0.1f, 0.4f, 0.3f, 0.3f, 0.1f, 640.0f, 0.4f};
    const float over[8] = {0.8f, 0.07f, 0.6f, 0.2f, 0.5f, 0.07f, 640.0f, 0.4f};
    const float* v = overCover ? over : normal;
    shake.fAmplitude0 = v[0];
    shake.fPeriod0 = v[1];
    shake.fAmplitude1 = v[2];
    shake.fPeriod1 = v[3];
    shake.fAmplitude2 = v[4];
    shake.fPeriod2 = v[5];
    shake.fRange = v[6];
    shake.fDuration = v[7];
    return shake;
}

// Works only in target mode and stops at zero: from 1.0 five shots empty it. A shotgun pull runs
// FireShot six times and so takes up to 1.2.
void DrainAimEnergy() {
    if (!WeaponAim.m_bTargetMode) return;
    g_PlayerState.m_fAimEnergy = std::max(0.0f, g_PlayerState.m_fAimEnergy - AIM_ENERGY_PER_SHOT);
}

// The framed character of the aim frames takes the shot: no ray, no bullet.
bool ShotAtFramedTarget() {
    strPostac* target = WeaponAim.GetTargetObject();
    if (!target) return false;
    PostacMgr.PlayWeaponHitAnim(target);
    return true;
}

} // namespace

// The order of the tests matters: a bright bullet is slow even when the hero fires it through the
// super scope. That scope is looked up on the hero's weapon in hand, not on the weapon passed in.
float CBronie::BulletSpeed(const dsc* weapon, HOBJECT shooter) {
    if (weapon && weapon->Bright_Bullet) return BULLET_SPEED_BRIGHT;
    if (shooter && shooter == Player.m_hHero && Bronie.m_pActBron && Bronie.m_pActBron->pDsc &&
        Bronie.m_pActBron->pDsc->Super_Snajper_Celownik)
        return BULLET_SPEED_SUPER_SCOPE;
    if (shooter && shooter->dwFlag3 == SLOW_BULLET_CATEGORY) return BULLET_SPEED_CHARACTER;
    return BULLET_SPEED;
}

void CBronie::AddBulletFX(const dsc* weapon, const D3DXVECTOR3* start, const ERotation* orientation, HOBJECT shooter,
                          BYTE flag, float hitScale) {
    if (!start || !orientation) return;
    strFXDesc bullet;
    bullet.dwType = FX_TYPE_BULLET;
    bullet.vPos = *start;
    // With the five-second life below, the speed also bounds the range: 14400 gives 72000 units, a
    // bright bullet's 3200 gives 16000.
    bullet.vVel = orientation->vForward * BulletSpeed(weapon, shooter);
    bullet.Rotation = *orientation;
    bullet.vScale = D3DXVECTOR3(1.8f, 1.8f, 32.0f);
    bullet.fLifeTime = 5.0f;
    bullet.fLifeTimeRand = 0.0f;
    bullet.fGravity = 0.0f;
    bullet.bMove = 1;
    bullet.bUseRotation = 0;
    bullet.dwObjectFlags = BULLET_OBJECT_FLAGS;
    bullet.hShooter = shooter;
    bullet.pWeapon = const_cast<dsc*>(weapon);
    bullet.bHitFlag = flag;
    bullet.fHitScale = hitScale;
    bullet.bBrightTracer = weapon ? weapon->Bright_Bullet : 0;
    FX.AddFX(&bullet, nullptr, nullptr, 0);
    // The hero's own firing methods light the muzzle themselves, so a light here would be a second
    // one for the same shot.
    if (shooter != Player.m_hHero) Renderer.AddStroboLight(start);
}

// The caller must have checked m_pActBron and its pDsc. The kick is capped at 1 and
// PlaceWeaponInHands wears it down by m_fKickRate each second, so a HitBack of 0.5 is gone after
// half a second.
void CBronie::ApplyKick() {
    const dsc* d = m_pActBron->pDsc;
    m_fHitBack = std::min(d->HitBack, 1.0f);
    m_fKickRate = 1.0f;
    m_fKickSpare1 = 0.5f;
    m_fKickSpare2 = 2.0f;
    m_pActBron->fTimeSinceShot = 0.0f;
}

// The view jumps up by a random part of r and aside by the same amount.
void CBronie::ApplyViewRecoil(float r, bool apply) {
    // The number is drawn before the test, so a shot without recoil still uses up this random
    // value. For r = 0.314 the jump is at most about 0.0126 radians.
    const float k = RandomFloat(r) * 0.04f;
    if (!apply) return;
    Mouse.m_State.dPitch -= k;
    Mouse.m_State.dYaw += qvplat::Rand() % 2 ? k : -k;
}

// A hit near the muzzle is applied at once; a farther one flies as a bullet.
void CBronie::HitAtOrBullet(const D3DXVECTOR3& muzzle, const D3DXVECTOR3& end, const SegmentHit& hit,
                            bool hitSomething) {
    const dsc* d = m_pActBron->pDsc;
    if (hitSomething) {
        const D3DXVECTOR3 offset = hit.vPoint - muzzle;
        if (D3DXVec3Length(&offset) < NEAR_HIT) {
            MainGame.BulletHit(d, &hit, Player.m_hHero, 0, 0, 1.0f);
            return;
        }
    }
    // The bullet follows the line of the ray that was cast, towards its far end and not towards
    // the hit point, so it meets whatever stands there when it arrives.
    const D3DXVECTOR3 direction = bronie::UnitOr(end - muzzle);
    ERotation orientation;
    orientation.SetFromDirection(&direction);
    // The skipped stretch has already been tested by the ray: a hit within it was applied above.
    const D3DXVECTOR3 start = muzzle + direction * NEAR_HIT;
    AddBulletFX(d, &start, &orientation, Player.m_hHero, 0, 1.0f);
    // Cover shots are left out because FireShotStick starts its own shake.
    if (!Stick.m_bOn && d->Snajper_Celownik && m_bZoom) {
        const EShakeParams shake = ShotShake(false);
        Camera.StartShake(&shake, &start);
    }
}

void CBronie::FireShot() {
    if (!m_pActBron || m_bHiddenForCutscene || !m_pActBron->pDsc) return;
    const dsc* d = m_pActBron->pDsc;
    // The flash is dropped for a zoomed sniper weapon, whose view runs through the scope.
    if (strFXDesc* flash = PickFX(d->Player_Shoot_FX); flash && !(d->Snajper_Celownik && m_bZoom)) FX.AddFX(flash, m_pActBron->hHeldObject, d->Shoot_Socket, 1);
    DrainAimEnergy();
    ApplyKick();
    // At level pitch r is 0.314; zoomed and crouching it falls to 0.314 * 0.5 * 0.6 = 0.094.
    float r = 0.2f * (float(Mouse.m_State.dPitch) + HALF_PI);
    if (m_fZoomBlend > 0.05f) r *= 0.5f;
    if (Player.m_bCrouching) r *= 0.6f;
    ApplyViewRecoil(r, !ScopeOverlayShown());
    // By now the flash, the energy cost and the recoil have happened; the alarm, the light and the
    // ray below are skipped.
    if (ShotAtFramedTarget()) return;
    // The camera position is the starting value, kept if the socket lookup writes nothing.
    D3DXVECTOR3 muzzle = Camera.vPos;
    EEngine::GetSocketVector(m_pActBron->hHeldObject, d->Shoot_Socket, &muzzle, nullptr);
    PostacMgr.AddAlarmEvent(&muzzle, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    Renderer.AddStroboLight(&muzzle);
    D3DXVECTOR3 direction;
    Camera.GetDirection(&direction);
    if (!ScopeOverlayShown()) {
        const float s = d->Shotgun ? SHOTGUN_SPREAD
                        : m_fZoomBlend > 0.5f ? (Player.m_bCrouching ? SPREAD_STEADY : SPREAD_ZOOMED)
                                              : SPREAD_WIDE;
        // The offset changes the vector's length, so it is made a unit vector again before it is
        // scaled by the range.
        direction = bronie::UnitOr(direction + bronie::Spread(s));
    }
    // The end lies on the camera's line of sight while the ray starts at the muzzle, so the two
    // lines meet at full range.
    const D3DXVECTOR3 end = Camera.vPos + direction * SHOT_RANGE;
    SegmentHit hit;
    const bool hitSomething = Cast(muzzle, end, HitFilterNoHeroNoLook, Player.m_hHero, &hit);
    HitAtOrBullet(muzzle, end, hit, hitSomething);
}

// Each pellet is a whole FireShot with its own spread, kick and ray, so view recoil adds up six
// times and both shot counters rise by six per pull.
void CBronie::FireShotgun() {
    for (int i = 0; i < SHOTGUN_PELLETS; ++i) {
        FireShot();
        ++g_PlayerState.m_dwShotsLevel;
        ++g_PlayerState.m_dwShotsTotal;
    }
}

// The cover version works on the third-person model and the cover body. It does not call
// ApplyKick, so it restarts fTimeSinceShot itself.
void CBronie::FireShotStick() {
    if (!m_pActBron || !m_pActBron->pDsc) return;
    const dsc* d = m_pActBron->pDsc;
    const bool overCover = Stick.m_dwState == 6 || Stick.m_dwState == 7;
    const bool leaning = Stick.m_dwState == 8 || Stick.m_dwState == 9;
    if (strFXDesc* flash = PickFX(d->Enemy_Shoot_FX); flash && !(d->Snajper_Celownik && m_bZoom))
        FX.AddFX(flash, m_pActBron->hTPPObject, d->Shoot_Socket_Enemy, 1);
    m_pActBron->fTimeSinceShot = 0.0f;
    if (d->Single_Shot)
        Stick.SetRecoilStrong();
    else if (!d->Big_Gun)
        Stick.SetRecoilWeak();
    DrainAimEnergy();
    if (overCover && d->anim_stick_shoot_up[0]) EEngine::SetAnim(Stick.m_hBody, d->anim_stick_shoot_up, false, 0.2, 1.0);
    if (m_pActBron->hTPPObject) {
        strFXDesc shell;
        shell.dwType = FX_TYPE_SHELL;
        CopyStr(shell.szFileName, sizeof shell.szFileName, kShell);
        shell.vPos = m_pActBron->hTPPObject->vPos + D3DXVECTOR3(0.0f, 2.0f, 0.0f);
        D3DXVECTOR3 flat = m_pActBron->hTPPObject->Rotation.vForward;
        // Only the heading of the gun is wanted. If the barrel points straight up the flattened
        // vector is zero, which UnitOr leaves as zero without dividing by it.
        flat.y = 0.0f;
        flat = bronie::UnitOr(flat);
        shell.Rotation.SetFromDirection(&flat);
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        // Two opposite random turns give an angle between -0.4 and 0.4 that falls near zero more
        // often than at the ends.
        shell.Rotation.RotateAxisAngle(&up, RandomFloat(0.4f));
        shell.Rotation.RotateAxisAngle(&up, -RandomFloat(0.4f));
        // The shell flies up and away to the side the body leans out on: left when m_bLeftSide is
        // set, otherwise right.
        shell.vVel = Camera.vUp * 48.0f + Camera.vRight * (Stick.m_bLeftSide ? -48.0f : 48.0f);
        shell.vVelRand = D3DXVECTOR3(24.0f, 14.0f, 24.0f);
        shell.vScale = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
        shell.fLifeTime = 20.0f;
        shell.fGravity = 240.0f;
        shell.bMove = 1;
        FX.AddFX(&shell, nullptr, nullptr, 0);
    }
    float r = 0.2f * (float(Mouse.m_State.dPitch) + HALF_PI);
    if (leaning) r *= 0.5f;
    // Firing over cover multiplies the recoil, at level pitch 0.314 * 3.5 = 1.1, and the crouch
    // discount does not apply then.
    if (overCover)
        r *= 3.5f;
    else if (Stick.m_bCrouched)
        r *= 0.6f;
    ApplyViewRecoil(r, true);
    PostacMgr.AddAlarmEvent(&Stick.m_vMuzzle, 640.0f, 2048.0f, 0, 2048.0f, 1, 1, 1);
    // A scoped shot starts at the eye and follows the camera. An unscoped one runs from the gun to
    // the aim point, so the start and the direction below must be chosen by the same flag.
    const D3DXVECTOR3 muzzle = Stick.m_bScoped ? Stick.m_vEye : Stick.m_vMuzzle;
    Renderer.AddStroboLight(&muzzle);
    D3DXVECTOR3 direction;
    if (Stick.m_bScoped)
        Camera.GetDirection(&direction);
    else
        direction = bronie::UnitOr(Stick.m_vAimPoint - muzzle);
    const bool steady = Player.m_bCrouching || Stick.m_bCrouched;
    // Unlike FireShot, there is no shotgun case here, and spread is added under a scope as well.
    const float s = (m_fZoomBlend > 0.5f || Stick.m_bSniper) ? (steady ? SPREAD_STEADY : SPREAD_ZOOMED) : SPREAD_WIDE;
    const D3DXVECTOR3 end = muzzle + bronie::UnitOr(direction + bronie::Spread(s)) * SHOT_RANGE;
    const EShakeParams shake = ShotShake(overCover);
    Camera.StartShake(&shake, &muzzle);
    // Alarm, light and shake have already happened at this point, unlike in FireShot, where this
    // test comes before the alarm and the light.
    if (ShotAtFramedTarget()) return;
    SegmentHit hit;
    const bool hitSomething = Cast(muzzle, end, HitFilterMeshOrSkinNoLook, Stick.m_hBody, &hit);
    HitAtOrBullet(muzzle, end, hit, hitSomething);
}

// The ray here only finds what the launcher points at; the projectile travels by itself. No spread
// is added, so it goes where the camera looks.
void CBronie::FireProjectile() {
    if (!m_pActBron || m_bHiddenForCutscene || !m_pActBron->pDsc) return;
    const dsc* d = m_pActBron->pDsc;
    if (strFXDesc* flash = PickFX(d->Player_Shoot_FX)) FX.AddFX(flash, m_pActBron->hHeldObject, d->Shoot_Socket, 1);
    ApplyKick();
    float r = 0.2f * (float(Mouse.m_State.dPitch) + HALF_PI);
    if (m_fZoomBlend > 0.05f) r *= 0.5f;
    if (Player.m_bCrouching) r *= 0.6f;
    ApplyViewRecoil(r, true);
    D3DXVECTOR3 muzzle = Camera.vPos;
    EEngine::GetSocketVector(m_pActBron->hHeldObject, d->Shoot_Socket, &muzzle, nullptr);
    Renderer.AddStroboLight(&muzzle);
    D3DXVECTOR3 direction;
    Camera.GetDirection(&direction);
    const D3DXVECTOR3 end = Camera.vPos + direction * SHOT_RANGE;
    SegmentHit hit;
    const bool hitSomething = Cast(muzzle, end, HitFilterNoHeroNoLook, Player.m_hHero, &hit);
    const D3DXVECTOR3 offset = hit.vPoint - muzzle;
    if (hitSomething && D3DXVec3Length(&offset) < LAUNCHER_NEAR) {
        // The effect stands at four fifths of the way, in front of the surface: for a hit 100
        // units off, at 80. No projectile is launched in this case.
        const D3DXVECTOR3 at = muzzle + offset * 0.8f;
        FX.AddFXDesc(LauncherImpactFX(d, hit.dwMaterial), &at, nullptr);
        return;
    }
    const D3DXVECTOR3 target = hitSomething ? hit.vPoint : end;
    const D3DXVECTOR3 toward = bronie::UnitOr(target - muzzle);
    // The ray found nothing within LAUNCHER_NEAR, so the projectile does not start inside or
    // behind an obstacle.
    const D3DXVECTOR3 start = muzzle + toward * LAUNCHER_NEAR;
    ERotation orientation;
    orientation.SetFromDirection(&toward);
    if (d->Grenade_Launcher)
        FireGrenadeProjectile(m_pActBron, &start, &orientation, Player.m_hHero);
    else
        FireRocket(m_pActBron, &start, &orientation, Player.m_hHero);
}

// Before launching, a ray looks for an object whose enabled action is to be set off by an aimed
// rocket. If it is the first thing hit, the action runs at once and no rocket flies.
void CBronie::FireRocket(const strItem* weapon, const D3DXVECTOR3* start, const ERotation* orientation,
                         HOBJECT shooter) {
    if (!weapon || !start || !orientation) return;
    SegmentHit hit;
    const D3DXVECTOR3 probe = *start + orientation->vForward * ROCKET_PROBE;
    if (Cast(*start, probe, HitFilterNoCategories, shooter, &hit) && hit.hObject && hit.hObject->pActionParams) {
        const EActionParams& a = *hit.hObject->pActionParams;
        if (a.bEnabled && a.bActionIfAimedAndShotWithRocket) {
            EngineObject.RunActionIfValid(hit.hObject, true);
            return;
        }
    }
    FX.LaunchRocket(*start, *orientation, shooter, weapon->pDsc);
}

void CBronie::FireGrenadeProjectile(const strItem* weapon, const D3DXVECTOR3* start, const ERotation* orientation,
                                    HOBJECT shooter) {
    // Grenades are launched only while m_bHero is 1; for another value the call does nothing.
    if (!weapon || !start || !orientation || g_PlayerState.m_bHero != 1) return;
    strFXInstance* grenade = FX.AddFXByName("granat_pocisk", start, orientation);
    // AddFXByName can hand back the shared dummy as well as null, and writing the fields below
    // into the dummy would not make a grenade.
    if (!grenade || grenade == FX.Dummy()) {
        Console.Print("granat_pocisk nie dodany!");
        return;
    }
    grenade->bGrenade = 1;
    grenade->hOwner = shooter;
    grenade->vPos = *start;
    grenade->Rotation = *orientation;
    // The effect and its model keep separate positions, so the model is moved along with the
    // instance.
    if (grenade->hObject) EEngine::SetObjectPositionRotation(grenade->hObject, start, orientation, false);
    grenade->vVel = orientation->vForward * LAUNCHER_GRENADE_SPEED;
    grenade->pWeapon = weapon->pDsc;
}

void CBronie::OnBulletHit(const dsc*, const SegmentHit* hit) {
    NoteCall("CBronie::OnBulletHit");
    if (!hit || !hit->hObject) return;
    const HOBJECT h = hit->hObject;
    // A hole is a sprite at a fixed world point with no parent, so it would stay hanging in the
    // air when its surface moves. That is why physics bodies are refused here, and doors, movers
    // and linked objects below.
    if (h->dwType != OT_MESH || !h->bUsed || h == Stick.m_hBody || h->pRigidBody) return;
    if (h->pDeathParams && h->pDeathParams->bActive) return;
    if (const EActionParams* a = h->pActionParams; a && a->bEnabled) {
        if (a->bDoor || a->fMovingSpeed != 0.0f || a->fRotationSpeed != 0.0f) return;
    }
    if (h->bLinked) return; // hangs on another object's socket
    // Despite its name, dwMaterial is used as a texture id; the surface material is read from the
    // texture record.
    const strtexture* texture = Renderer.GetTexture(hit->dwMaterial);
    if (texture && texture->SurfaceMaterial == NO_HOLE_MATERIAL) return;
    if (h->dwFlags & FLAG_COVER_MARKER) return;
    AddBulletHole(&hit->vPoint, &hit->vNormal);
}

// At the limit new holes are dropped; old ones are not replaced.
void CBronie::AddBulletHole(const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
    if (!point || !normal || FX.m_dwBulletHoles >= DWORD(HOLE_LIMIT)) return;
    const D3DXVECTOR3 n = bronie::UnitOr(*normal);
    strFXDesc hole;
    hole.dwType = FX_TYPE_SPRITE;
    // A normal within about 18 degrees of vertical, a floor or a ceiling, takes the flat sprite
    // mode, and other surfaces turn the sprite to their normal.
    if (n.y > 0.95f || n.y < -0.95f) {
        hole.bFlatRotation = 1;
        hole.bUseRotation = 0;
    } else {
        hole.Rotation.SetFromDirection(&n);
        hole.bUseRotation = 1;
    }
    // The lift of 0.3 keeps the sprite off the surface. The random shift is at most 0.1 per axis,
    // about 0.17 in all, so it cannot push the hole back into the wall.
    hole.vPos = *point + n * 0.3f + bronie::Spread(0.2f);
    CopyStr(hole.szFileName, sizeof hole.szFileName, kBulletHole);
    hole.fLifeTime = 12.0f;
    hole.vScale = D3DXVECTOR3(6.0f, 6.0f, 6.0f);
    hole.bFadeOut = 1;
    hole.bMove = 0;
    hole.bBulletHole = 1;
    FX.AddFX(&hole, nullptr, nullptr, 0);
}

// m_bStrikeHit lets one strike land once. It is set only after a hit, so a miss leaves later calls
// of the same strike free to test again.
void CBronie::MeleeHit() {
    if (!m_pActBron || m_bStrikeHit || !m_pActBron->pDsc) return;
    const dsc* d = m_pActBron->pDsc;
    D3DXVECTOR3 socket;
    if (!EEngine::GetSocketVector(m_pActBron->hHeldObject, d->Socket_Hit, &socket, nullptr)) {
        Console.Print("No hit socket");
        return;
    }
    const D3DXVECTOR3 eye = Camera.vPos;
    // The ray starts at the eye, not at the weapon, and passes through the hit socket, so the
    // reach of 96 units is measured from the camera.
    const D3DXVECTOR3 end = eye + bronie::UnitOr(socket - eye) * MELEE_REACH;
    SegmentHit hit;
    if (!Cast(eye, end, HitFilterNotIgnoredNoLook, Player.m_hHero, &hit)) return;
    MainGame.SpawnImpactFX(d, &hit, Player.m_hHero);
    m_bStrikeHit = 1;
}
