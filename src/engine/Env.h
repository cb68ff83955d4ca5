// The environment: four ambient colours, four fog settings, three sky lights, the
// lens-flare direction and the sky mesh. The world file and the console set it, the
// renderer reads it, saved games keep its values (not the sky mesh). Colour components
// go in and out as floats 0..255; an index out of range means index 0 unless a
// sky-light setter says otherwise.
#pragma once

#include <cstdio>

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
    void GetAmbientR(float* out, int index) const;
    void GetAmbientG(float* out, int index) const;
    void GetAmbientB(float* out, int index) const;
    void SetAmbientR(float value, int index);
    void SetAmbientG(float value, int index);
    void SetAmbientB(float value, int index);
    // Stores fog colour i and makes it the camera's clear colour; fog colour 0 also
    // sets the console variables FogR, FogG and FogB.
    void SetFogColor(DWORD color, int index);
    void GetFogColor(DWORD* out, int index) const;
    void GetFogR(float* out, int index) const;
    void GetFogG(float* out, int index) const;
    void GetFogB(float* out, int index) const;
    void SetFogR(float value, int index);
    void SetFogG(float value, int index);
    void SetFogB(float value, int index);
    void SetFogFar(float value, int index);
    void SetFogNear(float value, int index);
    void GetFogFar(float* out, int index) const;
    void GetFogNear(float* out, int index) const;
    void EnableFog();
    void DisableFog();
    void SetSkyLightDirection(int index, const D3DXVECTOR3* direction);
    void SetLensFlareDirection(const D3DXVECTOR3* direction);
    // Ignored for an index above 2; Get reads colour 0 for it.
    void SetSkyLightColor(int index, DWORD color);
    void GetSkyLightColor(int index, DWORD* out) const;
    void GetSkyLightColorR(int index, float* out) const;
    void GetSkyLightColorG(int index, float* out) const;
    void GetSkyLightColorB(int index, float* out) const;
    void SetSkyLightColorR(int index, float value);
    void SetSkyLightColorG(int index, float value);
    void SetSkyLightColorB(int index, float value);
    void SetBloomParams(float cone, float power);
    void SetSkyProjectorParams(int slot, int a, int b, int c, float d);
    void GetSkyProjectorParams(int slot, int* a, int* b, int* c, float* d) const;
    void CreateSkyMesh(const char* fileName);
    void DeleteSkyMesh();
    void GainFocus() {}
    void OnEnterWorld() {}
    void OnExitWorld() { DeleteSkyMesh(); }
    // Each frame: sky light 2 is never left in use.
    void Update() { bSkyLightUse[2] = 0; }
    void Render() { RenderSky(); }
    // Draws the sky mesh once the level runs, centred on the eye with the camera's own
    // view (also into the water reflection), without shaders and behind everything.
    void RenderSky();
    // The saved-game block: 137 bytes; nothing for a null file.
    void Save(FILE* file) const;
    void Load(FILE* file);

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
};

extern Env Environment;
