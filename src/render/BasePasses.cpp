// The base passes of the scene: depth and ambient of opaque meshes, the alpha-tested
// second pass, the passes feeding post-processing, additive and stain surfaces in their
// mesh and skin-mesh forms, and the binding of animated textures with their normal maps.
#include "engine/Env.h"
#include "render/PostProcess.h"
#include "render/ScenePass.h"

using namespace scene_pass;

namespace {

// Marks that no object's fog is loaded, so it must not be used as a real fog index: Apply would
// take such an object's fog as already set.
constexpr BYTE kNoFogIndex = 255;
const D3DXVECTOR4 kInColour(1.0f, 1.0f, 1.0f, 1.0f);

const FrameParams kViewAndProjection{};
const FrameParams kSkinFrame{true, true, true, 12};

void Trace(const char* text) {
    Console.Trace(text);
}

// Textures the skin-mesh black-and-white and depth passes draw.
bool OpaqueSkinTexture(const strtexture& t) {
    // Alpha-tested textures are rejected along with the blended kinds, so the surfaces using them
    // add nothing to these passes.
    return !t.do_not_render && !t.transparent && !t.translucent && !t.additive && !t.stain;
}

// Objects that IsBWObject picks out get white; the others get the colour post-processing currently
// holds. It is set per object, before that object is drawn.
void SetBWColour(strefekt* record, HOBJECT h) {
    record->pEffect->SetVector("g_BWColor", PostProcess.IsBWObject(h) ? &kInColour : &PostProcess.m_BWColor);
}

// Both callers run this before the technique begins, so the value is in place when the pass starts
// and needs no separate commit.
void SetFarZ(strefekt* record) {
    record->pEffect->SetFloat("g_fFarZ", Camera.GetFarZ());
}

// The stain pass's fog: set when the object's fog index changes, pushed out of reach
// for objects without fog.
class StainFog {
public:
    explicit StainFog(strefekt* record) : record_(record) {}
    void Apply(HOBJECT h) {
        ID3DXEffect* effect = record_->pEffect;
        // These values are written each time, and resetting the index forces the next fogged
        // object to load its own. For objects with fog 2, 2, none, 2 the parameters are set,
        // skipped, pushed out of reach, then set again.
        if (h->dwFlag2 & FLAG2_NO_FOG) {
            effect->SetFloat(record_->g_FogFar, kNoFogFar);
            effect->SetFloat(record_->g_FogNear, kNoFogNear);
            index_ = kNoFogIndex;
            return;
        }
        if (h->iFogIdx == index_) return;
        // The zeros are what the effect receives if a getter leaves its output unwritten.
        float fogFar = 0.0f, fogNear = 0.0f;
        Environment.GetFogFar(&fogFar, h->iFogIdx);
        Environment.GetFogNear(&fogNear, h->iFogIdx);
        effect->SetFloat(record_->g_FogFar, fogFar);
        effect->SetFloat(record_->g_FogNear, fogNear);
        index_ = h->iFogIdx;
    }

private:
    strefekt* record_;
    // The remembered index describes only what this instance has set. Another pass may change the
    // same effect parameters, so each pass needs a new StainFog.
    int index_ = kNoFogIndex;
};

// The skin-mesh passes that draw every user of their textures with the standard filter.
template <class TextureFilter, class PerTexture, class PerObject>
void DrawSkinTextures(strefekt* record, TextureFilter filter, PerTexture perTexture, PerObject perObject) {
    WalkSkinUsers(record, Renderer.m_SkinMeshTextures, filter, StandardSkinUser, perTexture, perObject);
}

// Empty callbacks for passes whose textures or objects need no parameters of their own; the walk
// still expects something to call.
void NoTextureParameters(strtexture*) {}
void NoSkinObjectParameters(strlistaskinmeshy*) {}

// The blended skin-mesh passes (additive, stain): texture and culling per texture, then
// every alpha mode and the technique ended.
void DrawBlendedSkinTextures(const Setup& setup, bool (*filter)(const strtexture&)) {
    const FrameParams frame{true, true, true, 12};
    strefekt* record = BeginScenePass(setup, frame);
    if (!record) return;
    DrawSkinTextures(
        record, filter, [&](strtexture* t) { SetTextureAndCulling(record, t); }, NoSkinObjectParameters);
    // Culling was chosen per texture during the walk, so it is switched back on here to keep the
    // last texture's choice from leaking into later passes.
    RenderStates.SetCull(true);
    RenderStates.EndAlphaModes(record);
    RenderStates.EndPass(record->pEffect);
}

} // namespace

// The result says whether the walk met an alpha-tested subset, which is the kind of surface
// RenderSceneBaseT draws. It is also false when the effect is missing or its technique cannot
// begin.
bool ERenderer::RenderSceneBase() {
    Setup setup{.effect = "ambient", .techniqueHandle = &strefekt::RenderSceneBase};
    strefekt* record = FindPassEffect(setup);
    if (!record) return false;
    Trace("ERenderer::RenderSceneBase");
    // RenderSceneBaseT sends no frame parameters and reuses these, so this pass has to run before
    // it with the same camera.
    SetFrameParameters(record, kViewAndProjection);
    if (!BeginPassTechnique(record, setup)) return false;
    bool transparentSeen = false;
    WalkMeshObjects(
        record, BaseObject,
        [&](HOBJECT h) {
            SetObjectMatrices(record, h);
            CountPolygons(h);
        },
        [&](const EMesh& mesh, DWORD s) {
            // Recorded before DepthSubset decides, so a transparent subset counts even if this
            // pass does not draw it.
            if (mesh.bTransparentSubset[s]) transparentSeen = true;
            return DepthSubset(mesh, s);
        });
    Trace("exiting ERenderer::RenderSceneBase");
    RenderStates.EndPass(record->pEffect);
    return transparentSeen;
}

// Alpha-tested subsets: the technique keeps texels of alpha 128 or more. The frame
// parameters are those the base pass left on the same effect.
void ERenderer::RenderSceneBaseT() {
    if (!g_Settings.DrawTransparent) return;
    Setup setup{.effect = "ambient", .techniqueHandle = &strefekt::RenderSceneBaseT};
    strefekt* record = FindPassEffect(setup);
    if (!record || !BeginPassTechnique(record, setup)) return;
    RenderStates.SetCull(false);
    WalkMeshUsers(
        record, m_RenderTextures,
        [](const strtexture& t) {
            // A texture can carry several flags at once. One that is transparent and also water,
            // additive, stain, lava or translucent is left out of this pass.
            return t.transparent && !t.translucent && !t.water && !t.additive && !t.stain && !t.lava;
        },
        [](const strlistameshy* user) { return StandardMeshUser(user); },
        [&](strtexture* t) { SetTextureAndCulling(record, t); },
        [&](strlistameshy* user) {
            // The matrices are set per user, not per texture, because one texture can be shared by
            // meshes of many objects.
            SetObjectMatrices(record, user->hObject);
            CountPolygons(user->hObject);
        });
    RenderStates.SetCull(true);
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSceneBW() {
    Setup setup{.effect = "ambient", .technique = "RenderSceneBW"};
    strefekt* record = BeginScenePass(setup, kViewAndProjection);
    if (!record) return;
    Trace("ERenderer::RenderSceneBW");
    WalkMeshObjects(
        record, BaseObject,
        [&](HOBJECT h) {
            SetObjectMatrices(record, h);
            // Has to follow the object into the walk: the colour depends on the object, and one
            // left over from the previous object would tint this one wrongly.
            SetBWColour(record, h);
            CountPolygons(h);
        },
        DepthSubset);
    Trace("exiting ERenderer::RenderSceneBase");
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSceneDepth() {
    Setup setup{.effect = "ambient", .technique = "SceneDepth"};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    // The pass is started in separate steps, without BeginScenePass, so that the focus parameters
    // are on the effect before its technique begins.
    PostProcess.SetFocusParams(record->pEffect);
    if (!BeginPassTechnique(record, setup)) return;
    Trace("ERenderer::RenderSceneDepth");
    WalkMeshObjects(
        record,
        [](HOBJECT h) {
            // Spells out its own object test in place of BaseObject. MeshOf can yield null, so it
            // is checked before the subset filter receives a mesh.
            return h->bShown && h->bOccluderVisible && h->pMeshGeometry && MeshOf(h) &&
                   !(h->dwFlag2 & FLAG2_NOT_IN_SCENE);
        },
        [&](HOBJECT h) {
            // Sends only the combined matrix stored on the object, so that matrix must already
            // have been computed for the current camera. No frame parameters are set in this pass
            // either.
            record->pEffect->SetMatrix(record->g_mWorldViewProjection, &h->mWorldViewProjection);
            CountPolygons(h);
        },
        DepthSubset);
    Trace("exiting ERenderer::RenderSceneBase");
    RenderStates.EndPass(record->pEffect);
}

// Writes transparent subsets too, and objects left out of the other scene passes.
void ERenderer::RenderAOSceneDepth() {
    Setup setup{.effect = "ambient", .technique = "AOSceneDepth"};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    Trace("ERenderer::RenderAOSceneDepth");
    PostProcess.SetFocusParams(record->pEffect);
    // This pass needs the far plane distance as well as the focus parameters; RenderSceneDepth
    // sets only the latter.
    SetFarZ(record);
    if (!BeginPassTechnique(record, setup)) return;
    WalkMeshObjects(
        record, [](HOBJECT h) { return h->bShown && h->bOccluderVisible && h->pMeshGeometry && MeshOf(h); },
        [&](HOBJECT h) { SetObjectMatrices(record, h, true); },
        [](const EMesh& mesh, DWORD s) { return !mesh.bBlendedSubset[s]; });
    // Tests the blended flag alone in place of DepthSubset, which is how alpha-tested subsets get
    // their depth written here.
    Trace("exiting ERenderer::RenderAOSceneDepth");
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkinmeshesBW() {
    Setup setup{.effect = "ambient", .missingMessage = "No ambient effect!", .technique = "RenderSkinmeshesBW",
                .skinned = true};
    strefekt* record = BeginScenePass(setup, kSkinFrame);
    if (!record) return;
    // The colour belongs to the scene object, so it is looked up through the skin mesh that owns
    // the texture user.
    DrawSkinTextures(record, OpaqueSkinTexture, NoTextureParameters,
                     [&](strlistaskinmeshy* user) { SetBWColour(record, user->pSkinMesh->m_hObject); });
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkinmeshesDepth() {
    Setup setup{.effect = "skinnedmesh", .missingMessage = "No skinnedmesh depth effect!",
                .technique = "RenderDepth", .skinned = true};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    // Parameters belong to one effect. This pass draws with skinnedmesh, so values
    // RenderSceneDepth left on ambient would not reach it and are set again here.
    PostProcess.SetFocusParams(record->pEffect);
    SetFrameParameters(record, kSkinFrame);
    if (!BeginPassTechnique(record, setup)) return;
    DrawSkinTextures(record, OpaqueSkinTexture, NoTextureParameters, NoSkinObjectParameters);
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkinmeshesAODepth() {
    Setup setup{.effect = "ambient", .missingMessage = "No ambient effect!", .technique = "AOSkinmeshRenderDepth",
                .skinned = true};
    strefekt* record = FindPassEffect(setup);
    if (!record) return;
    // Focus, far plane and frame parameters all go in before the technique begins. Unlike
    // RenderSkinmeshesDepth, this pass draws with the ambient effect, the one RenderAOSceneDepth
    // uses.
    PostProcess.SetFocusParams(record->pEffect);
    SetFarZ(record);
    SetFrameParameters(record, kSkinFrame);
    if (!BeginPassTechnique(record, setup)) return;
    DrawSkinTextures(record, OpaqueSkinTexture, NoTextureParameters, NoSkinObjectParameters);
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::RenderSkinmeshesAdditive() {
    // The filter is passed as a plain function pointer, so its lambda must not capture anything; a
    // capturing one would not compile.
    DrawBlendedSkinTextures({.effect = "skinnedmesh", .missingMessage = "No skinnedmesh additive effect!",
                             .technique = "Additive", .skinned = true},
                            [](const strtexture& t) { return t.additive && !t.do_not_render; });
}

void ERenderer::RenderSkinmeshesStain() {
    // Stain textures are chosen by that flag alone, and the comparison with zero turns it into the
    // bool the filter must return.
    DrawBlendedSkinTextures({.effect = "skinnedmesh", .missingMessage = "No skinnedmesh stain effect!",
                             .technique = "Stain", .skinned = true},
                            [](const strtexture& t) { return t.stain != 0; });
}

// Decals multiplied into the scene, faded by the object's fog.
void ERenderer::RenderMeshesStain() {
    Setup setup{.effect = "ambient", .technique = "Stain"};
    strefekt* record = BeginScenePass(setup, {true, true, true, 12});
    if (!record) return;
    // Created anew for each pass, so the first fogged object loads its values whatever earlier
    // passes left on the effect.
    StainFog fog(record);
    WalkMeshUsers(
        record, m_MeshTextures, [](const strtexture& t) { return t.stain && !t.water; },
        [](const strlistameshy* user) { return StandardMeshUser(user, false); },
        [&](strtexture* t) { SetTextureAndCulling(record, t); },
        [&](strlistameshy* user) {
            // Matrices and fog are set before the subset is counted and drawn; both depend on the
            // object, while texture and culling hold for all users of one texture.
            SetObjectMatrices(record, user->hObject, true);
            fog.Apply(user->hObject);
            CountDrawCall(user->pMesh, user->subset);
        });
    RenderStates.SetCull(true);
    RenderStates.EndPass(record->pEffect);
}

// Additive surfaces that fade in as the camera comes within their appear distance.
void ERenderer::RenderAdditiveAppear() {
    IDirect3DDevice9* device = g_pD3DInterface;
    strefekt* record = EffectMgr.FindEffect("ambient");
    if (!record || !record->pEffect) return;
    // Clears shaders and vertex format left by earlier drawing before the technique is chosen.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(0);
    if (!RenderStates.SetTechnique(record->pEffect, "Additive", true)) return;
    RenderStates.EndAlphaModes(record);
    RenderStates.SetCullCCW();
    SetFrameParameters(record, {true, true, true, 12});
    // SELECTARG1 takes the first argument alone, so colour and alpha come straight from the
    // texture and the second arguments have no influence.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The source is multiplied by its own colour and added to the target: 0.5 over 0.25 gives 0.5
    // * 0.5 + 0.25 = 0.5. Dark texels therefore add very little and black ones nothing.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    RenderStates.SetCull(true);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Depth is tested but not written, so nearer opaque geometry still hides these surfaces while
    // they do not hide each other.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The getter adds a reference, which the Release below gives back; leaving it out would leak
    // one on each call.
    device->GetVertexDeclaration(&declaration);
    if (declaration != g_pMeshVertexDecl) device->SetVertexDeclaration(g_pMeshVertexDecl);
    if (declaration) declaration->Release();
    WalkMeshUsers(
        record, m_MeshTextures, [](const strtexture& t) { return t.additive && !t.water; },
        [](const strlistameshy* user) {
            // The object and mesh pointers are tested first because the remaining conditions read
            // through the object.
            HOBJECT h = user->hObject;
            return h && user->pMesh && h->pMeshGeometry && h->bShown && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE);
        },
        [&](strtexture* t) {
            // Passing false leaves stage 1 alone: no normal map is bound and no missing one is
            // reported.
            BindTextureAndNormal(t, false);
            RenderStates.SetCull(!t->two_sided);
            // The distance comes from the texture, so all its users share it, while the camera
            // vector is sent per object below.
            record->pEffect->SetFloat("g_fAppearDistance", t->appear_distance);
        },
        [&](strlistameshy* user) {
            HOBJECT h = user->hObject;
            SetObjectMatrices(record, h, true);
            record->pEffect->SetValue(record->g_CameraModel, &h->vCameraModel, sizeof h->vCameraModel);
            CountDrawCall(user->pMesh, user->subset);
        });
    RenderStates.EndPass(record->pEffect);
}

void ERenderer::BindTextureAndNormal(strtexture* texture, bool withNormal) {
    if (texture->animated && texture->playing) {
        texture->animationTime += m_fFrameTime;
        // The timer restarts from zero and moves at most one frame per call. At a speed of 0.1 and
        // a frame time of 0.04 the sum reaches 0.12 on the third call, which advances the frame.
        if (texture->animationTime > texture->animation_speed) {
            ++texture->currentFrame;
            texture->animationTime = 0.0f;
        }
        // Frame 0 is the texture itself and 1 to frameCount are the extra frames, so a frameCount
        // of 3 cycles through 0, 1, 2, 3, four images in all.
        if (texture->currentFrame > texture->frameCount) texture->currentFrame = 0;
    }
    strtexture* shown = texture;
    // Only the animated flag is tested, so a stopped animation keeps showing its current frame.
    // Frame n is stored at index n - 1, and a number past the array's end selects null.
    if (texture->animated && texture->currentFrame != 0)
        shown = texture->currentFrame <= DWORD(MAX_TEXTURE_FRAMES) ? texture->frames[texture->currentFrame - 1]
                                                                   : nullptr;
    // With no image for this frame nothing is bound, and the stages keep the textures they had.
    if (!shown) return;
    RenderStates.SetTexture(0, shown->pTexture);
    if (shown->normal && withNormal) {
        RenderStates.SetTexture(1, shown->normal->pTexture);
    } else if (!texture->multitexture && !texture->additive && withNormal) {
        // Once per texture and world: the log would otherwise grow every frame.
        if (!texture->missingNormalReported) {
            Console.Printf("%s - brak normala!", texture->name);
            texture->missingNormalReported = 1;
        }
        // The colour texture stands in for the absent normal map, so stage 1 does not keep one
        // from the previous texture. Multitextured and additive textures skip this branch and
        // leave the stage unchanged.
        RenderStates.SetTexture(1, shown->pTexture);
    }
}
