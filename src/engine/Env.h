// The environment: fog, ambient and sky-light values of the world. For now the fog
// slots that the device start and the focus manager set and read, and the operations
// the console calls.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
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
    void EnableFog();
    void DisableFog();
    void SetFogR(float value, int index);
    void SetFogG(float value, int index);
    void SetFogB(float value, int index);
    void SetAmbientR(float value, int index);
    void SetAmbientG(float value, int index);
    void SetAmbientB(float value, int index);
    void SetSkyLightColorR(int index, float value);
    void SetSkyLightColorG(int index, float value);
    void SetSkyLightColorB(int index, float value);
    void SetBloomParams(float cone, float power);
    void SetSkyLightDirection(int index, const D3DXVECTOR3* direction);
    void SetLensFlareDirection(const D3DXVECTOR3* direction);

    DWORD dwFogColor[kFogSlots] = {};
    float fFogFar[kFogSlots] = {};
    float fFogNear[kFogSlots] = {};
    float fSkyLightPower[3] = {2.0f, 2.0f, 2.0f}; // sky light powers
};

extern Env Environment;
