#include "engine/Env.h"

#include "engine/Camera.h"

Env Environment;

namespace {
bool InRange(int index) {
    return index >= 0 && index < Env::kFogSlots;
}
} // namespace

void Env::SetFogColor(DWORD color, int index) {
    if (!InRange(index)) return;
    dwFogColor[index] = color;
    Camera.SetBackgroundColor(color);
}

void Env::GetFogColor(DWORD* out, int index) const {
    if (out && InRange(index)) *out = dwFogColor[index];
}

void Env::SetFogFar(float value, int index) {
    if (InRange(index)) fFogFar[index] = value;
}

void Env::SetFogNear(float value, int index) {
    if (InRange(index)) fFogNear[index] = value;
}

void Env::EnableFog() {}
void Env::DisableFog() {}
void Env::SetFogR(float, int) {}
void Env::SetFogG(float, int) {}
void Env::SetFogB(float, int) {}
void Env::SetAmbientR(float, int) {}
void Env::SetAmbientG(float, int) {}
void Env::SetAmbientB(float, int) {}
void Env::SetSkyLightColorR(int, float) {}
void Env::SetSkyLightColorG(int, float) {}
void Env::SetSkyLightColorB(int, float) {}
void Env::SetBloomParams(float, float) {}
void Env::SetSkyLightDirection(int, const D3DXVECTOR3*) {}
void Env::SetLensFlareDirection(const D3DXVECTOR3*) {}
