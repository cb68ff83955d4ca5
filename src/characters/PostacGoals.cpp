// Where a character goes: the goal finders of the estimate phases (towards the hero, into
// cover, sideways, to a shooting position, to a mesh or another character, a zig-zag or
// one step aside), the launcher that picks one by the phase's keywords and falls back
// when it fails, the random patrol step and the free-side tests. Every finder leaves
// its node chain and path points in the character; path following walks them.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "game/MainGame.h"
#include "mesh/Mesh.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Player.h"

namespace {

constexpr DWORD kSearchDepth = 128;
constexpr DWORD kSideNodes = 26;         // nodes of a sideways walk
constexpr DWORD kLineNodes = 64;         // nodes of a straight walk to a shooting position
constexpr float kRaise = 96.0f;          // eye height of the segment tests
constexpr float kMaxChase = 18048.0f;    // farther from the alarm point nothing is searched
constexpr float kMeshNear = 256.0f;      // a mesh goal nearer than this is walked to directly
constexpr float kStepTolerance = 8.0f;   // floor height difference a patrol step accepts
constexpr float kNoCost = -1.0f;         // a node that is no candidate (any more)

bool GoalsDebug() { return g_Settings.Debug > 1; }

int TurnSlot(int slot, int by) { return ((slot + by) % PATH_SLOTS + PATH_SLOTS) % PATH_SLOTS; }

int RandomSide() { return qvplat::Rand() % 2 == 0 ? 1 : -1; }

float Manhattan(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

D3DXVECTOR3 Raised(const D3DXVECTOR3& p) { return p + D3DXVECTOR3(0.0f, kRaise, 0.0f); }

// The slot of the direction from the character to its alarm point.
int AlarmSlot(const strPostac* c) { return CPathMgr::DirectionIndex(c->vAlarmPoint - c->vPos); }

// The graph whose node list holds the node.
const strPath* GraphOf(const strPostac* c, const strPlace* node) {
    if (c->pPathGraph)
        for (const strPlace* p = c->pPathGraph->pPlaces; p; p = p->next)
            if (p == node) return c->pPathGraph;
    for (const strPath* path = PathMgr.m_pPaths; path; path = path->next)
        for (const strPlace* p = path->pPlaces; p; p = p->next)
            if (p == node) return path;
    return nullptr;
}

// The node of the graph with the lowest candidate cost (the first of equal costs), or null.
strPlace* CheapestCandidate(const strPath* graph) {
    strPlace* best = nullptr;
    for (strPlace* p = graph->pPlaces; p; p = p->next)
        if (p->fCost >= 0.0f && (!best || p->fCost < best->fCost)) best = p;
    return best;
}

void SetChain(strPostac* c, std::initializer_list<strPlace*> nodes) {
    c->dwPathNodes = 0;
    for (strPlace* node : nodes) c->pPathNodes[c->dwPathNodes++] = node;
    c->pTargetPlace = c->pPathNodes[c->dwPathNodes - 1];
    PathMgr.CreatePathPoints(c);
}

// Walks straight from the start node through the slot over walkable nodes; the chain
// starts with the start node when withStart is set.
DWORD WalkStraight(strPostac* c, strPlace* start, int slot, DWORD maxNodes, bool withStart) {
    DWORD count = 0;
    if (withStart) c->pPathNodes[count++] = start;
    for (strPlace* node = start->pNeighbours[slot]; node && node->bWalkable && count < maxNodes;
         node = node->pNeighbours[slot])
        c->pPathNodes[count++] = node;
    c->dwPathNodes = count;
    return count;
}

const char* RandomFazaOf(const strFazaList& list) {
    return list.dwCount ? list.szFaza[DWORD(qvplat::Rand()) % list.dwCount] : nullptr;
}

} // namespace

// --- Segment tests ---

bool CPostacMgr::IsLineBlocked(const D3DXVECTOR3* point, HOBJECT target, const D3DXVECTOR3* goal) const {
    if (!target) return true;
    const D3DXVECTOR3 end = target == Player.m_hHero ? *goal : Raised(*goal);
    SegmentQuery query;
    query.pStart = point;
    query.pEnd = &end;
    query.pFilter = HitFilterNoSkinMesh;
    query.hIgnore = target;
    SegmentHit hit;
    return IntersectSegment.Intersect(&query, &hit);
}

bool CPostacMgr::IsSegmentBlocked(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const {
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = HitFilterNoSkinMesh;
    query.hIgnore = Player.m_hHero;
    SegmentHit hit;
    return IntersectSegment.Intersect(&query, &hit);
}

// --- The launcher ---

void CPostacMgr::LaunchEstimated(strPostac* c) {
    const strFaza* phase = c->pActFaza;
    if (!phase) return;
    if (GoalsDebug()) Console.Print2("Launch estimated ", c->szName);
    c->fSegmentLength = 0.0f;
    c->vFinalPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    c->pTargetPlace = nullptr;
    c->bOnPath = 0;
    c->dwPathNodes = c->dwPathPoints = c->dwActPoint = 0;
    c->fDistToTarget = DistanceToTarget(c);
    // The fall-back of a failed search enters another phase, whose own search would
    // fail the same way within the frame: under the letterbox, and for a partner, nothing
    // suspends the character, so that would never end. One search a frame after a failure.
    if (c->dwLaunchFailedFrame == m_dwFrame) return;

    if (phase->fEstimatePrzod != 0.0f) EstimatePrzod(c);
    else if (phase->szEstimateDoMesha[0]) EstimateDoMesha(c);
    else if (phase->szEstimateDoPostaci[0]) EstimateDoPostaci(c);
    else if (phase->bEstimateDoGracza) EstimateDoGracza(c);
    else if (phase->bEstimateKryjowka) EstimateKryjowka(c);
    else if (phase->bEstimateBok) EstimateBok(c, kSideNodes);
    else if (phase->bEstimateOdGracza) EstimateOdGracza(c);
    else if (phase->bEstimateDoStrzalu) EstimateDoStrzalu(c);
    else if (phase->bEstimateKluczy) EstimateKluczy(c);
    else if (phase->bEstimateRight) EstimateRight(c);
    else if (phase->bEstimateLeft) EstimateLeft(c);
    if (GoalsDebug()) Console.Printf("Wrocilo %i wezlow - %i punktow", int(c->dwPathNodes), int(c->dwPathPoints));

    auto noPlace = [c] { return !c->pActPlace || c->dwPathNodes < 2 || !c->pPathNodes[1]; };
    if (phase->bBot && phase->bEstimateDoStrzalu && noPlace()) {
        if (GoalsDebug()) Console.Print("Odpalam awaryjny EstimateDoGracza");
        EstimateDoGracza(c);
    }
    const bool aside = phase->bEstimateLeft || phase->bEstimateRight;
    if (!aside && (phase->bEstimateKluczy || CinematicBarsOn())) {
        if (c->dwPathNodes == 0 || noPlace()) {
            ++c->dwFarUpdates;
            c->dwLaunchFailedFrame = m_dwFrame;
            if (!SetBotStoi(c) && FindFaza(c->pDsc, "bot_stoi")) SetFaza(c, "bot_stoi");
            return;
        }
    } else if (!aside && (c->dwPathPoints == 0 || noPlace())) {
        ++c->dwFarUpdates;
        c->dwLaunchFailedFrame = m_dwFrame;
        if (GoalsDebug() && MainGame.dwLevelFrameCounter > 150)
            Console.Printf("Odpalam awaryjny estimate postaci %s, ilosc sciezek wyszla %i", c->szName,
                           int(c->dwPathPoints));
        if (!SetBotStoi(c)) {
            const char* next = c->bSeesTarget && phase->OnKoniecWidzi.dwCount ? RandomFazaOf(phase->OnKoniecWidzi)
                                                                               : RandomFazaOf(phase->OnKoniec);
            if (next) SetFaza(c, next);
        }
        return;
    }
    if (phase->bEstimateDoGracza) c->bEstimateDone = 1;
    if (GoalsDebug()) {
        Console.Print("Puszczam na sciezke");
        Console.Print2("Wychodze z LaunchEstimated ", c->szName);
    }
    StartPath(c, true);
}

// --- Finders to a point ---

void CPostacMgr::EstimatePrzod(strPostac* c) {
    D3DXVECTOR3 facing = c->rot.vForward;
    D3DXVec3Normalize(&facing, &facing);
    const D3DXVECTOR3 goal = c->vPos + facing * c->pActFaza->fEstimatePrzod;
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
}

namespace {

// The character's place, searched for when it has none; false when the finder must stop.
bool EnsurePlace(strPostac* c) {
    if (c->pActPlace) return true;
    if (GoalsDebug()) Console.Print("Nie mial sciezki, szukam");
    PathMgr.FindPlaceFor(c);
    if (c->pActPlace || !GoalsDebug()) return true;
    Console.Print("dalej nie ma sciezki!!!");
    c->dwFarUpdates = 3;
    return false;
}

void AppendPoint(strPostac* c, const D3DXVECTOR3& point) {
    if (c->dwPathPoints < MAX_PATH_POINTS) c->vPathPoint[c->dwPathPoints++] = point;
}

} // namespace

void CPostacMgr::EstimateDoMesha(strPostac* c) {
    HOBJECT mesh = Engine.FindObject(c->pActFaza->szEstimateDoMesha, false);
    if (!mesh || !EnsurePlace(c)) return;
    const D3DXVECTOR3 goal = mesh->vPos;
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
    if (c->pActPlace && c->dwPathNodes < 2 && postac::PointDistance(c->vPos, goal) < kMeshNear) {
        c->vPathPoint[0] = c->vPos;
        c->vPathPoint[1] = c->vPathPoint[2] = goal;
        c->dwPathPoints = 3;
        c->pPathNodes[0] = c->pPathNodes[1] = c->pActPlace;
        c->dwPathNodes = 2;
        if (!c->pTargetPlace) c->pTargetPlace = c->pActPlace;
        c->dwFarUpdates = 0;
    } else if (c->pActFaza->bEstimateDokladnieDoMesha) {
        AppendPoint(c, goal);
    }
}

void CPostacMgr::PathToMesh(strPostac* c, const D3DXVECTOR3* goal) {
    if (!goal || !EnsurePlace(c)) return;
    PathMgr.FillPathTo(c->pActPlace, goal, c, kSearchDepth);
    if (c->pActFaza && c->pActFaza->bEstimateDokladnieDoMesha) AppendPoint(c, *goal);
}

namespace {

constexpr float kStickBack = 48.0f;       // the stand line lies this far behind the marker
constexpr float kStickEndMargin = 24.0f;  // stand points stay this far in from the ends
constexpr float kStickLowProbe = 48.0f;   // heights of the side probes above the base
constexpr float kStickHighProbe = 96.0f;
constexpr float kStickProbeAhead = 64.0f; // the probes' reach forward past the cover
constexpr float kStickTopFrom = 64.0f;    // the over-the-top probe: the room above ...
constexpr float kStickTopTo = 128.0f;
constexpr float kStickTopAt = 80.0f;      // ... and the cover in front at this height

// The half extents of a marker's mesh (zero for an object without one).
D3DXVECTOR3 MarkerHalfExtents(HOBJECT marker) {
    if (marker->dwType != OT_MESH || !marker->Object) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const EMesh* mesh = static_cast<const EMesh*>(marker->Object);
    const D3DXVECTOR3 size = mesh->vMax - mesh->vMin;
    return D3DXVECTOR3(size.x * mesh->vScale.x, size.y * mesh->vScale.y, size.z * mesh->vScale.z) * 0.5f;
}

} // namespace

// The marker's stand line and what the character can do from it: lean out to either
// side low or high, or shoot over the top.
void CPostacMgr::MeasureStickMarker(strPostac* c, HOBJECT marker) const {
    const D3DXVECTOR3 half = MarkerHalfExtents(marker);
    c->fStickHalfWidth = half.x;
    c->fStickHalfHeight = half.y;
    c->fStickHalfDepth = half.z;
    c->vStickRight = marker->Rotation.vRight;
    c->vStickForward = marker->Rotation.vForward;
    c->vStickBase = marker->vPos - D3DXVECTOR3(0.0f, half.y, 0.0f) - c->vStickForward * kStickBack;
    c->fStickStandOffset = std::max(half.x - kStickEndMargin, 0.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f), ahead = c->vStickForward * kStickProbeAhead;
    const auto open = [&](float height, float side) {
        const D3DXVECTOR3 from = c->vStickBase + up * height;
        const D3DXVECTOR3 end = from + c->vStickRight * (side * (half.x + kStickEndMargin));
        const D3DXVECTOR3 out = end + ahead;
        return BYTE(!IsSegmentBlocked(&from, &end) && !IsSegmentBlocked(&end, &out));
    };
    c->bStickLeftLow = open(kStickLowProbe, -1.0f);
    c->bStickLeftHigh = open(kStickHighProbe, -1.0f);
    c->bStickRightLow = open(kStickLowProbe, 1.0f);
    c->bStickRightHigh = open(kStickHighProbe, 1.0f);
    const D3DXVECTOR3 roomFrom = c->vStickBase + up * kStickTopFrom, roomTo = c->vStickBase + up * kStickTopTo;
    const D3DXVECTOR3 coverFrom = c->vStickBase + up * kStickTopAt, coverTo = coverFrom + ahead;
    c->bStickOverTop = BYTE(!IsSegmentBlocked(&roomFrom, &roomTo) && IsSegmentBlocked(&coverFrom, &coverTo));
}

void CPostacMgr::EstimateDoStickMarker(strPostac* c, HOBJECT marker) {
    if (!c || !marker) return;
    MeasureStickMarker(c, marker);
    // The stand point nearer to where the character meets the marker's line.
    const D3DXVECTOR3 fromBase = c->vPos - c->vStickBase;
    const float along = D3DXVec3Dot(&fromBase, &c->vStickRight);
    const D3DXVECTOR3 plus = c->vStickBase + c->vStickRight * c->fStickStandOffset;
    const D3DXVECTOR3 minus = c->vStickBase - c->vStickRight * c->fStickStandOffset;
    const D3DXVECTOR3 meet = c->vStickBase + c->vStickRight * along;
    c->iStickGoalSide = postac::PointDistance(minus, meet) < postac::PointDistance(plus, meet) ? 1 : 0;
    const D3DXVECTOR3 goal = c->iStickGoalSide ? minus : plus;
    // Held there: the stand point within the marker's half width; lean out at that end;
    // over the top where the cover allows it, and always when that end is closed.
    c->vStickAnchor = goal;
    c->fStickRadius = c->fStickHalfWidth;
    c->vStickSide = c->vStickRight;
    c->bLeftSide = BYTE(c->iStickGoalSide);
    const bool endOpen = c->iStickGoalSide ? (c->bStickLeftLow || c->bStickLeftHigh)
                                           : (c->bStickRightLow || c->bStickRightHigh);
    c->bStickMozeStac = c->bStickOverTop;
    c->bForceOverTop = BYTE(c->bStickOverTop && !endOpen);
    if (!EnsurePlace(c)) return;
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
    if (!c->dwPathPoints) {
        if (GoalsDebug()) Console.Print("EstimateDoStickMarker - FillPathTo failed!");
        return;
    }
    AppendPoint(c, goal);
    StartPath(c, true);
    c->pStickMarker = marker;
    c->bGoingToStickMarker = 1;
    ChooseMoveAnimation(c, true);
}

void CPostacMgr::EstimateDoPostaci(strPostac* c) {
    for (const strPostac& other : m_Postacie) {
        if (!other.bUsed || other.bGhost || StrCmpI(other.szName, c->pActFaza->szEstimateDoPostaci) != 0) continue;
        c->vFinalPoint = other.pModel ? other.pModel->vPos : other.vPos;
        const D3DXVECTOR3 goal = c->vFinalPoint;
        PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
        return;
    }
}

namespace {

// The point short of the goal by `shortBy`, put onto the floor.
D3DXVECTOR3 ShortOf(CPostacMgr& mgr, strPostac* c, const D3DXVECTOR3& goal, float shortBy) {
    D3DXVECTOR3 way = goal - c->vPos;
    const float length = D3DXVec3Length(&way);
    way /= length > 0.0f ? length : 1.0f;
    D3DXVECTOR3 point = c->vPos + way * std::max(length - shortBy, 0.0f);
    mgr.ProbeFloor(c, &point);
    return point;
}

} // namespace

void CPostacMgr::EstimateDoGracza(strPostac* c) {
    if (!c->pTarget || postac::PointDistance(c->vPos, c->vAlarmPoint) > kMaxChase) return;
    const D3DXVECTOR3 towards = c->bSecurity && postac::HeroOneActive() ? c->vTargetPoint : c->vAlarmPoint;
    const float shortBy = 120.0f + 96.0f * float(qvplat::Rand() % 3);
    const D3DXVECTOR3 goal = ShortOf(*this, c, towards, shortBy);
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
}

void CPostacMgr::EstimateDoGraczaBot(strPostac* c) {
    if (postac::PointDistance(c->vPos, c->vAlarmPoint) > kMaxChase) return;
    const D3DXVECTOR3 goal = ShortOf(*this, c, Player.m_vPos, 128.0f);
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
}

void CPostacMgr::EstimateOdGracza(strPostac* c) {
    D3DXVECTOR3 away = c->vPos - c->vAlarmPoint;
    away.y = 0.0f;
    const float length = D3DXVec3Length(&away);
    away /= length > 0.0f ? length : 1.0f;
    const D3DXVECTOR3 goal =
        c->vPos + away * std::clamp(postac::PointDistance(c->vAlarmPoint, c->vPos), 1024.0f, 2048.0f);
    PathMgr.FillPathTo(c->pActPlace, &goal, c, kSearchDepth);
}

// --- Finders over the graph ---

void CPostacMgr::EstimateKryjowka(strPostac* c) {
    strPlace* start = c->pActPlace;
    const strPath* graph = start ? GraphOf(c, start) : nullptr;
    if (!c->pTarget || !graph) {
        if (GoalsDebug()) Console.Print2("EstimateKryjowka - nie ma pActPlace postaci ", c->szName);
        return;
    }
    for (strPlace* p = graph->pPlaces; p; p = p->next)
        p->fCost = p != start && CPathMgr::IsEdgeNode(p) ? Manhattan(p->realpos, start->realpos) : kNoCost;
    for (strPlace* p = CheapestCandidate(graph); p; p = CheapestCandidate(graph)) {
        p->fCost = kNoCost;
        const D3DXVECTOR3 eye = Raised(p->realpos);
        if (!IsLineBlocked(&eye, c->pTarget, &c->vAlarmPoint)) continue;
        const D3DXVECTOR3 goal = p->realpos;
        PathMgr.FillPathTo(start, &goal, c, kSearchDepth);
        return;
    }
    EstimateKluczy(c);
}

void CPostacMgr::EstimateDoStrzaluSciezkami(strPostac* c) {
    strPlace* start = c->pActPlace;
    const strPath* graph = start ? GraphOf(c, start) : nullptr;
    if (!c->pTarget || !graph) return;
    for (strPlace* p = graph->pPlaces; p; p = p->next) {
        const float d = postac::PointDistance(p->realpos, start->realpos);
        const bool candidate = p != start && p->bWalkable && d >= 128.0f && d <= 4000.0f &&
                               Manhattan(p->realpos, c->vAlarmPoint) >= 192.0f;
        p->fCost = candidate ? d : kNoCost;
    }
    for (strPlace* p = CheapestCandidate(graph); p; p = CheapestCandidate(graph)) {
        p->fCost = kNoCost;
        const D3DXVECTOR3 eye = Raised(p->realpos);
        if (IsLineBlocked(&eye, c->pTarget, &c->vAlarmPoint)) continue;
        if (GoalsDebug()) Console.Print("EstimateDoStrzaluSciezkami ma punkt, fill path to!");
        const D3DXVECTOR3 goal = p->realpos;
        PathMgr.FillPathTo(start, &goal, c, kSearchDepth);
        return;
    }
    ++c->dwFarUpdates;
    if (g_Settings.Debug) Console.Print("EstimateDoStrzaluSciezkami nie ma kandydata");
    EstimateKluczy(c);
}

void CPostacMgr::EstimateDoStrzalu(strPostac* c) {
    if (!c->pTarget) return;
    const float distance = postac::PointDistance(c->vPos, c->vAlarmPoint);
    if (distance < 640.0f || (distance < 4096.0f && qvplat::Rand() % 2 == 0)) {
        EstimateDoStrzaluSciezkami(c);
        return;
    }
    strPlace* start = c->pActPlace;
    if (start) {
        const int direct = AlarmSlot(c), side = RandomSide();
        for (int turn = 2; turn <= 8; ++turn) {
            const DWORD count = WalkStraight(c, start, TurnSlot(direct, turn * side), kLineNodes, true);
            for (DWORD i = 2; count >= 3 && i + 1 < count; ++i) {
                const D3DXVECTOR3 eye = Raised(c->pPathNodes[i]->realpos);
                if (IsLineBlocked(&eye, c->pTarget, &c->vAlarmPoint)) continue;
                c->dwPathNodes = i + 1;
                c->pTargetPlace = c->pPathNodes[i];
                PathMgr.CreatePathPoints(c);
                if (GoalsDebug()) Console.Print("EstimateDoStrzalu znalazlo punkt!");
                return;
            }
        }
    }
    c->dwPathNodes = 0;
    if (distance >= 4040.0f)
        ++c->dwFarUpdates;
    else
        EstimateDoStrzaluSciezkami(c);
}

bool CPostacMgr::EstimateKluczy(strPostac* c) {
    strPlace* start = c->pActPlace;
    if (!c->pTarget || !start) return false;
    const int direct = AlarmSlot(c), side = RandomSide();
    for (int turn = 2; turn < 2 + PATH_SLOTS; ++turn) {
        const int slot = TurnSlot(direct, turn * side);
        strPlace* q = start->pNeighbours[slot];
        if (!q) continue;
        for (int k = 0; k < PATH_SLOTS; ++k) {
            strPlace* r = q->pNeighbours[TurnSlot(slot, k * side)];
            if (!r || r == start || postac::PointDistance(r->realpos, c->vPos) < 8.0f) continue;
            SetChain(c, {q, r});
            StartPath(c, true);
            return true;
        }
    }
    return false;
}

void CPostacMgr::EstimateBok(strPostac* c, DWORD maxNodes) {
    strPlace* start = c->pActPlace;
    if (!c->pTarget || !start) return;
    const int first = TurnSlot(AlarmSlot(c), 2 * RandomSide());
    for (int k = 0; k < PATH_SLOTS; ++k) {
        const int slot = TurnSlot(first, k);
        const strPlace* next = start->pNeighbours[slot];
        if (!next || !next->pNeighbours[slot]) continue;
        const DWORD count = WalkStraight(c, start, slot, std::min<DWORD>(maxNodes, MAX_PATH_NODES), false);
        c->pTargetPlace = count ? c->pPathNodes[count - 1] : nullptr;
        PathMgr.CreatePathPoints(c);
        return;
    }
    EstimateKluczy(c);
}

void CPostacMgr::EstimateKroczek(strPostac* c, int side) {
    strPlace* start = c->pActPlace;
    if (!c->pTarget || !start) return;
    strPlace* step = start->pNeighbours[TurnSlot(AlarmSlot(c), 2 * side)];
    if (step)
        SetChain(c, {step});
    else
        EstimateKluczy(c);
}

// --- Patrol and free sides ---

void CPostacMgr::StartPatrol(strPostac* c) {
    c->fSegmentLength = c->fSegmentDone = 0.0f;
    c->pTargetPlace = nullptr;
    c->bOnPath = 0;
    c->dwPathNodes = 0;
    const int heading = CPathMgr::DirectionIndex(c->vMoveDir);
    strPlace* start = c->pActPlace;
    if (!start) return;
    auto usable = [start](int slot) {
        const strPlace* n = start->pNeighbours[slot];
        return n && n->bWalkable && std::fabs(n->realpos.y - start->realpos.y) <= kStepTolerance;
    };
    int chosen = -1;
    for (int round = 0; round < 17 && chosen < 0; ++round) {
        const int a = qvplat::Rand() % 2, b = qvplat::Rand() % 2;
        const int first = TurnSlot(heading, a - b);
        if (usable(first)) {
            chosen = first;
            break;
        }
        const int d = qvplat::Rand() % 3, e = qvplat::Rand() % 3;
        const int second = TurnSlot(first, d - e);
        if (usable(second)) {
            chosen = second;
            break;
        }
        const int third = qvplat::Rand() % PATH_SLOTS;
        if (usable(third)) chosen = third;
    }
    for (int k = 0; k < PATH_SLOTS && chosen < 0; ++k)
        if (usable(TurnSlot(heading, k))) chosen = TurnSlot(heading, k);
    SetChain(c, {start, chosen < 0 ? start : start->pNeighbours[chosen]});
    StartPath(c, true);
}

bool CPostacMgr::HasFreeSide(const strPostac* c, int side) const {
    return c->pTarget && c->pActPlace && c->pActPlace->pNeighbours[TurnSlot(AlarmSlot(c), 2 * side)];
}

bool CPostacMgr::IsFreeLeft(const strPostac* c) const { return c->fDistToTarget >= 3048.0f && HasFreeSide(c, -1); }

bool CPostacMgr::IsFreeRight(const strPostac* c) const { return c->fDistToTarget >= 3048.0f && HasFreeSide(c, 1); }
