#include "engine/Engine.h"

#include <cstdio>

#include "app/D3DMain.h"
#include "app/Mouse.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/win/paths.h"

EEngine Engine;

HOBJECT EEngine::FindObjectByPesel(const DWORD*) {
    return nullptr;
}

HOBJECT EEngine::FindObject(const char*, bool) {
    return nullptr;
}

void EEngine::RunActionOn(const char*, bool) {}
void EEngine::StartWorld(const char*) {}
void EEngine::WipeOut(float) {}
void EEngine::Quit() {}

void EEngine::InitMouse() {
    Mouse.Init(hWnd);
}

void EEngine::ReleaseMouse() {
    Mouse.Release();
}

void EEngine::SaveScreenshot() {
    bScreenshotRequest = 0;
    if (!g_pD3DInterface || !g_pBackBuffer) return;
    char name[32] = "";
    for (int n = 0; n < 1000; ++n) {
        std::snprintf(name, sizeof name, "qv_screen%04d.bmp", n);
        if (!qvplat::FileExists(name)) break;
    }
    D3DLOCKED_RECT locked{};
    bool lockedOk = SUCCEEDED(g_pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    D3DXSaveSurfaceToFileA(name, D3DXIFF_BMP, g_pBackBuffer, nullptr, nullptr);
    if (lockedOk) g_pBackBuffer->UnlockRect();
}
