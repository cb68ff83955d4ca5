// Bullet hits and explosions on world objects with a death block.
#include <string>

#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/GameAI.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/SegmentQuery.h"
#include "app/Console.h"
#include "game/MainGame.h"
#include "player/FX.h"
#include "physics/RigidBodySimulation.h"

using namespace engine_object;

namespace {

// Damage falls off linearly to nothing at this distance, while pushing stops earlier, at
// PUSH_RANGE.
constexpr float EXPLOSION_RANGE = 320.0f;
constexpr float PUSH_RANGE = 256.0f;
// A limit per explosion. Bodies are taken in slot order, so these are not necessarily the nearest
// ones.
constexpr int MAX_PUSHED = 4;

// The other object this one's death block kills when its hit points fall below a bar.
void KillOtherIfBelow(HOBJECT h, const EDeathParams& d) {
    // The comparison is strict: hit points exactly at the bar do not trigger the kill. There is no
    // memory of earlier triggers, so each later hit below the bar asks for the other object's
    // death again.
    if (!Has(d.szKillOtherObjectIfHPLessThanObject) || !(h->fHP < d.fKillOtherObjectIfHPLessThanHP)) return;
    if (g_Settings.Debug) {
        char text[256];
        std::snprintf(text, sizeof(text), "%s zabija %s bo HP ponizej progu %f", h->szName,
                      d.szKillOtherObjectIfHPLessThanObject, d.fKillOtherObjectIfHPLessThanHP);
        Console.Print(text);
    }
    EngineObject.HandleDeath(Engine.FindObject(d.szKillOtherObjectIfHPLessThanObject, false));
}

bool ReactsToExplosions(HOBJECT h) {
    // The pointer and type checks come first, so the rigid-body parameters are fetched just for
    // meshes that have a body.
    if (h->dwType != OT_MESH || !h->Object || !h->pRigidBody) return false;
    strRigidBodyPhysicsParams params;
    EEngine::GetRigidBodyParams(h, &params);
    return params.bReactAfterExplosion;
}

void Push(HOBJECT h, const D3DXVECTOR3& centre, float power) {
    D3DXVECTOR3 direction = h->vPos - centre;
    float length = D3DXVec3Length(&direction);
    // An object exactly at the centre has a zero offset. Dividing by 1 avoids a division by zero
    // and leaves the impulse zero.
    if (length == 0.0f) length = 1.0f;
    direction /= length;
    // The direction has unit length, so distance does not weaken the push: a power of 0.5 gives an
    // impulse of 1000 anywhere within range.
    const D3DXVECTOR3 impulse = direction * (power * 2000.0f);
    Console.Trace((std::string("Przed impulsem z eksplozji ") + h->szName).c_str());
    RigidBodySimulation.ApplyImpulse(h, &h->vPos, &impulse);
    Console.Trace("Po impulsie");
}

bool Sheltered(const D3DXVECTOR3& centre, HOBJECT h) {
    // A single segment to the object's position decides, so an object that is partly covered
    // counts as sheltered or exposed by that one point.
    D3DXVECTOR3 from = centre;
    D3DXVECTOR3 to = h->vPos;
    return IntersectSegmentFiltered(&from, &to, h);
}

} // namespace

bool EEngine::HandleBulletHit(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* source, float damage,
                              BYTE alternativeHit) {
    if (!h) return false;
    // Registered before the death-block checks, so a script's hit condition also notices objects
    // that bullets cannot hurt.
    GameAI.RegisterHit(h->szName);
    const EDeathParams* block = h->pDeathParams;
    if (!block || !block->bActive) return false;
    if (!(alternativeHit ? block->bHurtByOtherHits : block->bHurtByBullets)) return false;
    if (h->bDead) return false;
    if (Has(block->szHandleDeathIf) && !GameAI.IsSet(block->szHandleDeathIf)) return false;
    // A copy, so the steps below keep reading the same settings even if an action or script
    // variable they set off changes the object's block.
    const EDeathParams d = *block;

    Console.Trace("Engine.HandleBulletHit");
    if (Has(d.szSetWhenHit)) GameAI.SetZmienna(d.szSetWhenHit, h);
    if (d.bHitAnim) SetAnim(h, d.szHitAnimName, false, 0.0, 1.0);
    if (d.bSoundWhenHit && Has(d.szSoundNameWhenHit) && h->fCameraDistance < 2000.0f)
        SoundMgr.PlaySound3D(d.szSoundNameWhenHit, &h->vPos, 3000.0f);
    if (Has(d.szActivateObjectOnHit)) {
        if (g_Settings.Debug > 1)
            Say(std::string(h->szName) + " ActivateObjectOnHit " + d.szActivateObjectOnHit);
        RunActionOn(d.szActivateObjectOnHit, false);
    }
    // Subtracted after the reactions above, so the hit that kills still plays its sound and
    // animation and sets its variable. Exactly 0 hit points counts as dead, and the result is true
    // just for that case.
    h->fHP -= damage;
    KillOtherIfBelow(h, d);
    if (Has(d.szFXOnHit)) {
        DebugLine(std::string(h->szName) + " wlacza FX " + d.szFXOnHit);
        SetObjectFX(h, d.szFXOnHit);
    }
    if (h->fHP <= 0.0f) {
        EngineObject.HandleDeath(h, point, source);
        return true;
    }
    Console.Trace("exiting Engine.HandleBulletHit (object alive)");
    return false;
}

void EEngine::HandleExplosion(const D3DXVECTOR3* centre, float power) {
    if (!centre) return;
    int pushed = 0;
    // Both bounds apply, which keeps the walk below the sprite slots.
    for (DWORD i = 0; i < Engine.m_dwLightSlotsEnd && i < static_cast<DWORD>(SPRITE_SLOTS_BEGIN); ++i) {
        HOBJECT h = Engine.Slot(static_cast<int>(i));
        if (!h->bUsed) continue;
        const float d = Distance(h->vPos, *centre);
        if (!(d < EXPLOSION_RANGE)) continue;
        const EDeathParams* block = h->pDeathParams;
        const bool hurt = block && block->bActive && block->bHurtByExplosions;
        // Such an object goes straight to negative hit points, so it is excluded from the push and
        // does not use up one of the four places.
        const bool instantKill = hurt && (block->PaneCrash.bOn & 0xFF);
        // Being pushed does not depend on being hurt: a body with no death block can still be
        // thrown.
        if (pushed < MAX_PUSHED && d < PUSH_RANGE && !instantKill && ReactsToExplosions(h)) {
            Push(h, *centre, power);
            ++pushed;
        }
        if (!hurt) continue;
        // An instant kill ignores shelter. Otherwise damage scales with closeness: at distance 80
        // with power 1 it is (1 - 0.25) * 600 = 450.
        if (instantKill)
            h->fHP = -1.0f;
        else if (!Sheltered(*centre, h))
            h->fHP -= (1.0f - d / EXPLOSION_RANGE) * power * 600.0f;
        KillOtherIfBelow(h, *block);
        // Death is scheduled instead of handled here, so it spreads outwards: 0.1 at the centre,
        // 0.6 at distance 160 and just under 1.1 at the edge of the range.
        if (h->fHP <= 0.0f && h->pDeathParams) h->fDeathCountdown = d / EXPLOSION_RANGE + 0.1f;
    }
    MainGame.Explosion(centre, power);
    Console.Trace("exiting EEngine::HandleExplosion");
}
