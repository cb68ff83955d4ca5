// Effect sprites and tracers drawn on a real device over a grey background: the three
// blends, the batch limit, light glows hidden behind a wall, atlas cells and tracers.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/SpriteFixture.h"
#include "platform/d3dx9/TextureFiles.h"
#include "player/FX.h"
#include "player/Player.h"

namespace {

class FXRenderTest : public qvtest::SpriteFrameTest {
protected:
    void SetUp() override {
        SpriteFrameTest::SetUp();
        FX.RemoveAllFX();
        FX.CreateSparkVB();
    }
    void TearDown() override {
        FX.RemoveAllFX();
        FX.ReleaseSparkVB();
        FX.ReleaseSpriteTextures();
        SpriteFrameTest::TearDown();
    }
    static strFXInstance* Sprite(const char* texture, const D3DXVECTOR3& at, const D3DXVECTOR3& colour,
                                 float size = 10.0f) {
        strFXDesc d;
        d.dwType = FX_TYPE_SPRITE;
        std::strcpy(d.szFileName, texture);
        d.vPos = at;
        d.vColor = colour;
        d.vScale = D3DXVECTOR3(size, size, size);
        d.fLifeTime = -1.0f;
        return FX.AddFX(&d, nullptr, nullptr, 0);
    }
    // The effects' update, their sprite pass before the scene and their drawing in it.
    void EffectFrame(float seconds = 0.02f) {
        UpdateAndPreRender(seconds);
        FX.Update();
        FX.UpdateSprites();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBackground, 1.0f, 0);
        device->BeginScene();
        Renderer.RenderScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        FX.Render();
        device->EndScene();
    }
};

// On grey 0x40: additive adds the colour times itself, multiply scales the picture, and
// alpha blending puts the colour over it. Each blend has its own texture (a batch takes
// the blend of its last member).
TEST_F(FXRenderTest, TheThreeBlendsChangeTheGreyAsTheySay) {
    const D3DXVECTOR3 left(-30, 0, 100), middle(0, 0, 100), right(30, 0, 100);
    Sprite("white.tga", left, {0.5f, 0.25f, 0.0f})->dwBlendFlags = FX_BLEND_ADDITIVE;
    Sprite("sign.tga", middle, {1.0f, 1.0f, 1.0f})->dwBlendFlags = FX_BLEND_MULTIPLY;
    Sprite("far.tga", right, {1.0f, 1.0f, 1.0f});
    EffectFrame();
    const std::uint32_t added = PixelAt(left), scaled = PixelAt(middle), over = PixelAt(right);
    EXPECT_NEAR(Channel(added, 16), 0x40 + 0x3F, 3);
    EXPECT_NEAR(Channel(added, 8), 0x40 + 0x0F, 3);
    EXPECT_NEAR(Channel(added, 0), 0x40, 2);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(scaled, shift), 0x20, 2) << "grey times the sign's 0x80";
    EXPECT_EQ(over, kFarColour & 0xFFFFFFu);
    EXPECT_EQ(PixelAt(D3DXVECTOR3(0, 40, 100)), kBackground & 0xFFFFFFu) << "outside the sprites";
}

TEST_F(FXRenderTest, OneTextureDrawsAtMost127SpritesAFrame) {
    for (int i = 0; i < 130; ++i) Sprite("white.tga", D3DXVECTOR3(float(i % 13) * 5 - 30, float(i / 13) * 5 - 25, 100), {1, 1, 1}, 2);
    EffectFrame();
    const DWORD id = FX.m_Instances[1].dwTexture;
    EXPECT_EQ(FX.m_Batches[id].dwMembers, 127u);
    EXPECT_EQ(FX.m_Batches[id].dwDrawn, 127u);
    EXPECT_EQ(FX.m_dwLive, 130u) << "all live, three not drawn this frame";
}

TEST_F(FXRenderTest, ALightGlowBehindAWallIsHiddenAndGrowsWithDistance) {
    strFXDesc glow;
    glow.dwType = FX_TYPE_SPRITE;
    std::strcpy(glow.szFileName, "white.tga");
    glow.bLightSprite = glow.bAdditive = 1;
    glow.vPos = D3DXVECTOR3(0, 0, 400);
    glow.vScale = D3DXVECTOR3(10, 10, 10);
    glow.fLifeTime = -1.0f;
    strFXInstance* fx = FX.AddFX(&glow, nullptr, nullptr, 0);
    EffectFrame();
    EXPECT_TRUE(fx->bLightVisible);
    EXPECT_GT(Channel(PixelAt(D3DXVECTOR3(0, 0, 400)), 16), 0xF0);
    // At 400 units the size factor is sqrt(400) x 0.05 = 1: twice a near sprite's.
    EXPECT_GT(Channel(PixelAt(D3DXVECTOR3(8, 0, 400)), 16), 0xF0) << "half-width 10 at 400";

    Place("meshes\\wall.x", 0, 0, 200);
    fx->fLightTestCountdown = 0.0f;
    EffectFrame();
    EXPECT_FALSE(fx->bLightVisible);
    EXPECT_LT(Channel(PixelAt(D3DXVECTOR3(0, 0, 400)), 16), 0xC0) << "no glow";
}

TEST_F(FXRenderTest, An25FpsAtlasShowsCellNineAt038Seconds) {
    strFXInstance* fx = Sprite("white.tga", D3DXVECTOR3(0, 0, 100), {1, 1, 1});
    fx->bAnimatedTexture = 1;
    fx->fAnimationClock = 0.36f;
    EffectFrame(0.02f); // the clock reaches 0.38 s
    IDirect3DVertexBuffer9* vb = FX.m_Batches[fx->dwTexture].pVB;
    ASSERT_NE(vb, nullptr);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const float* first = static_cast<const float*>(data); // x y z colour u v
    EXPECT_FLOAT_EQ(first[4], 0.125f) << "column 1";
    EXPECT_FLOAT_EQ(first[5], 0.25f) << "row 1";
    vb->Unlock();
}

// An animated sprite shows one cell of its 8 x 4 atlas: cell k (column k & 7, row k >> 3)
// at 25 frames a second from k x 0.04 s of its clock, which wraps after the 32 cells.
// Every cell of the atlas has its own colour: red by column, green by row.
TEST_F(FXRenderTest, AnAnimatedSpriteDrawsTheAtlasCellOfItsClock) {
    const auto cellColour = [](int cell) {
        return 0xFF000080u | std::uint32_t(0x20 + (cell & 7) * 0x1C) << 16 |
               std::uint32_t(0x30 + (cell >> 3) * 0x40) << 8;
    };
    std::vector<std::uint32_t> atlas(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) atlas[size_t(y * 64 + x)] = cellColour(y / 8 * 8 + x / 8);
    tree->Write("textures/atlas.tga", qvtest::TgaFile(64, 32, atlas, false));
    Renderer.FreeTextureDefinitions(); // the textures folder is read again, with the atlas
    Renderer.Init();
    const D3DXVECTOR3 at(0, 0, 100);
    strFXInstance* fx = Sprite("atlas.tga", at, {1, 1, 1}, 40);
    fx->bAnimatedTexture = 1;
    const struct {
        float clock; // after this frame's 0.01 s
        int cell;
    } cases[] = {{0.02f, 0}, {0.38f, 9}, {0.62f, 15}, {0.70f, 17}, {1.26f, 31}, {1.39f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock);
        fx->fAnimationClock = c.clock - 0.01f;
        EffectFrame(0.01f);
        const std::uint32_t pixel = PixelAt(at), expected = cellColour(c.cell);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(pixel, shift), Channel(expected, shift), 3) << "cell " << c.cell;
    }
}

// A character's bullet is drawn from its head back to its tail, which follows at 0.3 of
// its speed near the camera; one the hero fired from its head back to where it was two
// updates earlier.
TEST_F(FXRenderTest, ATracerRunsBackToTheTailOrForTheHerosBulletToTwoUpdatesBefore) {
    const HOBJECT hero = AddSprite("white.tga", D3DXVECTOR3(0, 0, -500), 1.0f); // behind the camera
    for (const bool fromHero : {false, true}) {
        SCOPED_TRACE(fromHero ? "the hero's" : "a character's");
        Player.m_hHero = fromHero ? hero : nullptr;
        strFXDesc bullet;
        bullet.dwType = FX_TYPE_BULLET;
        bullet.bMove = 1;
        bullet.vPos = D3DXVECTOR3(5, 0, 20);
        bullet.vVel = D3DXVECTOR3(50, 0, 0); // 1 unit an update
        bullet.fLifeTime = 5.0f;
        strFXInstance* fx = FX.AddFX(&bullet, nullptr, nullptr, 0);
        fx->vTail = D3DXVECTOR3(-5, 0, 20);
        fx->hOwner = hero;
        for (int i = 0; i < 4; ++i) EffectFrame(); // head at 9; the tail at -3.8, two updates back 6
        EXPECT_EQ(FX.m_dwNumSparks, 1u);
        EXPECT_FLOAT_EQ(fx->vPos.x, 9.0f);
        const float end = fromHero ? 6.0f : -3.8f;
        for (float x : {(end + 9.0f) / 2, 8.0f}) // the prism narrows to a point at its end
            EXPECT_GT(Channel(PixelAt(D3DXVECTOR3(x, 0.05f, 20)), 16), 0x50) << x;
        EXPECT_EQ(PixelAt(D3DXVECTOR3(end - 1.5f, 0.1f, 20)), kBackground & 0xFFFFFFu) << "behind its end";
        EXPECT_EQ(PixelAt(D3DXVECTOR3(13, 0.1f, 20)), kBackground & 0xFFFFFFu) << "ahead of the head";
        FX.RemoveAllFX();
    }
    Player.m_hHero = nullptr;
}

} // namespace
