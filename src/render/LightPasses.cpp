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

using lit_pass::kObjectLights;
constexpr float kBackLightPitch = 3.6128316f; // 1.15 pi about the camera's right vector
constexpr float kBackLightYaw = 3.9269910f;   // then 1.25 pi about the world's up axis
// The fourth component is 0, as in the light positions and colours filled in below.
const D3DXVECTOR4 kBackLightDiffuse(0.3f, 0.2f, 0.1f, 0.0f);

// "RenderScene" followed by the digits, as the technique's name.
void TechniqueName(char (&name)[32], std::initializer_list<int> digits) {
    // The digits 0, 1, 0, 1 give "RenderScene0101". The result must match a technique name in the
    // effect, so the order of the digits is part of the contract with it.
    int used = std::snprintf(name, sizeof name, "RenderScene");
    for (int digit : digits) used += std::snprintf(name + used, sizeof name - size_t(used), "%d", digit);
}

// --- Static meshes ---

bool MeshLightTexture(const strtexture& t, bool translucent, ERenderer& renderer) {
    // The opaque pass turns translucent textures away but raises a flag on the renderer, so that
    // their presence is known after the walk. The order matters: a texture both translucent and
    // displaced raises only the translucent flag in the opaque pass.
    if (t.translucent && !translucent) {
        renderer.m_bShadowcasterTranslucentMeshes = 1;
        return false;
    }
    // With displacement switched off in the settings, such a texture is lit here like an ordinary
    // one.
    if (g_Settings.DrawDisplace && t.displace) {
        renderer.m_bShadowcasterDisplace = 1;
        return false;
    }
    if (translucent && !t.translucent) return false;
    // Transparent textures are the only kind in this list that a setting can let in; the others
    // are refused in both passes.
    return !t.water && !t.lava && !t.additive && !(t.transparent && !g_Settings.DrawTransparent) && !t.stain;
}

// --- Skinned meshes ---

bool SkinCountsLight(HOBJECT light) {
    return light && light->bUsed && light->dwType == OT_LIGHT && light->bLightFlag && light->bShown &&
           light->bApprovedLight;
}

// The list is read in order until three positive lights are taken, into a set as the
// static meshes' is prepared; shadow maps of the taken lights are bound as they are met.
EObjectLightSet ChooseSkinLights(strefekt* record, HOBJECT h) {
    // Zeroed, so entries no light fills stay FALSE and unused.
    EObjectLightSet lights{};
    for (HOBJECT light : engine_object::LightsOf(h)) {
        // The third positive light ends the walk, so a negative light further down the list is not
        // taken.
        if (lights.litCount >= kObjectLights) break;
        if (!SkinCountsLight(light)) continue;
        const D3DXVECTOR4 position(light->vPos, 0.0f);
        // A light with a power of exactly 0 matches neither branch and uses up no entry.
        if (light->fPower > 0.0f) {
            const int i = lights.litCount++;
            lights.litUse[i] = TRUE;
            lights.litPos[i] = position;
            lights.litRange[i] = light->fRange;
            lights.litPower[i] = light->fPower;
            // For a light object vScale holds the colour, not a size.
            lights.litDiffuse[i] = D3DXVECTOR4(light->vScale, 0.0f);
            // Set before the shadow tests, so a light without a shadow map is marked as used too.
            light->bLightUsedThisFrame = 1;
            // Leaving here keeps the light itself; it only shines without a shadow, since its
            // litCastShadows entry stays FALSE.
            if (!g_Settings.DrawAnimatedShadows || !g_Settings.DrawShadows ||
                !(light->dwFlags & engine_object::FLAG_CASTS_SHADOWS) || !light->bHasShadowSlot)
                continue;
            lights.litCastShadows[i] = TRUE;
            // The cast turns a negative slot into a huge number, so one comparison covers both
            // ends of the range.
            if (DWORD(light->iLightShadowSlot) >= DWORD(EDepthMgr::LIGHT_SLOTS)) {
                Console.Print("Bad depth buffer!");
                continue;
            }
            // The stage follows the light's place in the set, not its shadow slot: the second
            // light taken reads its map from stage 4. The two must agree, or a light would be
            // shadowed by another one's map.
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

// A dim light from behind and above the camera, so skinned models keep their shape on
// their unlit side.
void SetBackLight(ID3DXEffect* effect) {
    ERotation back(&Camera.vDir);
    // The two turns are not interchangeable: the first is about the camera's own axis, about 207
    // degrees, the second about the world's, 225 degrees.
    back.RotateAxisAngle(&Camera.vRight, kBackLightPitch);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    back.RotateAxisAngle(&up, kBackLightYaw);
    // The light direction is the third row of the turned matrix with its sign reversed.
    const D3DXVECTOR4 direction(-back.mRotation._31, -back.mRotation._32, -back.mRotation._33, 0.0f);
    effect->SetVector("g_vBackLightDirection", &direction);
    effect->SetVector("g_vBackLightDiffuse", &kBackLightDiffuse);
}

// Translucency is not judged here but for each user in the walk below, so that the flag for it
// needs a user that would really be drawn.
bool SkinLightTexture(const strtexture& t) {
    return !t.do_not_render && !t.additive && !t.stain;
}

bool SkinLightUser(const strlistaskinmeshy* user) {
    // Visibility, the need for light and the render flag are all read from the object, so a mesh
    // without one is left out first.
    HOBJECT h = user->pSkinMesh->m_hObject;
    return h && h->bOccluderVisible && h->bNeedsLightPass && (h->dwFlags & FLAG_RENDER) && h->bShown;
}

void SetSkinTextureParameters(strefekt* record, strtexture* t, IDirect3DTexture9* whiteTexture) {
    ID3DXEffect* effect = record->pEffect;
    // With character textures switched off a white texture takes their place, and only the
    // lighting shows.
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
        // The texture itself fills the stage, which would otherwise keep the normal map of
        // whichever texture came before.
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
    // Stage 6 lies past the three shadow maps on stages 3 to 5, so the two kinds of cube texture
    // do not displace each other.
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
    // No record means no pass was begun, so the method leaves without the two closing calls.
    if (!record) return;
    RenderStates.SetCullCCW();
    lit_pass::SetLitFrame(record, true);
    lit_pass::Remembered remembered;
    // Carries the texture from the first callback to the last one, which receives only the user
    // but needs to know whether the texture is animated.
    const strtexture* current = nullptr;
    const lit_pass::SurfaceOptions surface{true, false, lit_pass::BlendOrder::TranslucentFirst};
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            current = &t;
            if (!MeshLightTexture(t, translucent, *this)) return false;
            char name[lit_pass::kTechniqueNameSize];
            // The first digit is fixed, then come soft shadows, multitexture and environment.
            // Multitexture wins over environment: a texture with both and soft shadows off gives
            // "RenderScene0010".
            TechniqueName(name, {0, g_Settings.bSoftShadows ? 1 : 0, t.multitexture ? 1 : 0,
                                 t.environmental && !t.multitexture ? 1 : 0});
            remembered.ChooseTechnique(record, name);
            return true;
        },
        lit_pass::ShadowcasterMeshUser, [&](strtexture* t) { lit_pass::SetMeshTextureParameters(record, t, surface); },
        [&](strlistameshy* user) {
            lit_pass::SendShadowcasterMeshUser(record, remembered, user, current->animated);
        });
    RenderStates.EndAlphaModes(record);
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
    lit_pass::SetLitFrame(record, false);
    const BOOL none[kObjectLights] = {};
    // Every light is switched off at the start, so nothing from an earlier pass is in force before
    // the first object sends its own set.
    effect->SetBoolArray(record->g_bUseLight, none, kObjectLights);
    // Depends on the camera alone, so once for the whole pass is enough.
    SetBackLight(effect);
    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    // Starts as null, so the first accepted user always chooses a technique; later users of the
    // same texture skip building the name.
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
            // Tested after SkinLightUser, so the flag is raised only for a translucent texture on
            // an object that passes it. In the translucent pass an opaque texture is refused
            // without a flag.
            if (bool(current->translucent) != translucent) {
                if (current->translucent) m_bShadowcasterTranslucentSkinMeshes = 1;
                return false;
            }
            if (current != techniqueChosenFor) {
                char name[lit_pass::kTechniqueNameSize];
                // Two digits here, against four for static meshes: soft shadows with an
                // environment map give "RenderScene11".
                TechniqueName(name, {g_Settings.bSoftShadows ? 1 : 0, current->environmental ? 1 : 0});
                // The samplers are set again only when ChooseTechnique returns true, not for each
                // texture.
                if (remembered.ChooseTechnique(record, name)) lit_pass::SharpenShadowSamplers();
                techniqueChosenFor = current;
            }
            return true;
        },
        [&](strtexture* t) { SetSkinTextureParameters(record, t, white); },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            remembered.SendEnvironmentAmbientAndFog(record, h);
            // The lights are chosen per object, and this also binds their shadow maps, so it has
            // to happen before that object is drawn.
            lit_pass::SendLightSet(record, ChooseSkinLights(record, h));
            effect->SetBool(record->g_bBoss1, h->bBoss1 ? TRUE : FALSE);
            effect->SetFloat(record->g_fFresnelCoef, (h->dwFlags & lit_pass::FLAG_NO_FRESNEL) ? 0.0f : 1.0f);
        });
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}
