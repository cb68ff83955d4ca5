// The renderer. Its texture side: the definitions of every texture file of the data
// tree (scanned at start-up, filled by the texture scripts), the substitute sets of
// skinned meshes, and the loaded texture records with their ids, companion maps and
// users. The passes rendered before the scene and the scene itself are stand-ins; the
// per-frame flags of the passes the visibility pass finds needed are kept here.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win/wintypes.h"
#include "render/TextureDefinition.h"
#include "render/TextureRecord.h"

class ERenderer {
public:
    ERenderer() = default;
    ~ERenderer();
    ERenderer(const ERenderer&) = delete;
    ERenderer& operator=(const ERenderer&) = delete;

    // Lifecycle.
    void Init(); // scans the texture files and reads the texture scripts
    void Update();
    void RenderScene();
    void PreRenderScene() {}
    void OnEnterWorld(); // the white default texture
    void OnExitWorld();
    void Release();
    // Cleared by the engine at the start of every frame.
    void ClearFrameFlags();

    // Texture registry.
    TextureId CreateTexture(const char* file, bool lowQuality, DWORD unused, bool useHigh);
    strtexture* CreateTextureBody(const char* file, bool lowQuality, DWORD unused, bool useHigh, bool cube);
    // The mesh subset becomes a user of the texture; companion maps are made with the
    // texture's first user. The texture's id, or 0 when no record could be made.
    TextureId CreateTextureForMesh(const char* file, EMesh* mesh, DWORD subset);
    TextureId CreateTextureForSkinMesh(const char* file, ESkinMesh* skinMesh, DWORD subset);
    void CreateNormalMap(strtexture* texture, const strtexturepaths* definition, bool lowQuality);
    strtexture* GetTexture(TextureId id) const;
    strtexture* FindTexture(const char* name) const;
    void SetTexture(DWORD stage, TextureId id) const;
    void AnimationPause(const char* name);
    void AnimationStop(const char* name);
    void AnimationPlay(const char* name);
    void RemoveMesh(EMesh* mesh);
    void RemoveSkinMesh(ESkinMesh* skinMesh);
    void DeleteTexture(strtexture* texture);
    void DeleteAllTextures();
    // The part after the last backslash, in a static buffer.
    static const char* StripPath(const char* file);
    // The path with "_high" before its extension when such a file exists, else the path.
    static const char* GetHighTextureName(const char* path);

    // Texture file registry.
    void LoadTextures();
    void ScanTextureFolder(const char* folder);
    void RegisterTextureFile(const char* path);
    void ResolveDuplicateTextures();
    strtexturepaths* FindTextureDefinition(const char* name) const;
    void WriteUndefinedTextures();
    void WriteDoubleTextures();
    void FreeTextureDefinitions();

    // Texture scripts and substitutes.
    void LoadTextureDefinitions();
    void ParseTextureScript(const char* path);
    void LoadTextureSubstitutes();
    strtexturesubstitutes* FindTextureSubstitute(const char* name) const;
    void FreeTextureSubstitutes();

    strtexturesubstitutes* m_pSubstitutes = nullptr;
    strtexturepaths* m_pDefinitions = nullptr;
    strtexture* m_pTextureList = nullptr; // newest first
    IDirect3DTexture9* m_pWhiteTexture = nullptr;
    strtexture* m_pTextures[MAX_TEXTURES] = {}; // by id; slot 0 is never used
    DWORD m_nNextTextureId = 0;

    // Draw lists: the textures in use this frame, grouped by the shader features they
    // need, translucent ones last; null-terminated, rebuilt every frame, pruned after the
    // occlusion test.
    static constexpr int kDrawListSlots = MAX_TEXTURES; // at most 1023 entries before the null
    void BuildDrawLists();
    void FilterDrawLists();
    void MergeDrawLists();
    static void MoveTranslucentToEnd(strtexture** list);
    void ClearDrawLists(bool unusedToo);

    strtexture* m_MeshTextures[kDrawListSlots] = {};
    strtexture* m_SkinMeshTextures[kDrawListSlots] = {};
    strtexture* m_RenderTextures[kDrawListSlots] = {};
    strtexture* m_UnusedTextures[kDrawListSlots] = {}; // textures without users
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

private:
    DWORD TakeTextureId();
    strtexture* NewTextureRecord(const char* name, DWORD id);
    void CopyDefinition(strtexture* texture, const strtexturepaths* definition);
    bool CheckLoadPath(const char* path);
    void LoadDirect3DTexture(strtexture* texture, const char* path, const char* file, bool lowQuality,
                             bool useHigh, bool cube, bool priority);
    void ExtractUsedTexture(const char* path, const char* name);
    strtexture* LoadCompanion(const char* file, bool lowQuality, bool cube);
    void MakeMeshCompanions(strtexture* texture, const strtexturepaths* definition, int quality);
    void MakeSkinMeshCompanions(strtexture* texture, const strtexturepaths* definition, int quality);
};

extern ERenderer Renderer;
