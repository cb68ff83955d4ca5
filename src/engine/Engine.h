// The engine object and its object table. For now only what saved games need to
// refer to objects: a record's persistent id and the look-up by it.
#pragma once

#include "platform/win/wintypes.h"

// One record of the engine's object table.
struct EObjectRecord {
    DWORD PESEL[3]; // persistent id: creation time, a random value, the slot index
};

typedef EObjectRecord* HOBJECT;

class EEngine {
public:
    // The live record whose three PESEL words equal pesel[0..2]; null when none or pesel is null.
    HOBJECT FindObjectByPesel(const DWORD* pesel);
};

extern EEngine Engine;
