// Segment queries on the demo world: the pane, the ladder, the look trigger and the
// sign of two textures as shots, sight lines and probes see them.
#include <gtest/gtest.h>

#include "app/Console.h"
#include "engine/WorldFixture.h"
#include "physics/IntersectSegment.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::DemoWorldTest;

namespace {

// The world is started anew for each test. A failed start is a fatal assertion in SetUp, so gtest
// skips the test body and no query runs on a world that is not there.
class DemoWorldQueryTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
    }
    // The object first hit, or null.
    static HOBJECT FirstHit(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter = HitFilterNone,
                            bool sight = false, SegmentHit* out = nullptr) {
        // The query keeps the addresses of both ends, so they must outlive Intersect. Points
        // written in braces at a call do, since they last until the whole call expression ends.
        SegmentQuery query;
        query.pStart = &from;
        query.pEnd = &to;
        query.pFilter = filter;
        query.bSeeThroughTable = sight;
        SegmentHit hit;
        const bool found = IntersectSegment.Intersect(&query, &hit);
        // The hit is copied out on a miss too, so a caller that passes out has to check the
        // returned object before reading the fields.
        if (out) *out = hit;
        return found ? hit.hObject : nullptr;
    }
};

} // namespace

TEST_F(DemoWorldQueryTest, SightPassesThePaneThatStopsShots) {
    // Ending at z 280, short of the wall, lets the sight line return null once it passes the pane;
    // a longer segment could report the wall instead.
    const D3DXVECTOR3 from(-100, 64, 0), to(-100, 64, 280); // the brick wall stands at 292
    SegmentHit hit;
    EXPECT_EQ(FirstHit(from, to, HitFilterNone, false, &hit), Named("glass_pane"));
    // The shot starts at z 0 and runs straight along z, so a distance of 249 puts the hit at z
    // 249.
    EXPECT_NEAR(hit.fDistance, 249.0f, 1e-3f);
    EXPECT_EQ(FirstHit(from, to, HitFilterNone, true), nullptr);
}

TEST_F(DemoWorldQueryTest, ShotsPassTheLadderAndTheLookTriggerThatProbesHit) {
    // Both rail queries use the same segment, so the filter alone accounts for the different
    // results.
    const D3DXVECTOR3 railFrom(522, 100, 600), railTo(522, 100, 800);
    EXPECT_EQ(FirstHit(railFrom, railTo), Named("ladder1"));
    EXPECT_EQ(FirstHit(railFrom, railTo, HitFilterNoHeroNoLook), nullptr);
    const D3DXVECTOR3 crateFrom(-700, 16, 640), crateTo(-400, 16, 640);
    EXPECT_EQ(FirstHit(crateFrom, crateTo, HitFilterNotIgnored), Named("look_crate"));
    EXPECT_EQ(FirstHit(crateFrom, crateTo, HitFilterNoHeroNoLook), nullptr);
}

TEST_F(DemoWorldQueryTest, TheSignsTwoSubsetsGiveTheirOwnTextures) {
    HOBJECT sign = Named("notice_board");
    ASSERT_NE(sign, nullptr);
    SegmentHit board, post;
    EXPECT_EQ(FirstHit({-470, 300, 600}, {-470, 0, 600}, HitFilterNone, false, &board), sign);
    // The shot drops from y 300 at fixed x and z, so it meets the top of the board at y 144, where
    // the normal points straight up.
    ExpectVec(board.vPoint, {-470, 144, 600}, 1e-3f);
    ExpectVec(board.vNormal, {0, 1, 0}, 1e-4f);
    EXPECT_EQ(FirstHit({-500, 50, 500}, {-500, 50, 700}, HitFilterNone, false, &post), sign);
    EXPECT_NE(board.dwMaterial, 0u);
    EXPECT_NE(post.dwMaterial, 0u);
    EXPECT_NE(board.dwMaterial, post.dwMaterial);
    EXPECT_EQ(TakeConsole().find("ERROR"), std::string::npos);
}

TEST_F(DemoWorldQueryTest, ShotsAtTheGuardTellHeadTorsoArmsAndLegsApart) {
    HOBJECT guard = Named("guard_demo"); // at (150, 0, 100), in its bind pose once posed
    ASSERT_NE(guard, nullptr);
    EEngine::UpdateSkinCollisions(guard);
    // The guard faces +z, so his right side faces +x: a shot from there meets the right
    // arm or leg first.
    const struct {
        // Direction matters: the arm shots share one line at height 80, as the leg shots do at 30,
        // and swapping the ends changes which limb is nearest.
        D3DXVECTOR3 from, to;
        const char* zone;
        const char* node;
        DWORD bodyPart;
    } shots[] = {
        {{150, 104, -200}, {150, 104, 400}, "glowa", "Bip01_Head", BODY_PART_HEAD},
        {{150, 80, -200}, {150, 80, 400}, "dolny_tulow", "Bip01_Pelvis", BODY_PART_NONE},
        {{-100, 80, 100}, {400, 80, 100}, "lewa_reka", "Bip01_L_UpperArm", BODY_PART_LEFT_ARM},
        {{400, 80, 100}, {-100, 80, 100}, "prawa_reka", "Bip01_R_UpperArm", BODY_PART_RIGHT_ARM},
        {{-100, 30, 100}, {400, 30, 100}, "lewa_noga", "Bip01_L_Thigh", BODY_PART_LEFT_LEG},
        {{400, 30, 100}, {-100, 30, 100}, "prawa_noga", "Bip01_R_Thigh", BODY_PART_RIGHT_LEG},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.zone);
        SegmentHit hit;
        // A fatal check, so the zone, node and body part are compared only for a hit on the guard.
        ASSERT_EQ(FirstHit(shot.from, shot.to, HitFilterNone, false, &hit), guard);
        EXPECT_STREQ(hit.SkinHit.szZone, shot.zone);
        EXPECT_STREQ(hit.szNode, shot.node);
        EXPECT_EQ(hit.dwBodyPart, shot.bodyPart);
    }
    SegmentHit miss; // between the legs
    EXPECT_NE(FirstHit({150, 30, -200}, {150, 30, 400}, HitFilterNone, false, &miss), guard);
}
