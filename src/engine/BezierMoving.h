// How an object rides a bezier path: its settings from the world file and its running
// state. Both live inside the object record.
#pragma once

#include <cstddef>

#include "app/Rotation.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct BezierNode;

// Settings of a rider, copied whole through EEngine::Set/GetBezierMovingParams. Holds no
// pointer, so its layout is fixed.
struct EBezierMovingParams {
    BYTE bEnabled;
    BYTE bStartOnLoad;
    BYTE bSpare;
    BYTE bPassBlockers;
    char szStartNode[130];
    DWORD dwLaps; // 0: no limit
    BYTE bKeepOrientation;
    BYTE bPlaceOnPath;
    double dStartPause;
    double dLapPause;

    EBezierMovingParams() { Reset(); }
    void Reset();
};
static_assert(sizeof(EBezierMovingParams) == 160);
static_assert(offsetof(EBezierMovingParams, szStartNode) == 4);
static_assert(offsetof(EBezierMovingParams, dwLaps) == 136);
static_assert(offsetof(EBezierMovingParams, bPlaceOnPath) == 141);
static_assert(offsetof(EBezierMovingParams, dStartPause) == 144);
static_assert(offsetof(EBezierMovingParams, dLapPause) == 152);

// Speed modes of a ride.
enum : DWORD {
    BEZIER_SPEED_STEADY = 0,
    BEZIER_SPEED_SLOWING_DOWN = 1,
    BEZIER_SPEED_SPEEDING_UP = 2,
};

// The running ride of one object.
struct EBezierMovingState {
    BYTE bMoving;
    D3DXQUATERNION qBase; // the object's orientation when the ride started
    BezierNode* pStartNode;
    BezierNode* pNode; // current node
    DWORD iAktPointInNode;
    double dSegmentDistance;
    double dNodeDistance;
    double dSpeed;
    D3DXVECTOR3 vPos; // handed to and from the object
    ERotation Rotation;
    BYTE bNodePause;
    double dNodePauseTime;
    BYTE bStopAtBlockers;
    BYTE bHeld;
    DWORD dwStartNodeArrivals;
    BYTE bLapPause;
    double dLapPauseTime;
    DWORD dwSpeedMode;
    double dSpeedFactor;
    double dRampTime;

    EBezierMovingState() { Reset(); }
    void Reset();
};
