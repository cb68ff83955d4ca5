// The projector passes: the light of up to three texture projectors from each object's
// light list, added over the lit scene (source colour times itself plus the target).
// Each projector hands the shader the matrix from camera view space into its own clip
// space, its projected texture on stage 6, 7 or 14 and its flat shadow map on 3 to 5.
#include "render/DepthMgr.h"
#include "render/LitPass.h"
#include "render/Projector.h"

#include "engine/EngineObjectCommon.h"

using namespace scene_pass;

namespace {

constexpr int kProjectors = 3;
// Indexed by the projector's place in the draw, not by its shadow slot: the third projector has
// its texture on stage 14 and its shadow map on stage 5.
constexpr DWORD kProjectedTextureStages[kProjectors] = {6, 7, 14};

// The per-projector arrays of one draw; elements past the count stay zero.
struct ProjectorArrays {
    float mapSize[kProjectors] = {};
    float mapSizeInverse[kProjectors] = {};
    float densityX[kProjectors] = {};
    float densityY[kProjectors] = {};
    float shadowEpsilon[kProjectors] = {};
    D3DXMATRIX viewToLight[kProjectors];
    D3DXVECTOR4 direction[kProjectors] = {};
    BOOL castShadow[kProjectors] = {};
    BOOL useTexture[kProjectors] = {};
    BOOL use[kProjectors] = {};
    float power[kProjectors] = {};
    float range[kProjectors] = {};
    D3DXVECTOR4 position[kProjectors] = {};
    int count = 0;

    // D3DXMATRIX leaves its elements unset by default, and SendProjectors sends three matrices
    // whatever the count, so the unused ones must hold something defined.
    ProjectorArrays() {
        for (D3DXMATRIX& m : viewToLight) D3DXMatrixIdentity(&m);
    }
};

void SetMagnification(DWORD sampler, DWORD filter) {
    g_pD3DInterface->SetSamplerState(sampler, D3DSAMP_MAGFILTER, filter);
}

// Projector n of the draw: its values, its shadow map and its projected texture.
void TakeProjector(ProjectorArrays& arrays, HOBJECT p, const D3DXMATRIX& viewInverse) {
    const EProjector* projector = ProjectorOf(p);
    // Claims the next element; the caller must have checked that count is below kProjectors, and
    // that ProjectorOf(p) is not null.
    const int n = arrays.count++;
    const float size = float(DepthMgr.m_dwFlatSize);
    arrays.mapSize[n] = size;
    // The shader gets the size of one shadow-map texel, 1/1024 for a map of 1024; a size of zero
    // gives 1 instead of a division by zero.
    arrays.mapSizeInverse[n] = size != 0.0f ? 1.0f / size : 1.0f;
    arrays.densityX[n] = p->fProjectorTextureDensityX;
    arrays.densityY[n] = p->fProjectorTextureDensityY;
    // A surface distance of 2 gives a depth tolerance of 0.0074.
    arrays.shadowEpsilon[n] = p->fSurfaceDistance * kProjectorShadowEpsilonScale;
    D3DXMATRIX toProjectorView;
    // D3DX multiplies from left to right: camera view space to world, world to projector view,
    // then projector view to projector clip space. Swapping the operands would give a different
    // transform.
    D3DXMatrixMultiply(&toProjectorView, &viewInverse, &projector->mView);
    D3DXMatrixMultiply(&arrays.viewToLight[n], &toProjectorView, &projector->mProjection);
    D3DXVECTOR3 direction = projector->vDirection;
    // A zero vector has no direction to normalise, so it is passed on as zero.
    if (D3DXVec3LengthSq(&direction) > 0.0f) D3DXVec3Normalize(&direction, &direction);
    arrays.direction[n] = D3DXVECTOR4(direction, 0.0f);
    arrays.use[n] = TRUE;
    arrays.power[n] = p->fPower;
    arrays.range[n] = p->fRange;
    arrays.position[n] = D3DXVECTOR4(p->vPos, 0.0f);
    // The cast turns a negative slot into a very large number, so the single comparison below
    // rejects it together with slots past the end of m_pFlatTexture.
    const DWORD slot = DWORD(p->iLightShadowSlot);
    if ((p->dwFlags & engine_object::FLAG_CASTS_SHADOWS) && p->bHasShadowSlot &&
        slot < DWORD(EDepthMgr::PROJECTOR_SLOTS)) {
        arrays.castShadow[n] = TRUE;
        RenderStates.SetTexture(DWORD(3 + n), DepthMgr.m_pFlatTexture[slot]);
        // Point sampling keeps neighbouring depths from being blended before they are compared.
        // The setting outlasts this draw; ResetShadowMagnification undoes it at the end of the
        // pass.
        SetMagnification(DWORD(3 + n), D3DTEXF_POINT);
    }
    // Without a texture useTexture stays FALSE, and the stage keeps whatever an earlier draw bound
    // there.
    if (projector->pTexture && projector->pTexture->pTexture) {
        arrays.useTexture[n] = TRUE;
        RenderStates.SetTexture(kProjectedTextureStages[n], projector->pTexture->pTexture);
    }
}

// The projectors of the object's list in order, at most three; static meshes take only
// projectors in view and mark them used.
ProjectorArrays TakeProjectors(HOBJECT h, bool skinned) {
    ProjectorArrays arrays;
    // Taken once per object, because the projectors in its list share the same camera.
    const D3DXMATRIX viewInverse = InverseView();
    for (HOBJECT p : engine_object::LightsOf(h)) {
        // The list order decides who gets in: once three are taken, later projectors are ignored,
        // however strong they are. Rejected entries use up no place.
        if (arrays.count >= kProjectors) break;
        if (!p || !p->bUsed || p->dwType != OT_PROJECTOR || !p->bLightFlag || !ProjectorOf(p)) continue;
        if (!skinned) {
            if (!p->bShown) continue;
            // Set after the limit and the other tests, so a projector that gives this object no
            // light is not marked on its account.
            p->bLightUsedThisFrame = 1;
        }
        TakeProjector(arrays, p, viewInverse);
    }
    return arrays;
}

// Flags and matrices go out at full length so that an object with fewer projectors switches off
// those of the object before it. Power, range and position are sent just for the count, and
// elements past it may keep old values, since their g_bUseLight is FALSE.
void SendProjectors(strefekt* record, const ProjectorArrays& a) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetFloatArray(record->SMAP_SIZE, a.mapSize, kProjectors);
    effect->SetFloatArray(record->SMAP_SIZE1, a.mapSizeInverse, kProjectors);
    effect->SetFloatArray(record->g_fTextureDensityX, a.densityX, kProjectors);
    effect->SetFloatArray(record->g_fTextureDensityY, a.densityY, kProjectors);
    effect->SetFloatArray(record->SHADOW_EPSILON, a.shadowEpsilon, kProjectors);
    effect->SetMatrixArray(record->g_mViewToLightProj, a.viewToLight, kProjectors);
    effect->SetVectorArray(record->g_LightDir, a.direction, kProjectors);
    effect->SetBoolArray(record->bCastShadow, a.castShadow, kProjectors);
    effect->SetBoolArray(record->g_bUseTexture, a.useTexture, kProjectors);
    effect->SetBoolArray(record->g_bUseLight, a.use, kProjectors);
    if (a.count == 0) return;
    effect->SetFloatArray(record->g_fLightPower, a.power, UINT(a.count));
    effect->SetFloatArray(record->g_fLightRange, a.range, UINT(a.count));
    effect->SetVectorArray(record->g_vLightPos, a.position, UINT(a.count));
}

// Every draw after a blend-mode change adds the source colour times itself to the target.
void SetAddingStates() {
    // With these factors a source of 0.5 over a target of 0.3 gives 0.5 * 0.5 + 0.3 = 0.55. Depth
    // is tested but not written, as the lit scene has already laid it down.
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

// Steps shared by both passes: stages cleared, "RenderScene" begun in translucent mode,
// the frame's camera and the samplers.
strefekt* BeginProjectorPass(const Setup& setup) {
    // The stages are cleared even when no effect is found. A null result means that the effect or
    // its technique is not available, and both callers then return without the closing calls.
    lit_pass::ClearStages();
    strefekt* record = FindPassEffect(setup);
    if (!record) return nullptr;
    RenderStates.EndPass(record->pEffect);
    if (!BeginPassTechnique(record, setup)) return nullptr;
    RenderStates.EndTransparent(record);
    RenderStates.BeginTranslucent(record);
    ID3DXEffect* effect = record->pEffect;
    SetFrameParameters(record, {true, true, true, 16});
    // Effect parameters keep their values between passes, so the detail and brightness switches
    // are turned off before the first surface.
    effect->SetBool(record->g_bDrawDetail, FALSE);
    effect->SetBool(record->g_bDetailAsNormal, FALSE);
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
    RenderStates.SetSamplerFilters(16, false);
    RenderStates.SetCullCCW();
    return record;
}

void ResetShadowMagnification() {
    // Covers samplers 3 to 5, the ones TakeProjector can set to point sampling, whether or not
    // this pass did so.
    for (DWORD sampler = 3; sampler < 6; ++sampler) SetMagnification(sampler, D3DTEXF_LINEAR);
}

bool ProjectorMeshTexture(const strtexture& t) {
    // Transparent textures are the one kind here that depends on a setting: they pass just while
    // DrawTransparent is on.
    return !t.translucent && !t.water && !t.additive && !t.stain && !(t.transparent && !g_Settings.DrawTransparent);
}

bool ProjectorMeshUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    // The subset is checked against MAX_SUBSETS before it indexes bSubsetVisible; keep the tests
    // in this order.
    return h && user->pMesh && h->bShown && h->bOccluderVisible && user->subset < EMesh::MAX_SUBSETS &&
           h->bSubsetVisible[user->subset] && h->bLitByProjector && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) &&
           h->pMeshGeometry;
}

bool ProjectorSkinTexture(const strtexture& t) {
    // Differs from the mesh test: environmental textures are refused here, while water and the
    // DrawTransparent setting are not looked at.
    return !t.do_not_render && !t.translucent && !t.additive && !t.stain && !t.environmental;
}

bool ProjectorSkinUser(const strlistaskinmeshy* user) {
    // The skin mesh is read without a test, so each entry of the list must have one; its object
    // may be null. Unlike meshes, skins are not asked for bLitByProjector.
    HOBJECT h = user->pSkinMesh->m_hObject;
    return h && h->bShown && h->bOccluderVisible && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE);
}

// Sends one texture's surface values and returns whether its blend mode changed, which the draw
// step uses to decide on SetAddingStates.
bool SetSkinSurfaceParameters(strefekt* record, strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    Renderer.BindTextureAndNormal(t, true);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    // Two-sided textures are drawn with culling off.
    RenderStates.SetCull(!t->two_sided);
    const bool blendChanged = lit_pass::SetBlendModes(record, *t, lit_pass::BlendOrder::TranslucentFirst);
    lit_pass::SetSpecular(record, *t);
    lit_pass::SetTextureDensity(record, *t);
    if (t->detail && g_Settings.DrawDetail) {
        RenderStates.SetTexture(2, t->detail->pTexture);
        effect->SetFloat(record->g_fDetailDensity, t->detail_density);
        effect->SetBool(record->g_bDetailAsNormal, t->detail_as_normal);
        effect->SetBool(record->g_bDrawDetail, TRUE);
    } else {
        // Both flags are written in this branch too, or a surface without detail would inherit
        // them from the texture before it.
        effect->SetBool(record->g_bDrawDetail, FALSE);
        effect->SetBool(record->g_bDetailAsNormal, FALSE);
    }
    // Inside an active effect pass, changed parameters reach the device only through
    // CommitChanges.
    effect->CommitChanges();
    return blendChanged;
}

} // namespace

// Draws the projector light on static meshes, texture by texture. The first callback filters a
// texture and picks its technique, the next sends its surface values, and the last sends one
// object's matrices, ambient, fog and projectors. The locals current and blendChanged carry the
// texture's state over to its objects.
void ERenderer::RenderMeshesProjector() {
    const Setup setup{.effect = "projector",
                      .missingMessage = "No projector HEFFECT",
                      .missingD3DXMessage = "No projector ID3DXEffect",
                      .techniqueHandle = &strefekt::RenderScene,
                      .endAlphaModes = false};
    strefekt* record = BeginProjectorPass(setup);
    if (!record) return;
    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    bool blendChanged = false;
    const lit_pass::SurfaceOptions surface{false, true, lit_pass::BlendOrder::TranslucentFirst};
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            // Remembered for the object callback, which needs the animated flag but is not handed
            // the texture.
            current = &t;
            if (!ProjectorMeshTexture(t)) return false;
            char name[lit_pass::kTechniqueNameSize];
            // The two digits are multitexture and environmental: a multitextured surface that is
            // not environmental uses "RenderScene10".
            std::snprintf(name, sizeof name, "RenderScene%d%d", t.multitexture ? 1 : 0, t.environmental ? 1 : 0);
            remembered.ChooseTechnique(record, name);
            return true;
        },
        ProjectorMeshUser,
        [&](strtexture* t) { blendChanged = lit_pass::SetMeshTextureParameters(record, t, surface); },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SetObjectMatrices(record, h, true);
            record->pEffect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
            remembered.SendObjectAmbientAndFog(record, h, current->animated);
            SendProjectors(record, TakeProjectors(h, false));
            CountDrawCall(user->pMesh, user->subset);
            // The flag stays set until the next texture is prepared, so the adding states are
            // repeated for each object of this texture.
            if (blendChanged) SetAddingStates();
            CountPolygons(h);
        });
    // The setup turns endAlphaModes off, and the pass ends the alpha modes itself, before the
    // effect pass closes.
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(record->pEffect);
    ResetShadowMagnification();
}

// The same scheme for skinned meshes, with one technique for the whole pass. Projectors are taken
// with skinned set, so those out of view still count and none is marked as used.
void ERenderer::RenderSkinmeshesProjector() {
    const Setup setup{.effect = "ProjectorSkinmesh",
                      .missingMessage = "No projector skinmesh HEFFECT",
                      .missingD3DXMessage = "No projector skinmesh ID3DXEffect",
                      .techniqueHandle = &strefekt::RenderScene,
                      .skinned = true,
                      .endAlphaModes = false};
    strefekt* record = BeginProjectorPass(setup);
    if (!record) return;
    lit_pass::Remembered remembered;
    bool blendChanged = false;
    WalkSkinUsers(
        record, m_SkinMeshTextures, ProjectorSkinTexture, ProjectorSkinUser,
        [&](strtexture* t) { blendChanged = SetSkinSurfaceParameters(record, t); },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            remembered.SendObjectAmbientAndFog(record, h, false);
            SendProjectors(record, TakeProjectors(h, true));
            if (blendChanged) SetAddingStates();
        });
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(record->pEffect);
    IDirect3DDevice9* device = g_pD3DInterface;
    // Leaves blending off and depth writes off for whatever draws next. The blend factors have no
    // effect until blending is enabled again.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    ResetShadowMagnification();
}
