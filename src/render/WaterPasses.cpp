// The liquid passes of effect "ambient": lava surfaces (textures with a `lava` map)
// and water surfaces (textures flagged `water`), fed the level time's wave values, the
// water parameters of the texture script and the environment's ambient, fog and sun.
// Water shows the real-time reflection or the texture's environment cube.
#include <cmath>
#include <cstring>

#include "engine/Env.h"
#include "engine/GameAI.h"
#include "render/DepthMgr.h"
#include "render/ScenePass.h"

using namespace scene_pass;

namespace {

constexpr DWORD kNormalStage = 1;
constexpr DWORD kReflectionStage = 3;
constexpr DWORD kLavaStage = 8;

// SetSamplerState takes a DWORD, but for the mip bias Direct3D expects the bits of a float. The
// bits are therefore copied, not converted: 1.0f is passed as 0x3F800000, where a cast would pass
// 1.
void SetLodBias(DWORD sampler, float bias) {
    DWORD bits = 0;
    std::memcpy(&bits, &bias, sizeof bits);
    g_pD3DInterface->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, bits);
}

// Splits a colour packed as 0xAARRGGBB into parts of 0 to 1. The top byte is ignored and the
// caller supplies w: 0x00FF0033 with w 1 gives (1, 0, 0.2, 1).
D3DXVECTOR4 Unpacked(DWORD colour, float w) {
    return D3DXVECTOR4(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                       float(colour & 0xFF) / 255.0f, w);
}

// With no active script the answer is false, so the sun colour is kept.
bool NoWaterSpecular() {
    const strai* script = GameAI.GetActiveScript();
    return script && script->bNoWaterSpecular;
}

// Camera, ambient, fog colour, sun direction and sun colour, once per pass.
void SendLiquidFrame(strefekt* record) {
    ID3DXEffect* effect = record->pEffect;
    SetFrameParameters(record, {true, true, true, 16});
    DWORD ambient = 0, fog = 0, sun = 0;
    Environment.GetAmbientColor(&ambient, 0);
    const D3DXVECTOR4 ambientColour = Unpacked(ambient, 1.0f);
    effect->SetVector(record->g_AmbientLightDiffuse, &ambientColour);
    effect->SetFloat(record->g_fDebugLights, 0.0f);
    Environment.GetFogColor(&fog, 0);
    const D3DXVECTOR4 fogColour = Unpacked(fog, 1.0f);
    effect->SetVector("g_FogColor", &fogColour);
    const D3DXVECTOR3& d = Environment.vLensFlareDirection;
    float length = D3DXVec3Length(&d);
    // A zero direction is divided by 1 and stays zero, instead of turning into NaN in the shader
    // constants.
    if (length == 0.0f) length = 1.0f;
    const D3DXVECTOR4 sunDirection(d.x / length, d.y / length, d.z / length, 1.0f);
    effect->SetVector(record->g_SkyLightDir, &sunDirection);
    Environment.GetSkyLightColor(0, &sun);
    // The active script can replace the sun colour with black. Both liquid passes send their frame
    // values through here, so the switch affects lava as well as water.
    const D3DXVECTOR4 sunColour = NoWaterSpecular() ? D3DXVECTOR4(0, 0, 0, 0) : Unpacked(sun, 1.0f);
    effect->SetVector(record->g_SkyLightDiffuse, &sunColour);
}

// The time-driven wave values of one row: sine rate, drift in x and z, z's offset.
struct Waves {
    float sineRate, driftX, driftZ, offsetZ;
};

constexpr Waves kLavaWaves{0.02f, 0.0029f, 0.0037f, 0.4f};
constexpr Waves kReflectedWaterWaves{0.6f, 0.029f, 0.037f, 0.4f};
// Drifts more than 700 times slower than the reflected water: 0.00004 against 0.029 per unit of
// time in x.
constexpr Waves kCubeWaterWaves{0.25f, 0.00004f, 0.00005f, 0.5f};

// The texture's liquid values, sent at its first drawn user: colour, waves, height,
// the water fog pair (none for an object drawn without fog) and transparency.
void SendLiquidTexture(strefekt* record, const strtexture& t, HOBJECT firstUser, const Waves& waves) {
    ID3DXEffect* effect = record->pEffect;
    const D3DXVECTOR4 colour(t.water_color[0], t.water_color[1], t.water_color[2], 0.0f);
    effect->SetVector(record->g_WaterColor, &colour);
    // The waves are computed from the level time itself and not added up frame by frame, so their
    // speed does not depend on the frame rate. For reflected water at time 10, x has drifted 0.29
    // and z is 0.37 + 0.4 = 0.77.
    const float time = Engine.fLevelTime;
    effect->SetFloat("g_SinF", std::sin(waves.sineRate * time));
    effect->SetFloat("g_LevelTime", time);
    effect->SetFloat("g_FalaX", waves.driftX * time);
    effect->SetFloat("g_FalaZ", waves.driftZ * time + waves.offsetZ);
    effect->SetFloat("g_WaterHeight", t.water_height);
    const bool noFog = firstUser->dwFlag2 & FLAG2_NO_FOG;
    effect->SetFloat("g_WaterFogFar", noFog ? kNoFogFar : t.water_fog_far);
    effect->SetFloat("g_WaterFogNear", noFog ? kNoFogNear : t.water_fog_near);
    effect->SetFloat("g_WaterTransparent", t.water_transparent);
}

void SendObject(strefekt* record, HOBJECT h) {
    SetObjectMatrices(record, h, true);
    record->pEffect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
}

// The declaration is set only when another one is bound. GetVertexDeclaration adds a reference to
// the object it returns, so it must be released here or every call would leak one.
void EnsureMeshDeclaration() {
    IDirect3DDevice9* device = g_pD3DInterface;
    IDirect3DVertexDeclaration9* current = nullptr;
    device->GetVertexDeclaration(&current);
    if (current != g_pMeshVertexDecl) device->SetVertexDeclaration(g_pMeshVertexDecl);
    if (current) current->Release();
}

// The object pointer is tested first because the later conditions read through it. Unlike
// WaterUser, this does not ask for bOccluderVisible.
bool LavaUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) && h->pMeshGeometry;
}

bool WaterUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bOccluderVisible && h->bShown && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) &&
           h->pMeshGeometry;
}

void CountLiquidDraw(HOBJECT h, const EMesh* mesh, DWORD subset) {
    CountDrawCall(mesh, subset);
    CountPolygons(h);
}

} // namespace

// The technique is begun before the frame values are sent, and the walk then calls back for each
// lava texture and its users. Without the effect it returns before touching any state, so EndPass
// pairs only with a technique that was begun.
void ERenderer::RenderSceneAmbientLava() {
    strefekt* record = EffectMgr.FindEffect("ambient");
    if (!record || !record->pEffect) return;
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetTechnique(effect, "RenderSceneAmbientLava", true);
    SendLiquidFrame(record);
    const strtexture* unsent = nullptr; // taken, its values wait for its first drawn user
    WalkMeshUsers(
        record, m_MeshTextures, [](const strtexture& t) { return t.lava && !t.animated; }, LavaUser,
        [&](strtexture* t) {
            RenderStates.SetTexture(0, t->pTexture);
            // The filter above passes only textures with a lava map, so this pointer is not null
            // here.
            RenderStates.SetTexture(kLavaStage, t->lava->pTexture);
            unsent = t;
        },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            EnsureMeshDeclaration();
            SendObject(record, h);
            // True only at the first drawn user of a texture: with three users the values are sent
            // once, and with none they are not sent at all. The pointer must be cleared after
            // sending, or each further user would send them again.
            if (unsent) {
                SendLiquidTexture(record, *unsent, h, kLavaWaves);
                effect->SetFloat("g_fLavaSpeedUp", unsent->lava_speed_up);
                effect->SetFloat("g_fLavaSpeedDown", unsent->lava_speed_down);
                effect->SetFloat("g_fLavaMapCoef", unsent->lava_map_coef);
                unsent = nullptr;
            }
            CountLiquidDraw(h, user->pMesh, user->subset);
        });
    RenderStates.EndPass(effect);
}

void ERenderer::RenderSceneAmbientWaterReflection() {
    if (!g_Settings.DrawWater) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    // This has to follow SetFVF, because in Direct3D 9 both calls set the vertex format and the
    // later one wins. The water pass sets it once here, while the lava pass checks it for each
    // object.
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    strefekt* record = EffectMgr.FindEffect("ambient");
    if (!record || !record->pEffect) return;
    ID3DXEffect* effect = record->pEffect;
    // This one setting picks the technique, the wave values and the texture bound for each
    // surface. It is read once so that the three agree through the whole pass.
    const bool reflection = g_Settings.bWaterReflection;
    if (reflection)
        RenderStates.SetTechnique(effect, "RenderSceneAmbientWaterReflection", true);
    else
        RenderStates.BeginTechnique(effect, record->RenderSceneAmbientWater, true);
    SetLodBias(kEnvironmentStage, kBaseLevelBias);
    SendLiquidFrame(record);
    const Waves& waves = reflection ? kReflectedWaterWaves : kCubeWaterWaves;
    const strtexture* unsent = nullptr;
    WalkMeshUsers(
        record, m_MeshTextures, [](const strtexture& t) { return t.water && !t.animated; }, WaterUser,
        [&](strtexture* t) {
            RenderStates.SetTexture(0, t->pTexture);
            SetLodBias(kEnvironmentStage, kBaseLevelBias);
            SetLodBias(kReflectionStage, kBaseLevelBias);
            if (t->normal) RenderStates.SetTexture(kNormalStage, t->normal->pTexture);
            effect->SetFloat(record->g_fNormalDensity, t->normal_density);
            // All reflecting water shares the one real-time texture. Without reflection each
            // texture brings its own environment cube, if it has one.
            if (reflection)
                RenderStates.SetTexture(kReflectionStage, DepthMgr.m_pWaterTexture);
            else if (t->environmental)
                RenderStates.SetCubeTexture(kEnvironmentStage, t->environmental->pCubeTexture);
            unsent = t;
        },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SendObject(record, h);
            if (unsent) {
                SendLiquidTexture(record, *unsent, h, waves);
                unsent = nullptr;
            }
            CountLiquidDraw(h, user->pMesh, user->subset);
        });
    RenderStates.EndPass(effect);
    // Sampler state stays on the device after the pass, so the bias of the environment stage goes
    // back to 0 for whatever samples from it next.
    SetLodBias(kEnvironmentStage, 0.0f);
}
