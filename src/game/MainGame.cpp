#include "game/MainGame.h"

#include "app/Debug.h"
#include "app/Settings.h"

CMainGame MainGame;

void CMainGame::Render() {
    if (g_Settings.PrintPolygonCount) Debug.RenderPolygonStats();
    if (g_Settings.DebugPerformance) Debug.RenderPerformance();
    if (g_Settings.SystemDebug) Debug.Render();
    if (g_Settings.DebugLights) Debug.RenderDebugLights();
    if (g_Settings.DebugVM) Debug.RenderVideoMemoryStats();
}

void CMainGame::SwitchCharacterTo(int) {}
