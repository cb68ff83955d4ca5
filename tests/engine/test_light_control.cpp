// Light lists: lights taken from the floor below an object, and lights named by their
// distance, over a fixture world.
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "support/MathExpect.h"
#include "engine/LightParams.h"
#include "physics/IntersectSegment.h"
#include "player/Player.h"

using qvtest::ExpectVec;
using qvtest::WorldTest;

namespace {

constexpr float kTolerance = 1e-3f;

class LightControlTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/lights.w")));
        floor = Named("floor");
        crate = Named("crate"); // takes its floor's lights, as does other_crate
        Player.m_hHero = Named("hero");
        // The first frame's set-up names the floor's lights and has the floor takers
        // look again; on the second both stand on the floor, and stay still after.
        Frame(0.01f);
        Frame(0.01f);
        ASSERT_EQ(floor->dwNumLights, 2u);
        ASSERT_TRUE(crate->bFloorLightsValid);
        ASSERT_TRUE(Named("other_crate")->bFloorLightsValid);
        g_CallLog.clear();
    }
    void TearDown() override {
        Player.m_hHero = nullptr;
        WorldTest::TearDown();
    }
    // Puts an object right under the crate; a skinned model's pose follows at its
    // collision update.
    void PutUnderCrate(HOBJECT h) {
        const D3DXVECTOR3 at = crate->vPos - D3DXVECTOR3(0.0f, 100.0f, 0.0f);
        EEngine::SetObjectPosition(h, &at, false);
        EEngine::UpdateSkinCollisions(h);
    }
    void MoveCrane(float dx) {
        const D3DXVECTOR3 to = crate->vPos + D3DXVECTOR3(dx, 0.0f, 0.0f);
        EEngine::SetObjectPosition(crate, &to, false);
    }

    HOBJECT floor = nullptr;
    HOBJECT crate = nullptr;
};

} // namespace

TEST_F(LightControlTest, ObjectTakesItsFloorsLightsAgainAfterMovingMoreThan32Units) {
    EXPECT_EQ(crate->dwNumLights, 2u);
    EXPECT_EQ(crate->pLights[0], Named("lamp1"));
    EXPECT_EQ(crate->pLights[1], Named("lamp2"));
    EXPECT_EQ(crate->iAmbientLightIdx, 3);
    EXPECT_EQ(crate->iFogIdx, 2);

    floor->iAmbientLightIdx = 5;
    floor->iFogIdx = 6;
    MoveCrane(20.0f);
    Frame(0.01f);
    EXPECT_EQ(crate->iAmbientLightIdx, 3); // not tested again yet
    MoveCrane(20.0f); // 40 from where the floor was tested, still above it
    EXPECT_EQ(crate->iAmbientLightIdx, 5);
    EXPECT_EQ(crate->iFogIdx, 6);
    // Straight down from 32 units above the object, 1024 units long.
    const D3DXVECTOR3 top = crate->vPos + D3DXVECTOR3(0.0f, 32.0f, 0.0f);
    ExpectVec(IntersectSegment.m_vStart, top, kTolerance);
    ExpectVec(IntersectSegment.m_vEnd, top - D3DXVECTOR3(0.0f, 1024.0f, 0.0f), kTolerance);
}

TEST_F(LightControlTest, FloorIsNoHeroNoOtherFloorTakerAndNoObjectOutsideTheWorld) {
    HOBJECT outsider = Add(OT_MESH);
    const struct {
        const char* what;
        HOBJECT below;
    } cases[] = {{"the hero", Player.m_hHero},
                 {"another floor taker", Named("other_crate")},
                 {"an object outside the world", outsider},
                 {"nothing", nullptr}};
    MoveCrane(100.0f); // off its floor: looks for another
    ASSERT_FALSE(crate->bFloorLightsValid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.below) {
            c.below->iAmbientLightIdx = 9;
            PutUnderCrate(c.below);
        }
        Frame(0.01f);
        Frame(0.01f);
        EXPECT_FALSE(crate->bFloorLightsValid);
        EXPECT_EQ(crate->iAmbientLightIdx, 3); // still the old floor's
        PutUnderCrate(floor); // the floor joins whatever lies there
        Frame(0.01f);
        EXPECT_TRUE(crate->bFloorLightsValid) << "tried again every frame";
        MoveCrane(100.0f);
        ASSERT_FALSE(crate->bFloorLightsValid);
        crate->iAmbientLightIdx = 3;
    }
}

TEST_F(LightControlTest, LivingCharactersModelRetakesItsFloorAtEveryRefresh) {
    floor->iAmbientLightIdx = 6;
    EngineObject.RefreshFloorLights(crate);
    EXPECT_EQ(crate->iAmbientLightIdx, 3); // kept: it has not moved
    crate->dwFlag3 = 2;
    for (int idx : {7, 8}) {
        floor->iAmbientLightIdx = idx;
        EngineObject.RefreshFloorLights(crate);
        EXPECT_EQ(crate->iAmbientLightIdx, idx);
    }
}

TEST_F(LightControlTest, NearbyLightsAreNamedInABlockMadeWhenMissing) {
    HOBJECT statue = Named("statue"); // radius 40, 100 from lamp2, at lamp3
    ASSERT_EQ(statue->pLightControlParams, nullptr);
    EngineObject.AssignNearbyLights(statue);
    ASSERT_NE(statue->pLightControlParams, nullptr);
    const ELightControlParams& made = *statue->pLightControlParams;
    EXPECT_EQ(made.bForceLightControl, 0);
    EXPECT_STREQ(made.aszLightNames[0], "lamp2");
    EXPECT_STREQ(made.aszLightNames[1], "lamp3");
    EXPECT_STREQ(made.aszLightNames[2], "");
    EXPECT_EQ(statue->dwNumLights, 0u); // named, but not forced on it

    EngineObject.AssignNearbyLights(floor); // at lamp1, 1000 from lamp2
    const ELightControlParams& kept = *floor->pLightControlParams;
    EXPECT_EQ(kept.bForceLightControl, 1);
    EXPECT_EQ(kept.bLightControlFlag2, 1);
    EXPECT_STREQ(kept.aszLightNames[0], "lamp1");
    EXPECT_STREQ(kept.aszLightNames[1], "");
    EXPECT_EQ(floor->dwNumLights, 1u);
    EXPECT_EQ(floor->pLights[0], Named("lamp1"));
}
