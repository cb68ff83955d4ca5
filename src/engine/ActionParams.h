// Stand-in for the action block: only the members the object table reads, at their
// fixed offsets; the rest of the 6852 bytes is held unnamed until the block is built.
#pragma once

#include <cstddef>

#include "platform/win/wintypes.h"

struct EActionParams {
    DWORD bEnabled = 0; // the block is in use; 0: no block
    BYTE abBlock1[3736] = {};
    BYTE bMiniGameOn = 0; // the object owns a mini-game
    BYTE abBlock2[2714] = {};
    char szRadio[64] = {}; // radio name; empty when the object has none
    BYTE abBlock3[333] = {};
};
static_assert(sizeof(EActionParams) == 6852);
static_assert(offsetof(EActionParams, bMiniGameOn) == 3740);
static_assert(offsetof(EActionParams, szRadio) == 6455);
