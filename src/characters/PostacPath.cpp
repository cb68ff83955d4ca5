// Path following of characters: walking the path points with the break-offs that end a
// walk, turning the body towards its wanted facing, aiming the upper body, snapping to
// the floor, opening doors on the way, and writing position and orientation to the
// body; with the reset and teleport operations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/Player.h"
#include "render/Renderer.h"
#include "render/TextureRecord.h"

namespace {

constexpr float kMaxFrameToMove = 0.5f;  // a longer frame moves nobody
constexpr float kMaxPathSpeed = 320.0f;  // units per second
constexpr float kMaxCarry = 24.0f;       // overshoot carried past a passed point
constexpr float kDoorLookHeight = 64.0f;
// Counted in path points: with the walker at point 1 of a five-point path the look reaches point
// 4, the last one.
constexpr int kDoorLookAhead = 3; // points
constexpr float kFloorProbeAbove = 64.0f, kFloorProbeBelow = 1024.0f;
// Compared with what SetPosition last wrote. The direction limit is the length of the difference
// of two unit vectors, so 0.03 is about 1.7 degrees.
constexpr float kPositionEpsilon = 0.05f, kDirectionEpsilon = 0.03f;
constexpr DWORD kMaxTextureId = 1024;

float CameraDistanceOf(const strPostac* character) {
    const D3DXVECTOR3 offset = character->vPos - CameraPosition();
    return D3DXVec3Length(&offset);
}

void PathDebug(int level, const strPostac* character, const char* text) {
    if (postac::DebugAbove(level)) Console.Print2(character->szName, text);
}

// Signed horizontal angle from the forward axis to the direction, radians, over the
// whole turn: an arcsine would fold an aim point behind the gun back towards the front.
float SignedHorizontalAngle(const D3DXVECTOR3& forward, const D3DXVECTOR3& direction) {
    // The first argument is the sine part and the second the cosine part. A forward of +z and a
    // direction of +x give atan2(1, 0), a quarter turn, so positive angles turn from +z towards
    // +x. Height is dropped from both vectors first.
    const D3DXVECTOR3 f = HorizontalUnit(forward), d = HorizontalUnit(direction);
    return std::atan2(f.z * d.x - f.x * d.z, f.x * d.x + f.z * d.z);
}

} // namespace

// Puts the character at the start of an already filled vPathPoint array and prepares the first leg
// for FollowPath. When a place or the phase is missing it returns with bOnPath untouched, so a
// caller that wants to test bOnPath afterwards has to clear it first, as PartnerFollows does.
void CPostacMgr::StartPath(strPostac* character, bool botCheck) {
    strPostac& c = *character;
    if (!c.pActPlace || !c.pTargetPlace || !c.pActFaza) return;
    // A path is walked from its first point to its second: fewer points give no walk,
    // while a run order's straight walk has points but no nodes.
    if (c.dwPathPoints < 2) {
        c.bOnPath = 0;
        return;
    }
    c.vPos = c.vPathPoint[0];
    const D3DXVECTOR3 leg = c.vPathPoint[1] - c.vPathPoint[0];
    c.fSegmentLength = D3DXVec3Length(&leg);
    c.fSegmentDone = 0.0f;
    c.vMoveDir = c.vLookDir = postac::UnitOrSelf(leg);
    c.dwActPoint = 0;
    // Phase entry and SetBotStoi suspend a character whose count exceeds m_dwSuspendCount; a new
    // walk starts the count again.
    c.dwFarUpdates = 0;
    c.bOnPath = 1;
    c.fPathTime = c.fPathWalked = 0.0f;
    // A negative dot product means the new leg points more than 90 degrees away from the heading
    // last walked in a bot phase. Within three seconds on fPathClock that would look like pacing
    // to and fro, so the character stands instead. FollowPath keeps both values up to date.
    if (botCheck && c.pActFaza->bBot && c.fPathClock < 3.0f && D3DXVec3Dot(&c.vMoveDir, &c.vBotHeading) < 0.0f)
        SetFaza(&c, "bot_stoi");
}

// Advances the walk by one frame. The step is added to fSegmentDone; while that is short of the
// leg the position is interpolated, otherwise one point is passed and the walk goes on to the next
// leg, breaks off or ends. At most one point is passed in a call.
void CPostacMgr::FollowPath(strPostac* character) {
    strPostac& c = *character;
    if (c.bDead || !c.pDsc || !c.bOnPath) return;
    if (!c.pActPlace) {
        PathMgr.FindPlaceFor(&c);
        c.bOnPath = 0;
        return;
    }
    const strFaza* phase = c.pActFaza;
    if (!phase) {
        SetBotStoi(&c);
        return;
    }
    const float dt = m_fFrameTime;
    float factor = dt > kMaxFrameToMove ? 0.0f : 1.0f;
    if (c.bBoss2) {
        // The frame that starts the turn makes no step; while the turn lasts the walk goes on at a
        // tenth of the speed.
        if (!c.bTurning && StartTurnAround(&c)) return;
        if (c.bTurning) factor = 0.1f;
    }
    // A forced speed above 1 replaces the distance that UpdateFootsteps returns: 120 units per
    // second over 0.02 s is a step of 2.4.
    float step = (phase->fForceSpeed > 1.0f ? dt * phase->fForceSpeed : UpdateFootsteps(&c)) * factor;
    if (!phase->bBot && c.dwRunAnimMode != 0) {
        const D3DXVECTOR3 facing = HorizontalUnit(c.rot.vForward), moving = HorizontalUnit(c.vMoveDir);
        // Slows a body that moves sideways to its facing. At 60 degrees the factor is 1.5 * 0.5 =
        // 0.75, below about 48 degrees it is cut to 1, and at a right angle it stays at 0.1 so the
        // walk still advances. The absolute value gives walking backwards full speed.
        step *= std::clamp(1.5f * std::fabs(D3DXVec3Dot(&facing, &moving)), 0.1f, 1.0f);
    }
    step = std::fmin(step, dt * kMaxPathSpeed);
    c.fSpeed = dt > 0.0f ? step / dt : 0.0f;
    c.fSegmentDone += step;
    c.fPathWalked += step;
    if (phase->bBot) {
        // StartPath compares a new path with this clock and heading when its bot check is asked
        // for.
        c.fPathClock = 0.0f;
        c.vBotHeading = c.vMoveDir;
    }
    // Phase entry sets dwPathPoints to 0 without clearing bOnPath, so a walk whose points were
    // dropped is ended here before the array is read.
    if (c.dwActPoint >= c.dwPathPoints || c.dwActPoint >= DWORD(MAX_PATH_POINTS)) {
        c.bOnPath = 0;
        return;
    }
    if (c.fSegmentDone < c.fSegmentLength) {
        // Computed from the start of the leg rather than added to vPos, so rounding does not build
        // up along the leg.
        c.vPos = c.vPathPoint[c.dwActPoint] + c.vMoveDir * c.fSegmentDone;
        return;
    }
    // The distance walked beyond the point counts towards the next leg, which keeps the speed even
    // across a corner. A leg of 100 with 110 done carries 10; an overshoot of 30 is cut to 24.
    const float carry = std::fmin(c.fSegmentDone - c.fSegmentLength, kMaxCarry);
    // Moved on before the checks below, which all read dwActPoint as the point just reached.
    ++c.dwActPoint;
    c.fSegmentDone = carry;
    if (postac::DebugAbove(3)) Console.PrintStrFloat(c.szName, " minal wezel, PlusDist == ", carry);
    if (postac::DebugAbove(2)) {
        Console.Print2(c.szName, " mija wezel sciezki ");
        Console.PrintVector("pos == ", c.vPos);
    }
    // Called even for a phase with bNiePrzerywaj, because the check also sets off the action of a
    // door ahead.
    const bool breakOff = PathBreakOff(&c);
    if (c.bGoingToStickMarker && c.bEstimated && c.dwActPoint >= 1 && IsBackToPlayer(&c)) {
        c.bOnPath = 0;
        SetFaza(&c, "bot_stoi");
        return;
    }
    // A further leg needs a point after the one reached. With three points, index 1 still has a
    // leg to follow and index 2 is the end.
    const bool nextPoint = c.dwActPoint + 1 < c.dwPathPoints;
    if (nextPoint && (phase->bNiePrzerywaj || !breakOff)) {
        // ProbeFloor moves the next point down to the floor in place, so it has to run before the
        // leg is measured from it.
        c.dwFloorSurface = ProbeFloor(&c, &c.vPathPoint[c.dwActPoint + 1]);
        if (phase->bBot && UpdateRunAnimation(&c, false, false)) return;
        const D3DXVECTOR3& from = c.vPathPoint[c.dwActPoint];
        const D3DXVECTOR3 leg = c.vPathPoint[c.dwActPoint + 1] - from;
        c.fSegmentLength = D3DXVec3Length(&leg);
        c.vMoveDir = c.vLookDir = postac::UnitOrSelf(leg);
        c.vPos = from + c.vMoveDir * carry;
        return;
    }
    // Reached at the last point or on a break-off. The target is dropped and vPos set on the floor
    // before the place is looked up, so that the lookup works from the final position.
    c.pTargetPlace = nullptr;
    c.bOnPath = c.bFleeing = 0;
    c.dwFloorSurface = ProbeFloor(&c, &c.vPos);
    PathMgr.FindPlaceFor(&c);
    // Stick mode belongs to an arrival: a walk broken off earlier has nextPoint set and goes on to
    // the follow-up phases.
    if (!nextPoint && c.bGoingToStickMarker) {
        EnterStickMode(&c);
        return;
    }
    // The follow-up list for a seen target wins, but an empty one falls back to OnKoniec.
    const bool seen = c.bSeesTarget && phase->OnKoniecWidzi.dwCount > 0;
    if (!seen && phase->OnKoniec.dwCount == 0) {
        SetBotStoi(&c); // nothing follows the phase: stand, rather than enter a phase without a name
        return;
    }
    SetFaza(&c, seen ? RandomOnKoniecWidzi(&c) : RandomOnKoniec(&c));
}

// Tells FollowPath whether to stop at the point just reached. The order matters: reasons from the
// target come first, the stick marker rule may cancel those but not the door reason after it, and
// the last two rules cancel everything. A door's action has been started by then even if the
// break-off is cancelled.
bool CPostacMgr::PathBreakOff(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    const float d = c.fDistToTarget, walked = c.fPathWalked;
    bool breakOff = false;
    if (d < 2560.0f) {
        // The walked distance keeps a character that already sees its target from ending the walk
        // as soon as it starts.
        if (phase->bEstimateDoStrzalu && walked > 256.0f && c.bSeesTarget) {
            breakOff = true;
            PathDebug(3, &c, " - Do strzalu, widze gracza - przerywam!");
        }
        if (phase->bEstimateKryjowka && !phase->bBot && walked > 256.0f && c.bSeesTarget && c.bTargetInFront) {
            breakOff = true;
            PathDebug(3, &c, " - EstimateKryjowka, widze gracza - przerywam!");
        }
    }
    if (d < 128.0f && phase->szEstimateDoMesha[0] && walked > 128.0f && c.bSeesTarget && c.bTargetInFront) {
        breakOff = true;
        PathDebug(3, &c, " - EstimateDoMesha, blisko gracza - przerywam!");
    }
    // The stopping distance follows fDoGracza within limits: 20 becomes 64, 100 stays 100 and 500
    // becomes 128.
    if (!phase->bBot && d < std::clamp(phase->fDoGracza, 64.0f, 128.0f) &&
        (c.bEstimateDone || phase->bEstimateDoStrzalu || phase->bEstimateBok)) {
        breakOff = true;
        PathDebug(3, &c, " - Blisko gracza - przerywam!");
    }
    if (c.bGoingToStickMarker && CameraDistanceOf(&c) > 256.0f) breakOff = false;
    if (c.dwActPoint + 1 < c.dwPathPoints) {
        const DWORD last = c.dwPathPoints - 1;
        const D3DXVECTOR3 raise(0.0f, kDoorLookHeight, 0.0f);
        const D3DXVECTOR3 from = c.vPathPoint[c.dwActPoint] + raise;
        // The test is one straight segment to a point up to three ahead, cut to the last point;
        // the points between are not followed. Both ends are raised so the segment runs above the
        // floor.
        const D3DXVECTOR3 to = c.vPathPoint[std::min(c.dwActPoint + kDoorLookAhead, last)] + raise;
        if (TestDoorAhead(&from, &to, c.bPartner)) {
            breakOff = true;
            PathDebug(3, &c, " - Przed drzwiami - przerywam!");
        }
    }
    if (c.bSecurity && CameraDistanceOf(&c) > 1200.0f) breakOff = false;
    if (c.bPartner && c.bFleeing) breakOff = false;
    return breakOff;
}

// Starts the turning animation when the next point lies well off the facing. Returns true if a
// turn was started, which makes FollowPath give up its step for that frame.
bool CPostacMgr::StartTurnAround(strPostac* character) {
    strPostac& c = *character;
    if (c.dwActPoint + 1 >= c.dwPathPoints) return false;
    const D3DXVECTOR3 ahead = c.vPathPoint[c.dwActPoint + 1] - c.vPos;
    // An offset this short gives no dependable direction.
    if (D3DXVec3Length(&ahead) < 1.0f) return false;
    const D3DXVECTOR3 toNext = HorizontalUnit(ahead), facing = HorizontalUnit(c.rot.vForward);
    // A cosine above 0.8 is within about 37 degrees, which ordinary turning in TurnTowards can
    // cover.
    if (D3DXVec3Dot(&toNext, &facing) > 0.8f) return false;
    c.bTurning = 1;
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(&c, anim, sizeof anim, "obraca_sie_lewo");
    EEngine::SetAnim(c.pModel, anim, false, 0.4, 1.0);
    CopyStr(c.szAnim, sizeof c.szAnim, anim);
    return true;
}

// Chooses the wanted facing in vLookDir and decides bAimFlag; TurnTowards then eases the body
// towards it and UpdateRotation uses the flag for the spine. The first branch that applies wins.
// Where none applies, or the named mesh or character is not found, vLookDir keeps its earlier
// value.
void CPostacMgr::ComputeTurn(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    if (!phase) return;
        bool lookAtTarget = c.bDrawingShortWeapon || phase->bObrotDoGracza || (phase->bBot && !c.bOnPath) ||
                        (c.bLookingAround && postac::HeroOneActive() && c.dwAlarmLevel != 0) || c.bBoss1;
    c.bAimFlag = 0;
    if (c.pTarget) {
        const D3DXVECTOR3 toAlarm = HorizontalUnit(c.vAlarmPoint - c.vPos), facing = HorizontalUnit(c.vPrevFacing);
        // A cosine above 0.2 means the alarm point lies within about 78 degrees of the facing left
        // by the last TurnTowards, so nobody aims at something behind the back.
        if (D3DXVec3Dot(&toAlarm, &facing) > 0.2f) {
            if (phase->bBot && c.fHeroSeenClock < 2.0f && (!c.bOnPath || c.dwRunAnimMode == 0)) c.bAimFlag = 1;
            if (c.bStickMode) {
                if (c.fHeroSeenClock < 8.0f) c.bAimFlag = 1;
                // In stick states 1 and 6 having seen the hero lately is not enough: the target
                // has to be in sight now.
                if (!c.bSeesTarget && (c.dwStickState == 1 || c.dwStickState == 6)) c.bAimFlag = 0;
            }
        }
    }
    lookAtTarget = lookAtTarget || c.bAimFlag;
    const bool mayTurnToOthers = !postac::RunOrderActive(c) && !c.bLookingAround;
    // After eight seconds without the hero the character turns back to the direction of its
    // marker, ahead of any wish to look at the target.
    if (c.bStickMode && c.fHeroSeenClock > 8.0f && c.dwStickState != 13 && c.pStickMarker) {
        c.vLookDir = c.pStickMarker->Rotation.vForward;
    } else if (lookAtTarget) {
        c.vLookDir = HorizontalUnit(c.vTargetPoint - c.vPos);
    } else if (phase->bBot) {
        if (postac::RunOrderActive(c) || !c.bOnPath) return;
        // Yaw added to the walking direction for run modes 0 to 3: mode 0 faces against the walk,
        // 1 and 3 face to either side, 2 faces along it. Other values, such as the -1 that phase
        // entry sets, also face along the walk.
        static constexpr float kModeTurn[] = {D3DX_PI, D3DX_PI / 2, 0.0f, -D3DX_PI / 2};
        ERotation heading(&c.vMoveDir);
        const int mode = c.dwRunAnimMode;
        if (mode >= 0 && mode < 4 && kModeTurn[mode] != 0.0f) {
            const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
            heading.RotateAxisAngle(&up, kModeTurn[mode]);
        }
        c.vLookDir = heading.vForward;
    } else if (phase->szObrotDoMesha[0] && mayTurnToOthers) {
        if (HOBJECT mesh = Engine.FindObject(phase->szObrotDoMesha, false)) {
            D3DXVECTOR3 at;
            EEngine::GetObjectPosition(mesh, &at);
            c.vLookDir = HorizontalUnit(at - c.vPos);
        }
    } else if (phase->szObrotDoPostaci[0] && mayTurnToOthers) {
        if (const strPostac* other = FindCharacterByName(phase->szObrotDoPostaci, false))
            c.vLookDir = HorizontalUnit(other->vPos - c.vPos);
    } else if (c.bPartner && c.bOnPath && (!c.pTarget || Player.IsHeroObject(c.pTarget))) {
        c.vLookDir = c.vMoveDir;
    }
}

// Eases the body's rotation towards vLookDir by a share of the remaining angle per frame, so a
// turn is quick at first and slows near its end.
void CPostacMgr::TurnTowards(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    c.rotView.SetFromDirection(&c.vLookDir);
    const D3DXVECTOR3 wanted = postac::UnitOrSelf(c.rotView.vForward), now = postac::UnitOrSelf(c.rot.vForward);
    // Between nearly opposite directions the interpolation has no clear side to turn to. A nudge
    // of 0.1 radian about the vertical picks one.
    if (D3DXVec3Dot(&wanted, &now) < -0.98f) {
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        c.rotView.RotateAxisAngle(&up, 0.1f);
    }
    // A bot walking at 0.02 s per frame gets 0.02 * 4 * 1.3 = 0.104 of the remaining angle, and
    // 0.312 when standing.
    float t = m_fFrameTime * (c.bOnPath ? 4.0f : 12.0f) * 1.3f;
    if (phase && phase->fModObrotu != 0.0f) t *= phase->fModObrotu;
    if (c.bBoss2 && c.bTurning) t *= 0.2f;
    if (postac::LetterboxOn()) t *= 0.8f;
    if (!phase || !phase->bBot) t *= 0.8f;
    // The lower limit keeps a turn going at tiny frame times; the upper one stops a long frame
    // from snapping the body round.
    c.rot.Slerp(&c.rotView, std::clamp(t, 0.02f, 0.59f));
    c.vPrevFacing = postac::UnitOrSelf(c.rot.vForward);
}

// Order matters here: the wanted facing is chosen, then the body turned, and the spine last,
// because its correction is measured from the weapon's direction after the turn.
void CPostacMgr::UpdateRotation(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    if (!phase) {
        SetBotStoi(&c);
        return;
    }
    if (c.bDead || phase->bFixedRotation || c.bFakeHero) return;
    ComputeTurn(&c);
    TurnTowards(&c);
    ESkinMesh* body = BodyOf(&c);
    if (!body) return;
    if (!phase->bBot || !c.pWeapon) {
        body->SetSpineRotXSpeed(8.0f);
        body->SetSpineRotX(0.0f);
        return;
    }
    if (c.bAimFlag && c.fDistToTarget > 128.0f) {
        // The socket is read from the skeleton, so the skeleton must be brought up to date with
        // the new rotation first.
        UpdateSkeleton(&c, true);
        GetShortGunSocket(&c, &c.vWeaponPos, &c.rWeaponRot);
        const float turn = SignedHorizontalAngle(c.rWeaponRot.vForward, c.vAimPoint - c.vWeaponPos);
        // The measured angle is what is still missing with the present spine yaw already applied,
        // so it is added rather than assigned: a yaw of 0.3 with the gun 0.1 short becomes 0.4.
        // The limits are a quarter turn to each side.
        c.fSpineYaw = std::clamp(c.fSpineYaw + turn, -D3DX_PI / 2, D3DX_PI / 2);
        body->SetSpineRotXNow(c.fSpineYaw);
        return;
    }
    // Cleared so that the next aiming starts its sum from a straight spine.
    c.fSpineYaw = 0.0f;
    body->SetSpineRotXSpeed(4.0f);
    body->SetSpineRotX(0.0f);
}

// Writes position and facing to the model, leaving out position writes too small to see. The
// facing is flattened to the horizontal, so the body stays upright.
void CPostacMgr::SetPosition(strPostac* character, const D3DXVECTOR3* position, const ERotation* orientation) {
    strPostac& c = *character;
    const D3DXVECTOR3 moved = *position - c.vLastWrittenPos;
    const bool positionChanged = D3DXVec3Length(&moved) > kPositionEpsilon;
    const D3DXVECTOR3 dir = HorizontalUnit(orientation->vForward);
    const D3DXVECTOR3 turned = dir - c.vLastWrittenDir;
    // With more than three points still ahead the direction counts as changed, so a moving
    // character gets both values in one call.
    const bool pointsAhead = c.bOnPath && c.dwPathPoints > c.dwActPoint + 3;
    const bool directionChanged = D3DXVec3Length(&turned) > kDirectionEpsilon || pointsAhead;
    const ERotation facing(&dir);
    if (positionChanged && directionChanged) {
        EEngine::SetObjectPositionRotation(c.pModel, position, &facing, false);
    } else {
        if (positionChanged) EEngine::SetObjectPosition(c.pModel, position, true);
        EEngine::SetObjectTransform(c.pModel, &facing);
    }
    // Updated just when written, so small moves add up: steps of 0.02 are written at the third,
    // when the difference reaches 0.06. The direction is written on both branches and therefore
    // stored each time.
    if (positionChanged) c.vLastWrittenPos = *position;
    c.vLastWrittenDir = dir;
}

// Returns true for a door in the way whether or not it may be opened, so the walk breaks off in
// both cases. As a side effect it runs the door's action when the partner asks or the door lets
// enemies open it.
bool CPostacMgr::TestDoorAhead(const D3DXVECTOR3* from, const D3DXVECTOR3* to, bool partnerSide) {
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = HitFilterDoor;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return false;
    const HOBJECT door = hit.hObject;
    const EActionParams* action = door->pActionParams;
    const bool mayOpen = partnerSide || (action && action->bEnemyCanOpenThisDoor);
    // A door that runs once and has already run is not set off again, though it still counts as a
    // door ahead.
    const bool spent = action && action->bRunOnce && door->bHasRun;
    if (mayOpen && !spent) EEngine::RunObjectAction(door, false);
    return true;
}

// Drops the point to the floor and returns the surface material there. On a miss it returns 0 and
// leaves the point as it was. The character may be null: then no model is ignored and no floor
// object name is stored.
DWORD CPostacMgr::ProbeFloor(strPostac* character, D3DXVECTOR3* point) {
    const D3DXVECTOR3 from = *point + D3DXVECTOR3(0.0f, kFloorProbeAbove, 0.0f);
    const D3DXVECTOR3 to = *point - D3DXVECTOR3(0.0f, kFloorProbeBelow, 0.0f);
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = HitFilterMeshOnly;
    query.hIgnore = character ? character->pModel : nullptr;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return 0;
    *point = hit.vPoint;
    if (character) CopyStr(character->szFloorObject, sizeof character->szFloorObject, hit.hObject->szName);
    // Material 0 and ids from 1024 up are not looked up, and give surface 0.
    const strtexture* texture =
        hit.dwMaterial && hit.dwMaterial < kMaxTextureId ? Renderer.GetTexture(hit.dwMaterial) : nullptr;
    return texture ? texture->SurfaceMaterial : 0;
}

// The old graph and place are cleared before the lookup, so the place is found afresh from the
// present position.
void CPostacMgr::ResetPath(strPostac* character) {
    character->pPathGraph = nullptr;
    character->pActPlace = nullptr;
    character->vPathPoint[0] = character->vPos;
    PathMgr.FindPlaceFor(character);
}

void CPostacMgr::TeleportCharacter(const char* name, const D3DXVECTOR3* position) {
    if (postac::DebugAbove(0)) Console.Print2("TeleportCharacter ", name ? name : "");
    strPostac* found = nullptr;
    // Takes the first living, non-ghost character of that name, ignoring case. A null name matches
    // nobody and ends in the message below.
    for (strPostac& c : m_Postacie)
        if (c.bUsed && !c.bDead && !c.bGhost && name && StrCmpI(c.szName, name) == 0) {
            found = &c;
            break;
        }
    if (!found || !position) {
        if (postac::DebugAbove(0)) Console.Print3("Nie znalazlem zywej postaci ", name ? name : "", " do teleportowania!");
        return;
    }
    strPostac& c = *found;
    if (postac::DebugAbove(0)) {
        Console.Print3("Postac ", c.szName, " znaleziona, teleportuje!");
        Console.PrintVector("Pozycja: ", *position);
    }
    // The start of the path moves along with the position, and the path itself is dropped below;
    // otherwise FollowPath would set the character back on its old leg in the next frame.
    c.vPos = c.vPathPoint[0] = *position;
    c.pPathGraph = nullptr;
    c.pActPlace = nullptr;
    c.dwPathNodes = c.dwPathPoints = 0;
    c.bOnPath = 0;
    c.bPartnerRunning = c.bRunningToMesh = 0;
    c.fTimeSinceTeleport = 0.0f;
    SetPosition(&c, position, &c.rotView);
    PathMgr.FindCharacterNode(&c);
}

// An empty name or an object not found gives 100000, so a caller testing for nearness sees it as
// far away.
float CPostacMgr::DistancePlayerToObject(const char* name) {
    constexpr float kFar = 100000.0f;
    const HOBJECT object = name && name[0] ? Engine.FindObject(name, false) : nullptr;
    if (!object) return kFar;
    const D3DXVECTOR3 hero = postac::HeroPoint();
    D3DXVECTOR3 at;
    EEngine::GetObjectPosition(object, &at);
    const D3DXVECTOR3 offset = at - hero;
    return D3DXVec3Length(&offset);
}
