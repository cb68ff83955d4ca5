/*
 * Keeps the level's ambient, fog and sky-light values for other systems to read, and draws the sky
 * mesh. Colours are stored packed, one byte per component; a component setter unpacks the stored
 * colour, swaps one byte and hands the result to the whole-colour setter, so changing just the red
 * of a fog colour has the same side effects as setting all of it. Bloom and sky-projector settings
 * are only passed on to the objects that hold them. RenderSky draws nothing until CreateSkyMesh
 * has supplied a mesh. Save and Load must go through the same fields in the same order.
 */
#include "engine/Env.h"

#include <cstdint>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/D3DMain.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "render/PostProcess.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SkyProjector.h"

// The constructor copies ENV_DEFAULT_DIRECTION. That constant is an inline variable defined in the
// header included above, so it is initialised before this object.
Env Environment;

namespace {

// Folds a bad index onto entry 0: 3 stays 3, while -1 and 4 both become 0, so a setter given a bad
// index overwrites entry 0. Folding twice changes nothing, which lets the component setters pass
// their raw index on to the colour setters.
int Slot(int index) {
    return index >= 0 && index < Env::kFogSlots ? index : 0;
}

constexpr DWORD kSkyStages = 8;

// A plain range test with no fallback, because callers differ: the sky-light setters ignore a bad
// index, while the getters read entry 0 instead.
bool IsSkyIndex(int index) {
    return index >= 0 && index < Env::kSkyLights;
}

// No shaders; eight linear samplers that always take the finest level; every texture
// stage off until the sky's own stage 0 is set.
void SetSkySamplersAndStages(IDirect3DDevice9* device) {
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // SetSamplerState takes a DWORD, but this state expects the bit pattern of a float. The bytes
    // are therefore copied, giving 0xC4FA0000 for -2000; a numeric cast would hand over a
    // different value.
    const float finestLevel = -2000.0f;
    DWORD biasBits = 0;
    std::memcpy(&biasBits, &finestLevel, sizeof biasBits);
    for (DWORD stage = 0; stage < kSkyStages; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, biasBits);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 0);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// Bit positions within a packed colour: 0x00FF8040 splits into red 255, green 128 and blue 64.
constexpr int RED_SHIFT = 16;
constexpr int GREEN_SHIFT = 8;
constexpr int BLUE_SHIFT = 0;

float Component(DWORD color, int shift) {
    return static_cast<float>((color >> shift) & 0xFF);
}

// One component replaced: the value and the other two truncated to integers, masked
// to 8 bits and packed, with the top byte 0.
DWORD Replace(DWORD color, int shift, float value) {
    DWORD parts[3] = {(color >> RED_SHIFT) & 0xFF, (color >> GREEN_SHIFT) & 0xFF, color & 0xFF};
    // A shift that is neither red nor green selects blue.
    int which = shift == RED_SHIFT ? 0 : shift == GREEN_SHIFT ? 1 : 2;
    // The mask wraps instead of clamping: 255.7 gives 255, but 256.0 gives 0 and 300.0 gives 44.
    // Replacing green in 0x102030 with 255.7 yields 0x10FF30.
    parts[which] = static_cast<DWORD>(TruncateToInt(value)) & 0xFF;
    return (parts[0] << RED_SHIFT) | (parts[1] << GREEN_SHIFT) | parts[2];
}

// The sky mesh sits far away and is drawn only by the sky pass.
constexpr float SKY_MESH_DISTANCE = 1.0e11f;
constexpr DWORD SKY_MESH_FLAGS = 0x80;

} // namespace

Env::Env() {
    // These two arrays have no initialiser in the class, so they would hold indeterminate values
    // without this loop.
    for (int i = 0; i < kSkyLights; ++i) {
        fSkyLightPower[i] = 2.0f;
        vSkyLightDirection[i] = ENV_DEFAULT_DIRECTION;
    }
}

void Env::SetAmbientColor(DWORD color, int index) {
    dwAmbientColor[Slot(index)] = color;
}

void Env::GetAmbientColor(DWORD* out, int index) const {
    // A null out pointer is accepted and nothing is written; the other colour and fog-distance
    // getters do the same.
    if (out) *out = dwAmbientColor[Slot(index)];
}

void Env::GetAmbientR(float* out, int index) const {
    if (out) *out = Component(dwAmbientColor[Slot(index)], RED_SHIFT);
}
void Env::GetAmbientG(float* out, int index) const {
    if (out) *out = Component(dwAmbientColor[Slot(index)], GREEN_SHIFT);
}
void Env::GetAmbientB(float* out, int index) const {
    if (out) *out = Component(dwAmbientColor[Slot(index)], BLUE_SHIFT);
}
void Env::SetAmbientR(float value, int index) {
    SetAmbientColor(Replace(dwAmbientColor[Slot(index)], RED_SHIFT, value), index);
}
void Env::SetAmbientG(float value, int index) {
    SetAmbientColor(Replace(dwAmbientColor[Slot(index)], GREEN_SHIFT, value), index);
}
void Env::SetAmbientB(float value, int index) {
    SetAmbientColor(Replace(dwAmbientColor[Slot(index)], BLUE_SHIFT, value), index);
}

void Env::SetFogColor(DWORD color, int index) {
    // Folded before use, so an out-of-range index also counts as fog colour 0 and reaches the
    // console variables below.
    index = Slot(index);
    dwFogColor[index] = color;
    // Done for whichever index was given, so the last fog colour set, not necessarily colour 0,
    // decides the clear colour.
    Camera.SetBackgroundColor(color);
    if (index != 0) return;
    Console.SetVariable("FogR", Component(color, RED_SHIFT), 0);
    Console.SetVariable("FogG", Component(color, GREEN_SHIFT), 0);
    Console.SetVariable("FogB", Component(color, BLUE_SHIFT), 0);
}

void Env::GetFogColor(DWORD* out, int index) const {
    if (out) *out = dwFogColor[Slot(index)];
}

void Env::GetFogR(float* out, int index) const {
    if (out) *out = Component(dwFogColor[Slot(index)], RED_SHIFT);
}
void Env::GetFogG(float* out, int index) const {
    if (out) *out = Component(dwFogColor[Slot(index)], GREEN_SHIFT);
}
void Env::GetFogB(float* out, int index) const {
    if (out) *out = Component(dwFogColor[Slot(index)], BLUE_SHIFT);
}
void Env::SetFogR(float value, int index) {
    SetFogColor(Replace(dwFogColor[Slot(index)], RED_SHIFT, value), index);
}
void Env::SetFogG(float value, int index) {
    SetFogColor(Replace(dwFogColor[Slot(index)], GREEN_SHIFT, value), index);
}
void Env::SetFogB(float value, int index) {
    SetFogColor(Replace(dwFogColor[Slot(index)], BLUE_SHIFT, value), index);
}

void Env::SetFogFar(float value, int index) {
    // Near and far are stored independently; nothing here checks that near is the smaller.
    fFogFar[Slot(index)] = value;
}

void Env::SetFogNear(float value, int index) {
    fFogNear[Slot(index)] = value;
}

void Env::GetFogFar(float* out, int index) const {
    if (out) *out = fFogFar[Slot(index)];
}

void Env::GetFogNear(float* out, int index) const {
    if (out) *out = fFogNear[Slot(index)];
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

void Env::GetSkyLightColor(int index, DWORD* out) const {
    if (out) *out = dwSkyLightColor[IsSkyIndex(index) ? index : 0];
}

void Env::GetSkyLightColorR(int index, float* out) const {
    if (out) *out = Component(dwSkyLightColor[IsSkyIndex(index) ? index : 0], RED_SHIFT);
}
void Env::GetSkyLightColorG(int index, float* out) const {
    if (out) *out = Component(dwSkyLightColor[IsSkyIndex(index) ? index : 0], GREEN_SHIFT);
}
void Env::GetSkyLightColorB(int index, float* out) const {
    if (out) *out = Component(dwSkyLightColor[IsSkyIndex(index) ? index : 0], BLUE_SHIFT);
}
void Env::SetSkyLightColorR(int index, float value) {
    // The index is tested here as well as in SetSkyLightColor, because Replace's argument reads
    // the array before that call could reject it.
    if (IsSkyIndex(index)) SetSkyLightColor(index, Replace(dwSkyLightColor[index], RED_SHIFT, value));
}
void Env::SetSkyLightColorG(int index, float value) {
    if (IsSkyIndex(index)) SetSkyLightColor(index, Replace(dwSkyLightColor[index], GREEN_SHIFT, value));
}
void Env::SetSkyLightColorB(int index, float value) {
    if (IsSkyIndex(index)) SetSkyLightColor(index, Replace(dwSkyLightColor[index], BLUE_SHIFT, value));
}

void Env::SetBloomParams(float cone, float power) {
    // The values live in PostProcess and no copy is kept here, so Save does not write them.
    PostProcess.m_fBloomCone = cone;
    PostProcess.m_fBloomPower = power;
}

void Env::SetSkyProjectorParams(int slot, int a, int b, int c, float d) {
    SkyProjector.SetSlotParams(DWORD(slot), DWORD(a), DWORD(b), DWORD(c), d);
}

void Env::GetSkyProjectorParams(int slot, int* a, int* b, int* c, float* d) const {
    // Locals receive the unsigned values, so a, b and c may each be null and are converted to int
    // on the way out; d is handed straight through.
    DWORD size = 0, extent = 0, depth = 0;
    SkyProjector.GetSlotParams(slot, &size, &extent, &depth, d);
    if (a) *a = int(size);
    if (b) *b = int(extent);
    if (c) *c = int(depth);
}

void Env::CreateSkyMesh(const char* fileName) {
    // The handle is about to be overwritten, and without this the previous mesh object would stay
    // in the engine with nothing here pointing to it.
    DeleteSkyMesh();
    const D3DXVECTOR3 far(SKY_MESH_DISTANCE, SKY_MESH_DISTANCE, SKY_MESH_DISTANCE);
    hSkyMesh = Engine.AddMeshObject(OT_MESH, fileName, SKY_MESH_FLAGS, 0, &far, nullptr);
}

void Env::DeleteSkyMesh() {
    if (hSkyMesh) Engine.DeleteObject(hSkyMesh);
    // Clearing the handle makes a second call do nothing, as when a world exit is followed by
    // CreateSkyMesh.
    hSkyMesh = nullptr;
}

void Env::RenderSky() {
    // The handle and its Object are tested separately, since an object record can exist without
    // its mesh data.
    if (!Engine.bLevelStarted || !g_Settings.DrawSky || !hSkyMesh || !hSkyMesh->Object) return;
    const EMesh* sky = static_cast<const EMesh*>(hSkyMesh->Object);
    if (!sky->pMesh) {
        Console.Print("Nie ma mesha nieba");
        return;
    }
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    // This switches off all eight stages, so it has to come before the stage 0 setup below, which
    // turns one back on.
    SetSkySamplersAndStages(device);
    // With culling off, faces are drawn whichever way they wind, so the sky shows from inside the
    // mesh.
    RenderStates.SetCull(false);
    // The sky turns with the camera but never moves away from the eye.
    D3DXMATRIX kept;
    // The view in force is read from the device instead of being taken to equal Camera.matView, so
    // whatever the caller had set comes back at the end.
    device->GetTransform(D3DTS_VIEW, &kept);
    D3DXMATRIX view = Camera.matView;
    // Direct3D keeps the translation in the fourth row. Zeroing it leaves just the rotation, so
    // moving the camera never brings the sky nearer.
    view._41 = 0.0f;
    view._42 = -0.0f;
    view._43 = 0.0f;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The depth test stays on, so nearer things already drawn hide the sky, but the sky leaves no
    // depth behind and cannot hide what is drawn later.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // SELECTARG1 outputs the texture colour alone, so the diffuse colour named as the second
    // argument does not affect the result.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetVertexShader(nullptr);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    // In wireframe mode just the drawing is skipped; the state changes above and the restoring
    // below still take place.
    if (!g_Settings.WireFrame)
        for (DWORD subset = 0; subset < sky->dwNumMaterials && subset < EMesh::MAX_SUBSETS; ++subset) {
            Renderer.SetTexture(0, sky->SubsetTextures[subset]);
            sky->pMesh->DrawSubset(subset);
        }
    // The view and the two depth states are put back. The identity world matrix, the cull setting
    // and the stage setup remain in force after the return.
    device->SetTransform(D3DTS_VIEW, &kept);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void Env::Save(FILE* file) const {
    if (!file) return;
    // The layout adds up to 64 bytes for the four arrays of four, 1 for the fog flag, 12 + 12 + 36
    // for the sky lights and 12 for the lens flare. Near distances go before far ones, unlike the
    // declaration order. bSkyLightUse is not written.
    for (DWORD color : dwAmbientColor) WriteDword(file, color);
    for (DWORD color : dwFogColor) WriteDword(file, color);
    for (float value : fFogNear) WriteFloat(file, value);
    for (float value : fFogFar) WriteFloat(file, value);
    WriteBool(file, bFog != 0);
    for (float value : fSkyLightPower) WriteFloat(file, value);
    for (DWORD color : dwSkyLightColor) WriteDword(file, color);
    for (const D3DXVECTOR3& v : vSkyLightDirection) WriteVector(file, &v);
    WriteVector(file, &vLensFlareDirection);
}

void Env::Load(FILE* file) {
    if (!file) return;
    const SaveSectionCheck check("Env.cpp", "environment");
    // Values go directly into the fields and not through the setters, so loading does not itself
    // touch the camera's clear colour or the console's fog variables.
    for (DWORD& color : dwAmbientColor) ReadDword(file, &color);
    for (DWORD& color : dwFogColor) ReadDword(file, &color);
    for (float& value : fFogNear) ReadFloat(file, &value);
    for (float& value : fFogFar) ReadFloat(file, &value);
    // ReadBool fills a bool while bFog is a BYTE, hence the local and the conversion to 1 or 0.
    bool fog = false;
    ReadBool(file, &fog);
    bFog = fog ? 1 : 0;
    for (float& value : fSkyLightPower) ReadFloat(file, &value);
    for (DWORD& color : dwSkyLightColor) ReadDword(file, &color);
    for (D3DXVECTOR3& v : vSkyLightDirection) ReadVector(file, &v);
    ReadVector(file, &vLensFlareDirection);
    check.Report();
}
