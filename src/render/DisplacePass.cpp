// The displacement pass: surfaces whose texture has a displace map, on objects lit by
// shadow-casting point lights, drawn with the effect "displace" in one technique. The
// point-light mesh pass leaves these textures here while DrawDisplace is on; this pass
// binds the displace map on stage 6 beside the colour, normal and detail maps and the
// lights' cube shadow maps, and sends the object's prepared light set.
#include "render/LitPass.h"

using namespace scene_pass;

namespace {

constexpr DWORD kDisplaceStage = 6;

bool DisplacedTexture(const strtexture& t) {
    return !t.translucent && t.displace && !t.water && !t.lava && !t.additive &&
           !(t.transparent && !g_Settings.DrawTransparent) && !t.stain;
}

// Stage 0 always holds the record's own image: no animation frame, no missing-normal
// report.
void SetDisplaceTextureParameters(strefekt* record, const strtexture* t) {
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetTexture(0, t->pTexture);
    if (t->normal) RenderStates.SetTexture(1, t->normal->pTexture);
    RenderStates.SetTexture(kDisplaceStage, t->displace->pTexture);
    RenderStates.SetCull(!t->two_sided);
    effect->SetFloat(record->g_fNormalDensity, t->normal_density);
    lit_pass::SetSpecular(record, *t);
    lit_pass::SetTextureDensity(record, *t);
    lit_pass::SetDetail(record, *t);
    effect->SetBool(record->g_bFullyBrightINM, t->fully_bright_in_normal_mask);
}

} // namespace

void ERenderer::RenderMeshesShadowcasterDisplace() {
    const Setup setup{.effect = "displace",
                      .missingMessage = "No displace HEFFECT",
                      .missingD3DXMessage = "No displace ID3DXEffect",
                      .techniqueHandle = &strefekt::RenderScene};
    lit_pass::ClearStages();
    strefekt* record = BeginScenePass(setup, {false, false, false, 0});
    if (!record) return;
    RenderStates.SetCullCCW();
    lit_pass::SetLitFrame(record, false);
    lit_pass::Remembered remembered;
    const strtexture* current = nullptr;
    WalkMeshUsers(
        record, m_MeshTextures,
        [&](const strtexture& t) {
            current = &t;
            return DisplacedTexture(t);
        },
        lit_pass::ShadowcasterMeshUser, [&](strtexture* t) { SetDisplaceTextureParameters(record, t); },
        [&](strlistameshy* user) {
            lit_pass::SendShadowcasterMeshUser(record, remembered, user, current->animated);
        });
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(record->pEffect);
}
