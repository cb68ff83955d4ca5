// Stand-in for the game controller: the game layer's frame, render and world hooks, the
// level frame counter that other subsystems read, and the music calls (noted for tests,
// engine/StandInCalls.h).
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class CMainGame {
public:
    // Once, after the first frame: the key bindings, then the first world is queued
    // unless the game starts with the menu.
    void Init();
    // The game part of each frame.
    // Counts the level's frames; at 200 the level starts and the loading block ends.
    void Update();
    // The game's camera step, before the engine's objects move.
    void UpdateCamera() {}
    // Chooses the world's level script before its file is read.
    void PreLoadWorld() { NoteStandInCall("CMainGame::PreLoadWorld"); }
    void OnEnterWorld();
    void OnExitWorld();
    void OnKeyDown(WPARAM) {}
    void OnKeyUp(WPARAM) {}
    void PreRender() {}
    // The game's overlays, then the debug pages whose switches are on.
    void Render();
    void Release() {}
    // Switches the controlled hero (0 or 1).
    void SwitchCharacterTo(int hero);
    // Stops the current music and starts the named one; null only stops.
    void PlayMusic(const char* fileName);
    void LoadEndGameScreen();
    // The hero and the characters feel an explosion.
    void Explosion(const D3DXVECTOR3* centre, float power);

    BYTE bCheckpointRequest = 0; // the save manager saves a checkpoint
    BYTE bJustLoaded = 0;        // a saved game has just been loaded
    DWORD dwFramesSinceLoad = 0;
    BYTE bSavedMessage = 0;

    // Frames since the current world was entered; 0 until a world has started.
    DWORD dwLevelFrameCounter = 0;
    BYTE m_bLevelEntered = 0; // a world was entered; its frames are counted
};

extern CMainGame MainGame;
