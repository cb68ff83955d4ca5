#include "render/Renderer.h"

#include <string>

#include "engine/EngineObject.h"
#include "engine/StandInCalls.h"

ERenderer Renderer;

void ERenderer::RenderScene() {
    EngineObject.PrepareObjectConstants();
}

void ERenderer::ClearFrameFlags() {
    m_bSkylightMeshes = m_bSkylightSkinMeshes = 0;
    m_bShadowcasterMeshes = m_bShadowcasterSkinMeshes = 0;
    m_bProjectorMeshes = m_bProjectorSkinMeshes = 0;
    m_bDetailedSkyShadowMeshes = m_bDetailedSkyShadowSkinMeshes = 0;
}

TextureId ERenderer::CreateTextureForMesh(const char* fileName, EMesh*, DWORD) {
    NoteStandInCall(std::string("ERenderer::CreateTextureForMesh ") + (fileName ? fileName : ""));
    return 0;
}

void ERenderer::RemoveMesh(EMesh*) {
    NoteStandInCall("ERenderer::RemoveMesh");
}

TextureId ERenderer::CreateTexture(const char*, bool, bool, bool) {
    NoteStandInCall("ERenderer::CreateTexture");
    return 0;
}
