// The skeleton every scene pass follows: find the effect, set up the device, set the
// frame parameters, begin the technique, walk the draw list's textures and their users
// (or the object table), set the per-texture and per-object parameters, draw, count,
// end. A pass names its effect, technique, filters and parameters; the walks below take
// them as callables, so every pass of the renderer shares one body.
#pragma once

#include <cstdint>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ObjectRecord.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "render/EffectMgr.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"

namespace scene_pass {

constexpr DWORD FLAG_RENDER = 0x1;
constexpr DWORD FLAG2_NOT_IN_SCENE = 0x4000;
constexpr DWORD FLAG2_NO_FOG = 0x40000;
constexpr DWORD FLAG2_NO_SKY_LIGHT = 0x8;

// Texture stages the passes bind: the detail map, the environment cube; every stage is
// cleared after a pass.
constexpr DWORD kDetailStage = 2;
constexpr DWORD kEnvironmentStage = 6;
constexpr DWORD kDeviceStages = 16;
// Point lights one lit surface takes.
constexpr int kPointLights = 3;
// Nothing sent yet within a pass: no ambient index, no fog index.
constexpr int kNoAmbientIndex = -1;
constexpr int kUnsentFog = 255;
// Fog pushed beyond the world: a surface that takes no fog.
constexpr float kNoFogFar = 80008.0f;
constexpr float kNoFogNear = 80000.0f;
// The texture LOD bias that keeps samplers at their base level.
constexpr float kBaseLevelBias = -1000.0f;

// Tests watch the scene's draws through this: called before every subset a scene pass
// draws, with the object (a skinned mesh's owner) and the subset.
inline void (*g_pDrawTrace)(HOBJECT object, DWORD subset) = nullptr;

inline void TraceDraw(HOBJECT h, DWORD subset) {
    if (g_pDrawTrace) g_pDrawTrace(h, subset);
}

// What a pass sets up before its technique.
struct Setup {
    const char* effect;                        // the effect's name
    const char* missingMessage = nullptr;      // console line when there is no record
    const char* missingD3DXMessage = nullptr;  // console line when the record has no effect
    D3DXHANDLE strefekt::*techniqueHandle = nullptr; // the technique from the record's handles,
    const char* technique = nullptr;                 // or by name
    bool skinned = false;                      // the skinned-mesh vertex declaration
    bool endAlphaModes = true;                 // opaque passes end what an earlier pass left open
};

// The frame's camera parameters, through the record's handles.
struct FrameParams {
    bool view = true, viewInverse = false, projection = true;
    int cameraBytes = 0; // 0, 12 or 16 bytes of g_CameraPosition
};

inline D3DXMATRIX InverseView() {
    D3DXMATRIX inverse;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &Camera.matView);
    return inverse;
}

inline void SetFrameParameters(strefekt* record, const FrameParams& which) {
    ID3DXEffect* effect = record->pEffect;
    if (which.view) effect->SetMatrix(record->g_mView, &Camera.matView);
    if (which.viewInverse) {
        const D3DXMATRIX inverse = InverseView();
        effect->SetMatrix(record->g_mViewInv, &inverse);
    }
    if (which.projection) effect->SetMatrix(record->g_mProj, &Camera.matProj);
    if (which.cameraBytes) {
        // The fourth value is 1, so shaders may use the position as a point.
        const float position[4] = {Camera.vPos.x, Camera.vPos.y, Camera.vPos.z, 1.0f};
        effect->SetValue(record->g_CameraPosition, position, UINT(which.cameraBytes));
    }
}

// The effect record by name with its compiled effect; null, after the message of what is
// missing (when there is one), when either is.
inline strefekt* FindEffectOrSay(const char* name, const char* missingMessage, const char* missingD3DXMessage) {
    strefekt* record = EffectMgr.FindEffect(name);
    if (!record) {
        if (missingMessage) Console.Print(missingMessage);
        return nullptr;
    }
    if (!record->pEffect) {
        if (missingD3DXMessage) Console.Print(missingD3DXMessage);
        return nullptr;
    }
    return record;
}

// Steps 2 and 3 of the skeleton: the effect record, or null when the pass draws nothing.
inline strefekt* FindPassEffect(const Setup& setup) {
    strefekt* record = FindEffectOrSay(setup.effect, setup.missingMessage, setup.missingD3DXMessage);
    if (!record) return nullptr;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetVertexDeclaration(setup.skinned ? g_pSkinMeshVertexDecl : g_pMeshVertexDecl);
    if (setup.endAlphaModes) RenderStates.EndAlphaModes(record);
    return record;
}

// Step 5: pass 0 of the technique, reset.
inline bool BeginPassTechnique(strefekt* record, const Setup& setup) {
    if (setup.techniqueHandle) return RenderStates.BeginTechnique(record->pEffect, record->*setup.techniqueHandle, true);
    return RenderStates.SetTechnique(record->pEffect, setup.technique, true);
}

// Steps 2 to 5 in one: the record with its technique begun, or null.
inline strefekt* BeginScenePass(const Setup& setup, const FrameParams& frame) {
    strefekt* record = FindPassEffect(setup);
    if (!record) return nullptr;
    SetFrameParameters(record, frame);
    if (!BeginPassTechnique(record, setup)) return nullptr;
    return record;
}

// The skinned casters' pass into a shadow map: skin vertices, depth test and writes on,
// "SkyDepth" with "RenderSkinMeshShadow". Null when the effect is missing.
inline strefekt* BeginSkinDepthPass() {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    device->SetVertexDeclaration(g_pSkinMeshVertexDecl);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    strefekt* record = EffectMgr.FindEffect("SkyDepth");
    if (!record) {
        Console.Print("No skinnedmesh depth effect!");
        return nullptr;
    }
    if (!record->pEffect) return nullptr;
    RenderStates.SetTechnique(record->pEffect, "RenderSkinMeshShadow", true);
    return record;
}

inline EMesh* MeshOf(HOBJECT h) {
    return h && h->dwType == OT_MESH ? static_cast<EMesh*>(h->Object) : nullptr;
}

inline bool LightClassDrawn(HOBJECT h) {
    return h->bNeedsLightPass ? g_Settings.DrawShadowcasterLitObjects : g_Settings.DrawSkylightLitObjects;
}

// The standard filter of a mesh user, with or without the light-class switch.
inline bool StandardMeshUser(const strlistameshy* user, bool testLightClass = true) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && h->bOccluderVisible && user->subset < EMesh::MAX_SUBSETS &&
           h->bSubsetVisible[user->subset] && (!testLightClass || LightClassDrawn(h)) &&
           !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) && h->pMeshGeometry;
}

// The standard filter of a skin-mesh user.
inline bool StandardSkinUser(const strlistaskinmeshy* user) {
    HOBJECT h = user->pSkinMesh ? user->pSkinMesh->m_hObject : nullptr;
    return h && h->bShown && h->bOccluderVisible && !(h->dwFlag2 & FLAG2_NOT_IN_SCENE);
}

// The object's world-view-projection and world matrices (and world-view when asked).
inline void SetObjectMatrices(strefekt* record, HOBJECT h, bool worldView = false) {
    record->pEffect->SetMatrix(record->g_mWorldViewProjection, &h->mWorldViewProjection);
    record->pEffect->SetMatrix(record->g_mWorld, &h->mWorld);
    if (worldView) record->pEffect->SetMatrix(record->g_mWorldView, &h->mWorldView);
}

// The texture and its culling, set once per texture.
inline void SetTextureAndCulling(strefekt* record, const strtexture* texture) {
    record->pEffect->SetTexture(record->g_Texture, texture->pTexture);
    RenderStates.SetCull(!texture->two_sided);
}

// Step 7: the mesh's faces, once per object and frame.
inline void CountPolygons(HOBJECT h) {
    if (!g_Settings.PrintPolygonCount || h->bPolygonsCounted) return;
    DWORD faces = h->pMeshGeometry ? h->pMeshGeometry->GetNumFaces() : 0;
    Debug.iRenderedMeshPolygons += int(faces);
    h->bPolygonsCounted = 1;
}

// Draw-call statistics of one subset: a call, and its size class by face count.
inline void CountDrawCall(const EMesh* mesh, DWORD subset) {
    if (!g_Settings.PrintPolygonCount) return;
    ++Debug.iSwitchedSubsets;
    const DWORD faces = subset < EMesh::MAX_SUBSETS ? mesh->m_MeshPolygons[subset] : 0;
    if (faces < 100)
        ++Debug.iSubsetsBelow100;
    else if (faces < 500)
        ++Debug.iSubsets100To499;
    else if (faces < 1000)
        ++Debug.iSubsets500To999;
}

// The texture walk over mesh users. For each texture that passes `textureFilter`, each
// user that passes `userFilter` is drawn; the first drawn user of a texture calls
// `perTexture`, every drawn user `perObject` before CommitChanges and DrawSubset.
template <class TextureFilter, class UserFilter, class PerTexture, class PerObject>
void WalkMeshUsers(strefekt* record, strtexture* const* list, TextureFilter textureFilter, UserFilter userFilter,
                   PerTexture perTexture, PerObject perObject) {
    for (int i = 0; i < ERenderer::kDrawListSlots && list[i]; ++i) {
        strtexture* texture = list[i];
        if (!textureFilter(*texture)) continue;
        bool textureSet = false;
        for (strlistameshy* user = texture->meshUsers; user; user = user->next) {
            if (!userFilter(user)) continue;
            if (!textureSet) {
                perTexture(texture);
                textureSet = true;
            }
            perObject(user);
            record->pEffect->CommitChanges();
            TraceDraw(user->hObject, user->subset);
            user->hObject->pMeshGeometry->DrawSubset(user->subset);
        }
    }
}

// The texture walk over skin-mesh users: each drawn user through the skinned mesh's own
// draw, which sets its bone matrices.
template <class TextureFilter, class UserFilter, class PerTexture, class PerObject>
void WalkSkinUsers(strefekt* record, strtexture* const* list, TextureFilter textureFilter, UserFilter userFilter,
                   PerTexture perTexture, PerObject perObject) {
    for (int i = 0; i < ERenderer::kDrawListSlots && list[i]; ++i) {
        strtexture* texture = list[i];
        if (!textureFilter(*texture)) continue;
        bool textureSet = false;
        for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next) {
            if (!user->pSkinMesh || !userFilter(user)) continue;
            if (!textureSet) {
                perTexture(texture);
                textureSet = true;
            }
            perObject(user);
            TraceDraw(user->pSkinMesh->m_hObject, user->subset);
            user->pSkinMesh->RenderCallback(texture->TextureId, user->subset, record);
        }
    }
}

// The object walk over the static-mesh slots. `objectFilter` picks the records,
// `perObject` sets their parameters, `drawSubset` says which visible subsets are drawn.
template <class ObjectFilter, class PerObject, class DrawSubsetTest>
void WalkMeshObjects(strefekt* record, ObjectFilter objectFilter, PerObject perObject, DrawSubsetTest drawSubset) {
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        if (!h->bUsed || !objectFilter(h)) continue;
        perObject(h);
        record->pEffect->CommitChanges();
        const EMesh* mesh = MeshOf(h);
        const DWORD subsets = mesh ? std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS) : 0;
        for (DWORD s = 0; s < subsets; ++s) {
            if (!h->bSubsetVisible[s] || !drawSubset(*mesh, s)) continue;
            TraceDraw(h, s);
            h->pMeshGeometry->DrawSubset(s);
        }
    }
}

// The base pass's object filter (and the black-and-white pass's): a used, shown,
// unoccluded drawable mesh with subsets, in a drawn light class, left in the scene.
inline bool BaseObject(HOBJECT h) {
    const EMesh* mesh = MeshOf(h);
    return h->bShown && h->bOccluderVisible && mesh && LightClassDrawn(h) && mesh->dwNumMaterials > 0 &&
           !(h->dwFlag2 & FLAG2_NOT_IN_SCENE) && h->pMeshGeometry && (h->dwFlags & FLAG_RENDER);
}

// Subsets that write depth: neither alpha-tested nor blended.
inline bool DepthSubset(const EMesh& mesh, DWORD s) {
    return !mesh.bTransparentSubset[s] && !mesh.bBlendedSubset[s];
}

} // namespace scene_pass
