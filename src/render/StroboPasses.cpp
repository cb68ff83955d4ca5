// The strobe lights' passes: up to five short point lights added over the lit scene,
// and the lighting passes of meshes as far as they exist.
#include "render/ScenePass.h"

using namespace scene_pass;

namespace {

const D3DXVECTOR4 kStroboDiffuse(1.0f, 0.9f, 0.7f, 1.0f);
constexpr float kStroboMeshRange = 300.0f;
constexpr float kStroboSkinRange = 400.0f;
constexpr float kStroboPower = 2.0f;

// Loads what stays the same for the whole pass. Both strobe passes share it and differ in range
// and in the camera byte count handed on to SetFrameParameters.
void SetStroboFrame(strefekt* record, const ERenderer& renderer, float range, int cameraBytes) {
    SetFrameParameters(record, {true, true, true, cameraBytes});
    ID3DXEffect* effect = record->pEffect;
    BOOL on[ERenderer::kStroboSlots];
    // A strobe is lit while its timer is above zero. Positions go over for all slots, and these
    // flags tell the effect which ones count.
    for (int i = 0; i < ERenderer::kStroboSlots; ++i) on[i] = renderer.m_fStroboTime[i] > 0.0f;
    effect->SetBoolArray("g_bLightOn", on, ERenderer::kStroboSlots);
    effect->SetValue(record->g_LightPos, renderer.m_vStroboPos, sizeof renderer.m_vStroboPos);
    effect->SetVector(record->g_LightDiffuse, &kStroboDiffuse);
    effect->SetFloat(record->g_LightRange, range);
    effect->SetFloat(record->g_LightPower, kStroboPower);
}

// Only plain opaque textures with `normal` set are lit; the skinned filter below does not ask for
// `normal`.
bool StroboMeshTexture(const strtexture& t) {
    return t.normal && !t.water && !t.transparent && !t.animated && !t.multitexture && !t.translucent &&
           !t.additive && !t.stain;
}

// The order matters: the handle is checked before it is used, and the subset is held below
// MAX_SUBSETS before it indexes bSubsetVisible.
bool StroboMeshUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && h->bOccluderVisible && user->subset < EMesh::MAX_SUBSETS &&
           h->bSubsetVisible[user->subset] && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) && h->pMeshGeometry;
}

bool StroboSkinTexture(const strtexture& t) {
    return !t.do_not_render && !t.additive && !t.stain && !t.translucent && !t.transparent;
}

// Expects every listed user to have a skin mesh, as pSkinMesh is followed without a check; only
// its object may be null.
bool StroboSkinUser(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh->m_hObject;
    return h && (h->dwFlags & FLAG_RENDER) && h->bOccluderVisible && h->bShown;
}

} // namespace

// Adds the strobe light to ordinary meshes. Without the effect it draws nothing.
void ERenderer::RenderStrobo() {
    Console.Trace("ERenderer::RenderStrobo");
    Setup setup{.effect = "strobo", .missingMessage = "No strobo.fx found!", .technique = "Tech",
                .endAlphaModes = false};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    RenderStates.EndPass(record->pEffect);
    g_pD3DInterface->SetFVF(0);
    g_pD3DInterface->SetVertexShader(nullptr);
    g_pD3DInterface->SetPixelShader(nullptr);
    // The shared values are set before the technique begins; inside the walk only textures and
    // object matrices change.
    SetStroboFrame(record, *this, kStroboMeshRange, 12);
    if (!BeginPassTechnique(record, setup)) return;
    WalkMeshUsers(
        record, m_MeshTextures, StroboMeshTexture, StroboMeshUser, [&](strtexture* t) { BindTextureAndNormal(t, true); },
        [&](strlistameshy* user) { SetObjectMatrices(record, user->hObject, true); });
    RenderStates.EndPass(record->pEffect);
    Console.Trace("ERenderer::RenderStrobo");
}

// Skinned counterpart of RenderStrobo, with its own technique and a range of 400 instead of 300.
void ERenderer::RenderStroboSkinmeshes() {
    if (!g_Settings.DrawModels) return;
    g_pD3DInterface->SetFVF(0);
    Setup setup{.effect = "strobo", .missingMessage = "No strobo HEFFECT", .missingD3DXMessage = "No strobo ID3DXEffect",
                .technique = "TechSkinmesh", .skinned = true, .endAlphaModes = false};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    SetStroboFrame(record, *this, kStroboSkinRange, 16);
    if (!BeginPassTechnique(record, setup)) return;
    WalkSkinUsers(
        record, m_SkinMeshTextures, StroboSkinTexture, StroboSkinUser,
        [&](strtexture* t) {
            BindTextureAndNormal(t, true);
            // A density of 0 is sent as 1; other values, such as 0.5, go through unchanged.
            record->pEffect->SetFloat(record->g_fTextureDensity, t->texture_density != 0.0f ? t->texture_density : 1.0f);
        },
        [](strlistaskinmeshy*) {});
    // The setup asked for endAlphaModes to be off, so the alpha modes are ended here, before the
    // pass closes.
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(record->pEffect);
}

