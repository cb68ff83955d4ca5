// The device made by D3DMain in a fresh data tree, for the tests of the device, focus,
// font and surface managers. Message boxes go to stderr; console lines are read from
// the console's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/FontMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9image.h"
#include "support/ConsoleTail.h"
#include "support/TempTree.h"

namespace qvtest {

class D3DAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QV_SKIP_LAUNCHER", "1", 1);
        tree = std::make_unique<TempTree>();
        window = MakeTestWindow();
        ASSERT_NE(window, nullptr);
        g_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(g_pD3D, nullptr);
        savedSettings = g_Settings;
    }

    void TearDown() override {
        ShutDown();
        g_Settings = savedSettings;
        Engine.bWorldLoaded = Engine.bScreenshotRequest = 0;
        Camera.dwBackgroundColor = 0;
        FocusMgr.m_bOnFocus = 0;
        for (int kind = 0; kind < int(qvplat::D3DKind::Count); ++kind)
            EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind(kind)), 0) << "kind " << kind;
        EXPECT_EQ(Mouse.m_pDevice, nullptr);
        EXPECT_FALSE(Mouse.m_bInitialised);
        DestroyWindow(window);
        qvplat::test::ResetFaults();
        tree.reset();
    }

    // Starts the device as start-up does; the init-ok flag tells whether it came up.
    bool StartDevice() {
        g_D3DMain.Init(window);
        if (g_D3DMain.m_bInitOK) FocusMgr.Init();
        return g_D3DMain.m_bInitOK != 0;
    }

    void ShutDown() {
        if (g_pD3D && g_pD3D != g_D3DMain.m_pD3D) g_pD3D->Release(); // made but never started
        g_D3DMain.Release(); // as the program shuts down: the engine releases fonts and mouse
        g_pD3D = nullptr;
        g_D3DMain.m_bInitOK = 0;
    }

    std::vector<std::uint32_t> BackBufferPixels() { return ReadSurface(g_pD3DInterface, g_pBackBuffer); }

    // Writes a BMP file of the started device's making: `colourAt(x, y)` (0xAARRGGBB) at
    // each pixel.
    static bool SaveBmp(const char* file, int width, int height,
                        const std::function<std::uint32_t(int, int)>& colourAt) {
        IDirect3DSurface9* picture = nullptr;
        if (FAILED(g_pD3DInterface->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_X8R8G8B8,
                                                                D3DPOOL_SYSTEMMEM, &picture, nullptr)))
            return false;
        D3DLOCKED_RECT locked{};
        picture->LockRect(&locked, nullptr, 0);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < width; ++x) row[x] = colourAt(x, y);
        }
        picture->UnlockRect();
        const bool saved = SUCCEEDED(D3DXSaveSurfaceToFileA(file, D3DXIFF_BMP, picture, nullptr, nullptr));
        picture->Release();
        return saved;
    }

    std::unique_ptr<TempTree> tree;
    HWND window = nullptr;
    GameSettings savedSettings{};
};

} // namespace qvtest
