// The action executor: one run of an object's action block, its guards and its effects
// in their fixed order. The object's motion is carried out by the behaviours frame by
// frame (Behaviours.cpp), which end the run.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "audio/Radio.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/BezierMoving.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/GameAI.h"
#include "engine/LightParams.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "physics/RigidBodySimulation.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "platform/win/random.h"
#include "render/PostProcess.h"

using namespace engine_object;

namespace {

// An empty name gives null without a search, so callers can pass optional fields straight in.
HOBJECT Find(const char* name) {
    return Has(name) ? Engine.FindObject(name, false) : nullptr;
}

// Where a block sets both halves of an on/off pair, the later line wins: motion blur, mouse
// inertia, monochrome, panoramic screen, movement radius, look-at and the curve walk all end
// switched off. Reordering the lines would change the outcome of such blocks.
void StickAndScreenSteps(HOBJECT h, const EActionParams& a) {
    if (a.bCountdownOn) {
        DebugLine(std::string("Starting countdown with target ") + a.szCountdownActionOnFinish);
        Player.StartCountdown(h);
    }
    if (a.bCountdownOff) {
        DebugLine("Stopping countdown");
        Player.ClearCountdown();
    }
    if (Has(a.szStartLevelOnHeroStick)) {
        DebugLine(std::string("Sticking to ") + a.szStartLevelOnHeroStick);
        // The hero leaves the current stick before being put on the new one.
        if (Stick.m_bOn) Stick.Off();
        Stick.On(Find(a.szStartLevelOnHeroStick));
    }
    if (a.bEndGame) {
        DebugLine("End game");
        MainGame.LoadEndGameScreen();
    }
    if (a.bFullAmmo) {
        DebugLine("Full ammo");
        Bronie.FullAmmo();
    }
    if (Has(a.szRadio)) {
        DebugLine(std::string("Radio ") + a.szRadio);
        Radio.ToggleForObject(h);
    }
    if (a.bFadeIn) Panel.FadeIn(a.fFadeInTime);
    if (a.bFadeOut) Panel.FadeOut(a.fFadeOutTime);
    if (a.bMotionBlurOn) PostProcess.m_bScriptedMotionBlur = 1;
    if (a.bMotionBlurOff) PostProcess.m_bScriptedMotionBlur = 0;
    if (a.bMouseInertiaOn) Player.SetMouseInertia(a.fMouseInertia);
    if (a.bMouseInertiaOff) Player.SetMouseInertia(0.0f);
    if (a.bMonochromaticOn) PostProcess.m_bMonochrome = 1;
    if (a.bMonochromaticOff) PostProcess.m_bMonochrome = 0;
    // Forbidding also takes the hero off a stick in use, including one taken a few lines above by
    // szStartLevelOnHeroStick. The allow flag is handled next, so a block with both flags takes
    // the hero off but leaves sticks allowed.
    if (a.bForbidHeroStick) {
        if (Stick.m_bOn) Stick.Off();
        g_PlayerState.m_bStickAllowed = 0;
    }
    if (a.bAllowHeroStick) g_PlayerState.m_bStickAllowed = 1;
    if (a.bSwitchToHero0) MainGame.SwitchCharacterTo(0);
    if (a.bSwitchToHero1) MainGame.SwitchCharacterTo(1);
    if (Has(a.szEnableStickMarker)) EngineObject.StickMarkerEnable(a.szEnableStickMarker);
    if (Has(a.szDisableStickMarker)) EngineObject.StickMarkerDisable(a.szDisableStickMarker);
    // Zero means that no sector is to be deleted. The sector may hold the running object itself,
    // which is one reason why RunActionSteps keeps asking live().
    if (a.iDeleteSector) EngineObject.DeleteSector(static_cast<DWORD>(a.iDeleteSector));
    if (a.bPanoramicScreenOn) Panel.bPanoramicScreen = 1;
    if (a.bPanoramicScreenOff) Panel.bPanoramicScreen = 0;
    if (a.bMovementRadiusOn) Player.SetMovementRadius(a.fMovementRadius);
    if (a.bMovementRadiusOff) Player.ClearMovementRadius();
    if (a.bLookAtOn) Camera.SetObjectToLookAt(a.szObjectToLookAt, a.fLookAtAngleDegrees);
    if (a.bLookAtOff) Camera.SetObjectToLookAt(nullptr, 0.0f);
    if (a.bBezierWalkOn) Player.StartBezierWalk(a.szBezierToWalkOn, a.bBezierWalkRunning);
    if (a.bBezierWalkOff) Player.StopBezierWalk();
}

void BlackAndWhiteSteps(const EActionParams& a) {
    if (a.bBWPostprocessOn) {
        // The list is emptied only when no scripted effect is running yet. A second action during
        // the effect therefore adds its objects to those already listed.
        if (!PostProcess.ScriptedBWRunning()) PostProcess.ClearBWObjects();
        PostProcess.SetBW(true);
    }
    if (a.bBWPostprocessOff) PostProcess.ClearBW(true);
    // Objects are added after the clearing above, otherwise the same action would wipe its own
    // entries.
    if (Has(a.szBWPostprocessObject)) PostProcess.AddBWObject(Find(a.szBWPostprocessObject));
    if (Has(a.szBWPostprocessCharacter)) {
        strPostac* character = PostacMgr.FindCharacterByName(a.szBWPostprocessCharacter, false);
        // The body, its hat, what it carries and its weapon stay in colour.
        if (character) {
            PostProcess.AddBWObject(character->pModel);
            PostProcess.AddBWObject(character->pSocketObject);
            PostProcess.AddBWObject(character->pHeldObject);
            if (character->pWeapon) PostProcess.AddBWObject(character->pWeapon->hDropObject);
        }
    }
}

// The first actor decides the form of the dialogue. If it names a character, up to three
// characters take part; if not, the name is tried as an object, which then speaks alone and actors
// 1 and 2 are ignored.
void DialogueStep(const EActionParams& a) {
    if (!Has(a.szStartDialogue) || !Has(a.szDialogueActor0)) return;
    DebugLine(std::string("Start dialogue ") + a.szStartDialogue);
    if (!PostacMgr.FindCharacterByName(a.szDialogueActor0, true)) {
        HOBJECT actor = Find(a.szDialogueActor0);
        if (actor)
            Dialogue.StartDialogue(a.szStartDialogue, actor);
        else
            Say(std::string("MeshDialogue failed to find ") + a.szDialogueActor0);
        return;
    }
    Dialogue.StartDialogueWithActors(a.szStartDialogue,
                                     PostacMgr.FindCharacterByName(a.szDialogueActor0, true),
                                     PostacMgr.FindCharacterByName(a.szDialogueActor1, true),
                                     PostacMgr.FindCharacterByName(a.szDialogueActor2, true));
}

void RenderParamSteps(HOBJECT h, const EActionParams& a) {
    if (!a.bUseRenderParams) return;
    // Zero leaves the far plane as it is.
    if (a.fRenderFarZ != 0.0f) Camera.SetFarZ(a.fRenderFarZ);
    // The states come in pairs, the even index switching off and the odd one on: 6 and 5 for
    // water, 4 and 3 for shadowcaster-lit objects, 2 and 1 for skylight-lit ones. Off is tested
    // first, so a block with both set ends with drawing on.
    if (a.abRenderStates[6]) g_Settings.DrawWater = false;
    if (a.abRenderStates[5]) g_Settings.DrawWater = true;
    if (a.abRenderStates[4]) {
        DebugLine(std::string(h->szName) + " wylacza render obiektow Shadowcasted");
        g_Settings.DrawShadowcasterLitObjects = false;
    }
    if (a.abRenderStates[3]) {
        DebugLine(std::string(h->szName) + " wlacza render obiektow Shadowcasted");
        g_Settings.DrawShadowcasterLitObjects = true;
    }
    if (a.abRenderStates[2]) {
        DebugLine(std::string(h->szName) + " wylacza render obiektow SkyLight");
        g_Settings.DrawSkylightLitObjects = false;
    }
    if (a.abRenderStates[1]) {
        DebugLine(std::string(h->szName) + " wlacza render obiektow Skylight");
        g_Settings.DrawSkylightLitObjects = true;
    }
    // A zero in the first element marks an empty list. Hiding is applied after showing.
    if (a.adwShowSectors[0]) EngineObject.ShowSectors(a.adwShowSectors);
    if (a.adwHideSectors[0]) EngineObject.HideSectors(a.adwHideSectors);
}

// The flag to flip is passed as a pointer to member, so green and red points share this code. An
// empty name is skipped silently, and an unknown one is written to the debug log without changing
// anything.
void SwitchPoint(const char* name, BYTE EObjectRecord::*field, const char* kind) {
    if (!Has(name)) return;
    HOBJECT target = Find(name);
    if (!target) {
        DebugLine(std::string("Przelaczanie ") + kind + " point dla " + name + " FAILED - nie ma obiektu!");
        return;
    }
    target->*field = !(target->*field);
    DebugLine(std::string("Przelaczam ") + kind + " point dla " + name + " w pozycje " +
          (target->*field ? "ON." : "OFF."));
}

void LightSteps(HOBJECT h, const EActionParams& a) {
    if (a.bSwitchLight && IsLightType(h)) {
        h->bLightFlag = !h->bLightFlag;
        // The effect copies the light's new flag instead of flipping its own, so the two cannot
        // drift apart.
        if (h->pFX) h->pFX->bUsed = h->bLightFlag;
    }
    if (a.bSwitchBlinking && h->pLightBlinkParams) {
        h->pLightBlinkParams->bOn = !h->pLightBlinkParams->bOn;
        // Switching blinking off puts fPower back to fPower2, so the light does not stay at the
        // level of its last blink. Switching it on leaves the power alone.
        if (!h->pLightBlinkParams->bOn) {
            h->fPower = h->fPower2;
            if (h->pFX) h->pFX->iState = -1;
        }
    }
}

void TeleportObjectHereStep(HOBJECT h, const EActionParams& a) {
    if (!Has(a.szTeleportObjectHere)) return;
    DebugLine(std::string("Chce teleportowac tu obiekt ") + a.szTeleportObjectHere);
    HOBJECT target = Find(a.szTeleportObjectHere);
    if (!target) {
        DebugLine("Nie ma obiektu do teleportacji!");
        return;
    }
    DebugLine("Obiekt znaleziony");
    // Movement along a curve is ended before the object is placed, otherwise it could carry the
    // object away from its new position.
    EEngine::StopBezierMoving(target);
    EEngine::SetObjectPosition(target, &h->vPos, false);
    // Without this flag the object keeps its own rotation.
    if (a.bTeleportWithMyRotation) EEngine::SetObjectTransform(target, &h->Rotation);
    target->fBlockerRetestTime = 0.0f;
}

// The same object does not start a shake twice in a row. With runs in the order A, A, B, A the
// second is skipped and the fourth shakes again, because B has become the last shaker in between.
void ShakeStep(HOBJECT h, const EActionParams& a) {
    if (!a.bShakeScreen || EngineObject.hLastShaker == h) return;
    DebugLine(std::string(h->szName) + " ustawia shake screen.");
    // Only the low byte of bOn counts as the switch: 0x01 is on, while 0x100 is off.
    if (a.ObjectShake.bOn & 0xFF) Camera.StartObjectShake(&a.ObjectShake, h);
    if (a.ScreenShake.bOn & 0xFF) Camera.StartShake(&a.ScreenShake, &h->vPos);
    EngineObject.hLastShaker = h;
}

// Prepares the turret state of h; no shot is fired in this step. Weapon and target are looked up
// and reported separately, so a block with both names wrong gives both messages.
void ShootStep(HOBJECT h, const EActionParams& a) {
    if (!a.bShoot) return;
    dsc* weapon = ItemMgr.FindDsc(a.szShootWeapon);
    HOBJECT target = Find(a.szShootTarget);
    if (!weapon) Say(std::string(h->szName) + " nie moze znalezc broni " + a.szShootWeapon);
    if (!target) Say(std::string(h->szName) + " nie moze znalezc targetu " + a.szShootTarget);
    if (!weapon || !target) {
        // A failed lookup also stops shooting started by an earlier run.
        h->bTurretOn = 0;
        return;
    }
    h->bTurretOn = 1;
    h->fTurretTimer = 0.0f;
    h->iShotsFired = 0;
    // The random part adds 0 up to iShotCountRandom - 1. With a count of 3, a random range of 4
    // and a drawn 10, 10 % 4 is 2 and 5 shots are set. The test for zero avoids a division by
    // zero.
    h->iShotsToFire = a.iShotCount + (a.iShotCountRandom ? qvplat::Rand() % a.iShotCountRandom : 0);
}

void AnimationSteps(HOBJECT h, const EActionParams& a) {
    // The object's own animation depends on which end it stands at when the run starts its motion:
    // the default one at the start, the destination one at the far end. The animation for a named
    // object below is independent of that.
    if (h->dwType == OT_SKINMESH) {
        if (!h->bAtDestination && Has(a.szDefaultSetAnimation))
            EEngine::SetAnim(h, a.szDefaultSetAnimation, a.bDefaultAnimationLoop, 0.0, 1.0);
        if (h->bAtDestination && Has(a.szDestinationSetAnimation))
            EEngine::SetAnim(h, a.szDestinationSetAnimation, a.bDestinationAnimationLoop, 0.0, 1.0);
    }
    if (!Has(a.szSetAnimForObjectName)) return;
    HOBJECT target = Find(a.szSetAnimForObjectName);
    if (!target)
        Say(std::string("SetAnimFor ") + a.szSetAnimForObjectName + " nie ma obiektu!");
    else if (target->dwType != OT_SKINMESH)
        Say(std::string("SetAnimFor ") + a.szSetAnimForObjectName + " - obiekt nie jest skinmeshem!");
    else
        EEngine::SetAnim(target, a.szSetAnimForAnimationName, a.bLoopAnimFor, 0.0, 1.0);
}

// The target's present parameters are read first and written back, so everything except the start
// node, and the laps if asked for, stays as it was. They have to be stored before the movement is
// started.
void StartOnBezier(HOBJECT target, const char* startNode, bool oneLap, bool setLaps) {
    EBezierMovingParams params;
    EEngine::GetBezierMovingParams(target, &params);
    CopyStr(params.szStartNode, sizeof(params.szStartNode), startNode);
    // A looping request arrives as oneLap false and stores 0 laps; a single pass stores 1. With
    // setLaps false the object's own lap count is kept.
    if (setLaps) params.dwLaps = oneLap ? 1 : 0;
    EEngine::SetBezierMovingParams(target, &params);
    EEngine::StartBezierMoving(target);
}

// The two requests are independent: the first moves h and keeps its laps, the second moves a named
// object and sets its laps from the loop flag.
void BezierSteps(HOBJECT h, const EActionParams& a) {
    if (Has(a.szStartMovingOnDifferentBezier)) {
        DebugLine(std::string("StartMovingOnDifferentBezier ") + a.szStartMovingOnDifferentBezier);
        StartOnBezier(h, a.szStartMovingOnDifferentBezier, false, false);
    }
    if (Has(a.szMakeObjectMoveOnBezierObjectName) && Has(a.szMakeObjectMoveOnBezierBezierName)) {
        HOBJECT target = Find(a.szMakeObjectMoveOnBezierObjectName);
        if (target) {
            StartOnBezier(target, a.szMakeObjectMoveOnBezierBezierName, !a.bMakeObjectMoveOnBezierLoop, true);
        } else {
            Say("Zmuszenie obiektu do ruchu na bezierze failed - nie ma obiektu!");
            Say(a.szMakeObjectMoveOnBezierObjectName);
        }
    }
}

void PushStep(HOBJECT h, const EActionParams& a) {
    if (!Has(a.szPushObject)) return;
    HOBJECT target = Find(a.szPushObject);
    if (!target) {
        Say(std::string(h->szName) + " nie znalazl obiektu do kopniecia " + a.szPushObject);
        return;
    }
    DebugLine(std::string("Kopie obiekt ") + a.szPushObject);
    // Other object types are left alone without a message.
    if (target->dwType != OT_MESH) return;
    D3DXVECTOR3 force = h->Rotation.vForward;
    float length = D3DXVec3Length(&force);
    // Dividing by 1 keeps a zero vector at zero instead of producing NaN; the push then consists
    // of the lift alone.
    if (length == 0.0f) length = 1.0f;
    force /= length;
    // The lift is added after normalising and before scaling, so it is a tenth of the force. A
    // forward vector of (0, 0, 2) with force 50 becomes (0, 0, 1), then (0, 0.1, 1), and ends as
    // (0, 5, 50).
    force.y += 0.1f;
    force *= a.fPushObjForce;
    EEngine::PutForceToObject(target, &force, false);
}

void KillObjectStep(const EActionParams& a) {
    HOBJECT target = Find(a.szKillObject);
    if (!target) return;
    // With a delay this step only sets the countdown and the target lives on for now. Without one
    // the death is handled at once, and since the target may be the running object, the caller
    // asks live() again afterwards.
    if (a.fKillDelay > 0.0f) {
        DebugLine(std::string("Wlaczam oczekiwanie na smierc dla ") + a.szKillObject);
        target->fDeathCountdown = a.fKillDelay;
        return;
    }
    DebugLine(std::string("Zabijam obiekt ") + a.szKillObject);
    EngineObject.HandleDeath(target);
}

// h is null when an earlier step deleted the record: only the world's part runs, as
// from the state the record was in.
void StateSteps(HOBJECT h, const EActionParams& a, bool atDestination) {
    // A run from the start position clears the offset, distance and turn angles, so the motion
    // begins from zero. A run from the destination keeps them, as they describe how far the object
    // has already gone.
    if (h && !atDestination) {
        h->vMotionOffset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        h->fMotionDistance = 0.0f;
        h->afTurnAngles[0] = h->afTurnAngles[1] = h->afTurnAngles[2] = 0.0f;
        if (Has(a.szDefaultSetFx)) EEngine::SetObjectFX(h, a.szDefaultSetFx);
    } else if (h && Has(a.szDefaultUnsetFx)) {
        EEngine::SetObjectFX(h, a.szDefaultUnsetFx);
    }
    // Sound and variables follow the end the object is leaving: activate and szDefaultSet from the
    // start, deactivate and szDestSet from the destination. Music and world start do not depend on
    // it.
    const char* sound = atDestination ? a.szSoundDeactivate : a.szSoundActivate;
    if (h && Has(sound)) SoundMgr.PlaySound3D(sound, &h->vPos, a.fSoundRange);
    if (Has(a.szPlayMusic)) MainGame.PlayMusic(a.szPlayMusic);
    if (Has(a.szStartWorld)) {
        DebugLine(std::string("Dodaje Engine.m_WorldToStart ") + a.szStartWorld);
        Engine.StartWorld(a.szStartWorld);
    }
    const char* set = atDestination ? a.szDestSet : a.szDefaultSet;
    const char* unset = atDestination ? a.szDestUnset : a.szDefaultUnset;
    // Unset comes last, so a name given in both fields ends up unset.
    if (Has(set)) GameAI.SetZmienna(set, h);
    if (Has(unset)) GameAI.UnsetZmienna(unset, h);
}

// h is null when an earlier step deleted the record.
void CharacterSteps(HOBJECT h, const EActionParams& a, bool byPlayer) {
    if (Has(a.szActivateAIAction)) {
        DebugLine(std::string("ActivateAIAction ") + a.szActivateAIAction);
        GameAI.RunActionByName(a.szActivateAIAction);
    }
    if (h && Has(a.szRespawnCharacterName)) {
        DebugLine(std::string("Respawnuje postac z id ") + a.szRespawnCharacterName);
        EngineObject.RespawnCharacter(h);
    }
    if (Has(a.szKillCharacter)) {
        // "hero" in any case kills the player. The search for a character of that name still
        // follows, so a character called so would be killed as well.
        if (StrCmpI(a.szKillCharacter, "hero") == 0) {
            DebugLine("Zabijam gracza!");
            g_PlayerState.m_fHealth = -1.0f;
            Player.HandleDeath(0, 0);
        }
        DebugLine(std::string("Zabijam postac ") + a.szKillCharacter);
        strPostac* character = PostacMgr.FindCharacterByName(a.szKillCharacter, false);
        DebugLine(character ? "Znaleziona" : "NIE znaleziona");
        // The position passed on is that of the acting object, or the victim's own when the record
        // is gone.
        if (character) PostacMgr.KillCharacter(character, h ? &h->vPos : &character->vPos);
    }
    // Works as a toggle: a standing object is sped up and a moving one slowed down. Runs started
    // by the player leave the motion alone.
    if (h && !byPlayer && a.bSwitchMovingOnAction) {
        if (!EEngine::IsBezierMoving(h))
            EEngine::SpeedUpBezierMoving(h, 2.0);
        else
            EEngine::SlowDownBezierMoving(h, 2.0);
    }
    // Allowing is handled before forbidding, so an object named in both fields ends up forbidden.
    if (Has(a.szAllowPassingBlockers)) {
        HOBJECT target = Find(a.szAllowPassingBlockers);
        DebugLine(target ? std::string("Wlaczam PassingThroughBlockers dla ") + a.szAllowPassingBlockers
                     : std::string("Chce wlaczyc PassingThroughBlockers dla ") + a.szAllowPassingBlockers +
                           " ale nie ma obiektu!");
        if (target) EEngine::SetBezierMovingRunning(target, true);
    }
    if (Has(a.szForbidPassingBlockers)) {
        HOBJECT target = Find(a.szForbidPassingBlockers);
        DebugLine(target ? std::string("Wylaczam PassingThroughBlockers dla ") + a.szForbidPassingBlockers
                     : std::string("Chce wylaczyc PassingThroughBlockers dla ") + a.szForbidPassingBlockers +
                           " ale nie ma obiektu!");
        if (target) EEngine::SetBezierMovingRunning(target, false);
    }
    if (Has(a.szSetPhaseFor) && Has(a.szPhaseName)) {
        DebugLine(std::string("Wymuszam postaci ") + a.szSetPhaseFor + " faze o nazwie " + a.szPhaseName);
        PostacMgr.SetFazaByName(a.szSetPhaseFor, a.szPhaseName);
    }
}

void TeleportPlayerStep(HOBJECT h, const EActionParams& a) {
    if (!a.bTeleportPlayerHere) return;
    if (g_Settings.Debug) {
        DebugLine("TeleportPlayerHere ");
        Console.Print(Format("%f", h->vPos.x).c_str());
    }
    EngineObject.dwUpdateCount = 0;
    // The previous position is set as well, so the jump does not look like movement from the old
    // place. The hero's object is moved separately on the next line.
    Player.m_vPos = Player.m_vPrevPos = h->vPos;
    EEngine::SetObjectPosition(Player.m_hHero, &h->vPos, false);
    Player.m_bSnap = 1;
    if (a.bCrouchingTeleportPlayerHere) {
        Player.SetCrouch(true);
        Player.m_dwForcedCrouch = 3;
    }
    // Overwrites the height recorded for a fall, so a drop begun at the old place is not measured
    // against the new one.
    Player.m_fFallStartY = -100000000.0f;
    const D3DXVECTOR3& f = h->Rotation.vForward;
    // The heading is taken from the forward vector laid flat on the ground, so a tilted object
    // still gives a clean yaw. A vector pointing straight up has no flat length; dividing by 1
    // then gives acos(0), a quarter turn.
    const D3DXVECTOR3 flat(f.x, 0.0f, f.z);
    float length = D3DXVec3Length(&flat);
    if (length == 0.0f) length = 1.0f;
    // The angle is measured from +z and takes its sign from x: (1, 0, 0) gives +pi/2, (-1, 0, 0)
    // gives -pi/2 and (0, 0, -1) gives pi. Rounding can push the quotient just past 1, where acos
    // returns NaN, hence the clamp.
    double yaw = std::acos(std::clamp(f.z / length, -1.0f, 1.0f));
    if (f.x / length < 0.0f) yaw = -yaw;
    // Both mouse states get the yaw, so going back to the saved one does not turn the player away
    // again.
    Mouse.m_State.dYaw = Mouse.m_SavedState.dYaw = yaw;
    Camera.SetTransform(&h->Rotation);
}

// h is null when an earlier step deleted the record: a delayed hand-over has no holder.
void GiveActionStep(HOBJECT h, const EActionParams& a) {
    if (!Has(a.szGiveActionToMesh)) return;
    // An immediate hand-over happens before RunActionSteps sets bInProgress on this object. A
    // delayed one leaves a flag and a zeroed timer in the record, to be counted elsewhere.
    if (a.fGiveActionDelay == 0.0f) {
        DebugLine(std::string("Mesh wola przekazanie akcji na ") + a.szGiveActionToMesh);
        EEngine::RunActionOn(a.szGiveActionToMesh, false);
        return;
    }
    if (!h) return;
    DebugLine(std::string("Mesh wola spauzowane przekazanie akcji na ") + a.szGiveActionToMesh);
    DebugLine(Format("Pauza: %f", h->fGiveActionTimer));
    h->bGiveActionPending = 1;
    h->fGiveActionTimer = 0.0f;
}

void CameraSteps(HOBJECT h, const EActionParams& a) {
    // Cleared on every run that gets this far, so the flag tells whether the latest run found its
    // camera mesh.
    h->bCameraForced = 0;
    if (a.bUseCameraPositioning) {
        HOBJECT from = Find(a.szCameraPositionMesh);
        if (from) {
            if (g_Settings.Debug > 2) Say(std::string("bUseCameraPositioning ") + h->szName);
            Engine.ForceCameraToLook(from, h);
            h->bCameraForced = 1;
        }
    }
    if (a.CameraPositioning.bOn) EngineObject.StartCameraPositioning(h);
}

} // namespace

// Decides without changing anything, so a refused run leaves the timer and the bHasRun mark
// untouched. The null checks come first because the later tests read the record and its block.
bool EEngineObject::ActionGuardsPass(HOBJECT h, bool byPlayer) {
    if (!h || h->bInProgress || !h->pActionParams || !h->pActionParams->bEnabled) return false;
    const EActionParams& a = *h->pActionParams;
    // These two conditions bind the player only; runs started by other actions or by name skip
    // them.
    if (byPlayer && (!a.bPlayerCanUse || g_PlayerState.m_bDead)) return false;
    if (a.bRunOnce && h->bHasRun) return false;
    if (Has(a.szActionIf) && !GameAI.IsSet(a.szActionIf)) {
        DebugLine(std::string("Jest ActionIf ") + a.szActionIf + " a zmienna nie ustawiona, wychodze!");
        return false;
    }
    if (Has(a.szActionIfNot) && GameAI.IsSet(a.szActionIfNot)) {
        DebugLine(std::string("Jest ActionIfNot ") + a.szActionIfNot + " a zmienna ustawiona, wychodze!");
        return false;
    }
    // With fNextRunAfter 5, a run 3.2 seconds after the last one is refused and one at 5 seconds
    // passes. Zero or less turns the wait off. There is no exception for a first run, which is
    // judged by whatever fTimeSinceRun holds.
    if (a.fNextRunAfter > 0.0f && h->fTimeSinceRun < a.fNextRunAfter) {
        char text[128];
        std::snprintf(text, sizeof(text), "Czas od ost. uruchomienia: %f; wymagany: %f", h->fTimeSinceRun,
                      a.fNextRunAfter);
        DebugLine(text);
        return false;
    }
    return true;
}

void EEngineObject::RunAction(HOBJECT h, bool byPlayer) {
    if (!ActionGuardsPass(h, byPlayer)) return;
    // bInProgress is set only at the end of a run, so a chain that leads back to the same object
    // is not stopped by it. This limit ends such loops before they exhaust the stack.
    if (m_iActionDepth >= MAX_ACTION_DEPTH) {
        char text[160];
        std::snprintf(text, sizeof(text), "ERROR in EngineObject.cpp: action chain too deep at %s",
                      h->szName);
        Say(text);
        return;
    }
    ++m_iActionDepth;
    // The steps are a function of their own, so the early return inside them still reaches the
    // decrement below. A missed decrement would use up the depth for later runs.
    RunActionSteps(h, byPlayer);
    --m_iActionDepth;
}

void EEngineObject::RunActionSteps(HOBJECT h, bool byPlayer) {
    // The block is copied: effects may run other actions that change or free it. A
    // step may also delete the record itself (its sector, a script, a kill): the steps
    // that act on the record then stop, those that act on the world go on.
    const EActionParams a = *h->pActionParams;
    // Taken before the first step, while h is known to be valid; live() compares against it later.
    const RecordIdentity self(h);
    auto live = [&] { return self.IsSameLive(h); };
    // Remembered for StateSteps, which still has to choose between the two ends when the record is
    // gone.
    const bool atDestinationAtStart = h->bAtDestination != 0;
    DebugLine(std::string(h->szName) + " w srodku, uruchamiam akcje");
    Console.Trace("EEngineObject::RunAction");
    // The run is marked before its effects. If one of them triggers this object again, bRunOnce or
    // fNextRunAfter already refuses the nested run.
    h->fMotionTime = 0.0f;
    h->fTimeSinceRun = 0.0f;
    h->bHasRun = 1;

    StickAndScreenSteps(h, a);
    BlackAndWhiteSteps(a);
    if (a.fFovMultiplier > 0.0f) g_Settings.fCameraFactor = a.fFovMultiplier;
    if (a.bCheckpoint) {
        DebugLine("Checkpoint");
        // This is only a request; the steps below still run before this action is finished.
        SaveMgr.bCheckpointRequested = 1;
    }
    if (Has(a.szAddNewHint)) Objective.SetText(a.szAddNewHint);
    if (Has(a.szAddNewObjective)) Objective.SetObjective(a.szAddNewObjective);
    DialogueStep(a);
    // Forbid follows allow for sprint and jumping, and off follows on for the high jump, so a
    // block with both flags ends with the ability switched off.
    if (a.bCharacterAllowSprint) g_PlayerState.m_bSprintAllowed = 1;
    if (a.bCharacterForbidSprint) g_PlayerState.m_bSprintAllowed = 0;
    if (a.bAllowJumping) g_PlayerState.m_bJumpAllowed = 1;
    if (a.bForbidJumping) g_PlayerState.m_bJumpAllowed = 0;
    if (a.bHighJumpOn) g_PlayerState.m_bHighJump = 1;
    if (a.bHighJumpOff) g_PlayerState.m_bHighJump = 0;
    if (Has(a.szAmbientSound)) {
        DebugLine(std::string("Ambient Sound ") + a.szAmbientSound);
        SetAmbientSound(a.szAmbientSound, a.fAmbientSoundVolume);
    }
    if (Has(a.szStartHeroDialogue)) {
        Dialogue.StartHeroDialogue(a.szStartHeroDialogue);
        DebugLine(std::string("Starting hero dialogue: ") + a.szStartHeroDialogue);
    }
    RenderParamSteps(h, a);
    if (a.bMiniGameOn) {
        DebugLine("Odpalam MiniGame");
        MiniGame.Activate(h);
    }
    if (a.bSwitchToCombatMode) Player.SetCombatMode(true);
    if (a.bSwitchToPeacefulMode) Player.SetCombatMode(false);
    // Values up to 0.01 count as not set, so an action cannot stop time this way. The setting and
    // the console variable are written together to keep them equal.
    if (a.fGlobalTimeSpeed > 0.01f) {
        DebugLine(Format("Setting GlobalTimeSpeed to %f", a.fGlobalTimeSpeed));
        g_Settings.GlobalTimeSpeed = a.fGlobalTimeSpeed;
        Console.SetVariable("GlobalTimeSpeed", a.fGlobalTimeSpeed, 0);
    }
    SwitchPoint(a.szSwitchGreenPointFor, &EObjectRecord::bGreenPoint, "green");
    SwitchPoint(a.szSwitchRedPointFor, &EObjectRecord::bRedPoint, "red");
    if (live()) LightSteps(h, a);
    if (Has(a.szDirectionPointerTo)) SetDirectionPointer(a.szDirectionPointerTo);
    if (live() && (Has(a.szVoiceHero0) || Has(a.szVoiceHero1) || Has(a.szVoiceOther) || Has(a.szVoiceEnemy)))
        PlayObjectVoice(h);
    // bControlBlackout says whether the block has a say, bBlackout what it says; an action can
    // therefore also lift a blackout.
    if (a.bControlBlackout) Panel.bBlackout = a.bBlackout;
    if (live()) TeleportObjectHereStep(h, a);
    if (Has(a.szMoveCameraToObjectName)) {
        DebugLine(std::string("Camera.MoveToObject ") + a.szMoveCameraToObjectName);
        Camera.MoveToObject(a.szMoveCameraToObjectName, a.fMoveCameraToObjectTime);
    }
    if (Has(a.szCameraLookFromObject) && Has(a.szCameraLookFromSocket)) {
        DebugLine(std::string("Camera.LookFromObject ") + a.szCameraLookFromObject + ", socket " +
              a.szCameraLookFromSocket);
        Camera.LookFromObject(a.szCameraLookFromObject, a.szCameraLookFromSocket, a.fCameraLookFromTime,
                              a.bCameraLookFromCharacterNotObject);
    }
    if (live()) ShakeStep(h, a);
    if (Has(a.szRemoveJointsFor)) {
        HOBJECT target = Find(a.szRemoveJointsFor);
        if (target) RigidBodySimulation.DeleteJointsOfObject(target);
    }
    if (live() && Has(a.szTeleportCharacterHere)) {
        DebugLine(std::string("TeleportCharacterHere ") + a.szTeleportCharacterHere);
        PostacMgr.TeleportCharacter(a.szTeleportCharacterHere, &h->vPos);
    }
    if (live()) {
        ShootStep(h, a);
        AnimationSteps(h, a);
        BezierSteps(h, a);
    }
    if (Has(a.szPartnerRunsTo))
        PostacMgr.PartnerRunTo(a.szPartnerRunsTo, a.szPartnerUsesBezier, a.szPartnerSetPhaseOnTarget);
    if (Has(a.szCharacterNameRunsTo))
        PostacMgr.RunTo(a.szCharacterNameRunsTo, a.szCharacterRunsToTarget, a.szCharacterUsesBezier,
                        a.szCharacterSetPhaseOnTarget, a.szCharacterRunsToAnimationName);
    // A door is started only from its initial position.
    if (live() && a.bDoor && !h->bAtDestination) StartDoor(h);
    if (live() && a.bLadder) Player.DrabinaStart(h);
    if (Has(a.szRunScript)) {
        DebugLine(std::string("RunScript ") + a.szRunScript);
        Console.Exec(a.szRunScript);
    }
    if (live()) PushStep(h, a);
    if (Has(a.szKillObject)) KillObjectStep(a);
    // The destination flag is read afresh here, as the steps above may have changed it. The copy
    // from the start of the run serves only when the record is gone.
    StateSteps(live() ? h : nullptr, a, live() ? h->bAtDestination != 0 : atDestinationAtStart);
    CharacterSteps(live() ? h : nullptr, a, byPlayer);
    if (live()) TeleportPlayerStep(h, a);
    GiveActionStep(live() ? h : nullptr, a);
    // The rest writes to the record, so a run whose object was deleted ends here.
    if (!live()) return;
    CameraSteps(h, a);

    // Set last: from here ActionGuardsPass refuses the object until the flag is cleared again,
    // while the steps above still ran with it unset.
    h->bInProgress = 1;
    DebugLine(std::string(h->szName) + " - wychodze z uruchomienia akcji OK.");
    Console.Trace("exiting EEngineObject::RunAction");
}

void EEngineObject::RunActionIfValid(HOBJECT h, bool byPlayer) {
    if (h) RunAction(h, byPlayer);
}

// Counts as a run not made by the player, so bPlayerCanUse is not asked. An empty or unknown name
// does nothing.
void EEngineObject::RunActionByName(const char* name) {
    HOBJECT h = Has(name) ? Engine.FindObject(name, false) : nullptr;
    if (h) RunAction(h, false);
}
