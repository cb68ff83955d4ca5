// A device in a data tree that holds the demo's HUD and menu textures, fonts and text
// keys, for the tests of the on-screen display, the objectives and the menu.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "app/D3DAppFixture.h"
#include "app/TextMgr.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "player/Player.h"
#include "support/Locations.h"

namespace qvtest {

class HudTest : public D3DAppTest {
protected:
    void SetUp() override {
        D3DAppTest::SetUp();
        const std::filesystem::path data = QV_DATA_DIR;
        for (const char* folder : {"textures/hud", "textures/menu", "textures/common", "textures/effects", "misc/fonts", "misc/menu"}) {
            std::filesystem::create_directories(tree->Path() / folder);
            tree->CopyFrom(data / folder, folder);
        }
        tree->CopyFrom(data / "scripts", "scripts");
        g_Settings.screenwidth = 640;
        g_Settings.screenheight = 480;
        g_Settings.fScaleX = g_Settings.fScaleY = 0.625f;
        TextMgr.Init();
        FontMgr.Init();
        ASSERT_TRUE(StartDevice());
        device = g_pD3DInterface;
    }

    void TearDown() override {
        MainGame.dwLevelFrameCounter = 0;
        SaveMgr.bJustLoaded = 0;
        g_PlayerState = PlayerState{};
        TextMgr.Free();
        D3DAppTest::TearDown();
    }

    // One frame's drawing on a cleared target; the back buffer's pixels.
    template <typename Draw> std::vector<std::uint32_t> DrawFrame(Draw draw, std::uint32_t clear = 0xFFFFFFFF) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        device->BeginScene();
        draw();
        device->EndScene();
        return BackBufferPixels();
    }

    static std::uint32_t Pixel(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF;
    }

    IDirect3DDevice9* device = nullptr;
};

} // namespace qvtest
