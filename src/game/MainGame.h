// The game controller: calls every game manager at start-up, on world entry and exit,
// every frame and when drawing, each time in a fixed order, and counts the frames of the
// current level, spreading a world's first expensive steps over its first 201 frames.
// Its event side (hero switch, music, explosions, game over and the end-game screen) is
// a stand-in for now (noted for tests, engine/StandInCalls.h).
#pragma once

#include "app/Surface.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// The credits the end-game screen and the menu's info screen scroll: 128 lines.
constexpr int kCreditsLineCount = 128;
struct CreditsTable {
    char szLines[kCreditsLineCount][128];
    DWORD dwCount;
};
inline CreditsTable CreditsLines{};

class CMainGame {
public:
    CMainGame() = default;
    virtual ~CMainGame() = default;
    CMainGame(const CMainGame&) = delete;
    CMainGame& operator=(const CMainGame&) = delete;

    // Once, after the first rendered frame: key bindings, scripts, descriptions, and the
    // first world queued unless the game starts with the menu.
    void Init();
    // Before the new world's file is read: its level script becomes the active one.
    void PreLoadWorld();
    void OnEnterWorld();
    void OnExitWorld();
    // The game part of each frame, after the engine's.
    void Update();
    // The game's camera step, the first step of the engine's frame.
    void UpdateCamera();
    // Before the engine's pre-render: the kill camera's view is made current.
    void PreRender();
    // The game's overlays after the 3D scene, then the debug pages whose switches are on.
    void Render();
    void Release();
    void OnKeyDown(WPARAM key);
    void OnKeyUp(WPARAM key);

    // Reads the world's character path graphs, or builds them from its path generators
    // and writes them.
    void CzytajSciezkiPostaci();
    // The level frame counter advances; the steps of the first frames run.
    void SprawdzLicznik();
    // Sounds and physics prefabs that play needs at once.
    void CacheFiles();
    void DeleteSelfDeleteObjects();

    // Stops the current music and starts the named one; null only stops. A missing
    // file, a name under four characters or the music switch off leave it stopped.
    void PlayMusic(const char* fileName);
    // The music the controller started; empty when none.
    char szCurrentMusic[256] = {};

    // --- Event side (stand-ins) ---
    // Switches the controlled hero (0 or 1).
    void SwitchCharacterTo(int hero);
    void LoadEndGameScreen();
    // The hero and the characters feel an explosion.
    void Explosion(const D3DXVECTOR3* centre, float power);
    // Game over because Ziz was captured (reason 2).
    void SetZizCaptured();
    // Fills CreditsLines (stand-in: leaves the table as it is).
    void FillCreditsText() { NoteStandInCall("CMainGame::FillCreditsText"); }
    void UpdateEndGame() {}
    void RenderEndGame() {}

    // Kept here for the save manager until it comes.
    BYTE bCheckpointRequest = 0; // the save manager saves a checkpoint
    BYTE bJustLoaded = 0;        // a saved game has just been loaded
    DWORD dwFramesSinceLoad = 0;
    BYTE bSavedMessage = 0; // the continue prompt after a load is up

    // Frames since the current world was entered, counted while neither the menu nor a
    // mini-game takes the frame.
    DWORD dwLevelFrameCounter = 0;
    // Frames since the camera last stopped being scripted; the mouse waits for 5.
    DWORD dwMouseSettleCounter = 0;
    BYTE m_bEndGame = 0; // the end-of-game screen shows

private:
    void EnterWorldManagers();
    void EnterWorldInterface();
    void ExitWorldInterface();
    void ExitWorldManagers();
    void TrackCinematicState();
    void UpdateMiniGameFrame();
    void UpdateBezierCameraFrame();
    void UpdateGame();
    void UpdateGameManagers();
    void UpdateAlways();
    void OnLevelRunning();
    void OnLoadingEnd();
    void OpenTitleMenu();
    void RenderOverlays();
    void RenderDebugPages();

    BYTE m_bInitialised = 0;
    ESurface m_EndGamePicture;
    double m_dLastFrameTime = 0.0;
    BYTE m_bPrevCinematic = 0; // the cinematic state of the previous frame
};

extern CMainGame MainGame;
