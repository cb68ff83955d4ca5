// Parameter records shared by action and death blocks, the camera and the pane
// breaker: a screen shake, a shake bound to an object, and a breaking glass pane.
// They lie inside blocks that saved games keep as bytes, so their layouts are fixed.
#pragma once

#include <cstddef>

#include "platform/win/wintypes.h"

// A camera shake bound to an object; it lasts until the camera stops its shakes.
struct EObjectShakeParams {
    DWORD bOn = 0;            // the world file stores a byte into the first byte
    float fAmplitude0 = 0.3f; // degrees
    float fPeriod0 = 0.1f;    // seconds
    float fAmplitude1 = 0.1f;
    float fPeriod1 = 0.2f;
    float fAmplitude2 = 0.3f;
    float fPeriod2 = 1.0f;
    float fRange = 0.0f; // above 0: weakens with the camera's distance, none beyond
};
static_assert(sizeof(EObjectShakeParams) == 32);
static_assert(offsetof(EObjectShakeParams, fAmplitude0) == 4);
static_assert(offsetof(EObjectShakeParams, fRange) == 28);

// A screen shake at a position that fades out over its duration.
struct EShakeParams {
    DWORD bOn = 0;             // the world file stores a byte into the first byte
    float fAmplitude0 = 20.0f; // degrees
    float fPeriod0 = 1.0f;     // seconds
    float fAmplitude1 = 12.0f;
    float fPeriod1 = 1.4f;
    float fAmplitude2 = 8.0f;
    float fPeriod2 = 1.4f;
    float fRange = 640.0f;
    float fDuration = 4.0f;
};
static_assert(sizeof(EShakeParams) == 36);
static_assert(offsetof(EShakeParams, fAmplitude0) == 4);
static_assert(offsetof(EShakeParams, fRange) == 28);
static_assert(offsetof(EShakeParams, fDuration) == 32);

// How an object breaks into flying shards when it dies (render/PaneCrashMgr).
struct EPaneCrashParams {
    DWORD bOn = 0; // the world file stores a byte into the first byte
    DWORD dwSubdivisions = 0; // rounds of subdivision, each turning a triangle into six
    BYTE bNoCollision = 1;    // shards pass through the world
    BYTE abPadding0[3] = {};
    float fThickness = 1.8f; // depth of each shard prism
    float fSpeed = 1.0f;     // factor on the random start speed
    INT iSpinMin = 8;        // start spin range, radians per second
    INT iSpinMax = 24;
    BYTE bSwitch1 = 1; // kept, unused
    BYTE abPadding1[3] = {};
    float fParam2 = 1.0f; // kept, unused
    float fParam3 = 0.2f; // kept, unused
    float fLifetime = 1.2f; // seconds from the break until the shards vanish
};
static_assert(sizeof(EPaneCrashParams) == 44);
static_assert(offsetof(EPaneCrashParams, bNoCollision) == 8);
static_assert(offsetof(EPaneCrashParams, iSpinMin) == 20);
static_assert(offsetof(EPaneCrashParams, bSwitch1) == 28);
static_assert(offsetof(EPaneCrashParams, fLifetime) == 40);
