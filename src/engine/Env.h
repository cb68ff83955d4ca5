// The environment: fog, ambient and sky-light values of the world. For now the fog
// slots that the device start and the focus manager set and read.
#pragma once

#include "platform/win/wintypes.h"

class Env {
public:
    static constexpr int kFogSlots = 4;

    // Stores fog colour i and makes it the camera's clear colour.
    void SetFogColor(DWORD color, int index);
    void GetFogColor(DWORD* out, int index) const;
    void SetFogFar(float value, int index);
    void SetFogNear(float value, int index);
    void GainFocus() {}

    DWORD dwFogColor[kFogSlots] = {};
    float fFogFar[kFogSlots] = {};
    float fFogNear[kFogSlots] = {};
};

extern Env Environment;
