// Stand-in for the death block: only the members the object table reads, at their
// fixed offsets; the rest of the 2784 bytes is held unnamed until the block is built.
#pragma once

#include <cstddef>

#include "platform/win/wintypes.h"

struct EDeathParams {
    BYTE bActive = 0; // the block is in use; 0: no block
    BYTE abBlock1[43] = {};
    float fHP = 1.0f; // hit points the object starts with
    BYTE abBlock2[2736] = {};
};
static_assert(sizeof(EDeathParams) == 2784);
static_assert(offsetof(EDeathParams, fHP) == 44);
