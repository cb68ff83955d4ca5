// Characters shooting: the per-frame decision, one shot (muzzle, aim, sway and spread,
// the line of fire, the sound, the muzzle effect and the flying bullets), bursts and
// the magazine, the attack tokens that ration the attack, the reload animation, laser
// sights, rockets, the recoil of the shooting hand, and a phase's blow to the hero.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/FXDesc.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "mesh/SkinMesh.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/LaserMgr.h"

namespace {

constexpr float kNoLineOfFireTest = 196.0f; // nearer to the hero no shot tests its line of fire
constexpr float kShotSoundRange = 6000.0f;
constexpr float kBurstPause = 0.5f;
constexpr int kShotgunPellets = 6;
constexpr float kLaserLength = 4000.0f;
constexpr float kTwoPi = 6.2831853f;

// Null unless both pDsc and hDropObject are present. ReadMuzzle and FireBullets rely on
// StrzalWlasciwy having made this test.
const strItem* HeldWeapon(const strPostac& c) {
    return c.pWeapon && c.pWeapon->pDsc && c.pWeapon->hDropObject ? c.pWeapon : nullptr;
}

// Stances 4, 5 and 10 are the blind, aimed and over-the-top firing stances of PostacStick.cpp,
// written here as plain numbers, so the two must change together.
bool ShootsFromCover(const strPostac& c) {
    return c.bStickMode && (c.dwStickState == 4 || c.dwStickState == 5 || c.dwStickState == 10);
}

bool CameraUnderScript() {
    return Engine.bScriptedCamera != 0;
}

bool CameraLookPairSet() {
    return Engine.hForceLookFrom && Engine.hForceLookAt;
}

// A trace line of the shooting decision while the debug level is above 3: the name (or
// nothing) and the text.
void TraceShot(const char* name, const char* text = "") {
    if (postac::DebugAbove(3)) Console.Print2(name, text);
}

// The shot's spread in radians.
float Spread(const strPostac& c, const dsc& weapon) {
    // The weapon's dispersion is in degrees and the factors multiply. For 2 degrees the base is
    // 0.0349; outside stance 4 it becomes 0.0314, and with the hero in cover 0.0817.
    float s = weapon.dispersion * D3DX_PI / 180.0f;
    s *= c.bStickMode && c.dwStickState == 4 ? 1.4f : 0.9f;
    if (Stick.m_bOn) s *= 2.6f;
    if (postac::HeroOneActive()) s *= 0.1f;
    if (Player.m_fTimeSinceExplosion < 5.0f) s *= 4.0f;
    return s;
}

// The sway turns about the orientation's up axis, the kick about its right axis.
void Turn(ERotation* r, float aboutUp, float aboutRight) {
    // The axis is copied because RotateAxisAngle takes a pointer while it changes the object that
    // holds the axis. The right axis is read after the first turn.
    const D3DXVECTOR3 up = r->vUp;
    r->RotateAxisAngle(&up, aboutUp);
    const D3DXVECTOR3 right = r->vRight;
    r->RotateAxisAngle(&right, aboutRight);
}

void PlayShotSoundAndFlash(const dsc& weapon, HOBJECT gun, const D3DXVECTOR3& muzzle) {
    const int sounds = std::clamp(weapon.iShootSounds, 0, MAX_ITEM_LIST);
    if (sounds > 0)
        SoundMgr.PlaySound3D(weapon.Shoot_Sound_Enemy[qvplat::Rand() % sounds], &muzzle, kShotSoundRange);
    const int flashes = std::clamp(weapon.Enemy_Shoot_FX.iCount, 0, MAX_ITEM_LIST);
    if (flashes <= 0) return;
    if (strFXDesc* flash = weapon.Enemy_Shoot_FX.pFX[qvplat::Rand() % flashes])
        FX.AddFX(flash, gun, weapon.Shoot_Socket_Enemy, 1);
}

} // namespace

// fShotTimer runs up from a negative delay and a shot is due at zero. The tests that return before
// the timer leave it standing.
void CPostacMgr::UpdateStrzal(strPostac* c) {
    if (!c) return;
    TraceShot(c->szName, " - UpdateStrzal");
    if (c->bDead || !c->pActFaza || !c->pDsc) return TraceShot("wychodze 0");
    const strFaza& phase = *c->pActFaza;
    if (phase.fStrzal == 0.0f && !phase.bBot) return TraceShot("wychodze 1");
    if (c->bGoingToStickMarker &&
        !(c->dwRunAnimMode == 1 || c->dwRunAnimMode == 3 || c->bBotMayShoot || phase.bWymusStrzal))
        return;
    if (c->fAnimTimeLeft > 0.0f && !c->bPhaseShoots && !phase.szStrzalMesh[0] && !phase.bWymusStrzal) return;
    c->fShotTimer += m_fFrameTime;
    if (c->fShotTimer < 0.0f) return;
    // This returns before the timer is set again, so the timer stays at or above zero and the shot
    // comes with the first call after fBurstWait has run out.
    if (c->pDsc->bBurst && c->fBurstWait > 0.0f) return TraceShot("wychodze -burst wait");
    // The delay is set before the remaining tests, so a shot refused further on waits just as long
    // as a fired one. With Shoot_Delay 0.2 a burst shooter waits 0.2 seconds and another 0.3; a
    // Shotgun or a missing weapon keeps the 0.1.
    c->fShotTimer = -0.1f;
    if (const strItem* weapon = HeldWeapon(*c); weapon && !weapon->pDsc->Shotgun)
        c->fShotTimer = -weapon->pDsc->Shoot_Delay * (c->pDsc->bBurst ? 1.0f : 1.5f);
    if (phase.bBot && !c->bPartner && c->bFleeing) return TraceShot("wychodze - wrog ucieka");
    if (g_PlayerState.m_bDead || g_PlayerState.m_bGameOver) return;
    StrzalWlasciwy(c);
    TraceShot(c->szName, " -wychodze z UpdateStrzal");
}

void CPostacMgr::StrzalWlasciwy(strPostac* c) {
    if (!c || !c->pModel || !c->pActFaza || !c->pDsc) return;
    TraceShot(c->szName, " - StrzalWlasciwy");
    const strFaza& phase = *c->pActFaza;
    // A forced shot needs no target and skips the line of fire test. Fire from cover counts as
    // forced, so a blind stance can shoot without a target.
    const bool force = phase.bWymusStrzal || ShootsFromCover(*c);
    if (!c->pTarget && !CameraUnderScript() && !phase.szStrzalMesh[0] && !force) return;
    const strItem* weapon = HeldWeapon(*c);
    if (!weapon) return;
    if (SaveMgr.bJustLoaded && MainGame.dwLevelFrameCounter < 200) return;
    // An empty magazine uses up this call. It is refilled at once whether or not StartReload can
    // play its animation, so later shots do not depend on it.
    if (weapon->dwRounds == 0) {
        // The reload animation plays in cover, and for a bot at the edge of its graph.
        const bool atEdge = c->pActPlace && CPathMgr::IsEdgeNode(c->pActPlace);
        if ((phase.bBot || c->bStickMode) && !CameraUnderScript() && (c->bStickMode || atEdge)) {
            StartReload(c);
            Console.Trace("wychodze - reload!");
        }
        c->pWeapon->dwRounds = weapon->pDsc->Ammo;
        return;
    }
    if (phase.bBot && c->fLicznikZmianyAnimacjiGory < 0.0f && !CameraUnderScript()) return;
    D3DXVECTOR3 muzzle;
    if (!ReadMuzzle(c, &muzzle)) return;
    D3DXVECTOR3 aim;
    if (!ChooseAimPoint(c, muzzle, &aim)) return;
    const dsc& d = *weapon->pDsc;
    const D3DXVECTOR3 direction = postac::UnitOrSelf(aim - muzzle);
    ERotation orientation;
    orientation.SetFromDirection(&direction);
    const float s = Spread(*c, d);
    Turn(&orientation, std::sin(3.0f * c->fAimSwayPhase) * s * 0.7f, -2.0f * c->fAimKick * s);

    if (!force && c->fDistToHero > kNoLineOfFireTest) {
        D3DXVECTOR3 from = muzzle;
        // The test covers the first 0.6 of the way to the hero: at 1000 units it ends after 600,
        // so what stands close to him does not stop the shot. It runs towards vAimPoint, without
        // sway or kick.
        D3DXVECTOR3 to = muzzle + postac::UnitOrSelf(c->vAimPoint - muzzle) * (0.6f * c->fDistToHero);
        if (IntersectSegmentFiltered(&from, &to, c->pModel, 1) != 0) {
            // Counts blocked shots in a row, as a free line sets it back to zero. In cover more
            // than 5 change the choice of the next action and more than 20 can end the stay.
            ++c->dwBlockedShots;
            return;
        }
    }
    c->dwBlockedShots = 0;
    TraceShot(c->szName, " strzela");
    Panel.AddShotMarker(&muzzle);
    c->bFiredThisFrame = 1;
    Stick.ReactToShot(&muzzle);
    if (phase.bBot) PlayRageSound(c);
    if (d.Single_Shot) c->fRecoil = 1.0f;
    PlayShotSoundAndFlash(d, weapon->hDropObject, muzzle);
    FireBullets(c, muzzle, orientation);
    if (c->pWeapon->dwRounds > 0) --c->pWeapon->dwRounds;
    if (c->pDsc->bBurst && --c->iBurstShots <= 0) ResetBurst(c);
    TraceShot(c->szName, " oddal strzal.");
}

// The muzzle starts as the character's position, which stays when no socket is named. The result
// says whether the shot may go on.
bool CPostacMgr::ReadMuzzle(strPostac* c, D3DXVECTOR3* muzzle) {
    *muzzle = c->vPos;
    const char* socket = c->pDsc->szSocketBlik;
    if (socket[0] && !EEngine::GetSocketVector(c->pWeapon->hDropObject, socket, muzzle, nullptr))
        Console.Print4("Postac ", c->szName, " nie czyta socketa strzalu: ", socket);
    if (c->pActFaza->szStrzal[0] || c->pActFaza->szStrzalMesh[0] || c->bSeesTarget || CameraUnderScript() ||
        c->pActFaza->bWymusStrzal || ShootsFromCover(*c))
        return true;
    // Giving the token up frees a place that UpdateAttackToken can hand to another character.
    c->bAttackToken = 0;
    if (g_Settings.Debug > 3)
        postac::TraceJoined(c->szName, " wychodzi ze strzalu (nie widzi gracza)");
    return false;
}

// Later choices overwrite earlier ones, so a mesh that is found wins over a named character. If a
// name is given and nothing is found, a friend refuses the shot while others fire at the point
// chosen so far.
bool CPostacMgr::ChooseAimPoint(strPostac* c, const D3DXVECTOR3& muzzle, D3DXVECTOR3* aim) {
    const strFaza& phase = *c->pActFaza;
    *aim = c->vAimPoint;
    if (CameraLookPairSet()) *aim = muzzle + c->rot.vForward * 1024.0f;
    bool named = false, found = false;
    if (phase.szStrzal[0]) {
        named = true;
        if (const strPostac* other = FindCharacterByName(phase.szStrzal, false)) {
            *aim = other->vPos + D3DXVECTOR3(0.0f, 32.0f, 0.0f);
            found = true;
        }
    }
    if (phase.szStrzalMesh[0]) {
        named = true;
        if (HOBJECT h = Engine.FindObject(phase.szStrzalMesh, false)) {
            *aim = h->vPos;
            found = true;
        }
    }
    return !(named && !found && c->bFriend);
}

void CPostacMgr::FireBullets(strPostac* c, const D3DXVECTOR3& muzzle, ERotation orientation) {
    HOBJECT body = c->pModel;
    // The body is left out of intersection tests while the bullets start, so they do not meet the
    // shooter. No return may come before the flags are restored at the end, or the body would stay
    // that way.
    const DWORD flags = body->dwFlags;
    EEngine::SetObjectFlags(body, FLAGS_NOINTERSECT, FLAGS_NOINTERSECT);
    const dsc* d = c->pWeapon->pDsc;
    if (!CameraLookPairSet() && !c->pActFaza->bStrzalSlepy) {
        const int bullets = d->Shotgun ? kShotgunPellets : 1;
        for (int i = 0; i < bullets; ++i) {
            if (d->Shotgun) {
                const float m = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
                // The first random value gets its own statement because C++ leaves the order of
                // argument evaluation open. The orientation is not reset between pellets, so the
                // turns add up from one to the next.
                const float up = RandomFloat(0.05f) * m;
                Turn(&orientation, up, RandomFloat(0.05f) * m);
            }
            Bronie.AddBulletFX(d, &muzzle, &orientation, body, c->pActFaza->bDontAlert, c->fTargetVisible);
        }
    }
    EEngine::SetObjectFlags(body, flags, ~0u);
}

void CPostacMgr::ResetBurst(strPostac* c) {
    if (!c) return;
    c->fBurstWait = kBurstPause;
    // Three random bits give 0 to 7, hence bursts of 6 to 13 shots.
    c->iBurstShots = (qvplat::Rand() & 7) + 6;
    c->bFiredThisFrame = 0;
}

// --- Attack tokens, sway, recoil ---

void CPostacMgr::UpdateAttackToken(strPostac* c) {
    if (!c) return;
    // The token is earned anew at each call, so a character that finds no place loses it. Partners
    // skip the count and always get one.
    c->bAttackToken = 0;
    if (c->bPartner) {
        c->bAttackToken = 1;
        return;
    }
    if (!c->pActFaza) return;
    int holders = 0;
    strPostac* farthest = nullptr;
    for (strPostac& other : m_Postacie) {
        if (&other == c || !other.bUsed || other.bDead || other.bGhost || !other.pActFaza) continue;
        if (!(other.pActFaza->fStrzal > 0.0f || other.pActFaza->bBot) || !other.bAttackToken) continue;
        ++holders;
        if (other.bSeesTarget && !other.bPartner && other.fDistToTarget > 0.0f &&
            (!farthest || other.fDistToTarget > farthest->fDistToTarget))
            farthest = &other;
    }
    // With Difficulty 1 the limit is 6: five other holders leave room for this character, six do
    // not.
    if (holders < g_Settings.Difficulty + 5) {
        c->bAttackToken = 1;
        return;
    }
    // At the limit the token moves from the farthest holder to a character that is as near or
    // nearer, so the number of holders stays the same.
    if (farthest && c->fDistToTarget <= farthest->fDistToTarget) {
        farthest->bAttackToken = 0;
        c->bAttackToken = 1;
    }
}

void CPostacMgr::UpdateAimSway(strPostac* c) {
    if (!c) return;
    // Until a shot sets the flag, and again after ResetBurst, the kick rests at its start. In
    // between it climbs 1.7 a second, so from -0.7 it passes 0.4 after about 0.65 seconds and
    // starts over at a random value.
    if (!c->bFiredThisFrame)
        c->fAimKick = c->fDistToHero > 1200.0f ? -0.7f : -0.4f;
    else
        c->fAimKick += m_fFrameTime * 1.7f;
    c->fAimSwayPhase += m_fFrameTime;
    if (c->fAimKick > 0.4f) c->fAimKick = RandomFloat(0.3f);
    // The sines use 3 and 6 times this phase, whole multiples, so taking off a full turn causes no
    // jump.
    if (c->fAimSwayPhase > kTwoPi) c->fAimSwayPhase -= kTwoPi;
}

void CPostacMgr::UpdateRecoil(strPostac* c) {
    if (!c || c->bFakeHero || c->fRecoil <= 0.0f || !c->pModel || c->pModel->dwType != OT_SKINMESH) return;
    static_cast<ESkinMesh*>(c->pModel->Object)->SetRightHandRotZ(c->fRecoil * 0.25f);
    c->fRecoil = std::max(0.0f, c->fRecoil - 2.0f * m_fFrameTime);
}

void CPostacMgr::StartReload(strPostac* c) {
    if (!c || c->fDistToCamera < 480.0f || !c->pModel || c->pModel->dwType != OT_SKINMESH) return;
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(c, anim, sizeof anim, "dol_reload");
    if (!EEngine::HasAnimation(c->pModel, anim)) return;
    ESkinMesh* skin = static_cast<ESkinMesh*>(c->pModel->Object);
    skin->SetSpineRotX(0.0f);
    skin->SetSpineRotY(0.0f);
    if (c->bStickMode) LeaveStickMode(c, true);
    StartBodyAnimOnce(c, anim, 0.25);
    c->bReloading = 1;
}

// --- Laser sights, rockets, blows ---

void CPostacMgr::UpdateLaserSight(strPostac* c) {
    if (!c || !c->pDsc || !c->pModel) return;
    D3DXVECTOR3 start;
    ERotation r;
    c->bLaserOn = EEngine::GetSocketVector(c->pModel, c->pDsc->szLaserSocket, &start, &r);
    if (!c->bLaserOn) return;
    const float s = HeldWeapon(*c) ? c->pWeapon->pDsc->dispersion * D3DX_PI / 180.0f : 0.0f;
    const float k = Player.m_fTimeSinceExplosion < 10.0f ? 4.0f : 0.5f;
    Turn(&r, std::sin(6.0f * c->fAimSwayPhase) * s * 0.6f * k, std::sin(c->fAimKick) * s * 0.3f * k);
    D3DXVECTOR3 end = start + r.vForward * kLaserLength;
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    query.pFilter = HitFilterNotIgnored;
    query.hIgnore = c->pModel;
    SegmentHit hit;
    if (IntersectSegment.Intersect(&query, &hit)) end = hit.vPoint;
    LaserMgr.MoveLaser(DWORD(c->iLaserBeam), &start, &end);
}

void CPostacMgr::FireRocket(strPostac* c, const char* socket, const char* target) {
    if (!c || !c->pModel) return;
    D3DXVECTOR3 start;
    ERotation orientation;
    if (!EEngine::GetSocketVector(c->pModel, socket, &start, &orientation)) return;
    // The target is looked up as a character, then as the word hero, then as an object, and the
    // first match wins. No target or no match leaves the rocket flying along the socket's own
    // orientation.
    if (target && target[0]) {
        D3DXVECTOR3 aim;
        bool aimed = true;
        if (const strPostac* other = FindCharacterByName(target, false))
            aim = other->vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f);
        else if (StrCmpI(target, "hero") == 0)
            aim = Player.m_vPos;
        else if (HOBJECT h = Engine.FindObject(target, false))
            aim = h->vPos;
        else
            aimed = false;
        if (aimed) {
            const D3DXVECTOR3 direction = postac::UnitOrSelf(aim - start);
            orientation.SetFromDirection(&direction);
        }
    }
    if (!FX.LaunchRocket(start, orientation, c->pModel, ItemMgr.FindDsc("rlauncher")))
        Console.Print("Nie ma efektu!");
}

// No distance or sight test is made here, so the caller decides when the blow lands.
void CPostacMgr::HitPlayer(strPostac* c) {
    if (c) Player.Hit(&c->vPos, 40.0f);
}
