/*
 * Clears a rider's settings and running state, then sets the fields whose resting value is not
 * zero.
 */
#include "engine/BezierMoving.h"

#include "engine/ZeroFill.h"

void EBezierMovingParams::Reset() {
    ZeroFill(this);
    bStartOnLoad = 1;
    bPassBlockers = 1;
    bPlaceOnPath = 1;
}

void EBezierMovingState::Reset() {
    ZeroFill(this);
    qBase = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    Rotation = ERotation();
    bStopAtBlockers = 1;
    dSpeedFactor = 1.0;
    dRampTime = 1.0;
}
