// The renderer's three calls of every frame and the order and gating of their passes,
// and the strobe lights' slots.
#include <algorithm>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "game/SaveMgr.h"
#include "player/Bronie.h"
#include "player/Player.h"
#include "render/AutoMap.h"
#include "render/DepthMgr.h"
#include "render/PaneCrashMgr.h"
#include "render/PostProcess.h"
#include "render/RenderOccluder.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SkyProjector.h"

namespace {

// Neither the off-screen passes nor the scene are drawn in the first frames of a world.
constexpr DWORD kFirstDrawnWorldFrame = 5;
// RenderSkyDepth takes slots 0 to 2 for the three sky lights. This fourth slot is drawn for light
// 0 again when animated shadows are on.
constexpr int kDetailedSkySlot = 3;
constexpr float kExpiredStroboHeight = -1.0e9f;

void Trace(const char* text) {
    Console.Trace(text);
}

bool SkippingFrameAfterSave() {
    // Counts 0 to 4 skip the frame and 5 is the first one drawn. PreRenderScene and RenderScene
    // both ask, so the off-screen work and the scene are left out by the same test.
    if (SaveMgr.dwFramesSinceLoad >= kFirstDrawnWorldFrame) return false;
    Trace("Skipping frame after save");
    return true;
}

void SetState(D3DRENDERSTATETYPE state, DWORD value) {
    g_pD3DInterface->SetRenderState(state, value);
}

void SetDepthStates(BOOL test, BOOL write) {
    SetState(D3DRS_ZENABLE, test);
    SetState(D3DRS_ZWRITEENABLE, write);
}

void ZeroPolygonsCounted() {
    // CountPolygons adds an object's faces only while this mark is 0, so clearing it lets the next
    // group of passes count the object again. The totals in Debug stay.
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) Engine.Slot(int(slot))->bPolygonsCounted = 0;
}

void ZeroPolygonStats() {
    Debug.iVisibleMeshPolygons = Debug.iRenderedMeshPolygons = Debug.iVisibleMeshShadowPolygons = 0;
    Debug.iSwitchedSubsets = Debug.iSubsetsBelow100 = Debug.iSubsets100To499 = Debug.iSubsets500To999 = 0;
    Debug.iTechniqueSwitches = 0;
    ZeroPolygonsCounted();
}

void SetMeshStreamState() {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetVertexShader(nullptr);
    device->SetFVF(0);
    // SetFVF and SetVertexDeclaration replace each other's vertex format on the device, so the
    // declaration has to be set last.
    device->SetVertexDeclaration(g_pMeshVertexDecl);
}

} // namespace

void ERenderer::Update() {
    // Copied before anything else because UpdateStroboLights, further down, subtracts m_fFrameTime
    // from its slots.
    m_fFrameTime = Engine.fFrameTime;
    Trace("ERenderer::Update");
    if (g_Settings.bPostProcess) PostProcess.UpdateAutoFocus();
    // DrawProjectors is written anew on every update, so a value set elsewhere lasts only until
    // here. Point-light shadows at quality 0 to 2 force it on; otherwise it is on only while
    // m_bHero is 0.
    if (g_Settings.DrawShadows && g_Settings.iShadowMapQuality <= 2 && g_Settings.bPointLightShadows)
        g_Settings.DrawProjectors = true;
    else
        g_Settings.DrawProjectors = g_PlayerState.m_bHero == 0;
    Trace("ERenderer::Update 01");
    UpdateStroboLights();
    Trace("ERenderer::Update 02");
    SkyProjector.Update();
    Trace("ERenderer::Update 03");
    BuildDrawLists();
    if (g_Settings.RaportUndefinedTextures) WriteUndefinedTextures();
    if (g_Settings.RaportDoubleTextures) WriteDoubleTextures();
    Trace("ERenderer::Update exit");
}

PassMarkHook g_pPassMark = nullptr;

void ERenderer::PreRenderScene() {
    // Returning here also leaves out the occlusion pass and FilterDrawLists, not only the shadow
    // maps.
    if (SkippingFrameAfterSave()) return;
    Trace("ERenderer::PreRenderScene");
    // The off-screen passes need filled triangles even if the fill mode was left at something
    // else, or the maps would hold only outlines.
    SetState(D3DRS_FILLMODE, D3DFILL_SOLID);
    MarkPass("automap");
    AutoMap.Render();
    if (!g_Settings.SimpleShading) {
        if (g_Settings.DrawShadows) {
            MarkPass("sun shadow maps");
            const BYTE* skyLightOn = Environment.bSkyLightUse;
            if (skyLightOn[0]) RenderSkyDepth(0);
            // SingleSkyLight keeps only light 0, whatever the other two entries of bSkyLightUse
            // say.
            if (!g_Settings.SingleSkyLight) {
                if (skyLightOn[1]) RenderSkyDepth(1);
                if (skyLightOn[2]) RenderSkyDepth(2);
            }
            if (skyLightOn[0] && g_Settings.DrawAnimatedShadows) RenderSkyDepth(kDetailedSkySlot);
            MarkPass("light shadow maps");
            // RenderShadowMaps reads its own settings for lights and projectors, so here it
            // depends only on DrawShadows and on SimpleShading being off.
            DepthMgr.RenderShadowMaps();
        }
        MarkPass("water reflection");
        if (m_bNeedWaterReflection && g_Settings.DrawWater && g_Settings.bWaterReflection)
            DepthMgr.RenderWaterReflection();
    }
    MarkPass("occlusion");
    RenderOccluder.RenderOcclusion();
    // RenderShadowMaps above walks Renderer.m_SkinMeshTextures before this call, so casters come
    // from the lists as they stood before filtering. Moving the call up could change which skinned
    // meshes cast shadows.
    FilterDrawLists();
    Trace("ERenderer::PreRenderScene exit");
}

void ERenderer::RenderScene() {
    Trace("ERenderer::RenderScene");
    if (SkippingFrameAfterSave()) return;
    Trace("1");
    EngineObject.PrepareObjectConstants();
    Trace("2");
    RenderSceneFull();
    Trace("3");
    Trace("4");
    Trace("5");
    // Comes after every scene pass, so whatever it changes in the slots first counts at the next
    // RenderShadowMaps.
    DepthMgr.RefreshShadowSlots();
    Trace("exiting ERenderer::RenderScene");
}

void ERenderer::RenderSceneFull() {
    // The off-screen passes leave their own device states behind, so filters, culling, stencil,
    // depth, blending, alpha test and vertex format are all put to known values before the first
    // scene pass.
    RenderStates.SetSamplerFilters(16, false);
    RenderStates.SetCullCCW();
    SetState(D3DRS_STENCILENABLE, FALSE);
    SetDepthStates(TRUE, FALSE);
    SetState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetState(D3DRS_ALPHATESTENABLE, FALSE);
    m_fFrameTime = Engine.fFrameTime;
    SetMeshStreamState();
    SetState(D3DRS_DEPTHBIAS, 0);
    if (g_Settings.PrintPolygonCount) ZeroPolygonStats();

    Trace("RenderSceneBase");
    MarkPass("base passes");
    PaneCrashMgr.Render();
    // The return value decides whether the second base pass has work; when it is false,
    // RenderSceneBaseT is not called at all.
    if (RenderSceneBase()) {
        Trace("RenderSceneBaseT");
        RenderSceneBaseT();
    }
    // The marks are cleared between the base passes and the lighting, so with PrintPolygonCount
    // on, an object counted in both adds its faces twice: a mesh of 200 faces adds 400.
    if (g_Settings.PrintPolygonCount) ZeroPolygonsCounted();
    if (g_Settings.SimpleShading)
        RenderSimplePath();
    else
        RenderLightingPath();

    MarkPass("additive, stain, strobe");
    if (m_bNeedAdditive) {
        RenderStates.SetSamplerFilters(2, false);
        RenderAdditiveAppear();
    }
    if (m_bNeedAdditiveSkin) RenderSkinmeshesAdditive();
    if (m_bNeedStain) RenderMeshesStain();
    if (m_bNeedStainSkin) RenderSkinmeshesStain();
    // UpdateStroboLights sets this flag, unlike the m_bNeed flags beside it, which ClearFrameFlags
    // resets.
    if (m_bStrobo) {
        RenderStrobo();
        RenderStroboSkinmeshes();
    }

    // Blended surfaces come after the opaque ones, so that they mix with colours already in the
    // target. Each pass needs both its frame flag and the setting of its light class.
    MarkPass("translucent");
    if (m_bSkylightTranslucentMeshes && g_Settings.DrawSkylightLitObjects) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesSkylight translucent");
        RenderMeshesSkylight(true);
    }
    if (m_bSkylightTranslucentSkinMeshes && g_Settings.DrawSkylightLitObjects) {
        // Of the four translucent passes only this one starts with depth writes on, so its
        // surfaces can hide shadow-caster translucents that lie behind them and are drawn later.
        SetDepthStates(TRUE, TRUE);
        Trace("RenderSkinmeshesSkylight translucent");
        RenderSkinmeshesSkylight(true);
    }
    if (m_bShadowcasterTranslucentMeshes && g_Settings.DrawShadowcasterLitObjects) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesShadowcaster translucent");
        RenderMeshesShadowcaster(true);
    }
    if (m_bShadowcasterTranslucentSkinMeshes && g_Settings.DrawShadowcasterLitObjects) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderSkinmeshesShadowcaster translucent");
        RenderSkinmeshesShadowcaster(true);
    }

    MarkPass("post-processing targets");
    if (g_Settings.bPostProcess) {
        // Each extra target is drawn between its own Begin and End call. The passes must stay
        // inside their pair, or their output would go to the wrong target.
        if (g_Settings.bDepthOfField) {
            PostProcess.BeginDepthTarget();
            RenderSceneDepth();
            RenderSkinmeshesDepth();
            PostProcess.EndDepthTarget();
        }
        if (g_Settings.AOEnable) {
            PostProcess.BeginAODepthTarget();
            RenderAOSceneDepth();
            RenderSkinmeshesAODepth();
            PostProcess.EndAODepthTarget();
        }
        if (PostProcess.m_bBW) {
            PostProcess.BeginBWTarget();
            SetMeshStreamState();
            RenderSceneBW();
            // Skinned vertices have another layout, so the declaration is switched between the two
            // black-and-white passes and put back to the mesh one afterwards.
            g_pD3DInterface->SetVertexDeclaration(g_pSkinMeshVertexDecl);
            RenderSkinmeshesBW();
            PostProcess.EndBWTarget();
            g_pD3DInterface->SetVertexDeclaration(g_pMeshVertexDecl);
        }
    }
    if (g_Settings.PrintPolygonCount) ZeroPolygonsCounted();
    MarkPass("weapon");
    PathMgr.RenderDebug();
    // Drawn after the depth, ambient occlusion and black-and-white targets are ended, so it is not
    // part of what this method puts into them.
    Bronie.Render();
}

void ERenderer::RenderSimplePath() {
    MarkPass("simple meshes");
    SetDepthStates(TRUE, FALSE);
    Trace("Before RenderSimpleMeshes");
    RenderSimpleMeshes();
    // The simple path does not split by light class: one pass covers the skinned meshes, and
    // either flag is enough to start it.
    if (m_bShadowcasterSkinMeshes || m_bSkylightSkinMeshes) {
        SetDepthStates(TRUE, TRUE);
        Trace("RenderSimpleSkinmeshes");
        MarkPass("simple skinned meshes");
        RenderSimpleSkinmeshes();
    }
    MarkPass("water and lava");
    if (m_bNeedWater) RenderSceneAmbientWaterReflection();
    if (m_bNeedLava) RenderSceneAmbientLava();
}

// Static meshes are lit with depth writes off and skinned ones with writes on. Projectors follow
// once both kinds are lit, then water and lava.
void ERenderer::RenderLightingPath() {
    RenderStates.SetSamplerFilters(2, false);
    if (m_bSkylightMeshes && g_Settings.DrawSkylightLitObjects) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesSkylight");
        MarkPass("sky-light meshes");
        RenderMeshesSkylight(false);
    }
    if (m_bSkylightDisplace) {
        // The displaced surfaces the sky-light pass leaves get no pass of their own.
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesSkylightDisplace");
    }
    RenderStates.SetSamplerFilters(2, false);
    if (m_bShadowcasterMeshes && g_Settings.DrawShadowcasterLitObjects) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesShadowcaster");
        MarkPass("shadow-caster meshes");
        RenderMeshesShadowcaster(false);
    }
    if (m_bShadowcasterDisplace) {
        SetDepthStates(TRUE, FALSE);
        Trace("RenderMeshesShadowcasterDisplace");
        MarkPass("displacement");
        RenderMeshesShadowcasterDisplace();
    }
    RenderStates.SetSamplerFilters(16, true);
    if (m_bShadowcasterSkinMeshes && g_Settings.DrawShadowcasterLitObjects) {
        SetDepthStates(TRUE, TRUE);
        Trace("RenderSkinmeshesShadowcaster");
        MarkPass("shadow-caster skinned meshes");
        RenderSkinmeshesShadowcaster(false);
    }
    RenderStates.SetSamplerFilters(16, true);
    if (m_bSkylightSkinMeshes && g_Settings.DrawSkylightLitObjects) {
        SetDepthStates(TRUE, TRUE);
        // Set again because the shadow-caster skinned pass may just have run, and these opaque
        // meshes must not blend with what is behind them.
        SetState(D3DRS_ALPHABLENDENABLE, FALSE);
        Trace("RenderSkinmeshesSkylight");
        MarkPass("sky-light skinned meshes");
        RenderSkinmeshesSkylight(false);
    }
    MarkPass("projectors");
    if (m_bProjectorMeshes && g_Settings.DrawProjectors) RenderMeshesProjector();
    if (m_bProjectorSkinMeshes && g_Settings.DrawProjectors) RenderSkinmeshesProjector();
    MarkPass("water and lava");
    if (m_bNeedWater && g_Settings.DrawWater) RenderSceneAmbientWaterReflection();
    if (m_bNeedLava) RenderSceneAmbientLava();
}

// These flags gate the passes above, so they must be cleared before the new frame's lists raise
// them, and not between PreRenderScene and RenderScene. m_bStrobo is not among them, as
// UpdateStroboLights sets it afresh.
void ERenderer::ClearFrameFlags() {
    m_bSkylightMeshes = m_bSkylightSkinMeshes = 0;
    m_bShadowcasterMeshes = m_bShadowcasterSkinMeshes = 0;
    m_bProjectorMeshes = m_bProjectorSkinMeshes = 0;
    m_bDetailedSkyShadowMeshes = m_bDetailedSkyShadowSkinMeshes = 0;
    m_bSkylightDisplace = m_bSkylightTranslucentMeshes = m_bSkylightTranslucentSkinMeshes = 0;
    m_bShadowcasterDisplace = m_bShadowcasterTranslucentMeshes = m_bShadowcasterTranslucentSkinMeshes = 0;
    m_bNeedWater = m_bNeedLava = m_bNeedAdditive = m_bNeedAdditiveSkin = 0;
    m_bNeedStain = m_bNeedStainSkin = m_bNeedWaterReflection = 0;
}

// --- Strobe lights ---

// The slot with the least time left; a slot must be below 1 second to be chosen over
// slot 0, and ties keep the lower slot.
void ERenderer::AddStroboLight(const D3DXVECTOR3* position) {
    // With times 0.4, 0.0 and 0.0 in the first three slots, slot 1 is taken. If every slot has 1
    // second or more left, the search finds nothing and slot 0 is overwritten.
    int chosen = 0;
    float least = 1.0f;
    for (int i = 0; i < kStroboSlots; ++i)
        if (m_fStroboTime[i] < least) {
            least = m_fStroboTime[i];
            chosen = i;
        }
    m_vStroboPos[chosen] = *position;
    m_fStroboTime[chosen] = kStroboTime;
}

void ERenderer::UpdateStroboLights() {
    m_bStrobo = 0;
    for (int i = 0; i < kStroboSlots; ++i) {
        m_fStroboTime[i] -= m_fFrameTime;
        // A slot with 0.010 left and a frame of 0.016 falls to -0.006, is set back to 0 and has
        // its light moved far below the world. An idle slot goes through the same step each frame,
        // so its time never drifts below 0.
        if (m_fStroboTime[i] < 0.0f) {
            m_fStroboTime[i] = 0.0f;
            m_vStroboPos[i].y = kExpiredStroboHeight;
        }
        // Every slot ends at 0 or more, so the strobe passes run every frame; a slot
        // whose time is 0 lights nothing.
        if (m_fStroboTime[i] >= 0.0f) m_bStrobo = 1;
    }
}
