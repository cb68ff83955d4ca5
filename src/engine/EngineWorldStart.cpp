// World start: leaving the current world, loading the next and entering it; the
// input hooks and the engine's hot keys.
#include <cstdio>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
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
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "mesh/MeshMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "render/AutoMap.h"
#include "render/DepthMgr.h"
#include "render/EffectMgr.h"
#include "render/LaserMgr.h"
#include "render/LensFlare.h"
#include "render/PaneCrashMgr.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "render/RenderOccluder.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"

namespace {

constexpr DWORD NOT_IMPORTANT_FLAG = 0x40;
constexpr DWORD HIDDEN_FLAGS = 128;
constexpr float GAMMA_KEY_SPEED = 0.5f;

enum : int {
    CMD_CONSOLE = 10,
    CMD_STOP_CUTSCENE = 11,
    CMD_SCREENSHOT = 13,
    CMD_GAMMA_UP = 64,
    CMD_GAMMA_DOWN = 65,
};

void ReportFailedWorld(const char* name) {
    char line[400];
    std::snprintf(line, sizeof line, "ERROR in Engine.cpp: world %s failed to load", name);
    Console.Print(line); // "ERROR in " lines also reach !error.txt
}

} // namespace

// Only records the request: the name is copied into the engine's own buffer and the pending flag
// raised. The change of world itself is the work of ProcessStartWorld.
void EEngine::StartWorld(const char* worldFile) {
    CopyStr(m_WorldToStart, sizeof m_WorldToStart, worldFile);
    bLevelStarted = 0;
    bStartWorldPending = 1;
}

// Leaves the current world, then loads and enters the named one. The pending flag is raised here
// too, so a direct call counts as a start in progress, and both exits clear it. On failure the old
// world is already gone and is not brought back: the result is false, with bWorldLoaded 0 and no
// current name.
bool EEngine::ProcessStartWorld(const char* worldFile) {
    if (g_Settings.Debug) Console.Print2("StartWorld ", worldFile);
    bLevelStarted = 0;
    bStartWorldPending = 1;
    Console.ExecuteLine("EnableAntialiasing 0");
    char name[sizeof m_WorldToStart];
    // Copied before m_WorldToStart is cleared, because worldFile may point into that very buffer.
    // A null name, or one beginning with '*', becomes empty, which means leaving the world without
    // loading another.
    CopyStr(name, sizeof name, worldFile && worldFile[0] != '*' ? worldFile : "");
    m_WorldToStart[0] = '\0';

    if (bWorldLoaded) OnExitWorld();
    bWorldLoaded = 0;
    MeshMgr.DeleteUnused();
    Renderer.DeleteAllTextures();
    MainGame.PlayMusic(nullptr);
    SoundMgr.FreeSoundCache();

    CopyStr(szCurrentWorld, sizeof szCurrentWorld, name);
    szLevelTitle[0] = '\0';
    bFirstUpdateDone = 0;
    MainGame.PreLoadWorld();
    Console.StartLoadingBlock(name);
    // An empty name skips the load but is no failure; the rest of the start still runs.
    if (name[0] && !WorldMgr.LoadWorld(name)) {
        ReportFailedWorld(name);
        Console.EndLoadingBlock();
        szCurrentWorld[0] = '\0';
        bStartWorldPending = 0;
        Console.Trace("returning false");
        return false;
    }
    MeshMgr.AfterLoadWorld();
    bWorldLoaded = 1;
    g_Settings.bGameInProgress = true;
    bLevelStarted = 0;
    OnEnterWorld();
    Console.ReapplyVariables();
    // After a start with an empty name the entry steps have run, yet no world counts as loaded.
    if (!szCurrentWorld[0]) bWorldLoaded = 0;
    bStartWorldPending = 0;
    return true;
}

void EEngine::OnExitWorld() {
    PostProcess.Release();
    PostProcess.Destroy();
    Radio.StopAll();
    PaneCrashMgr.Clear();
    PlantMgr.OnExitWorld();
    RenderOccluder.ReleaseTarget();
    LensFlare.OnExitWorld();
    Debug.OnExitWorld();
    UnacquireInput();
    Environment.OnExitWorld();
    // Must come before the objects are deleted: it gives the hidden view object its flags back
    // through a kept handle, then drops both handles. Later, that handle would name a deleted
    // record.
    ForceCameraToLook(nullptr, nullptr);
    bScriptedCamera = 0;
    MainGame.OnExitWorld();
    if (g_pD3DInterface) g_pD3DInterface->LightEnable(0, FALSE);
    // With true, objects that do not belong to the world file go as well.
    DeleteWorldObjects(true);
    SpriteMgr.ReleaseAll();
    Console.ReleaseDeviceObjects();
    BezierMgr.Clear();
    VisBlockers.Clear();
    EffectMgr.OnExitWorld();
    EngineObject.OnExitWorld();
    LaserMgr.Release();
    if (Console.m_bVisible) Console.Close();
    Renderer.OnExitWorld();
    SoundMgr.DeleteAll();
    SoundMgr.FreeSoundCache();
    AutoMap.ReleaseResources();
    DepthMgr.OnExitWorld();
    RigidBodySimulation.Release();
    Camera.OnExitWorld();
}

void EEngine::OnEnterWorld() {
    bFirstUpdateDone = 0;
    Camera.OnEnterWorld();
    Console.Trace("RigidBodySimulation.Init();");
    RigidBodySimulation.Init();
    ResolvePendingLinks();
    DepthMgr.CreateDeviceObjects();
    AutoMap.CreateResources();
    RenderOccluder.CreateTarget();
    Renderer.OnEnterWorld();
    EngineObject.OnEnterWorld();
    Console.Trace("SpriteMgr.Init();");
    SpriteMgr.Init();
    PlantMgr.OnEnterWorld();
    Console.CreateDeviceObjects();
    Radio.Load();
    // Level time and the frame count start again from zero with each world entered.
    fLevelTime = 0.0f;
    dwFrameCounter = 0;
    LaserMgr.Init();
    EffectMgr.OnEnterWorld();
    Environment.OnEnterWorld();
    MainGame.OnEnterWorld();
    AcquireInput();
    Debug.GetFreeVideoMemory();
    LensFlare.Load();
    PaneCrashMgr.Clear();
    PostProcess.Create();
    // The records are deleted, not hidden, so turning the setting on later in this world has
    // nothing left to show.
    if (!g_Settings.DrawNotImportant) DeleteNotImportantObjects();
}

// Deletes in three passes: meshes, then the slots from the lights up to the sprites, then whatever
// remains. With all false, the first and last passes spare records without bWorldObject, while the
// middle pass empties its slots either way.
void EEngine::DeleteWorldObjects(bool all) {
    // When everything goes, links go first: a child must not be woken to fall (and be
    // given a body, or be reported to have none) just before it is deleted itself.
    if (all)
        for (EObjectRecord& r : m_Objects) {
            r.bLinked = 0;
            r.hLinkParent = nullptr;
        }
    Console.Trace("DeleteWorldObjects 1");
    for (int slot = MESH_SLOTS_BEGIN; slot < SKINMESH_SLOTS_BEGIN; ++slot) {
        EObjectRecord& r = m_Objects[slot];
        if (r.bUsed && r.dwType == OT_MESH && (all || r.bWorldObject)) DeleteObject(&r);
    }
    Console.Trace("DeleteWorldObjects 2");
    for (int slot = LIGHT_SLOTS_BEGIN; slot < SPRITE_SLOTS_BEGIN; ++slot) {
        if (m_Objects[slot].bUsed) DeleteObject(&m_Objects[slot]);
    }
    Console.Trace("DeleteWorldObjects 3");
    for (EObjectRecord& r : m_Objects) {
        if (r.bUsed && (all || r.bWorldObject)) DeleteObject(&r);
    }
    Console.Trace("DeleteWorldObjects exit");
}

void EEngine::DeleteNotImportantObjects() {
    for (EObjectRecord& r : m_Objects) {
        if (r.bUsed && (r.dwFlags & NOT_IMPORTANT_FLAG)) DeleteObject(&r);
    }
}

// Deletes what lies wholly outside the radius around the camera, and blocked objects at any
// distance.
void EEngine::WipeOut(float radius) {
    D3DXVECTOR3 eye;
    Camera.GetPosition(&eye);
    for (EObjectRecord& r : m_Objects) {
        if (!r.bUsed) continue;
        D3DXVECTOR3 offset = r.vPos - eye;
        // The range counts as the object's extent. With radius 70 and range 30, an object 100 away
        // gives 70 and is deleted; at 99 it gives 69 and stays.
        bool far = D3DXVec3Length(&offset) - r.fRange >= radius;
        if (far || r.bBlocked) DeleteObject(&r);
    }
    Console.PrintFloat("WipeOut complete for ", radius);
}

void EEngine::StopCutscene() {
    Console.Print("*** Stop cutscene!");
    // Only a request; nothing is stopped within this call.
    bStopCutsceneRequest = 1;
}

void EEngine::ForceCameraToLook(HOBJECT from, HOBJECT at) {
    if (g_Settings.Debug > 2) {
        Console.Print("EEngine::ForceCameraToLook");
        if (from) Console.Print("Jest from");
        if (at) Console.Print("Jest at");
    }
    // Through SetObjectFlags, so that bShown and the segment queries follow the flags.
    if (hForceLookFrom) SetObjectFlags(hForceLookFrom, dwForceLookFromSavedFlags, 0xFFFFFFFF);
    hForceLookFrom = from;
    hForceLookAt = at;
    // A null from ends the scripted view; the object hidden for the previous view has its flags
    // back by now.
    if (!from) {
        Panel.ResetEffects();
        return;
    }
    // Saved only after the previous object was restored. If the same object is passed twice, its
    // flags are already back from 128 to, say, 0x10, so the hidden value is not kept as its own.
    dwForceLookFromSavedFlags = from->dwFlags;
    // The mask covers all bits, so the whole flag word is replaced by 128, not merely extended by
    // it.
    SetObjectFlags(from, HIDDEN_FLAGS, 0xFFFFFFFF);
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SetupCamera();
    Camera.SetPosition(&from->vPos);
    Bronie.PlayIdleAnim();
}

void EEngine::AcquireInput() {
    // The flag makes repeated calls harmless: the keyboard is created once until UnacquireInput
    // releases it.
    if (bInputAcquired) return;
    CmdMgr.CreateKeyboard(hWnd);
    bInputAcquired = 1;
}

void EEngine::UnacquireInput() {
    if (!bInputAcquired) return;
    CmdMgr.ReleaseKeyboard();
    bInputAcquired = 0;
}

void EEngine::OnKeyDown(WPARAM key) {
    // An open console takes the key first, then the menu, and the game gets it only when both are
    // closed. OnKeyUp keeps the same order.
    if (Console.m_bVisible)
        Console.OnKey(unsigned(key));
    else if (!Menu.m_bOn)
        MainGame.OnKeyDown(key);
    else
        Menu.OnKeyDown(key);
}

void EEngine::OnKeyUp(WPARAM key) {
    if (Console.m_bVisible)
        Console.OnKeyUp();
    else if (!Menu.m_bOn)
        MainGame.OnKeyUp(key);
    else
        Menu.OnKeyUp(key);
}

// A latched command acts once per press: true on the frame the key goes down.
static bool Pressed(int command, BYTE* latch) {
    bool down = CmdMgr.IsCommandActive(command);
    // Compared with the latch before the latch is updated. Over four frames of down, down, up,
    // down the results are true, false, false, true.
    bool pressed = down && !*latch;
    *latch = down ? 1 : 0;
    return pressed;
}

void EEngine::HandleInput() {
    // Without an acquired keyboard the latches also keep their last state.
    if (!CmdMgr.m_bAcquired) return;
    if (Pressed(CMD_SCREENSHOT, &bScreenshotKeyDown)) bScreenshotRequest = 1;
    if (Pressed(CMD_CONSOLE, &bConsoleKeyDown)) Console.Open();
    if (!Menu.m_bOn) HandleGammaKeys();
    // Not latched, so a key already held takes effect as soon as the running time passes 5.0.
    if (CutScene.IsRunning() && CutScene.RunningTime() > 5.0 && CmdMgr.IsCommandActive(CMD_STOP_CUTSCENE))
        StopCutscene();
}

// Changes gamma at a steady rate while a key is held: at a frame time of 0.02 the step is 0.5 *
// 0.02 = 0.01. With both keys down, up wins.
void EEngine::HandleGammaKeys() {
    float step = 0.0f;
    if (CmdMgr.IsCommandActive(CMD_GAMMA_UP))
        step = GAMMA_KEY_SPEED * fFrameTime;
    else if (CmdMgr.IsCommandActive(CMD_GAMMA_DOWN))
        step = -GAMMA_KEY_SPEED * fFrameTime;
    // Leaves early so that the configuration is written only on frames that change gamma.
    if (step == 0.0f) return;
    float gamma = 0.0f;
    Camera.GetGamma(&gamma);
    Camera.SetGamma(gamma + step);
    CmdMgr.SaveCfg();
}
