// The sky-light passes: meshes and skinned meshes lit by the sky light, each subset in
// one draw with its ambient colour and fog, the four sky shadow maps with their lights,
// and up to three point lights.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Helpers.h"
#include "engine/Env.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Projector.h"
#include "render/LitPass.h"
#include "render/ScenePass.h"
#include "render/SkyLightValues.h"
#include "render/SkyProjector.h"

using namespace scene_pass;

namespace sky_light {

// This must equal kSkyLightEntries: SendCascades passes a BOOL array of kSlots to SendSkyLightUse,
// which takes a reference to an array of exactly four, so a different count stops the build.
constexpr DWORD kSlots = ESkyProjector::SLOTS;
constexpr DWORD kDetailedSlot = ESkyProjector::DETAILED_SLOT;
constexpr DWORD kFirstSkyStage = 3; // stages 3-5: slots 0-2
constexpr DWORD kDetailedSkyStage = 14;
// Stage 7 lies clear of the sky maps on stages 3 to 5 and of the multitexture pairs, which
// SetMultitexture puts on stages 8 to 13.
constexpr DWORD kAddWaterStage = 7;
// Neither 0 nor 1, so the first skinned texture drawn differs from it and sends its technique
// features.
constexpr int kNoVariant = -1;
constexpr DWORD FLAG_NO_FRESNEL = 0x80000;
constexpr DWORD FLAG_LIGHT_CASTS_SHADOWS = 0x10;
constexpr float kAmbientTilt = 0.6283185f;   // pi / 5
constexpr float kAmbientSpread = 1.7278761f; // 0.55 pi

// The sky light of a slot: direction normalised (a zero length counts as 1), w 0.
D3DXVECTOR4 SlotLightDirection(DWORD slot) {
    // SkySlotDirection gives the detailed slot the direction of sky light 0, so slots 0 and 3 send
    // the same vector. A zero direction stays zero here instead of becoming NaN through a division
    // by zero.
    const D3DXVECTOR3 d = SkySlotDirection(slot);
    float length = D3DXVec3Length(&d);
    if (length == 0.0f) length = 1.0f;
    return D3DXVECTOR4(d.x / length, d.y / length, d.z / length, 0.0f);
}

D3DXVECTOR4 SlotLightColour(DWORD slot, float coefficient) {
    // A slot past the last sky light takes light 0, which is how the detailed slot gets its
    // colour.
    const DWORD light = slot < DWORD(Env::kSkyLights) ? slot : 0;
    DWORD colour = 0;
    Environment.GetSkyLightColor(int(light), &colour);
    const float power = Environment.fSkyLightPower[light] * coefficient;
    // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. For
    // 0xFF8000 with power 2 and coefficient 0.5 the factor is 1, and the result is (1, 0.502, 0,
    // 1). Values above 1 are not clamped.
    return D3DXVECTOR4(float((colour >> 16) & 0xFF) / 255.0f * power, float((colour >> 8) & 0xFF) / 255.0f * power,
                       float(colour & 0xFF) / 255.0f * power, 1.0f);
}

// With a single sky light, slots 1 and 2 are refused while slot 0 stays, as does slot 3 if
// animated shadows are drawn. Without that setting slots 0 to 2 need only be lit. Slot 3 depends
// on DrawAnimatedShadows in both cases, and on light 0 being lit.
bool SlotInUse(DWORD slot) {
    if (!SkySlotLit(slot)) return false;
    if (g_Settings.SingleSkyLight && slot != 0) return slot == kDetailedSlot && g_Settings.DrawAnimatedShadows;
    return slot != kDetailedSlot || g_Settings.DrawAnimatedShadows;
}

// The seven arrays of four that describe the sky slots to the effect.
void SendCascades(strefekt* record, float colourCoefficient) {
    ID3DXEffect* effect = record->pEffect;
    float size[kSlots], inverseSize[kSlots], epsilon[kSlots];
    D3DXMATRIX viewToLight[kSlots];
    D3DXVECTOR4 direction[kSlots], diffuse[kSlots];
    BOOL use[kSlots];
    const D3DXMATRIX inverseView = InverseView();
    for (DWORD i = 0; i < kSlots; ++i) {
        DWORD slotSize = 0;
        float bias = 0.0f;
        SkyProjector.GetSlotParams(int(i), &slotSize, nullptr, nullptr, &bias);
        size[i] = float(slotSize);
        // A size of 0 gives 1 rather than a division by zero; 2048 gives about 0.000488, the width
        // of one texel in texture coordinates.
        inverseSize[i] = slotSize ? 1.0f / size[i] : 1.0f;
        epsilon[i] = bias * kProjectorShadowEpsilonScale;
        D3DXMATRIX toLightView;
        // The product goes from camera view space back to world space, then into the light's view
        // and its projection. The order matters because D3DX multiplies row vectors from the left.
        // SkyProjector's matrices are read as they stand, so the projector has to be updated
        // before the pass to match the current camera.
        D3DXMatrixMultiply(&toLightView, &inverseView, &SkyProjector.m_mView[i]);
        D3DXMatrixMultiply(&viewToLight[i], &toLightView, &SkyProjector.m_mProj[i]);
        direction[i] = SlotLightDirection(i);
        diffuse[i] = SlotLightColour(i, colourCoefficient);
        use[i] = SlotInUse(i);
    }
    effect->SetFloatArray(record->SMAP_SIZE, size, kSlots);
    effect->SetFloatArray(record->SMAP_SIZE1, inverseSize, kSlots);
    effect->SetFloatArray(record->SHADOW_EPSILON, epsilon, kSlots);
    effect->SetMatrixArray("g_mViewToLightProj", viewToLight, kSlots);
    effect->SetVectorArray(record->g_SkyLightDir, direction, kSlots);
    effect->SetVectorArray(record->g_SkyLightDiffuse, diffuse, kSlots);
    SendSkyLightUse(record, use);
}

void SendSkyLightUse(strefekt* record, const BOOL (&use)[kSkyLightEntries]) {
    // The array is sent on each call; only the message is held back by the flag, which
    // ESkyProjector::Create clears again.
    if (FAILED(record->pEffect->SetBoolArray("g_bUseSkyLightX", use, kSkyLightEntries)) &&
        !SkyProjector.m_bSetFailedReported) {
        // Once per world: the log would otherwise grow every frame.
        Console.Print("Set failed");
        SkyProjector.m_bSetFailedReported = 1;
    }
}

// A slot's map on its stage; a lit slot without a map reads as unshadowed.
void BindSkyMap(DWORD slot) {
    // Slots 0, 1 and 2 go to stages 3, 4 and 5. The detailed slot goes to stage 14, since stage 6
    // does not follow the same rule.
    const DWORD stage = slot == kDetailedSlot ? kDetailedSkyStage : kFirstSkyStage + slot;
    IDirect3DTexture9* map = SkyProjector.m_pShadowTexture[slot];
    RenderStates.SetTexture(stage, map ? static_cast<IDirect3DBaseTexture9*>(map) : Renderer.m_pWhiteTexture);
}

// Slot 0 with the detailed slot, then slots 1 and (for meshes) 2 unless one sky light
// is asked for.
void BindSkyMaps(bool detailed, bool slot2) {
    // The detailed slot is bound under slot 0's test because it shares that slot's light.
    if (SkySlotLit(0)) {
        BindSkyMap(0);
        if (detailed) BindSkyMap(kDetailedSlot);
    }
    if (g_Settings.SingleSkyLight) return;
    if (SkySlotLit(1)) BindSkyMap(1);
    if (slot2 && SkySlotLit(2)) BindSkyMap(2);
}

// The shadow maps hold depths, and a filtered average of two depths is no real surface to compare
// with. RenderMeshesSkylight therefore asks for point sampling while it draws and returns the
// three stages to linear at its end.
void SetSkySamplerFilter(D3DTEXTUREFILTERTYPE filter) {
    for (DWORD stage = kFirstSkyStage; stage < kFirstSkyStage + 3; ++stage) {
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MIPFILTER, filter);
    }
}

void SetFramePart(strefekt* record) {
    ID3DXEffect* effect = record->pEffect;
    // This is the value for the whole frame. When the setting is on, AmbientAndFog::SkyLight
    // replaces it for each object; when it is off, the FALSE sent here stands.
    effect->SetBool(record->g_bUseSkyLight, g_Settings.UseSkyLight);
    SetFrameParameters(record, {true, true, true, 16});
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
}

// Ambient and fog, sent only when the object's index differs from the one sent last.
class AmbientAndFog {
public:
    // Make a new one for each pass: it begins with nothing remembered, so values left in the
    // effect by an earlier pass are not mistaken for its own. Between its calls no other code may
    // set the ambient or fog parameters, or the remembered indices no longer describe the effect.
    explicit AmbientAndFog(strefekt* record) : record_(record) {}

    template <class Colour> void Ambient(int index, bool animated, Colour colour) {
        // The colour is passed as a callable so that it is worked out only when it will be sent.
        // Objects with indices 4, 4 and 5 cause two sends.
        if (index == ambient_ && !animated) return;
        const D3DXVECTOR4 value = colour();
        record_->pEffect->SetVector(record_->g_AmbientLightDiffuse, &value);
        // An animated texture is sent for each object and leaves no index behind, so the next
        // object sends its own colour even if its index is the same.
        ambient_ = animated ? kNoAmbientIndex : index;
    }

    template <class Values> void Fog(HOBJECT h, int index, Values fog) {
        ID3DXEffect* effect = record_->pEffect;
        // An object without fog gets the fixed distances and makes the remembered index invalid.
        // For objects with fog 2, no fog and fog 2 again, the last one sends its fog anew;
        // otherwise it would be drawn with the no-fog distances.
        if (h->dwFlag2 & FLAG2_NO_FOG) {
            effect->SetFloat(record_->g_FogFar, kNoFogFar);
            effect->SetFloat(record_->g_FogNear, kNoFogNear);
            fog_ = kUnsentFog;
            return;
        }
        if (index == fog_) return;
        const lit_pass::EnvironmentFogValues values = fog();
        effect->SetVector(record_->g_FogColor, &values.colour);
        effect->SetFloat(record_->g_FogFar, values.fogFar);
        effect->SetFloat(record_->g_FogNear, values.fogNear);
        fog_ = index;
    }

    void SkyLight(HOBJECT h) {
        // Sent for each object without a cache, because the object before may have switched the
        // sky light off for itself.
        if (g_Settings.UseSkyLight)
            record_->pEffect->SetBool(record_->g_bUseSkyLight, !(h->dwFlag2 & FLAG2_NO_SKY_LIGHT));
    }

private:
    strefekt* record_;
    int ambient_ = kNoAmbientIndex;
    int fog_ = kUnsentFog;
};

// Alpha modes as the texture asks: translucent or transparent begun, the other ended.
void FollowAlphaModes(strefekt* record, const strtexture* t) {
    // Each mode is begun or ended only when the texture's need differs from the flag in
    // RenderStates, so a run of textures with the same needs changes no state. Both modes are
    // checked, as a texture may have both flags.
    if (t->translucent) {
        if (!RenderStates.translucentMode) RenderStates.BeginTranslucent(record);
    } else if (RenderStates.translucentMode) {
        RenderStates.EndTranslucent(record);
    }
    if (t->transparent) {
        if (!RenderStates.transparentMode) RenderStates.BeginTransparent(record);
    } else if (RenderStates.transparentMode) {
        RenderStates.EndTransparent(record);
    }
}

void SetSpecularAndDensity(strefekt* record, const strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    // Cone and power are sent only when they will be used. The switch itself is sent each time,
    // because effect parameters keep their value from one texture to the next.
    const bool specular = t->specular && g_Settings.DrawSpecular;
    if (specular) {
        effect->SetFloat(record->g_SpecularCone, t->specularCone);
        effect->SetFloat(record->g_SpecularPower, t->specularPower);
    }
    effect->SetBool(record->g_bDrawSpecular, specular);
    // A density of 0 counts as not given and becomes 1.
    effect->SetFloat(record->g_fTextureDensity, t->texture_density != 0.0f ? t->texture_density : 1.0f);
}

void SetDetail(strefekt* record, const strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    const bool detail = t->detail && g_Settings.DrawDetail;
    if (detail) {
        RenderStates.SetTexture(kDetailStage, t->detail->pTexture);
        effect->SetFloat(record->g_fDetailDensity, t->detail_density);
    }
    effect->SetBool(record->g_bDrawDetail, detail);
    // The detail map can serve as a normal map only if it is drawn at all, so a texture without
    // detail also clears this switch.
    effect->SetBool(record->g_bDetailAsNormal, detail && t->detail_as_normal);
}

// The environment cube and, with it, the added water's animated ripple.
void SetEnvironment(strefekt* record, const strtexture* t) {
    // Leaving early sends nothing, not even g_bAddWater. In both passes g_bEnvironmental is false
    // under this same condition.
    if (!t->environmental || !g_Settings.DrawEnvironmental) return;
    RenderStates.SetCubeTexture(kEnvironmentStage, t->environmental->pCubeTexture);
    ID3DXEffect* effect = record->pEffect;
    if (!t->add_water) {
        effect->SetBool(record->g_bAddWater, FALSE);
        return;
    }
    RenderStates.SetTexture(kAddWaterStage, t->add_water->pTexture);
    const float time = Engine.fLevelTime;
    const float height = t->add_water_height, density = t->add_water_density;
    // Despite its name, g_LevelTime receives a sine and not the time. With height 4 and density 2,
    // g_SinF swings by 0.0018 * 4 * 2 = 0.0144 and g_LevelTime by 0.003 * 2 * sqrt(4) = 0.012. The
    // two rates differ, 1.125 and 0.65, so the waves drift against each other.
    effect->SetFloat("g_SinF", std::sin(time * 1.125f) * 0.0018f * height * density);
    effect->SetFloat("g_LevelTime", std::sin(time * 0.65f) * 0.003f * density * std::sqrt(height));
    effect->SetFloat("g_AddWaterParam", height);
    effect->SetFloat("g_fAddWaterDensity", density);
    effect->SetBool(record->g_bAddWater, TRUE);
}

void SetMultitexture(strefekt* record, const strtexture* t) {
    if (!t->multitexture) return;
    const struct {
        const strtexture* layer;
        float density;
        D3DXHANDLE strefekt::*densityHandle;
    } layers[] = {{t->Multitexture_R, t->Multitexture_Density_R, &strefekt::g_fMultitextureDensityR},
                  {t->Multitexture_G, t->Multitexture_Density_G, &strefekt::g_fMultitextureDensityG},
                  {t->Multitexture_B, t->Multitexture_Density_B, &strefekt::g_fMultitextureDensityB}};
    // Red takes stages 8 and 9, green 10 and 11, blue 12 and 13, each with the colour map first
    // and the normal map second.
    DWORD stage = 8;
    for (const auto& l : layers) {
        if (l.layer) {
            RenderStates.SetTexture(stage, l.layer->pTexture);
            if (l.layer->normal) RenderStates.SetTexture(stage + 1, l.layer->normal->pTexture);
            record->pEffect->SetFloat(record->*l.densityHandle, l.density);
        }
        // The stage moves on even when a layer is absent, so green stays on 10 and blue on 12
        // whichever layers the texture has.
        stage += 2;
    }
}

// The mesh pass's parameters of a texture, set at its first drawn user.
void SetMeshTextureParameters(strefekt* record, strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    Renderer.BindTextureAndNormal(t, true);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    effect->SetFloat(record->g_fBumpHeight, t->bump_height);
    RenderStates.SetCull(!t->two_sided);
    FollowAlphaModes(record, t);
    SetSpecularAndDensity(record, t);
    SetDetail(record, t);
    SetEnvironment(record, t);
    SetMultitexture(record, t);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
}

// The object's point lights as the engine chose them, at most three.
void SetMeshPointLights(strefekt* record, HOBJECT h) {
    ID3DXEffect* effect = record->pEffect;
    EObjectLightSet& lights = h->LightSet;
    // The clamped count is written back to the object. It bounds the array sends below, which read
    // that many entries from the light set.
    lights.litCount = std::clamp(lights.litCount, 0, kPointLights);
    // The switches are sent at full length even for no lights, so that those of the object before
    // do not remain. The other arrays are sent only up to the count.
    effect->SetBoolArray(record->g_bUseLight, lights.litUse, kPointLights);
    const UINT count = UINT(lights.litCount);
    if (count == 0) return;
    effect->SetVector(record->g_fLightPower, &lights.litPower);
    effect->SetVector(record->g_fLightRange, &lights.litRange);
    effect->SetVectorArray(record->g_vLightDiffuse, lights.litDiffuse, count);
    effect->SetVectorArray(record->g_vLightPos, lights.litPos, count);
    effect->SetBoolArray(record->g_bCastShadows, lights.litCastShadows, count);
    effect->SetBoolArray(record->g_bLinearScatter, lights.litLinearScatter, count);
}

// The digits of the technique as the effect reads them: one program serves them all.
void SetTechniqueFeatures(strefekt* record, bool shadows, bool layers, bool environmental) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetBool("g_bSkyShadows", shadows);
    effect->SetBool("g_bMultitexture", layers);
    effect->SetBool("g_bEnvironmental", environmental);
}

// The technique of a mesh texture: shadows, multitexture, environment map as digits.
void MeshTechniqueName(const strtexture& t, char (&name)[32]) {
    // With shadows drawn, no multitexture and an environment map, the name is "RenderScene101".
    // The last digit follows the texture alone; the DrawEnvironmental setting acts through
    // g_bEnvironmental instead.
    std::snprintf(name, sizeof name, "RenderScene%i%i%i", g_Settings.DrawShadows ? 1 : 0, t.multitexture ? 1 : 0,
                  t.environmental ? 1 : 0);
}

bool SwitchTechnique(strefekt* record, const char* name) {
    // A name the effect does not know leaves the running technique in place and returns false, so
    // the caller can go on drawing with it.
    D3DXHANDLE technique = record->pEffect->GetTechniqueByName(name);
    if (!technique) return false;
    RenderStates.BeginTechnique(record->pEffect, technique, false);
    return true;
}

bool MeshTextureSkipped(const strtexture& t) {
    if (t.water || t.lava || t.additive || t.stain) return true;
    return t.transparent && !g_Settings.DrawTransparent;
}

// Adds to the standard test that objects with bNeedsLightPass set are not drawn here; the skinned
// pass makes the same demand.
bool SkylightMeshUser(const strlistameshy* user) {
    return StandardMeshUser(user, false) && user->hObject->bNeedsLightPass == 0;
}

// The lights of a skinned object's list that may light it without shadows.
int ChoosePointLights(HOBJECT h, HOBJECT (&taken)[kPointLights]) {
    int count = 0;
    // The list is cut to MAX_OBJECT_LIGHTS, whatever count the object gives. The first three
    // lights that fit are taken in list order; neither distance nor power ranks them.
    const DWORD listed = std::min<DWORD>(h->dwNumLights, MAX_OBJECT_LIGHTS);
    for (DWORD i = 0; i < listed && count < kPointLights; ++i) {
        HOBJECT light = h->pLights[i];
        // The power test is written as a negation so that a NaN power is rejected along with zero
        // and negative ones.
        if (!light || !light->bUsed || light->dwType != OT_LIGHT || !light->bLightFlag || !light->bApprovedLight ||
            (light->dwFlags & FLAG_LIGHT_CASTS_SHADOWS) || !(light->fPower > 0.0f))
            continue;
        taken[count++] = light;
    }
    return count;
}

void SetSkinPointLights(strefekt* record, HOBJECT h) {
    ID3DXEffect* effect = record->pEffect;
    HOBJECT taken[kPointLights] = {};
    const int count = ChoosePointLights(h, taken);
    BOOL use[kPointLights] = {};
    float power[kPointLights] = {}, range[kPointLights] = {};
    D3DXVECTOR4 diffuse[kPointLights], position[kPointLights];
    for (int i = 0; i < count; ++i) {
        use[i] = TRUE;
        power[i] = taken[i]->fPower;
        range[i] = taken[i]->fRange;
        // A light object carries its colour in vScale.
        diffuse[i] = D3DXVECTOR4(taken[i]->vScale.x, taken[i]->vScale.y, taken[i]->vScale.z, 0.0f);
        position[i] = D3DXVECTOR4(taken[i]->vPos.x, taken[i]->vPos.y, taken[i]->vPos.z, 0.0f);
    }
    effect->SetBoolArray(record->g_bUseLight, use, kPointLights);
    if (count == 0) return;
    // Only the first count entries of diffuse and position have been filled, so no more than these
    // may be sent.
    effect->SetFloatArray(record->g_fLightPower, power, UINT(count));
    effect->SetFloatArray(record->g_fLightRange, range, UINT(count));
    effect->SetVectorArray(record->g_vLightDiffuse, diffuse, UINT(count));
    effect->SetVectorArray(record->g_vLightPos, position, UINT(count));
}

// Three directions of the skinned meshes' ambient shading, from the camera's view.
void SetAmbientDirections(strefekt* record) {
    D3DXVECTOR3 view = Camera.vDir;
    ERotation look(&view);
    // The camera's direction is tilted by 36 degrees about its own right axis to give the first
    // ambient direction.
    look.RotateAxisAngle(&look.vRight, kAmbientTilt);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXVECTOR4 directions[3];
    directions[0] = D3DXVECTOR4(look.vForward.x, look.vForward.y, look.vForward.z, 0.0f);
    for (int side = 0; side < 2; ++side) {
        // Each side starts from a fresh copy of the tilted view, so the turns do not add up: one
        // goes 99 degrees about the world's vertical, the other 99 degrees the opposite way.
        ERotation turned = look;
        turned.RotateAxisAngle(&up, side == 0 ? kAmbientSpread : -kAmbientSpread);
        directions[side + 1] = D3DXVECTOR4(turned.vForward.x, turned.vForward.y, turned.vForward.z, 0.0f);
    }
    record->pEffect->SetVectorArray("g_AmbientLightDirection", directions, 3);
}

void SetSkinTextureParameters(strefekt* record, strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetTexture(0, g_Settings.DrawCharacterTextures ? t->pTexture : Renderer.m_pWhiteTexture);
    RenderStates.SetCull(!t->two_sided);
    if (t->normal) RenderStates.SetTexture(1, t->normal->pTexture);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    FollowAlphaModes(record, t);
    SetSpecularAndDensity(record, t);
    if (t->environmental && g_Settings.DrawEnvironmental)
        RenderStates.SetCubeTexture(kEnvironmentStage, t->environmental->pCubeTexture);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
    // The pass is already active, and D3DX hands changed parameters to the device only at
    // CommitChanges.
    effect->CommitChanges();
}

} // namespace sky_light

void ERenderer::RenderMeshesSkylight(bool translucent) {
    using namespace sky_light;
    strefekt* record =
        FindEffectOrSay("skylight", "No skylight HEFFECT", "No skylight ID3DXEffect");
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    IDirect3DDevice9* device = g_pD3DInterface;
    // The stages are cleared and the earlier pass ended before this effect begins its own.
    lit_pass::ClearStagesAndEndPass(effect);
    RenderStates.BeginTechnique(effect, record->RenderScene, true);
    SendCascades(record, 1.0f);
    if (g_Settings.DrawShadows) BindSkyMaps(g_Settings.DrawAnimatedShadows, true);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    // The pass starts from a set alpha state; FollowAlphaModes then moves from it to what the
    // first drawn texture needs.
    RenderStates.EndTransparent(record);
    RenderStates.BeginTranslucent(record);
    RenderStates.SetCullCCW();
    SetFramePart(record);
    effect->SetBool(record->g_bDrawDetail, FALSE);
    effect->SetBool(record->g_bDetailAsNormal, FALSE);

    // Empty at first, so the first accepted texture switches to its own technique in place of the
    // plain RenderScene begun above.
    char current[32] = "";
    AmbientAndFog values(record);
    const strtexture* walked = nullptr; // the texture whose users are drawn
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            // The user callback further down receives no texture, so it reads the animated flag
            // through this pointer. That relies on the walker asking about a texture before it
            // visits its users.
            walked = &t;
            // The opaque run leaves translucent and displaced textures out and notes in two
            // members that it met them. The translucent run takes only translucent textures and
            // does not set these members.
            if (!translucent && t.translucent) {
                m_bSkylightTranslucentMeshes = 1;
                return false;
            }
            if (!translucent && g_Settings.DrawDisplace && t.displace) {
                m_bSkylightDisplace = 1;
                return false;
            }
            if (translucent && !t.translucent) return false;
            if (MeshTextureSkipped(t)) return false;
            char name[32];
            MeshTechniqueName(t, name);
            SetTechniqueFeatures(record, g_Settings.DrawShadows, t.multitexture, t.environmental && g_Settings.DrawEnvironmental);
            // The name is remembered only after a successful switch, so a technique that is not
            // found is tried again at the next texture.
            if (StrCmpI(name, current) != 0 && SwitchTechnique(record, name)) {
                std::snprintf(current, sizeof current, "%s", name);
                if (g_Settings.DrawShadows) {
                    // Beginning a pass can assign textures and sampler states from the effect, so
                    // maps and filter are set again after each switch.
                    BindSkyMaps(g_Settings.DrawAnimatedShadows, true);
                    SetSkySamplerFilter(D3DTEXF_POINT);
                }
            }
            return true;
        },
        SkylightMeshUser,
        [&](strtexture* t) {
            SetMeshTextureParameters(record, t);
            effect->CommitChanges();
        },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SetObjectMatrices(record, h, true);
            effect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
            // Static meshes carry their ambient colour and fog on the object; the skinned pass
            // looks them up by index instead.
            values.Ambient(h->iAmbientLightIdx, walked->animated, [&] { return h->vAmbientColor; });
            values.Fog(h, h->iFogIdx, [&] {
                return lit_pass::EnvironmentFogValues{h->vFogColor, h->fFogFar, h->fFogNear};
            });
            values.SkyLight(h);
            SetMeshPointLights(record, h);
            CountDrawCall(user->pMesh, user->subset);
            CountPolygons(h);
        });
    // Undoes the point sampling, so that later users of stages 3 to 5 find linear filtering.
    SetSkySamplerFilter(D3DTEXF_LINEAR);
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}

void ERenderer::RenderSkinmeshesSkylight(bool translucent) {
    using namespace sky_light;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    device->SetVertexDeclaration(g_pSkinMeshVertexDecl);
    // The texture list ends at a null entry, so a null first entry means there is nothing to draw.
    // The test also guards the read of entry 0 further down.
    if (!g_Settings.DrawModels || !m_SkinMeshTextures[0]) return;
    strefekt* record =
        FindEffectOrSay("SkyLightSkinmesh", "No SkyLightSkinmesh HEFFECT", "No SkyLightSkinmesh ID3DXEffect");
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    // Parameters set before the pass begins are taken up when it does, so this needs no commit.
    SendCascades(record, g_Settings.SkinmeshLightCoef);
    RenderStates.EndPass(effect);
    RenderStates.BeginTechnique(effect, record->RenderScene, true);
    // Slot 2 is not bound for skinned meshes, here or at the later rebinds.
    if (g_Settings.DrawShadows) BindSkyMaps(true, false);
    RenderStates.EndAlphaModes(record);
    // All point lights start switched off; SetSkinPointLights then sets them for each object.
    const BOOL noLights[kPointLights] = {};
    effect->SetBoolArray(record->g_bUseLight, noLights, kPointLights);
    SetFramePart(record);
    SetAmbientDirections(record);
    const char* first = m_SkinMeshTextures[0]->environmental ? "RenderScene1" : "RenderScene";
    if (SwitchTechnique(record, first) && g_Settings.DrawShadows) BindSkyMaps(g_Settings.DrawAnimatedShadows, false);
    RenderStates.SetSamplerFilters(16, true);

    const char* current = "";
    int variant = kNoVariant;
    AmbientAndFog values(record);
    const strtexture* walked = nullptr;
    WalkSkinUsers(
        record, m_SkinMeshTextures,
        [&](const strtexture& t) {
            walked = &t;
            if (t.do_not_render || t.additive || t.stain) return false;
            if (!translucent && t.translucent) m_bSkylightTranslucentSkinMeshes = 1;
            // Each texture that gets this far belongs to exactly one of the two runs, the opaque
            // or the translucent.
            return bool(t.translucent) == translucent;
        },
        [](const strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            return h && h->bOccluderVisible && h->bNeedsLightPass == 0 && (h->dwFlags & FLAG_RENDER) && h->bShown;
        },
        [&](strtexture* t) {
            const int wanted = t->environmental ? 1 : 0;
            // Only the environment map separates the two skinned techniques, so consecutive
            // textures that agree on it share one technique and its map bindings.
            if (wanted != variant) {
                variant = wanted;
                SetTechniqueFeatures(record, true, false, wanted && g_Settings.DrawEnvironmental);
                const char* name = wanted ? "RenderScene1" : "RenderScene";
                if (StrCmpI(name, current) != 0) {
                    SwitchTechnique(record, name);
                    current = name;
                }
                BindSkyMaps(g_Settings.DrawAnimatedShadows, false);
            }
            SetSkinTextureParameters(record, t);
        },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            const int ambient = h->iAmbientLightIdx, fog = h->iFogIdx;
            values.Ambient(ambient, walked->animated, [&] { return lit_pass::EnvironmentAmbient(ambient); });
            values.Fog(h, fog, [&] { return lit_pass::EnvironmentFog(fog, 1.0f); });
            values.SkyLight(h);
            SetSkinPointLights(record, h);
            effect->SetFloat(record->g_fFresnelCoef, (h->dwFlags & FLAG_NO_FRESNEL) ? 0.0f : 1.0f);
            // The second commit for the draw: the one in SetSkinTextureParameters covers the
            // texture, this one the values of the object.
            effect->CommitChanges();
        });
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}
