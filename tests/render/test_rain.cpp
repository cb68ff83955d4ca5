// Rain on a real device: the particles round the camera, their ground found by real
// casts, the pause, the camera's jumps, and the additive drawing read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/FloorMesh.h"
#include "render/FrameFixture.h"
#include "render/Opady.h"

namespace qvtest {
namespace {

// A test adds the "Rain" object, calls Opady.Start to lay out the particles and find the ground
// under them, and then steps Opady.Update, which moves them and builds the counts and vertices
// that Render draws. Positions are read straight from m_Drops; only the brightness tests look at
// the back buffer.
class RainTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("textures/rain_deszcz_kropla.tga", SolidTga(0xFF808080));
        tree->Write("textures/rain_deszcz.tga", SolidTga(0xFF808080));
        Renderer.RegisterTextureFile(".\\textures\\rain_deszcz_kropla.tga");
        Renderer.RegisterTextureFile(".\\textures\\rain_deszcz.tga");
        tree->Write("meshes/roof.x", FloorMesh("white.tga", 2600));
        // The rain moves only while the game is in progress; each update then covers 0.02 s.
        g_Settings.bGameInProgress = true;
        Engine.fFrameTime = 0.02f;
    }

    void TearDown() override {
        // The rain is ended before the base's teardown, so that no test inherits its particles.
        Opady.OnExitWorld();
        FrameTest::TearDown();
    }

    static void AddRainObject() {
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        desc.dwFlags = 0x80;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "meshes\\box.x");
        // The name is what makes Start turn the rain on. The mesh itself sits 5000 units down, out
        // of the way of the view and of the casts that look for ground.
        desc.vPos = D3DXVECTOR3(0.0f, -5000.0f, 0.0f);
        EEngine::SetObjectName(Engine.AddObject(&desc), "Rain");
    }

    // A dim wall ahead, then the rain over it.
    std::vector<std::uint32_t> RainFrame() {
        FrameWithEffect([] { Opady.Render(); });
        return BackBufferPixels();
    }

    static long long Brightness(const std::vector<std::uint32_t>& pixels) {
        long long sum = 0;
        // Alpha is masked off, so only colour counts towards the sum over the whole frame.
        for (std::uint32_t p : pixels) sum += FrameTest::Brightness(p & 0xFFFFFF);
        return sum;
    }

    static int SheetsFartherThan(const D3DXVECTOR3& camera, float distance) {
        int n = 0;
        for (const strRainDrop& drop : Opady.m_Drops) {
            // This is measured from the particles' positions, independently of the count Update
            // keeps, so the two can be compared.
            const D3DXVECTOR3 offset = drop.position - camera;
            n += drop.bSheet && D3DXVec3Length(&offset) > distance;
        }
        return n;
    }

    static int Count(bool sheets) {
        int n = 0;
        for (const strRainDrop& drop : Opady.m_Drops) n += (drop.bSheet != 0) == sheets;
        return n;
    }
};

TEST_F(RainTest, RainStartsWith119SheetsAnd521StreaksAboveTheCamera) {
    AddRainObject();
    const D3DXVECTOR3 camera(1000.0f, 50.0f, -3000.0f);
    Camera.SetPosition(&camera);
    Opady.Start();
    ASSERT_TRUE(Opady.m_bEnabled);
    EXPECT_EQ(Count(true), 119);
    EXPECT_EQ(Count(false), 521);
    for (int i = 0; i < COpady::kDrops; ++i) {
        const D3DXVECTOR3& p = Opady.m_Drops[i].position;
        // The sheets fill the first 119 places of the array and the streaks the rest, 640
        // together; other tests rely on this when they move particles by index.
        EXPECT_EQ(Opady.m_Drops[i].bSheet != 0, i < 119);
        EXPECT_LE(std::fabs(p.x - camera.x), 2000.0f);
        EXPECT_LE(std::fabs(p.z - camera.z), 2000.0f);
        EXPECT_GE(p.y - camera.y, 450.0f);
        EXPECT_LE(p.y - camera.y, 1350.0f);
        // With no floor under a particle its ground is set 340 below the camera: 50 - 340 = -290.
        EXPECT_FLOAT_EQ(Opady.m_fGroundY[i], camera.y - 340.0f); // nothing below
    }
    Opady.Update();
    EXPECT_EQ(Opady.m_dwNumStreaks, 521u);
    // The positions are read after the update, the same ones it counted from.
    EXPECT_EQ(Opady.m_dwNumSheets, DWORD(SheetsFartherThan(camera, 516.0f)));
}

TEST_F(RainTest, RainBrightensTheFrameAdditivelyAndAWorldWithoutRainHasNone) {
    Place("meshes\\far.x", 0.0f, 0.0f, 900.0f);
    const std::vector<std::uint32_t> dry = RainFrame();
    Opady.Start(); // no "Rain" object
    Opady.Update();
    EXPECT_FALSE(Opady.m_bEnabled);
    // The frame is compared pixel for pixel with the one drawn before Start, so rain that is not
    // enabled has to draw nothing at all.
    EXPECT_EQ(RainFrame(), dry);

    AddRainObject();
    Opady.Start();
    // Bring the rain into view: particles from the top of the box to the camera's height.
    for (int step = 0; step < 40; ++step) Opady.Update();
    const std::vector<std::uint32_t> wet = RainFrame();
    EXPECT_GT(Brightness(wet), Brightness(dry) + 1000);
    // Additive drawing can only raise a channel or leave it, so one darker pixel anywhere is a
    // failure.
    for (size_t i = 0; i < wet.size(); ++i)
        for (int shift : {0, 8, 16}) ASSERT_GE(Channel(wet[i], shift), Channel(dry[i], shift)) << i;
}

TEST_F(RainTest, PausedRainStandsStillButIsDrawn) {
    AddRainObject();
    Opady.Start();
    for (int step = 0; step < 40; ++step) Opady.Update();
    g_Settings.bGameInProgress = false;
    std::vector<D3DXVECTOR3> before;
    for (const strRainDrop& drop : Opady.m_Drops) before.push_back(drop.position);
    // This frame is drawn while paused, and is compared at the end with one drawn after the rain
    // has been removed.
    const std::vector<std::uint32_t> first = RainFrame();
    Opady.Update();
    for (int i = 0; i < COpady::kDrops; ++i) EXPECT_EQ(Opady.m_Drops[i].position, before[size_t(i)]);
    EXPECT_EQ(Opady.m_dwNumStreaks, 521u);
    g_Settings.bGameInProgress = true;
    Opady.OnExitWorld();
    EXPECT_GT(Brightness(first), Brightness(RainFrame()) + 1000);
}

TEST_F(RainTest, ParticlesLeftBehindByTheCameraAreBroughtAlongButHeightAloneMovesNone) {
    AddRainObject();
    Opady.Start();
    std::vector<D3DXVECTOR3> before;
    for (const strRainDrop& drop : Opady.m_Drops) before.push_back(drop.position);
    // With no time passing nothing falls, so any change of position below comes from the camera's
    // move.
    Engine.fFrameTime = 0.0f;
    const D3DXVECTOR3 high(0.0f, 20000.0f, 0.0f);
    Camera.SetPosition(&high);
    Opady.Update();
    for (int i = 0; i < COpady::kDrops; ++i) EXPECT_EQ(Opady.m_Drops[i].position, before[size_t(i)]);

    // The particles started within 2000 of x = 0. With the camera at 4500, those below x = 500 are
    // more than 4000 away and are brought along.
    const D3DXVECTOR3 far(4500.0f, 0.0f, 0.0f);
    Camera.SetPosition(&far);
    Opady.Update();
    int moved = 0;
    for (int i = 0; i < COpady::kDrops; ++i) {
        const D3DXVECTOR3& p = Opady.m_Drops[i].position;
        const bool leftBehind = before[size_t(i)].x < 500.0f;
        EXPECT_EQ(p == before[size_t(i)], !leftBehind) << i;
        if (leftBehind) {
            EXPECT_LE(std::fabs(p.x - far.x), 2000.0f) << i;
        }
        moved += leftBehind;
    }
    // The part left behind is (500 + 2000) / 4000 = 5/8 of 640, about 400; the lower limit leaves
    // room for the random layout.
    EXPECT_GT(moved, 300); // about 5/8 of them
}

TEST_F(RainTest, ARoofStopsStreaksAndSheetsFall620UnitsFurther) {
    Place("meshes\\roof.x", 0.0f, 300.0f, 0.0f);
    AddRainObject();
    Opady.Start();
    // A streak's ground is the roof at 300, and a sheet's is 300 - 620 = -320. Both are known as
    // soon as Start returns.
    for (int i = 0; i < COpady::kDrops; ++i)
        EXPECT_NEAR(Opady.m_fGroundY[i], Opady.m_Drops[i].bSheet ? -320.0f : 300.0f, 0.01f) << i;
    bool sheetBelowRoof = false;
    for (int step = 0; step < 100; ++step) {
        Opady.Update();
        for (const strRainDrop& drop : Opady.m_Drops) {
            // A particle must never be seen below its own ground, even in the step in which it
            // lands.
            ASSERT_GE(drop.position.y, drop.bSheet ? -320.0f : 300.0f);
            sheetBelowRoof = sheetBelowRoof || (drop.bSheet && drop.position.y < 300.0f);
        }
    }
    EXPECT_TRUE(sheetBelowRoof);
}

// A sheet is 1240 x 1220 units: one beside the camera covers the view, and seen edge-on
// (looking straight up) it is a sliver through the middle of the screen. Sheets fade in
// from 512 units and are black up to 516, so nearer ones add nothing and are not drawn.
TEST_F(RainTest, SheetsNearerThanTheirFadeStartAreNotDrawn) {
    AddRainObject();
    const D3DXVECTOR3 camera(992.0f, 44.0f, -953.0f);
    Camera.SetPosition(&camera);
    Opady.Start();
    g_Settings.bGameInProgress = false; // the particles stay where they are put
    // The first four offsets are about 60, 202, 511 and 514 units long, all under 516; the last is
    // about 949. As sheets come first in the array, four of the 119 must drop out.
    const D3DXVECTOR3 offsets[] = {{0.0f, -60.0f, 0.0f}, {30.0f, 200.0f, -10.0f}, {0.0f, 511.0f, 0.0f},
                                   {0.0f, 514.0f, 0.0f}, {900.0f, 300.0f, 0.0f}};
    for (int i = 0; i < 5; ++i) Opady.m_Drops[i].position = camera + offsets[i];
    Opady.Update();
    const int drawn = SheetsFartherThan(camera, 516.0f);
    ASSERT_EQ(Opady.m_dwNumSheets, DWORD(drawn));
    ASSERT_LE(drawn, 119 - 4);
    for (DWORD sheet = 0; sheet < Opady.m_dwNumSheets; ++sheet) {
        // Each sheet takes six vertices. Numbers 2 and 4 are its two bottom corners, and the point
        // midway between them is the particle's position.
        const COpady::Vertex& bottomB = Opady.m_SheetVertices[sheet * 6 + 2];
        const COpady::Vertex& bottomA = Opady.m_SheetVertices[sheet * 6 + 4];
        const D3DXVECTOR3 offset((bottomA.x + bottomB.x) / 2.0f - camera.x, bottomA.y - camera.y,
                                 (bottomA.z + bottomB.z) / 2.0f - camera.z);
        EXPECT_GE(D3DXVec3Length(&offset), 516.0f) << sheet;
        // A colour of zero would add nothing to the frame, so a sheet that is drawn must have
        // begun to fade in.
        EXPECT_NE(bottomA.color, 0u) << sheet;
    }
}

} // namespace
} // namespace qvtest
