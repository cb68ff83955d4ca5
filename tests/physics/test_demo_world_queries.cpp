// Segment queries on the demo world: the pane, the ladder, the look trigger and the
// sign of two textures as shots, sight lines and probes see them.
#include <gtest/gtest.h>

#include "app/Console.h"
#include "engine/WorldFixture.h"
#include "physics/IntersectSegment.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::WorldTest;

namespace {

class DemoWorldQueryTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CopyDemoWorld();
        ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    }
    void TearDown() override {
        Engine.ProcessStartWorld("*");
        Console.EndLoadingBlock();
        WorldTest::TearDown();
    }
    // The object first hit, or null.
    static HOBJECT FirstHit(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter = HitFilterNone,
                            bool sight = false, SegmentHit* out = nullptr) {
        SegmentQuery query;
        query.pStart = &from;
        query.pEnd = &to;
        query.pFilter = filter;
        query.bSeeThroughTable = sight;
        SegmentHit hit;
        const bool found = IntersectSegment.Intersect(&query, &hit);
        if (out) *out = hit;
        return found ? hit.hObject : nullptr;
    }
};

} // namespace

TEST_F(DemoWorldQueryTest, SightPassesThePaneThatStopsShots) {
    const D3DXVECTOR3 from(-100, 64, 0), to(-100, 64, 500);
    SegmentHit hit;
    EXPECT_EQ(FirstHit(from, to, HitFilterNone, false, &hit), Named("glass_pane"));
    EXPECT_NEAR(hit.fDistance, 249.0f, 1e-3f);
    EXPECT_EQ(FirstHit(from, to, HitFilterNone, true), nullptr);
}

TEST_F(DemoWorldQueryTest, ShotsPassTheLadderAndTheLookTriggerThatProbesHit) {
    const D3DXVECTOR3 railFrom(522, 100, 600), railTo(522, 100, 800);
    EXPECT_EQ(FirstHit(railFrom, railTo), Named("ladder1"));
    EXPECT_EQ(FirstHit(railFrom, railTo, HitFilterNoHeroNoLook), nullptr);
    const D3DXVECTOR3 crateFrom(-700, 16, 640), crateTo(-400, 16, 640);
    EXPECT_EQ(FirstHit(crateFrom, crateTo, HitFilterNotIgnored), Named("look_crate"));
    EXPECT_EQ(FirstHit(crateFrom, crateTo, HitFilterNoHeroNoLook), nullptr);
}

TEST_F(DemoWorldQueryTest, TheSignsTwoSubsetsGiveTheirOwnTextures) {
    HOBJECT sign = Named("sign1");
    ASSERT_NE(sign, nullptr);
    SegmentHit board, post;
    EXPECT_EQ(FirstHit({-470, 300, 600}, {-470, 0, 600}, HitFilterNone, false, &board), sign);
    ExpectVec(board.vPoint, {-470, 144, 600}, 1e-3f);
    ExpectVec(board.vNormal, {0, 1, 0}, 1e-4f);
    EXPECT_EQ(FirstHit({-500, 50, 500}, {-500, 50, 700}, HitFilterNone, false, &post), sign);
    EXPECT_NE(board.dwMaterial, 0u);
    EXPECT_NE(post.dwMaterial, 0u);
    EXPECT_NE(board.dwMaterial, post.dwMaterial);
    EXPECT_EQ(TakeConsole().find("ERROR"), std::string::npos);
}
