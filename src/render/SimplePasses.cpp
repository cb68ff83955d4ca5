// The simple lighting path: every opaque mesh and skinned-mesh surface lit in one draw
// by the ambient colour, four sky-light entries and up to three point lights, with no
// shadow map. It stands in for the sky-light, point-light, displacement and projector
// passes when SimpleShading is on. Translucent textures are left to the sky-light
// passes in translucent mode.
#include <cstdio>

#include "engine/EngineObjectCommon.h"
#include "render/LitPass.h"
#include "render/SkyLightValues.h"
#include "render/SkyProjector.h"

using namespace scene_pass;

namespace {


// The four sky-light entries; the fourth reads sky light 0.
void SendSimpleSkyLights(strefekt* record) {
    // Both vector arrays start uninitialised; the loop has to fill every entry before the upload
    // below, so a skipped slot would send garbage. The flags start FALSE.
    D3DXVECTOR4 direction[sky_light::kSkyLightEntries], diffuse[sky_light::kSkyLightEntries];
    BOOL use[sky_light::kSkyLightEntries] = {};
    for (DWORD i = 0; i < sky_light::kSkyLightEntries; ++i) {
        direction[i] = sky_light::SlotLightDirection(i);
        diffuse[i] = sky_light::SlotLightColour(i, 1.0f);
        // An unlit slot still sends its direction and colour; this flag is what marks it as off.
        use[i] = SkySlotLit(i);
    }
    record->pEffect->SetVectorArray(record->g_SkyLightDir, direction, sky_light::kSkyLightEntries);
    record->pEffect->SetVectorArray(record->g_SkyLightDiffuse, diffuse, sky_light::kSkyLightEntries);
    sky_light::SendSkyLightUse(record, use);
}

// The frame's part after the technique: no point lights yet, the sky-light switch, the
// matrices (the given ones or the camera's) and the camera.
void SendSimpleFrame(strefekt* record, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    ID3DXEffect* effect = record->pEffect;
    // Each matrix falls back to the camera's on its own, so a caller may pass a view and leave the
    // projection null.
    const D3DXMATRIX& viewMatrix = view ? *view : Camera.matView;
    const D3DXMATRIX& projectionMatrix = projection ? *projection : Camera.matProj;
    D3DXMATRIX inverse;
    // D3DXMatrixInverse returns null for a matrix it cannot invert, and that result is not checked
    // here; the identity gives the inverse a defined value beforehand.
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &viewMatrix);
    // Effect parameters keep their values between passes, so the flags of the last object drawn
    // earlier are cleared before the first object sends its own.
    const BOOL noLights[lit_pass::kObjectLights] = {};
    effect->SetBoolArray(record->g_bUseLight, noLights, lit_pass::kObjectLights);
    // With the setting off this FALSE holds for the whole pass, because SendSimpleObjectLights
    // overrides it per object only when the setting is on.
    effect->SetBool(record->g_bUseSkyLight, g_Settings.UseSkyLight);
    effect->SetMatrix(record->g_mView, &viewMatrix);
    effect->SetMatrix(record->g_mViewInv, &inverse);
    effect->SetMatrix(record->g_mProj, &projectionMatrix);
    const float position[4] = {Camera.vPos.x, Camera.vPos.y, Camera.vPos.z, 1.0f};
    effect->SetValue(record->g_CameraPosition, position, sizeof position);
}

// List entries may be null, so the pointer is tested first and the short circuit keeps the later
// reads off it.
bool SimpleCountsLight(HOBJECT light) {
    return light && light->bUsed && light->dwType == OT_LIGHT && light->bLightFlag && light->bApprovedLight;
}

// The first three switched-on, approved lights of the object's list, in list order.
EObjectLightSet ChooseSimpleLights(HOBJECT h) {
    // The count and the use flags start at zero, so slots past the last chosen light stay off.
    EObjectLightSet lights{};
    for (HOBJECT light : engine_object::LightsOf(h)) {
        // The limit is tested before the slot is taken, which keeps the index inside the arrays.
        // With five listed lights of which the second is off, the first, third and fourth fill
        // slots 0, 1 and 2, and the loop stops at the fifth.
        if (lights.litCount >= lit_pass::kObjectLights) break;
        if (!SimpleCountsLight(light)) continue;
        const int i = lights.litCount++;
        lights.litUse[i] = TRUE;
        lights.litPos[i] = D3DXVECTOR4(light->vPos, 0.0f);
        lights.litRange[i] = light->fRange;
        // A light object carries its colour in vScale, so changing that field recolours the light
        // rather than resizing it.
        lights.litDiffuse[i] = D3DXVECTOR4(light->vScale, 0.0f);
        lights.litPower[i] = light->fPower;
    }
    return lights;
}

// Per object: the sky-light switch and the point lights.
void SendSimpleObjectLights(strefekt* record, HOBJECT h) {
    if (g_Settings.UseSkyLight)
        record->pEffect->SetBool(record->g_bUseSkyLight, !(h->dwFlag2 & FLAG2_NO_SKY_LIGHT));
    // Sent for objects without lights too; otherwise the lights of the object drawn before would
    // carry over.
    lit_pass::SendLightSet(record, ChooseSimpleLights(h));
}

// The technique's digits as the effect reads them: one program serves every technique.
void SendSimpleTechniqueFeatures(strefekt* record, bool layers, bool environmental) {
    record->pEffect->SetBool("g_bMultitexture", layers);
    // The technique name follows the texture alone, while this switch also needs the setting. An
    // environmental texture with DrawEnvironmental off still selects "RenderScene01", but the
    // effect is told not to use the environment.
    record->pEffect->SetBool("g_bEnvironmental", environmental && g_Settings.DrawEnvironmental);
}

// "RenderScene" for a plain texture, else the digits of colour layers and environment.
void SimpleMeshTechniqueName(const strtexture& t, char (&name)[lit_pass::kTechniqueNameSize]) {
    // Colour layers alone give "RenderScene10", environment alone "RenderScene01", both
    // "RenderScene11"; "RenderScene00" is never formed. The array reference keeps sizeof at the
    // real buffer size, which a plain char pointer would lose.
    if (!t.multitexture && !t.environmental)
        std::snprintf(name, sizeof name, "RenderScene");
    else
        std::snprintf(name, sizeof name, "RenderScene%i%i", t.multitexture ? 1 : 0, t.environmental ? 1 : 0);
}

bool SimpleMeshTexture(const strtexture& t, ERenderer& renderer) {
    // Besides rejecting the texture, this leaves a note on the renderer that translucent meshes
    // exist. It is tested first so that a texture which is also water or additive still raises the
    // flag.
    if (t.translucent) {
        renderer.m_bSkylightTranslucentMeshes = 1;
        return false;
    }
    // A transparent texture is kept when DrawTransparent is on; the other three kinds are left out
    // whatever the settings.
    return !t.water && !t.additive && !(t.transparent && !g_Settings.DrawTransparent) && !t.stain;
}

bool SimpleMeshUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) && h->pMeshGeometry;
}

// Raises the skinned counterpart of the translucent flag in the same way. Unlike the mesh filter
// it lets water and transparent textures through, and it tests do_not_render.
bool SimpleSkinTexture(const strtexture& t, ERenderer& renderer) {
    if (t.translucent) {
        renderer.m_bSkylightTranslucentSkinMeshes = 1;
        return false;
    }
    return !t.do_not_render && !t.additive && !t.stain;
}

// The user's own handle is tested only for presence; visibility is read from the skin mesh's
// object. pSkinMesh must be valid, since it is read before any test.
bool SimpleSkinUser(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh->m_hObject;
    return user->hObject && h && h->bOccluderVisible && (h->dwFlags & FLAG_RENDER) && h->bShown;
}

// A skinned texture's values: no colour layers and no added water; detail without its
// switches.
void SetSimpleSkinTextureParameters(strefekt* record, strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    Renderer.BindTextureAndNormal(t, true);
    RenderStates.SetCull(!t->two_sided);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    lit_pass::SetBlendModes(record, *t, lit_pass::BlendOrder::TranslucentFirst);
    lit_pass::SetSpecular(record, *t);
    lit_pass::SetTextureDensity(record, *t);
    if (t->detail && g_Settings.DrawDetail) {
        RenderStates.SetTexture(kDetailStage, t->detail->pTexture);
        effect->SetFloat(record->g_fDetailDensity, t->detail_density);
    }
    // This is the condition behind g_bEnvironmental in SendSimpleTechniqueFeatures. Change both
    // together, or the switch could be on while the stage holds an older cube map.
    if (t->environmental && g_Settings.DrawEnvironmental)
        RenderStates.SetCubeTexture(kEnvironmentStage, t->environmental->pCubeTexture);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
    // Inside an open pass, changed parameters reach the device only when they are committed.
    effect->CommitChanges();
}

} // namespace

void ERenderer::RenderSimpleMeshes(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    const Setup setup{.effect = "SimpleMesh",
                      .missingMessage = "No simple mesh HEFFECT",
                      .missingD3DXMessage = "No simple mesh ID3DXEffect",
                      .techniqueHandle = &strefekt::RenderScene,
                      .endAlphaModes = false};
    // The lookup comes before any device state is changed here, so a missing effect leaves the
    // device as it was.
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    IDirect3DDevice9* device = g_pD3DInterface;
    lit_pass::ClearStagesAndEndPass(effect);
    if (!BeginPassTechnique(record, setup)) return;
    SendSimpleSkyLights(record);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    RenderStates.EndTransparent(record);
    SendSimpleFrame(record, view, projection);
    effect->SetBool(record->g_bDrawDetail, FALSE);
    effect->SetBool(record->g_bDetailAsNormal, FALSE);
    effect->SetBool(record->g_bFullyBrightINM, FALSE);

    // Local to one call, so a value sent to another effect, or in an earlier frame, is not
    // mistaken for one already sent here.
    lit_pass::Remembered remembered;
    // The per-user callback receives no texture, so the texture filter records the one being
    // walked for it.
    const strtexture* current = nullptr;
    const lit_pass::SurfaceOptions surface{false, true, lit_pass::BlendOrder::TranslucentFirst};
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            current = &t;
            if (!SimpleMeshTexture(t, *this)) return false;
            char name[lit_pass::kTechniqueNameSize];
            SimpleMeshTechniqueName(t, name);
            remembered.ChooseTechnique(record, name, false);
            SendSimpleTechniqueFeatures(record, t.multitexture, t.environmental);
            return true;
        },
        SimpleMeshUser, [&](strtexture* t) { lit_pass::SetMeshTextureParameters(record, t, surface); },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SetObjectMatrices(record, h, true);
            // An animated texture sends each object's own ambient, others the environment's.
            const int ambient = h->iAmbientLightIdx;
            const bool animated = current->animated;
            remembered.SendAmbient(record, ambient, animated,
                                   animated ? h->vAmbientColor : lit_pass::EnvironmentAmbient(ambient));
            remembered.SendObjectFog(record, h);
            SendSimpleObjectLights(record, h);
            CountDrawCall(user->pMesh, user->subset);
            CountPolygons(h);
        });
    // The last surface may have left a blend mode on; it is ended here so that it does not reach
    // the next pass.
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}

void ERenderer::RenderSimpleSkinmeshes(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    IDirect3DDevice9* device = g_pD3DInterface;
    // In Direct3D 9 the FVF and the vertex declaration replace each other and the last call wins,
    // so the declaration must come second.
    device->SetFVF(0);
    device->SetVertexDeclaration(g_pSkinMeshVertexDecl);
    // The skinned vertex declaration is already set at this point, so it stays on the device even
    // when models are switched off.
    if (!g_Settings.DrawModels) return;
    const Setup setup{.effect = "SimpleSkinmesh",
                      .missingMessage = "No SimpleSkinmesh HEFFECT",
                      .missingD3DXMessage = "No SimpleSkinmesh ID3DXEffect",
                      .techniqueHandle = &strefekt::RenderScene,
                      .skinned = true};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    // The values belong to the effect, not to its pass, so they survive the end of the old pass
    // and the start of the new technique.
    SendSimpleSkyLights(record);
    RenderStates.EndPass(effect);
    if (!BeginPassTechnique(record, setup)) return;
    SendSimpleFrame(record, view, projection);
    effect->SetBool(record->g_bFullyBrightINM, FALSE);

    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    WalkSkinUsers(
        record, m_SkinMeshTextures,
        [&](const strtexture& t) {
            current = &t;
            if (!SimpleSkinTexture(t, *this)) return false;
            // Skinned techniques have one digit, for the environment, as there are no colour
            // layers to encode.
            remembered.ChooseTechnique(record, t.environmental ? "RenderScene1" : "RenderScene", false);
            SendSimpleTechniqueFeatures(record, false, t.environmental);
            return true;
        },
        SimpleSkinUser, [&](strtexture* t) { SetSimpleSkinTextureParameters(record, t); },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            const int ambient = h->iAmbientLightIdx;
            // The colour comes from the environment even under an animated texture, where the mesh
            // pass would take the object's own.
            remembered.SendAmbient(record, ambient, current->animated, lit_pass::EnvironmentAmbient(ambient));
            remembered.SendEnvironmentFog(record, h);
            SendSimpleObjectLights(record, h);
            // Nothing is drawn in this callback, so the per-object values are committed last,
            // ready for the draw that follows it.
            effect->CommitChanges();
        });
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}
