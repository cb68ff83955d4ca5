// The alarm system of the characters: the table of sound and sight stimuli, the alarm
// states 0 (calm), 1 (looking around) and 3 (alarmed) with their entries, the update of
// a character driven by its alarm state, the contact test, and the angle helpers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "platform/win/random.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

// Each character has a wanted level, dwAlarmLevel, and a state it is acting out, dwActiveAlarm,
// with fAlarmTimer timing the moves between them. UpdatePostacZizSeeing runs the frame: it
// refreshes sight and hearing, then CheckZizSeeing either starts a transition, when the two
// differ, or carries on the current behaviour. Entering state 3 puts new stimuli into the shared
// event table and calls AlertSecurity. Characters that are not civilians leave the alarm mode
// there for the phase "estimate", while civilians stay in it and call for guards.
constexpr DWORD kContactFrame = 240;   // world frame after which contact counts
constexpr float kLookAroundHold = 20.0f; // seconds state 3 keeps calling before falling to 1
constexpr float kRaiseDelay = 2.0f;      // seconds of state 1 before sight raises state 3
constexpr float kCalmDelay = 6.0f;       // seconds without sight before calming down
constexpr float kCallingHold = 30.0f;    // seconds state 3 keeps calling before calming

// A character without a model counts as finished, so code that waits for an animation cannot wait
// forever.
bool AlarmAnimEnded(const strPostac* c) { return !c->pModel || EEngine::IsAnimFinished(c->pModel); }

bool AiDebug() { return g_Settings.Debug > 1; }

} // namespace

// --- Stimuli ---

void CPostacMgr::AddAlarmEvent(const D3DXVECTOR3* position, float hearRadius, float lineRadius, DWORD kind,
                               float sightRadius, DWORD lifetime, BYTE heard, BYTE alarming) {
    // The event takes the first free slot; when the table is full it is dropped without notice.
    if (!position) return;
    for (strAlarmEvent& e : m_AlarmEvents) {
        if (e.bUsed) continue;
        e = strAlarmEvent{};
        e.bUsed = 1;
        e.vPos = *position;
        e.fHearRadius = hearRadius;
        e.fLineRadius = lineRadius;
        e.fSightRadius = sightRadius;
        e.bKind = BYTE(kind);
        e.bHeard = heard;
        e.bAlarming = alarming;
        // AgeAlarmEvents decrements before it tests for zero, hence the one added: a lifetime of 2
        // is stored as 3, outlasts two agings and is cleared by the third.
        e.dwUpdatesLeft = lifetime + 1;
        return;
    }
}

void CPostacMgr::ClearAlarmEvents() {
    for (strAlarmEvent& e : m_AlarmEvents) e = strAlarmEvent{};
}

void CPostacMgr::AgeAlarmEvents() {
    for (strAlarmEvent& e : m_AlarmEvents)
        if (e.bUsed && --e.dwUpdatesLeft == 0) e = strAlarmEvent{};
}

// --- Alarm states ---

namespace {

// A one-shot body animation of the alarm behaviour, blended in over 0.2 s.
void PlayAlarmAnim(CPostacMgr& mgr, strPostac* c, const char* name) {
    EEngine::SetAnim(c->pModel, name, false, 0.2, 1.0);
    CopyStr(c->szAnim, sizeof c->szAnim, name);
    // The new animation covers the whole body, so the names of the upper and lower channels no
    // longer hold.
    c->szAnimUp[0] = c->szAnimDn[0] = '\0';
    c->bAnimLoop = 0;
    mgr.SetHeadSilent(c);
}

// The call for guards, once the last animation has ended.
void CallForGuards(CPostacMgr& mgr, strPostac* c) {
    if (AlarmAnimEnded(c)) PlayAlarmAnim(mgr, c, qvplat::Rand() % 2 == 0 ? "wola_ochrone_1" : "wola_ochrone_2");
}

void SayAlarm(CPostacMgr& mgr, strPostac* c, int state, int variants) {
    char label[16];
    // The label is EA, the state and one variant digit: state 1 with 10 variants gives EA10 to
    // EA19. More than 10 variants would add a second digit.
    std::snprintf(label, sizeof label, "EA%d%d", state, qvplat::Rand() % variants);
    mgr.SayLabel(c, label, false, false);
}

} // namespace

// Wanted level and state are cleared together; otherwise the next CheckZizSeeing would see a
// difference and start a new transition.
void CPostacMgr::SetAlarm0(strPostac* c) {
    c->dwActiveAlarm = c->dwAlarmLevel = 0;
    ControlOff(c);
    c->bLookingAround = c->bAlarmMode = 0;
    SayAlarm(*this, c, 0, 5);
}

void CPostacMgr::SetAlarm1(strPostac* c) {
    // An armed-role character on a bezier skips the looking around and goes straight to
    // "estimate". Clearing bAlarmMode takes it out of UpdatePostacZizSeeing.
    if (!c->bCivilian && !c->bSecurity && c->bOnBezier) {
        ControlOff(c);
        SetFaza(c, "estimate");
        c->vAlarmPoint = c->vTargetPoint;
        c->bSeesTarget = c->bAttackToken = c->bAlarmed = 1;
        c->bAlarmMode = 0;
        SayAlarm(*this, c, 4, 5);
        return;
    }
    ControlOn(c);
    const bool even = qvplat::Rand() % 2 == 0;
    if (c->bTargetInFront) {
        PlayAlarmAnim(*this, c, even ? "rozglada_sie_1" : "rozglada_sie_2");
        c->bLookingAround = 1;
    } else {
        PlayAlarmAnim(*this, c, even ? "patrzy_lewo" : "patrzy_prawo");
    }
    c->bOnPath = 0;
    // The timer restarts on entry, so the two seconds before state 3 may follow are counted from
    // here.
    c->fAlarmTimer = 0.0f;
    c->dwActiveAlarm = 1;
    c->bAlarmMode = 1;
    c->vAlarmPoint = postac::HeroPoint();
    SayAlarm(*this, c, 1, 10);
}

void CPostacMgr::UpdateZizSeeingZmienNa3(strPostac* c) {
    ControlOn(c);
    // One stimulus low and one higher above the character's position, both alarming, so that
    // others can react to it. They last two agings.
    for (float height : {64.0f, 128.0f}) {
        const D3DXVECTOR3 at = c->vPos + D3DXVECTOR3(0.0f, height, 0.0f);
        AddAlarmEvent(&at, 212.0f, 512.0f, 1, 2048.0f, 2, 0, 1);
    }
    if (c->bCivilian) PlayAlarmAnim(*this, c, "wola_ochrone");
    c->dwActiveAlarm = 3;
    c->fAlarmTimer = 0.0f;
    c->bLookingAround = c->bAlarmMode = 1;
    c->vAlarmPoint = postac::HeroPoint();
    Dialogue.StopDialogueOfCharacter(c, false);
    // Civilians keep bAlarmMode and control and go on calling; the others get control switched off
    // again and change phase.
    if (c->bCivilian) {
        SayAlarm(*this, c, 3, 5);
        AlertSecurity(c);
        return;
    }
    AlertSecurity(c);
    ControlOff(c);
    c->bSeesTarget = c->bAttackToken = c->bAlarmed = 1;
    c->vAlarmPoint = postac::HeroPoint();
    c->bAlarmMode = 0;
    c->dwAlarmLevel = 3;
    if (AiDebug()) Console.Print2(c->szName, " wolam alarmowe przejscie do estimate");
    SetFaza(c, "estimate");
    SayAlarm(*this, c, 4, 5);
}

// True means that a transition took place, and the caller then skips movement for this frame. A
// phase that ignores the player forces the wanted level to 0, so the character calms down by the
// usual delays.
bool CPostacMgr::CheckZizSeeing(strPostac* c) {
    if (c->pActFaza && c->pActFaza->bIgnorePlayer) c->dwAlarmLevel = 0;
    c->fAlarmTimer += m_fFrameTime;
    if (c->dwAlarmLevel != c->dwActiveAlarm) return UpdateZizSeeingAlarm(c);
    ZizSeeingCallGuards(c);
    return false;
}

namespace {

// A camera has no looking-around state: any wanted level above 0 becomes 3 after one second, and a
// wanted level of 0 takes effect once the timer reaches ten.
bool CameraAlarmChange(CPostacMgr& mgr, strPostac* c) {
    if (c->dwAlarmLevel == 0) {
        if (c->fAlarmTimer < 10.0f) return false;
        c->dwActiveAlarm = c->dwAlarmLevel = 0;
        mgr.ControlOff(c);
        c->bAlarmMode = c->bLookingAround = 0;
        return true;
    }
    if (c->fAlarmTimer < 1.0f) return false;
    c->fAlarmTimer = 0.0f;
    c->dwActiveAlarm = c->dwAlarmLevel = 3;
    c->vAlarmPoint = postac::HeroPoint();
    mgr.AlertSecurity(c);
    return true;
}

} // namespace

bool CPostacMgr::UpdateZizSeeingAlarm(strPostac* c) {
    if (c->bCamera) return CameraAlarmChange(*this, c);
    const DWORD s = c->dwActiveAlarm;
    const float t = c->fAlarmTimer;
    // Running close by turns a suspicion into a full alarm. With a contact distance of 600 this
    // happens within 300 units, and only while level 1 is wanted.
    if (c->dwAlarmLevel == 1 && !Stick.m_bOn && Player.m_bMoving && Player.m_bRunning &&
        c->fDistToHero < 0.5f * c->fContactDistance) {
        c->dwAlarmLevel = 3;
        if (AiDebug()) Console.Print2(c->szName, " wykryl probe przebiegniecia, ustawiam alarm na 3!");
    }
    switch (c->dwAlarmLevel) {
    case 1:
        // A character in state 3 does not drop to looking around at once; until the timer reaches
        // 20 s it repeats the call for guards.
        if (s == 3 && t < kLookAroundHold) {
            CallForGuards(*this, c);
            return false;
        }
        SetAlarm1(c);
        return true;
    case 3:
        // Raised from 1 while state 3 holds already: nothing changes this frame.
        if (s == 3 || (s == 1 && t < kRaiseDelay)) return false;
        UpdateZizSeeingZmienNa3(c);
        return true;
    default:
        // Calming from state 3 runs in steps: nothing below 6 s, calling until 30 s, then a wait
        // for the last animation to end before state 0. From state 1 the calling step is left out.
        if (t < kCalmDelay) return false;
        if (s == 3 && t < kCallingHold) {
            CallForGuards(*this, c);
            return false;
        }
        if (!AlarmAnimEnded(c)) return false;
        SetAlarm0(c);
        return true;
    }
}

void CPostacMgr::ZizSeeingCallGuards(strPostac* c) {
    if (c->bCamera) {
        // Only the state is cleared here. If the wanted level stays above 0, the two differ on the
        // next call and CameraAlarmChange raises the alarm again after a second.
        if (c->dwAlarmLevel > 0 && c->fAlarmTimer > 20.0f) {
            ControlOff(c);
            c->fAlarmTimer = 0.0f;
            c->dwActiveAlarm = 0;
        }
        return;
    }
    if (c->dwAlarmLevel == 1) {
        // Looking around lasts as long as its animation, after which level and state return to 0
        // together.
        if (!AlarmAnimEnded(c)) return;
        c->dwActiveAlarm = c->dwAlarmLevel = 0;
        ControlOff(c);
        c->fAlarmTimer = 0.0f;
    } else if (c->dwAlarmLevel == 3) {
        // While the target stays in sight the alarm is renewed after ten seconds, with fresh
        // stimuli; otherwise the call for guards repeats.
        if (c->bSeesTarget && c->fAlarmTimer > 10.0f) {
            c->fAlarmTimer = 0.0f;
            UpdateZizSeeingZmienNa3(c);
        } else {
            CallForGuards(*this, c);
        }
    }
}

// --- The alarm-mode update ---

namespace {

void AdvanceAlarmModeTimers(strPostac* c, float dt) {
    c->fAnimTimeLeft -= dt;
    c->fFazaTime += dt;
    c->fBurstWait -= dt;
    c->fHeroSeenClock += dt;
    c->fWoundTimer += dt;
    c->fOuchVoiceTimer += dt;
    c->fRageVoiceTimer += dt;
    c->fPathClock += dt;
}

} // namespace

void CPostacMgr::UpdatePostacZizSeeing(strPostac* c) {
    if (!c->pModel || !c->bAlarmMode || !c->pActFaza) return;
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    const D3DXVECTOR3 toCamera = camera - c->vPos;
    c->fDistToCamera = D3DXVec3Length(&toCamera);
    if (c->pTarget) c->fDistToTarget = DistanceToTarget(c);
    if (c->dwActiveAlarm == 0 && c->dwAlarmLevel == 0) {
        c->bAlarmMode = 0;
        return;
    }
    if (c->bDead) {
        UpdateCorpse(c);
        c->bAlarmMode = 0;
        UpdateSkeleton(c, false);
        return;
    }
    AdvanceAlarmModeTimers(c, m_fFrameTime);
    if (c->pVoiceSound) SetHeadSilent(c);
    CheckVision(c, false);
    // Hearing is consulted only when sight has found nothing, so CheckVision has to come first.
    if (!c->bSeesTarget) HearAlarmEvents(c);
    const strFaza* phase = c->pActFaza;
    if (postac::HeroOneActive() && c->bCivilian && !c->bHiding) HideCrouching(c);
    const bool hiding = postac::HeroOneActive() && c->bHiding;
    if (!hiding) {
        if (!c->bOnPath && !phase->bFazaEstimate) ResetStride(c);
        if (phase->bRownajDoPodloza) {
            D3DXVECTOR3 floor = c->vPos;
            c->dwFloorSurface = ProbeFloor(c, &floor);
        }
    }
    // While hiding, CheckZizSeeing is not reached, so the alarm timer stands still. After a
    // transition the pose is still updated, but walking, turning and shooting wait for the next
    // frame.
    if (hiding || CheckZizSeeing(c)) {
        UpdateSkeleton(c, false);
        UpdatePozycjeGanow(c);
        if (c->bLaserOn) UpdateLaserSight(c);
        return;
    }
    if (c->bOnPath && !c->bOnBezier) {
        FollowPath(c);
        UpdateWalkAnimAndSteps(c);
    }
    UpdateRotation(c);
    D3DXVECTOR3 at = c->vPos + D3DXVECTOR3(0.0f, phase->fModY, 0.0f);
    if (c->bPartner) ProbeFloor(c, &at);
    SetPosition(c, &at, &c->rot);
    UpdateSkeleton(c, false);
    // Slow recovery of one point per second below half health: with fHP 100 it works only under
    // 50.
    if (c->pDsc && c->fHealth < 0.5f * c->pDsc->fHP) c->fHealth += m_fFrameTime;
    UpdatePozycjeGanow(c);
    if (c->bLaserOn) UpdateLaserSight(c);
    if ((c->bAttackToken && c->bSeesTarget) || phase->bWymusStrzal) UpdateStrzal(c);
}

// --- Contact ---

bool CPostacMgr::UpdateKontakt(strPostac* c) {
    const strFaza* phase = c->pActFaza;
    if (!phase || c->bDead || phase->OnKontakt.dwCount == 0 || phase->bIgnorePlayer ||
        MainGame.dwLevelFrameCounter <= kContactFrame || g_PlayerState.m_bDead || g_PlayerState.m_bGameOver)
        return false;
    // Without a description the cone is 0, and no angle passes the two strict comparisons; contact
    // is then left to closeness or to a seen event.
    const float cone = c->pDsc ? c->pDsc->fKatKontaktu : 0.0f;
    const float angle = AngleToGoal(c);
    // Inside this distance a seen target counts at any angle. The contact distance caps it, so 100
    // wins over 128.
    const float near = std::min(postac::HeroOneActive() ? 32.0f : 128.0f, c->fContactDistance);
    const bool contact =
        (c->bTargetInFront && angle > -cone && angle < cone && c->fDistToTarget < c->fContactDistance &&
         c->bSeesTarget) ||
        (c->bSeesTarget && c->fDistToTarget < near) || SeeAlarmEvents(c, false);
    if (!contact) return false;
    if (c->bOnPath) ResetPath(c);
    c->bOnKontakt = 1;
    // The modulo relies on the test for an empty list at the top.
    SetFaza(c, phase->OnKontakt.szFaza[DWORD(qvplat::Rand()) % phase->OnKontakt.dwCount]);
    return true;
}

// --- Helpers ---

bool CPostacMgr::IsBackToPlayer(const strPostac* c) const {
    D3DXVECTOR3 toHero = postac::HeroPoint() - c->vPos;
    toHero.y = 0.0f;
    const float distance = D3DXVec3Length(&toHero);
    if (distance < 320.0f) return false;
    D3DXVECTOR3 facing = c->rot.vForward;
    facing.y = 0.0f;
    const float length = D3DXVec3Length(&facing);
    facing /= length > 0.0f ? length : 1.0f;
    return D3DXVec3Dot(&facing, &toHero) / distance > 0.2f;
}

bool CPostacMgr::IsPointBehindEyes(const strPostac* c, const D3DXVECTOR3* point) const {
    const D3DXVECTOR3 toEye = *point - c->vEyePos;
    const D3DXVECTOR3 toAhead = *point - (c->vEyePos + c->vEyeDir * 10.0f);
    // The dividing plane lies halfway to the point ahead, not at the eye: with a unit eye
    // direction, a point 3 units in front is 3 from the eye and 7 from the other, and still counts
    // as behind.
    return D3DXVec3Length(&toEye) < D3DXVec3Length(&toAhead);
}

float CPostacMgr::DistanceToTarget(const strPostac* c) const {
    if (!c) return 0.0f;
    // A huge distance makes range tests fail for a character without a target. With one, the
    // distance runs to vAlarmPoint, not to the target object.
    if (!c->pTarget) return 1e11f;
    const D3DXVECTOR3 d = c->vAlarmPoint - c->vPos;
    return D3DXVec3Length(&d);
}

float CPostacMgr::AngleToGoal(const strPostac* c) const {
    if (!c->pTarget) return D3DX_PI;
    D3DXVECTOR3 toGoal = c->vAlarmPoint - c->vPos, eye = c->vEyeDir;
    D3DXVec3Normalize(&toGoal, &toGoal);
    D3DXVec3Normalize(&eye, &eye);
    return AngleBetweenHorizontal(toGoal, eye);
}

float AngleBetweenHorizontal(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    float lengths = std::sqrt(a.x * a.x + a.z * a.z) * std::sqrt(b.x * b.x + b.z * b.z);
    if (std::fabs(lengths) < 1e-5f) lengths = 1e-5f;
    // The arcsine covers only -90 to 90 degrees, so a direction 170 degrees off reads as 10;
    // callers need a separate front test, as UpdateKontakt has. From +z to +x the result is
    // positive. The clamp absorbs rounding that would push the sine past 1.
    const float sine = std::clamp((a.z * b.x - a.x * b.z) / lengths, -1.0f, 1.0f);
    const float angle = std::asin(sine);
    return angle > -D3DX_PI && angle < D3DX_PI ? angle : 0.0f;
}
