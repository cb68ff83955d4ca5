// The game controller: calls every game manager at start-up, on world entry and exit,
// every frame and when drawing, each time in a fixed order, and counts the frames of the
// current level, spreading a world's first expensive steps over its first 201 frames.
// Its event side routes bullet hits, melee impacts and explosions, switches the hero,
// plays the music, ends the game (game over, the end-game picture with the credits) and
// writes its section of a saved game.
#pragma once

#include <cstdio>

#include "app/Surface.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;
struct strFXDesc;
struct SegmentHit;
typedef struct EObjectRecord* HOBJECT;

constexpr int CREDITS_ROWS = 128;
constexpr int CREDITS_LINE_SIZE = 128;
// Appends stop here, one short of the rows drawn.
constexpr DWORD MAX_CREDITS_LINES = 127;

// The end-game credits, row by row; rows not filled stay empty.
struct CreditsTable {
    char szLines[CREDITS_ROWS][CREDITS_LINE_SIZE];
    DWORD dwCount;
};
extern CreditsTable CreditsLines;

// The game-over reason set when the script variable "Ziz_captured" is found set.
constexpr DWORD GAME_OVER_ZIZ_CAPTURED = 2;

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

    // --- Events ---
    // The bullet-hit chain: the running cut-scene, boss 2's attachment, the characters,
    // the hero; the engine's own handling when none takes the hit.
    void BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD shooterValue, BYTE flag,
                   float damageFactor);
    // A melee strike: a character's blood, or else an impact effect of the surface.
    void SpawnImpactFX(const dsc* weapon, const SegmentHit* hit, HOBJECT third);
    // The hero and the characters feel an explosion.
    void Explosion(const D3DXVECTOR3* centre, float power);
    // Makes the hero with this PlayerState byte the controlled one.
    void SwitchCharacterTo(BYTE hero);
    // Stops the current music and starts the named one; null only stops. A missing
    // file, a name under four characters or the music switch off leave it stopped.
    void PlayMusic(const char* fileName);
    // Game over for the reason (0, 1 or 2).
    void SetZizCaptured(DWORD reason);
    void LoadEndGameScreen();
    void UpdateEndGame();
    void RenderEndGame();
    void FillCreditsText();
    void AddCreditsLine(const char* text);
    // The controller's section of a saved game: the music playing and the far plane.
    void Save(FILE* file);
    void Load(FILE* file);

    // The impact effect for a hit on this texture: a random entry of the material's
    // list (bullet or melee), the concrete list when that one is empty; null for none.
    static const strFXDesc* PickImpactFX(const dsc* weapon, DWORD textureId, bool melee);

    char szCurrentMusic[256] = {}; // the music the controller started; empty when none
    // Frames since the current world was entered, counted while neither the menu nor a
    // mini-game takes the frame.
    DWORD dwLevelFrameCounter = 0;
    // Frames since the camera last stopped being scripted; the mouse waits for 5.
    DWORD dwMouseSettleCounter = 0;
    BYTE m_bEndGame = 0; // the end-of-game screen shows
    float m_fCreditsScroll = 0.0f; // the credits' top in 1024x768 rows
    BYTE m_bEndMusicStarted = 0;
    float m_fEndGameTimer = 0.0f; // seconds since the end-game screen opened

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
    float m_fEndPictureX = 0.0f, m_fEndPictureY = 0.0f;
    float m_fEndPictureWidth = 0.0f, m_fEndPictureHeight = 0.0f;
    double m_dLastFrameTime = 0.0;
    BYTE m_bPrevCinematic = 0; // the cinematic state of the previous frame
};

extern CMainGame MainGame;
