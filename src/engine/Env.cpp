#include "engine/Env.h"

#include "app/Console.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "render/SkyProjector.h"

Env Environment;

namespace {

bool InRange(int index) {
    return index >= 0 && index < Env::kFogSlots;
}

bool IsSkyIndex(int index) {
    return index >= 0 && index < Env::kSkyLights;
}

// The sky mesh sits far away and is drawn only by the sky pass.
constexpr float SKY_MESH_DISTANCE = 1.0e11f;
constexpr DWORD SKY_MESH_FLAGS = 0x80;

} // namespace

Env::Env() {
    for (int i = 0; i < kSkyLights; ++i) {
        fSkyLightPower[i] = 2.0f;
        vSkyLightDirection[i] = ENV_DEFAULT_DIRECTION;
    }
}

void Env::SetAmbientColor(DWORD color, int index) {
    if (InRange(index)) dwAmbientColor[index] = color;
}

void Env::GetAmbientColor(DWORD* out, int index) const {
    if (out && InRange(index)) *out = dwAmbientColor[index];
}

void Env::SetFogColor(DWORD color, int index) {
    if (!InRange(index)) return;
    dwFogColor[index] = color;
    Camera.SetBackgroundColor(color);
    if (index != 0) return;
    Console.SetVariable("FogR", static_cast<float>((color >> 16) & 0xFF), 0);
    Console.SetVariable("FogG", static_cast<float>((color >> 8) & 0xFF), 0);
    Console.SetVariable("FogB", static_cast<float>(color & 0xFF), 0);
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

void Env::EnableFog() {
    bFog = 1;
}

void Env::DisableFog() {
    bFog = 0;
}

void Env::SetSkyLightDirection(int index, const D3DXVECTOR3* direction) {
    if (direction && IsSkyIndex(index)) vSkyLightDirection[index] = *direction;
}

void Env::SetLensFlareDirection(const D3DXVECTOR3* direction) {
    if (direction) vLensFlareDirection = *direction;
}

void Env::SetSkyLightColor(int index, DWORD color) {
    if (IsSkyIndex(index)) dwSkyLightColor[index] = color;
}

void Env::SetBloomParams(float cone, float power) {
    fBloomCone = cone;
    fBloomPower = power;
}

void Env::SetSkyProjectorParams(int slot, int a, int b, int c, float d) {
    SkyProjector.SetSlotParams(slot, a, b, c, d);
}

void Env::GetSkyProjectorParams(int slot, int* a, int* b, int* c, float* d) const {
    SkyProjector.GetSlotParams(slot, a, b, c, d);
}

void Env::CreateSkyMesh(const char* fileName) {
    DeleteSkyMesh();
    const D3DXVECTOR3 far(SKY_MESH_DISTANCE, SKY_MESH_DISTANCE, SKY_MESH_DISTANCE);
    hSkyMesh = Engine.AddMeshObject(OT_MESH, fileName, SKY_MESH_FLAGS, 0, &far, nullptr);
}

void Env::DeleteSkyMesh() {
    if (hSkyMesh) Engine.DeleteObject(hSkyMesh);
    hSkyMesh = nullptr;
}
