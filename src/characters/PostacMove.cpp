// Scripted movement of characters: run orders (a character's and the partner's) along
// the path graph, optionally through a bezier path, to a target object where a phase
// starts; phases that walk or fly a bezier path; and riding on an object.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacMgr.h"
#include "engine/BezierMgr.h"
#include "engine/BezierMoving.h"
#include "engine/Engine.h"

namespace {

constexpr int kRunSearchDepth = 128;
constexpr float kRunDoorLookHeight = 64.0f;
// Counted in path points from the one just reached, and clamped to the last point: at point 5 of a
// list whose last index is 6, the look ends at 6 and not 8.
constexpr DWORD kRunDoorLookAhead = 3;
constexpr float kRunAnimRefreshEvery = 128.0f; // units walked
constexpr float kBezierDoorEvery = 64.0f;      // units along the bezier
// A walked phase stops this far before the end of the curve: with a length of 200 the position is
// held at 196.
constexpr double kPhaseBezierEndReserve = 4.0;

// An order with a usable bezier goes through the three stages in this order; without one it begins
// at STAGE_TO_TARGET. Each leg function sets the next stage, which takes effect at the next
// update.
enum : DWORD { STAGE_TO_BEZIER = 0, STAGE_ON_BEZIER = 1, STAGE_TO_TARGET = 2 };

// The fields of one of the two run orders of a character.
struct RunOrder {
    bool partner;
    // The references and pointers lead into the strPostac itself, so writing through even a const
    // RunOrder changes the character. An order must not outlive the character it was made from.
    BYTE& active;
    BYTE& door;
    float& doorTime;
    char* target;
    char* bezier;
    char* phase;
    double& bezierLength;
    DWORD& stage;
};

// Both returns fill RunOrder by position, so they must follow the order of its fields. Swapping
// two of the char pointers would still compile and mix up target, bezier and phase.
RunOrder OrderOf(strPostac& c, bool partner) {
    if (partner)
        return {true,           c.bPartnerRunning, c.bPartnerDoor, c.fPartnerDoorTime,    c.szPartnerTarget,
                c.szPartnerBezier, c.szPartnerFaza, c.dPartnerBezierLength, c.dwPartnerStage};
    return {false,         c.bRunningToMesh, c.bRunToDoor, c.fRunToDoorTime,    c.szRunToMesh,
            c.szRunToBezier, c.szRunToFaza,   c.dRunToBezierLength, c.dwRunToStage};
}

// Messages of the character's order; the partner's order gives none.
void OrderSay(const RunOrder& order, const char* a, const char* b = "", const char* c = "") {
    if (!order.partner) Console.Print3(a, b, c);
}

void OrderDebug(const RunOrder& order, int level, const char* a, const char* b = "", const char* c = "") {
    if (postac::DebugAbove(level)) OrderSay(order, a, b, c);
}

// Points beyond MAX_PATH_POINTS are dropped silently. Since the goal is appended last, a list that
// is already full ends at its last stored point instead of the goal.
void AppendPathPoint(strPostac& c, const D3DXVECTOR3& point) {
    if (c.dwPathPoints < DWORD(MAX_PATH_POINTS)) c.vPathPoint[c.dwPathPoints++] = point;
}

// Compares which multiple of step each value lies in. With a step of 128, going from 120 to 130
// changes 0 to 1 and gives true; 130 to 250 stays at 1 and gives false. Passing several multiples
// at once still counts as one crossing.
bool CrossesMultiple(float before, float after, float step) {
    return std::floor(before / step) != std::floor(after / step);
}

} // namespace

void CPostacMgr::RunTo(const char* name, const char* target, const char* bezier, const char* phase,
                       const char* anim) {
    if (postac::DebugAbove(0)) Console.Printf("Postac %s run to %s", name ? name : "", target ? target : "");
    strPostac* character = FindCharacterByName(name, false);
    if (!character) {
        Console.Printf("Nie znalazlem postaci \"%s\" do biegania!", name ? name : "");
        return;
    }
    PostacRunTo(character, target, bezier, phase, anim);
}

void CPostacMgr::PostacRunTo(strPostac* character, const char* target, const char* bezier, const char* phase,
                             const char* anim) {
    GiveRunOrder(character, false, target, bezier, phase, anim);
}

// The order goes to the first living, non-ghost partner in the table and the search stops there.
// No animation is passed because GiveRunOrder stores one only for the character's own order.
void CPostacMgr::PartnerRunTo(const char* target, const char* bezier, const char* phase) {
    for (strPostac& c : m_Postacie)
        if (c.bUsed && c.bPartner && !c.bDead && !c.bGhost) {
            GiveRunOrder(&c, true, target, bezier, phase, nullptr);
            return;
        }
}

// Checks the start place and the target object, resets the walking state, picks the first goal
// (start of the bezier or the target itself), plans the path and only then marks the order active.
// ResetPath comes ahead of the checks, so a refused order has gone through it too.
void CPostacMgr::GiveRunOrder(strPostac* character, bool partner, const char* target, const char* bezier,
                              const char* phase, const char* anim) {
    strPostac& c = *character;
    const RunOrder order = OrderOf(c, partner);
    ResetPath(&c);
    if (!c.pActPlace) {
        OrderSay(order, "Nie znalazlem place dla postaci!");
        return;
    }
    // A null or empty name skips the lookup and is refused just like an object that is not found.
    const HOBJECT goalObject = target && target[0] ? Engine.FindObject(target, false) : nullptr;
    if (!goalObject) {
        OrderSay(order, "Nie ma mesha docelowego \"", target ? target : "", "\" do biegania postaci!");
        return;
    }
    OrderDebug(order, 0, c.szName, " start running to ", target);
    c.fSegmentLength = c.fSegmentDone = 0.0f;
    c.pTargetPlace = nullptr;
    c.vFinalPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Must be zero before StartRunPath, which reads this flag after StartPath to tell whether a
    // path was really started.
    c.bOnPath = 0;
    c.dwPathNodes = c.dwPathPoints = c.dwActPoint = 0;
    c.bSuspended = 0;
    c.dwFarUpdates = 0;
    // The character's own order also ends a partner run in progress; the partner's order leaves
    // these flags as they are.
    if (!partner) c.bNoRunAnim = c.bPartnerRunning = c.bRunToDoor = c.bGoingToStickMarker = 0;
    // The distance is measured to vAlarmPoint, not to the object named in the order.
    const D3DXVECTOR3 toAlarm = c.vAlarmPoint - c.vPos;
    c.fDistToTarget = D3DXVec3Length(&toAlarm);
    CopyStr(order.phase, MAX_POSTAC_NAME, phase ? phase : "");
    CopyStr(order.target, MAX_POSTAC_NAME, target);
    if (!partner) CopyStr(c.szRunToAnim, sizeof c.szRunToAnim, anim ? anim : "");
    c.szLastBodyAnim[0] = '\0';

    D3DXVECTOR3 goal;
    EEngine::GetObjectPosition(goalObject, &goal);
    // The straight run to the target is the default; the block below overrides it only for a
    // usable curve. A bezier that is too short is therefore ignored and the order still goes
    // ahead.
    order.stage = STAGE_TO_TARGET;
    order.bezier[0] = '\0';
    if (bezier && bezier[0]) {
        OrderDebug(order, 0, "Bezier to use: ", bezier);
        const double length = BezierMgr.GetPathLength(bezier);
        // RunBezierLeg ends the curve at its length minus 1, so a length of 1 or less would give a
        // position at or before the start.
        if (length > 1.0) {
            OrderDebug(order, 0, "Do beziera.");
            // The goal becomes the start of the curve. The target's position is not kept:
            // RunBezierLeg looks the object up again by name when the curve is done.
            BezierMgr.GetPathPosition(bezier, 0.0, &goal, nullptr);
            order.stage = STAGE_TO_BEZIER;
            CopyStr(order.bezier, MAX_POSTAC_NAME, bezier);
            order.bezierLength = length;
        }
    } else {
        OrderDebug(order, 0, "No Bezier");
    }
    c.iMoveAnim = c.dwRunAnimMode = -1;
    PlanRunPath(&c, order.partner, goal);
    // PlanRunPath has already appended the goal, so this adds a last leg of one unit straight up,
    // and arrival puts the character on that raised point.
    AppendPathPoint(c, goal + D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    StartRunPath(&c);
    order.active = 1;
    order.door = 0;
    c.fLastStep = 4.0f;
    UpdateRunAnimation(&c, false, false);
}

// Success is judged by dwPathPoints alone, so callers must zero the counts first; points left from
// an older path would pass for a found one. The goal itself is appended in both cases.
void CPostacMgr::PlanRunPath(strPostac* character, bool partner, const D3DXVECTOR3& goal) {
    strPostac& c = *character;
    const RunOrder order = OrderOf(c, partner);
    PathMgr.FillPathTo(c.pActPlace, &goal, &c, kRunSearchDepth);
    if (c.dwPathPoints < 2) {
        OrderSay(order, "Znalezienie sciezki do beziera FAILED!");
        // No way found: the walk goes straight to the goal from where the character
        // stands (an emptied list would start it at the goal).
        c.dwPathPoints = 0;
        AppendPathPoint(c, c.vPos);
    }
    if (postac::DebugAbove(0) && !partner) Console.PrintIntD("Droga znaleziona, dwPathPoints == ", int(c.dwPathPoints));
    AppendPathPoint(c, goal);
}

// Needs the finished point list, since the fallback takes its direction and length from the first
// two points. For (0,0,0) and (3,0,4) the length is 5 and the direction (0.6, 0, 0.8).
void CPostacMgr::StartRunPath(strPostac* character) {
    strPostac& c = *character;
    StartPath(&c, false);
    if (c.bOnPath || c.dwPathPoints < 2) return;
    // A search without a goal node leaves no path to start: walk the first leg as it is.
    const D3DXVECTOR3 leg = c.vPathPoint[1] - c.vPathPoint[0];
    c.fSegmentLength = D3DXVec3Length(&leg);
    c.fSegmentDone = 0.0f;
    c.vMoveDir = c.vLookDir = postac::UnitOrSelf(leg);
    c.dwActPoint = 0;
}

void CPostacMgr::UpdateRunTo(strPostac* character) {
    UpdateRunOrder(character, false);
}

void CPostacMgr::PartnerUpdateRunTo(strPostac* character) {
    UpdateRunOrder(character, true);
}

void CPostacMgr::UpdateRunOrder(strPostac* character, bool partner) {
    const RunOrder order = OrderOf(*character, partner);
    if (order.door) order.doorTime += m_fFrameTime;
    if (order.stage == STAGE_ON_BEZIER)
        RunBezierLeg(character, partner);
    else
        RunPathLeg(character, partner);
}

// Places the character by the distance done from the start of the current leg, not by adding steps
// to vPos, so rounding does not build up. One update finishes at most one leg; arriving at the
// last point either switches to the bezier or starts the phase of the order.
void CPostacMgr::RunPathLeg(strPostac* character, bool partner) {
    strPostac& c = *character;
    const RunOrder order = OrderOf(c, partner);
    // With no points the order is dropped without starting its phase.
    if (c.dwPathPoints == 0) {
        order.active = 0;
        return;
    }
    const float step = UpdateFootsteps(&c);
    const float walked = c.fPathWalked;
    // fPathWalked runs on across legs and paces the animation refresh, while fSegmentDone starts
    // anew with each leg.
    c.fPathWalked += step;
    c.fSegmentDone += step;
    if (CrossesMultiple(walked, c.fPathWalked, kRunAnimRefreshEvery)) UpdateRunAnimation(&c, false, false);
    const DWORD last = c.dwPathPoints - 1;
    if (c.fSegmentDone < c.fSegmentLength && c.dwActPoint < last) {
        c.vPos = c.vPathPoint[c.dwActPoint] + c.vMoveDir * c.fSegmentDone;
        return;
    }
    // The part of the step beyond the corner is carried into the next leg, which keeps the speed
    // even. With a leg of 100, 96 done and a step of 10, the next leg starts 6 units in.
    const float overshoot = c.fSegmentDone - c.fSegmentLength;
    if (c.dwActPoint < last) ++c.dwActPoint;
    if (c.dwActPoint < last) {
        const D3DXVECTOR3 raise(0.0f, kRunDoorLookHeight, 0.0f);
        const D3DXVECTOR3 from = c.vPathPoint[c.dwActPoint] + raise;
        const D3DXVECTOR3 to = c.vPathPoint[std::min(c.dwActPoint + kRunDoorLookAhead, last)] + raise;
        // TestDoorAhead stands first in the condition so that it runs at every debug level; with
        // the operands swapped it would be skipped whenever debug output is low.
        if (TestDoorAhead(&from, &to, c.bPartner) && postac::DebugAbove(3)) Console.Print("Przed drzwiami - przerywam!");
        const D3DXVECTOR3& point = c.vPathPoint[c.dwActPoint];
        c.dwFloorSurface = ProbeFloor(&c, &c.vPathPoint[c.dwActPoint + 1]);
        const D3DXVECTOR3 leg = c.vPathPoint[c.dwActPoint + 1] - point;
        c.vMoveDir = c.vLookDir = postac::UnitOrSelf(leg);
        c.fSegmentLength = D3DXVec3Length(&leg);
        c.fSegmentDone = overshoot;
        UpdateRunAnimation(&c, false, false);
        c.vPos = point + c.vMoveDir * overshoot;
        return;
    }
    c.pTargetPlace = nullptr;
    c.vPos = c.vPathPoint[last];
    c.dwFloorSurface = ProbeFloor(&c, &c.vPos);
    if (order.stage == STAGE_TO_BEZIER) {
        order.stage = STAGE_ON_BEZIER;
        // From here on fSegmentDone counts the distance along the bezier instead of along a path
        // leg, so it has to restart at zero.
        c.fSegmentDone = 0.0f;
        return;
    }
    ResetPath(&c);
    // Cleared before SetFaza: clearing it afterwards would also cancel a run order given while the
    // new phase starts.
    order.active = 0;
    SetFaza(&c, order.phase);
    c.bOnPath = 0;
}

// Moves the character along the curve of the order by distance. At its end it plans a second path,
// from the character's current place to the target, and hands the order back to RunPathLeg.
void CPostacMgr::RunBezierLeg(strPostac* character, bool partner) {
    strPostac& c = *character;
    const RunOrder order = OrderOf(c, partner);
    const float before = c.fSegmentDone;
    c.fSegmentDone += UpdateFootsteps(&c);
    bool end = false;
    if (c.fSegmentDone >= float(order.bezierLength)) {
        // Stops one unit short of the end: a curve of 300 with 301 done is evaluated at 299.
        c.fSegmentDone = float(order.bezierLength - 1.0);
        end = true;
        OrderDebug(order, 0, c.szName, " koniec ruchu po bezierze");
    }
    // Starting from the current values means that an output GetPathPosition leaves unwritten keeps
    // the character where it was.
    D3DXVECTOR3 position = c.vPos, direction = c.vMoveDir;
    BezierMgr.GetPathPosition(order.bezier, c.fSegmentDone, &position, &direction);
    c.vPos = position;
    c.dwFloorSurface = ProbeFloor(&c, &c.vPos);
    c.vMoveDir = c.vLookDir = postac::UnitOrSelf(direction);
    if ((end || CrossesMultiple(before, c.fSegmentDone, kBezierDoorEvery)) && c.dwActPoint + 1 < c.dwPathPoints) {
        const D3DXVECTOR3 from = c.vPos + D3DXVECTOR3(0.0f, kRunDoorLookHeight, 0.0f);
        const D3DXVECTOR3 to = from + c.vMoveDir * kBezierDoorEvery;
        if (TestDoorAhead(&from, &to, c.bPartner)) {
            order.door = 1;
            order.doorTime = 0.0f;
            if (postac::DebugAbove(3)) Console.Print("Przed drzwiami - przerywam!");
        }
    }
    if (!end) return;
    c.pTargetPlace = nullptr;
    ResetPath(&c);
    // The handle was not stored, so an object removed during the run is noticed here and one that
    // moved is met at its new position. If it is gone, the order ends and its phase is not
    // started.
    const HOBJECT goalObject = Engine.FindObject(order.target, false);
    if (!goalObject) {
        OrderSay(order, "Nie ma mesha docelowego ", order.target, " dla biegania postaci!");
        order.active = 0;
        return;
    }
    D3DXVECTOR3 goal;
    EEngine::GetObjectPosition(goalObject, &goal);
    order.stage = STAGE_TO_TARGET;
    c.dwPathNodes = c.dwPathPoints = c.dwActPoint = 0;
    PlanRunPath(&c, partner, goal);
    StartRunPath(&c);
    order.active = 1;
    order.door = 0;
    OrderSay(order, c.szName, " - Odpalam dobieganie do docelowego mesha");
}

// A flight is handed over to the engine, which moves the model itself; a walk only stores the
// curve and its length here, and UpdateBezier then advances along it.
void CPostacMgr::StartBezier(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    if (!phase || !phase->szBezier[0]) return;
    c.dBezierPos = 0.0;
    // Must be set before the length check below, because EndBezier returns at once while this flag
    // is zero and the phase would not be ended.
    c.bOnBezier = 1;
    if (phase->bBezierFlight) {
        EBezierMovingParams params;
        params.bEnabled = 1;
        CopyStr(params.szStartNode, sizeof params.szStartNode, phase->szBezier);
        params.dwLaps = phase->bBezierOnce ? 1 : 0;
        EEngine::SetBezierMovingParams(c.pModel, &params);
        EEngine::StartBezierMoving(c.pModel);
        return;
    }
    c.dBezierLength = BezierMgr.GetPathLength(phase->szBezier);
    CopyStr(c.szBezier, sizeof c.szBezier, phase->szBezier);
    if (c.dBezierLength <= 1.0) {
        Console.Print3("Bezier ", phase->szBezier, " za krotki!");
        EndBezier(&c);
    }
}

void CPostacMgr::UpdateBezier(strPostac* character) {
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    if (!phase) return;
    CheckVision(&c, true);
    if (phase->bBezierFlight) {
        // In flight the model leads and vPos follows it; in the walking branch below vPos is
        // computed first and then applied to the model.
        EEngine::GetObjectPosition(c.pModel, &c.vPos);
        if (EEngine::IsBezierMoving(c.pModel)) return;
        EndBezier(&c);
        ResetPath(&c);
        // EndBezier only stops the movement of a flight, so the next phase is chosen here: the one
        // named for the end of the bezier, or else the first of the phase's general end list.
        SetFaza(&c, phase->szOnKoniecBezier[0] ? phase->szOnKoniecBezier : phase->OnKoniec.szFaza[0]);
        return;
    }
    c.dBezierPos += UpdateFootsteps(&c);
    const double endPos = c.dBezierLength - kPhaseBezierEndReserve;
    const bool end = c.dBezierPos > endPos;
    if (end) c.dBezierPos = endPos;
    D3DXVECTOR3 position = c.vPos, direction = c.vLookDir;
    BezierMgr.GetPathPosition(c.szBezier, c.dBezierPos, &position, &direction);
    direction = HorizontalUnit(direction);
    c.dwFloorSurface = ProbeFloor(&c, &position);
    c.vPos = position;
    c.rotView.SetFromDirection(&direction);
    c.vLookDir = direction;
    TurnTowards(&c);
    SetPosition(&c, &c.vPos, &c.rot);
    // Comes last, after the final position has been applied, since it ends the phase and the code
    // above still works with the current one.
    if (end) EndBezier(&c);
}

// Reads the current phase to tell a flight from a walk, so it has to be called before the phase is
// changed. The flag is cleared first, which makes a repeated call do nothing and leaves alone a
// bezier started by the following phase.
void CPostacMgr::EndBezier(strPostac* character) {
    strPostac& c = *character;
    if (!c.bOnBezier || !c.pModel) return;
    c.bOnBezier = 0;
    if (c.pActFaza && c.pActFaza->bBezierFlight) {
        EEngine::StopBezierMoving(c.pModel);
        return;
    }
    c.pTargetPlace = nullptr;
    ResetPath(&c);
    EndPhase(&c);
}

void CPostacMgr::UpdateJazde(strPostac* character) {
    strPostac& c = *character;
    if (!c.pTarget) return;
    c.bRiding = 0;
    const strFaza* phase = c.pActFaza;
    if (!phase || !phase->szJedzieNa[0]) return;
    // Riding takes the character off the path graph, even if the mount is then not found. With
    // pActPlace empty, GiveRunOrder refuses run orders.
    c.dwActPoint = c.dwPathNodes = c.dwPathPoints = 0;
    c.pPathGraph = nullptr;
    c.pActPlace = nullptr;
    const HOBJECT mount = Engine.FindObject(phase->szJedzieNa, false);
    if (!mount) {
        // Without a phase named for a missing mount the character stays in this one, and the
        // lookup is repeated at the next call.
        if (phase->szOnBrakJedzie[0]) SetFaza(&c, phase->szOnBrakJedzie);
        return;
    }
    c.bRiding = 1;
    D3DXVECTOR3 point;
    ERotation orientation;
    EEngine::GetObjectPosition(mount, &point);
    // Later sources win: the mount's own orientation, then the socket's, then the turn to
    // vAlarmPoint, and last the turn to a named object.
    EEngine::GetObjectTransform(mount, &orientation);
    if (phase->szJedzieNaSocket[0]) EEngine::GetSocketVector(mount, phase->szJedzieNaSocket, &point, &orientation);
    c.vPos = point;
    if (phase->bObrotDoGracza) {
        c.vLookDir = HorizontalUnit(c.vAlarmPoint - c.vPos);
        orientation.SetFromDirection(&c.vLookDir);
    }
    // Skipped while either run order is active. If the object is not found, the character turns to
    // the vTurnPoint stored earlier.
    if (phase->szObrotDoMesha[0] && !c.bPartnerRunning && !c.bRunningToMesh) {
        if (const HOBJECT turnTo = Engine.FindObject(phase->szObrotDoMesha, false))
            EEngine::GetObjectPosition(turnTo, &c.vTurnPoint);
        c.vLookDir = HorizontalUnit(c.vTurnPoint - c.vPos);
        orientation.SetFromDirection(&c.vLookDir);
    }
    EEngine::SetObjectPositionRotation(c.pModel, &c.vPos, &orientation, false);
}
