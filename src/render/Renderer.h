// Stand-in for the renderer: the passes rendered before the scene, the texture loading
// that preloading asks for, and the per-frame flags of the passes the visibility pass
// finds needed. The scene only has the engine prepare its per-object constants.
#pragma once

#include "engine/StandInCalls.h"

#include "platform/win/wintypes.h"

typedef DWORD TextureId; // 1 to 1023; 0 on failure

class EMesh;

// The texture-script flags of a texture record that mesh objects read.
struct strtexture {
    BYTE transparent = 0, translucent = 0, additive = 0, stain = 0, do_not_render = 0;
};

class ERenderer {
public:
    void Init() {}
    void Update() {}
    void RenderScene();
    void DeleteAllTextures() { NoteStandInCall("ERenderer::DeleteAllTextures"); }
    void Release() { NoteStandInCall("ERenderer::Release"); }
    void OnExitWorld() { NoteStandInCall("ERenderer::OnExitWorld"); }
    void OnEnterWorld() { NoteStandInCall("ERenderer::OnEnterWorld"); }
    void PreRenderScene() {}
    TextureId CreateTexture(const char* fileName, bool option1, bool option2, bool option3);
    // The texture of a mesh subset, with the mesh entered as one of its users (noted, 0).
    TextureId CreateTextureForMesh(const char* fileName, EMesh* mesh, DWORD subset);
    // The texture record of an id (null: no textures are kept yet).
    strtexture* GetTexture(TextureId) { return nullptr; }
    // Takes the mesh out of every texture's list of users (noted).
    void RemoveMesh(EMesh* mesh);
    // Cleared by the engine at the start of every frame.
    void ClearFrameFlags();

    // Meshes and skinned meshes lit by the sky light only, by lights, by projectors, and
    // casting sky shadows near the camera.
    BYTE m_bSkylightMeshes = 0, m_bSkylightSkinMeshes = 0;
    BYTE m_bShadowcasterMeshes = 0, m_bShadowcasterSkinMeshes = 0;
    BYTE m_bProjectorMeshes = 0, m_bProjectorSkinMeshes = 0;
    BYTE m_bDetailedSkyShadowMeshes = 0, m_bDetailedSkyShadowSkinMeshes = 0;
};

extern ERenderer Renderer;
