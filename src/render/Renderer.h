// Stand-in for the renderer: the passes rendered before the scene, the texture loading
// that preloading asks for, and the per-frame flags of the passes the visibility pass
// finds needed. The scene only has the engine prepare its per-object constants.
#pragma once

#include "engine/StandInCalls.h"

#include "platform/win/wintypes.h"

typedef DWORD TextureId; // 1 to 1023; 0 on failure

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
