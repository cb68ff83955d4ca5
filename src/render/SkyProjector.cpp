/*
 * Keeps four orthographic shadow projections that follow the camera along the sky lights, and the
 * render targets their maps are drawn into. Update chooses the detailed slot's volume and then
 * recalculates the lit slots, where a new projection clears m_bRendered because the old map no
 * longer fits it. To draw a map, a caller brackets its work with SetRenderTarget, which makes
 * missing targets and saves the current ones, and RestoreRenderTarget. Create has to come first:
 * until then Update and SetRenderTarget do nothing. Slot 3 shares light 0 with slot 0 but has its
 * own volume and size.
 */
#include "render/SkyProjector.h"

#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Env.h"
#include "game/CutScene.h"
#include "player/OBE.h"
#include "player/Stick.h"
#include "render/DeviceObjects.h"

ESkyProjector SkyProjector;

namespace {

constexpr DWORD kDefaultSize = 2048;
constexpr DWORD kDefaultExtent = 1280;
constexpr DWORD kDefaultDepth = 2000;
constexpr float kDefaultEpsilon = 0.26f;
constexpr float kFarAway = -100000000.0f;
// Stands in when there is no device or its limits cannot be read, so that a size can still be
// clamped.
constexpr DWORD kUnknownMaxSize = 16384;
constexpr D3DCOLOR kClearFarthest = 0xFFFFFFFF; // 1.0 in the float channel

// Slot 3's volume: close around the camera in cover mode, wide otherwise.
constexpr DWORD kCoverExtent = 220, kCoverDepth = 1280;
constexpr float kCoverEpsilon = 0.16f;
constexpr DWORD kWideExtent = 2280, kWideDepth = 6200;
constexpr float kWideEpsilon = 0.46f, kWideEpsilonLowMemory = 0.8f;
constexpr DWORD kLowVideoMemory = 280000000;

void SkyTrace(const char* text) {
    Console.Trace(text);
}

DWORD SlotIndex(DWORD slot) {
    // Slot numbers above 3 fold onto the detailed slot, so 7 becomes 3 and the arrays are never
    // indexed past their end.
    return std::min<DWORD>(slot, ESkyProjector::DETAILED_SLOT);
}

DWORD MaxTextureEdge() {
    D3DCAPS9 caps{};
    if (!g_pD3DInterface || FAILED(g_pD3DInterface->GetDeviceCaps(&caps)) || caps.MaxTextureWidth == 0)
        return kUnknownMaxSize;
    return caps.MaxTextureWidth;
}

// Slot 3's edge and bias factor by the shadow quality.
DWORD DetailedEdge(float* epsilon) {
    // Coarser maps need more bias: over an extent of 2280 a texel covers about 1.1 units at 2048
    // but 4.5 at 512. From 0.46 the factor gives 0.23 at quality 0, leaves 0.46 at 1 and gives
    // 0.644 otherwise.
    switch (g_Settings.iShadowMapQuality) {
    case 0:
        *epsilon *= 0.5f;
        return 2048;
    case 1:
        return 1024;
    default:
        *epsilon *= 1.4f;
        return 512;
    }
}

} // namespace

bool SkySlotLit(DWORD slot) {
    // The detailed slot is lit exactly when light 0 is. Other numbers past the last sky light
    // count as unlit.
    if (slot == ESkyProjector::DETAILED_SLOT) slot = 0;
    return slot < DWORD(Env::kSkyLights) && Environment.bSkyLightUse[slot];
}

D3DXVECTOR3 SkySlotDirection(DWORD slot) {
    return Environment.vSkyLightDirection[slot < DWORD(Env::kSkyLights) ? slot : 0];
}

ESkyProjector::ESkyProjector() {
    for (int i = 0; i < SLOTS; ++i) {
        m_dwSize[i] = kDefaultSize;
        m_dwExtent[i] = kDefaultExtent;
        m_dwDepth[i] = kDefaultDepth;
        m_fEpsilon[i] = kDefaultEpsilon;
        m_vEye[i] = m_vLightDir[i] = D3DXVECTOR3(0, 0, 0);
        D3DXMatrixIdentity(&m_mProj[i]);
        D3DXMatrixIdentity(&m_mView[i]);
    }
}

void ESkyProjector::Create() {
    SkyTrace("ESkyProjector::Create");
    for (int i = 0; i < SLOTS; ++i) {
        // An eye this far off makes the first Recalculate see a huge move, so it does not keep the
        // old matrices.
        m_vEye[i] = D3DXVECTOR3(kFarAway, kFarAway, kFarAway);
        m_bRendered[i] = 0;
    }
    m_bCreated = 1;
    m_bSetFailedReported = 0;
    SkyTrace("ESkyProjector::Create exit");
}

void ESkyProjector::Destroy() {
    SkyTrace("ESkyProjector::Destroy");
    ReleaseTextures();
    m_bCreated = 0;
    SkyTrace("ESkyProjector::Destroy exit");
}

void ESkyProjector::GetSlotParams(int slot, DWORD* size, DWORD* extent, DWORD* depth, float* epsilon) const {
    // A slot outside the range, negative ones included, reads the detailed slot. Callers pass null
    // for values they do not want.
    const int i = slot < 0 || slot >= SLOTS ? int(DETAILED_SLOT) : slot;
    if (size) *size = m_dwSize[i];
    if (extent) *extent = m_dwExtent[i];
    if (depth) *depth = m_dwDepth[i];
    if (epsilon) *epsilon = m_fEpsilon[i];
}

// Sizes come from world files: a map below 16 texels or above what the device makes
// would fail to be created or draw nothing useful.
DWORD ESkyProjector::ClampedSize(DWORD slot, DWORD size) {
    const DWORD largest = MaxTextureEdge();
    const DWORD clamped = std::clamp(size, MIN_SIZE, largest);
    if (clamped != size)
        Console.Printf("ERROR in SkyProjector.cpp: sky projector slot %u size %u clamped to %u", slot, size,
                       clamped);
    return clamped;
}

void ESkyProjector::SetSlotParams(DWORD slot, DWORD size, DWORD extent, DWORD depth, float epsilon) {
    const DWORD i = SlotIndex(slot);
    m_dwSize[i] = ClampedSize(i, size);
    m_dwExtent[i] = extent;
    m_dwDepth[i] = depth;
    m_fEpsilon[i] = epsilon;
    // Before Create only the numbers are stored. Afterwards the textures of all slots are released
    // and made again, since an existing texture cannot change its size.
    if (!m_bCreated) return;
    ReleaseTextures();
    CreateAllRenderTextures();
}

void ESkyProjector::Recalculate(DWORD slot) {
    const DWORD i = SlotIndex(slot);
    SkyTrace("ESkyProjector::Recalculate");
    D3DXVECTOR3 direction = SkySlotDirection(i);
    float length = D3DXVec3Length(&direction);
    if (length == 0.0f) length = 1.0f;
    direction /= length;
    const D3DXVECTOR3 camera = Camera.vPos;
    // The eye stands half the depth behind the camera, against the light: with a depth of 2000 it
    // is 1000 units back, which puts the camera in the middle of the volume.
    D3DXVECTOR3 eye = camera - direction * (float(m_dwDepth[i]) * 0.5f);
    const bool forced = CutScene.IsRunning() || g_Settings.RecalculateSkyLightEveryFrame || i == DETAILED_SLOT;
    const D3DXVECTOR3 moved = m_vEye[i] - eye;
    // The test compares eyes, not camera positions, so a turned light or a changed depth counts as
    // movement too. Within the step distance the old matrices and the drawn map stay in use
    // together; replacing only one would misplace the shadows.
    if (!forced && D3DXVec3Length(&moved) < STEP_DISTANCE) return;
    // Drops the fractions towards zero, so (10.7, -3.2) becomes (10, -3) and the eye moves in
    // whole units.
    eye = D3DXVECTOR3(std::trunc(eye.x), std::trunc(eye.y), std::trunc(eye.z));
    m_vLightDir[i] = direction;
    m_vEye[i] = eye;
    m_bRendered[i] = 0;
    const float extent = float(m_dwExtent[i]);
    D3DXMatrixOrthoLH(&m_mProj[i], extent, extent, 1.0f, float(m_dwDepth[i]));
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&m_mView[i], &eye, &camera, &up);
    SkyTrace("ESkyProjector::Recalculate exit");
}

void ESkyProjector::RecalculateAll() {
    for (DWORD slot = 0; slot < DWORD(SLOTS); ++slot)
        if (SkySlotLit(slot)) Recalculate(slot);
}

void ESkyProjector::CreateRenderTextures(DWORD slot) {
    const DWORD i = SlotIndex(slot);
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    SkyTrace("ESkyProjector::CreateRenderTextures ");
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryRenderTargets);
    // The old texture goes first, so its memory is free before the new one is made.
    ReleaseAndNull(m_pShadowTexture[i]);
    DWORD edge = m_dwSize[i];
    if (i == DETAILED_SLOT) {
        edge = DetailedEdge(&m_fEpsilon[i]);
        m_dwSize[i] = edge;
    }
    if (FAILED(device->CreateTexture(edge, edge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                     &m_pShadowTexture[i], nullptr)))
        Console.Print("CreateRenderTextures 1 failed");
    if (!m_pShadowTexture[i]) {
        Console.Print("Shadow texture not created");
        Debug.EndVideoMemoryMeasure();
        SkyTrace("ESkyProjector::CreateRenderTextures exit 1");
        return;
    }
    ReleaseAndNull(m_pShadowDepth[i]);
    if (FAILED(device->CreateDepthStencilSurface(edge, edge, TargetDepthFormat(), D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &m_pShadowDepth[i], nullptr)))
        Console.Print("Sky CreateRenderTextures 2 failed");
    if (!m_pShadowDepth[i]) {
        Console.Print("Sky Shadow depth not created");
        // A texture without a depth surface cannot be drawn into, so it is given up as well and
        // BindSkyMap uses white for the slot.
        ReleaseAndNull(m_pShadowTexture[i]);
        Debug.EndVideoMemoryMeasure();
        SkyTrace("ESkyProjector::CreateRenderTextures exit 2");
        return;
    }
    Debug.EndVideoMemoryMeasure();
    Recalculate(i);
    // Recalculate may return early when the camera has hardly moved, yet the new texture is empty,
    // so the flag is cleared here in any case.
    m_bRendered[i] = 0;
    SkyTrace("ESkyProjector::CreateRenderTextures exit ok");
}

void ESkyProjector::CreateAllRenderTextures() {
    if (!g_Settings.DrawShadows) return;
    // Slot 2 is not made here; SetRenderTarget makes its textures when they are first needed.
    if (SkySlotLit(0)) CreateRenderTextures(0);
    if (SkySlotLit(1)) CreateRenderTextures(1);
    if (SkySlotLit(0) && g_Settings.DrawAnimatedShadows) CreateRenderTextures(DETAILED_SLOT);
}

// Direct3D 9 requires resources in the default pool, as these are, to be released before a device
// reset.
void ESkyProjector::ReleaseTextures() {
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryRenderTargets);
    for (int i = 0; i < SLOTS; ++i) {
        ReleaseAndNull(m_pShadowDepth[i]);
        ReleaseAndNull(m_pShadowTexture[i]);
    }
    Debug.EndVideoMemoryMeasure();
}

void ESkyProjector::SetRenderTarget(DWORD slot) {
    const DWORD i = SlotIndex(slot);
    IDirect3DDevice9* device = g_pD3DInterface;
    SkyTrace("ESkyProjector::SetRenderTarget");
    if (!device || !m_bCreated || (i != DETAILED_SLOT && !SkySlotLit(i))) return;
    if (!m_pShadowTexture[i] || !m_pShadowDepth[i]) CreateRenderTextures(i);
    // Creation can fail; leaving here, before anything is saved, means the frame's own targets
    // stay set.
    if (!m_pShadowTexture[i] || !m_pShadowDepth[i]) return;
    m_bViewportSaved = SUCCEEDED(device->GetViewport(&m_OldViewport));
    // GetRenderTarget adds a reference and overwrites the pointer, so one still held must be
    // released first.
    ReleaseAndNull(m_pOldRenderTarget);
    device->GetRenderTarget(0, &m_pOldRenderTarget);
    IDirect3DSurface9* level = nullptr;
    if (SUCCEEDED(m_pShadowTexture[i]->GetSurfaceLevel(0, &level))) {
        device->SetRenderTarget(0, level);
        // Setting a render target resets the viewport, so the slot's own is set after it.
        const D3DVIEWPORT9 viewport{0, 0, m_dwSize[i], m_dwSize[i], 0.0f, 1.0f};
        device->SetViewport(&viewport);
        level->Release();
    }
    ReleaseAndNull(m_pOldDepthSurface);
    if (SUCCEEDED(device->GetDepthStencilSurface(&m_pOldDepthSurface)))
        device->SetDepthStencilSurface(m_pShadowDepth[i]);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClearFarthest, 1.0f, 0);
    SkyTrace("ESkyProjector::SetRenderTarget exit");
}

void ESkyProjector::RestoreRenderTarget() {
    IDirect3DDevice9* device = g_pD3DInterface;
    SkyTrace("ESkyProjector::RestoreRenderTarget");
    if (!device) return;
    if (m_pOldDepthSurface) {
        device->SetDepthStencilSurface(m_pOldDepthSurface);
        ReleaseAndNull(m_pOldDepthSurface);
    }
    if (m_pOldRenderTarget) {
        device->SetRenderTarget(0, m_pOldRenderTarget);
        ReleaseAndNull(m_pOldRenderTarget);
    }
    // A slot without targets switched nothing: the frame's viewport stays.
    if (m_bViewportSaved) device->SetViewport(&m_OldViewport);
    m_bViewportSaved = 0;
    SkyTrace("ESkyProjector::RestoreRenderTarget exit");
}

void ESkyProjector::SetDetailedVolume() {
    const DWORD i = DETAILED_SLOT;
    // The small volume spreads the same texels over 220 units instead of 2280, so shadows are
    // about ten times finer and a smaller bias is enough.
    if (Stick.m_bOn && !OBE.bActive) {
        m_dwExtent[i] = kCoverExtent;
        m_dwDepth[i] = kCoverDepth;
        m_fEpsilon[i] = kCoverEpsilon;
        return;
    }
    m_dwExtent[i] = kWideExtent;
    m_dwDepth[i] = kWideDepth;
    m_fEpsilon[i] = Debug.m_dwStartFreeVideoMemory < kLowVideoMemory ? kWideEpsilonLowMemory : kWideEpsilon;
}

void ESkyProjector::Update() {
    if (!g_Settings.DrawShadows || !m_bCreated) return;
    // The volume must be chosen first, because Recalculate builds slot 3's projection from its
    // extent and depth.
    SetDetailedVolume();
    RecalculateAll();
}
