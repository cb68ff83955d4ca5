/*
 * Draws numbered meshes into a small float target and reads the numbers back to learn which
 * objects can be seen. RenderOcclusion binds the surfaces made by CreateTarget, clears them, runs
 * the mesh pass, the skinned pass and ReadBack in that order, then restores the device's own
 * surfaces and viewport. The drawing passes number their items with EncodeItem and ReadBack undoes
 * that arithmetic, so a change to one needs the other. See-through surfaces are marked at once and
 * not drawn.
 */
#include "render/RenderOccluder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/DeviceObjects.h"
#include "render/ScenePass.h"

using namespace scene_pass;

ERenderOccluder RenderOccluder;

namespace {

constexpr DWORD kClearColour = 0x00000000; // stores 0.0: no item
constexpr DWORD kRecordLimit = MAX_OBJECTS;
// Converting a float outside the 64-bit integer range is undefined in C++, so ReadBack compares
// against this limit before it casts.
constexpr float kConvertible = 9.0e18f; // below 2^63

void ResetMarks(HOBJECT h) {
    h->bOccluderVisible = 0;
    std::fill(std::begin(h->bSubsetVisible), std::end(h->bSubsetVisible), BYTE(0));
}

// A mesh drawn into the buffer: shown, drawable, with subsets and geometry, in a drawn
// light class. Neither the marks nor flag2 are tested.
bool OccluderMesh(HOBJECT h) {
    const EMesh* mesh = MeshOf(h);
    return h->bShown && mesh && LightClassDrawn(h) && mesh->dwNumMaterials > 0 && h->pMeshGeometry &&
           (h->dwFlags & FLAG_RENDER);
}

bool SeeThroughTexture(const strtexture& t) {
    return t.transparent || t.translucent || t.additive || t.stain;
}

} // namespace

// Each failure returns early and leaves the remaining pointers as they were, so RenderOcclusion
// and ReadBack test for null. Call ReleaseTarget before a second call, since the pointers are
// overwritten without a release.
void ERenderOccluder::CreateTarget() {
    Console.Trace("ERenderOccluder::CreateTarget");
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    if (FAILED(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                     &m_pTarget, nullptr))) {
        Console.Print("Unable to create R32F depth map for render occluder");
        return;
    }
    if (FAILED(device->CreateDepthStencilSurface(kSize, kSize, TargetDepthFormat(), D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &m_pDepthStencil, nullptr))) {
        Console.Print("Unable to create depth/stencil surface for render occluder");
        return;
    }
    m_pTarget->GetSurfaceLevel(0, &m_pTargetSurface);
    // GetRenderTargetData requires a system-memory surface of the target's own size and format.
    if (FAILED(device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_R32F, D3DPOOL_SYSTEMMEM,
                                                   &m_pCalculateSurface, nullptr))) {
        Console.Print("Unable to create m_pCalculateSurface for render occluder");
        return;
    }
    Console.Trace("exiting ERenderOccluder::CreateTarget");
}

void ERenderOccluder::ReleaseTarget() {
    ReleaseAndNull(m_pTargetSurface);
    ReleaseAndNull(m_pDepthStencil);
    ReleaseAndNull(m_pTarget);
    ReleaseAndNull(m_pCalculateSurface);
}

void ERenderOccluder::RenderOcclusion() {
    // With RecalculateCamera off, nothing is cleared or drawn here, so the marks of the last run
    // stay in force.
    if (!m_pTarget || !m_pDepthStencil || !g_Settings.RecalculateCamera) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // Both getters add a reference, which is released below once the surface is bound again.
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    device->SetRenderTarget(0, m_pTargetSurface);
    device->SetDepthStencilSurface(m_pDepthStencil);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClearColour, 1.0f, 0);
    // Covers mesh and skinned slots alike, but only the object mark; RenderMeshes resets the
    // subset marks of its own slots.
    for (DWORD slot = 0; slot < Engine.m_dwSkinMeshSlotsEnd; ++slot) Engine.Slot(int(slot))->bOccluderVisible = 0;
    RenderMeshes();
    RenderSkinmeshes();
    ReadBack();
    if (savedDepth) {
        device->SetDepthStencilSurface(savedDepth);
        savedDepth->Release();
    }
    if (savedTarget) {
        device->SetRenderTarget(0, savedTarget);
        savedTarget->Release();
    }
    // Comes last because SetRenderTarget resets the viewport to the full size of the new target.
    device->SetViewport(&viewport);
}

void ERenderOccluder::MarkVisible(HOBJECT h, DWORD subset) {
    h->bOccluderVisible = 1;
    if (subset < kSubsetsPerRecord) h->bSubsetVisible[subset] = 1;
}

void ERenderOccluder::RenderMeshes() {
    strefekt* record = EffectMgr.FindEffect("ambient");
    if (!record || !record->pEffect) return;
    Console.Trace("ERenderOccluder::RenderMeshes");
    // Blending or alpha testing left on by an earlier pass would mix or drop the item numbers, so
    // both are switched off first.
    RenderStates.EndAlphaModes(record);
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    device->SetFVF(0);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ID3DXEffect* effect = record->pEffect;
    SetFrameParameters(record, {});
    if (!RenderStates.SetTechnique(effect, "RenderSceneOcclusion", true)) return;
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    Console.Trace("1");
    const DWORD end = std::min<DWORD>(Engine.m_dwMeshSlotsEnd, SKINMESH_SLOTS_BEGIN);
    for (DWORD slot = 0; slot < end; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        if (!h->bUsed) continue;
        // Done before the test below, so an object that is no longer drawable also loses its old
        // marks.
        ResetMarks(h);
        if (!OccluderMesh(h)) continue;
        const EMesh* mesh = MeshOf(h);
        D3DXMATRIX worldViewProjection;
        D3DXMatrixMultiply(&worldViewProjection, &mesh->mWorld, &Camera.matView);
        D3DXMatrixMultiply(&worldViewProjection, &worldViewProjection, &Camera.matProj);
        effect->SetMatrix(record->g_mWorldViewProjection, &worldViewProjection);
        effect->SetMatrix(record->g_mWorld, &mesh->mWorld);
        const DWORD subsets = std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS);
        for (DWORD s = 0; s < subsets; ++s) {
            // See-through surfaces hide nothing and always count as seen.
            if (mesh->bBlendedSubset[s] || mesh->bTransparentSubset[s]) {
                MarkVisible(h, s);
                continue;
            }
            // Slot 3, subset 2 is written as 3 * 256 + 2 + 1 = 771. A float holds whole numbers
            // exactly up to 2^24, which this layout reaches at slot 65535.
            effect->SetFloat("g_fOcclusionData", EncodeItem(slot, s));
            // Parameters changed after BeginPass reach the device only through CommitChanges, so
            // without it the subset would be drawn with the previous number.
            effect->CommitChanges();
            h->pMeshGeometry->DrawSubset(s);
        }
    }
    Console.Trace("exiting ERenderOccluder::RenderMeshes");
    RenderStates.EndPass(effect);
}

void ERenderOccluder::RenderSkinmeshes() {
    strefekt* record = EffectMgr.FindEffect("ambient");
    if (!record) {
        Console.Print("No ambient effect!");
        return;
    }
    if (!record->pEffect) return;
    ID3DXEffect* effect = record->pEffect;
    if (!RenderStates.SetTechnique(effect, "RenderSceneOcclusionSkinmeshes", true)) return;
    g_pD3DInterface->SetVertexDeclaration(g_pSkinMeshVertexDecl);
    SetFrameParameters(record, {true, true, true, 16});
    const strtexture* const* list = Renderer.m_SkinMeshTextures;
    for (int i = 0; i < ERenderer::kDrawListSlots && list[i]; ++i) {
        const strtexture* texture = list[i];
        for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next) {
            HOBJECT h = user->hObject;
            if (!user->pSkinMesh || !h || !h->bShown) continue;
            // One see-through texture is enough to mark the whole skinned mesh as seen.
            if (SeeThroughTexture(*texture)) {
                h->bOccluderVisible = 1;
                continue;
            }
            // Subset 0 is used for every part, so a skinned mesh is seen or hidden as a whole.
            effect->SetFloat("g_fOcclusionData", EncodeItem(DWORD(h->iSlot), 0));
            user->pSkinMesh->RenderCallback(texture->TextureId, user->subset, record);
        }
    }
    RenderStates.EndPass(effect);
}

void ERenderOccluder::ReadBack() {
    if (!m_pTarget) {
        Console.Print("!m_pTarget");
        return;
    }
    if (!m_pCalculateSurface) return;
    IDirect3DSurface9* level = nullptr;
    m_pTarget->GetSurfaceLevel(0, &level);
    if (FAILED(g_pD3DInterface->GetRenderTargetData(level, m_pCalculateSurface))) {
        Console.Print("GetRenderTargetData failed!");
        if (level) level->Release();
        return;
    }
    D3DLOCKED_RECT locked{};
    int bad = 0;
    if (SUCCEEDED(m_pCalculateSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < kSize; ++y) {
            // Pitch counts bytes and may exceed the 1024 that 256 floats take, so the row is found
            // through a char pointer.
            const float* row = reinterpret_cast<const float*>(static_cast<const char*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < kSize; ++x) {
                // Truncated as a 64-bit integer, of which the low 32 bits count; what
                // cannot be converted counts as bad.
                if (!(std::fabs(row[x]) < kConvertible)) {
                    // The negated test also sends NaN here, because a comparison with NaN is
                    // false.
                    ++bad;
                    continue;
                }
                const auto stored = static_cast<std::uint32_t>(static_cast<std::int64_t>(row[x]));
                if (stored == 0) continue; // background
                // Undoes EncodeItem: 771 gives item 770, then 770 >> 8 = 3 for the slot and 770 &
                // 0xFF = 2 for the subset.
                const DWORD item = stored - 1;
                const DWORD index = item >> 8;
                if (index >= kRecordLimit) {
                    ++bad;
                    continue;
                }
                HOBJECT h = Engine.Slot(int(index));
                if (h->bUsed) MarkVisible(h, item & 0xFF);
            }
        }
        m_pCalculateSurface->UnlockRect();
    }
    level->Release();
    if (bad > 0) Console.PrintIntD("dwBad == ", bad);
}
