/*
 * Drives the game from start-up to shutdown: it enters and leaves worlds, runs the logic of a
 * frame and draws the overlays. Entering a world zeroes the level frame counter, and
 * SprawdzLicznik then raises it and fires the one-off start steps at fixed frames. Update offers
 * the frame to the menu, a puzzle, the continue prompt, the end of the game and the Bezier camera,
 * in that order. The first one active takes it, and ordinary play runs only when none is. Update
 * and Render do nothing before Init or after Release.
 */
#include "game/MainGame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "characters/SecurityRespawner.h"
#include "engine/BezierCamera.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/GameAI.h"
#include "engine/MeshPhysicsParams.h"
#include "game/CutScene.h"
#include "game/Dialogue.h"
#include "game/HeroShouts.h"
#include "game/Menu.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/Strzelanie.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Opady.h"
#include "render/PostProcess.h"
#include "render/WeaponAim.h"

CMainGame MainGame;

namespace {

// Level frames at which the first steps of a world run.
enum : DWORD {
    FRAME_READ_PATHS = 60,
    FRAME_DELETE_SELF_DELETE = 100,
    FRAME_HERO_AND_AI_AFTER = 150,
    FRAME_LEVEL_RUNNING = 151,
    FRAME_LEVEL_START_ACTIONS = 199,
    FRAME_LOADING_END = 200,
    FRAME_TITLE_MENU = 201,
};

// Steps of the loading screen that the controller draws.
enum : int {
    LOADING_STEP_FRAME = 0,
    LOADING_STEP_ENTER_WORLD = 7,
    LOADING_STEP_SAVE_MGR = 8,
    LOADING_STEP_LEVEL_RUNNING = 9,
};

// Far below any world, until a camera places the listener.
const D3DXVECTOR3 kListenerBeforeWorld(0.0f, -100000000.0f, 0.0f);
constexpr float DEFAULT_COC_SIZE = 6.0f;
constexpr D3DCOLOR FPS_COLOR = 0xFFFFFF00;

void Trace(const char* text) {
    Console.Trace(text);
}

// Every file of the folder that matches the pattern, as a sound.
void PreloadSoundFolder(const char* folder, const char* pattern) {
    // The pattern must list the same folder, because the bare entry names are joined to it again
    // below.
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern)) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        const std::string path = std::string(folder) + "\\" + entry.name;
        Engine.PreloadResource(path.c_str(), PRELOAD_SOUND);
    }
}

bool IsPathGenerator(HOBJECT h) {
    if (!h->bUsed || h->dwType != OT_MESH) return false;
    PathGenerationParams params;
    EEngine::GetPathGenerationParams(h, &params);
    return params.bEnabled != 0;
}

// Turns each enabled generator mesh into a path and saves the result, so that CzytajSciezkiPostaci
// can load a path file instead of building again.
void BuildPathsFromGenerators() {
    for (int slot = MESH_SLOTS_BEGIN; slot < SKINMESH_SLOTS_BEGIN; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (!IsPathGenerator(h)) continue;
        PathGenerationParams params;
        EEngine::GetPathGenerationParams(h, &params);
        // The path has to be made before the object is deleted, since it is given the object's
        // handle and a pointer to its position.
        PathMgr.CreatePathFor(&h->vPos, &params, h);
        Engine.DeleteObject(h);
    }
    PathMgr.SavePaths();
}

void DeleteGeneratorMeshes() {
    for (int slot = MESH_SLOTS_BEGIN; slot < SKINMESH_SLOTS_BEGIN; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        // Goes by the file name, ignoring case, and not by the parameters. This also catches
        // generators that are disabled, and those left standing when the paths came from a file.
        if (h->bUsed && h->dwType == OT_MESH && StrStrI(h->szFileName, "generator_sciezek"))
            Engine.DeleteObject(h);
    }
}

} // namespace

// --- Start-up and shutdown ---

void CMainGame::Init() {
    Trace("CMainGame::Init()");
    Trace("CMainGame::Init() CmdMgr.SetDefaultConfig");
    CmdMgr.SetDefaultConfig();
    Trace("CMainGame::Init() CmdMgr.LoadCfg");
    CmdMgr.LoadCfg();
    m_bInitialised = 1;
    dwLevelFrameCounter = 0;
    Trace("Panel Init OK");
    GameAI.Init();
    Trace("gameai init OK");
    PostacMgr.LoadDescriptions();
    Trace("character descriptions read");
    SoundMgr.SetListenerPosition(&kListenerBeforeWorld);
    Engine.bLevelStarted = 0;
    CutScene.Init();
    Objective.Clear();
    Trace("Camera and listener set up, calling StartWorld");
    // With StartMenu set no world is started here. The level frame counter runs all the same, and
    // frame 201 opens the title menu if no world is loaded by then.
    if (!g_Settings.StartMenu) Engine.StartWorld(g_Settings.szStartWorld);
    Trace("After StartWorld");
    Trace("exiting CMainGame::Init");
}

void CMainGame::Release() {
    // Cleared first, so that Update and Render return at once from here on.
    m_bInitialised = 0;
    Objective.Reset();
    CutScene.Release();
    PostacMgr.FreeDescriptions();
    Engine.bLevelStarted = 0;
}

void CMainGame::OnKeyDown(WPARAM key) {
    CmdMgr.OnKeyDown(key);
}

void CMainGame::OnKeyUp(WPARAM key) {
    CmdMgr.OnKeyUp(key);
}

// --- World entry and exit ---

void CMainGame::PreLoadWorld() {
    GameAI.SelectLevelScript();
}

void CMainGame::OnEnterWorld() {
    // A value left over from the previous world would set off the captured ending as soon as
    // UpdateGame reads it. OnExitWorld clears it for the same reason.
    GameAI.UnsetZmienna("Ziz_captured", nullptr);
    EnterWorldManagers();
    // Restarts the schedule of SprawdzLicznik, so the start steps run again for this world.
    dwLevelFrameCounter = 0;
    SaveMgr.dwFramesSinceLoad = 0;
    EnterWorldInterface();
    m_bEndGame = 0;
}

void CMainGame::EnterWorldManagers() {
    Trace("Before SecurityRespawner.OnEnterWorld");
    SecurityRespawner.OnEnterWorld();
    Trace("Before Dialogue.OnEnterWorld");
    Dialogue.OnEnterWorld();
    Trace("Before MiniGame.OnEnterWorld");
    MiniGame.OnEnterWorld();
    Trace("Before OBE.OnEnterWorld");
    OBE.OnEnterWorld();
    Trace("Before FX.OnEnterWorld");
    FX.OnEnterWorld();
    Trace("Before GameAI.OnEnterWorld");
    GameAI.OnEnterWorld();
    Trace("Before ItemMgr.OnEnterWorld");
    ItemMgr.OnEnterWorld();
    Trace("Before PostacMgr.OnEnterWorld");
    PostacMgr.OnEnterWorld();
    Trace("Before PathMgr.OnEnterWorld");
    PathMgr.OnEnterWorld();
    Trace("Before Bronie.OnEnterWorld");
    Bronie.OnEnterWorld();
    Trace("Before Player.OnEnterWorld");
    Player.OnEnterWorld();
}

void CMainGame::EnterWorldInterface() {
    Trace("Before Panel.OnEnterWorld");
    Panel.OnEnterWorld();
    Trace("Before Menu.OnEnterWorld");
    Menu.OnEnterWorld();
    Trace("Before Objective.OnEnterWorld");
    Objective.OnEnterWorld();
    Trace("Before WeaponAim.OnEnterWorld");
    WeaponAim.OnEnterWorld();
    Console.RenderLoadingScreen(LOADING_STEP_ENTER_WORLD);
    Trace("Before SaveMgr.OnEnterWorld");
    SaveMgr.OnEnterWorld();
    Console.RenderLoadingScreen(LOADING_STEP_SAVE_MGR);
    CacheFiles();
    Trace("Before HeroShouts.OnEnterWorld");
    HeroShouts.OnEnterWorld();
    Trace("Before CutScene.OnEnterWorld");
    CutScene.OnEnterWorld();
    Trace("Before Strzelanie.OnEnterWorld");
    Strzelanie.OnEnterWorld();
}

void CMainGame::OnExitWorld() {
    GameAI.UnsetZmienna("Ziz_captured", nullptr);
    ExitWorldInterface();
    ExitWorldManagers();
    SaveMgr.bJustLoaded = 0;
    // Cleared before the picture is released, so that Render no longer takes the end-of-game
    // branch.
    m_bEndGame = 0;
    Dialogue.OnExitWorld();
    m_EndGamePicture.Release();
}

void CMainGame::ExitWorldInterface() {
    SaveMgr.OnExitWorld();
    Strzelanie.OnExitWorld();
    if (BezierCamera.bActive) BezierCamera.Stop();
    WeaponAim.OnExitWorld();
    Objective.OnExitWorld();
    MiniGame.OnExitWorld();
    CutScene.Stop();
    HeroShouts.OnExitWorld();
}

void CMainGame::ExitWorldManagers() {
    PathMgr.OnExitWorld();
    GameAI.OnExitWorld();
    PlayMusic(nullptr);
    Menu.OnExitWorld();
    PostacMgr.OnExitWorld();
    PathMgr.Clear();
    dwLevelFrameCounter = 0;
    Opady.OnExitWorld();
    Player.OnExitWorld();
    Bronie.OnExitWorld();
    ItemMgr.OnExitWorld();
    Panel.OnExitWorld();
    FX.OnExitWorld();
    OBE.OnExitWorld();
    SecurityRespawner.OnExitWorld();
}

// Pre-loaded as the world is entered, so that their first use does not stall a frame.
void CMainGame::CacheFiles() {
    PreloadSoundFolder("sounds\\weapons", "sounds\\weapons\\*.wav");
    PreloadSoundFolder("sounds\\weapons\\reload", "sounds\\weapons\\reload\\*.wav");
    Engine.PreloadResource("sounds\\hero\\SERDUCHO.wav", PRELOAD_SOUND);
    Engine.PreloadResource("prefabs\\special\\rigidbody_box.x", PRELOAD_MESH);
    Engine.PreloadResource("prefabs\\special\\rigidbody_sphere.x", PRELOAD_MESH);
    Engine.PreloadResource("prefabs\\special\\rigidbody_cylinder.x", PRELOAD_MESH);
}

// --- The frame ---

void CMainGame::Update() {
    // Without focus nothing advances, not even the level frame counter, so a level that is still
    // starting up waits as well.
    if (!FocusMgr.m_bOnFocus || !m_bInitialised) return;
    Trace("CMainGame::Update");
    // Tested ahead of the modes below, so that quitting also works from the menu or a puzzle.
    if (GameAI.GetZmienna("quit")) {
        Engine.Quit();
        return;
    }
    // God mode exists only for the first hero.
    if (g_PlayerState.m_bHero == 0 && g_Settings.God) {
        g_Settings.God = false;
        g_Settings.DebugPerformance = false;
    }
    m_dLastFrameTime = Engine.fFrameTime;
    ++SaveMgr.dwFramesSinceLoad;
    ++dwMouseSettleCounter;
    // Must follow the increment above: the frame in which a cinematic view ends then leaves the
    // settle counter at 0 and not at 1.
    TrackCinematicState();

    if (Menu.m_bOn) {
        Trace("Przed Menu.Update()");
        Menu.Update();
        return;
    }
    Trace("Przed MiniGame");
    if (MiniGame.m_bActive) {
        UpdateMiniGameFrame();
        return;
    }
    Trace("Przed SprawdzLicznik");
    // The counter stands still while the menu or a puzzle holds the frame. The continue prompt,
    // the end of the game and the Bezier camera are tested after it, so the start steps still fall
    // due under them.
    SprawdzLicznik();
    Trace("po SprawdzLicznik");
    if (SaveMgr.bContinuePrompt) {
        SaveMgr.WaitForContinueKey();
        return;
    }
    if (m_bEndGame) {
        UpdateEndGame();
        return;
    }
    if (BezierCamera.bActive) {
        UpdateBezierCameraFrame();
        return;
    }
    UpdateGame();
    UpdateAlways();
    Trace("exiting CMainGame::Update");
}

// The mouse settles for a few frames after a scripted view or the letterbox ends.
void CMainGame::TrackCinematicState() {
    const BYTE cinematic = (Engine.bScriptedCamera || Panel.WideScreen || Panel.bPanoramicScreen) ? 1 : 0;
    // Only the change from cinematic to normal resets the counter. The old state is therefore
    // compared before it is overwritten below; a view that merely stays normal leaves the counter
    // growing.
    if (!cinematic && m_bPrevCinematic) dwMouseSettleCounter = 0;
    m_bPrevCinematic = cinematic;
}

// A puzzle has the frame to itself; the camera still follows it.
void CMainGame::UpdateMiniGameFrame() {
    // Player.Update is not reached during a puzzle, so a running countdown has to be advanced
    // here. SoundMgr is updated below for the same reason, as UpdateAlways is skipped too.
    if (Player.m_bCountdown) Player.UpdateCountdown();
    MiniGame.Update();
    SoundMgr.Update();
    Camera.Update();
}

// Neither UpdateGame nor UpdateAlways runs during the flight, so their updates of the AI,
// dialogues, panel, physics and level time are left out. Characters and effects keep moving
// because they are updated here.
void CMainGame::UpdateBezierCameraFrame() {
    if (Stick.m_bOn) Stick.ReadGunSocket();
    PostacMgr.Update();
    FX.Update();
    BezierCamera.Update();
}

void CMainGame::UpdateGame() {
    // Set again in every ordinary frame, which would overwrite a size chosen for a scripted view;
    // hence the exception.
    if (!Engine.bScriptedCamera) PostProcess.SetCoCSize(DEFAULT_COC_SIZE);
    Trace("po PostProcess.SetCoCSize");
    if (CutScene.IsRunning()) CutScene.Update();
    // Stands after the cut-scene, which can therefore play while no game is in progress.
    // Everything below, the level time included, needs a game.
    if (!g_Settings.bGameInProgress) return;
    if (GameAI.GetZmienna("Ziz_captured")) SetZizCaptured(GAME_OVER_ZIZ_CAPTURED);
    Camera.Update();
    // The hero and the AI blocks first move on frame 151.
    if (dwLevelFrameCounter > FRAME_HERO_AND_AI_AFTER) {
        Trace("Before Player.Update");
        Player.Update();
        Trace("Before Gameai.Update");
        GameAI.Update();
    }
    UpdateGameManagers();
    // Grows only in frames of ordinary play: time spent in the menu, a puzzle, the continue prompt
    // or a Bezier flight is not counted.
    g_PlayerState.m_fLevelTime += Engine.fFrameTime;
}

void CMainGame::UpdateGameManagers() {
    Trace("Before Strzelanie.Update");
    Strzelanie.Update();
    Trace("Before postacmgr.Update");
    PostacMgr.Update();
    Trace("Before ItemMgr.Update");
    ItemMgr.Update();
    Trace("Before Bronie.Update");
    Bronie.Update();
    Trace("Before FX.Update");
    FX.Update();
    Trace("Before Dialogue.Update");
    Dialogue.Update();
    Trace("Before Objective.Update");
    Objective.Update();
    Trace("Before WeaponAim.Update");
    WeaponAim.Update();
    Trace("Before HeroShouts.Update");
    HeroShouts.Update();
    Trace("Before Opady.Update");
    Opady.Update();
    Trace("Before SecurityRespawner.Update");
    SecurityRespawner.Update();
    Trace("Before SaveMgr.Update");
    SaveMgr.Update();
}

// Called even when UpdateGame has returned early, so the panel, the rigid bodies and the sound go
// on without a game in progress.
void CMainGame::UpdateAlways() {
    Trace("Before Bronie.UpdateVisibility");
    Bronie.UpdateVisibility();
    Trace("Before panel.Update");
    Panel.Update();
    Trace("Before RigidBodySimulation.Update");
    RigidBodySimulation.Update();
    SoundMgr.Update();
}

// Only applies the mouse look; Camera.Update is called from the frame's own update.
void CMainGame::UpdateCamera() {
    Player.UpdateMouseLook();
}

// --- The level frame counter ---

void CMainGame::SprawdzLicznik() {
    Console.RenderLoadingScreen(LOADING_STEP_FRAME);
    // Raised before it is compared, so the first frame counted after world entry is 1. Each case
    // fires once, when the counter passes its value, and not again until the counter is set back.
    switch (++dwLevelFrameCounter) {
    case FRAME_READ_PATHS:
        if (!SaveMgr.bJustLoaded && Engine.bWorldLoaded) CzytajSciezkiPostaci();
        break;
    case FRAME_DELETE_SELF_DELETE:
        DeleteSelfDeleteObjects();
        break;
    case FRAME_LEVEL_RUNNING:
        OnLevelRunning();
        break;
    case FRAME_LEVEL_START_ACTIONS:
        // One frame before OnLoadingEnd, so the level's start action has been run by the time
        // loading ends.
        if (Engine.bWorldLoaded) EngineObject.RunAction(Engine.FindObject("level_start", false), false);
        break;
    case FRAME_LOADING_END:
        OnLoadingEnd();
        break;
    case FRAME_TITLE_MENU:
        if (!Engine.bWorldLoaded) OpenTitleMenu();
        break;
    default:
        break;
    }
}

// Called from SprawdzLicznik on frame 151. In ordinary play UpdateGame follows in the same frame
// and passes its test for more than 150, so the AI is activated just before its first update.
void CMainGame::OnLevelRunning() {
    Console.RenderLoadingScreen(LOADING_STEP_LEVEL_RUNNING);
    GameAI.Activate();
    Engine.OnLevelRunning();
    const strai* script = GameAI.GetActiveScript();
    // Without a script, or with an empty music name, the music is left as it is.
    if (script && script->szLevelMusic[0]) PlayMusic(script->szLevelMusic);
}

void CMainGame::OnLoadingEnd() {
    // With no world loaded, Engine.bLevelStarted is left to OpenTitleMenu one frame later. The
    // flag of the same name in EngineObject is set below in either case.
    if (Engine.bWorldLoaded) {
        Engine.bLevelStarted = 1;
        Panel.ResetEffects();
    }
    EngineObject.ForceViewRefresh();
    Console.EndLoadingBlock();
    PathMgr.DeleteHelperObject();
    Opady.Start();
    EngineObject.bLevelStarted = 1;
}

void CMainGame::OpenTitleMenu() {
    Engine.bLevelStarted = 1;
    Menu.On(1);
    PlayMusic("music\\MainTheme.ogg");
}

void CMainGame::CzytajSciezkiPostaci() {
    // A valid path file takes precedence over the generators in the world, so changed generators
    // have no effect while such a file exists.
    if (!PathMgr.HasValidPathFile()) {
        Console.Print("Nie ma sciezek!");
        BuildPathsFromGenerators();
    } else {
        PathMgr.LoadPaths();
    }
    // Needed after both branches: loading from the file leaves the generator meshes in the world,
    // and building removes only the enabled ones.
    DeleteGeneratorMeshes();
}

void CMainGame::DeleteSelfDeleteObjects() {
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        // The whole name must match, ignoring case. All slots are searched, so objects of every
        // type can be marked this way.
        if (h->bUsed && StrCmpI(h->szName, "self_delete") == 0) Engine.DeleteObject(h);
    }
}

// --- Drawing ---

void CMainGame::PreRender() {
    if (!OBE.bActive || Menu.m_bOn) return;
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SetupCamera();
}

void CMainGame::Render() {
    if (!m_bInitialised) return;
    // The end of the game and the continue prompt replace the whole display, including the frame
    // rate and the debug pages.
    if (m_bEndGame) {
        RenderEndGame();
        return;
    }
    if (SaveMgr.bContinuePrompt) {
        SaveMgr.Render();
        return;
    }
    RenderOverlays();
    RenderDebugPages();
}

void CMainGame::RenderOverlays() {
    // Adds one step per drawn frame until the level frame counter reaches 200, where OnLoadingEnd
    // closes the loading block.
    if (dwLevelFrameCounter < FRAME_LOADING_END) Console.AddLoadingProgress(1);
    Stick.RenderHint();
    HeroShouts.Render();
    if (CutScene.IsRunning()) CutScene.RenderOverlay();
    MiniGame.Render();
    Player.Render();
    PostacMgr.Render();
    Panel.Render();
    ItemMgr.Render();
}

// The settings are independent of each other, so several pages can be drawn in the same frame.
void CMainGame::RenderDebugPages() {
    if (g_Settings.DrawFPS) {
        char text[32];
        // The cast drops the fraction: 59.9 is shown as 59.
        std::snprintf(text, sizeof text, "FPS: %i", static_cast<int>(Engine.fFps));
        FontMgr.DrawTextScaled(text, 944.0f, 4.0f, FPS_COLOR, false, false);
    }
    if (g_Settings.PrintPolygonCount) Debug.RenderPolygonStats();
    if (g_Settings.DebugPerformance) Debug.RenderPerformance();
    if (g_Settings.SystemDebug) Debug.Render();
    if (g_Settings.DebugLights) Debug.RenderDebugLights();
    if (g_Settings.DebugVM) Debug.RenderVideoMemoryStats();
}

