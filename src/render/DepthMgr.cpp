// The depth manager's pools: slot counts and target sizes per world, the targets with
// their device-loss cycle, the slot requests and idle timers, and the saving of the
// device's target around off-screen passes. The passes that fill the maps are in
// ShadowMapPasses.cpp.
#include "render/DepthMgr.h"

#include <algorithm>
#include <span>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "engine/EngineObjectCommon.h"
#include "render/DeviceObjects.h"
#include "render/EffectMgr.h"

EDepthMgr DepthMgr;

namespace {

constexpr float kZBias = 4.5f;

bool CastsShadows(HOBJECT h) {
    return h->dwFlags & engine_object::FLAG_CASTS_SHADOWS;
}

// Tolerances of the cube maps by shadow quality: finer faces need less.
struct CubeQuality {
    DWORD sizeExp;
    float fixedTolerance;
    float variableTolerance;
};

// Lower settings are finer: 0 gives faces of 512 texels, 1 gives 128, and any other value,
// including a negative one, gives 32. Size and tolerances come from the same row so that they stay
// matched.
CubeQuality QualityOf(int shadowQuality) {
    switch (shadowQuality) {
    case 0:
        return {9, 4.2f, 26.0f};
    case 1:
        return {7, 6.0f, 32.0f};
    default:
        return {5, 32.0f, 40.0f};
    }
}

} // namespace

EDepthMgr::EDepthMgr() {
    // Runs once for the manager's lifetime; CreateDeviceObjects does not touch the biases.
    std::fill_n(m_fZBias, LIGHT_SLOTS, kZBias);
}

// --- World and device lifecycle ---

void EDepthMgr::CreateDeviceObjects() {
    // Counts and cube size come first because the target creation below reads them.
    CountSlots();
    ChooseCubeSize();
    m_hCubeDepth = EffectMgr.FindEffect("CubeDepth");
    m_pCubeDepthEffect = m_hCubeDepth ? m_hCubeDepth->pEffect : nullptr;
    if (!m_pCubeDepthEffect) {
        // Leaves both pointers null and makes no targets. The null effect is also what tells
        // OnResetDevice that there is nothing to rebuild.
        m_hCubeDepth = nullptr;
        Console.Print("No CubeDepth effect");
        return;
    }
    SetTolerances();
    CreateShadowTargets();
    CreateWaterTexture();
    // Forgets the objects of an earlier world. The idle timers need no reset here, since
    // AcquireShadowSlot zeroes a slot's timer when it hands the slot out.
    std::fill_n(m_hLightSlot, LIGHT_SLOTS, nullptr);
    std::fill_n(m_hProjectorSlot, PROJECTOR_SLOTS, nullptr);
}

// Clearing the report flags lets the same problems be logged once more in the next world.
void EDepthMgr::OnExitWorld() {
    m_bNoWaterReported = m_bSimplestSetFailedReported = 0;
    ReleaseWaterTexture();
    ReleaseShadowTargets();
}

// Default-pool resources must be released before the device can be reset. Slot counts and
// occupants are kept, so OnResetDevice can rebuild the same set.
void EDepthMgr::OnLostDevice() {
    ReleaseShadowTargets();
    ReleaseWaterTexture();
}

// Targets come back only for a world that had them: without the effect none were made.
void EDepthMgr::OnResetDevice() {
    if (!m_pCubeDepthEffect) return;
    CreateShadowTargets();
    CreateWaterTexture();
    // Newly created targets hold no usable depth, so the maps drawn before the reset have to be
    // made again.
    m_bRefreshAll = 1;
}

// Counts the shadow casters present now, and the totals fix how many targets and slots there are
// until the next count.
void EDepthMgr::CountSlots() {
    m_dwLightSlots = m_dwProjectorSlots = 0;
    for (DWORD i = LIGHT_SLOTS_BEGIN; i < Engine.m_dwLightSlotsEnd; ++i) {
        HOBJECT h = Engine.Slot(int(i));
        if (!h->bUsed || !CastsShadows(h)) continue;
        if (h->dwType == OT_LIGHT) ++m_dwLightSlots;
        if (h->dwType == OT_PROJECTOR) ++m_dwProjectorSlots;
    }
    // The clamp keeps later loops inside the fixed arrays; casters beyond the limit have to
    // compete for the slots.
    m_dwLightSlots = std::min<DWORD>(m_dwLightSlots, LIGHT_SLOTS);
    m_dwProjectorSlots = std::min<DWORD>(m_dwProjectorSlots, PROJECTOR_SLOTS);
}

void EDepthMgr::ChooseCubeSize() {
    m_dwCubeSizeExp = QualityOf(g_Settings.iShadowMapQuality).sizeExp;
    // The exponent is kept beside the size because FillViewports derives every level from it; 9
    // gives 512.
    m_dwCubeSize = 1u << m_dwCubeSizeExp;
}

void EDepthMgr::SetTolerances() {
    const CubeQuality quality = QualityOf(g_Settings.iShadowMapQuality);
    m_pCubeDepthEffect->SetFloat("g_fEpsilonStaly", quality.fixedTolerance);
    m_pCubeDepthEffect->SetFloat("g_fEpsilonZmienny", quality.variableTolerance);
}

void EDepthMgr::CreateShadowTargets() {
    Console.Trace("EDepthMgr::CreateShadowTargets");
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryRenderTargets);
    // The cube maps depend on the point-light setting; the projector maps below are made whatever
    // it says.
    if (g_Settings.bPointLightShadows && m_dwLightSlots > 0)
        for (DWORD slot = 0; slot < m_dwLightSlots; ++slot) {
            // Releasing first frees the depth surface along with the texture, so a repeated call
            // does not leak either.
            ReleaseCubeTarget(slot);
            CreateRenderTextures(slot);
        }
    for (DWORD slot = 0; slot < m_dwProjectorSlots; ++slot) {
        ReleaseFlatTarget(slot);
        CreateFlatRenderTexture(slot);
    }
    FillViewports();
    Debug.EndVideoMemoryMeasure();
    Console.Trace("exiting EDepthMgr::CreateShadowTargets");
}

// Every slot's targets, whatever the counts: a device reset fails while any is alive.
void EDepthMgr::ReleaseShadowTargets() {
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryRenderTargets);
    for (DWORD slot = 0; slot < LIGHT_SLOTS; ++slot) ReleaseCubeTarget(slot);
    for (DWORD slot = 0; slot < PROJECTOR_SLOTS; ++slot) ReleaseFlatTarget(slot);
    // A surface obtained from a texture keeps that texture alive, so this reference has to go as
    // well.
    ReleaseAndNull(m_pCurrentSurface);
    Debug.EndVideoMemoryMeasure();
}

void EDepthMgr::CreateRenderTextures(DWORD slot) {
    if (slot >= m_dwLightSlots) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    ReleaseAndNull(m_pCubeTexture[slot]);
    // Zero levels asks for the full chain down to one texel, ten levels for a 512 cube, which
    // matches the viewports set up by FillViewports.
    if (!device || FAILED(device->CreateCubeTexture(m_dwCubeSize, 0, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                                    D3DPOOL_DEFAULT, &m_pCubeTexture[slot], nullptr))) {
        m_pCubeTexture[slot] = nullptr;
        Console.Print("Unable to create R32F cubemap");
        return;
    }
    ReleaseAndNull(m_pCubeDepth[slot]);
    // One depth surface of the top level's size serves the cube's faces and smaller levels, as
    // Direct3D 9 allows it to be larger than the target. If it cannot be made, the cube texture
    // stays and only the depth pointer is null.
    if (FAILED(device->CreateDepthStencilSurface(m_dwCubeSize, m_dwCubeSize, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0,
                                                 FALSE, &m_pCubeDepth[slot], nullptr))) {
        m_pCubeDepth[slot] = nullptr;
        Console.Print("Unable to create depth/stencil surface");
    }
}

void EDepthMgr::CreateFlatRenderTexture(DWORD slot) {
    if (slot >= m_dwProjectorSlots) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    ReleaseAndNull(m_pFlatTexture[slot]);
    // A single level, unlike the cube maps, so these need no entry in the viewport table.
    if (!device || FAILED(device->CreateTexture(m_dwFlatSize, m_dwFlatSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                                D3DPOOL_DEFAULT, &m_pFlatTexture[slot], nullptr))) {
        m_pFlatTexture[slot] = nullptr;
        Console.Print("Unable to create R32F depth map");
        return;
    }
    ReleaseAndNull(m_pFlatDepth[slot]);
    if (FAILED(device->CreateDepthStencilSurface(m_dwFlatSize, m_dwFlatSize, TargetDepthFormat(), D3DMULTISAMPLE_NONE,
                                                 0, TRUE, &m_pFlatDepth[slot], nullptr))) {
        m_pFlatDepth[slot] = nullptr;
        Console.Print("Unable to create depth/stencil surface");
    }
}

void EDepthMgr::ReleaseCubeTarget(DWORD slot) {
    // Checked against the array size, not the current count, so that ReleaseShadowTargets can also
    // free slots beyond that count.
    if (slot >= DWORD(LIGHT_SLOTS)) return;
    ReleaseAndNull(m_pCubeDepth[slot]);
    ReleaseAndNull(m_pCubeTexture[slot]);
}

void EDepthMgr::ReleaseFlatTarget(DWORD slot) {
    if (slot >= DWORD(PROJECTOR_SLOTS)) return;
    ReleaseAndNull(m_pFlatDepth[slot]);
    ReleaseAndNull(m_pFlatTexture[slot]);
}

// Here too a lower setting is finer, and any value other than 0 or 1 gets the smallest size.
DWORD EDepthMgr::WaterTextureSize(int quality) {
    switch (quality) {
    case 0:
        return 1024;
    case 1:
        return 512;
    default:
        return 128;
    }
}

// A colour target in the back buffer's format with a full chain, of which only level 0
// is drawn, and its own depth surface.
void EDepthMgr::CreateWaterTexture() {
    IDirect3DDevice9* device = g_pD3DInterface;
    ReleaseAndNull(m_pWaterTexture);
    const DWORD size = WaterTextureSize(g_Settings.iWaterQuality);
    // Set before the texture is created, so it always matches the size last requested, even if
    // creation fails.
    m_WaterViewport = D3DVIEWPORT9{0, 0, size, size, 0.0f, 1.0f};
    if (!device || FAILED(device->CreateTexture(size, size, 0, D3DUSAGE_RENDERTARGET, g_PresentParams.BackBufferFormat,
                                                D3DPOOL_DEFAULT, &m_pWaterTexture, nullptr))) {
        m_pWaterTexture = nullptr;
        Console.Print("Unable to create water texture");
        return;
    }
    ReleaseAndNull(m_pWaterDepth);
    if (FAILED(device->CreateDepthStencilSurface(size, size, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &m_pWaterDepth, nullptr))) {
        m_pWaterDepth = nullptr;
        Console.Print("Unable to create depth/stencil watersurface");
    }
}

void EDepthMgr::ReleaseWaterTexture() {
    ReleaseAndNull(m_pWaterDepth);
    ReleaseAndNull(m_pWaterTexture);
}

void EDepthMgr::FillViewports() {
    // Includes the one-texel level: an exponent of 7 fills levels 0 to 7 with 128, 64 and so on
    // down to 1. The second condition keeps the index inside the table.
    for (DWORD level = 0; level <= m_dwCubeSizeExp && level < DWORD(MAX_CUBE_LEVELS); ++level) {
        const DWORD size = 1u << (m_dwCubeSizeExp - level);
        m_Viewports[level] = D3DVIEWPORT9{0, 0, size, size, 0.0f, 1.0f};
    }
}

// --- Slots ---

void EDepthMgr::AcquireShadowSlot(HOBJECT h) {
    if (!h || !h->bUsed || !h->bIsLight) return;
    // Both spans stay empty for other object types, and for projectors when their drawing is off,
    // so the loop finds nothing and the object is left unchanged.
    std::span<HOBJECT> pool;
    std::span<float> idle;
    if (h->dwType == OT_PROJECTOR && g_Settings.DrawProjectors) {
        pool = std::span<HOBJECT>(m_hProjectorSlot, m_dwProjectorSlots);
        idle = std::span<float>(m_fProjectorIdle, m_dwProjectorSlots);
    } else if (h->dwType == OT_LIGHT) {
        pool = std::span<HOBJECT>(m_hLightSlot, m_dwLightSlots);
        idle = std::span<float>(m_fLightIdle, m_dwLightSlots);
    }
    for (size_t slot = 0; slot < pool.size(); ++slot) {
        // Takes the first empty entry without looking for h, so call it only for an object that
        // holds no slot. When the pool is full the object simply goes without.
        if (pool[slot]) continue;
        pool[slot] = h;
        idle[slot] = 0.0f;
        h->bHasShadowSlot = 1;
        h->iLightShadowSlot = INT(slot);
        // The slot's map may still show what its previous occupant lit, so the light is marked as
        // needing a new one.
        h->bLightValid = 0;
        return;
    }
}

void EDepthMgr::ReleaseShadowSlot(HOBJECT h) {
    if (!h) return;
    // Any type other than a projector is looked up in the light pool. An object found in neither
    // entry still has its own slot fields cleared.
    const std::span<HOBJECT> pool = h->dwType == OT_PROJECTOR ? std::span<HOBJECT>(m_hProjectorSlot, m_dwProjectorSlots)
                                                              : std::span<HOBJECT>(m_hLightSlot, m_dwLightSlots);
    for (HOBJECT& occupant : pool)
        if (occupant == h) occupant = nullptr;
    h->bHasShadowSlot = 0;
    h->iLightShadowSlot = NO_SHADOW_SLOT;
}

void EDepthMgr::Update() {
    const float frameTime = Engine.fFrameTime;
    for (DWORD slot = 0; slot < m_dwLightSlots; ++slot) {
        if (!m_hLightSlot[slot]) continue;
        m_fLightIdle[slot] += frameTime;
        // The release empties this entry during the loop, which is harmless because the loop goes
        // by index and reads the entry afresh each time.
        if (m_fLightIdle[slot] > LIGHT_IDLE_SECONDS) ReleaseShadowSlot(m_hLightSlot[slot]);
    }
    for (DWORD slot = 0; slot < m_dwProjectorSlots; ++slot) {
        if (!m_hProjectorSlot[slot]) continue;
        m_fProjectorIdle[slot] += frameTime;
        if (m_fProjectorIdle[slot] > PROJECTOR_IDLE_SECONDS) ReleaseShadowSlot(m_hProjectorSlot[slot]);
    }
}

void EDepthMgr::RefreshShadowSlots() {
    // With point-light shadows off these timers are not reset, so Update gives the light slots
    // back once the idle limit has passed.
    if (g_Settings.bPointLightShadows)
        for (DWORD slot = 0; slot < m_dwLightSlots; ++slot)
            if (m_hLightSlot[slot] && m_hLightSlot[slot]->bLightUsedThisFrame) m_fLightIdle[slot] = 0.0f;
    for (DWORD slot = 0; slot < m_dwProjectorSlots; ++slot)
        if (m_hProjectorSlot[slot] && m_hProjectorSlot[slot]->bLightUsedThisFrame) m_fProjectorIdle[slot] = 0.0f;
}

// --- The device's target around an off-screen pass ---

void EDepthMgr::SaveRenderTarget() {
    // The getters add references that RestoreRenderTarget releases, so each save needs its own
    // restore. A second save in between would overwrite the pointers and lose the first target.
    IDirect3DDevice9* device = g_pD3DInterface;
    device->GetViewport(&m_SavedViewport);
    device->GetRenderTarget(0, &m_pSavedTarget);
    device->GetDepthStencilSurface(&m_pSavedDepth);
}

// The viewport goes back last: binding a target resets it.
void EDepthMgr::RestoreRenderTarget() {
    Console.Trace("EDepthMgr::RestoreRenderTarget");
    IDirect3DDevice9* device = g_pD3DInterface;
    // A null means no depth surface was saved, and the one now bound is then left in place.
    if (m_pSavedDepth) {
        device->SetDepthStencilSurface(m_pSavedDepth);
        ReleaseAndNull(m_pSavedDepth);
    }
    if (m_pSavedTarget) {
        device->SetRenderTarget(0, m_pSavedTarget);
        ReleaseAndNull(m_pSavedTarget);
    }
    device->SetViewport(&m_SavedViewport);
    Console.Trace("exiting EDepthMgr::RestoreRenderTarget");
}
