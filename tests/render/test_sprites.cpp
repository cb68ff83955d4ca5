// The sprite manager on a real device: the three blend kinds, a group drawn without
// the depth test, the visibility cone, full groups, distance-compensated size and the
// cull mode left behind.
#include <gtest/gtest.h>

#include "render/SpriteFixture.h"

namespace {

using qvtest::SpriteFrameTest;
using SpriteTest = SpriteFrameTest;

// Over a background of 64: a grey (128) sprite adds its square (64), multiplies to 32,
// and at vertex alpha 0x80 blends half and half to 96.
TEST_F(SpriteTest, AdditiveBrightensMultiplyDarkensNormalBlends) {
    const struct {
        DWORD flag2;
        DWORD color;
        int expected;
    } cases[] = {{SPRITE2_ADDITIVE, 0xFFFFFFFF, 128}, {SPRITE2_MULTIPLY, 0xFFFFFFFF, 32}, {0, 0x80FFFFFF, 96}};
    const D3DXVECTOR3 at(0, 0, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag2);
        HOBJECT sprite = AddSprite("sign.tga", at, 40.0f, 0x1, c.flag2);
        ASSERT_NE(sprite, nullptr);
        EEngine::SetSpriteColor(sprite, c.color);
        SpriteFrame();
        EXPECT_NEAR(Channel(PixelAt(at), 16), c.expected, 3);
        Engine.DeleteObject(sprite);
        SpriteMgr.ReleaseAll();
        SpriteMgr.Init();
    }
}

// The bit is read from the group's first slot: its sprites show through the wall in
// front of them, a group whose first sprite lacks it does not.
TEST_F(SpriteTest, AGroupWhoseFirstSpriteHasNoDepthTestShowsThroughAWall) {
    Place("meshes\\wall.x", 0, 0, 200);
    const D3DXVECTOR3 behind(0, 0, 300);
    AddSprite("white.tga", behind, 60.0f, 0x1, SPRITE2_ADDITIVE);
    SpriteFrame();
    const std::uint32_t hidden = PixelAt(behind);
    EXPECT_NEAR(Channel(hidden, 8), 0xC0, 8) << std::hex << hidden << ": the wall's green, not white";
    EXPECT_NEAR(Channel(hidden, 16), 0x40, 8) << std::hex << hidden;

    Engine.DeleteWorldObjects(true);
    SpriteMgr.ReleaseAll();
    SpriteMgr.Init();
    Place("meshes\\wall.x", 0, 0, 200);
    AddSprite("white.tga", D3DXVECTOR3(500, 0, 300), 1.0f, 0x1 | SPRITE_NO_DEPTH_TEST, SPRITE2_ADDITIVE);
    AddSprite("white.tga", behind, 60.0f, 0x1, SPRITE2_ADDITIVE);
    SpriteFrame();
    EXPECT_EQ(PixelAt(behind), 0xFFFFFFu) << "drawn over the wall";
}

// Visible means strictly within 60 degrees of the view; the exact angle is out.
TEST_F(SpriteTest, ASpriteExactlySixtyDegreesOffTheViewIsNotVisible) {
    HOBJECT edge = AddSprite("white.tga", D3DXVECTOR3(86.60254f, 0, 50), 1.0f);
    HOBJECT inside = AddSprite("white.tga", D3DXVECTOR3(86.60254f, 0, 50.1f), 1.0f);
    SpriteFrame();
    EXPECT_EQ(edge->pSprite->bVisible, 0);
    EXPECT_EQ(inside->pSprite->bVisible, 1);
    // Re-tested after distance / 5120 s only, unless flags ask for every frame.
    EXPECT_NEAR(inside->pSprite->fVisibilityTimer, 100.0f / 5120.0f, 1e-4f);
}

TEST_F(SpriteTest, The129thSpriteOfATextureIsRefusedUntilOneGoes) {
    g_Settings.raporttechs = 1;
    std::vector<HOBJECT> sprites;
    for (int i = 0; i < MAX_SINGLE_SPRITES; ++i) {
        sprites.push_back(AddSprite("white.tga", D3DXVECTOR3(float(i), 0, 100), 1.0f));
        ASSERT_NE(sprites.back(), nullptr) << i;
    }
    EXPECT_EQ(AddSprite("white.tga", D3DXVECTOR3(0, 0, 100), 1.0f), nullptr);
    EXPECT_NE(tree->Read("!techs.txt").find("Przekroczono MAX_SINGLE_SPRITES"), std::string::npos);
    EXPECT_NE(tree->Read("!techs.txt").find("Engine detects sprite failed!"), std::string::npos);
    EXPECT_NE(AddSprite("sign.tga", D3DXVECTOR3(0, 0, 100), 1.0f), nullptr) << "another texture's group";
    Engine.DeleteObject(sprites[5]);
    EXPECT_NE(AddSprite("white.tga", D3DXVECTOR3(0, 0, 100), 1.0f), nullptr);
    g_Settings.raporttechs = 0;
}

// At 400 units flag2 0x400 gives the factor sqrt(400) x 0.05 = 1: twice the width.
TEST_F(SpriteTest, DistanceSizeDoublesASpriteAt400Units) {
    const D3DXVECTOR3 plain(-100, 0, 400), grown(100, 0, 400);
    AddSprite("white.tga", plain, 40.0f, 0x1, SPRITE2_ADDITIVE);
    SpriteFrame();
    const int plainWidth = LitWidth(plain);
    Engine.DeleteWorldObjects(true);
    AddSprite("white.tga", grown, 40.0f, 0x1, SPRITE2_ADDITIVE | SPRITE2_DISTANCE_SIZE);
    SpriteFrame();
    const int grownWidth = LitWidth(grown);
    ASSERT_GT(plainWidth, 4) << grownWidth;
    EXPECT_NEAR(grownWidth, 2 * plainWidth, 4);
}

TEST_F(SpriteTest, RenderLeavesCounterClockwiseCulling) {
    AddSprite("white.tga", D3DXVECTOR3(0, 0, 100), 10.0f);
    SpriteMgr.Update();
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SpriteMgr.Render();
    device->EndScene();
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

} // namespace
