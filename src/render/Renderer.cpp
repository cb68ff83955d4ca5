/*
 * Ties the renderer's start, world entry, world exit and shutdown to the texture registry and the
 * sky projector.
 */
#include "render/Renderer.h"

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

void ERenderer::OnEnterWorld() {
    SkyProjector.Create();
    ClearDrawLists(false);
    strtexture* white = CreateTextureBody("bialy.tga", false, 0, false, false);
    m_pWhiteTexture = white ? white->pTexture : nullptr;
}

void ERenderer::OnExitWorld() {
    SkyProjector.Destroy();
    // Only the borrowed pointer is cleared; the texture is not released here.
    m_pWhiteTexture = nullptr;
}

void ERenderer::Release() {
    DeleteAllTextures();
}
