/*
 * Runs the per-frame pass over the world's objects and keeps the state that goes with it: the
 * stored view, the ambient sound, the scripted camera effects and sector visibility. Update sets
 * the order: the view check and sound fade come first, then UpdateObjects walks the slots and
 * hands each eligible record to UpdateObject, and the view effects follow. Trigger zones compare
 * the hero's point in this frame with the one before, so both are kept between passes.
 * OnEnterWorld must come before the first Update, since it creates the finder that
 * CheckViewChanged moves; OnExitWorld releases it.
 */
#include "engine/EngineObject.h"

#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/BezierMgr.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObjectCommon.h"
#include "engine/GameAI.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "game/Panel.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "minigames/MiniGameMgr.h"
#include "physics/CollisionMgr.h"
#include "platform/win/random.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/DepthMgr.h"
#include "render/PostProcess.h"

using namespace engine_object;

EEngineObject EngineObject;

namespace {

// Volume change per second: a full fade from 1 to 0 takes 2 s.
constexpr float AMBIENT_FADE_PER_SECOND = 0.5f;
constexpr float PLAYER_ZONE_MIN_RANGE = 320.0f;

// Open at once unless a game was just loaded. After a load, a gate of 5 stays shut while
// dwFramesSinceLoad is 0 to 4.
bool LoadGateOpen(DWORD frames) {
    return !SaveMgr.bJustLoaded || SaveMgr.dwFramesSinceLoad >= frames;
}

// Clamped at the target, so it cannot overshoot: 0.9 toward 1.0 with a step of 0.25 gives 1.0.
float Approach(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

} // namespace

EEngineObject::EEngineObject() {
    CameraPositioning = ECameraPositioningParams();
}

// While the stick is on and has a body, distances and zones are measured from 64 units above that
// body instead of from the player's own position.
D3DXVECTOR3 EEngineObject::HeroReferencePoint() {
    if (Stick.m_bOn && Stick.m_hBody) return Stick.m_hBody->vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f);
    return Player.m_vPos;
}

void EEngineObject::Update() {
    Console.Trace("EEngineObject::Update");
    // Tested for equality so that it acts on one frame count only, ahead of the gates in
    // UpdateObjects and PlayerZone, which open at 5 and 6.
    if (SaveMgr.bJustLoaded && SaveMgr.dwFramesSinceLoad == 3) {
        Console.Trace("Before MiniGame.InitMGAfterLoad()");
        MiniGame.InitMGAfterLoad();
    }
    dwUpdateCount++;
    // Copied before the steps below, which read this member for their fades and timers.
    fFrameTime = Engine.fFrameTime;
    CheckViewChanged();
    UpdateAmbientSound();
    if (MainGame.dwLevelFrameCounter == 100) RespawnerCacheAtFrame100();
    Console.Trace("1");
    UpdateObjects();
    Console.Trace("2");
    UpdateShadowSlots();
    Console.Trace("3");
    UpdateViewEffects();
    Console.Trace("4");
    UpdateVisibility();
    AimMiniguns();
    Console.Trace("exiting EEngineObject::Update");
}

void EEngineObject::OnEnterWorld() {
    hLastShaker = nullptr;
    hAmbientSound = nullptr;
    hDirectionTarget = nullptr;
    szDirectionTarget[0] = 0;
    szAmbientQueued[0] = 0;
    fAmbientVolume = fAmbientTargetVolume = 0.0f;
    fCameraRoll = 0.0f;
    bCameraPositioningOn = 0;
    fRefreshTimer = 0.0f;
    const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f);
    const ERotation orientation(&x);
    // An empty world is entered but never left: its finder goes when the next one comes.
    CollisionMgr.ReleaseFinder(pViewFinder);
    pViewFinder = CollisionMgr.AddProjectorFinder(&x, &orientation, 10000.0f, D3DX_PI / 2.0f);
    // The stored position, direction and far distance repeat what the finder was given, so
    // CheckViewChanged measures changes from where the finder really stands.
    vViewPos = vViewDir = x;
    fViewFarZ = 10000.0f;
    fViewFov = D3DX_PI / 2.0f;
}

void EEngineObject::OnExitWorld() {
    StopAmbientSound();
    CollisionMgr.ReleaseFinder(pViewFinder);
    pViewFinder = nullptr;
}

void EEngineObject::ForceViewRefresh() {
    float* coordinates[3] = {&vViewPos.x, &vViewPos.y, &vViewPos.z};
    for (float* c : coordinates) {
        const float sign = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
        const float r = static_cast<float>(qvplat::Rand() & 0xFFFF);
        *c = sign * r * 99999.0f / 65536.0f * 64.0f;
    }
}

void EEngineObject::CheckViewChanged() {
    bRefreshView = 0;
    const D3DXVECTOR3 dirChange = Camera.vDir - vViewDir;
    fViewTime += fFrameTime;
    // Measured from the last refreshed view, not from the last frame, so slow drift adds up. A
    // move of 300 units refreshes at once; one of 200 waits until the timer passes 1 s.
    const bool changed = Distance(Camera.vPos, vViewPos) > 256.0f || D3DXVec3Length(&dirChange) > 0.1f ||
                         std::fabs(Camera.GetFarZ() - fViewFarZ) > 64.0f ||
                         std::fabs(g_Settings.fCurrentFOV - fViewFov) > 0.1f || fViewTime > 1.0f ||
                         MainGame.dwLevelFrameCounter == 151;
    if (!changed) return;
    bRefreshView = 1;
    fViewTime = 0.0f;
    vViewPos = Camera.vPos;
    vViewDir = Camera.vDir;
    fViewFarZ = Camera.GetFarZ();
    fViewFov = g_Settings.fCurrentFOV;
    // The setting counts in quarter turns: a value of 1.0 becomes pi / 2 radians.
    CollisionMgr.MoveProjectorFinder(pViewFinder, &vViewPos, &Camera.Rotation, fViewFarZ,
                                     g_Settings.fCurrentFOV * D3DX_PI * 0.5f);
}

// --- Ambient sound ---

void EEngineObject::SetAmbientSound(const char* name, float volume) {
    if (!name) return;
    // Asking for the sound already playing changes only its target volume. A different name is
    // queued, replacing one still waiting, and starts after the old sound has faded out.
    fAmbientTargetVolume = volume;
    if (StrCmpI(name, szAmbientCurrent) != 0) CopyStr(szAmbientQueued, sizeof(szAmbientQueued), name);
}

void EEngineObject::StopAmbientSound() {
    if (!hAmbientSound) return;
    // With the name cleared, SetAmbientSound can queue the same file again.
    szAmbientCurrent[0] = 0;
    SoundMgr.Stop(hAmbientSound);
    SoundMgr.DeleteSound(hAmbientSound);
    hAmbientSound = nullptr;
    fAmbientVolume = 0.0f;
}

void EEngineObject::UpdateAmbientSound() {
    const float step = AMBIENT_FADE_PER_SECOND * fFrameTime;
    if (szAmbientQueued[0]) {
        fAmbientVolume -= step;
        // The switch comes on the frame the volume falls below zero, so from silence it takes a
        // single step of positive time.
        if (fAmbientVolume < 0.0f) {
            StopAmbientSound();
            // A missing file is dropped only after the old sound was stopped, which leaves
            // silence.
            if (!FileExists(szAmbientQueued)) {
                szAmbientQueued[0] = 0;
                return;
            }
            fAmbientVolume = 0.0f;
            hAmbientSound = SoundMgr.CreateSound2D(szAmbientQueued);
            // Starts silent; once the queue is empty, the other branch raises it toward the target
            // from the next frame on.
            SoundMgr.SetVolume(hAmbientSound, 0.0f);
            SoundMgr.PlaySound(hAmbientSound, true);
            CopyStr(szAmbientCurrent, sizeof(szAmbientCurrent), szAmbientQueued);
            szAmbientQueued[0] = 0;
        }
    } else {
        fAmbientVolume = Approach(fAmbientVolume, fAmbientTargetVolume, step);
    }
    if (!hAmbientSound)
        fAmbientVolume = 0.0f;
    else
        SoundMgr.SetVolume(hAmbientSound, fAmbientVolume);
}

// Load reads the four values in this same order, so the two must change together. The first failed
// write ends the chain.
bool EEngineObject::Save(FILE* file) {
    return WriteString(file, szAmbientQueued) && WriteString(file, szAmbientCurrent) &&
           WriteFloat(file, fAmbientTargetVolume) && WriteFloat(file, fAmbientVolume);
}

bool EEngineObject::Load(FILE* file) {
    const SaveSectionCheck check("EngineObject.cpp", "ambient sound");
    hLastShaker = nullptr;
    // Must come before the reads: it clears szAmbientCurrent and the volume, which would wipe the
    // values just loaded.
    StopAmbientSound();
    ReadString(file, szAmbientQueued, sizeof(szAmbientQueued));
    ReadString(file, szAmbientCurrent, sizeof(szAmbientCurrent));
    ReadFloat(file, &fAmbientTargetVolume);
    ReadFloat(file, &fAmbientVolume);
    if (szAmbientCurrent[0]) {
        hAmbientSound = SoundMgr.CreateSound2D(szAmbientCurrent);
        SoundMgr.SetVolume(hAmbientSound, fAmbientVolume);
        SoundMgr.PlaySound(hAmbientSound, true);
    }
    return check.Report();
}

// --- Per-object pass ---

void EEngineObject::UpdateObjects() {
    if (!g_Settings.UpdateObjects) return;
    if (g_Settings.UpdateBezier) BezierMgr.StartObjectOnPath();
    Console.Trace("01");
    bObjectActionsOn = g_Settings.bGameInProgress && MainGame.dwLevelFrameCounter > 202 && LoadGateOpen(5);
    vHeroPos = HeroReferencePoint();
    // While actions are off, the previous point follows the hero. Otherwise the first active frame
    // would test an edge from some old position and could set off zones along the way.
    if (!bObjectActionsOn) vPrevHeroPos = vHeroPos;
    // Runs to the fixed bound, not to a live mark, so an object added during the pass in a slot
    // further on is still visited this frame.
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed) continue;
        // Done before the skip tests, so hidden and non-updated objects also get their flags reset
        // and their time since the last run keeps counting.
        h->bLightUsedThisFrame = 0;
        h->fTimeSinceRun += fFrameTime;
        h->bNearCameraHeight = 0;
        if (h->bSectorHidden) continue;
        UpdateCameraHeightFlag(h);
        if (h->dwFlags & FLAG_NOT_UPDATED) continue;
        if (h->dwFlags & FLAG_NOT_IMPORTANT) {
            UpdateNotImportant(h);
            if (!g_Settings.DrawNotImportant) continue;
        }
        UpdateObject(h);
        // UpdateObject may have deleted the record, hence the second look at bUsed. A countdown of
        // 0 means none is running; a positive one triggers the death on the frame it reaches zero.
        if (h->bUsed && h->fDeathCountdown > 0.0f) {
            h->fDeathCountdown -= fFrameTime;
            if (h->fDeathCountdown <= 0.0f) HandleDeath(h);
        }
    }
    // Stored after the loop so that the zones of one pass all test the same stretch of movement.
    vPrevHeroPos = vHeroPos;
    Console.Trace("02");
    // Links are placed after the objects have been updated and before the skin mesh collisions,
    // which then use the linked positions.
    LinkToSockets();
    Console.Trace("03");
    for (DWORD i = SKINMESH_SLOTS_BEGIN; i < Engine.m_dwSkinMeshSlotsEnd; ++i) {
        HOBJECT h = Engine.Slot(static_cast<int>(i));
        if (h->bUsed && h->dwType == OT_SKINMESH && h->Object && !(h->dwFlags & 0x8000))
            static_cast<ESkinMesh*>(h->Object)->UpdateCollisions();
    }
    Console.Trace("04");
}

void EEngineObject::UpdateObject(HOBJECT h) {
    MarkShadowsAndProjectors(h);
    // Tried each frame until pFX is set, so a name given before the level started takes effect
    // once it runs.
    if (h->pFXName && h->pFXName[0] && !h->pFX && Engine.bLevelStarted) EEngine::SetObjectFX(h, h->pFXName);
    if (h->pSound) UpdateObjectSound(h);
    if (h->pLightBlinkParams) UpdateLightBlink(h);
    if (h->bLandMine) UpdateLaserMine(h);
    if (h->dwType == OT_MESH || h->dwType == OT_SKINMESH)
        h->bDynamicCaster = h->dwType == OT_SKINMESH || h->pRigidBody || h->bNotImportantSwitched ||
                            (h->pDeathParams && h->pDeathParams->bActive);
    if (h->bTurretOn) UpdateTurret(h);
    if ((h->dwFlag2 & FLAG2_FLOOR_LIGHTS) && !h->bFloorLightsValid) TakeFloorLights(h);
    if (h->dwType == OT_SKINMESH && h->Object) static_cast<ESkinMesh*>(h->Object)->Update();
    const EDeathParams* death = h->pDeathParams;
    // Values up to 1.0 turn the proximity kill off. The early return keeps the code below from
    // working on a record that the death may have removed.
    if (death && death->fKillIfPlayerCloserThan > 1.0f && h->fHeroDistance < death->fKillIfPlayerCloserThan) {
        HandleDeath(h);
        return;
    }
    if (h->pActionParams && bObjectActionsOn) {
        // Actions may delete this record or put another in its slot: after each one,
        // go on only while it is still the same live object with its actions.
        const RecordIdentity self(h);
        if (h->bGiveActionPending || h->bInProgress) UpdateMovingObject(h);
        if (!self.StillActionable(h)) return;
        PlayerZone(h);
        if (!self.StillActionable(h)) return;
        PartnerZone(h, self);
        if (!self.StillActionable(h)) return;
        const EActionParams& a = *h->pActionParams;
        // Counts only while the door rests at its destination; a closing time of 0 turns this off.
        // With 3.0, the action runs once the door has been open for more than 3 s.
        if (a.bDoor && a.fDoorAutoCloseTime != 0.0f && h->bAtDestination && !h->bInProgress) {
            h->fDoorOpenTime += fFrameTime;
            if (h->fDoorOpenTime > a.fDoorAutoCloseTime) RunAction(h, false);
            if (!self.StillActionable(h)) return;
        }
        if (Has(h->pActionParams->szRespawnCharacterName) && h->bHasRun) UpdateRespawner(h);
        // The two lines below need only the same live record, not its actions, so the weaker test
        // is enough.
        if (!self.IsSameLive(h)) return;
    }
    h->bPrevShown = h->dwFlags & 1;
    h->vPrevPos = h->vPos;
}

void EEngineObject::PlayerZone(HOBJECT h) {
    const EActionParams& a = *h->pActionParams;
    if (!a.bTriggerZone || !a.bPlayerCanUse || !a.bEnabled || (a.bRunOnce && h->bHasRun) || OBE.bActive)
        return;
    const float d = Distance(h->vPos, vHeroPos);
    // The larger of the range and 320 applies: with a range of 100, a hero 300 units away still
    // gets the exact test. This cheap check spares distant objects the box test.
    if (!(d < h->fRange || d < PLAYER_ZONE_MIN_RANGE)) return;
    // Tests the path from last frame's point to this one, so a fast hero cannot jump across a thin
    // zone between two frames.
    if (ZoneContains(h, &vHeroPos, &vPrevHeroPos) && LoadGateOpen(6)) RunAction(h, true);
}

void EEngineObject::PartnerZone(HOBJECT h, const RecordIdentity& self) {
    const EActionParams& a = *h->pActionParams;
    if (!a.bTriggerZone || !a.bPartnerCanUse || !a.bEnabled) return;
    for (strPostac& p : PostacMgr.m_Postacie) {
        if (!p.bUsed || !p.bPartner || p.bDead || p.bGhost) continue;
        if (Distance(p.vPos, h->vPos) > h->fRange) continue;
        // Partners are tested along a line reaching 64 units ahead of their look direction, in
        // place of the previous position used for the hero.
        const D3DXVECTOR3 ahead = p.vPos + p.vLookDir * 64.0f;
        if (!ZoneContains(h, &p.vPos, &ahead)) continue;
        RunAction(h, false);
        if (!self.StillActionable(h)) return;
    }
}

// The newer point comes first in the parameters. Only meshes test the edge against their box; for
// other types with a render object, the caller's distance check decides.
bool EEngineObject::ZoneContains(HOBJECT h, const D3DXVECTOR3* to, const D3DXVECTOR3* from) {
    if (!h->Object) return false;
    if (h->dwType == OT_MESH) return static_cast<EMesh*>(h->Object)->IntersectEdgeWithBox(from, to);
    return true;
}

// --- View effects ---

void EEngineObject::UpdateViewEffects() {
    if ((!bCameraPositioningOn && !Engine.bScriptedCamera) || CutScene.IsRunning()) return;
    // bScriptedCamera is the value the last Prerender left. When the scripted view has ended, this
    // restores the normal settings once: clearing bCameraPositioningOn makes the next call return
    // at the top.
    if (!Engine.bScriptedCamera) {
        g_Settings.fCurrentFOV = g_Settings.FOV;
        fCameraRoll = 0.0f;
        PostProcess.SetCoCSize(6.0f);
        Panel.ResetEffects();
        bCameraPositioningOn = 0;
        CameraPositioning.bMotionBlur = 0;
        return;
    }
    const ECameraPositioningParams& c = CameraPositioning;
    PostProcess.SetCoCSize(c.fDofCocSize);
    // fView5 is the roll speed per second, and 0 jumps straight to fView4. With 0.5 and a frame of
    // 0.02 s the roll moves by 0.01. The field of view below works the same way with fView2 and
    // fView1.
    fCameraRoll = c.fView5 == 0.0f ? c.fView4 : Approach(fCameraRoll, c.fView4, c.fView5 * fFrameTime);
    const float fov =
        c.fView2 == 0.0f ? c.fView1 : Approach(g_Settings.fCurrentFOV, c.fView1, c.fView2 * fFrameTime);
    if (fov != g_Settings.fCurrentFOV) {
        g_Settings.fCurrentFOV = fov;
        Camera.SetupCamera();
    }
}

void EEngineObject::StartCameraPositioning(HOBJECT h) {
    if (!h || !h->pActionParams || !h->pActionParams->CameraPositioning.bOn || CutScene.IsRunning()) return;
    CameraPositioning = h->pActionParams->CameraPositioning;
    PostProcess.SetCoCSize(CameraPositioning.fDofCocSize);
    // Starts from the normal field of view, so UpdateViewEffects makes its transition from there
    // and not from what an earlier view left.
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SetupCamera();
    bCameraPositioningOn = 1;
}

// --- Sectors ---

void EEngineObject::SetGroupRender(DWORD sector, BYTE hidden) {
    // Sector 0 stands for no sector; without this test, objects that belong to none would all be
    // switched together.
    if (!sector) return;
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || static_cast<DWORD>(h->iSectorIdx) != sector) continue;
        h->bSectorHidden = hidden;
        // A hidden light gives its shadow slot back; showing the sector again does not reclaim it
        // here.
        if (hidden && IsLightType(h) && h->bHasShadowSlot) DepthMgr.ReleaseShadowSlot(h);
    }
}

void EEngineObject::ShowSectors(const DWORD sectors[ACTION_SECTOR_ENTRIES]) {
    for (int i = 0; i < ACTION_SECTOR_ENTRIES; ++i)
        if (sectors[i]) SetGroupRender(sectors[i], 0);
    // Lasts only until the next CheckViewChanged, which clears the flag before deciding anew.
    bRefreshView = 1;
}

void EEngineObject::HideSectors(const DWORD sectors[ACTION_SECTOR_ENTRIES]) {
    for (int i = 0; i < ACTION_SECTOR_ENTRIES; ++i)
        if (sectors[i]) SetGroupRender(sectors[i], 1);
}

void EEngineObject::DeleteSector(DWORD sector) {
    if (!sector) return;
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        // bUsed is read afresh for each slot, so a record that went away with an earlier deletion
        // is passed over.
        if (h->bUsed && static_cast<DWORD>(h->iSectorIdx) == sector) Engine.DeleteObject(h);
    }
}

// --- Doors and action state ---

void EEngineObject::StartDoor(HOBJECT h) {
    if (!h || !h->pActionParams || !h->pActionParams->bDoor || h->bAtDestination) return;
    const EActionParams& a = *h->pActionParams;
    h->fDoorTargetAngle = a.fDoorThird;
    if (a.bDoorSecond) {
        const float toDoor = Distance(h->vPos, Player.m_vPos);
        const float toFront = Distance(h->vPos + h->Rotation.vForward, Player.m_vPos);
        // Makes the door turn by the side the player stands on. With the door at the origin, its
        // forward (1,0,0) and the player at (5,0,0), the distances are 5 and 4, so the angle is
        // negative; at (-5,0,0) they are 5 and 6, so it is positive. A tie counts as negative.
        h->fDoorTargetAngle = toDoor >= toFront ? -std::fabs(a.fDoorThird) : std::fabs(a.fDoorThird);
    }
    if (a.bKnob) h->bKnobPhase = 1;
    h->fDoorOpenTime = 0.0f;
}

// Returns 0 when there is nothing to offer, 1 when the action can run now and 2 when it exists but
// is blocked for the moment.
DWORD EEngineObject::GetActionState(HOBJECT h) {
    if (!h || !h->pActionParams) return 0;
    const EActionParams& a = *h->pActionParams;
    if (!a.bEnabled || !a.bPlayerCanUse || (a.bRunOnce && h->bHasRun) || MiniGame.IsSolved(h)) return 0;
    // Decided before the hide option is looked at: with a delay of 10 and 4 s passed, the result
    // is 2 even if bHideIconIfActionInvalid is set.
    if (a.fNextRunAfter > 0.0f && a.fNextRunAfter > h->fTimeSinceRun) return 2;
    const DWORD blocked = a.bHideIconIfActionInvalid ? 0 : 2;
    if (h->bInProgress) return blocked;
    if ((Has(a.szActionIf) && !GameAI.IsSet(a.szActionIf)) ||
        (Has(a.szActionIfNot) && GameAI.IsSet(a.szActionIfNot)))
        return blocked;
    return 1;
}

// Slots are reused after a deletion, so a handle kept here would later point to a different
// object.
void EEngineObject::ForgetObject(HOBJECT h) {
    if (hLastShaker == h) hLastShaker = nullptr;
    if (hDirectionTarget == h) {
        hDirectionTarget = nullptr;
        szDirectionTarget[0] = 0;
    }
}
