// The engine's frame clock, frame update and render, world start and input hooks.
#include <algorithm>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "audio/Radio.h"
#include "audio/SoundMgr.h"
#include "engine/BezierMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "engine/WorldMgr.h"
#include "game/CutScene.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "mesh/MeshMgr.h"
#include "mesh/MeshSocketsMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/timer.h"
#include "player/FX.h"
#include "render/AutoMap.h"
#include "render/DepthMgr.h"
#include "render/EffectMgr.h"
#include "render/LaserMgr.h"
#include "render/LensFlare.h"
#include "render/Opady.h"
#include "render/PaneCrashMgr.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "render/RenderOccluder.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"

namespace {

// Caps a single step: after a 3 s stall the world advances by 0.5 s instead of 3 s.
constexpr float MAX_FRAME_TIME = 0.5f;
constexpr float CUTSCENE_SKIP_SPEED = 100.0f;
constexpr float FPS_AVERAGE_TIME = 0.05f;
constexpr float FAR_PLANE = 10240.0f;
bool DeviceReady() {
    return g_pD3DInterface != nullptr;
}

} // namespace

// The cap is applied first, then the skip factor, and GlobalTimeSpeed last, after the frame-rate
// sum has taken its share. A 0.016 s frame during a skip becomes 1.6 s, and with GlobalTimeSpeed
// 0.5 the subsystems read 0.8 s.
bool EEngine::UpdateFrameTime() {
    double now = DXUtil_Timer(TIMER_GETABSOLUTETIME);
    double elapsed = now - fLastTime;
    // fLastTime is left alone here, so the short interval is not lost: it counts toward the next
    // call that passes.
    if (elapsed < 0.001) return false;
    fFrameTime = float(std::min(elapsed, double(MAX_FRAME_TIME)));
    if (bStopCutsceneRequest) fFrameTime *= CUTSCENE_SKIP_SPEED;
    fLastTime = now;
    fFpsTime += fFrameTime;
    fFrameTime *= g_Settings.GlobalTimeSpeed;
    ++dwFpsFrames;
    // With frames of 0.016 s the sum passes 0.05 on the fourth one, giving 4 / 0.064 = 62.5 frames
    // per second.
    if (fFpsTime > FPS_AVERAGE_TIME) {
        fFps = float(dwFpsFrames) / fFpsTime;
        fFpsTime = 0.0f;
        dwFpsFrames = 0;
    }
    if (bFirstUpdateDone) fLevelTime += fFrameTime;
    return true;
}

void EEngine::Init(HWND window) {
    bInitialized = 1;
    Camera.SetFarZ(FAR_PLANE);
    hWnd = window;
    DXUtil_Timer(TIMER_RESET);
    DXUtil_Timer(TIMER_START);
    // Brings the frame clock up to the present; the resulting frame time is then zeroed so that
    // time spent before Init moves nothing.
    UpdateFrameTime();
    fFrameTime = 0.0f;
    Console.Trace("Renderer.Init();");
    Renderer.Init();
    Console.Trace("MeshMgr.Init();");
    MeshMgr.Init();
    Console.Trace("SkinMeshMgr.Init();");
    SkinMeshMgr.Init();
    Console.Trace("MeshSocketsMgr.Init();");
    MeshSocketsMgr.Init();
    Console.Trace("EffectMgr.Init();");
    EffectMgr.Init();
    Console.Trace("SoundMgr.Init();");
    SoundMgr.Init(hWnd);
    Console.Trace("Mouse.Init();");
    Mouse.Init(hWnd);
}

void EEngine::LoseFocus() {
    MeshMgr.LoseFocus();
}

void EEngine::GainFocus() {
    MeshMgr.GainFocus();
}

bool EEngine::Update() {
    if (!DeviceReady() || !bInitialized) return false;
    ++dwFrameCounter;
    // Tried again each frame until the keyboard is acquired, but not while the console or the menu
    // is open.
    if (!CmdMgr.m_bAcquired && !Console.m_bVisible && !Menu.m_bOn) AcquireInput();
    Renderer.ClearFrameFlags();
    // The request ends together with the cut-scene. UpdateFrameTime reads the same flag, so
    // clearing it also returns the clock to normal speed.
    if (!CutScene.IsRunning() && bStopCutsceneRequest) {
        SoundMgr.StopNonLooping();
        bStopCutsceneRequest = 0;
    }
    Console.Trace("*** Engine::Update()");
    // UpdateFrameTime adds to fLevelTime only once this flag is set, so the world's first frame
    // counts as time 0.
    if (!bFirstUpdateDone) {
        bFirstUpdateDone = 1;
        fLevelTime = 0.0f;
    }
    // The camera goes first because EngineObject.Update compares it with the stored view and would
    // otherwise work with last frame's position.
    MainGame.UpdateCamera();
    Environment.Update();
    HandleInput();
    EngineObject.Update();
    Renderer.Update();
    PostProcess.Update();
    Console.Update();
    Console.Trace("Before UpdatePanes");
    PaneCrashMgr.UpdatePanes();
    RenderOccluder.Update();
    Radio.Update();
    PlantMgr.Update();
    DeleteRequestedObjects();
    LaserMgr.Update();
    DepthMgr.Update();
    AutoMap.Update();
    Console.SetVariable("TotalObjects", float(TotalObjects), 0);
    Console.Trace("*** exiting  Engine::Update()");
    return true;
}

// Carries out deletions that were only requested through bDeleteRequest. Update calls this after
// EngineObject.Update has finished walking the slots. The end mark is read again on each pass, so
// it may change while records are deleted.
void EEngine::DeleteRequestedObjects() {
    for (DWORD slot = 0; slot < m_dwLightSlotsEnd; ++slot) {
        EObjectRecord& record = m_Objects[slot];
        if (!record.bUsed || !record.bDeleteRequest) continue;
        record.bDeleteRequest = 0;
        DeleteObject(&record);
    }
}

// Later sources override earlier ones: the forced view, then bMoveTo, then bLookFrom, all acting
// on the same camera. Both camera modes clear bCinematicView, and a running cut-scene sets it
// again whatever came before. The view matrix and the listener follow last so that they use the
// final placement.
void EEngine::Prerender() {
    bScriptedCamera = 0;
    bCinematicView = 0;
    if (hForceLookFrom && hForceLookAt) {
        Camera.SetPosition(&hForceLookFrom->vPos);
        D3DXVECTOR3 direction = hForceLookAt->vPos - hForceLookFrom->vPos;
        ERotation view;
        view.SetFromDirection(&direction);
        Camera.SetTransform(&view);
        bScriptedCamera = bCinematicView = 1;
    }
    if (Camera.bMoveTo) {
        Camera.UpdateMoveToObject();
        bScriptedCamera = 1;
        bCinematicView = 0;
    }
    if (Camera.bLookFrom) {
        Camera.UpdateLookFromObject();
        bScriptedCamera = 1;
        bCinematicView = 0;
    }
    if (CutScene.IsRunning()) bCinematicView = 1;
    Camera.BuildViewMatrix();
    Camera.UpdateListener();
    Dialogue.UpdateSoundsAndListeners();
}

void EEngine::Render() {
    if (!bInitialized || !DeviceReady()) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    // Direct3D 9 keeps render states until they are changed, so the passes below start from a
    // known set each frame.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_FILLMODE, g_Settings.WireFrame ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    // The simple lighting path draws straight to the back buffer: no post-processing.
    const bool postProcess = g_Settings.bPostProcess && !g_Settings.SimpleShading;
    // The choice is held in a local, so BeginScene here and EndScene below are either both called
    // or both skipped.
    if (postProcess) PostProcess.BeginScene();
    Console.Trace("Environment.Render();");
    MarkPass("sky");
    Environment.Render();
    Console.Trace("Renderer.RenderScene();");
    Renderer.RenderScene();
    // Depth bias and shaders also stay bound after RenderScene. Null shaders put the device back
    // on the fixed-function pipeline until a later pass binds its own.
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    MarkPass("grass, effects, sprites, lasers, rain");
    PlantMgr.Render();
    FX.Render();
    Console.Trace("SpriteMgr.Render()");
    SpriteMgr.Render();
    LaserMgr.Render();
    Opady.Render();
    MarkPass("post-processing chain");
    if (postProcess) {
        // The scene is closed and processed before RenderOccluder.Render, so whatever is drawn
        // from there on is not part of the processed image.
        PostProcess.EndScene();
        PostProcess.Render();
    }
    MarkPass("HUD, console and present");
    RenderOccluder.Render();
    Console.Trace("Exiting EEngine::Render");
}
