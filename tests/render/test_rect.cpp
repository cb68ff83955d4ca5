// Screen quads on a real device: coverage, the 2D block's alpha test, the colour and
// corner setters, and the states a save and restore give back. Pixels are read back.
#include <gtest/gtest.h>

#include "app/D3DAppFixture.h"
#include "platform/d3dx9/TextureFiles.h"
#include "render/Rect.h"

namespace {

class RectTest : public qvtest::D3DAppTest {
protected:
    void SetUp() override {
        D3DAppTest::SetUp();
        tree->Write("textures/white.tga", qvtest::TgaFile(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu), false));
        g_Settings.screenwidth = 320;
        g_Settings.screenheight = 240;
        ASSERT_TRUE(StartDevice());
        device = g_pD3DInterface;
    }

    void TearDown() override {
        quad.Release();
        other.Release();
        D3DAppTest::TearDown();
    }

    // One scene on black: the quads between one save and restore on the first.
    std::vector<std::uint32_t> Draw(std::initializer_list<ERect*> quads, bool additive = false) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        ERect* first = *quads.begin();
        first->SaveRenderStates(additive);
        for (ERect* q : quads) q->Render(true);
        first->RestoreRenderStates();
        device->EndScene();
        return BackBufferPixels();
    }

    static int Red(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return int((pixels[size_t(y) * 320 + size_t(x)] >> 16) & 0xFF);
    }

    IDirect3DDevice9* device = nullptr;
    ERect quad, other;
};

// Half-transparent white over black gives 0x80 wherever the quad lies once; a pixel
// drawn twice (along the diagonal shared by the two triangles) would be brighter.
TEST_F(RectTest, AQuadOverTheWholeTargetCoversEveryPixelOnce) {
    quad.Create("white.tga", 0.0f, 0.0f, 320.0f, 240.0f, 0x80FFFFFF);
    ASSERT_TRUE(quad.IsCreated());
    const std::vector<std::uint32_t> pixels = Draw({&quad});
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) wrong += std::abs(Red(pixels, x, y) - 0x80) > 1;
    EXPECT_EQ(wrong, 0);
}

// The 2D block drops what the alpha test at 6 refuses: vertex alpha 5 is not drawn, 6 is.
TEST_F(RectTest, TheTwoDimensionalBlockDropsAlphaFiveAndDrawsAlphaSix) {
    quad.Create("white.tga", 0.0f, 0.0f, 160.0f, 240.0f, 0x05FFFFFF);
    other.Create("white.tga", 160.0f, 0.0f, 320.0f, 240.0f, 0x06FFFFFF);
    const std::vector<std::uint32_t> pixels = Draw({&quad, &other});
    EXPECT_EQ(Red(pixels, 80, 120), 0);
    EXPECT_EQ(Red(pixels, 240, 120), 6);
}

TEST_F(RectTest, SetAlphaClampsIntoTheAlphaByteAndKeepsTheColour) {
    quad.Create("white.tga", 0.0f, 0.0f, 320.0f, 240.0f, 0xFF102030);
    const struct {
        float alpha;
        DWORD expected;
    } cases[] = {{0.5f, 0x7F102030}, {-1.0f, 0x00102030}, {2.0f, 0xFF102030}};
    for (const auto& c : cases) {
        quad.SetAlpha(c.alpha);
        EXPECT_EQ(quad.GetColor(), c.expected) << c.alpha;
    }
    quad.SetColor(0xFFFFFFFF);
    quad.SetAlpha(0.5f);
    EXPECT_EQ(Red(Draw({&quad}), 100, 100), 127) << "drawn at alpha 127 over black";
}

// Corners draw a quad of their own until a setter rewrites the stored rectangle.
TEST_F(RectTest, SetCornersThenSetColorDrawsTheStoredRectangleAgain) {
    quad.Create("white.tga", 10.0f, 10.0f, 50.0f, 50.0f, 0xFFFFFFFF);
    quad.SetCorners(200, 100, 300, 100, 300, 200, 200, 200, 0, 1, 0, 1, 1.0f);
    std::vector<std::uint32_t> pixels = Draw({&quad});
    EXPECT_EQ(Red(pixels, 250, 150), 255);
    EXPECT_EQ(Red(pixels, 30, 30), 0);
    quad.SetColor(0xFFFFFFFF);
    pixels = Draw({&quad});
    EXPECT_EQ(Red(pixels, 250, 150), 0);
    EXPECT_EQ(Red(pixels, 30, 30), 255);
}

TEST_F(RectTest, RestoringAfterAnAdditiveSaveGivesTheOldBlendBackAndKeepsThe2DSamplersAndStages) {
    quad.Create("white.tga", 0.0f, 0.0f, 10.0f, 10.0f, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR);
    device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_MODULATE);
    quad.SaveRenderStates(true);
    DWORD value = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCCOLOR));
    device->GetTextureStageState(0, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, DWORD(D3DTA_CURRENT));
    quad.RestoreRenderStates();
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_DESTCOLOR));
    device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_INVDESTCOLOR));
    device->GetSamplerState(1, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
    device->GetTextureStageState(3, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
}

// One buffer however often the quad is made or released; a position given before the
// quad exists is not kept.
TEST_F(RectTest, CreateTwiceKeepsOneBufferAndSetPosBeforeCreateIsForgotten) {
    const int before = qvplat::LiveD3DObjects(qvplat::D3DKind::VertexBuffer);
    quad.Create("white.tga", 0.0f, 0.0f, 10.0f, 10.0f, 0xFFFFFFFF);
    quad.Create("white.tga", 0.0f, 0.0f, 20.0f, 20.0f, 0xFFFFFFFF);
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::VertexBuffer), before + 1);
    quad.Release();
    quad.Release();
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::VertexBuffer), before);

    other.SetPos(100, 100, 200, 200);
    other.Create("white.tga", 0.0f, 0.0f, 10.0f, 10.0f, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(other.Left(), 0.0f);
    EXPECT_FLOAT_EQ(other.Right(), 10.0f);
}

// The menu's draw: the texture untinted by a black vertex colour, and the
// states it changes put back.
TEST_F(RectTest, RenderTextureOnlyDrawsTheTextureUntintedAndPutsItsStatesBack) {
    quad.Create("white.tga", 0.0f, 0.0f, 320.0f, 240.0f, 0xFF000000);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    quad.RenderTextureOnly(true, false);
    device->EndScene();
    EXPECT_EQ(Red(BackBufferPixels(), 160, 120), 255);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE)) << "the device's default again";
}

} // namespace
