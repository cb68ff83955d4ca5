// Per-object light blocks: the named lights of a mesh and the blinking of a light.
// Saved games store both as their bytes, so their layouts are fixed.
#pragma once

#include <cstddef>

#include "app/BlockRecycler.h"
#include "platform/win/wintypes.h"

constexpr int LIGHT_CONTROL_NAMES = 32;

struct ELightControlParams {
    BYTE bForceLightControl = 0; // the object's lights are the named ones; 0: no block
    BYTE bLightControlFlag2 = 0;
    char aszLightNames[LIGHT_CONTROL_NAMES][32] = {};

    // Blocks are recycled: a world load makes one per object and leaving it frees them.
    static void* operator new(size_t size) { return BlockRecycler<ELightControlParams>::Take(size); }
    static void operator delete(void* block, size_t size) { BlockRecycler<ELightControlParams>::Give(block, size); }
};
static_assert(sizeof(ELightControlParams) == 1026);
static_assert(offsetof(ELightControlParams, aszLightNames) == 2);

struct ELightBlinkParams {
    BYTE bOn = 0;
    BYTE abPadding[3] = {};
    float fLowPower = 0.0f;
    float fLowPowerRandom = 0.0f;
    float fHighPower = 2.0f;
    float fHighPowerRandom = 0.0f;
    float fInterval = 1.0f; // seconds between toggles
    float fIntervalRandom = 0.0f;
};
static_assert(sizeof(ELightBlinkParams) == 28);
static_assert(offsetof(ELightBlinkParams, fLowPower) == 4);
static_assert(offsetof(ELightBlinkParams, fIntervalRandom) == 24);
