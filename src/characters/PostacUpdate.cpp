// The ordinary per-frame update of a character and its small variants: the bot part,
// drawing the short weapon and reloading.
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/win/random.h"

using namespace postac;

namespace {

// Carries one character through a frame: distances and clocks first, then senses, movement, pose,
// guns and the decision to shoot. UpdatePostac is a chain of stages with early exits, and several
// of them leave through FinishUpdate so that skeleton, guns and laser still follow the body.
// SetFaza can replace the phase in the middle of the frame, so pActFaza is read again before the
// later stages. The smaller updates for drawing a weapon and for reloading wait on the running
// animation and then hand over to a phase.
constexpr float kStickMarkerForgetSeconds = 20.0f;
constexpr float kWoundMaxSeconds = 4.0f;
constexpr float kShotReachDot = 0.5f;
constexpr float kShotNearDistance = 128.0f;
constexpr float kNearSwitchMinimum = 16.0f;
constexpr float kBotShotDot = 0.6f;

// The shooting decision: the target in reach and one of the reasons to shoot.
bool ShouldShoot(const strPostac& c) {
    // The phase is read without a test, so the caller has to make sure pActFaza is set.
    const strFaza* phase = c.pActFaza;
    const D3DXVECTOR3 toAim = UnitOrSelf(c.vAimPoint - c.vWeaponPos);
    const float facing = D3DXVec3Dot(&c.rWeaponRot.vForward, &toAim);
    const bool namesTarget = phase->szStrzal[0] || phase->szStrzalMesh[0];
    // A dot of 0.5 is 60 degrees off a unit forward vector. At dot 0.3 a target 200 units away is
    // refused, but one at 100 passes. A phase that names its target skips this test.
    if (facing < kShotReachDot && !namesTarget && c.fDistToTarget >= kShotNearDistance) return false;
    return PhaseShoots(c) && HasShotReason(c);
}

} // namespace

bool postac::PhaseShoots(const strPostac& c) {
    const strFaza* phase = c.pActFaza;
    // In a bot phase without fStrzal the counter acts as a lock. AdvanceClocks raises it by the
    // frame time, so a value of -3 opens shooting after two seconds.
    return phase && (phase->fStrzal > 0.0f || (phase->bBot && c.fLicznikZmianyAnimacjiGory > -1.0f));
}

bool postac::HasShotReason(const strPostac& c) {
    const strFaza* phase = c.pActFaza;
    // The phase must not be null here; ShouldShoot ensures it by asking PhaseShoots first. The
    // attack token counts only together with sight, while the other reasons suffice alone.
    return (c.bAttackToken && c.bSeesTarget) || phase->bWymusStrzal || Panel.WideScreen || EngineDrivesCamera() ||
           phase->szStrzal[0] || phase->szStrzalMesh[0];
}

void postac::AdvanceClocks(strPostac& c, float dt) {
    // This clock and fBurstWait run down and are not clamped, so they go below zero; the others
    // run up.
    c.fAnimTimeLeft -= dt;
    c.fFazaTime += dt;
    c.fRunModeTimer += dt;
    c.fLicznikZmianyAnimacjiGory += dt;
    c.fTimeSinceSpawn += dt;
    c.fBurstWait -= dt;
    c.fHeroSeenClock += dt;
    c.fWoundTimer += dt;
    c.fGrenadeTimer += dt;
    c.fThrowClock += dt;
    c.fTimeSinceTeleport += dt;
    c.fOuchVoiceTimer += dt;
    c.fRageVoiceTimer += dt;
    c.fPathClock += dt;
}

void postac::MeasureDistances(strPostac& c) {
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    c.fDistToCamera = postac::PointDistance(c.vPos, camera);
    c.fDistToHero = postac::PointDistance(c.vPos, HeroPoint());
}

void CPostacMgr::UpdatePostac(strPostac* c) {
    if (!c->pModel) return;
    bool maySuspend = true;
    // Distances of this frame.
    MeasureDistances(*c);
    // The distance goes to the alarm point, not to pTarget itself. Without a target the old value
    // stays and still feeds the near switch, the shot test and the suspension count.
    if (c->pTarget) c->fDistToTarget = postac::PointDistance(c->vPos, c->vAlarmPoint);
    // Fallback eye height, used when the description names no eye socket.
    c->vEyePos = c->vPos + D3DXVECTOR3(0.0f, 96.0f, 0.0f);
    if (c->pDsc && c->pDsc->szSocketEyes[0])
        EEngine::GetSocketVector(c->pModel, c->pDsc->szSocketEyes, &c->vEyePos, nullptr);
    // Distances and eye position are already fresh at this exit, so ghosts and characters without
    // a phase still get them.
    if (!c->pDsc || c->bGhost || !c->pActFaza) return;
    strFaza* phase = c->pActFaza;
    if (c->bDead) {
        UpdateCorpse(c);
        UpdateLookAt(c);
        UpdateSkeleton(c, false);
        return;
    }
    if (DebugAbove(3)) {
        Console.Print2("UpdatePostac ", c->szName);
        if (c->bPartnerRunning) Console.Print("Partner running");
        if (c->bRunningToMesh) Console.Print("Character running");
    }
    AdvanceClocks(*c, m_fFrameTime);
    c->fStickTime += m_fFrameTime;
    if (c->fStickTime > kStickMarkerForgetSeconds) c->pPrevStickMarker = nullptr;
    // The permission lasts one frame; BotUpdate has to grant it again further down.
    c->bBotMayShoot = 0;
    UpdateRecoil(c);
    if (LetterboxOn() && (c->bHero0Char || c->bHero1Char)) c->pModel->bShown = 1;
    // Far switch.
    if (c->pDsc->szGlobalOnGraczDalejNizFaza[0] && !c->bFarPhaseDone &&
        c->fDistToHero > c->pDsc->fGlobalOnGraczDalejNiz) {
        // Set before the switch so that it happens once; otherwise a character that stays far away
        // would restart the phase every frame.
        c->bFarPhaseDone = 1;
        SetFaza(c, c->pDsc->szGlobalOnGraczDalejNizFaza);
        return;
    }
    if (c->pVoiceSound) SetHeadSilent(c);
    UpdateSolidity(c);
    CheckVision(c, false);
    if (!c->bSeesTarget) HearAlarmEvents(c);
    if (phase->fStrzal > 0.0f || phase->bBot) UpdateAttackToken(c);
    if (HeroOneActive() && c->bCivilian && !c->bHiding) HideCrouching(c);
    if (c->bHiding) return FinishUpdate(c);
    if (HeroOneActive() && !c->bCivilian && !c->bCamera && !c->bEstimated && !phase->bNiePrzerywaj &&
        SeeAlarmEvents(c, true)) {
        ResetPath(c);
        UpdateZizSeeingZmienNa3(c);
        return;
    }
    if (!c->bOnPath && !phase->bFazaEstimate) c->fLastStep = 0.0f;
    if (phase->bRownajDoPodloza) {
        D3DXVECTOR3 floor = c->vPos;
        c->dwFloorSurface = ProbeFloor(c, &floor);
    }
    if (c->pDsc->bPartner && !c->pDsc->bWeak) RegenerateHealth(c);
    if (phase->OnShooting.dwCount > 0 && SeeAlarmEvents(c, true)) {
        if (c->bSuspended) StopSuspended(c);
        // The cap keeps the random index inside the list, and the test for a count above 0
        // prevents a modulo by zero. Three phases give indices 0 to 2.
        const DWORD count = std::min<DWORD>(phase->OnShooting.dwCount, MAX_FAZA_LIST);
        SetFaza(c, phase->OnShooting.szFaza[qvplat::Rand() % int(count)]);
        return;
    }
    if (c->bSuspended) {
        WakeFromSuspended(c);
        UpdateSkeleton(c, false);
        PrintAbove3("wychodze, bo suspended");
        UpdatePozycjeGanow(c);
        if (c->bLaserOn) UpdateLaserSight(c);
        return;
    }
    if (c->bWoundPlaying) {
        // The wound ends with its animation or after four seconds, whichever comes first, so a
        // long animation cannot hold the character here.
        if (!IsAnimationFinished(c) && c->fWoundTimer < kWoundMaxSeconds) {
            UpdateSkeleton(c, false);
            UpdatePozycjeGanow(c);
            return;
        }
        c->iMoveAnim = c->dwRunAnimMode = -1;
        c->bWoundPlaying = 0;
        SetFaza(c, "bot_chowa_sie");
        return;
    }
    PrintAbove3("przed sprawdzeniem widzenia");
    // Both limits are exclusive. With a threshold of 200, a distance of 150 switches and 10 does
    // not; a threshold of 1 or less turns the switch off.
    if (phase->fOnGraczBlizejNiz > 1.0f && c->fDistToTarget > kNearSwitchMinimum &&
        c->fDistToTarget < phase->fOnGraczBlizejNiz) {
        SetFaza(c, phase->szOnGraczBlizejNiz);
        return FinishUpdate(c);
    }
    PrintAbove3("przed BotUpdate");
    const bool runOrder = RunOrderActive(*c);
    if (phase->bBot || runOrder) BotUpdate(c);
    if (c->bPartnerRunning) {
        PrintAbove3("przed PartnerUpdateRunTo");
        PartnerUpdateRunTo(c);
    } else if (c->bRunningToMesh) {
        PrintAbove3("przed PartnerUpdateRunTo");
        UpdateRunTo(c);
    } else {
        if (phase->szJedzieNa[0]) {
            PrintAbove3("przed UpdateJazde");
            UpdateJazde(c);
            // A ride or a Bezier move stops this frame from adding to the far count, but does not
            // clear what was counted before.
            maySuspend = false;
        }
        if (c->bOnBezier) {
            PrintAbove3("przed UpdateBezier");
            UpdateBezier(c);
            maySuspend = false;
        }
        if (!c->pActPlace && !c->bRiding && !c->bOnBezier && !Panel.WideScreen) {
            PrintAbove3("przed FindPlaceFor");
            if (!FindPlace(c)) {
                PrintAbove3("wychodze, bo !pActPlace");
                return FinishUpdate(c);
            }
        }
    }
    // The phase may have changed above.
    phase = c->pActFaza;
    if (!phase) return FinishUpdate(c);
    UpdateAimSway(c);
    PrintAbove3("przed oddechem");
    PrintAbove3("przed skretami");
    PrintAbove3("przed kontaktem");
    c->fPathTime += m_fFrameTime;
    // An unalarmed character looks for a reason to be alarmed; otherwise contact is checked,
    // unless a run order is active. Either check can end the frame when it reports a change.
    if (HeroOneActive() && !c->bAlarmed) {
        if (CheckZizSeeing(c)) {
            PrintAbove3("wychodze, bo ZizSeeing wykryl zmiane alarmu");
            return FinishUpdate(c);
        }
    } else if (!RunOrderActive(*c) && UpdateKontakt(c)) {
        PrintAbove3("wychodze, bo bOnKontakt");
        return FinishUpdate(c);
    }
    PrintAbove3("przed ruchem");
    if (c->bOnPath) {
        // Run orders, rides and Bezier moves keep the path from being followed, yet walk animation
        // and steps are still updated below.
        if (!RunOrderActive(*c) && !c->bRiding && !c->bOnBezier) FollowPath(c);
        UpdateWalkAnimAndSteps(c);
    }
    PrintAbove3("przed obrotem");
    // The body is placed before it is posed, and the guns come after the pose they hang on.
    PlaceBody(c);
    UpdateSkeleton(c, false);
    // Slow healing of one point per second up to half of fHP: with 100 at full, a character at 40
    // needs ten seconds to reach 50.
    if (!c->bDead && c->fHealth < c->pDsc->fHP * 0.5f) c->fHealth += m_fFrameTime;
    PrintAbove3("przed ganami");
    UpdatePozycjeGanow(c);
    if (c->bLaserOn) UpdateLaserSight(c);
    PrintAbove3("przed strzalem");
    if (c->pActFaza && ShouldShoot(*c)) UpdateStrzal(c);
    // A looping phase has no end to wait for and a run order overrides the phase, so both skip the
    // check unless bNoRunAnim is set.
    if (c->pActFaza && ((!c->pActFaza->bLoop && !RunOrderActive(*c)) || c->bNoRunAnim)) {
        PrintAbove3("przed sprawdzeniem konca animacji");
        CheckAnimationEnd(c);
    }
    if (CountTowardsSuspension(c, maySuspend)) {
        StartSuspended(c);
        PrintAbove3("wychodze, bo StartSuspended");
        return;
    }
    if (c->bLookAt) UpdateLookAt(c);
    if (DebugAbove(3)) Console.Print2("wychodze, z UpdatePostac ", c->szName);
}

void CPostacMgr::FinishUpdate(strPostac* c) {
    UpdateSkeleton(c, false);
    UpdatePozycjeGanow(c);
    if (c->bLaserOn) UpdateLaserSight(c);
}

void CPostacMgr::PlaceBody(strPostac* c) {
    if (c->bRiding) return;
    if (c->bOnBezier) return;
    UpdateRotation(c);
    // fModY shifts only the point handed on, not vPos, so the offset does not add up here from
    // frame to frame.
    D3DXVECTOR3 point = c->vPos + D3DXVECTOR3(0.0f, c->pActFaza ? c->pActFaza->fModY : 0.0f, 0.0f);
    if (c->bPartner) ProbeFloor(c, &point);
    SetPosition(c, &point, &c->rot);
    PrintAbove3("przed SetPosition");
}

bool CPostacMgr::CountTowardsSuspension(strPostac* c, bool maySuspend) {
    // Far frames add up; coming near again does not reset the count here, only the camera or
    // letterbox case below does.
    if (c->fDistToTarget > float(m_dwSuspendDistance) && maySuspend) ++c->dwFarUpdates;
    bool may = !HasOnKontakt(c);
    if (EngineDrivesCamera() || LetterboxOn()) {
        may = false;
        c->dwFarUpdates = 0;
    }
    // The comparison is strict: with a limit of 100, the 101st far frame is the first that
    // suspends.
    return may && !RunOrderActive(*c) && !c->bPartner && c->dwFarUpdates > m_dwSuspendCount;
}

void CPostacMgr::BotUpdate(strPostac* c) {
    if (c->bNoRunAnim) return;
    if (!c->bOnPath) {
        BotStand(c);
        return;
    }
    if (c->dwRunAnimMode == 0 && c->bSeesTarget) {
        const D3DXVECTOR3 toAim = UnitOrSelf(c->vAimPoint - c->vEyePos);
        const D3DXVECTOR3 view = UnitOrSelf(c->vEyeDir);
        // A dot above 0.6 means the aim point lies within about 53 degrees of the view direction.
        if (D3DXVec3Dot(&toAim, &view) > kBotShotDot) c->bBotMayShoot = 1;
    }
    PrintAbove3("BotUpdate");
    if (!c->bGoingToStickMarker && (c->iMoveAnim == 1 || c->dwRunAnimMode == 3)) {
        SetUpperBodyAnim(c, 0.0f, 0.4f);
        PrintAbove3("wychodze z BotUpdate");
    }
}

void CPostacMgr::UpdateDrawWeapon(strPostac* c) {
    UpdateSkeleton(c, false);
    UpdatePozycjeGanow(c); // the drawn pistol, once there is one, is in the hand
    // Each stage waits for the animation started by the one before, so the stages span many frames
    // and iDrawStage carries the position between calls.
    switch (c->iDrawStage) {
    case 0:
        if (!IsAnimationFinished(c)) return;
        PlayBodyAnimOnce(c, "wyjmuje_bron_short1", 0.2);
        c->iDrawStage = 1;
        return;
    case 1:
        if (!IsAnimationFinished(c)) return;
        PlayBodyAnimOnce(c, "wyjmuje_bron_short2", 0.2);
        GiveWeapon(c, kShortWeapon);
        if (c->pWeapon && c->pWeapon->hDropObject) {
            EEngine::SetObjectFlags(c->pWeapon->hDropObject, OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN);
            // The guns were placed at the top of this call, before the weapon existed, so they are
            // placed again to avoid showing it for a frame in a wrong spot.
            UpdatePozycjeGanow(c);
        }
        c->iDrawStage = 2;
        return;
    default:
        UpdateRotation(c);
        if (!IsAnimationFinished(c)) return;
        c->bDrawingShortWeapon = 0;
        if (c->bStickMode) LeaveStickMode(c, true);
        else SetFaza(c, "bot_kluczy");
    }
}

void CPostacMgr::UpdateEstimateOnly(strPostac* c) {
    UpdateSkeleton(c, false);
    UpdatePozycjeGanow(c);
    // Until the animation ends only pose and guns are updated; no clocks, senses or movement run
    // from here.
    if (!IsAnimationFinished(c)) return;
    c->bReloading = 0;
    SetFaza(c, "estimate");
}
