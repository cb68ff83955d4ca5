// The hero's attacks that are not gun shots: the hand grenade (a rigid body with a death
// block that explodes it), the knife stab and the taser with its flickering beam.
#include <algorithm>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/FXDesc.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/SegmentQuery.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/BronieMath.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/SavedRenderStates.h"

namespace {

// The rates multiply m_fFrameTime and drive values that run between 0 and 1, so a rate of 8
// crosses the whole range in 1/8 of a time unit and 4 takes twice as long.
constexpr float GUN_LOWER_RATE = 8.0f;
constexpr float HAND_RAISE_RATE = 4.0f;
constexpr float PIN_SOUND_TIME = 0.54f;
// Throw power climbs from 0 to its cap of 1 in 1 / 0.6, about 1.67 time units of holding.
constexpr float POWER_RATE = 0.6f;
constexpr float RELEASE_TIME = 0.39f;
constexpr float THROW_SPEED_MIN = 4000.0f;
constexpr float THROW_SPEED_RANGE = 18000.0f;
constexpr float GRENADE_MASS = 20.0f;
constexpr float GRENADE_FRICTION = 0.35f;
constexpr float GRENADE_HP = 5.0f;
constexpr float GRENADE_FUSE = 2.5f;
constexpr DWORD GRENADE_FLAGS = 385;
constexpr DWORD GRENADE_FLAG2 = 0x38008020;
constexpr DWORD GRENADE_CATEGORY = 512;
constexpr int BODY_SPHERE = 3;
constexpr float KNIFE_RATE = 5.0f;
constexpr float KNIFE_REACH = 148.0f;
constexpr float KNIFE_SIDE = 32.0f;
constexpr DWORD KNIFE_VICTIM_CATEGORY = 2;
constexpr float TASER_LIFE = 0.4f;
constexpr float TASER_STRAND_OFFSET = 0.3f;
constexpr float TASER_END_OFFSET = 2.0f;
constexpr float TASER_MAX_LENGTH = 620.0f;
constexpr float TASER_STEP = 16.0f;
constexpr DWORD TASER_COLOR_A = 0xFF2080C0;
constexpr DWORD TASER_COLOR_B = 0xFFFFFFFF;
constexpr DWORD TASER_RESERVE = 18;
constexpr int TASER_MAX_POINTS = 64; // 620 / 16 rounded up, with room
const char* const kPinSound = "sounds\\weapons\\granat_wyjecie_zawleczki.wav";
const char* const kTaserSmoke = "spr_dymek_postacie.tga";

bool HandAnimDone(HOBJECT h) {
    return EEngine::IsAnimFinished(h);
}

// Writes the taser's vertices: line segments, two per strand and step, up to capacity.
struct TaserWriter {
    strTaserVertex* out;
    DWORD capacity;
    DWORD count = 0;
    DWORD color;
    // Appends one line as two vertices, or writes nothing and returns false when the buffer is
    // full. The caller stops all its loops on false, so the count stays even and no half line is
    // left.
    bool Segment(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        // With 1280 vertices the last accepted call starts at count 1260 and ends at 1262, which
        // leaves the final 18 vertices unused.
        if (count + 2 + TASER_RESERVE > capacity) return false;
        out[count++] = {a, color};
        out[count++] = {b, color};
        return true;
    }
};

} // namespace

// --- Grenade ---

void CBronie::HoldGrenade() {
    // Zoom ends before any check, so even a call that cannot start a throw leaves the zoomed view.
    m_bZoom = 0;
    // With a weapon in hand, reloading, the shot delay, a change, a strike and a selection block
    // the grenade. Empty hands pass here, and a change under way is then accepted below.
    if (m_pActBron && m_dwWeaponState >= WEAPON_RELOADING && m_dwWeaponState <= WEAPON_SELECTING) return;
    if (g_PlayerState.m_bHero != 1 || !g_PlayerState.m_bCombatMode || m_dwKnifeState != KNIFE_NONE) return;
    // Set ahead of the state and count checks on purpose of order: during a throw the state is no
    // longer ready, so a repeated call gets no further than this line and just marks the key as
    // held.
    m_bGrenadeKey = 1;
    const bool canStart = m_dwWeaponState == WEAPON_READY || (m_dwWeaponState == WEAPON_CHANGING && !m_pActBron);
    if (!canStart || m_dwGrenades == 0) return;
    m_fGrenadeLowered = 1.0f;
    m_fGunLowered = 0.0f;
    m_dwWeaponState = WEAPON_GRENADE_LOWER;
    EEngine::SetAnim(m_hGrenadeModel, "trzyma", true, 0.0, 1.0);
}

// Advances the throw by one frame: gun down, pin out and hold, throw, hand down and gun up. It
// shares m_dwWeaponState with the gun, so a throw and a gun action cannot be under way together.
// In any other state it does nothing.
void CBronie::UpdateGrenadeThrow() {
    const float t = m_fFrameTime;
    switch (m_dwWeaponState) {
    case WEAPON_GRENADE_LOWER:
        m_fThrowPower = 0.0f;
        // Empty hands have no gun to lower and go to the hold in the same update; otherwise the
        // hand model waits until the gun is fully down.
        if (m_pActBron) {
            m_fGunLowered += GUN_LOWER_RATE * t;
            if (m_fGunLowered < 1.0f) return;
        }
        m_fGunLowered = m_fGrenadeLowered = 1.0f;
        m_dwWeaponState = WEAPON_GRENADE_HOLD;
        m_bGrenadeShown = 1;
        EEngine::SetAnim(m_hGrenadeModel, "odbezpieczenie_granat", false, 0.0, 1.0);
        m_fPinTimer = 0.0f;
        m_bPinSoundPlayed = 0;
        return;
    case WEAPON_GRENADE_HOLD:
        if (m_fGrenadeLowered > 0.0f) m_fGrenadeLowered = std::max(0.0f, m_fGrenadeLowered - HAND_RAISE_RATE * t);
        m_fPinTimer += t;
        if (m_fPinTimer > PIN_SOUND_TIME && !m_bPinSoundPlayed) {
            m_bPinSoundPlayed = 1;
            SoundMgr.PlaySound2D(kPinSound, 1.0f, 0.0f);
        }
        // Until the pin animation ends, neither the key's release nor the building of power
        // counts. A short tap therefore still plays the whole animation and then throws with power
        // 0.
        if (!HandAnimDone(m_hGrenadeModel)) return;
        if (!m_bGrenadeKey) {
            // The grenade is taken from the stock when the throw begins, before its object exists;
            // ThrowGrenade gives it back if the object cannot be made.
            --m_dwGrenades;
            m_fThrowTimer = 0.0f;
            m_bGrenadeReleased = 0;
            m_dwWeaponState = WEAPON_GRENADE_THROW;
            EEngine::SetAnim(m_hGrenadeModel, "rzut_granat", false, 0.0, 2.0);
        } else {
            m_fThrowPower = std::min(1.0f, m_fThrowPower + POWER_RATE * t);
        }
        return;
    case WEAPON_GRENADE_THROW:
        m_fThrowTimer += t;
        // The object leaves the hand partway through the animation, and the flag keeps later
        // frames of the same throw from releasing a second one.
        if (m_fThrowTimer > RELEASE_TIME && !m_bGrenadeReleased) {
            m_bGrenadeReleased = 1;
            ThrowGrenade();
        }
        if (HandAnimDone(m_hGrenadeModel)) m_dwWeaponState = WEAPON_GRENADE_RECOVER;
        return;
    case WEAPON_GRENADE_RECOVER:
        // The hand sinks completely before the gun starts to rise, so the two models do not cross.
        // The state returns to ready only when the gun is fully up, or at once with empty hands.
        if (m_fGrenadeLowered < 1.0f) {
            m_fGrenadeLowered = std::min(1.0f, m_fGrenadeLowered + GUN_LOWER_RATE * t);
            return;
        }
        m_bGrenadeShown = 0;
        if (!m_pActBron) {
            m_dwWeaponState = WEAPON_READY;
            m_fGunLowered = 0.0f;
            return;
        }
        m_fGunLowered -= GUN_LOWER_RATE * t;
        if (m_fGunLowered <= 0.0f) {
            m_fGunLowered = 0.0f;
            m_dwWeaponState = WEAPON_READY;
        }
        return;
    default: return;
    }
}

// Uses the power gathered during the hold: 0 gives an impulse of 4000, 0.5 gives 13000 and 1 gives
// 22000. The direction is the camera's, tilted up by about 5.7 degrees when looking level.
void CBronie::ThrowGrenade() {
    Console.Trace("CBronie::ThrowGrenade");
    D3DXVECTOR3 forward;
    Camera.GetDirection(&forward);
    const D3DXVECTOR3 d = bronie::UnitOr(forward + D3DXVECTOR3(0.0f, 0.1f, 0.0f));
    const float speed = THROW_SPEED_MIN + THROW_SPEED_RANGE * m_fThrowPower;
    // The start point lies right of and ahead of the camera, near the throwing hand rather than in
    // the middle of the view.
    const D3DXVECTOR3 position = Camera.vPos + Camera.vRight * 18.0f + forward * 20.0f;
    HOBJECT h = AddThrownGrenade(position);
    if (!h) {
        // Only a grenade that exists counts as thrown.
        Console.Print("Nie dodalem granatu!");
        ++m_dwGrenades;
        return;
    }
    EEngine::SetObjectFlag3(h, GRENADE_CATEGORY, ~0u);
    EEngine::SetObjectPosition(h, &position, false);
    // The impulse acts at a point off the object's position, which makes the grenade tumble as it
    // flies.
    LaunchGrenade(h, GRENADE_MASS, position + D3DXVECTOR3(1.0f, 2.0f, 1.0f), d * speed, GRENADE_FUSE);
    EEngine::SetObjectFlags(h, OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN);
    EngineObject.ForceViewRefresh();
}

HOBJECT CBronie::AddThrownGrenade(const D3DXVECTOR3& at) {
    return Engine.AddMeshObject(OT_MESH, kThrownGrenadeModel, GRENADE_FLAGS, GRENADE_FLAG2, &at, nullptr);
}

// Needs a valid object. The order matters: the body's parameters are set on the object before
// AddPhysics takes it, and the impulse needs the body to be there.
void CBronie::LaunchGrenade(HOBJECT h, float mass, const D3DXVECTOR3& at, const D3DXVECTOR3& impulse, float fuse) {
    strRigidBodyPhysicsParams body;
    body.iBodyKind = BODY_SPHERE;
    body.fMass = mass;
    body.bGrenade = 1;
    body.fFrictionCoef = GRENADE_FRICTION;
    EEngine::SetRigidBodyParams(h, &body);
    h->pRigidBody = RigidBodySimulation.AddPhysics(h);
    RigidBodySimulation.ApplyImpulse(h, &at, &impulse);
    EDeathParams death;
    death.bActive = 1;
    death.bDeathFlag6 = 1;
    // Explosions, bullets and other hits are all switched off as causes of damage, which leaves
    // the countdown set below to end the grenade.
    death.bHurtByExplosions = death.bHurtByOtherHits = death.bHurtByBullets = 0;
    death.fHP = GRENADE_HP;
    death.bExplodeOnDeath = 1;
    EEngine::SetDeathParams(h, &death);
    h->fDeathCountdown = fuse;
}

// --- Knife ---

void CBronie::StartKnife() {
    if (g_PlayerState.m_bHero != 1 || !g_PlayerState.m_bCombatMode || m_dwKnifeState != KNIFE_NONE) return;
    // A weapon in hand must be ready, in its shot delay or lowered by sprinting; reloads, changes,
    // strikes and selections refuse the knife.
    if (m_pActBron && m_dwWeaponState != WEAPON_READY && m_dwWeaponState != WEAPON_FIRED &&
        m_dwWeaponState != WEAPON_SPRINT_LOWERED)
        return;
    // Repeated for empty hands, which the test above lets through in every state, so that a stab
    // cannot start in the middle of a grenade throw.
    if (m_dwWeaponState >= WEAPON_GRENADE_LOWER && m_dwWeaponState <= WEAPON_GRENADE_RECOVER) return;
    m_fKnifeRaise = 0.0f;
    m_dwKnifeState = KNIFE_LOWERING_GUN;
    DropAim();
}

// Runs the stab frame by frame. m_fKnifeRaise goes from 0 to 1 in 0.2 time units, stays at 1
// through the stab and the pull back, and then returns to 0, when a new stab is allowed.
void CBronie::UpdateKnife() {
    const float t = m_fFrameTime;
    switch (m_dwKnifeState) {
    case KNIFE_LOWERING_GUN:
        m_fKnifeRaise += KNIFE_RATE * t;
        if (m_fKnifeRaise < 1.0f) return;
        m_fKnifeRaise = 1.0f;
        m_dwKnifeState = KNIFE_STABBING;
        EEngine::SetAnim(m_hKnife, "pchniecie", false, 0.0, 1.0);
        return;
    case KNIFE_STABBING:
        if (!HandAnimDone(m_hKnife)) return;
        // The hit is tested once, at the end of the forward stab, and its result picks the
        // animation for pulling the knife back.
        EEngine::SetAnim(m_hKnife, KnifeStab() ? "pchniecie_powrot_brutal" : "pchniecie_powrot", false, 0.0, 1.0);
        m_dwKnifeState = KNIFE_PULLING_BACK;
        return;
    case KNIFE_PULLING_BACK:
        if (HandAnimDone(m_hKnife)) m_dwKnifeState = KNIFE_RAISING_GUN;
        return;
    case KNIFE_RAISING_GUN:
        m_fKnifeRaise -= KNIFE_RATE * t;
        if (m_fKnifeRaise > 0.0f) return;
        m_fKnifeRaise = 0.0f;
        m_dwKnifeState = KNIFE_NONE;
        EEngine::SetAnim(m_hKnife, "trzymanie", true, 0.0, 1.0);
        return;
    default: return;
    }
}

// Casts up to five rays from the eye: through the knife's tip, then right, left, up and down of
// it. The first victim ends the search, so one stab hits at most one character. The side rays lean
// about 12 degrees (32 across at 148 ahead), which forgives a slightly missed aim.
bool CBronie::KnifeStab() {
    D3DXVECTOR3 tip;
    if (!EEngine::GetSocketVector(m_hKnife, "czubek", &tip, nullptr)) {
        Console.Print("Knife stab socket read failed");
        return false;
    }
    const D3DXVECTOR3 eye = Camera.vPos;
    const D3DXVECTOR3 end = eye + bronie::UnitOr(tip - eye) * KNIFE_REACH;
    const D3DXVECTOR3 ends[5] = {end, end + Camera.vRight * KNIFE_SIDE, end - Camera.vRight * KNIFE_SIDE,
                                 end + Camera.vUp * KNIFE_SIDE, end - Camera.vUp * KNIFE_SIDE};
    for (const D3DXVECTOR3& e : ends) {
        // A copy, because KnifeRayTest replaces the ray's end with the point of the hit, where the
        // blood effects are then placed.
        D3DXVECTOR3 point = e;
        strPostac* victim = KnifeRayTest(&eye, &point);
        if (!victim) continue;
        PostacMgr.KnifeHit(victim);
        FX.AddFXByName("z_E_krew", &point, nullptr);
        FX.AddFXByName("z_E_krew_1", &point, nullptr);
        return true;
    }
    return false;
}

// Returns the character hit first by the ray, or null. Something else in front, such as a mesh,
// ends the ray and shields whoever stands behind it. The query points at the same vector as the
// result, so it is overwritten only after the intersection.
strPostac* CBronie::KnifeRayTest(const D3DXVECTOR3* from, D3DXVECTOR3* to) {
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = HitFilterMeshOrSkinNoLook;
    // The ray starts at the hero's own eye, so the hero's object has to be left out.
    query.hIgnore = Player.m_hHero;
    query.bCoarseFarSkins = 0;
    query.fCoarseRange = 1.0f;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return nullptr;
    if (hit.hObject->dwType != OT_SKINMESH || hit.hObject->dwFlag3 != KNIFE_VICTIM_CATEGORY) return nullptr;
    *to = hit.vPoint;
    return PostacMgr.FindCharacterByObject(hit.hObject);
}

// --- Taser ---

void CBronie::FireStunGun() {
    // One beam at a time. The target is killed here, at the moment of the shot; the beam that
    // follows is only shown and hits nobody else.
    if (m_bTaserOn) return;
    m_fActionTimer = m_fTaserTime = 0.0f;
    m_bTaserOn = 1;
    m_vTaserHit = m_vAimPoint;
    m_dwWeaponState = WEAPON_SELECTING;
    m_bTaserKilled = m_pAimCharacter != nullptr;
    if (m_pAimCharacter) PostacMgr.KillCharacter(m_pAimCharacter, &Camera.vPos, &m_vTaserHit, nullptr, true);
}

// Rebuilds the beam each frame from the weapon's present position to the hit point stored at the
// shot, so the near end follows the hand while the far end stays put.
void CBronie::UpdateTaser() {
    m_fTaserTime += m_fFrameTime;
    if (m_fTaserTime > TASER_LIFE) {
        EndTaserBeam();
        return;
    }
    if (m_bAimHit) AddTaserSparks();
    if (!m_pActBron || !m_pActBron->pDsc) return;
    D3DXVECTOR3 grip;
    if (!EEngine::GetSocketVector(m_pActBron->hHeldObject, m_pActBron->pDsc->Shoot_Socket, &grip, nullptr)) {
        Console.Print2("Blad odczytu socketa ", m_pActBron->pDsc->Shoot_Socket);
        // With no vertices RenderTaser draws nothing, rather than a beam from an outdated grip
        // position.
        m_dwTaserVertices = 0;
        return;
    }
    FillTaserBuffer(grip);
}

// Draws two jagged strands, 0.6 apart at the weapon and 4 apart at the target, in four passes. The
// first pass makes the random path; the other three retrace it with small shifts, which thickens
// the lines and makes them flicker.
void CBronie::FillTaserBuffer(const D3DXVECTOR3& grip) {
    const D3DXVECTOR3 r = Camera.vRight;
    const D3DXVECTOR3 starts[2] = {grip - r * TASER_STRAND_OFFSET, grip + r * TASER_STRAND_OFFSET};
    const D3DXVECTOR3 ends[2] = {m_vTaserHit - r * TASER_END_OFFSET, m_vTaserHit + r * TASER_END_OFFSET};
    const D3DXVECTOR3 strandA = ends[0] - starts[0];
    // The limit bounds the jagged part, not the beam: past 620 a straight last segment covers the
    // rest. The first strand's length serves both.
    const float length = std::min(D3DXVec3Length(&strandA), TASER_MAX_LENGTH);
    const DWORD color = LerpColor(TASER_COLOR_A, TASER_COLOR_B, RandomFloat(1.0f));
    void* data = nullptr;
    // Cleared before the lock, so a failure leaves nothing to draw.
    m_dwTaserVertices = 0;
    if (!m_pTaserVB || FAILED(m_pTaserVB->Lock(0, 0, &data, 0))) {
        Console.Print("Failed to lock Taser VB");
        return;
    }
    TaserWriter out{static_cast<strTaserVertex*>(data), m_dwTaserCapacity, 0, color};
    D3DXVECTOR3 points[2][TASER_MAX_POINTS];
    bool room = true;
    for (int pass = 0; pass < 4 && room; ++pass) {
        D3DXVECTOR3 last[2] = {starts[0], starts[1]};
        float jitter = 0.5f;
        int step = 0;
        // A length of 100 gives points at 16 to 96, six per strand, and 112 vertices over the four
        // passes. The limit of 620 gives 38 points and 624 vertices. At 16 or less there are no
        // points and each strand is one straight line.
        for (float t = TASER_STEP; length > TASER_STEP && t < length && step < TASER_MAX_POINTS && room;
             t += TASER_STEP, ++step) {
            for (int s = 0; s < 2 && room; ++s) {
                D3DXVECTOR3 next;
                if (pass == 0) {
                    next = starts[s] + bronie::UnitOr(ends[s] - starts[s]) * t + bronie::Spread(jitter);
                    points[s][step] = next;
                } else {
                    next = points[s][step] + bronie::Spread(0.16f);
                }
                room = out.Segment(last[s], next);
                last[s] = next;
            }
            // The spread grows from 0.5 to 2 over the first eight steps, so the strands leave the
            // weapon tidily and get wilder further out.
            if (pass == 0) jitter = std::min(2.0f, jitter + 0.2f);
        }
        for (int s = 0; s < 2 && room; ++s) room = out.Segment(last[s], ends[s]);
    }
    m_dwTaserVertices = out.count;
    m_pTaserVB->Unlock();
}

void CBronie::AddTaserSparks() {
    strFXDesc sparks;
    sparks.dwType = FX_TYPE_SPARK;
    sparks.vPos = m_vTaserHit;
    sparks.fLifeTime = 0.5f;
    sparks.fLifeTimeRand = 0.9f;
    sparks.fGravity = 140.0f;
    sparks.bMove = 1;
    sparks.bUseRotation = 0;
    sparks.dwObjectFlags = 129;
    sparks.vPosRand = bronie::Spread(4.0f);
    sparks.vVel = bronie::Spread(92.0f);
    // Turns downward velocities up, so the sparks spray away from the ground before gravity acts.
    sparks.vVel.y = std::abs(sparks.vVel.y);
    sparks.vScale = D3DXVECTOR3(1.0f, 1.0f, 8.0f);
    FX.AddFX(&sparks, nullptr, nullptr, 0);
    strFXDesc smoke;
    smoke.dwType = FX_TYPE_SPRITE;
    CopyStr(smoke.szFileName, sizeof smoke.szFileName, kTaserSmoke);
    smoke.vPos = m_vTaserHit;
    smoke.fGrow = 0.3f;
    smoke.fSpinningSpeedRand = 0.5f;
    smoke.bFadeOut = 1;
    smoke.bMove = 1;
    smoke.bUseRotation = 0;
    smoke.dwObjectFlags = 129;
    smoke.fGravity = 0.0f;
    smoke.fLifeTime = 0.5f;
    smoke.fLifeTimeRand = 0.9f;
    smoke.vPosRand = bronie::Spread(8.0f);
    smoke.vVel = bronie::Spread(8.0f);
    smoke.vScale = D3DXVECTOR3(12.8f, 12.8f, 12.0f);
    FX.AddFX(&smoke, nullptr, nullptr, 0);
}

// Does nothing if the buffer exists or there is no device. After a failure the pointer stays null,
// which both filling and drawing check. The managed pool lets the buffer outlive a device reset.
void CBronie::CreateTaserBuffer() {
    if (m_pTaserVB || !g_pD3DInterface) return;
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(m_dwTaserCapacity * sizeof(strTaserVertex), D3DUSAGE_WRITEONLY,
                                                   m_dwTaserFVF, D3DPOOL_MANAGED, &m_pTaserVB, nullptr)))
        m_pTaserVB = nullptr;
}

void CBronie::RenderTaser() {
    IDirect3DDevice9* d = g_pD3DInterface;
    if (!d || !m_pTaserVB || m_dwTaserVertices < 2) return;
    // Lighting, depth writing and blending are changed for the beam and put back by Restore at the
    // end, so what is drawn next keeps its settings.
    const SavedRenderStates saved(d, {D3DRS_LIGHTING, D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE});
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The vertices are already in world space, so the world matrix must not move them.
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetStreamSource(0, m_pTaserVB, 0, sizeof(strTaserVertex));
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(m_dwTaserFVF);
    d->SetTexture(0, nullptr);
    // With no texture bound, the colour is taken straight from the vertices.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->DrawPrimitive(D3DPT_LINELIST, 0, m_dwTaserVertices / 2);
    saved.Restore();
}
