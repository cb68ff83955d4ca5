// The environment: ambient, fog and sky-light values of the world that the renderer
// reads, and the sky mesh. For now the values kept as the device start, the focus
// manager and the world file give them; nothing draws the sky yet.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// Sky light and lens-flare directions before anything sets them.
inline const D3DXVECTOR3 ENV_DEFAULT_DIRECTION(-1.0f, -0.5f, 0.5f);

class Env {
public:
    static constexpr int kFogSlots = 4; // also the ambient colours
    static constexpr int kSkyLights = 3;

    Env();

    void SetAmbientColor(DWORD color, int index);
    void GetAmbientColor(DWORD* out, int index) const;
    // Stores fog colour i and makes it the camera's clear colour; fog colour 0 also
    // sets the console variables FogR, FogG and FogB.
    void SetFogColor(DWORD color, int index);
    void GetFogColor(DWORD* out, int index) const;
    void SetFogFar(float value, int index);
    void SetFogNear(float value, int index);
    void EnableFog();
    void DisableFog();
    void SetSkyLightDirection(int index, const D3DXVECTOR3* direction);
    void SetLensFlareDirection(const D3DXVECTOR3* direction);
    void SetSkyLightColor(int index, DWORD color);
    void SetBloomParams(float cone, float power);
    void SetSkyProjectorParams(int slot, int a, int b, int c, float d);
    void GetSkyProjectorParams(int slot, int* a, int* b, int* c, float* d) const;
    void CreateSkyMesh(const char* fileName);
    void DeleteSkyMesh();
    void GainFocus() {}

    DWORD dwAmbientColor[kFogSlots] = {};
    DWORD dwFogColor[kFogSlots] = {};
    float fFogFar[kFogSlots] = {};
    float fFogNear[kFogSlots] = {};
    BYTE bFog = 0;
    float fSkyLightPower[kSkyLights];
    DWORD dwSkyLightColor[kSkyLights] = {};
    D3DXVECTOR3 vSkyLightDirection[kSkyLights];
    HOBJECT hSkyMesh = nullptr;
    D3DXVECTOR3 vLensFlareDirection = ENV_DEFAULT_DIRECTION;
    BYTE bSkyLightUse[kSkyLights] = {1, 0, 0};
    float fBloomCone = 0.0f; // as handed to the post-process bloom
    float fBloomPower = 0.0f;
};

extern Env Environment;
