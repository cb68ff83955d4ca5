/*
 * Feeds an effect with what lit meshes need: frame values first, then the surface features of a
 * texture, then an object's matrices, ambient, fog and lights. Technique, ambient, fog and blend
 * modes are compared with what was set last, so a repeat can be skipped; this holds only while
 * nothing else changes them in between. Effect parameters outlive a texture, so detail, specular
 * and added water are switched off explicitly when a texture lacks them. Texture stages are fixed:
 * 2 detail, 3 to 5 shadow cubes, 6 and 7 environment and added water, 8 to 13 colour layers.
 */
#include "render/LitPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Helpers.h"
#include "engine/Env.h"
#include "render/DepthMgr.h"

using namespace scene_pass;

namespace lit_pass {

namespace {

constexpr int kStages = 16;
// Stored in fog_ once fog has been turned off, and also the value fog_ starts with.
constexpr int kNoFogIndex = 255;
constexpr DWORD kShadowSamplers[] = {3, 4, 5, 14};

// Acts only when the texture and RenderStates.translucentMode disagree, so a run of translucent
// textures shares one Begin, and the End comes with the first texture that is not translucent.
bool SetTranslucent(strefekt* record, const strtexture& t) {
    if (t.translucent && !RenderStates.translucentMode) {
        RenderStates.BeginTranslucent(record);
        return true;
    }
    if (!t.translucent && RenderStates.translucentMode) {
        RenderStates.EndTranslucent(record);
        return true;
    }
    return false;
}

bool SetTransparent(strefekt* record, const strtexture& t) {
    if (t.transparent && !RenderStates.transparentMode) {
        RenderStates.BeginTransparent(record);
        return true;
    }
    if (!t.transparent && RenderStates.transparentMode) {
        RenderStates.EndTransparent(record);
        return true;
    }
    return false;
}

// The environment cube map and the rippling added-water map over it.
void SetEnvironment(strefekt* record, const strtexture& t) {
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetCubeTexture(6, t.environmental->pCubeTexture);
    if (t.add_water) {
        RenderStates.SetTexture(7, t.add_water->pTexture);
        const float time = Engine.fLevelTime, height = t.add_water_height, density = t.add_water_density;
        // Both waves swing round zero with the level time. With height 4 and density 1 this one
        // stays within 0.0018 * 4 = 0.0072 and the next within 0.003 * 2 = 0.006; the square root
        // needs a height that is not negative.
        effect->SetFloat("g_SinF", std::sin(1.125f * time) * 0.0018f * height * density);
        effect->SetFloat("g_LevelTime", std::sin(0.65f * time) * 0.003f * density * std::sqrt(height));
        effect->SetFloat("g_AddWaterParam", height);
        effect->SetFloat("g_fAddWaterDensity", density);
        effect->SetBool(record->g_bAddWater, TRUE);
    } else {
        effect->SetBool(record->g_bAddWater, FALSE);
    }
    // Parameters changed inside an open effect pass reach the device only with CommitChanges.
    effect->CommitChanges();
}

// Each colour layer present, with its own normal map, on stages 8 to 13.
void SetMultitextureLayers(strefekt* record, const strtexture& t) {
    struct Layer {
        const strtexture* texture;
        float density;
        D3DXHANDLE strefekt::*densityHandle;
    };
    const Layer layers[] = {{t.Multitexture_R, t.Multitexture_Density_R, &strefekt::g_fMultitextureDensityR},
                            {t.Multitexture_G, t.Multitexture_Density_G, &strefekt::g_fMultitextureDensityG},
                            {t.Multitexture_B, t.Multitexture_Density_B, &strefekt::g_fMultitextureDensityB}};
    DWORD stage = 8;
    for (const Layer& layer : layers) {
        if (layer.texture) {
            RenderStates.SetTexture(stage, layer.texture->pTexture);
            if (layer.texture->normal) RenderStates.SetTexture(stage + 1, layer.texture->normal->pTexture);
            record->pEffect->SetFloat(record->*layer.densityHandle, layer.density);
        }
        // Moves on for a missing layer too: G stays on stages 10 and 11 even when there is no R.
        stage += 2;
    }
    record->pEffect->CommitChanges();
}

} // namespace

namespace {

void ClearTextureStages() {
    for (DWORD stage = 0; stage < DWORD(kStages); ++stage) g_pD3DInterface->SetTexture(stage, nullptr);
}

void ClearFvfAndShaders() {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

} // namespace

void ClearStages() {
    ClearTextureStages();
    ClearFvfAndShaders();
}

void ClearStagesAndEndPass(ID3DXEffect* effect) {
    ClearTextureStages();
    RenderStates.EndPass(effect);
    ClearFvfAndShaders();
}

void SetDetail(strefekt* record, const strtexture& t) {
    ID3DXEffect* effect = record->pEffect;
    if (t.detail && g_Settings.DrawDetail) {
        RenderStates.SetTexture(2, t.detail->pTexture);
        effect->SetFloat(record->g_fDetailDensity, t.detail_density);
        effect->SetBool(record->g_bDetailAsNormal, t.detail_as_normal);
        effect->SetBool(record->g_bDrawDetail, TRUE);
    } else {
        effect->SetBool(record->g_bDrawDetail, FALSE);
        effect->SetBool(record->g_bDetailAsNormal, FALSE);
    }
}

void SetLitFrame(strefekt* record, bool withShadowResolution) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
    SetFrameParameters(record, {true, true, true, 16});
    effect->SetBool(record->g_bDrawDetail, FALSE);
    effect->SetBool(record->g_bDetailAsNormal, FALSE);
    if (withShadowResolution) SetShadowResolution(record);
}

void SetShadowResolution(strefekt* record) {
    // A size exponent of 10 and level 1 give 9, so a face of 512 and a second component of 1 /
    // 512. The mask keeps the shift below 32; the size is meaningful only while the level does not
    // exceed the exponent.
    const DWORD exponent = DepthMgr.m_dwCubeSizeExp - DepthMgr.m_dwLevel;
    const float size = float(1u << (exponent & 31u));
    const D3DXVECTOR4 resolution(size, 1.0f / size, 0.0f, 0.0f);
    record->pEffect->SetVector(record->cShadowResolution, &resolution);
}

void SharpenShadowSamplers() {
    DWORD bits = 0;
    // The device takes the bias as the bits of a float in a DWORD. A plain conversion would turn
    // 0.5 into 0, while its bits are 0x3F000000.
    std::memcpy(&bits, &kBaseLevelBias, sizeof bits);
    for (DWORD sampler : kShadowSamplers) g_pD3DInterface->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, bits);
}

bool Remembered::ChooseTechnique(strefekt* record, const char* name, bool resetState) {
    // The comparison is with this object's own copy of the name, so a technique set on the effect
    // by other means goes unnoticed.
    if (StrCmpI(technique_, name) == 0) return false;
    RenderStates.SetTechnique(record->pEffect, name, resetState);
    CopyStr(technique_, sizeof technique_, name);
    return true;
}

bool Remembered::SendNoFog(strefekt* record, HOBJECT h) {
    if (!(h->dwFlag2 & FLAG2_NO_FOG)) return false;
    record->pEffect->SetFloat(record->g_FogFar, kNoFogFar);
    record->pEffect->SetFloat(record->g_FogNear, kNoFogNear);
    // Forgets the index sent before: in the sequence index 2, no fog, index 2, the last object
    // sends its fog values again.
    fog_ = kNoFogIndex;
    return true;
}

D3DXVECTOR4 EnvironmentAmbient(int index) {
    // Channels are scaled from 0..255 to 0..1, so 51 becomes 0.2.
    float r = 0, g = 0, b = 0;
    Environment.GetAmbientR(&r, index);
    Environment.GetAmbientG(&g, index);
    Environment.GetAmbientB(&b, index);
    return D3DXVECTOR4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

EnvironmentFogValues EnvironmentFog(int index, float w) {
    EnvironmentFogValues fog;
    float r = 0, g = 0, b = 0;
    Environment.GetFogR(&r, index);
    Environment.GetFogG(&g, index);
    Environment.GetFogB(&b, index);
    fog.colour = D3DXVECTOR4(r / 255.0f, g / 255.0f, b / 255.0f, w);
    Environment.GetFogFar(&fog.fogFar, index);
    Environment.GetFogNear(&fog.fogNear, index);
    return fog;
}

void Remembered::SendAmbient(strefekt* record, int index, bool animatedTexture, const D3DXVECTOR4& colour) {
    if (index == ambient_ && !animatedTexture) return;
    record->pEffect->SetVector(record->g_AmbientLightDiffuse, &colour);
    // After an animated texture no index counts as sent: an object with index 2 sends its ambient
    // even if the one before had index 2 as well.
    ambient_ = animatedTexture ? -1 : index;
}

void Remembered::SendObjectFog(strefekt* record, HOBJECT h) {
    // The no-fog flag is tested first and wins over the index. Only indices are compared, so
    // objects sharing a fog index must share its values too.
    if (SendNoFog(record, h) || h->iFogIdx == fog_) return;
    ID3DXEffect* effect = record->pEffect;
    effect->SetVector(record->g_FogColor, &h->vFogColor);
    effect->SetFloat(record->g_FogFar, h->fFogFar);
    effect->SetFloat(record->g_FogNear, h->fFogNear);
    fog_ = h->iFogIdx;
}

void Remembered::SendEnvironmentFog(strefekt* record, HOBJECT h) {
    if (SendNoFog(record, h) || h->iFogIdx == fog_) return;
    const EnvironmentFogValues fog = EnvironmentFog(h->iFogIdx, 1.0f);
    ID3DXEffect* effect = record->pEffect;
    effect->SetVector(record->g_FogColor, &fog.colour);
    effect->SetFloat(record->g_FogFar, fog.fogFar);
    effect->SetFloat(record->g_FogNear, fog.fogNear);
    fog_ = h->iFogIdx;
}

void Remembered::SendObjectAmbientAndFog(strefekt* record, HOBJECT h, bool animatedTexture) {
    SendAmbient(record, h->iAmbientLightIdx, animatedTexture, h->vAmbientColor);
    SendObjectFog(record, h);
}

void Remembered::SendEnvironmentAmbientAndFog(strefekt* record, HOBJECT h) {
    // SendAmbient makes this test as well; here it spares the three environment lookups when the
    // index is unchanged.
    if (h->iAmbientLightIdx != ambient_)
        SendAmbient(record, h->iAmbientLightIdx, false, EnvironmentAmbient(h->iAmbientLightIdx));
    SendEnvironmentFog(record, h);
}

bool SetBlendModes(strefekt* record, const strtexture& t, BlendOrder order) {
    if (order == BlendOrder::TransparentFirst) {
        const bool transparent = SetTransparent(record, t);
        // The second call stands left of the ||, so it runs whatever the first returned; the other
        // way round, a change of one mode would skip setting the other.
        return SetTranslucent(record, t) || transparent;
    }
    const bool translucent = SetTranslucent(record, t);
    return SetTransparent(record, t) || translucent;
}

void SetSpecular(strefekt* record, const strtexture& t) {
    ID3DXEffect* effect = record->pEffect;
    if (t.specular && g_Settings.DrawSpecular) {
        effect->SetFloat(record->g_SpecularCone, t.specularCone);
        effect->SetFloat(record->g_SpecularPower, t.specularPower);
        effect->SetBool(record->g_bDrawSpecular, TRUE);
    } else {
        effect->SetBool(record->g_bDrawSpecular, FALSE);
    }
}

void SetTextureDensity(strefekt* record, const strtexture& t) {
    record->pEffect->SetFloat(record->g_fTextureDensity, t.texture_density != 0.0f ? t.texture_density : 1.0f);
}

bool SetMeshTextureParameters(strefekt* record, strtexture* t, const SurfaceOptions& options) {
    ID3DXEffect* effect = record->pEffect;
    Renderer.BindTextureAndNormal(t, true);
    RenderStates.SetCull(!t->two_sided);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    if (options.bumpHeight) effect->SetFloat(record->g_fBumpHeight, t->bump_height);
    const bool blendChanged = SetBlendModes(record, *t, options.blendOrder);
    SetSpecular(record, *t);
    SetTextureDensity(record, *t);
    SetDetail(record, *t);
    // A texture with colour layers gets its environment map only if the options allow it.
    if (t->environmental && g_Settings.DrawEnvironmental && (options.environmentOfMultitexture || !t->multitexture))
        SetEnvironment(record, *t);
    if (t->multitexture) SetMultitextureLayers(record, *t);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
    // Covers the values sent by SetSpecular, SetTextureDensity and SetDetail, which do not commit
    // themselves.
    effect->CommitChanges();
    return blendChanged;
}

void SendLightSet(strefekt* record, const EObjectLightSet& set) {
    ID3DXEffect* effect = record->pEffect;
    // Sent even when nothing is lit, so the flags of the object before cannot linger. With
    // litCount 2 only two array entries are overwritten, and the third keeps its old values.
    effect->SetBoolArray(record->g_bUseLight, set.litUse, kObjectLights);
    if (set.litCount > 0) {
        const UINT count = UINT(std::min(set.litCount, kObjectLights));
        effect->SetVector(record->g_fLightPower, &set.litPower);
        effect->SetVector(record->g_fLightRange, &set.litRange);
        effect->SetVectorArray(record->g_vLightDiffuse, set.litDiffuse, count);
        effect->SetVectorArray(record->g_vLightPos, set.litPos, count);
        effect->SetBoolArray(record->g_bCastShadows, set.litCastShadows, count);
        effect->SetBoolArray(record->g_bLinearScatter, set.litLinearScatter, count);
    }
    effect->SetBoolArray(record->g_bUseMinusLight, set.minusUse, kObjectLights);
    if (set.minusCount > 0) {
        const UINT count = UINT(std::min(set.minusCount, kObjectLights));
        effect->SetFloatArray(record->g_fMinusLightPower, set.minusPower, count);
        effect->SetFloatArray(record->g_fMinusLightRange, set.minusRange, count);
        effect->SetVectorArray(record->g_vMinusLightPos, set.minusPos, count);
    }
}

void SetObjectLightSet(strefekt* record, EObjectLightSet& set) {
    // The stage follows the light's place and the map follows its shadow slot: light 1 with slot 0
    // puts cube map 0 on stage 4. A slot number past the last one binds nothing, which keeps the
    // index inside the array.
    for (int i = 0; i < kObjectLights; ++i)
        if (set.litUse[i] && set.litCastShadows[i] && set.litShadowSlot[i] < DWORD(EDepthMgr::LIGHT_SLOTS))
            RenderStates.SetCubeTexture(DWORD(3 + i), DepthMgr.m_pCubeTexture[set.litShadowSlot[i]]);
    set.litCount = std::min(set.litCount, kObjectLights);
    set.minusCount = std::min(set.minusCount, kObjectLights);
    SendLightSet(record, set);
}

void SendShadowcasterMeshUser(strefekt* record, Remembered& remembered, strlistameshy* user, bool animatedTexture) {
    // The user must already have passed ShadowcasterMeshUser, because its object is used here
    // without a null test.
    HOBJECT h = user->hObject;
    SetObjectMatrices(record, h, true);
    record->pEffect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
    remembered.SendObjectAmbientAndFog(record, h, animatedTexture);
    SetObjectLightSet(record, h->LightSet);
    CountDrawCall(user->pMesh, user->subset);
    CountPolygons(h);
}

} // namespace lit_pass
