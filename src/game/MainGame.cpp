#include "game/MainGame.h"

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "engine/StandInCalls.h"

CMainGame MainGame;

void CMainGame::Init() {
    CmdMgr.SetDefaultConfig();
    CmdMgr.LoadCfg();
    GameAI.Init();
    if (!g_Settings.StartMenu) Engine.StartWorld(g_Settings.szStartWorld);
}

void CMainGame::Render() {
    if (g_Settings.PrintPolygonCount) Debug.RenderPolygonStats();
    if (g_Settings.DebugPerformance) Debug.RenderPerformance();
    if (g_Settings.SystemDebug) Debug.Render();
    if (g_Settings.DebugLights) Debug.RenderDebugLights();
    if (g_Settings.DebugVM) Debug.RenderVideoMemoryStats();
}

void CMainGame::LoadEndGameScreen() {
    NoteStandInCall("CMainGame::LoadEndGameScreen");
}

void CMainGame::SwitchCharacterTo(int) {
    NoteStandInCall("CMainGame::SwitchCharacterTo");
}

void CMainGame::PlayMusic(const char* fileName) {
    NoteStandInCall("CMainGame::PlayMusic", fileName);
}

void CMainGame::Explosion(const D3DXVECTOR3*, float) {
    NoteStandInCall("CMainGame::Explosion");
}

namespace {
constexpr DWORD LEVEL_START_FRAME = 200;
}

void CMainGame::Update() {
    if (!m_bLevelEntered) return;
    ++dwLevelFrameCounter;
    if (dwLevelFrameCounter != LEVEL_START_FRAME) return;
    Engine.bLevelStarted = 1;
    Console.EndLoadingBlock();
}

void CMainGame::OnEnterWorld() {
    NoteStandInCall("CMainGame::OnEnterWorld");
    m_bLevelEntered = 1;
    dwLevelFrameCounter = 0;
}

void CMainGame::OnExitWorld() {
    NoteStandInCall("CMainGame::OnExitWorld");
    m_bLevelEntered = 0;
    dwLevelFrameCounter = 0;
}
