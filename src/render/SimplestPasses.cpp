// The water reflection: the world mirrored in the horizontal plane of the object named
// "water", drawn before the scene into the depth manager's water target with the
// cheapest effects ("SimplestMesh", "SimplestSkinmesh"): sky lights, ambient and fog,
// the skinned meshes also up to three point lights; no shadows, normal or detail maps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Env.h"
#include "render/DepthMgr.h"
#include "render/LitPass.h"
#include "render/ScenePass.h"
#include "render/SkyProjector.h"

using namespace scene_pass;

namespace {

// Opaque mid grey, 128 of 255 in each colour channel; it remains wherever neither the sky nor a
// surface is drawn.
constexpr D3DCOLOR kWaterClearColour = 0xFF808080;
constexpr int kSkyLightEntries = 4; // index 3 repeats sky light 0
constexpr float kMirroredDistance = 10000.0f; // beyond an object's radius

// Surfaces the mirrored world leaves out.
bool SimplestMeshSkipped(const strtexture& t) {
    return t.do_not_render || t.translucent || t.water || t.additive || t.transparent || t.stain;
}

// Water and transparent textures are not tested here, so a transparent skinned surface is mirrored
// although a transparent mesh is not.
bool SimplestSkinSkipped(const strtexture& t) {
    return t.do_not_render || t.additive || t.stain || t.translucent;
}

// Near enough to be mirrored: the camera's distance less the object's radius.
bool WithinMirroredDistance(HOBJECT h) {
    const D3DXVECTOR3 offset = h->vPos - Camera.vPos;
    // An object 10400 away with radius 500 gives 9900 and is kept; with radius 300 it gives 10100
    // and is left out. Large objects therefore stay in the reflection from further away.
    return D3DXVec3Length(&offset) - h->fRange <= kMirroredDistance;
}

bool SimplestMeshUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    // The handle must be tested before WithinMirroredDistance, which reads the object's position
    // and radius.
    return h && user->pMesh && (h->dwFlags & FLAG_RENDER) && !h->bBlocked && WithinMirroredDistance(h) &&
           h->pMeshGeometry;
}

bool SimplestSkinUser(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh->m_hObject;
    return h && (h->dwFlags & FLAG_RENDER) && !h->bBlocked && WithinMirroredDistance(h) && h->bShown &&
           h->bOccluderVisible;
}

// The mirrored world's fog colour has w 0.
lit_pass::EnvironmentFogValues MirroredFog(int index) { return lit_pass::EnvironmentFog(index, 0.0f); }

void SendFog(strefekt* record, const lit_pass::EnvironmentFogValues& fog) {
    ID3DXEffect* effect = record->pEffect;
    effect->SetVector(record->g_FogColor, &fog.colour);
    effect->SetFloat(record->g_FogFar, fog.fogFar);
    effect->SetFloat(record->g_FogNear, fog.fogNear);
}

// The frame part both passes send after their technique: the view, its inverse, the
// projection and the camera (x, y, z, 1).
void SendSimplestFrame(strefekt* record, const D3DXMATRIX& view, const D3DXMATRIX& projection) {
    ID3DXEffect* effect = record->pEffect;
    D3DXMATRIX inverse;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &view);
    effect->SetBool(record->g_bUseSkyLight, g_Settings.UseSkyLight);
    effect->SetMatrix(record->g_mView, &view);
    effect->SetMatrix(record->g_mViewInv, &inverse);
    effect->SetMatrix(record->g_mProj, &projection);
    const float camera[4] = {Camera.vPos.x, Camera.vPos.y, Camera.vPos.z, 1.0f};
    effect->SetValue(record->g_CameraPosition, camera, sizeof camera);
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
}

// Clears the whole flag array, so power, range, colour and position left from earlier need no
// reset.
void SendNoPointLights(strefekt* record) {
    const BOOL none[kPointLights] = {};
    record->pEffect->SetBoolArray(record->g_bUseLight, none, kPointLights);
}

// Up to three switched-on, approved point lights of the object's list, in list order.
void SendSkinPointLights(strefekt* record, HOBJECT h) {
    // The flags are zeroed because the full array is sent; the vector arrays may stay
    // uninitialised because just their first count entries are.
    BOOL use[kPointLights] = {};
    float power[kPointLights] = {}, range[kPointLights] = {};
    D3DXVECTOR4 diffuse[kPointLights], position[kPointLights];
    UINT count = 0;
    // The object's count is clamped to the size of its light array, so a larger count cannot index
    // past the end.
    const DWORD listed = std::min<DWORD>(h->dwNumLights, MAX_OBJECT_LIGHTS);
    for (DWORD i = 0; i < listed && count < UINT(kPointLights); ++i) {
        HOBJECT light = h->pLights[i];
        if (!light || !light->bUsed || light->dwType != OT_LIGHT || !light->bLightFlag || !light->bApprovedLight)
            continue;
        // Slots are packed: if the first listed light is off and the next two count, those two
        // take slots 0 and 1.
        use[count] = TRUE;
        position[count] = D3DXVECTOR4(light->vPos.x, light->vPos.y, light->vPos.z, 0.0f);
        range[count] = light->fRange;
        // As in the simple pass, a light's colour is read from vScale.
        diffuse[count] = D3DXVECTOR4(light->vScale.x, light->vScale.y, light->vScale.z, 0.0f);
        power[count] = light->fPower;
        ++count;
    }
    ID3DXEffect* effect = record->pEffect;
    effect->SetBoolArray(record->g_bUseLight, use, kPointLights);
    // With no lights the cleared flags are enough, and the value arrays keep their old contents in
    // the effect.
    if (count == 0) return;
    effect->SetFloatArray(record->g_fLightPower, power, count);
    effect->SetFloatArray(record->g_fLightRange, range, count);
    effect->SetVectorArray(record->g_vLightDiffuse, diffuse, count);
    effect->SetVectorArray(record->g_vLightPos, position, count);
}

void SetSpecularAndDensity(strefekt* record, const strtexture& t) {
    ID3DXEffect* effect = record->pEffect;
    const bool specular = t.specular && g_Settings.DrawSpecular;
    if (specular) {
        effect->SetFloat(record->g_SpecularCone, t.specularCone);
        effect->SetFloat(record->g_SpecularPower, t.specularPower);
    }
    // Sent for every texture, on or off, so the switch of the texture before does not carry over.
    // Cone and power matter only when it is on.
    effect->SetBool(record->g_bDrawSpecular, specular);
    // A density of zero counts as unset and becomes 1, while 2.5 stays 2.5; zero itself would
    // collapse the texture coordinates to one point.
    effect->SetFloat(record->g_fTextureDensity, t.texture_density != 0.0f ? t.texture_density : 1.0f);
}

// Geometry below the water is not mirrored: the simplest effects drop what lies under
// this height while the clip is on (the port's stand-in for a user clip plane).
void SetMirrorClip(float height, bool on) {
    // Each effect holds its own copy of the parameters, so both need the height and the switch. A
    // missing effect is passed over silently here; the passes report it when they look it up.
    for (const char* name : {"SimplestMesh", "SimplestSkinmesh"}) {
        strefekt* record = EffectMgr.FindEffect(name);
        if (!record || !record->pEffect) continue;
        record->pEffect->SetFloat("g_fMirrorHeight", height);
        record->pEffect->SetBool("g_bMirrorClip", on);
    }
}

} // namespace

void EDepthMgr::RenderWaterReflection() {
    Console.Trace("EDepthMgr::RenderWaterReflection");
    // Taken by value, so the whole reflection works from one camera even if a call below alters
    // Camera.
    const D3DXMATRIX view = Camera.matView, projection = Camera.matProj;
    HOBJECT water = Engine.FindObject("water", false);
    if (!water) {
        // Once per world: the log would otherwise grow every frame.
        if (!m_bNoWaterReported) Console.Print("No water object!");
        m_bNoWaterReported = 1;
        return;
    }
    // The horizontal plane through the water object: only its height matters.
    const D3DXVECTOR3 p0 = water->vPos, p1 = p0 + D3DXVECTOR3(64, 0, 0), p2 = p0 + D3DXVECTOR3(0, 0, 64);
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &p0, &p1, &p2);
    D3DXMATRIX reflect;
    // For water at height 5 the plane is y = 5 and a point at height 8 lands at 2, that is 2 * 5 -
    // 8. Which way the plane's normal points makes no difference to the reflection.
    D3DXMatrixReflect(&reflect, &plane);
    // D3DX matrices act on row vectors, so the left factor applies first: the world is mirrored,
    // then seen through the camera.
    D3DXMatrixMultiply(&m_mWaterView, &reflect, &view);
    // The mirrored view is stored before this test, so m_mWaterView is up to date even when there
    // is no target to draw into.
    if (!m_pWaterTexture) return;

    IDirect3DDevice9* device = g_pD3DInterface;
    // Pairs with RestoreRenderTarget below. The early returns above all come before it; a new one
    // in between would leave the water target bound.
    SaveRenderTarget();
    device->SetDepthStencilSurface(m_pWaterDepth);
    IDirect3DSurface9* level = nullptr;
    if (SUCCEEDED(m_pWaterTexture->GetSurfaceLevel(0, &level))) {
        device->SetRenderTarget(0, level);
        // GetSurfaceLevel adds a reference that belongs to this code, while the device keeps its
        // own for the bound target; without the release one would leak every frame.
        level->Release();
    }
    // SetRenderTarget resets the viewport to the full target, so the viewport has to be set after
    // it. Clear is limited to the viewport and so comes after both.
    device->SetViewport(&m_WaterViewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWaterClearColour, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    SetMirrorClip(p0.y, true);
    RenderSimplestScene(&m_mWaterView, &projection);
    // Switched off straight after the scene, since the clip stays in the effects and would cut the
    // next thing drawn with them.
    SetMirrorClip(p0.y, false);
    RestoreRenderTarget();
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Console.Trace("exiting EDepthMgr::RenderWaterReflection");
}

// The sky keeps the camera's own view: it is not mirrored.
void EDepthMgr::RenderSimplestScene(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    // Drawn first, so that the mirrored surfaces go over it.
    Environment.RenderSky();
    RenderSimplestMesh(view, projection);
    RenderSimplestSkinmesh(view, projection);
}

// Four sky lights (the fourth repeats light 0) with their on-flags.
void EDepthMgr::SendSimplestSkyLights(strefekt* record) {
    D3DXVECTOR4 direction[kSkyLightEntries], colour[kSkyLightEntries];
    BOOL on[kSkyLightEntries] = {};
    for (int i = 0; i < kSkyLightEntries; ++i) {
        const D3DXVECTOR3 d = SkySlotDirection(DWORD(i));
        float length = D3DXVec3Length(&d);
        // A zero direction would divide by zero; with length 1 it stays (0, 0, 0). Otherwise (0,
        // 3, 4) has length 5 and becomes (0, 0.6, 0.8).
        if (length == 0.0f) length = 1.0f;
        direction[i] = D3DXVECTOR4(d.x / length, d.y / length, d.z / length, 0.0f);
        const int light = i < Env::kSkyLights ? i : 0;
        DWORD packed = 0;
        Environment.GetSkyLightColor(light, &packed);
        const float power = Environment.fSkyLightPower[light];
        // The colour is packed as 0xAARRGGBB and its alpha is ignored. 0xFF804020 at power 2 gives
        // red 128 / 255 * 2, about 1.004, green 0.502 and blue 0.251, so a component may exceed 1.
        colour[i] = D3DXVECTOR4(float((packed >> 16) & 0xFF) / 255.0f * power, float((packed >> 8) & 0xFF) / 255.0f * power,
                                float(packed & 0xFF) / 255.0f * power, 1.0f);
        on[i] = SkySlotLit(DWORD(i));
    }
    ID3DXEffect* effect = record->pEffect;
    effect->SetVectorArray(record->g_SkyLightDir, direction, kSkyLightEntries);
    effect->SetVectorArray(record->g_SkyLightDiffuse, colour, kSkyLightEntries);
    // A failure does not stop the pass. The reported flag is a member, so the mesh and skinned
    // passes share it and the message is printed once, not once per frame.
    if (FAILED(effect->SetBoolArray("g_bUseSkyLightX", on, kSkyLightEntries))) {
        if (!m_bSimplestSetFailedReported) Console.Print("Set failed");
        m_bSimplestSetFailedReported = 1;
    }
}

void EDepthMgr::RenderSimplestMesh(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    strefekt* record =
        FindEffectOrSay("SimplestMesh", "No simplest mesh HEFFECT", "No simplest mesh ID3DXEffect");
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    IDirect3DDevice9* device = g_pD3DInterface;
    lit_pass::ClearStagesAndEndPass(effect);
    RenderStates.EndAlphaModes(record);
    RenderStates.BeginTechnique(effect, record->RenderScene, true);
    SendSimplestSkyLights(record);
    const D3DXMATRIX& v = view ? *view : Camera.matView;
    const D3DXMATRIX& pr = projection ? *projection : Camera.matProj;
    SendNoPointLights(record);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    RenderStates.EndTransparent(record);
    RenderStates.BeginTranslucent(record);
    SendSimplestFrame(record, v, pr);
    // Mirroring reverses the winding of every triangle, so the faces to drop are now the clockwise
    // ones. With the usual mode the reflection would show the insides of objects. SetCullCCW at
    // the end restores the normal order.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

    // Neither start value is meant to match an object's index, so the first object drawn sends its
    // ambient and fog.
    int ambient = kNoAmbientIndex, fog = kUnsentFog;
    const strtexture* walked = nullptr;
    WalkMeshUsers(
        record, Renderer.m_MeshTextures,
        [&](const strtexture& t) {
            if (SimplestMeshSkipped(t)) return false;
            // Recorded once the texture is accepted; the per-user callback reads it and must not
            // run before that.
            walked = &t;
            RenderStates.BeginTechnique(effect, record->RenderScene, true);
            return true;
        },
        SimplestMeshUser,
        [&](strtexture* t) {
            Renderer.BindTextureAndNormal(t, false);
            SetSpecularAndDensity(record, *t);
            effect->CommitChanges();
        },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            const D3DXMATRIX& world = user->pMesh->mWorld;
            D3DXMATRIX worldView, worldViewProjection;
            // The matrices are built here from the view and projection passed in, which for the
            // reflection means the mirrored view. World comes first, then view, then projection.
            D3DXMatrixMultiply(&worldView, &world, &v);
            D3DXMatrixMultiply(&worldViewProjection, &worldView, &pr);
            effect->SetMatrix(record->g_mWorldViewProjection, &worldViewProjection);
            effect->SetMatrix(record->g_mWorld, &world);
            effect->SetMatrix(record->g_mWorldView, &worldView);
            // Under a plain texture, objects with ambient indices 2, 2 and 5 send twice. Under an
            // animated one all three send.
            if (h->iAmbientLightIdx != ambient || walked->animated) {
                const D3DXVECTOR4 colour = lit_pass::EnvironmentAmbient(h->iAmbientLightIdx);
                effect->SetVector(record->g_AmbientLightDiffuse, &colour);
                // After an animated texture the remembered index is voided, so the next object
                // sends again whatever its index.
                ambient = walked->animated ? kNoAmbientIndex : h->iAmbientLightIdx;
            }
            // Fog is sent when the index changes, so neighbouring objects that share an index cost
            // one upload.
            if (h->iFogIdx != fog) {
                const lit_pass::EnvironmentFogValues values = MirroredFog(h->iFogIdx);
                h->vFogColor = values.colour;
                h->fFogFar = values.fogFar;
                h->fFogNear = values.fogNear;
                SendFog(record, values);
                fog = h->iFogIdx;
            }
            if (g_Settings.UseSkyLight) effect->SetBool(record->g_bUseSkyLight, !(h->dwFlag2 & FLAG2_NO_SKY_LIGHT));
            SendNoPointLights(record);
        });
    RenderStates.EndAlphaModes(record);
    // Undoes the reversed culling, which would otherwise turn the unmirrored scene inside out.
    RenderStates.SetCullCCW();
    RenderStates.EndPass(effect);
}

void EDepthMgr::RenderSimplestSkinmesh(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    // Set after SetFVF, as the later of the two calls decides the vertex format, and before the
    // DrawModels test, so it takes effect even if nothing is drawn.
    device->SetVertexDeclaration(g_pSkinMeshVertexDecl);
    if (!g_Settings.DrawModels) return;
    strefekt* record =
        FindEffectOrSay("SimplestSkinmesh", "No SimpleSkinmesh HEFFECT", "No SimpleSkinmesh ID3DXEffect");
    if (!record) return;
    ID3DXEffect* effect = record->pEffect;
    SendSimplestSkyLights(record);
    RenderStates.EndPass(effect);
    RenderStates.BeginTechnique(effect, record->RenderScene, true);
    const D3DXMATRIX& v = view ? *view : Camera.matView;
    const D3DXMATRIX& pr = projection ? *projection : Camera.matProj;
    RenderStates.EndAlphaModes(record);
    SendNoPointLights(record);
    SendSimplestFrame(record, v, pr);
    // The mirrored view reverses the winding of skinned triangles as well; this too is undone
    // after the walk.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

    // Kept apart from the mesh pass's copies, because the skinned effect has its own parameters
    // and knows nothing of what the other was sent.
    int ambient = kNoAmbientIndex, fog = kUnsentFog;
    const strtexture* walked = nullptr;
    WalkSkinUsers(
        record, Renderer.m_SkinMeshTextures,
        [&](const strtexture& t) {
            if (SimplestSkinSkipped(t)) return false;
            walked = &t;
            RenderStates.SetTechnique(effect, "RenderScene", false);
            return true;
        },
        SimplestSkinUser,
        [&](strtexture* t) {
            Renderer.BindTextureAndNormal(t, false);
            SetSpecularAndDensity(record, *t);
            effect->CommitChanges();
        },
        [&](strlistaskinmeshy* user) {
            HOBJECT h = user->pSkinMesh->m_hObject;
            if (h->iAmbientLightIdx != ambient || walked->animated) {
                const D3DXVECTOR4 colour = lit_pass::EnvironmentAmbient(h->iAmbientLightIdx);
                effect->SetVector(record->g_AmbientLightDiffuse, &colour);
                ambient = walked->animated ? kNoAmbientIndex : h->iAmbientLightIdx;
            }
            if (h->dwFlag2 & FLAG2_NO_FOG) {
                effect->SetFloat(record->g_FogFar, kNoFogFar);
                effect->SetFloat(record->g_FogNear, kNoFogNear);
                // The no-fog distances have overwritten the last fog, so the remembered index no
                // longer holds. For objects with fog 1, no fog, fog 1, the third must send again;
                // without this line it would be drawn with no fog.
                fog = kUnsentFog;
            } else if (h->iFogIdx != fog) {
                SendFog(record, MirroredFog(h->iFogIdx));
                fog = h->iFogIdx;
            }
            if (g_Settings.UseSkyLight) effect->SetBool(record->g_bUseSkyLight, !(h->dwFlag2 & FLAG2_NO_SKY_LIGHT));
            SendSkinPointLights(record, h);
            // Committed after the ambient, fog and lights, so that the draw after this callback
            // sees all of them.
            effect->CommitChanges();
        });
    RenderStates.SetCullCCW();
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(effect);
}
