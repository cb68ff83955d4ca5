// Sprites, beams and flares over the frame fixture: sprite objects made through the
// engine, and a frame that fills the sprite buffers before the scene and draws the
// sprites and the laser beams after it, on a background of one grey.
#pragma once

#include "render/FrameFixture.h"
#include "render/LaserMgr.h"
#include "render/SpriteMgr.h"

namespace qvtest {

class SpriteFrameTest : public FrameTest {
protected:
    static constexpr std::uint32_t kBackground = 0xFF404040;

    void SetUp() override {
        FrameTest::SetUp();
        SpriteMgr.Init();
    }

    void TearDown() override {
        Engine.DeleteWorldObjects(true);
        SpriteMgr.ReleaseAll();
        LaserMgr.Release();
        FrameTest::TearDown();
    }

    static HOBJECT AddSprite(const char* file, const D3DXVECTOR3& at, float size, DWORD flags = 0x1,
                             DWORD flag2 = 0) {
        EObjectDesc desc;
        desc.Reset();
        desc.dwType = OT_SPRITE;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", file);
        desc.dwFlags = flags;
        desc.dwFlag2 = flag2;
        desc.vPos = at;
        desc.vScale = D3DXVECTOR3(size, size, size);
        return Engine.AddObject(&desc);
    }

    // Update and pre-render, the sprite buffers, then the scene with the sprites and
    // the beams over it.
    void SpriteFrame(float seconds = 0.02f) {
        UpdateAndPreRender(seconds);
        SpriteMgr.Update();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBackground, 1.0f, 0);
        device->BeginScene();
        Renderer.RenderScene();
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        SpriteMgr.Render();
        LaserMgr.Render();
        device->EndScene();
    }

    // The lit pixels of the back buffer's row through the world point, left of and
    // right of it, brighter than the background by more than `margin`.
    int LitWidth(const D3DXVECTOR3& world, int margin = 8) {
        const std::vector<std::uint32_t> pixels = BackBufferPixels();
        const int width = g_Settings.screenwidth, y = ScreenOf(world).y;
        int lit = 0;
        for (int x = 0; x < width; ++x)
            lit += Channel(pixels[size_t(y) * size_t(width) + size_t(x)], 16) > 0x40 + margin;
        return lit;
    }
};

} // namespace qvtest
