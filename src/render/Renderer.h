// The renderer. Its texture side: the definitions of every texture file of the data
// tree (scanned at start-up, filled by the texture scripts), the substitute sets of
// skinned meshes, and the loaded texture records with their ids, companion maps and
// users. Its frame side: the three calls of every frame (Update, PreRenderScene,
// RenderScene), the scene passes, the strobe lights, and the per-frame flags of the
// passes the visibility pass and the lighting passes find needed.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "render/TextureDefinition.h"
#include "render/TextureRecord.h"
#include "render/TextureUserIndex.h"

class ERenderer {
public:
    ERenderer() = default;
    ~ERenderer();
    ERenderer(const ERenderer&) = delete;
    ERenderer& operator=(const ERenderer&) = delete;

    // Lifecycle.
    void Init(); // scans the texture files and reads the texture scripts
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
    // Where each mesh's user entries stand in the records' user lists.
    TextureUserIndex<EMesh, strlistameshy> m_MeshUsers;
    TextureUserIndex<ESkinMesh, strlistaskinmeshy> m_SkinMeshUsers;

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
    // casting sky shadows near the camera; surfaces the lighting passes leave for the
    // translucent and displacement passes.
    BYTE m_bSkylightMeshes = 0, m_bSkylightSkinMeshes = 0;
    BYTE m_bShadowcasterMeshes = 0, m_bShadowcasterSkinMeshes = 0;
    BYTE m_bProjectorMeshes = 0, m_bProjectorSkinMeshes = 0;
    BYTE m_bDetailedSkyShadowMeshes = 0, m_bDetailedSkyShadowSkinMeshes = 0;
    BYTE m_bSkylightDisplace = 0, m_bSkylightTranslucentMeshes = 0, m_bSkylightTranslucentSkinMeshes = 0;
    BYTE m_bShadowcasterDisplace = 0, m_bShadowcasterTranslucentMeshes = 0;
    BYTE m_bShadowcasterTranslucentSkinMeshes = 0;

    // --- The frame ---
    // Before any drawing: frame time, strobe lights, sky projector, draw lists, reports.
    void Update();
    // Before BeginScene: the off-screen passes, the occlusion test, the lists' pruning.
    void PreRenderScene();
    // Inside BeginScene/EndScene, after the sky: the scene's passes.
    void RenderScene();
    void RenderSceneFull();
    void RenderSimplePath();
    void RenderLightingPath();

    // Strobe lights: short flashes of muzzles and explosions.
    static constexpr int kStroboSlots = 5;
    static constexpr float kStroboTime = 0.08f; // seconds a flash lasts
    void AddStroboLight(const D3DXVECTOR3* position);
    void UpdateStroboLights();
    void RenderStrobo();
    void RenderStroboSkinmeshes();

    // Base passes. RenderSceneBase is true when it left transparent subsets to
    // RenderSceneBaseT.
    bool RenderSceneBase();
    void RenderSceneBaseT();
    void RenderSceneBW();
    void RenderSceneDepth();
    void RenderAOSceneDepth();
    void RenderSkinmeshesBW();
    void RenderSkinmeshesDepth();
    void RenderSkinmeshesAODepth();
    void RenderSkinmeshesAdditive();
    void RenderMeshesStain();
    void RenderSkinmeshesStain();
    void RenderAdditiveAppear();
    // Stage 0 = the texture's current animation frame (advanced here), stage 1 = its
    // normal map when asked for.
    void BindTextureAndNormal(strtexture* texture, bool withNormal);

    // Passes of the lighting, water, lava and displacement families (translucent = the
    // surfaces the opaque mode left for later).
    void RenderMeshesSkylight(bool translucent);
    void RenderSkinmeshesSkylight(bool translucent);
    void RenderMeshesShadowcaster(bool translucent);
    void RenderSkinmeshesShadowcaster(bool translucent);
    void RenderMeshesShadowcasterDisplace();
    void RenderMeshesProjector();
    void RenderSkinmeshesProjector();
    void RenderSceneAmbientWaterReflection();
    void RenderSceneAmbientLava();
    // The simple lighting path; null matrices mean the camera's.
    void RenderSimpleMeshes(const D3DXMATRIX* view = nullptr, const D3DXMATRIX* projection = nullptr);
    void RenderSimpleSkinmeshes(const D3DXMATRIX* view = nullptr, const D3DXMATRIX* projection = nullptr);

    // Sky shadow maps: one sky slot drawn when its matrices changed since its last
    // drawing; static meshes into slots 0-2, skinned meshes and movable meshes near the
    // camera into slot 3.
    void RenderSkyDepth(DWORD slot);
    void RenderSkyProjectorSceneShadow(const D3DXMATRIX* lightView);
    void RenderSkyProjectorSkinmeshShadow(const D3DXMATRIX* lightView);
    void RenderSkyProjectorSceneDetailedShadow(const D3DXMATRIX* lightView);

    float m_fFrameTime = 0.0f;
    D3DXVECTOR3 m_vStroboPos[kStroboSlots] = {};
    float m_fStroboTime[kStroboSlots] = {};
    BYTE m_bStrobo = 0;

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

// Names the frame's passes as the frame reaches each (a benchmark times them on the
// device); nothing is called while the hook is null.
using PassMarkHook = void (*)(const char* pass);
extern PassMarkHook g_pPassMark;
inline void MarkPass(const char* pass) {
    if (g_pPassMark) g_pPassMark(pass);
}
