// Stick (cover) mode of the characters: choosing a cover marker of the path graph, taking
// cover at it, the stance machine that peeks, fires aimed or blind around a side or over
// the top, searches and throws grenades, and the rules that make a character leave.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/Stick.h"

using namespace postac;

namespace {

// Stances of dwStickState.
enum : DWORD {
    // StickUpdateAiming answers this stance with the idle, so setting it restarts the machine
    // after entering cover or after a wound.
    kStanceNone = 0,
    kStanceIdle = 1,
    kStanceIntoBlind = 2,
    kStanceIntoAimed = 3,
    // PostacShoot.cpp tests 4, 5 and 10 as plain numbers, so the values of the firing stances must
    // not move.
    kStanceBlind = 4,
    kStanceAimed = 5,
    kStancePause = 6,
    kStanceIntoBlindTop = 7,
    kStanceIntoAimedTop = 8,
    kStanceTop = 10,
    kStanceSearch = 11, // 12 where over-the-top shots are allowed
    kStanceThrow = 13,
};

constexpr float kMarkerReach = 2000.0f;    // markers farther from the character are not chosen
constexpr float kMarkerBehindStep = 10.0f; // the point behind a marker of the behind test
constexpr float kMarkerFacingDot = 0.5f;   // a marker faces the alarm point within 60 degrees
constexpr float kNoMarkerDistance = 1000000.0f;
constexpr float kRetryMarkerDistance = 999999.0f;
constexpr float kFlankDot = 0.6f;   // the hero further round than this flanks the cover
constexpr float kHoldSlack = 1.25f; // times the hold radius before the marker is left
constexpr float kCameraTooNear = 128.0f;
constexpr float kRetreatCamera = 640.0f;
constexpr float kAdvanceCamera = 1640.0f;
constexpr float kSeenLimitAdvance = 10.0f; // seconds unseen in the idle before leaving
constexpr float kSeenLimitRetreat = 30.0f;
constexpr float kSeenLimitNeutral = 15.0f;
constexpr float kBoredUnseen = 4.0f;
constexpr float kBoredInCover = 8.0f;
constexpr float kWoundLongest = 4.0f;
constexpr float kFireDot = 0.7f; // the weapon points at the aim point
constexpr float kFireAlways = 128.0f;
constexpr float kGrenadeInterval = 20.0f;
constexpr float kGrenadeNearest = 240.0f;
constexpr float kGrenadeFarthest = 3000.0f;
constexpr float kGrenadeEyeToCamera = 128.0f;
constexpr float kStickAnimBlend = 0.2f;
constexpr float kStickSideStep = 4.0f; // the side test's point along the side axis
constexpr float kNarrowMarker = 26.0f; // a hold radius up to this leans to the hero's side

// The grenade throw: the grenade is taken and let go at these seconds of the animation,
// by side (left, straight, right).
constexpr float kThrowTake[3] = {0.343f, 0.232f, 0.36f};
// Indexed by iThrowSide + 1, like the animation names, so the order left, straight, right must
// match in all three tables.
constexpr float kThrowRelease[3] = {3.08f, 2.9f, 3.18f};
const char* const kThrowAnims[3] = {"rzut_granat_lewa", "rzut_granat_prosto", "rzut_granat_prawa"};
const char* const kGrenadeSocket = "granat";
constexpr DWORD kGrenadeFlag3 = 0x1000;
constexpr float kGrenadeMass = 3.0f;
constexpr float kGrenadeFuse = 3.5f;
constexpr float kGrenadeLead = 32.0f;
constexpr float kGrenadeLift = 0.2f;
constexpr float kGrenadeSpeedPerUnit = 2.4f;
constexpr float kGrenadeSpeedMin = 1800.0f;
constexpr float kGrenadeSpeedMax = 5000.0f;

bool UsableMarker(HOBJECT m) {
    return m && m->bUsed && (m->dwFlags & FLAGS_STICK_MARKER) && !m->bStickMarkerOff;
}

// The point lies behind the marker: nearer to a point behind it than to the marker.
bool BehindMarker(HOBJECT marker, const D3DXVECTOR3& point) {
    // The border is the plane halfway between the two points, so a point must lie more than 5
    // units behind the marker. One 4 units back is 4 from the marker and 6 from the other point,
    // so not behind; one 6 units back is behind.
    const D3DXVECTOR3 behind = marker->vPos - marker->Rotation.vForward * kMarkerBehindStep;
    return postac::PointDistance(point, marker->vPos) > postac::PointDistance(point, behind);
}

// The horizontal direction from `from` to `to` against the marker's horizontal forward axis.
float FacingDot(HOBJECT marker, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    const D3DXVECTOR3 toPoint = HorizontalUnit(to - from),
                      forward = HorizontalUnit(marker->Rotation.vForward);
    return D3DXVec3Dot(&toPoint, &forward);
}

// Not the opposite of HoldsFire: the idle and the search are in neither set, and there
// StickUpdatePostac fires only if HasShotReason holds.
bool FiringStance(DWORD stance) {
    return stance == kStanceBlind || stance == kStanceAimed || stance == kStanceTop;
}

// Stances in which the character does not fire: going into a stance, pausing, throwing.
bool HoldsFire(DWORD stance) {
    return stance == kStanceIntoBlind || stance == kStanceIntoAimed || stance == kStancePause ||
           stance == kStanceIntoBlindTop || stance == kStanceIntoAimedTop || stance == kStanceThrow;
}

// A side animation: "dol_" kneeling or "rog_" at the corner, "_l_" or "_p_", then the base.
void SideAnimName(const strPostac& c, const char* base, char* out, size_t size) {
    // Kneeling on the left with base strzela_cel gives dol_l_strzela_cel; not kneeling, on the
    // right, gives rog_p_strzela_cel.
    std::snprintf(out, size, "%s_%s_%s", c.bKneel ? "dol" : "rog", c.bLeftSide ? "l" : "p", base);
}

} // namespace

// --- Choosing a marker ---

bool CPostacMgr::FindBestStickMarker(strPostac* c, const strPath* path, int mode, HOBJECT best[3],
                                     float dist[3], HOBJECT excluded) {
    // Fills the three slots with the nearest fitting markers, in no order. The caller must set
    // dist to large values first. A positive mode takes markers no farther from the alarm point
    // than the character is, a negative one takes none nearer, and zero takes both.
    bool found = false;
    const float characterToHero = postac::PointDistance(c->vPos, c->vAlarmPoint);
    const DWORD count = std::min(path->dwNumPathSM, MAX_PATH_STICK_MARKERS);
    for (DWORD i = 0; i < count; ++i) {
        const HOBJECT m = path->StickMarkers[i].hObject;
        // The marker left last is skipped, so the character does not go straight back to it.
        if (!UsableMarker(m) || m == excluded || m == c->pPrevStickMarker) continue;
        const float d = postac::PointDistance(c->vPos, m->vPos);
        if (d > kMarkerReach || BehindMarker(m, c->vTargetPoint)) continue;
        if (FacingDot(m, m->vPos, c->vAlarmPoint) < kMarkerFacingDot) continue;
        const float markerToHero = postac::PointDistance(m->vPos, c->vAlarmPoint);
        if ((mode > 0 && markerToHero > characterToHero) || (mode < 0 && markerToHero < characterToHero))
            continue;
        // A new marker replaces the farthest of the three. With 300, 900 and 500 held, one at 400
        // takes the place of 900.
        const int largest = int(std::max_element(dist, dist + 3) - dist);
        if (d >= dist[largest]) continue;
        // This test goes through the characters, so it comes after the cheaper ones. A marker
        // counts as held only when another character is in stick mode at it, not while one is on
        // the way.
        const bool held =
            std::any_of(std::begin(m_Postacie), std::end(m_Postacie), [&](const strPostac& other) {
                return &other != c && other.bUsed && !other.bGhost && other.bStickMode &&
                       other.pStickMarker == m;
            });
        if (held) continue;
        best[largest] = m;
        dist[largest] = d;
        found = true;
    }
    return found;
}

// The flag is cleared first because LeaveStickMode reads it after this call to learn whether a new
// marker was chosen.
void CPostacMgr::ChooseStickMarker(strPostac* c, HOBJECT excluded) {
    c->bGoingToStickMarker = 0;
    const strPath* path = c->pPathGraph;
    if (!path || path->dwNumPathSM == 0) return;
    HOBJECT best[3] = {};
    float dist[3] = {kNoMarkerDistance, kNoMarkerDistance, kNoMarkerDistance};
    bool found =
        c->iAggressionMode != 0 && FindBestStickMarker(c, path, c->iAggressionMode, best, dist, excluded);
    if (!found) {
        std::fill(dist, dist + 3, c->iAggressionMode != 0 ? kRetryMarkerDistance : kNoMarkerDistance);
        FindBestStickMarker(c, path, 0, best, dist, excluded);
    }
    // The random start varies the choice among the three, and the walk round skips empty slots:
    // with slot 0 alone filled and pick 1, slots 1, 2 and 0 are looked at.
    const int pick = qvplat::Rand() % 3;
    for (int k = 0; k < 3; ++k)
        if (HOBJECT marker = best[(pick + k) % 3]) {
            EstimateDoStickMarker(c, marker);
            return;
        }
}

// --- Entering and leaving ---

void CPostacMgr::EnterStickMode(strPostac* c) {
    c->bGoingToStickMarker = 0;
    // Standing needs both iMoveAnim 0 and bStickMozeStac; in all other cases the character kneels.
    c->bKneel = c->iMoveAnim == 0 && c->bStickMozeStac ? 0 : 1;
    c->fStickClock = 0.0f;
    c->dwStickState = kStanceNone;
    c->dwBlockedShots = 0;
    if (c->pStickMarker) c->vLookDir = c->pStickMarker->Rotation.vForward;
    // ShouldLeaveStickMarker tests this point against the marker, so a stale one could end the
    // cover at the next update.
    c->vAlarmPoint = HeroPoint();
    c->szUpperPose[0] = c->szLastBodyAnim[0] = c->szLastDnAnim[0] = c->szLastUpAnim[0] = '\0';
    SetFaza(c, "_Stick");
    c->bStickMode = 1;
    c->bOnPath = 0;
}

void CPostacMgr::ClearStickMode(strPostac* c) {
    DropUnthrownGrenade(c);
    c->iMoveAnim = c->dwRunAnimMode = -1;
    c->fStickTime = 0.0f;
    c->pPrevStickMarker = c->pStickMarker;
    c->pStickMarker = nullptr;
    c->bStickMode = 0;
    c->dwBlockedShots = 0;
    c->bStopped = 1;
    c->bGoingToStickMarker = 0;
    ResetPath(c);
}

// Standing up goes straight to bot_stoi and seeks no marker, as when flanked or reloading.
// Otherwise another marker is tried first, unless a run order is active, and bot_kluczy follows
// when none is found.
void CPostacMgr::LeaveStickMode(strPostac* c, bool standUp) {
    ClearStickMode(c);
    if (!standUp && !RunOrderActive(*c)) {
        ChooseStickMarker(c, c->pPrevStickMarker);
        if (c->bGoingToStickMarker) return;
    }
    if (standUp) c->bKneel = 0;
    SetFaza(c, standUp ? "bot_stoi" : "bot_kluczy");
}

// The first reason that holds decides. flanked is set for one reason alone, the hero too far round
// the side, and makes the caller stand the character up instead of sending it to another marker.
bool CPostacMgr::ShouldLeaveStickMarker(strPostac* c, bool* flanked) {
    *flanked = false;
    const HOBJECT marker = c->pStickMarker;
    if (!marker || BehindMarker(marker, c->vAlarmPoint)) return true;
    // 0.6 is the cosine of about 53 degrees. A hero 45 degrees off the marker's forward axis gives
    // 0.71 and the character stays; at 60 degrees the value is 0.5 and the cover is flanked.
    if (FacingDot(marker, c->vPos, HeroPoint()) < kFlankDot) {
        *flanked = true;
        return true;
    }
    if (postac::PointDistance(c->vPos, c->vStickAnchor) > kHoldSlack * c->fStickRadius) return true;
    const float camera = postac::PointDistance(c->vPos, CameraPosition());
    if (camera < kCameraTooNear) return true;
    const float unseenLimit = c->iAggressionMode > 0   ? kSeenLimitAdvance
                              : c->iAggressionMode < 0 ? kSeenLimitRetreat
                                                       : kSeenLimitNeutral;
    // Tested in the idle alone, so a peek, a search or a throw is not cut off by this clock.
    if (c->fHeroSeenClock > unseenLimit && c->dwStickState == kStanceIdle) return true;
    if (c->dwBlockedShots > 20 && c->fStickClock > 5.0f) return true;
    // In this rule and the next the clock keeps a character that has just arrived from leaving at
    // once. A retreating one leaves when the camera comes within 640 units, an advancing one when
    // it is beyond 1640.
    if (c->iAggressionMode < 0 && c->fStickClock > 3.0f && camera < kRetreatCamera) return true;
    return c->iAggressionMode > 0 && c->fStickClock > 5.0f && camera > kAdvanceCamera;
}

// --- The update ---

void CPostacMgr::StickUpdatePostac(strPostac* c) {
    // Distances and clocks come first, since the rules for leaving, the stances and the firing
    // below read them. A suspended or wounded character returns before the stance machine runs.
    MeasureDistances(*c);
    if (!c->pDsc || c->bGhost || !c->pActFaza) return;
    const bool trace = DebugAbove(3);
    if (trace) Console.Print2("StickUpdatePostac ", c->szName);
    if (trace && c->bPartnerRunning) Console.Print("Partner running");
    AdvanceClocks(*c, m_fFrameTime);
    c->fStickClock += m_fFrameTime;
    UpdateRecoil(c);
    CheckVision(c, false);
    if (!c->bSeesTarget) HearAlarmEvents(c);
    if (!c->bOnPath && !c->pActFaza->bFazaEstimate) c->fLastStep = 0.0f;
    if (c->bSuspended) {
        WakeFromSuspended(c);
        UpdateSkeleton(c, false);
        if (trace) Console.Print("wychodze, bo suspended");
        UpdatePozycjeGanow(c);
        if (c->bLaserOn) UpdateLaserSight(c);
        return;
    }
    // While the wound animation plays, for 4 seconds at most, the stances stand still. The
    // stance's own animation is not resumed, so afterwards the machine starts again from the idle.
    if (c->bWoundPlaying) {
        DropUnthrownGrenade(c);
        if (!IsAnimationFinished(c) && c->fWoundTimer < kWoundLongest) {
            UpdateSkeleton(c, false);
            UpdatePozycjeGanow(c);
            return;
        }
        c->bWoundPlaying = 0;
        c->dwStickState = kStanceNone;
    }
    bool flanked = false;
    if (ShouldLeaveStickMarker(c, &flanked)) {
        LeaveStickMode(c, flanked);
        return;
    }
    StickUpdateAiming(c);
    // Asked again because StickUpdateAiming can leave cover by itself.
    if (c->bStickMode) {
        if (PhaseShoots(*c)) UpdateAttackToken(c);
        UpdateStickSide(c);
        UpdateAimSway(c);
        if (trace) {
            Console.Print("przed oddechem");
            Console.Print("przed kontaktem");
            Console.Print("przed obrotem");
        }
        PlaceBody(c);
        UpdateSkeleton(c, false);
    }
    // Below half of fHP health grows by one point a second: with fHP 100 it comes back to about 50
    // and no further.
    if (!c->bDead && c->fHealth < c->pDsc->fHP * 0.5f) c->fHealth += m_fFrameTime;
    if (trace) Console.Print("przed ganami");
    UpdatePozycjeGanow(c);
    if (c->bLaserOn) UpdateLaserSight(c);
    if (trace) Console.Print("przed strzalem");
    const D3DXVECTOR3 toAim = UnitOrSelf(c->vAimPoint - c->vWeaponPos);
    // 0.7 allows about 45 degrees between the weapon and the aim point. Within 128 units of the
    // target neither this angle nor HoldsFire is asked.
    const bool pointed =
        D3DXVec3Dot(&toAim, &c->rWeaponRot.vForward) >= kFireDot && !HoldsFire(c->dwStickState);
    if (c->pActFaza && (pointed || c->fDistToTarget < kFireAlways) && PhaseShoots(*c) &&
        (HasShotReason(*c) || (c->bStickMode && FiringStance(c->dwStickState))))
        UpdateStrzal(c);
    if (CountTowardsSuspension(c, true)) {
        StartSuspended(c);
        if (trace) Console.Print("wychodze, bo StartSuspended");
        return;
    }
    if (trace) Console.Print2("wychodze, z StickUpdatePostac ", c->szName);
}

void CPostacMgr::UpdateStickSide(strPostac* c) {
    if (!c->bStickMode || !c->pStickMarker) return;
    const D3DXVECTOR3 marker = c->pStickMarker->vPos;
    // A step of 4 units along vStickSide tells the side of the target: if it brings the point
    // nearer, b is below a and the target is on the right. With the target 100 units along that
    // axis a is 100 and b is 96.
    const float a = postac::PointDistance(c->vTargetPoint, marker);
    const float b = postac::PointDistance(c->vTargetPoint, marker + c->vStickSide * kStickSideStep);
    c->bStickGraczZeZlejStrony = 0;
    // At a narrow marker the character changes to the target's side at each update. At a wider one
    // it keeps its side, and the flag records that the target is on the other, which
    // ChooseNextAction answers by shooting over the top when bStickMozeStac is not set.
    if (c->fStickRadius <= kNarrowMarker)
        c->bLeftSide = BYTE(a <= b);
    else
        c->bStickGraczZeZlejStrony = BYTE((a > b && c->bLeftSide) || (a < b && !c->bLeftSide));
}

// --- The stance machine ---

namespace {

// Over the top: aimed when the dice allow and the character does not retreat, else blind.
void ChooseOverTop(CPostacMgr& mgr, strPostac* c) {
    const bool aimed = qvplat::Rand() % 3 == 0 && c->iAggressionMode >= 0;
    mgr.StickSetAnimation(c, aimed ? "dol_do_strzela_cel_gora" : "dol_do_strzela_niecel_gora", false,
                          kStickAnimBlend, true, false);
    c->dwStickState = aimed ? kStanceIntoAimedTop : kStanceIntoBlindTop;
}

void StartSideAnim(CPostacMgr& mgr, strPostac* c, const char* base, bool loop, DWORD stance) {
    char name[MAX_POSTAC_NAME];
    SideAnimName(*c, base, name, sizeof name);
    mgr.StickSetAnimation(c, name, loop, kStickAnimBlend, true, false);
    c->dwStickState = stance;
}

// In stance 1 or 10: over the top, a grenade, a peek with aimed or blind fire, or a wait.
void ChooseNextAction(CPostacMgr& mgr, strPostac* c) {
    if ((c->bStickGraczZeZlejStrony && !c->bStickMozeStac) || c->bForceOverTop) {
        ChooseOverTop(mgr, c);
    } else if (mgr.StickCanThrowGrenade(c)) {
        // Returns without a new timer. A started throw ends with its animation; if it did not
        // start, the next update chooses again and the reset grenade timer keeps a second try
        // away.
        mgr.StickThrowGrenadeAnim(c);
        return;
    } else {
        // Of 12 faces, 0 and 1 aim, 6 to 10 go over the top, 11 waits and the rest fire blind; a
        // face whose condition fails also fires blind, such as 1 while retreating. After more than
        // 5 blocked shots there are 10 faces, so the wait drops out.
        const int r = c->dwBlockedShots > 5 ? qvplat::Rand() % 10 : qvplat::Rand() % 12;
        if (r < 2 && c->iAggressionMode >= 0) {
            StartSideAnim(mgr, c, "do_strzela_cel", false, kStanceIntoAimed);
        } else if (r >= 6 && r < 11 && c->bStickMozeStac && c->bKneel) {
            ChooseOverTop(mgr, c);
        } else if (r >= 11) {
            c->fStanceTimer = RandomFloat(1.3f) + 1.3f;
            return;
        } else {
            StartSideAnim(mgr, c, "do_strzela_niecel", false, kStanceIntoBlind);
        }
    }
    c->fStanceTimer = 0.1f;
}

} // namespace

void CPostacMgr::StickUpdateAiming(strPostac* c) {
    const DWORD stance = c->dwStickState;
    if (stance == kStanceNone) return StickIdleAnim(c);
    // A search breaks off as soon as the target is seen and goes straight to aimed fire, with no
    // transition.
    if (stance == kStanceSearch || stance == kStanceSearch + 1) {
        if (c->bSeesTarget) {
            StartSideAnim(*this, c, "strzela_cel", true, kStanceAimed);
            c->fStanceTimer = RandomFloat(1.0f) + 0.8f;
        } else if (IsAnimationFinished(c)) {
            StickIdleAnim(c);
        }
        return;
    }
    if (stance == kStanceThrow) {
        if (!IsAnimationFinished(c)) {
            StickThrowGrenade(c);
            return;
        }
        DropUnthrownGrenade(c); // a throw animation shorter than its release
        StickIdleAnim(c);
        return;
    }
    const bool bored = c->fHeroSeenClock > kBoredUnseen && c->fStickClock > kBoredInCover;
    c->fStanceTimer -= m_fFrameTime;
    if (c->fStanceTimer > 0.0f) return;
    if (bored) {
        // In the idle one roll in five merely waits. With bStickMozeStac unset, 3 and 4 pick the
        // two czujny_nuda animations; otherwise the search on the character's side plays.
        const int r = qvplat::Rand() % 5;
        if (r == 0 && stance == kStanceIdle) {
            c->fStanceTimer = RandomFloat(0.5f) + 0.9f;
            return;
        }
        const char* search = !c->bStickMozeStac && r >= 3 ? (r == 3 ? "czujny_nuda2" : "czujny_nuda3")
                             : c->bLeftSide               ? "rog_l_gora_szuka"
                                                          : "rog_p_gora_szuka";
        StickSetAnimation(c, search, false, 0.4f, true, false);
        c->dwStickState = kStanceSearch + (c->bStickMozeStac ? 1 : 0);
        return;
    }
    const bool transition = stance == kStanceIntoBlind || stance == kStanceIntoAimed ||
                            stance == kStanceIntoBlindTop || stance == kStanceIntoAimedTop;
    if (transition) {
        if (!IsAnimationFinished(c)) return;
        // A pause left from the last burst is dropped so fire can begin with the new stance.
        if (c->fBurstWait > 0.0f) c->fBurstWait = 0.0f;
    }
    if ((qvplat::Rand() & 63) == 3 && stance == kStanceIdle && c->fStickClock > 10.0f)
        LeaveStickMode(c, false);
    const bool sees = c->bSeesTarget;
    switch (stance) {
    case kStancePause:
        c->dwStickState = kStanceIdle;
        c->fStanceTimer = RandomFloat(1.0f) + 0.9f;
        return;
    case kStanceBlind:
    case kStanceAimed:
        return StickIdleAnim(c);
    case kStanceIntoAimed:
    case kStanceIntoAimedTop:
        if (stance == kStanceIntoAimed) {
            StartSideAnim(*this, c, "strzela_cel", false, kStanceAimed);
        } else {
            StickSetAnimation(c, "dol_strzela_cel_gora", false, kStickAnimBlend, true, false);
            c->dwStickState = kStanceTop;
        }
        c->fStanceTimer = sees ? RandomFloat(1.0f) + 0.8f : RandomFloat(0.8f) + 0.8f;
        return;
    case kStanceIntoBlindTop:
        StickSetAnimation(c, "dol_strzela_niecel_gora", false, kStickAnimBlend, true, false);
        c->dwStickState = kStanceTop;
        c->fStanceTimer = sees ? RandomFloat(1.0f) + 1.2f : RandomFloat(1.6f) + 1.2f;
        return;
    case kStanceIntoBlind:
        StartSideAnim(*this, c, "strzela_niecel", false, kStanceBlind);
        c->fStanceTimer = sees ? RandomFloat(1.0f) + 1.2f : RandomFloat(0.8f) + 1.0f;
        return;
    default:
        ChooseNextAction(*this, c);
    }
}

bool CPostacMgr::StickSetAnimation(strPostac* c, const char* name, bool loop, float blend,
                                   bool weaponVariants, bool upperPose) {
    // The weapon's variant is sought when it is asked for and a weapon is there. If the body lacks
    // the animation, the current one goes on and false is returned, which StickThrowGrenadeAnim
    // relies on.
    const char* anim = c->pWeapon && weaponVariants ? FindAnimation(c, name) : name;
    if (!BodyHas(c, anim)) {
        char text[2 * MAX_POSTAC_NAME + 64];
        std::snprintf(text, sizeof text, "Stick trying to set non existing animation %s for %s", name,
                      c->szName);
        Console.Print(text);
        return false;
    }
    EEngine::SetAnim(c->pModel, anim, loop, blend, 1.0);
    CopyStr(c->szAnim, sizeof c->szAnim, anim);
    c->bAnimLoop = BYTE(loop);
    if (upperPose) {
        const char* up = FindAnimation(c, "gora_bron_oko");
        EEngine::SetAnimChannel1(c->pModel, up, true, kStickAnimBlend);
        CopyStr(c->szAnimUp, sizeof c->szAnimUp, up);
    }
    SetHeadAnimation(c);
    return true;
}

void CPostacMgr::StickIdleAnim(strPostac* c) {
    StickSetAnimation(c, c->bKneel ? "dol_kleczy" : "stoi", true, kStickAnimBlend, true, true);
    c->dwStickState = kStanceIdle;
    c->fStanceTimer = RandomFloat(1.0f) + 0.8f;
}

// --- Grenades ---

bool CPostacMgr::StickCanThrowGrenade(strPostac* c) {
    const strPostacDsc* d = c->pDsc;
    if (!c->bStickMode || !c->bCanThrowGrenade || c->fHeroSeenClock > kBoredUnseen) return false;
    if (c->fGrenadeTimer < kGrenadeInterval || c->bDrawingShortWeapon || c->bWoundPlaying) return false;
    if (!d || d->bCivilian || d->bHero0 || d->bHero1) return false;
    if (c->fDistToTarget < kGrenadeNearest || c->fDistToTarget > kGrenadeFarthest) return false;
    if (std::fabs(c->vEyePos.y - CameraPosition().y) > kGrenadeEyeToCamera) return false;
    // A yes also fixes the side of the throw, which StickThrowGrenadeAnim reads, so this test must
    // be passed first.
    c->iThrowSide = !c->bStickMozeStac ? 0 : c->bLeftSide ? -1 : 1;
    return true;
}

void CPostacMgr::StickThrowGrenadeAnim(strPostac* c) {
    DropUnthrownGrenade(c); // a throw left unfinished outside the stance machine
    // Without its animation the throw would never end: the character only waits its turn.
    const bool started = StickSetAnimation(c, kThrowAnims[std::clamp(c->iThrowSide, -1, 1) + 1], false,
                                           kStickAnimBlend, true, false);
    // Reset even when the animation is missing, so the next try has to wait the full 20 seconds.
    c->fGrenadeTimer = 0.0f;
    c->iThrowStage = 0;
    c->fThrowClock = 0.0f;
    if (started) c->dwStickState = kStanceThrow;
}

namespace {

void ShowHeldWeapon(strPostac* c, bool show) {
    if (c->pWeapon && c->pWeapon->hDropObject)
        EEngine::SetObjectFlags(c->pWeapon->hDropObject, show ? OBJECT_FLAG_SHOWN : 0, OBJECT_FLAG_SHOWN);
}

} // namespace

void CPostacMgr::StickThrowGrenade(strPostac* c) {
    const int side = std::clamp(c->iThrowSide, -1, 1) + 1;
    // Stage 0 waits for the moment of taking, stage 1 holds the grenade in pProp, stage 2 is
    // finished. To the left, the grenade is taken at 0.343 seconds and let go at 3.08.
    if (c->iThrowStage == 0) {
        if (c->fThrowClock < kThrowTake[side]) return;
        c->pProp = CBronie::AddThrownGrenade(c->vWeaponPos);
        ShowHeldWeapon(c, false);
        c->iThrowStage = 1;
    }
    if (c->iThrowStage != 1) return;
    HOBJECT grenade = c->pProp;
    if (!grenade) {
        c->iThrowStage = 2;
        return;
    }
    D3DXVECTOR3 hand = grenade->vPos;
    if (EEngine::GetSocketVector(c->pModel, kGrenadeSocket, &hand, nullptr))
        EEngine::SetObjectPosition(grenade, &hand, false);
    else
        Console.Print("Failed to read socket granat");
    if (c->fThrowClock < kThrowRelease[side]) return;
    ShowHeldWeapon(c, true);
    D3DXVECTOR3 target;
    GrenadeTarget(c, &target);
    D3DXVECTOR3 direction = HorizontalUnit(target - hand);
    direction.y = kGrenadeLift;
    const D3DXVECTOR3 at = hand + direction * kGrenadeLead;
    EEngine::SetObjectPosition(grenade, &at, false);
    // Speed grows with distance inside its limits: 1000 units give 2400, 500 would give 1200 and
    // are raised to 1800, 3000 would give 7200 and are cut to 5000.
    const float speed = std::clamp(kGrenadeSpeedPerUnit * postac::PointDistance(target, hand),
                                   kGrenadeSpeedMin, kGrenadeSpeedMax);
    CBronie::LaunchGrenade(grenade, kGrenadeMass, at, direction * speed, kGrenadeFuse);
    EEngine::SetObjectFlag3(grenade, kGrenadeFlag3, ~0u);
    EngineObject.ForceViewRefresh();
    // From here the grenade is no longer the character's, so a later DropUnthrownGrenade cannot
    // delete it in flight.
    c->pProp = nullptr;
    c->iThrowStage = 2;
}

// Acts in stage 1 alone, so callers may use it at any time and repeatedly. It deletes the grenade
// in the hand and shows the weapon that StickThrowGrenade hid.
void CPostacMgr::DropUnthrownGrenade(strPostac* c) {
    if (c->iThrowStage != 1) return;
    if (c->pProp) Engine.DeleteObject(c->pProp);
    c->pProp = nullptr;
    ShowHeldWeapon(c, true);
    c->iThrowStage = 2;
}

void CPostacMgr::GrenadeTarget(const strPostac* c, D3DXVECTOR3* out) const {
    *out = c->bBoss1 || c->bBoss2 ? c->vTargetPoint : c->vAlarmPoint;
    // Without a hero in cover, or with him unseen for over 4 seconds, the point chosen above
    // stands; otherwise an end of his cover replaces it, for bosses too.
    if (!Stick.m_bOn || !Stick.m_hBody || c->fHeroSeenClock > kBoredUnseen) return;
    // The exposed end of the hero's cover: the side he leans out at, else the end his
    // cover body stands nearer to.
    const DWORD state = Stick.m_dwState;
    const bool leansLeft = Stick.m_bLookLeft || state == STICK_AIM_LEFT || state == STICK_STEP_OUT_LEFT;
    const bool leansRight = Stick.m_bLookRight || state == STICK_AIM_RIGHT || state == STICK_STEP_OUT_RIGHT;
    const D3DXVECTOR3 body = Stick.m_hBody->vPos;
    // If he leans to exactly one side, that side decides. With both or neither, distance does: a
    // body 30 units from the left end and 70 from the right gives left.
    const bool left = leansLeft != leansRight
                          ? leansLeft
                          : postac::PointDistance(body, Stick.m_vLeftEnd) < postac::PointDistance(body, Stick.m_vRightEnd);
    *out = left ? Stick.m_vLeftEnd : Stick.m_vRightEnd;
}
