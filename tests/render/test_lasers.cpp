// Laser beams: the slots and handles, the dust along a beam and its colour, and beams
// drawn on a real device, a vertical one too.
#include <gtest/gtest.h>

#include <utility>

#include "platform/win/random.h"
#include "render/SpriteFixture.h"

namespace {

using qvtest::SpriteFrameTest;

class LaserTest : public SpriteFrameTest {
protected:
    void SetUp() override {
        SpriteFrameTest::SetUp();
        LaserMgr.Init();
    }
};

TEST(LaserSlots, HandlesRunOutAt256AndTheNoBeamHandleIsIgnored) {
    CLaserMgr lasers;
    const D3DXVECTOR3 a(0, 0, 0), b(10, 0, 0);
    for (DWORD i = 0; i < CLaserMgr::MAX_LASERS; ++i) ASSERT_EQ(lasers.AddLaser(&a, &b, 0x600000, 0), i);
    EXPECT_EQ(lasers.AddLaser(&a, &b, 0x600000, 0), CLaserMgr::NO_LASER) << "the 257th";
    lasers.RemoveLaser(CLaserMgr::NO_LASER);
    lasers.RemoveLaser(7);
    EXPECT_EQ(lasers.AddLaser(&a, &b, 0x600000, 0), 7u) << "the first free slot";

    // After Clear the handles users hold point to free slots: moving one changes its
    // ends and draws nothing.
    lasers.Clear();
    const D3DXVECTOR3 c(5, 5, 5);
    lasers.MoveLaser(3, &a, &c);
    EXPECT_FALSE(lasers.Laser(3).bUsed);
    EXPECT_FLOAT_EQ(lasers.Laser(3).vEnd.y, 5.0f);
    lasers.Update();
    EXPECT_EQ(lasers.DustCount(), 0u);
}

// Each channel times 2.5, held at 255: the world objects' red 96 gives 240, 128 gives 255.
TEST(LaserDust, DustColourIsTheBeamColourTimesTwoAndAHalfSaturated) {
    EXPECT_EQ(CLaserMgr::DustColor(0x600000), 0xF00000u);
    EXPECT_EQ(CLaserMgr::DustColor(0x800000), 0xFF0000u);
    EXPECT_EQ(CLaserMgr::DustColor(0x204060), 0x50A0F0u);
    EXPECT_EQ(CLaserMgr::DustColor(0xFF0000FF), 0x0000FFu) << "alpha dropped";
}

// One speck in each 6-unit stretch after the first 6 units: none for 6.0, one for 6.5,
// between 6 and 12 units along and within half a unit of the line.
TEST(LaserDust, SixUnitsGiveNoDustSixAndAHalfGiveOneSpeck) {
    const D3DXVECTOR3 start(0, 0, 0), six(0, 0, 6.0f), more(0, 0, 6.5f), long_(0, 0, 600.0f);
    const struct {
        D3DXVECTOR3 end;
        DWORD specks;
    } cases[] = {{six, 0}, {more, 1}, {long_, 99}};
    for (const auto& c : cases) {
        CLaserMgr lasers;
        lasers.AddLaser(&start, &c.end, 0x600000, 0);
        qvplat::SeedRand(1);
        lasers.Update();
        ASSERT_EQ(lasers.DustCount(), c.specks) << c.end.z;
        for (DWORD i = 0; i < c.specks; ++i) {
            const D3DXVECTOR3& speck = lasers.Dust(i);
            const float along = 6.0f * float(i + 1);
            EXPECT_GE(speck.z, along - 0.5f);
            EXPECT_LT(speck.z, along + 6.5f);
            EXPECT_LE(std::fabs(speck.x), 0.5f);
            EXPECT_LE(std::fabs(speck.y), 0.5f);
        }
    }
}

TEST(LaserDust, DustStopsAt4095Specks) {
    CLaserMgr lasers;
    const D3DXVECTOR3 start(0, 0, 0), end(0, 0, 6.0f * 5000.0f);
    lasers.AddLaser(&start, &end, 0x600000, 0);
    lasers.AddLaser(&start, &end, 0x600000, 0);
    lasers.Update();
    EXPECT_EQ(lasers.DustCount(), CLaserMgr::MAX_DUST - 1);
    EXPECT_TRUE(lasers.AddDust(&start, 0));
}

// A white beam across the view lights the pixels along its line; a vertical one is
// drawn across the camera's right, so it shows as well.
TEST_F(LaserTest, BeamsLightThePixelsAlongTheirLineAVerticalOneToo) {
    const D3DXVECTOR3 left(-30, 10, 100), right(30, 10, 100), low(20, -30, 100), high(20, 30, 100);
    const DWORD across = LaserMgr.AddLaser(&left, &right, 0xFFFFFF, 0);
    const DWORD upright = LaserMgr.AddLaser(&low, &high, 0xFFFFFF, 0);
    ASSERT_EQ(LaserMgr.Laser(upright).vSide, D3DXVECTOR3(0, 0, 0));
    LaserMgr.Update();
    SpriteFrame();
    EXPECT_EQ(LaserMgr.BeamCount(), 2u);
    for (const D3DXVECTOR3& on : {D3DXVECTOR3(-15, 10, 100), D3DXVECTOR3(0, 10, 100), D3DXVECTOR3(20, -10, 100),
                                  D3DXVECTOR3(20, 0, 100)})
        EXPECT_GT(Channel(PixelAt(on), 8), 0x80) << on.x << " " << on.y;
    EXPECT_EQ(PixelAt(D3DXVECTOR3(-15, -20, 100)), kBackground & 0xFFFFFFu) << "off the beams";

    LaserMgr.RemoveLaser(across);
    LaserMgr.RemoveLaser(upright);
    LaserMgr.Update();
    SpriteFrame();
    EXPECT_EQ(PixelAt(D3DXVECTOR3(0, 10, 100)), kBackground & 0xFFFFFFu) << "removed beams are gone";
}

// The beam pass draws with its own blend, alpha test and depth states and puts back every
// one it changed (culling back on), so what is drawn after it keeps its own.
TEST_F(LaserTest, TheBeamPassPutsBackTheStatesItChanged) {
    const D3DXVECTOR3 left(-30, 10, 100), right(30, 10, 100);
    LaserMgr.AddLaser(&left, &right, 0xFFFFFF, 0);
    LaserMgr.Update();
    UpdateAndPreRender();
    const std::pair<D3DRENDERSTATETYPE, DWORD> kept[] = {{D3DRS_ALPHABLENDENABLE, FALSE},
                                                         {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
                                                         {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                                                         {D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT},
                                                         {D3DRS_ALPHATESTENABLE, TRUE},
                                                         {D3DRS_ALPHAREF, 0x40},
                                                         {D3DRS_ALPHAFUNC, D3DCMP_LESS},
                                                         {D3DRS_ZENABLE, FALSE},
                                                         {D3DRS_ZWRITEENABLE, TRUE}};
    for (auto [state, value] : kept) device->SetRenderState(state, value);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->BeginScene();
    LaserMgr.Render();
    device->EndScene();
    for (auto [state, value] : kept) {
        DWORD now = 0;
        device->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << "state " << state;
    }
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

} // namespace
