// Death handling: carries out an object's death block once.
#include <string>

#include "app/Helpers.h"
#include "audio/Radio.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/GameAI.h"
#include "mesh/Mesh.h"
#include "physics/CollisionMgr.h"
#include "player/FX.h"
#include "render/LaserMgr.h"
#include "render/PaneCrashMgr.h"

using namespace engine_object;

namespace {

constexpr DWORD FLAG_HERO_STICK_BODY = 0x2000;
constexpr DWORD FLAG_DEAD = 0x80;
constexpr DWORD FLAG2_CLEARED_ON_SWAP = 0x400000;

// HandleDeath calls this only after it has cleared the object's own sound and attached effect, so
// that cleanup does not touch what is started here.
void DeathEffects(HOBJECT h, const EDeathParams& d) {
    if (Has(d.szFXOnDeath)) {
        D3DXVECTOR3 at = h->vPos;
        if (h->bLandMine) EEngine::GetSocketVector(h, "laser", &at, nullptr);
        FX.AddFXByName(d.szFXOnDeath, &at, &h->Rotation);
    }
    if (d.bExplodeOnDeath) FX.AddMortarExplosion(h, &h->vPos);
    // Only the low byte of bOn counts: 0x101 starts the pane crash, 0x100 does not.
    if (d.PaneCrash.bOn & 0xFF) PaneCrashMgr.Start(h);
    if (d.bDeadAnim) {
        DebugLine(std::string("Wlaczam anim ") + d.szDeadAnimName);
        EEngine::SetAnim(h, d.szDeadAnimName, false, 0.0, 1.0);
    }
    if (d.bPlaySound && Has(d.szSoundName)) SoundMgr.PlaySound3D(d.szSoundName, &h->vPos, 2000.0f);
}

// The static mesh that takes the dying object's place.
void CreateMeshOnDeath(HOBJECT h, const EDeathParams& d) {
    DebugLine(std::string("Podmieniam na mesha ") + d.szCreateMeshOnDeath);
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    // By now HandleDeath has marked h as dead, so these copied flags carry that mark; it comes off
    // again once the new object exists.
    desc.dwFlags = h->dwFlags;
    desc.dwFlag2 = h->dwFlag2;
    // A name longer than the descriptor's field would name another file: refused.
    if (!CopyStr(desc.szFileName, sizeof(desc.szFileName), d.szCreateMeshOnDeath)) {
        Say("Failed to create mesh");
        return;
    }
    desc.vPos = h->vPos;
    desc.Rotation = h->Rotation;
    EEngine::GetObjectScale(h, &desc.vScale);
    HOBJECT created = Engine.AddObject(&desc);
    if (!created) {
        Say("Failed to create mesh");
        return;
    }
    created->bWorldObject = 1;
    created->fDisappearRange = h->fDisappearRange;
    // The new mesh starts alive. AddObject has already given it to CollisionMgr with the copied
    // flags, which is why the change is announced below.
    created->dwFlags &= ~FLAG_DEAD;
    created->dwFlag2 &= ~FLAG2_CLEARED_ON_SWAP;
    CollisionMgr.NoteFlagsChanged(created); // bodies' gathers near it look again
    created->iAmbientLightIdx = h->iAmbientLightIdx;
    created->iFogIdx = h->iFogIdx;
    DebugLine("Flagi ustawione");
    if (Has(d.szCreatedMeshName)) {
        EEngine::SetObjectName(created, d.szCreatedMeshName);
        DebugLine(std::string("Podmieniony mesh ma name ") + d.szCreatedMeshName);
    }
    if (h->bLinked) {
        bool link = false;
        char parent[64] = {};
        char socket[64] = {};
        EEngine::GetLinkBySocket(h, &link, parent, sizeof parent, socket, sizeof socket);
        EEngine::LinkBySocket(created, link, parent, socket);
        DebugLine("Ustawiono tie socket params");
    }
    D3DXVECTOR3 scale;
    EEngine::GetObjectScale(h, &scale);
    EEngine::SetObjectScale(created, &scale);
    if (d.bCreatedMeshDisappears && created->Object) {
        // The cast holds because the descriptor asked for OT_MESH, and for that type AddObject
        // puts an EMesh into Object.
        static_cast<EMesh*>(created->Object)->SetDisappearTime(1, d.fTimeToDisappearCreatedMesh);
        DebugLine(Format("Ustawiam czas znikniecia na %f", d.fTimeToDisappearCreatedMesh));
    }
}

} // namespace

// bDead turns a repeated call away. It goes up before any action or chained death runs, which also
// ends cycles: if A destroys B and B destroys A, the call for A reaches B, and B's call back to A
// returns at the first line. The two points are ignored.
void EEngineObject::HandleDeath(HOBJECT h, const D3DXVECTOR3*, const D3DXVECTOR3*) {
    if (!h || h->bDead || !h->pDeathParams) return;
    DebugLine(std::string("EEngineObject::HandleDeath ") + h->szName);
    // Copied: the steps below run actions that may change or free the block.
    const EDeathParams d = *h->pDeathParams;
    // The variable must be set at the moment of death. Leaving here keeps bDead at 0, so a later
    // call can still kill the object.
    if (Has(d.szHandleDeathIf) && !GameAI.IsSet(d.szHandleDeathIf)) {
        DebugLine(std::string("Wymagana zmienna ") + d.szHandleDeathIf + " ale nie ustawiona!");
        return;
    }
    if (h->dwFlags & FLAG_HERO_STICK_BODY) {
        Say(std::string("FATAL! Cannot kill HeroStick! Operation aborted for ") + h->szName);
        return;
    }
    if (Has(d.szConsolePrint)) Say(d.szConsolePrint);
    h->bDead = 1;
    EEngine::SetObjectSound(h, nullptr, 0.0f, nullptr);
    EEngine::SetObjectFlags(h, FLAG_DEAD, FLAG_DEAD);
    // NO_LASER_BEAM is the value AddObject gives a new record, so only a real beam number goes to
    // LaserMgr.
    if (h->bLandMine && h->dwLaserBeam < NO_LASER_BEAM) LaserMgr.RemoveLaser(h->dwLaserBeam);
    EEngine::SetObjectFX(h, nullptr);
    if (h->pActionParams && Has(h->pActionParams->szRadio)) {
        DebugLine(std::string("Radio ") + h->pActionParams->szRadio);
        Radio.StopForObject(h);
    }
    DeathEffects(h, d);
    EEngine::StopBezierMoving(h);
    // Looked up before the steps below, because a replacement mesh may be given a name there, and
    // a search made afterwards could find that mesh instead.
    HOBJECT destroy = d.bDestroyObject && Has(d.szDestroyObjectName)
                          ? Engine.FindObject(d.szDestroyObjectName, false)
                          : nullptr;
    if (d.bActivateObject) {
        DebugLine(std::string("Przekazuje akcje na ") + d.szActivateObjectName);
        EEngine::RunActionOn(d.szActivateObjectName, false);
    }
    if (Has(d.szSetWhenDead)) GameAI.SetZmienna(d.szSetWhenDead, nullptr);
    if (Has(d.szCreateMeshOnDeath)) CreateMeshOnDeath(h, d);
    if (d.bTeleportObjectsHere) TeleportObjectHereOnDeath(h);
    if (!destroy) return;
    // No pause means the other object dies inside this call, under the conditions of its own
    // block. A pause of 2.5 only writes 2.5 to its fDeathCountdown and leaves its death for later.
    if (d.fDestroyOtherPause == 0.0f) {
        DebugLine(std::string("Zabijam obiekt ") + destroy->szName);
        HandleDeath(destroy);
    } else {
        DebugLine(std::string("Wlaczam oczekiwanie na smierc dla ") + destroy->szName);
        destroy->fDeathCountdown = d.fDestroyOtherPause;
    }
}
