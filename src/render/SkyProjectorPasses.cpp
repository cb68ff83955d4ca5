// The sky shadow-map passes: one sky slot drawn into its R32F target through the effect
// "SkyDepth". Static meshes cast into slots 0-2; skinned meshes and the movable meshes
// near the camera cast into the detailed slot 3.
#include "player/Stick.h"
#include "render/Projector.h"
#include "render/ScenePass.h"
#include "render/SkyProjector.h"

using namespace scene_pass;

namespace {

// An object with this flag2 bit is left out of every sky slot: DrawMeshCasters and SkinUserCasts
// both test it.
constexpr DWORD FLAG2_NO_SKY_SHADOW = 0x10000000;

// Gives null both when no record is found and when the record has no effect object, so one null
// check by the caller is enough before using pEffect.
strefekt* SkyDepthEffect() {
    strefekt* record = EffectMgr.FindEffect("SkyDepth");
    return record && record->pEffect ? record : nullptr;
}

// Loads the slot's light volume into the effect. RenderSkyDepth calls it before the target is
// switched, and the values stay on the effect, so the passes that follow set only per-object
// matrices or nothing.
void SetSlotParameters(strefekt* record, DWORD slot) {
    ID3DXEffect* effect = record->pEffect;
    const D3DXMATRIX& view = SkyProjector.m_mView[slot];
    const D3DXVECTOR3& eye = SkyProjector.m_vEye[slot];
    const D3DXVECTOR3& direction = SkyProjector.m_vLightDir[slot];
    const D3DXVECTOR4 worldDirection(direction.x, direction.y, direction.z, 0.0f);
    D3DXVECTOR4 viewDirection;
    // The w of 0 keeps the view's translation out of the result, so the direction is only rotated
    // into light space.
    D3DXVec4Transform(&viewDirection, &worldDirection, &view);
    D3DXVECTOR3 unit(viewDirection.x, viewDirection.y, viewDirection.z);
    D3DXVec3Normalize(&unit, &unit);
    const D3DXVECTOR4 lightDirection(unit.x, unit.y, unit.z, 0.0f);
    effect->SetVector("g_vLightDir", &lightDirection);
    D3DXVECTOR4 viewEye;
    // D3DXVec3Transform takes the eye as a point with w = 1, so here the translation does count.
    D3DXVec3Transform(&viewEye, &eye, &view);
    effect->SetVector("g_vLightPos", &viewEye);
    effect->SetMatrix("g_mProj", &SkyProjector.m_mProj[slot]);
    const D3DXVECTOR4 lightPosition(eye.x, eye.y, eye.z, 0.0f);
    effect->SetVector(record->g_LightPos, &lightPosition);
    effect->SetMatrix("g_mView", &view);
    DWORD size = 0;
    float bias = 0.0f;
    SkyProjector.GetSlotParams(int(slot), &size, nullptr, nullptr, &bias);
    effect->SetFloat(record->SMAP_SIZE, float(size));
    // One texel's width in texture coordinates: a 512 map gives 1/512, about 0.00195.
    effect->SetFloat(record->SMAP_SIZE1, 1.0f / float(size));
    effect->SetFloat(record->SHADOW_EPSILON, bias * kProjectorShadowEpsilonScale);
}

// The mesh slots' casters, each subset that `castsSubset` accepts drawn in the light's
// view. Static casters are drawn whether the camera sees them or not.
template <class CasterFilter, class SubsetFilter>
void DrawMeshCasters(strefekt* record, const D3DXMATRIX* lightView, CasterFilter caster, SubsetFilter castsSubset) {
    ID3DXEffect* effect = record->pEffect;
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        const EMesh* mesh = MeshOf(h);
        // The cheap flags and null checks come first, so the caster filter sees only used objects
        // that have geometry and a mesh.
        if (!h->bUsed || (h->dwFlag2 & FLAG2_NO_SKY_SHADOW) || h->bBlocked || !h->pMeshGeometry || !mesh ||
            !caster(h))
            continue;
        D3DXMATRIX world, worldView;
        mesh->GetWorldMatrix(&world);
        // D3DX multiplies row vectors, so the world matrix stands on the left: object to world,
        // then world to light view.
        D3DXMatrixMultiply(&worldView, &world, lightView);
        effect->SetMatrix(record->g_mWorld, &world);
        effect->SetMatrix(record->g_mWorldView, &worldView);
        // Parameters changed inside an open effect pass reach the device only on CommitChanges;
        // without it the object would be drawn with the previous object's matrices.
        effect->CommitChanges();
        // The cap holds s below MAX_SUBSETS for the filters, which index per-subset arrays with
        // it; materials beyond the cap cast nothing.
        const DWORD subsets = std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS);
        for (DWORD s = 0; s < subsets; ++s) {
            if (!castsSubset(*mesh, s)) continue;
            if (g_pSkyCasterTrace) g_pSkyCasterTrace(h, s);
            if (FAILED(h->pMeshGeometry->DrawSubset(s))) Console.PrintStrInt(h->szFileName, " failed subset ", int(s));
        }
    }
}

void BeginMeshPass(bool depthOn) {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    // The declaration has to follow SetFVF, because in Direct3D 9 the later of the two calls
    // decides the vertex format.
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    if (!depthOn) return;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Transparent, additive and stain textures never cast. A translucent one casts only while
// Stick.m_bOn is set.
bool SkinTextureCasts(const strtexture& t) {
    if (t.transparent || t.additive || t.stain) return false;
    return !t.translucent || Stick.m_bOn;
}

// True only when the skin mesh and its object both exist, which lets the caller follow
// user->pSkinMesh->m_hObject without further checks.
bool SkinUserCasts(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh ? user->pSkinMesh->m_hObject : nullptr;
    return h && h->bShown && !(h->dwFlag2 & FLAG2_NO_SKY_SHADOW) && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE);
}

} // namespace

// Redraws one slot's map if it is out of date. The checks that can return early all come before
// SetRenderTarget, so a switched target is always followed by RestoreRenderTarget.
void ERenderer::RenderSkyDepth(DWORD slot) {
    if (slot >= DWORD(ESkyProjector::SLOTS)) return;
    if (!SkyProjector.m_bCreated || !g_Settings.RecalculateSkyShadow) return;
    // A map that still matches its matrices is kept, unless its texture is gone.
    if (SkyProjector.m_bRendered[slot] && SkyProjector.m_pShadowTexture[slot]) return;
    strefekt* record = SkyDepthEffect();
    if (!record) return;
    SetSlotParameters(record, slot);
    SkyProjector.SetRenderTarget(slot);
    const D3DXMATRIX* lightView = &SkyProjector.m_mView[slot];
    if (slot != ESkyProjector::DETAILED_SLOT) {
        RenderStates.EndTransparent(record);
        RenderSkyProjectorSceneShadow(lightView);
    } else {
        // With both settings off, skinned meshes are still drawn. Meshes on and skins off gives
        // meshes alone; both on gives skins first, then meshes.
        if (m_bDetailedSkyShadowSkinMeshes || !m_bDetailedSkyShadowMeshes) RenderSkyProjectorSkinmeshShadow(lightView);
        if (m_bDetailedSkyShadowMeshes) RenderSkyProjectorSceneDetailedShadow(lightView);
    }
    SkyProjector.RestoreRenderTarget();
    // From here on, calls for this slot return early until the flag is cleared or the texture is
    // released.
    SkyProjector.m_bRendered[slot] = 1;
}

void ERenderer::RenderSkyProjectorSceneShadow(const D3DXMATRIX* lightView) {
    BeginMeshPass(false);
    strefekt* record = SkyDepthEffect();
    if (!record) return;
    Console.Trace("ERenderer::RenderSkyProjectorSceneShadow");
    RenderStates.SetTechnique(record->pEffect, "RenderShadow", true);
    RenderStates.EndTransparent(record);
    // Only objects without bDynamicCaster, and only their opaque subsets. The detailed pass asks
    // for the opposite flag, so an object is never drawn by both passes.
    DrawMeshCasters(
        record, lightView, [](HOBJECT h) { return !h->bDynamicCaster; },
        [](const EMesh& mesh, DWORD s) { return !mesh.bTransparentSubset[s] && !mesh.bBlendedSubset[s]; });
    RenderStates.EndPass(record->pEffect);
    Console.Trace("ERenderer::RenderSkyProjectorSceneShadow");
}

// The view and projection stay as RenderSkyDepth set them on the effect.
void ERenderer::RenderSkyProjectorSkinmeshShadow(const D3DXMATRIX* /*lightView*/) {
    strefekt* record = BeginSkinDepthPass();
    if (!record) return;
    // The list ends at the first null entry, so textures must be stored without gaps.
    for (int i = 0; i < kDrawListSlots && m_SkinMeshTextures[i]; ++i) {
        strtexture* texture = m_SkinMeshTextures[i];
        if (!SkinTextureCasts(*texture)) continue;
        for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next) {
            if (!SkinUserCasts(user)) continue;
            if (g_pSkyCasterTrace) g_pSkyCasterTrace(user->pSkinMesh->m_hObject, user->subset);
            user->pSkinMesh->RenderCallback(texture->TextureId, user->subset, record);
        }
    }
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkyProjectorSceneDetailedShadow(const D3DXMATRIX* lightView) {
    // Depth test and depth write are switched on explicitly, whatever state the skinned pass
    // before it left behind.
    BeginMeshPass(true);
    strefekt* record = SkyDepthEffect();
    if (!record) return;
    Console.Trace("ERenderer::RenderSkyProjectorSceneDetailedShadow");
    RenderStates.SetTechnique(record->pEffect, "RenderShadow", true);
    // Unlike the static pass, transparent subsets do cast here; only blended ones are left out.
    DrawMeshCasters(
        record, lightView, [](HOBJECT h) { return h->bDynamicCaster && h->bSkyShadowCaster; },
        [](const EMesh& mesh, DWORD s) { return !mesh.bBlendedSubset[s]; });
    RenderStates.EndPass(record->pEffect);
    Console.Trace("ERenderer::RenderSkyProjectorSceneShadow");
}
