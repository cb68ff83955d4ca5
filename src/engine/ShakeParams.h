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

// How an object breaks as a glass pane; the pane breaker gives the values meaning.
struct EPaneCrashParams {
    DWORD bOn = 0; // the world file stores a byte into the first byte
    INT iParam0 = 0;
    BYTE bSwitch0 = 1;
    BYTE abPadding0[3] = {};
    float fParam0 = 1.8f;
    float fParam1 = 1.0f;
    INT iParam1 = 8;
    INT iParam2 = 24;
    BYTE bSwitch1 = 1;
    BYTE abPadding1[3] = {};
    float fParam2 = 1.0f;
    float fParam3 = 0.2f;
    float fParam4 = 1.2f;
};
static_assert(sizeof(EPaneCrashParams) == 44);
static_assert(offsetof(EPaneCrashParams, bSwitch0) == 8);
static_assert(offsetof(EPaneCrashParams, iParam1) == 20);
static_assert(offsetof(EPaneCrashParams, bSwitch1) == 28);
static_assert(offsetof(EPaneCrashParams, fParam4) == 40);
