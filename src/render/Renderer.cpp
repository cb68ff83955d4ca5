#include "render/Renderer.h"

#include "app/Settings.h"
#include "engine/EngineObject.h"
#include "render/SkyProjector.h"

ERenderer Renderer;

ERenderer::~ERenderer() {
    FreeTextureDefinitions();
    FreeTextureSubstitutes();
}

void ERenderer::Init() {
    LoadTextures();
    ResolveDuplicateTextures();
}

void ERenderer::Update() {
    BuildDrawLists();
    if (g_Settings.RaportUndefinedTextures) WriteUndefinedTextures();
    if (g_Settings.RaportDoubleTextures) WriteDoubleTextures();
}

void ERenderer::OnEnterWorld() {
    SkyProjector.Create();
    ClearDrawLists(false);
    strtexture* white = CreateTextureBody("bialy.tga", false, 0, false, false);
    m_pWhiteTexture = white ? white->pTexture : nullptr;
}

void ERenderer::OnExitWorld() {
    SkyProjector.Destroy();
    m_pWhiteTexture = nullptr;
}

void ERenderer::Release() {
    DeleteAllTextures();
}

void ERenderer::RenderScene() {
    EngineObject.PrepareObjectConstants();
}

void ERenderer::ClearFrameFlags() {
    m_bSkylightMeshes = m_bSkylightSkinMeshes = 0;
    m_bShadowcasterMeshes = m_bShadowcasterSkinMeshes = 0;
    m_bProjectorMeshes = m_bProjectorSkinMeshes = 0;
    m_bDetailedSkyShadowMeshes = m_bDetailedSkyShadowSkinMeshes = 0;
}
