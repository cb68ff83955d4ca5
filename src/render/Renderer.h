// Stand-in for the renderer: the passes rendered before the scene, the texture loading
// that preloading asks for, and the per-frame flags of the passes the visibility pass
// finds needed. The scene only has the engine prepare its per-object constants.
#pragma once

#include "engine/StandInCalls.h"

#include "platform/win/wintypes.h"
#include "render/TextureRecord.h"

class ERenderer {
public:
    void Init() {}
    void Update() { BuildDrawLists(); }
    void RenderScene();
    void DeleteAllTextures() {
        NoteStandInCall("ERenderer::DeleteAllTextures");
        ClearDrawLists(true);
    }
    void OnExitWorld() { NoteStandInCall("ERenderer::OnExitWorld"); }
    void OnEnterWorld() {
        NoteStandInCall("ERenderer::OnEnterWorld");
        ClearDrawLists(false);
    }
    void PreRenderScene() {}
    TextureId CreateTexture(const char* fileName, bool option1, bool option2, bool option3);
    // Cleared by the engine at the start of every frame.
    void ClearFrameFlags();

    // Draw lists: the textures in use this frame, grouped by the shader features they
    // need, translucent ones last; rebuilt every frame, pruned after the occlusion test.
    static constexpr int kDrawListSlots = 1024; // at most 1023 entries before the null
    void BuildDrawLists();
    void FilterDrawLists();
    void MergeDrawLists();
    static void MoveTranslucentToEnd(strtexture** list);
    void ClearDrawLists(bool unusedToo);

    strtexture* m_pFirstTexture = nullptr; // the texture records, newest first
    strtexture* m_MeshTextures[kDrawListSlots] = {};
    strtexture* m_SkinMeshTextures[kDrawListSlots] = {};
    strtexture* m_RenderTextures[kDrawListSlots] = {};
    strtexture* m_UnusedTextures[kDrawListSlots] = {};
    // Passes the merged lists need this frame.
    BYTE m_bNeedWater = 0, m_bNeedLava = 0, m_bNeedAdditive = 0, m_bNeedAdditiveSkin = 0;
    BYTE m_bNeedStain = 0, m_bNeedStainSkin = 0, m_bNeedWaterReflection = 0;
    BYTE m_bDrawListOverflowReported = 0; // once per world

    // Meshes and skinned meshes lit by the sky light only, by lights, by projectors, and
    // casting sky shadows near the camera.
    BYTE m_bSkylightMeshes = 0, m_bSkylightSkinMeshes = 0;
    BYTE m_bShadowcasterMeshes = 0, m_bShadowcasterSkinMeshes = 0;
    BYTE m_bProjectorMeshes = 0, m_bProjectorSkinMeshes = 0;
    BYTE m_bDetailedSkyShadowMeshes = 0, m_bDetailedSkyShadowSkinMeshes = 0;
};

extern ERenderer Renderer;
