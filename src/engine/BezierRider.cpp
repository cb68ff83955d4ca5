// Objects riding bezier paths: pauses, blocker holds, speed ramps, laps, arrivals at
// nodes, and the position and orientation handed back to the object every frame.
#include <cstdio>

#include "app/Console.h"
#include "engine/Angles.h"
#include "engine/BezierMgr.h"
#include "engine/BezierPlace.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"

namespace {

// How spending a frame's travel ended.
enum class Travel {
    Spent,     // the step time is used up
    Interrupt, // an arrival started a pause or a hold; time is left
    Stopped,   // the ride ended or the object is gone
};

void PrintNamed(const char* label, const char* name) {
    Console.Print(label);
    Console.Print(name);
}

void ReportInternalError(HOBJECT h, const char* problem) {
    char line[256];
    std::snprintf(line, sizeof line, "BezierMgr.cpp: Internal ERROR: %s", problem);
    Console.Print(line);
    std::snprintf(line, sizeof line, "Problematic object name: %s", h->szName);
    Console.Print(line);
    const BezierNode* start = h->BezierMovingState.pStartNode;
    std::snprintf(line, sizeof line, "Bezier start node name: %s", start ? start->szName : "");
    Console.Print(line);
}

// A pause takes the step time while it lasts; true while the rider stays.
bool TakePause(BYTE* pausing, double* remaining, double* step) {
    if (!*pausing) return false;
    if (*step <= *remaining) {
        *remaining -= *step;
        return true;
    }
    *step -= *remaining;
    *remaining = 0.0;
    *pausing = 0;
    return false;
}

// The step time of this frame, then the ramp moves the speed factor.
double RampedStep(EBezierMovingState& s, double dt) {
    const double step = dt * s.dSpeedFactor;
    if (s.dwSpeedMode == BEZIER_SPEED_SLOWING_DOWN) {
        if (s.dRampTime > 0.0) s.dSpeedFactor -= dt / s.dRampTime;
        if (s.dSpeedFactor < 0.0) s.dSpeedFactor = 0.0;
    } else if (s.dwSpeedMode == BEZIER_SPEED_SPEEDING_UP) {
        s.dSpeedFactor = s.dRampTime > 0.0 ? s.dSpeedFactor + dt / s.dRampTime : 1.0;
        if (s.dSpeedFactor >= 1.0) {
            s.dSpeedFactor = 1.0;
            s.dwSpeedMode = BEZIER_SPEED_STEADY;
        }
    }
    return step;
}

// Value 0 (speed) or 1 (roll), blended towards the next node's by the distance along.
double NodeBlend(const EBezierMovingState& s, int value) {
    const BezierNode* node = s.pNode;
    const double from = node->fValues[value];
    if (!node->pNextInPath || node->dLength <= 0.0) return from;
    return from + (node->pNextInPath->fValues[value] - from) * (s.dNodeDistance / node->dLength);
}

bool Waits(const EBezierMovingState& s) {
    return s.bLapPause || s.bNodePause || (s.bHeld && s.bStopAtBlockers);
}

ERotation RiderOrientation(const EBezierMovingState& s, const EBezierMovingParams& p, D3DXVECTOR3 direction) {
    const BezierNode* node = s.pNode;
    const BezierNode* next = node->pNextInPath ? node->pNextInPath : node;
    const float along = node->dLength > 0.0 ? float(s.dNodeDistance / node->dLength) : 0.0f;
    ERotation rotation;
    if (p.bKeepOrientation) rotation.Set(&s.qBase);
    const D3DXVECTOR3& fixed = node->vFixedRotation;
    ERotation fixedTurn(fixed.y * DEGREES_TO_RADIANS, fixed.x * DEGREES_TO_RADIANS,
                        fixed.z * DEGREES_TO_RADIANS);
    rotation.Multiply(&fixedTurn.qRotation);
    D3DXVECTOR3 blended;
    D3DXVec3Lerp(&blended, &node->vInterpolationRotation, &next->vInterpolationRotation, along);
    ERotation blendedTurn(blended.y * DEGREES_TO_RADIANS, blended.x * DEGREES_TO_RADIANS,
                          blended.z * DEGREES_TO_RADIANS);
    rotation.Multiply(&blendedTurn.qRotation);
    if (D3DXVec3LengthSq(&direction) == 0.0f) return rotation;
    ERotation facing(&direction);
    rotation.Multiply(&facing.qRotation);
    rotation.RotateAxisAngle(&direction, float(NodeBlend(s, 1)) * DEGREES_TO_RADIANS);
    return rotation;
}

} // namespace

void EBezierMgr::StartObjectOnPath() {
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !h->BezierMovingState.bMoving) continue;
        EBezierMovingState& s = h->BezierMovingState;
        EEngine::GetObjectPosition(h, &s.vPos);
        EEngine::GetObjectTransform(h, &s.Rotation);
        MoveObject(h, Engine.fFrameTime);
        if (!h->bUsed) continue;
        EEngine::SetObjectPosition(h, &s.vPos, false);
        EEngine::SetObjectTransform(h, &s.Rotation);
    }
}

void EBezierMgr::RunNodeActions(HOBJECT h, BezierNode* node) {
    if (!h || !node) return;
    EBezierMovingState& s = h->BezierMovingState;
    const EBezierMovingParams& p = h->BezierMovingParams;
    s.iAktPointInNode = 0;
    s.dSegmentDistance = 0.0;
    s.dNodeDistance = 0.0;
    s.pNode = node;
    s.dSpeed = node->fValues[0];
    if (node == s.pStartNode) {
        ++s.dwStartNodeArrivals;
        const double pause = s.dwStartNodeArrivals == 1 ? p.dStartPause : p.dLapPause;
        if (pause > 0.0) {
            s.bLapPause = 1;
            s.dLapPauseTime = pause;
        }
    }
    s.bNodePause = node->bPauseInNode;
    s.dNodePauseTime = node->dPauseTime;
    if (node->bBlocker && s.bStopAtBlockers) s.bHeld = 1;
    GameAI.SetZmienna(node->szGameAISet, nullptr);
    GameAI.UnsetZmienna(node->szGameAIUnset, nullptr);
    EEngine::RunActionOn(node->szGiveActionTo, false);
}

namespace {

// The rider has finished its node's last segment: on to the next node, or back to the
// start node at the end of an open chain. False when the ride ends.
bool ArriveAfterNode(HOBJECT h) {
    EBezierMovingState& s = h->BezierMovingState;
    const DWORD laps = h->BezierMovingParams.dwLaps;
    BezierNode* next = s.pNode->pNextInPath;
    if (!next && laps != 0 && s.dwStartNodeArrivals >= laps) {
        s.iAktPointInNode = BezierPlace::SegmentCount(s.pNode) - 1;
        s.dSegmentDistance = BezierPlace::SegmentLength(s.pNode, s.iAktPointInNode);
        EEngine::StopBezierMoving(h);
        return false;
    }
    BezierMgr.RunNodeActions(h, next ? next : s.pStartNode);
    if (!h->bUsed) return false;
    if (next && next == s.pStartNode && laps != 0 && s.dwStartNodeArrivals > laps) {
        EEngine::StopBezierMoving(h);
        return false;
    }
    return true;
}

// A frame's ride ends after this many segments, whatever is left of its step. Speeds
// are held to 100 laps of all paths a second at load, but a short loop beside a long
// path could still be ridden round billions of times in one frame.
constexpr int kMostSegmentsAFrame = 1 << 20;

void ReportSegmentBudgetSpent(HOBJECT h) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "ERROR in BezierMgr.cpp: %s rode %d path segments in one frame; the rest of its step is dropped",
                  h->szName, kMostSegmentsAFrame);
    Console.Print(line);
}

// Spends the step time along the node's samples at the rider's speed. Arrivals that
// took no time are counted across the whole frame (pauses of no length included): a
// path of no length would otherwise be ridden round for ever within one frame.
Travel SpendStep(HOBJECT h, double* step, int nodeCount, int* arrivalsWithoutTime, int* segmentsLeft) {
    EBezierMovingState& s = h->BezierMovingState;
    while (*step > 0.0 && s.dSpeed > 0.0) {
        if (--*segmentsLeft < 0) {
            ReportSegmentBudgetSpent(h);
            *step = 0.0;
            break;
        }
        const double length = BezierPlace::SegmentLength(s.pNode, s.iAktPointInNode);
        const double distance = s.dSpeed * *step;
        if (s.dSegmentDistance + distance <= length) {
            s.dSegmentDistance += distance;
            s.dNodeDistance += distance;
            if (s.dNodeDistance > s.pNode->dLength) s.dNodeDistance = s.pNode->dLength;
            *step = 0.0;
            break;
        }
        const double rest = length > s.dSegmentDistance ? length - s.dSegmentDistance : 0.0;
        *step -= rest / s.dSpeed;
        s.dNodeDistance += rest;
        if (s.dNodeDistance > s.pNode->dLength) s.dNodeDistance = s.pNode->dLength;
        ++s.iAktPointInNode;
        s.dSegmentDistance = 0.0;
        s.dSpeed = NodeBlend(s, 0);
        if (s.iAktPointInNode < BezierPlace::SegmentCount(s.pNode)) continue;
        if (!ArriveAfterNode(h)) return Travel::Stopped;
        *arrivalsWithoutTime = rest > 0.0 ? 0 : *arrivalsWithoutTime + 1;
        if (*arrivalsWithoutTime > nodeCount) break;
        if (Waits(s)) return Travel::Interrupt;
    }
    return Travel::Spent;
}

int CountNodes(const BezierNode* nodes) {
    int count = 0;
    for (; nodes; nodes = nodes->pNext) ++count;
    return count;
}

} // namespace

void EBezierMgr::MoveObject(HOBJECT h, double dt) {
    if (!h) return;
    EBezierMovingState& s = h->BezierMovingState;
    const EBezierMovingParams& p = h->BezierMovingParams;
    if (!s.pStartNode) s.pStartNode = FindNode(p.szStartNode);
    if (!s.pStartNode) {
        Console.Print("ERROR: Start bezier node not found!");
        PrintNamed("Bad node name:", p.szStartNode);
        PrintNamed("Bad object name:", h->szName);
        return;
    }
    if (!s.pNode) s.pNode = s.pStartNode;
    if (s.iAktPointInNode >= BezierPlace::SegmentCount(s.pNode)) {
        ReportInternalError(h, "segment index past the samples");
        return;
    }

    // A rider that waits the whole frame stays where it is; one that arrived at a
    // pause or a blocker this frame is placed at that node.
    double step = RampedStep(s, dt);
    bool travelled = false;
    int arrivalsWithoutTime = 0;
    int segmentsLeft = kMostSegmentsAFrame;
    for (;;) {
        if (TakePause(&s.bLapPause, &s.dLapPauseTime, &step)) break;
        if (s.bHeld) {
            if (s.bStopAtBlockers) break;
            s.bHeld = 0;
            s.bStopAtBlockers = p.bPassBlockers;
        }
        if (TakePause(&s.bNodePause, &s.dNodePauseTime, &step)) break;
        const Travel travel = SpendStep(h, &step, CountNodes(m_pNodes), &arrivalsWithoutTime, &segmentsLeft);
        if (travel == Travel::Stopped && !h->bUsed) return;
        travelled = true;
        if (travel != Travel::Interrupt) break;
    }
    if (!travelled) return;

    const BezierPlace place{s.pNode, s.iAktPointInNode, s.dSegmentDistance};
    s.vPos = place.Position();
    if (!s.pNode->bDontFollow) s.Rotation = RiderOrientation(s, p, place.Direction());
}

std::int32_t EBezierMgr::SavedNodeNr(HOBJECT h) {
    if (!h || !h->BezierMovingState.pNode) return -1;
    return std::int32_t(h->BezierMovingState.pNode->nr);
}

void EBezierMgr::RestoreRiderNodes(HOBJECT h, const EBezierMovingParams* savedParams, std::int32_t nodeNr) {
    if (!h) return;
    EBezierMovingState& s = h->BezierMovingState;
    s.pStartNode = savedParams && savedParams->bEnabled ? FindNode(savedParams->szStartNode) : nullptr;
    s.pNode = nodeNr >= 0 ? FindNodeByNr(nodeNr) : nullptr;
}
