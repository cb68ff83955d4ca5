// The hero's health: damage, regeneration, the heartbeat, hits, bullets, explosions,
// death with its falling camera, and the hero's voices.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "engine/SegmentQuery.h"
#include "engine/ShakeParams.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "game/SaveMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/PostProcess.h"

namespace {

constexpr DWORD kFrameHealth = 59; // no health changes up to this world frame
// Both the limit for the heartbeat and the divisor that sets its pace in HandleHealth, so changing
// it moves the two together.
constexpr float kHeartbeatBelow = 70.0f;
constexpr float kOuchInterval = 3.0f;
constexpr float kLoadGrace = 4.0f; // seconds after a load in which hits cost a fifth

bool HeroOutOfPlay() {
    return g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || Panel.bMissionFailed;
}

// Any setting other than 0 or 2 falls through to the normal factor, so an unexpected value in the
// settings still gives a playable result.
float DifficultyFactor(float easy, float normal, float hard) {
    switch (g_Settings.Difficulty) {
    case 0: return easy;
    case 2: return hard;
    default: return normal;
    }
}

EShakeParams Shake(float a0, float p0, float a1, float p1, float a2, float p2, float range, float duration) {
    EShakeParams s;
    s.bOn = 1;
    s.fAmplitude0 = a0;
    s.fPeriod0 = p0;
    s.fAmplitude1 = a1;
    s.fPeriod1 = p1;
    s.fAmplitude2 = a2;
    s.fPeriod2 = p2;
    s.fRange = range;
    s.fDuration = duration;
    return s;
}

// Health points per second, since HandleHealth multiplies the result by the frame time. Being in
// cover replaces the rate for movement instead of adding to it: standing in cover on hard gives 20
// * 0.7 = 14 points per second, running in the open on easy gives 1.2.
float RegenerationRate(const CPlayer& p) {
    float rate = p.m_bRunning ? 1.0f : (p.m_bMoving ? 2.0f : 4.0f);
    if (Stick.m_bOn && Stick.m_dwState == STICK_STANDING) rate = 20.0f;
    if (Stick.m_bOn && (Stick.m_dwState == STICK_WALK_LEFT || Stick.m_dwState == STICK_WALK_RIGHT)) rate = 10.0f;
    return rate * DifficultyFactor(1.2f, 1.0f, 0.7f);
}

} // namespace

// Changes health by delta, then regenerates, runs the heartbeat and checks for death in the same
// call. A delta of 0 still does everything but the change. Callers pass damage as a negative
// number.
void CPlayer::HandleHealth(float delta, int, int) {
    if (HeroOutOfPlay() || MainGame.dwLevelFrameCounter <= kFrameHealth || ScriptedCameraDrives() ||
        CinematicBarsOn())
        return;
    float& health = g_PlayerState.m_fHealth;
    const float maximum = g_PlayerState.m_fMaxHealth;
    // Losses count double: a delta of -6 takes 12 points, so every damage figure passed in from
    // Hit, Land and ExplosionDamage is half of what the hero really loses.
    health += delta > 0.0f ? delta : 2.0f * delta;
    if (health < maximum) health = std::min(maximum, health + RegenerationRate(*this) * Engine.fFrameTime);
    if (g_Settings.God) health = maximum;
    health = std::clamp(health, 0.0f, maximum);
    m_fHeartbeatTime -= Engine.fFrameTime;
    if (health < kHeartbeatBelow && m_fHeartbeatTime <= 0.0f) {
        PostProcess.m_fRedFlash = PostProcess.m_fBlurTime = 1.0f;
        // The beat quickens as health falls: at 35 points the next one comes after 35 / 70 * 2.5 +
        // 0.7 = 1.95 seconds, close to zero after about 0.7.
        m_fHeartbeatTime = health / kHeartbeatBelow * 2.5f + 0.7f;
        SoundMgr.PlaySound2D("sounds\\hero\\serducho.wav", 1.0f, 0.0f);
    }
    // Death comes below 1 point, not at 0. HandleDeath sets m_bDead, so later calls return at the
    // top and death is not started again from here.
    if (health < 1.0f && !g_Settings.God) HandleDeath();
}

// Scales a weapon hit before passing it to HandleHealth; the factors multiply. Damage 10 on easy
// in a level marked bEasy becomes 10 * 0.45 * 0.3 = 1.35, which HandleHealth doubles to 2.7.
void CPlayer::Hit(const D3DXVECTOR3* from, float damage) {
    if (HeroOutOfPlay() || CinematicBarsOn() || ScriptedCameraDrives()) return;
    damage *= DifficultyFactor(0.45f, 0.6f, 0.9f);
    if (const strai* level = GameAI.GetActiveScript(); level && level->bEasy) damage *= 0.3f;
    if (SaveMgr.bJustLoaded && SaveMgr.fTimeSinceLoad < kLoadGrace) damage *= 0.2f;
    // For hero 0 even a small hit is normally fatal: damage 1 on normal becomes 600 here and 1200
    // after doubling.
    if (g_PlayerState.m_bHero == 0) damage *= 1000.0f;
    HandleHealth(-damage);
    Panel.ShowHitFrom(from);
}

// Returns true when the bullet counts as having struck the hero. That does not promise lost
// health: Hit may still refuse the damage during a cinematic, while the sound and the hit reaction
// go ahead.
bool CPlayer::BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter) {
    if (!shooter || shooter == m_hHero || !hit || !weapon || OBE.bActive) return false;
    // In cover the visible body belongs to Stick, so the hit object has to be compared with that
    // one instead of the normal hero body.
    const HOBJECT body = Stick.m_bOn ? Stick.m_hBody : m_hHero;
    if (!body || hit->hObject != body || IsHeroObject(shooter)) return false;
    char file[64];
    std::snprintf(file, sizeof file, "sounds\\hero\\wcialo%i.wav", qvplat::Rand() % 3 + 1);
    SoundMgr.PlaySound3D(file, &hit->vPoint, 1024.0f);
    PlayOuchVoice();
    float damage = weapon->Enemy_Hit * 1.5f;
    // Easy is reduced here and again in Hit: Enemy_Hit 10 gives 15, then 5.25, then 2.36 after the
    // 0.45 factor.
    if (g_Settings.Difficulty == 0) damage *= 0.35f;
    Hit(&shooter->vPos, damage);
    if (!Stick.m_bOn) {
        FX.AddFXByName("z_E_krew_00", &hit->vPoint, nullptr);
        const EShakeParams shake = Shake(1.4f, 0.5f, 0.5f, 0.3f, 0.2f, 0.3f, 240.0f, 1.6f);
        Camera.StartShake(&shake, &hit->vPoint);
    } else {
        Stick.OnHit(weapon, hit, shooter);
    }
    m_fTimeSinceHit = 0.0f;
    return true;
}

// Works in rings around the explosion: within 4 * r it restarts m_fTimeSinceExplosion, within r it
// also shakes the camera, and damage further needs a free line to the hero. The early returns
// depend on this order, from the widest ring to the narrowest.
void CPlayer::ExplosionDamage(const D3DXVECTOR3* position, float power) {
    if (!position) return;
    // A power above 1 widens the radius, a smaller one leaves it at 1536 and shortens the damage
    // reach further down instead. Power 0.5 still shakes the camera out to 1536 but hurts only
    // within 768.
    const float r = power > 1.0f ? 1536.0f * power : 1536.0f;
    const D3DXVECTOR3 offset = *position - m_vPos;
    const float d = D3DXVec3Length(&offset);
    if (d > 4.0f * r) return;
    m_fTimeSinceExplosion = 0.0f;
    if (d > r) return;
    const D3DXVECTOR3 centre = *position + D3DXVECTOR3(0.0f, 16.0f, 0.0f);
    const EShakeParams shake = Shake(3.8f, 0.6f, 1.6f, 0.5f, 0.4f, 0.4f, 4.0f * r, 2.2f);
    Camera.StartShake(&shake, &centre);
    D3DXVECTOR3 from = centre, to = m_vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f); // the cast overwrites them
    if (IntersectSegmentFiltered(&from, &to, m_hHero) != 0 || CinematicBarsOn() || ScriptedCameraDrives()) return;
    const float reach = power < 1.0f ? 1536.0f * power : r;
    // Falls linearly to zero at reach. Power 0.5 at distance 384 on normal gives 20 * 0.5 * 1.6 =
    // 16, doubled by HandleHealth to 32. This path skips Hit, so its load grace and hero 0 factor
    // do not apply.
    const float damage = 20.0f * (1.0f - d / reach) * DifficultyFactor(1.0f, 1.6f, 4.0f);
    // Between reach and r the formula turns negative; without this test a distant weak explosion
    // would heal the hero.
    if (damage > 0.0f) HandleHealth(-damage);
}

// Freezes the moving objects, records the view and marks the hero dead. The order matters up to
// the point where m_bDead is set, because the camera has to be back at the hero before its
// position is saved.
void CPlayer::HandleDeath(int, int) {
    if (m_hFloorObject && EEngine::IsBezierMoving(m_hFloorObject)) EEngine::SlowDownBezierMoving(m_hFloorObject, 0.0);
    for (int i = MESH_SLOTS_BEGIN; i < int(Engine.m_dwMeshSlotsEnd); ++i) {
        HOBJECT h = Engine.Slot(i);
        if (h->bUsed && h != m_hFloorObject && EEngine::IsBezierMoving(h)) EEngine::StopBezierMoving(h);
    }
    // Must come before the camera is read below, or the fall would start from wherever the kill
    // camera stood.
    EndKillCamera();
    Bronie.PutAwayWeapon();
    // The starting view is stored once; DeathCamera works out each frame from it and from
    // m_fDeadTime, so no rounding error builds up.
    Camera.GetTransform(&m_DeathCameraRot);
    Camera.GetPosition(&m_vDeathCameraPos);
    g_PlayerState.m_bDead = 1;
    m_fDeadTime = 0.0f;
    // Living characters that have a description switch to their szSmiercGracza phase, or to their
    // default phase when that name is empty.
    for (strPostac& c : PostacMgr.m_Postacie)
        if (c.bUsed && !c.bDead && c.pDsc)
            PostacMgr.SetFaza(&c, c.pDsc->szSmiercGracza[0] ? c.pDsc->szSmiercGracza : c.pDsc->szDefaultFaza);
    Console.Print("HandleDeath");
    if (Stick.m_bOn) Stick.StartDeathPhysics();
    // Places the falling camera in this same frame instead of leaving it for the next update.
    UpdateDeath();
}

void CPlayer::EndKillCamera() {
    if (!OBE.bActive) return;
    OBE.End();
    const D3DXVECTOR3 eye = Stick.m_bOn ? Stick.m_vEye : m_vPos + D3DXVECTOR3(0.0f, m_fEyeHeight, 0.0f);
    Camera.SetPosition(&eye);
}

void CPlayer::UpdateDeath() {
    m_fDeadTime += Engine.fFrameTime;
    if (!Stick.m_bOn) DeathCamera();
}

// Rebuilds the whole view from the stored start and the time since death, so it can be called at
// any frame rate with the same path.
void CPlayer::DeathCamera() {
    D3DXVECTOR3 eye = m_vDeathCameraPos;
    // Squaring makes the drop accelerate like a fall: 16 units after half a second, 64 after one,
    // until the eye rests 24 above the last floor hit.
    const float sink = 8.0f * m_fDeadTime;
    eye.y = std::max(eye.y - sink * sink, m_vFloorHit.y + 24.0f);
    ERotation view = m_DeathCameraRot;
    // The tilt grows by 0.7 radians a second and stops after about 1.57 seconds, leaving a roll of
    // roughly -1.43 and a pitch of 0.88.
    const float a = std::min(0.7f * m_fDeadTime, 1.0995574f);
    // The axis is copied because the call changes view itself. The second axis is read after the
    // first rotation, so the pitch turns about the already rolled right vector.
    const D3DXVECTOR3 first = view.vForward;
    view.RotateAxisAngle(&first, -1.3f * a);
    const D3DXVECTOR3 second = view.vRight;
    view.RotateAxisAngle(&second, 0.8f * a);
    Camera.SetPosition(&eye);
    Camera.SetTransform(&view);
}

// --- Voices ---

void CPlayer::VoiceFile(int hero, const char* kind, int index, char* out, size_t size) {
    // The stealth hero (0) speaks with the "Dazar" set, the other with "Rovu".
    if (hero == 0)
        std::snprintf(out, size, "voices\\Dazar\\hero1%s%i.wav", kind, index);
    else
        std::snprintf(out, size, "voices\\Rovu\\hero0%s%i.wav", kind, index);
}

namespace {

void PlayVoice(const char* kind, int index) {
    char file[64];
    CPlayer::VoiceFile(g_PlayerState.m_bHero, kind, index, file, sizeof file);
    SoundMgr.PlaySound2D(file, 1.0f, 0.0f);
}

} // namespace

void CPlayer::PlayJumpVoice() {
    PlayVoice("jump", qvplat::Rand() % 3);
}

void CPlayer::PlayFallVoice() {
    PlayVoice("fall", qvplat::Rand() % 4);
}

// k counts from 0 but the files used start at 1. UpdateStamina passes 0 on dropping below half
// stamina and 1 on exhaustion.
void CPlayer::PlayBreathVoice(DWORD k) {
    PlayVoice("breath", int(k) + 1);
}

// Stays silent until m_fOuchTime reaches kOuchInterval, so a burst of bullets gives one cry. In
// cover the voice is placed at the head of the Stick body, otherwise it plays without a position.
void CPlayer::PlayOuchVoice() {
    if (m_fOuchTime < kOuchInterval) return;
    m_fOuchTime = 0.0f;
    const int index = qvplat::Rand() % 5;
    if (!Stick.m_bOn || !Stick.m_hBody) {
        PlayVoice("ouch", index);
        return;
    }
    char file[64];
    VoiceFile(g_PlayerState.m_bHero, "ouch", index, file, sizeof file);
    SoundMgr.PlaySound3D(file, &Stick.m_vHead, 1640.0f);
}
