// What world objects do by themselves once their action has started or their world
// keys ask for it: motion, turns, doors with knobs, delayed give-actions, health drain,
// turrets, laser mines, object sounds, first-frame set-up, copies, objects brought to a
// dying object, stick markers and miniguns.
#include <cmath>
#include <cstring>
#include <string>

#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Angles.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/FXDesc.h"
#include "engine/GameAI.h"
#include "app/Console.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/SegmentQuery.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "mesh/SkinMesh.h"
#include "minigames/MiniGameMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/LaserMgr.h"
#include "render/Projector.h"

using namespace engine_object;

namespace {

// Moves value towards target by step; true when it arrived (clamped).
bool MoveTowards(float* value, float target, float step) {
    // 78 towards 80 with step 5 gives 83, which is no longer below the target, so the value
    // becomes exactly 80 and the result is true. A value already on target skips both branches and
    // also counts as arrived. The step must be positive, or a value off target never gets there.
    if (*value < target) {
        *value += step;
        if (*value < target) return false;
    } else if (*value > target) {
        *value -= step;
        if (*value > target) return false;
    }
    *value = target;
    return true;
}

// Translation along vMoving; true while still moving.
bool UpdateTranslation(HOBJECT h, const EActionParams& a, float frameTime) {
    // vMoving gives only the direction; how far to go comes from fMovingDistance. A vector this
    // short means no translation and could not be normalised.
    if (D3DXVec3Length(&a.vMoving) <= 0.001f) return false;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &a.vMoving);
    bool moving = true;
    // bAtDestination picks the direction of travel: clear runs the distance from 0 up to
    // fMovingDistance, set runs it back down to 0. A part that is already at its end returns early
    // and keeps the offset it has.
    if (!h->bAtDestination) {
        if (h->fMotionDistance >= a.fMovingDistance) return false;
        h->fMotionDistance += a.fMovingSpeed * frameTime;
        if (h->fMotionDistance >= a.fMovingDistance) {
            // The arriving frame reports that motion is over but still falls through to write the
            // offset, so the object ends exactly at the full distance.
            h->fMotionDistance = a.fMovingDistance;
            moving = false;
        }
    } else {
        if (h->fMotionDistance == 0.0f) return false;
        h->fMotionDistance -= a.fMovingSpeed * frameTime;
        if (h->fMotionDistance <= 0.0f) {
            h->fMotionDistance = 0.0f;
            moving = false;
        }
    }
    h->vMotionOffset = direction * h->fMotionDistance;
    return moving;
}

} // namespace

void EEngineObject::UpdateMovingObject(HOBJECT h) {
    if (!h || h->bDead || SaveMgr.bContinuePrompt || !h->pActionParams) return;
    const EActionParams a = *h->pActionParams;
    // This countdown stands before the bInProgress test, so a delayed action still fires after the
    // object's own motion has ended.
    if (h->bGiveActionPending) {
        h->fGiveActionTimer += fFrameTime;
        if (h->fGiveActionTimer >= a.fGiveActionDelay) {
            // Cleared before the action runs, so that a new delay started by that action on this
            // same object is not wiped out afterwards.
            h->bGiveActionPending = 0;
            EEngine::RunActionOn(a.szGiveActionToMesh, false);
        }
    }
    if (!h->bInProgress) return;
    h->fMotionTime += fFrameTime;
    // The drain is a rate per second: 5 with a frame of 0.02 seconds takes 0.1 health. It lasts
    // only as long as the motion does.
    if (a.fTakeHealthAway != 0.0f) Player.HandleHealth(-a.fTakeHealthAway * fFrameTime, 0, 0);
    // The translation gives the first value of moving; the turns and the door can only raise it to
    // 1, never clear it. The action therefore ends with its slowest part. Slots 0, 1 and 2 of
    // afTurnAngles hold the x, z and y turns, in that order.
    BYTE moving = UpdateTranslation(h, a, fFrameTime);
    UpdateTurnAngle(h, a.vRotation.x, &h->afTurnAngles[0], &moving);
    UpdateTurnAngle(h, a.vRotation.z, &h->afTurnAngles[1], &moving);
    UpdateTurnAngle(h, a.vRotation.y, &h->afTurnAngles[2], &moving);
    if (a.bDoor) UpdateDoor(h, &moving);
    if (!moving) {
        h->bInProgress = 0;
        // The flip makes the next run go the opposite way, so one action both opens and closes.
        h->bAtDestination = !h->bAtDestination;
        if (h->bCameraForced && Engine.hForceLookFrom == h) Engine.ForceCameraToLook(nullptr, nullptr);
    }
    if (h->fHeroDistance < 512.0f && moving) Player.m_bSpare1 = 1;
    // Built from the initial position each frame instead of being added to the current one, so
    // rounding errors do not pile up and a return trip ends where it began.
    const D3DXVECTOR3 pos = h->vInitialPos + h->vMotionOffset;
    EEngine::SetObjectPosition(h, &pos, true);
}

void EEngineObject::UpdateTurnAngle(HOBJECT h, float limit, float* angle, BYTE* stillMoving) {
    if (limit == 0.0f) return;
    const EActionParams& a = *h->pActionParams;
    // The speed grows with the time since the motion began: speed 30, acceleration 10, 2 seconds
    // in and a frame of 0.02 seconds give (20 + 30) * 0.02 = 1. fMotionTime must already include
    // this frame, which UpdateMovingObject sees to.
    const float step = (a.fRotationAcceleration * h->fMotionTime + a.fRotationSpeed) * fFrameTime;
    if (!h->bAtDestination) {
        // Magnitudes are compared because the limit may be negative; for -90 the angle falls from
        // 0 and MoveTowards subtracts the step.
        if (std::fabs(*angle) >= std::fabs(limit)) return;
        if (!MoveTowards(angle, limit, step)) *stillMoving = 1;
    } else {
        if (*angle == 0.0f) return;
        if (!MoveTowards(angle, 0.0f, step)) *stillMoving = 1;
    }
}

void EEngineObject::UpdateDoor(HOBJECT h, BYTE* stillMoving) {
    const EActionParams& a = *h->pActionParams;
    const bool opening = !h->bAtDestination;
    // Knob and door leaf take turns. On opening the knob turns first and the leaf swings once
    // bKnobPhase is cleared; on closing the leaf goes first and then sets bKnobPhase so the knob
    // can turn back.
    if (h->bKnobPhase) {
        if (opening) {
            *stillMoving = 1;
            // The motion is kept alive even on the frame the knob arrives, because the leaf has
            // yet to swing.
            if (MoveTowards(&h->fKnobAngle, a.fKnobSecond, a.fKnobThird * fFrameTime)) h->bKnobPhase = 0;
        } else if (MoveTowards(&h->fKnobAngle, 0.0f, a.fKnobThird * fFrameTime)) {
            h->bKnobPhase = 0;
        } else {
            *stillMoving = 1;
        }
    } else {
        const float target = h->fDoorTargetAngle;
        // The share of the swing already done, from 0 when closed to 1 when fully open. It is
        // positive for negative targets too, since both angles then have the same sign.
        const float ratio = target == 0.0f ? 0.0f : h->fDoorAngle / target;
        if (opening) {
            // The leaf starts at half speed and ends at one and a half: with target 80 and the
            // door at 40 the factor is 0.5 + 0.5 = 1. A zero target has no ratio, so it uses plain
            // speed.
            const float f = target == 0.0f ? 1.0f : ratio + 0.5f;
            if (!MoveTowards(&h->fDoorAngle, target, a.fDoorFourth * fFrameTime * f)) *stillMoving = 1;
        } else if (h->fDoorAngle != 0.0f || !h->bKnobPhase) {
            // The same curve mirrored: 0.5 while still fully open, rising to 1.5 as the door
            // shuts.
            const float f = target == 0.0f ? 1.0f : 1.0f - ratio + 0.5f;
            // Remembered before the move, to tell the frame in which the door shuts from later
            // ones. Without it a shut door would restart the knob phase each time and the action
            // would never end.
            const bool wasOpen = h->fDoorAngle != 0.0f;
            if (!MoveTowards(&h->fDoorAngle, 0.0f, a.fDoorFourth * fFrameTime * f)) {
                *stillMoving = 1;
            } else if (wasOpen) {
                // Closed this frame: one more frame, for the knob to turn back.
                *stillMoving = 1;
                if (a.bKnob) h->bKnobPhase = 1;
            }
        }
    }
    // Rotation2 is the unturned pose, so fDoorAngle is applied as a whole angle each frame and not
    // added to last frame's result.
    ERotation orientation = h->Rotation2;
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    orientation.RotateAxisAngle(&down, h->fDoorAngle * DEGREES_TO_RADIANS);
    EEngine::SetObjectTransform(h, &orientation);
    if (!a.bKnob) return;
    // The knob is a separate object found by name. Its socket is read after the door has been
    // turned above, so the knob follows the door's pose of this frame.
    HOBJECT knob = Has(a.szKnobObject) ? Engine.FindObject(a.szKnobObject, false) : nullptr;
    D3DXVECTOR3 socket;
    if (!knob || !EEngine::GetSocketVector(h, a.szKnobSocket, &socket, nullptr)) return;
    ERotation knobOrientation = orientation;
    knobOrientation.RotateAxisAngle(&orientation.vForward, h->fKnobAngle * DEGREES_TO_RADIANS);
    EEngine::SetObjectPositionRotation(knob, &socket, &knobOrientation, false);
}

// --- Turret ---

namespace {

void FireBullet(HOBJECT h, dsc* weapon, const D3DXVECTOR3& muzzle, const ERotation& aim) {
    strFXDesc desc;
    desc.SetBullet(muzzle, aim, StrStrI(h->szName, "_fastshot") ? 14000.0f : 4400.0f, weapon, h);
    FX.AddFX(&desc, nullptr, nullptr, 0);
}

} // namespace

void EEngineObject::UpdateTurret(HOBJECT h) {
    if (!h->pActionParams || !h->bTurretOn) return;
    // The timer counts down to the next shot, and at most one shot is fired per frame however far
    // below zero it falls.
    h->fTurretTimer -= fFrameTime;
    if (h->fTurretTimer > 0.0f) return;
    const EActionParams& a = *h->pActionParams;
    dsc* weapon = ItemMgr.FindDsc(a.szShootWeapon);
    HOBJECT target = Has(a.szShootTarget) ? Engine.FindObject(a.szShootTarget, false) : nullptr;
    // A missing weapon or target switches the turret off, so the searches are not repeated every
    // frame.
    if (!weapon || !target) {
        h->bTurretOn = 0;
        return;
    }
    D3DXVECTOR3 muzzle = h->vPos;
    // Only skin meshes are asked for the socket "bron"; other types shoot from their own position.
    if (h->dwType == OT_SKINMESH) EEngine::GetSocketVector(h, "bron", &muzzle, nullptr);
    D3DXVECTOR3 direction = target->vPos - muzzle;
    float length = D3DXVec3Length(&direction);
    // A target exactly at the muzzle would otherwise cause a division by zero.
    if (length == 0.0f) length = 1.0f;
    direction /= length;
    ERotation aim(&direction);
    // The axis is copied out because the rotation changes aim, which holds it. The second random
    // turn uses the up axis as the first turn left it.
    const D3DXVECTOR3 right = aim.vRight;
    aim.RotateAxisAngle(&right, RandomFloat(0.07f));
    const D3DXVECTOR3 up = aim.vUp;
    aim.RotateAxisAngle(&up, RandomFloat(0.07f));
    if (weapon->Rocket_Launcher)
        FX.LaunchRocket(muzzle, aim, h, weapon);
    else
        FireBullet(h, weapon, muzzle, aim);
    // The count is tested first, since the remainder by zero is undefined; the remainder then
    // gives an index from 0 to count - 1.
    if (weapon->iShootSounds > 0)
        SoundMgr.PlaySound3D(weapon->Shoot_Sound_Enemy[qvplat::Rand() % weapon->iShootSounds], &muzzle,
                             6144.0f);
    const strFXList& flashes = weapon->Enemy_Shoot_FX;
    if (flashes.iCount > 0) FX.AddFXDesc(flashes.pFX[qvplat::Rand() % flashes.iCount], &muzzle, nullptr);
    // Time past zero is not carried over: with a delay of 0.1 and frames of 0.03 seconds the timer
    // goes 0.07, 0.04, 0.01, -0.02, so shots come 0.12 seconds apart.
    h->fTurretTimer = weapon->Shoot_Delay;
    // Counted after the shot, so a turret that is switched on fires at least once even when
    // iShotsToFire is 0.
    if (++h->iShotsFired >= h->iShotsToFire) h->bTurretOn = 0;
}

// --- Laser mine ---

namespace {

// The beam index of a land mine without its socket "laser": no beam, none to be made.
constexpr DWORD MINE_WITHOUT_SOCKET = NO_LASER_BEAM + 1;

bool Cast(const D3DXVECTOR3* from, const D3DXVECTOR3* to, HitFilter filter, HOBJECT ignore, SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = filter;
    query.hIgnore = ignore;
    return IntersectSegment.Intersect(&query, hit);
}

} // namespace

void EEngineObject::UpdateLaserMine(HOBJECT h) {
    // A dead mine's beam is gone: it sets nothing off any more.
    if (h->bDead || h->dwLaserBeam == MINE_WITHOUT_SOCKET) return;
    // Values below NO_LASER_BEAM are real beams. Otherwise the beam has yet to be made, which
    // happens once, on the first update that gets here.
    if (h->dwLaserBeam >= NO_LASER_BEAM) {
        D3DXVECTOR3 start;
        if (!EEngine::GetSocketVector(h, "laser", &start, nullptr)) {
            // Without its socket the mine has no beam: it stays inert.
            Say(std::string("ERROR in EngineObject.cpp: land mine ") + h->szName + " has no socket laser");
            // The special value is what stops the search and the message from being repeated every
            // frame.
            h->dwLaserBeam = MINE_WITHOUT_SOCKET;
            return;
        }
        // The beam reaches 4096 units forward or to the first mesh in its way. Both ends are
        // stored, and later frames test that same line.
        D3DXVECTOR3 end = start + h->Rotation.vForward * 4096.0f;
        SegmentHit hit;
        if (Cast(&start, &end, HitFilterMeshOnly, h, &hit)) end = hit.vPoint;
        h->vLaserStart = start;
        h->vLaserEnd = end;
        h->dwLaserBeam = LaserMgr.AddLaser(&start, &end, 0x600000, 0);
    }
    // Nothing is tested while the hero is far off. In this negated form a distance that is not a
    // number also skips the test.
    if (h->bBlocked || !(h->fHeroDistance < 4096.0f)) return;
    SegmentHit hit;
    if (!Cast(&h->vLaserStart, &h->vLaserEnd, HitFilterBlockers, h, &hit)) return;
    // Anything the blocker filter lets through sets the mine off; only the hero loses health here,
    // before the mine itself goes.
    if (hit.hObject && hit.hObject == Player.m_hHero) Player.HandleHealth(-50.0f, 0, 0);
    h->bMineTriggered = 1;
    // A countdown already running is left alone, so a beam that stays broken does not keep putting
    // off the end.
    if (h->fDeathCountdown <= 0.0f) h->fDeathCountdown = 0.1f;
}

// --- Object sound ---

void EEngineObject::UpdateObjectSound(HOBJECT h) {
    strObjectSound* s = h->pSound;
    // Object sounds stay silent for the first 200 frames of a level.
    if (!s || MainGame.dwLevelFrameCounter < 200) return;
    // Out of range the sound is deleted, not just muted. The cleared handle lets the code below
    // create it again once the camera returns.
    if (h->fCameraDistance > s->fRange) {
        if (s->hSound) {
            SoundMgr.Stop(s->hSound);
            SoundMgr.DeleteSound(s->hSound);
            s->hSound = nullptr;
        }
        return;
    }
    // A sound without a variable name is always allowed; otherwise the variable is read each
    // frame, so clearing it during play silences the object.
    const bool allowed = !s->szVariable[0] || GameAI.GetZmienna(s->szVariable);
    if (!s->hSound) {
        if (allowed) s->hSound = SoundMgr.CreateSound3DAt(s->szFileName, &h->vPos, s->fRange, true, true);
    } else if (!allowed && SoundMgr.IsPlaying(s->hSound)) {
        SoundMgr.Stop(s->hSound);
        SoundMgr.DeleteSound(s->hSound);
        s->hSound = nullptr;
    }
}

// --- First-frame set-up ---

void EEngineObject::FirstUpdateObject(HOBJECT h) {
    h->bFirstUpdated = 1;
    if (h->dwType == OT_PROJECTOR) {
        if (h->Object) static_cast<EProjector*>(h->Object)->Recalculate();
    } else if (h->dwType != OT_LIGHT && h->dwType != OT_SPRITE) {
        // Lights and sprites are left out. For other objects the mark is dropped before the
        // refresh, so lights chosen earlier do not count as current.
        h->bLightsSet = 0;
        RefreshObjectLights(h);
        h->bFloorLightsValid = 0;
    }
    if (const EActionParams* a = h->pActionParams) {
        if (a->bDoor && a->bKnob) {
            // UpdateDoor places the knob only while the door is in motion, so it has to be put on
            // its socket here for a door that has not moved yet.
            HOBJECT knob = Has(a->szKnobObject) ? Engine.FindObject(a->szKnobObject, false) : nullptr;
            D3DXVECTOR3 socket;
            if (knob && EEngine::GetSocketVector(h, a->szKnobSocket, &socket, nullptr))
                EEngine::SetObjectPositionRotation(knob, &socket, &h->Rotation, false);
        }
        if (a->bMiniGameOn) MiniGame.Create(h);
        // Sounds and voices the action may use later are requested here, during set-up, and not at
        // the moment they are to be heard.
        const char* sounds[] = {a->szSoundActivate, a->szSoundDeactivate, a->szAmbientSound};
        for (const char* sound : sounds)
            if (Has(sound)) Engine.PreloadResource(sound, PRELOAD_SOUND);
        if (Has(a->szStartDialogue)) Dialogue.CacheDialogueVoices(a->szStartDialogue);
        if (Has(a->szStartHeroDialogue)) Dialogue.CacheHeroDialogueVoices(a->szStartHeroDialogue);
        const std::pair<const char*, const char*> voices[] = {{"voices\\Dazar\\", a->szVoiceHero1},
                                                              {"voices\\Rovu\\", a->szVoiceHero0},
                                                              {"voices\\Other\\", a->szVoiceOther}};
        for (const auto& [folder, key] : voices) {
            if (!Has(key)) continue;
            char file[256];
            // A key "abc" for the first folder becomes voices\Dazar\abc.wav; a name too long for
            // the buffer is cut, not overrun.
            std::snprintf(file, sizeof(file), "%s%s.wav", folder, key);
            Engine.PreloadResource(file, PRELOAD_SOUND);
        }
    }
    // An existing body is kept, since assigning over it would lose the pointer to it.
    if (!h->pRigidBody) h->pRigidBody = RigidBodySimulation.AddPhysics(h);
    Console.Trace("1st update After CreatePhysics");
}

// --- Copies and objects brought to a dying object ---

namespace {

template <typename Block, typename Get, typename Set>
void CopyBlock(HOBJECT from, HOBJECT to, Get get, Set set) {
    // The block lives only for this call, so the setter must store its own copy and not the
    // pointer it is given.
    Block block;
    get(from, &block);
    set(to, &block);
}

// Null stays null, meaning no pending link. Otherwise the result comes from new[] and belongs to
// the caller; it has the full name size whatever the length of the name.
char* CopyPendingName(const char* name) {
    if (!name) return nullptr;
    char* block = new char[OBJECT_NAME_SIZE];
    CopyStr(block, OBJECT_NAME_SIZE, name);
    return block;
}

// The copy carries on from where the source stands: a source halfway through a translation gives a
// copy with the same offset, distance and direction of travel.
void CopyRunState(HOBJECT from, HOBJECT to) {
    to->fTimeSinceRun = from->fTimeSinceRun;
    to->bInProgress = from->bInProgress;
    to->bAtDestination = from->bAtDestination;
    to->bHasRun = from->bHasRun;
    to->vMotionOffset = from->vMotionOffset;
    to->fMotionDistance = from->fMotionDistance;
    std::memcpy(to->afTurnAngles, from->afTurnAngles, sizeof(to->afTurnAngles));
    to->bTurretOn = from->bTurretOn;
    to->fTurretTimer = from->fTurretTimer;
    to->iShotsFired = from->iShotsFired;
    to->iShotsToFire = from->iShotsToFire;
    to->BezierMovingParams = from->BezierMovingParams;
    to->BezierMovingState = from->BezierMovingState;
    to->fDeathCountdown = from->fDeathCountdown;
    to->bMineTriggered = from->bMineTriggered;
    to->bCopyState = from->bCopyState;
    to->vCopyState = from->vCopyState;
    to->fCopyState1 = from->fCopyState1;
    to->fCopyState2 = from->fCopyState2;
    to->bCopyState2 = from->bCopyState2;
    to->bCopyState3 = from->bCopyState3;
    to->bCopyState4 = from->bCopyState4;
    to->fDeadState1 = from->fDeadState1;
    to->fDeadState2 = from->fDeadState2;
    to->bDeadState = from->bDeadState;
    to->vDeadState = from->vDeadState;
}

void CopyDisplayAndLightState(HOBJECT from, HOBJECT to) {
    to->bBlocked = from->bBlocked;
    to->fBlockerRetestTime = from->fBlockerRetestTime;
    to->bNearCameraHeight = from->bNearCameraHeight;
    to->bInFront = from->bInFront;
    to->bKeepShadowSlot = from->bKeepShadowSlot;
    to->bStickMarkerOff = from->bStickMarkerOff;
    to->bShown = from->bShown;
    to->bOccluderVisible = from->bOccluderVisible;
    to->bLightUsedThisFrame = from->bLightUsedThisFrame;
    to->bLitByProjector = from->bLitByProjector;
    to->bLightFlag = from->bLightFlag;
    to->bLightLinearScatter = from->bLightLinearScatter;
    to->bRedPoint = from->bRedPoint;
    to->bGreenPoint = from->bGreenPoint;
    // The count, the list and the bLightsSet mark belong together; copying only some of them would
    // leave the count and the list at odds.
    to->dwNumLights = from->dwNumLights;
    std::memcpy(to->pLights, from->pLights, sizeof(to->pLights));
    to->bLightsSet = from->bLightsSet;
    to->iAmbientLightIdx = from->iAmbientLightIdx;
    to->iFogIdx = from->iFogIdx;
    to->iEnvTextureIdx = from->iEnvTextureIdx;
    to->fPower = from->fPower;
    to->fPower2 = from->fPower2;
    to->fRange = from->fRange;
    to->fCone = from->fCone;
    to->vScale = from->vScale;
    to->fLightState = from->fLightState;
    to->fDisappearRange = from->fDisappearRange;
}

void CopyBlocks(HOBJECT from, HOBJECT to) {
    if (from->pFXName) EEngine::SetObjectFX(to, from->pFXName);
    CopyBlock<EActionParams>(from, to, EEngine::GetActionParams, EEngine::SetActionParams);
    CopyBlock<EDeathParams>(from, to, EEngine::GetDeathParams, EEngine::SetDeathParams);
    CopyBlock<ELightControlParams>(from, to, EEngine::GetLightControlParams, EEngine::SetLightControlParams);
    if (from->pLightBlinkParams) EEngine::SetLightBlinkParams(to, from->pLightBlinkParams);
    if (from->dwType == OT_MESH) {
        CopyBlock<strRigidBodyPhysicsParams>(from, to, EEngine::GetRigidBodyParams,
                                             EEngine::SetRigidBodyParams);
        // The body is created only after its parameters have been set, so that it can be built
        // from them.
        EEngine::CreatePhysics(to, false);
    }
    if (from->pSound)
        EEngine::SetObjectSound(to, from->pSound->szFileName, from->pSound->fRange, from->pSound->szVariable);
}

void CopyLinksAndPlacement(HOBJECT from, HOBJECT to) {
    // Each record gets its own name blocks, because sharing the pointers would give one allocation
    // two owners. The respawn path and node further down are shared pointers.
    to->pPendingLinkParent = CopyPendingName(from->pPendingLinkParent);
    to->pPendingLinkSocket = CopyPendingName(from->pPendingLinkSocket);
    CopyStr(to->szAnimName, sizeof(to->szAnimName), from->szAnimName);
    CopyStr(to->szLinkParent, sizeof(to->szLinkParent), from->szLinkParent);
    CopyStr(to->szLinkSocket, sizeof(to->szLinkSocket), from->szLinkSocket);
    to->dwFlag3 = from->dwFlag3;
    to->Rotation2 = from->Rotation2;
    to->vInitialPos = from->vInitialPos;
    to->vPos = from->vPos;
    to->pRespawnPath = from->pRespawnPath;
    to->pRespawnNode = from->pRespawnNode;
}

} // namespace

// Makes a new object from the source's file, flags and scale, then carries over run state, display
// state, parameter blocks and links. Types other than meshes and skin meshes give null, as does a
// failed creation. None of the copying steps passes on szName.
HOBJECT EEngineObject::CopyObject(HOBJECT source) {
    if (!source || (source->dwType != OT_MESH && source->dwType != OT_SKINMESH)) return nullptr;
    D3DXVECTOR3 scale;
    EEngine::GetObjectScale(source, &scale);
    HOBJECT copy = Engine.AddMeshObject(source->dwType, source->szFileName, source->dwFlags, source->dwFlag2,
                                        &source->vPos, &scale);
    if (!copy) {
        Say(std::string("Copy creation of ") + source->szName + " FAILED");
        return nullptr;
    }
    CopyRunState(source, copy);
    CopyDisplayAndLightState(source, copy);
    CopyBlocks(source, copy);
    CopyLinksAndPlacement(source, copy);
    EEngine::SetObjectTransform(copy, &source->Rotation);
    return copy;
}

void EEngineObject::TeleportObjectHereOnDeath(HOBJECT h) {
    if (!h || !h->bUsed || !h->pDeathParams || !h->pDeathParams->bTeleportObjectsHere) return;
    // Held as a local copy, so the names being looped over stay put while objects are created and
    // moved.
    const EDeathParams d = *h->pDeathParams;
    for (const auto& name : d.aszTeleportObjectsHere) {
        if (!name[0]) continue;
        HOBJECT target = Engine.FindObject(name, false);
        if (!target) {
            Say(std::string("TeleportObjectHereOnDeath from ") + h->szName + " can't find " + name);
            continue;
        }
        // Without the copy switch the named object itself is moved here; with it the original
        // stays where it is and a duplicate is brought.
        HOBJECT moved = target;
        if (d.bTeleportObjectsHereCopy) {
            moved = CopyObject(target);
            if (!moved) {
                Say("Copy object failed!");
                continue;
            }
            // Only a duplicate takes on the dying object's rotation; a moved original keeps its
            // own.
            EEngine::SetObjectTransform(moved, &h->Rotation);
        }
        EEngine::SetObjectPosition(moved, &h->vPos, false);
        // The blocker test time and the floor lights were worked out for the old place, so both
        // are reset after the move.
        moved->fBlockerRetestTime = 0.0f;
        moved->bShown = 1;
        moved->bFloorLightsValid = 0;
        if (!d.bPhysicsHitTeleportedObjects) continue;
        DebugLine(d.bTeleportObjectsHereCopy ? "Applying physics to object teleported (copied) here"
                                         : "Applying physics to object teleported (moved) here");
        EEngine::PutForceToObject(moved, &d.vPhysicsHitTeleportedObjectsForce, false);
    }
}

// --- Stick markers and miniguns ---

void EEngineObject::StickMarkerEnable(const char* name) {
    if (!Has(name)) return;
    HOBJECT h = Engine.FindObject(name, false);
    if (!h) {
        Say(std::string(name) + " - StickMarkerEnable failed to find object!");
        return;
    }
    // The flag has the opposite sense: 0 means the marker is enabled. An empty name is ignored
    // quietly, while an unknown one is reported.
    h->bStickMarkerOff = 0;
    DebugLine(std::string(name) + " - Enable!");
}

void EEngineObject::StickMarkerDisable(const char* name) {
    if (!Has(name)) return;
    HOBJECT h = Engine.FindObject(name, false);
    if (!h) {
        Say(std::string(name) + " - StickMarkerDisable failed to find object!");
        return;
    }
    h->bStickMarkerOff = 1;
    DebugLine(std::string(name) + " - Disable!");
}

void EEngineObject::AimMiniguns() {
    // Sprite slots and those after them are not searched. The name must be exactly "minigun" apart
    // from case, so several guns can share it and all turn.
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || StrCmpI(h->szName, "minigun") != 0 || !(h->fCameraDistance < Camera.GetFarZ()))
            continue;
        const D3DXVECTOR3 direction = Camera.vPos - h->vPos;
        const ERotation orientation(&direction);
        EEngine::SetObjectTransform(h, &orientation);
        // A skin mesh has collision data of its own, which must be brought in line with the new
        // orientation.
        if (h->dwType == OT_SKINMESH && h->Object) static_cast<ESkinMesh*>(h->Object)->UpdateCollisions();
    }
}
