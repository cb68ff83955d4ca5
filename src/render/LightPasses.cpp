// The point-light passes: objects lit by shadow-casting lights, drawn over the base pass
// with up to three lights and three negative lights each, the lights' cube shadow maps
// on stages 3 to 5, and a technique chosen from the features of each texture. Static
// meshes take the light set the engine prepared; skinned meshes choose their lights
// here, from their light list, and get a dim back light.
#include <cstdio>
#include <initializer_list>

#include "engine/Env.h"
#include "engine/EngineObjectCommon.h"
#include "render/DepthMgr.h"
#include "render/LitPass.h"

using namespace scene_pass;

namespace {

constexpr int kObjectLights = 3;
constexpr float kBackLightPitch = 3.6128316f; // 1.15 pi about the camera's right vector
constexpr float kBackLightYaw = 3.9269910f;   // then 1.25 pi about the world's up axis
const D3DXVECTOR4 kBackLightDiffuse(0.3f, 0.2f, 0.1f, 0.0f);

// "RenderScene" followed by the digits, as the technique's name.
void TechniqueName(char (&name)[32], std::initializer_list<int> digits) {
    int used = std::snprintf(name, sizeof name, "RenderScene");
    for (int digit : digits) used += std::snprintf(name + used, sizeof name - size_t(used), "%d", digit);
}

// The frame's parameters of both light passes.
void SetLightFrame(strefekt* record, bool withShadowResolution) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
    SetFrameParameters(record, {true, true, true, 16});
    effect->SetBool(record->g_bDrawDetail, FALSE);
    effect->SetBool(record->g_bDetailAsNormal, FALSE);
    if (withShadowResolution) lit_pass::SetShadowResolution(record);
}

// --- Static meshes ---

bool MeshLightTexture(const strtexture& t, bool translucent, ERenderer& renderer) {
    if (t.translucent && !translucent) {
        renderer.m_bShadowcasterTranslucentMeshes = 1;
        return false;
    }
    if (g_Settings.DrawDisplace && t.displace) {
        renderer.m_bShadowcasterDisplace = 1;
        return false;
    }
    if (translucent && !t.translucent) return false;
    return !t.water && !t.lava && !t.additive && !(t.transparent && !g_Settings.DrawTransparent) && !t.stain;
}

bool MeshLightUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && h->bOccluderVisible && user->subset < EMesh::MAX_SUBSETS &&
           h->bSubsetVisible[user->subset] && h->bNeedsLightPass && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) &&
           h->pMeshGeometry;
}

// The cube maps of the set's shadow-casting lights, then its lights and negative lights;
// both counts are clamped to 3 and the clamp kept.
void SetLightSet(strefekt* record, EObjectLightSet& set) {
    ID3DXEffect* effect = record->pEffect;
    for (int i = 0; i < kObjectLights; ++i)
        if (set.litUse[i] && set.litCastShadows[i] && set.litShadowSlot[i] < DWORD(EDepthMgr::LIGHT_SLOTS))
            RenderStates.SetCubeTexture(DWORD(3 + i), DepthMgr.m_pCubeTexture[set.litShadowSlot[i]]);
    set.litCount = std::min(set.litCount, kObjectLights);
    effect->SetBoolArray(record->g_bUseLight, set.litUse, kObjectLights);
    if (set.litCount > 0) {
        const UINT count = UINT(set.litCount);
        effect->SetVector(record->g_fLightPower, &set.litPower);
        effect->SetVector(record->g_fLightRange, &set.litRange);
        effect->SetVectorArray(record->g_vLightDiffuse, set.litDiffuse, count);
        effect->SetVectorArray(record->g_vLightPos, set.litPos, count);
        effect->SetBoolArray(record->g_bCastShadows, set.litCastShadows, count);
        effect->SetBoolArray(record->g_bLinearScatter, set.litLinearScatter, count);
    }
    set.minusCount = std::min(set.minusCount, kObjectLights);
    effect->SetBoolArray(record->g_bUseMinusLight, set.minusUse, kObjectLights);
    if (set.minusCount > 0) {
        const UINT count = UINT(set.minusCount);
        effect->SetFloatArray(record->g_fMinusLightPower, set.minusPower, count);
        effect->SetFloatArray(record->g_fMinusLightRange, set.minusRange, count);
        effect->SetVectorArray(record->g_vMinusLightPos, set.minusPos, count);
    }
}

// --- Skinned meshes ---

// The lights a skinned object takes from its list, as the static meshes' set holds them.
struct SkinLights {
    BOOL use[kObjectLights] = {};
    BOOL castShadows[kObjectLights] = {};
    D3DXVECTOR4 pos[kObjectLights] = {};
    D3DXVECTOR4 diffuse[kObjectLights] = {};
    D3DXVECTOR4 range{0, 0, 0, 0}, power{0, 0, 0, 0};
    int count = 0;
    BOOL minusUse[kObjectLights] = {};
    D3DXVECTOR4 minusPos[kObjectLights] = {};
    float minusRange[kObjectLights] = {}, minusPower[kObjectLights] = {};
    int minusCount = 0;
};

bool SkinCountsLight(HOBJECT light) {
    return light && light->bUsed && light->dwType == OT_LIGHT && light->bLightFlag && light->bShown &&
           light->bApprovedLight;
}

// The list is read in order until three positive lights are taken; shadow maps of the
// taken lights are bound as they are met.
SkinLights ChooseSkinLights(strefekt* record, HOBJECT h) {
    SkinLights lights;
    for (HOBJECT light : engine_object::LightsOf(h)) {
        if (lights.count >= kObjectLights) break;
        if (!SkinCountsLight(light)) continue;
        const D3DXVECTOR4 position(light->vPos, 0.0f);
        if (light->fPower > 0.0f) {
            const int i = lights.count++;
            lights.use[i] = TRUE;
            lights.pos[i] = position;
            lights.range[i] = light->fRange;
            lights.power[i] = light->fPower;
            lights.diffuse[i] = D3DXVECTOR4(light->vScale, 0.0f);
            light->bLightUsedThisFrame = 1;
            if (!g_Settings.DrawAnimatedShadows || !g_Settings.DrawShadows ||
                !(light->dwFlags & engine_object::FLAG_CASTS_SHADOWS) || !light->bHasShadowSlot)
                continue;
            lights.castShadows[i] = TRUE;
            if (DWORD(light->iLightShadowSlot) >= DWORD(EDepthMgr::LIGHT_SLOTS)) {
                Console.Print("Bad depth buffer!");
                continue;
            }
            RenderStates.SetCubeTexture(DWORD(3 + i), DepthMgr.m_pCubeTexture[light->iLightShadowSlot]);
            lit_pass::SetShadowResolution(record);
        } else if (light->fPower < 0.0f && lights.minusCount < kObjectLights) {
            const int i = lights.minusCount++;
            lights.minusUse[i] = TRUE;
            lights.minusPos[i] = position;
            lights.minusRange[i] = light->fRange;
            lights.minusPower[i] = light->fPower;
        }
    }
    return lights;
}

void SetSkinLights(strefekt* record, const SkinLights& lights) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetBoolArray(record->g_bUseLight, lights.use, kObjectLights);
    if (lights.count > 0) {
        const UINT count = UINT(lights.count);
        effect->SetVector(record->g_fLightPower, &lights.power);
        effect->SetVector(record->g_fLightRange, &lights.range);
        effect->SetVectorArray(record->g_vLightDiffuse, lights.diffuse, count);
        effect->SetVectorArray(record->g_vLightPos, lights.pos, count);
        effect->SetBoolArray(record->g_bCastShadows, lights.castShadows, count);
    }
    effect->SetBoolArray(record->g_bUseMinusLight, lights.minusUse, kObjectLights);
    if (lights.minusCount > 0) {
        const UINT count = UINT(lights.minusCount);
        effect->SetFloatArray(record->g_fMinusLightPower, lights.minusPower, count);
        effect->SetFloatArray(record->g_fMinusLightRange, lights.minusRange, count);
        effect->SetVectorArray(record->g_vMinusLightPos, lights.minusPos, count);
    }
}

// A dim light from behind and above the camera, so skinned models keep their shape on
// their unlit side.
void SetBackLight(ID3DXEffect* effect) {
    ERotation back(&Camera.vDir);
    back.RotateAxisAngle(&Camera.vRight, kBackLightPitch);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    back.RotateAxisAngle(&up, kBackLightYaw);
    const D3DXVECTOR4 direction(-back.mRotation._31, -back.mRotation._32, -back.mRotation._33, 0.0f);
    effect->SetVector("g_vBackLightDirection", &direction);
    effect->SetVector("g_vBackLightDiffuse", &kBackLightDiffuse);
}

bool SkinLightTexture(const strtexture& t) {
    return !t.do_not_render && !t.additive && !t.stain;
}

bool SkinLightUser(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh->m_hObject;
    return h && h->bOccluderVisible && h->bNeedsLightPass && (h->dwFlags & FLAG_RENDER) && h->bShown;
}

void SetSkinTextureParameters(strefekt* record, strtexture* t, IDirect3DTexture9* whiteTexture) {
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetTexture(0, g_Settings.DrawCharacterTextures ? t->pTexture : whiteTexture);
    RenderStates.SetCull(!t->two_sided);
    if (t->normal) {
        RenderStates.SetTexture(1, t->normal->pTexture);
    } else {
        // Once per texture and world: the log would otherwise grow every frame.
        if (!t->missingNormalReported) {
            Console.Printf("%s - brak normala!", t->name);
            t->missingNormalReported = 1;
        }
        RenderStates.SetTexture(1, t->pTexture);
    }
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    lit_pass::SetBlendModes(record, *t, lit_pass::BlendOrder::TransparentFirst);
    lit_pass::SetSpecular(record, *t);
    lit_pass::SetTextureDensity(record, *t);
    if (t->detail && g_Settings.DrawDetail) {
        RenderStates.SetTexture(2, t->detail->pTexture);
        effect->SetFloat(record->g_fDetailDensity, t->detail_density);
    }
    if (t->environmental && g_Settings.DrawEnvironmental) RenderStates.SetCubeTexture(6, t->environmental->pCubeTexture);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
}

} // namespace

void ERenderer::RenderMeshesShadowcaster(bool translucent) {
    Setup setup{.effect = "light",
                .missingMessage = "No light HEFFECT",
                .missingD3DXMessage = "No light ID3DXEffect",
                .techniqueHandle = &strefekt::RenderScene};
    lit_pass::ClearStages();
    strefekt* record = BeginScenePass(setup, {false, false, false, 0});
    if (!record) return;
    RenderStates.SetCullCCW();
    SetLightFrame(record, true);
    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    const lit_pass::SurfaceOptions surface{true, false, lit_pass::BlendOrder::TranslucentFirst};
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            current = &t;
            if (!MeshLightTexture(t, translucent, *this)) return false;
            char name[lit_pass::kTechniqueNameSize];
            TechniqueName(name, {0, g_Settings.bSoftShadows ? 1 : 0, t.multitexture ? 1 : 0,
                                 t.environmental && !t.multitexture ? 1 : 0});
            remembered.ChooseTechnique(record, name);
            return true;
        },
        MeshLightUser, [&](strtexture* t) { lit_pass::SetMeshTextureParameters(record, t, surface); },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SetObjectMatrices(record, h, true);
            record->pEffect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
            remembered.SendObjectAmbientAndFog(record, h, current->animated);
            SetLightSet(record, h->LightSet);
            CountDrawCall(user->pMesh, user->subset);
            CountPolygons(h);
        });
    RenderStates.EndTranslucent(record);
    RenderStates.EndTransparent(record);
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkinmeshesShadowcaster(bool translucent) {
    Setup setup{.effect = "LightSkinmesh",
                .missingMessage = "No light skinmesh HEFFECT",
                .missingD3DXMessage = "No light skinmesh ID3DXEffect",
                .techniqueHandle = &strefekt::RenderScene,
                .skinned = true};
    lit_pass::ClearStages();
    strefekt* record = BeginScenePass(setup, {false, false, false, 0});
    if (!record) return;
    Console.Trace("ERenderer::RenderSkinmeshesShadowcaster");
    ID3DXEffect* effect = record->pEffect;
    SetLightFrame(record, false);
    const BOOL none[kObjectLights] = {};
    effect->SetBoolArray(record->g_bUseLight, none, kObjectLights);
    SetBackLight(effect);
    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    const strtexture* techniqueChosenFor = nullptr;
    IDirect3DTexture9* white = m_pWhiteTexture;
    WalkSkinUsers(
        record, m_SkinMeshTextures,
        [&](const strtexture& t) {
            current = &t;
            return SkinLightTexture(t);
        },
        [&](const strlistaskinmeshy* user) {
            if (!SkinLightUser(user)) return false;
            if (bool(current->translucent) != translucent) {
                if (current->translucent) m_bShadowcasterTranslucentSkinMeshes = 1;
                return false;
            }
            if (current != techniqueChosenFor) {
                char name[lit_pass::kTechniqueNameSize];
                TechniqueName(name, {g_Settings.bSoftShadows ? 1 : 0, current->environmental ? 1 : 0});
                if (remembered.ChooseTechnique(record, name)) lit_pass::SharpenShadowSamplers();
                techniqueChosenFor = current;
            }
            return true;
        },
        [&](strtexture* t) { SetSkinTextureParameters(record, t, white); },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            remembered.SendEnvironmentAmbientAndFog(record, h);
            SetSkinLights(record, ChooseSkinLights(record, h));
            effect->SetBool(record->g_bBoss1, FALSE);
            effect->SetFloat(record->g_fFresnelCoef, (h->dwFlags & lit_pass::FLAG_NO_FRESNEL) ? 0.0f : 1.0f);
        });
    RenderStates.EndTransparent(record);
    RenderStates.EndTranslucent(record);
    RenderStates.EndPass(effect);
}
