// Breaking panes on a real device: a two-triangle pane is broken through its death, cut
// into shards, moved, bounced off real collision triangles and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/DeathParams.h"
#include "engine/EngineObject.h"
#include "render/FloorMesh.h"
#include "render/FrameFixture.h"
#include "render/PaneCrashMgr.h"

namespace qvtest {
namespace {

// Sets up panes whose death parameters ask for a crash, then steps and draws the shards on a real
// device. A crash starts either through HandleDeath, the path a dying object takes, or by calling
// PaneCrashMgr.Start directly, which hands back the pane so a test can read or overwrite its
// shards. Nothing moves until UpdatePanes runs, and each call advances by Engine.fFrameTime, so
// tests count calls to measure time. Panes sit in the manager's shared slots, which must be
// emptied between cases because several tests expect theirs in slot 0.
constexpr std::uint32_t kPaneColour = 0xFFFF2020;

class PaneCrashTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The texture file has to exist before it is registered, and the pane mesh below names it.
        // The colour is used by no other mesh here, so PanePixels can tell shards from floors and
        // background.
        tree->Write("textures/pane.tga", SolidTga(kPaneColour));
        Renderer.RegisterTextureFile(".\\textures\\pane.tga");
        tree->Write("meshes/pane.x", QuadMesh("pane.tga", 40));
        tree->Write("meshes/floor_up.x", FloorMesh("white.tga", 400, true));
        tree->Write("meshes/floor_down.x", FloorMesh("white.tga", 400, false));
        // Fixed step that the tests' sums rest on: 50 updates make one second, and a speed of 200
        // moves a shard 4 units per update.
        Engine.fFrameTime = 0.02f;
    }

    void TearDown() override {
        // The manager is global and its panes outlive their objects, so they are dropped while the
        // fixture's device still stands.
        PaneCrashMgr.Clear();
        FrameTest::TearDown();
    }

    // A two-triangle pane facing the camera whose death breaks it.
    static HOBJECT Pane(float x, float y, float z, DWORD rounds = 0, bool collision = false) {
        HOBJECT h = Place("meshes\\pane.x", x, y, z);
        EDeathParams death;
        death.bActive = 1;
        death.PaneCrash.bOn = 1;
        death.PaneCrash.dwSubdivisions = rounds;
        // The parameter is a negative flag, hence the swap. Collision is off by default, so shards
        // fall freely unless a test asks for a floor.
        death.PaneCrash.bNoCollision = collision ? 0 : 1;
        EEngine::SetDeathParams(h, &death);
        return h;
    }

    static HOBJECT Floor(const char* file, float y) {
        HOBJECT h = Place(file, 0.0f, y, 300.0f);
        EEngine::SetObjectFlags(h, 0x5, 0xFFFFFFFF); // drawn and collidable
        return h;
    }

    int PanePixels() {
        int count = 0;
        // Alpha is masked off and the colour must match exactly, so blended or shaded pixels are
        // not counted.
        for (std::uint32_t p : BackBufferPixels())
            if ((p & 0xFFFFFF) == (kPaneColour & 0xFFFFFF)) ++count;
        return count;
    }
};

// Each round turns one shard into six: 2, 12, 72. Nine rounds would give 2 * 6^9, far over the
// cap, so cutting stops at 2999. A shard is a prism of 8 triangles: two faces and two for each of
// its three sides.
TEST_F(PaneCrashTest, DeathBreaksThePaneIntoTwoTwelveOrSeventyTwoShardsAndNeverMoreThan2999) {
    const struct {
        DWORD rounds;
        DWORD shards;
    } cases[] = {{0, 2}, {1, 12}, {2, 72}, {9, 2999}};
    for (const auto& c : cases) {
        HOBJECT h = Pane(0, 0, 300, c.rounds);
        EngineObject.HandleDeath(h, nullptr, nullptr);
        const CPaneCrash* pane = PaneCrashMgr.m_pPanes[0];
        ASSERT_NE(pane, nullptr) << c.rounds;
        EXPECT_EQ(pane->m_dwShards, c.shards) << c.rounds;
        EXPECT_EQ(pane->m_dwTriangles, 8 * c.shards) << c.rounds;
        EXPECT_TRUE(pane->m_bVisible);
        // Frees slot 0, where the next case looks for its pane.
        PaneCrashMgr.Clear();
        Engine.DeleteObject(h);
    }
}

TEST_F(PaneCrashTest, SubdivisionKeepsTheSurfaceAndEachShardIsAPrismOfTheGivenThickness) {
    HOBJECT h = Pane(0, 0, 300, 2);
    const CPaneCrash* pane = PaneCrashMgr.Start(h);
    ASSERT_NE(pane, nullptr);
    float area = 0.0f;
    for (const strPaneShard& shard : pane->m_Shards) {
        // Triangle 0 is the front face and triangle 1 the back. Half the length of the edges'
        // cross product is the front's area, and the sum must equal the uncut pane, 80 by 80
        // units.
        const strShardTriangle& front = shard.Triangles[0];
        D3DXVECTOR3 ab = front.vWorld[1] - front.vWorld[0], ac = front.vWorld[2] - front.vWorld[0], n;
        D3DXVec3Cross(&n, &ab, &ac);
        area += 0.5f * std::sqrt(D3DXVec3Dot(&n, &n));
        // The back face lies 1.8 behind the front, along the face normal.
        const D3DXVECTOR3 depth = front.vWorld[0] - shard.Triangles[1].vWorld[0];
        EXPECT_NEAR(D3DXVec3Dot(&depth, &shard.vNormal), 1.8f, 1e-3f);
        EXPECT_NEAR(std::fabs(shard.vNormal.z), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(area, 80.0f * 80.0f, 1.0f);
}

TEST_F(PaneCrashTest, ShardsAreDrawnFallAndVanishWhenTheLifetimeEnds) {
    HOBJECT h = Pane(0, 0, 300, 2);
    const CPaneCrash* pane = PaneCrashMgr.Start(h);
    ASSERT_NE(pane, nullptr);
    Engine.DeleteObject(h); // the shards live on without the object
    auto meanHeight = [&] {
        float sum = 0.0f;
        for (const strPaneShard& shard : pane->m_Shards) sum += shard.vCentre.y;
        return sum / float(pane->m_dwShards);
    };
    PaneCrashMgr.UpdatePanes();
    Frame();
    EXPECT_GT(PanePixels(), 200);
    for (int step = 0; step < 49; ++step) PaneCrashMgr.UpdatePanes(); // one second
    // Gravity alone gives 112 units; the random start speeds average out over 72 shards.
    EXPECT_NEAR(meanHeight(), -112.0f, 40.0f);
    Frame();
    EXPECT_GT(PanePixels(), 0);
    // These bring the total to 61 steps, 1.22 s. The manager frees the pane itself when its time
    // is up, so the pointer held above must not be used from here on.
    for (int step = 0; step < 11; ++step) PaneCrashMgr.UpdatePanes(); // past 1.2 s
    EXPECT_EQ(PaneCrashMgr.m_pPanes[0], nullptr);
    Frame();
    EXPECT_EQ(PanePixels(), 0);
}

// The dead pane itself is hidden and leaves the frame's draw list: only its shards are drawn.
TEST_F(PaneCrashTest, ADeadPaneIsHiddenAndLeavesTheDrawList) {
    HOBJECT h = Pane(0, 0, 300);
    Frame();
    ASSERT_TRUE(h->bShown);
    EngineObject.HandleDeath(h, nullptr, nullptr);
    ASSERT_NE(PaneCrashMgr.m_pPanes[0], nullptr);
    // The texture is reached through the pane's shards. The dead object is the only mesh using it,
    // so a zero list count after the next frame means the object was not queued.
    const strtexture* texture = Renderer.m_pTextures[PaneCrashMgr.m_pPanes[0]->m_Texture];
    ASSERT_NE(texture, nullptr);
    Frame();
    EXPECT_FALSE(h->bShown);
    EXPECT_EQ(texture->inMeshList, 0);
}

TEST_F(PaneCrashTest, AnUpFacingTriangleKeepsFifteenPercentOfTheSpeedAndSlowShardsRest) {
    // The floor must stand before Start, which gathers the collision triangles; the count is
    // checked before any update.
    Floor("meshes\\floor_up.x", -100.0f);
    CPaneCrash* pane = PaneCrashMgr.Start(Pane(0, 0, 300, 0, true));
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->m_dwCollisionTriangles, 0u);
    strPaneShard& fast = pane->m_Shards[0];
    strPaneShard& slow = pane->m_Shards[1];
    fast.vCentre = D3DXVECTOR3(-20.0f, -98.0f, 300.0f);
    fast.vVelocity = D3DXVECTOR3(0.0f, -200.0f, 0.0f);
    slow.vCentre = D3DXVECTOR3(20.0f, -98.0f, 300.0f);
    slow.vVelocity = D3DXVECTOR3(0.0f, -100.0f, 0.0f);
    // In one step the fast shard would go from -98 to -102 and is put back on the plane at -100.
    // Its speed turns from -200 to 30, the slow one's from -100 to 15, and only the latter is low
    // enough to come to rest.
    PaneCrashMgr.UpdatePanes();
    EXPECT_NEAR(fast.vCentre.y, -100.0f, 1e-3f);
    EXPECT_NEAR(fast.vVelocity.y, 30.0f, 1e-3f);
    EXPECT_TRUE(fast.bMoving);
    EXPECT_NEAR(slow.vVelocity.y, 15.0f, 1e-3f);
    EXPECT_FALSE(slow.bMoving);
    // A resting shard keeps its place.
    const D3DXVECTOR3 rest = slow.vCentre;
    PaneCrashMgr.UpdatePanes();
    EXPECT_EQ(slow.vCentre, rest);
}

TEST_F(PaneCrashTest, ATriangleMetFromBehindIsPassedThrough) {
    Floor("meshes\\floor_down.x", -100.0f);
    CPaneCrash* pane = PaneCrashMgr.Start(Pane(0, 0, 300, 0, true));
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->m_dwCollisionTriangles, 0u);
    strPaneShard& shard = pane->m_Shards[0];
    shard.vCentre = D3DXVECTOR3(0.0f, -98.0f, 300.0f);
    shard.vVelocity = D3DXVECTOR3(0.0f, -200.0f, 0.0f);
    PaneCrashMgr.UpdatePanes();
    // The step alone leads from -98 to -102, so a height below -101 shows the shard was not set
    // back on the plane, and the speed past -200 shows gravity still acting on it.
    EXPECT_LT(shard.vCentre.y, -101.0f);
    EXPECT_LT(shard.vVelocity.y, -200.0f);
}

TEST_F(PaneCrashTest, The80thPaneIsRefusedWithTheLimitMessage) {
    HOBJECT h = Pane(0, 0, 300);
    // One object can be started repeatedly; each call takes another slot, and 79 fill them.
    for (int i = 0; i < 79; ++i) ASSERT_NE(PaneCrashMgr.Start(h), nullptr) << i;
    ConsoleTail console(*tree);
    EXPECT_EQ(PaneCrashMgr.Start(h), nullptr);
    const std::string lines = console.Take();
    const size_t limit = lines.find("ERROR in PaneCrashMgr.cpp:: MAX_PANECRASH_OBJECTS exceeded!");
    ASSERT_NE(limit, std::string::npos) << lines;
    // Searching from the first message's position also checks the order: the limit is reported
    // before the general failure.
    EXPECT_NE(lines.find("ERROR in PaneCrashMgr.cpp:: Start() failed...", limit), std::string::npos) << lines;
    // A freed slot is taken again.
    PaneCrashMgr.Delete(5);
    EXPECT_EQ(PaneCrashMgr.Start(h), PaneCrashMgr.m_pPanes[5]);
}

TEST_F(PaneCrashTest, SpinStaysWithinTheClampedRange) {
    // A low end above the high one wins, so 40 and 10 give exactly 40. Values outside 0 to 500 are
    // pulled to those bounds, so -5 and 900 allow the full range.
    const struct {
        int low, high;
        float min, max;
    } cases[] = {{8, 24, 8.0f, 24.0f}, {30, 30, 30.0f, 30.0f}, {40, 10, 40.0f, 40.0f}, {-5, 900, 0.0f, 500.0f}};
    for (const auto& c : cases) {
        HOBJECT h = Pane(0, 0, 300, 1);
        EDeathParams death;
        // Reads the parameters back first, so the crash settings made by Pane survive and only the
        // spin changes.
        EEngine::GetDeathParams(h, &death);
        death.PaneCrash.iSpinMin = c.low;
        death.PaneCrash.iSpinMax = c.high;
        EEngine::SetDeathParams(h, &death);
        const CPaneCrash* pane = PaneCrashMgr.Start(h);
        ASSERT_NE(pane, nullptr);
        for (const strPaneShard& shard : pane->m_Shards) {
            EXPECT_GE(shard.fSpin, c.min) << c.low << " " << c.high;
            EXPECT_LE(shard.fSpin, c.max) << c.low << " " << c.high;
        }
        PaneCrashMgr.Clear();
        Engine.DeleteObject(h);
    }
}

} // namespace
} // namespace qvtest
