/*
 * Checks which segments and boxes count as hidden behind the quads held by VisBlockers. Tests
 * place meshes with the two fixture helpers, turn some of them into blockers and then query from
 * chosen points. The blockers sit in one global object and do not follow their source mesh, so the
 * fixture clears them when a test ends. The last test lets the world loader make the blocker
 * instead of adding it by hand.
 */
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/VisBlockers.h"

using qvtest::EngineTest;
using qvtest::WorldTest;

namespace {

// The fixture's mesh is a quad of half-size 40 in its x-y plane.
class VisBlockersTest : public EngineTest {
protected:
    void TearDown() override {
        VisBlockers.Clear();
        EngineTest::TearDown();
    }

    static HOBJECT Place(DWORD type, const D3DXVECTOR3& pos, const D3DXVECTOR3& scale = {1.0f, 1.0f, 1.0f}) {
        HOBJECT h = Add(type, type == OT_MESH ? qvtest::kQuadFile : nullptr);
        EEngine::SetObjectPosition(h, &pos, false);
        EEngine::SetObjectScale(h, &scale);
        EEngine::UpdateSkinCollisions(h); // a skinned mesh's box follows its nodes
        return h;
    }

    // A quad of x 20..180, y -80..80 at z 500 unless placed elsewhere.
    static HOBJECT AddBlockerAt(const D3DXVECTOR3& pos = {100.0f, 0.0f, 500.0f},
                                const D3DXVECTOR3& scale = {2.0f, 2.0f, 1.0f}) {
        HOBJECT mesh = Place(OT_MESH, pos, scale);
        // EXPECT rather than ASSERT, because gtest's fatal macros work only in functions that
        // return void.
        EXPECT_TRUE(VisBlockers.AddBlocker(mesh));
        return mesh;
    }
};

bool Blocked(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    return VisBlockers.IsSegmentBlocked(&from, &to);
}

} // namespace

TEST_F(VisBlockersTest, SegmentsMeetEitherTriangleOfTheQuadOrMissIt) {
    struct Case {
        const char* name;
        D3DXVECTOR3 from, to;
        bool blocked;
    };
    // The two triangle cases hit opposite corners, 60 left and 60 up from the centre against 60
    // right and 60 down, and run in opposite directions, so the side a segment comes from does not
    // matter. Stopping one unit before the plane and running within it both count as misses.
    const Case cases[] = {
        {"through the centre", {100, 0, 0}, {100, 0, 1000}, true},
        {"through the first triangle", {40, 60, 0}, {40, 60, 1000}, true},
        {"through the second triangle", {160, -60, 1000}, {160, -60, 0}, true},
        {"beside the quad", {200, 0, 0}, {200, 0, 1000}, false},
        {"above the quad", {100, 90, 0}, {100, 90, 1000}, false},
        {"ending short of the plane", {100, 0, 0}, {100, 0, 499}, false},
        {"lying in the plane", {0, 0, 500}, {200, 0, 500}, false},
    };
    EXPECT_FALSE(Blocked({100, 0, 0}, {100, 0, 1000})) << "no blockers yet";
    AddBlockerAt();
    for (const Case& c : cases) EXPECT_EQ(Blocked(c.from, c.to), c.blocked) << c.name;
    const D3DXVECTOR3 p(100, 0, 0);
    EXPECT_FALSE(VisBlockers.IsSegmentBlocked(nullptr, &p));
    EXPECT_FALSE(VisBlockers.IsSegmentBlocked(&p, nullptr));
}

TEST_F(VisBlockersTest, BlockersStayWhereTheirMeshWasAndClearStartsAgainAtEntryZero) {
    const D3DXVECTOR3 from(100, 0, 0), to(100, 0, 1000);
    HOBJECT mesh = AddBlockerAt();
    const D3DXVECTOR3 away(5000, 0, 0);
    EEngine::SetObjectPosition(mesh, &away, false);
    EXPECT_TRUE(Blocked(from, to));
    Engine.DeleteObject(mesh);
    EXPECT_TRUE(Blocked(from, to));

    EXPECT_FALSE(VisBlockers.AddBlocker(nullptr));
    EXPECT_FALSE(VisBlockers.AddBlocker(Add(OT_LIGHT)));
    AddBlockerAt({5000, 0, 500});
    // The two refused calls take no entry, while the entry of the deleted mesh still counts: 1 + 1
    // = 2.
    EXPECT_EQ(VisBlockers.m_iMaxBlockers, 2);

    VisBlockers.Clear();
    EXPECT_FALSE(Blocked(from, to));
    AddBlockerAt({5000, 0, 500});
    EXPECT_EQ(VisBlockers.m_iMaxBlockers, 1);
    EXPECT_TRUE(VisBlockers.m_Blockers[0].bUsed);
}

TEST_F(VisBlockersTest, ObjectsAreHiddenOnlyWhenTheirWholeBoxIsBehindABlocker) {
    const D3DXVECTOR3 eye(100, 0, 0);
    HOBJECT behind = Place(OT_MESH, {100, 0, 800});
    HOBJECT partly = Place(OT_MESH, {340, 0, 800});
    HOBJECT skinBehind = Place(OT_SKINMESH, {100, 0, 800});
    HOBJECT skinPartly = Place(OT_SKINMESH, {360, 0, 800}); // its nodes reach x 370
    EXPECT_FALSE(VisBlockers.IsMeshHidden(&eye, behind)) << "no blockers yet";

    // From an eye at z 0, a point at z 800 crosses the blocker's plane at 500 / 800 = 0.625 of its
    // sideways offset. The mesh behind spans x 60..140 and lands on 75..125, well inside; the
    // partly hidden one spans 300..380 and lands on 225..275, past the edge at 260.
    AddBlockerAt({100, 0, 500}, {4, 4, 1}); // x -60..260, y -160..160
    EXPECT_TRUE(VisBlockers.IsMeshHidden(&eye, behind));
    EXPECT_FALSE(VisBlockers.IsMeshHidden(&eye, partly));
    EXPECT_TRUE(VisBlockers.IsSkinMeshHidden(&eye, skinBehind));
    EXPECT_FALSE(VisBlockers.IsSkinMeshHidden(&eye, skinPartly));
    // Each test takes only its own type.
    EXPECT_FALSE(VisBlockers.IsMeshHidden(&eye, skinBehind));
    EXPECT_FALSE(VisBlockers.IsSkinMeshHidden(&eye, behind));
    EXPECT_FALSE(VisBlockers.IsMeshHidden(nullptr, behind));
}

TEST_F(WorldTest, TheWorldsBlockerMeshesBecomeBlockersWhereTheyStood) {
    ASSERT_TRUE(LoadText("mesh prefabs\\special\\visibility_blocker.x\nxpos -600\nscaling_axis 4 4 1\n"));
    EXPECT_EQ(Engine.TotalObjects, 0u);
    // Both ends are at y 100, out of reach for an unscaled quad of half-size 40. Scaled by 4 it
    // covers x -760..-440, so the second pair, at x -200, passes beside it.
    const D3DXVECTOR3 front(-600, 100, -100), back(-600, 100, 100);
    EXPECT_TRUE(VisBlockers.IsSegmentBlocked(&front, &back));
    const D3DXVECTOR3 besideFront(-200, 100, -100), besideBack(-200, 100, 100);
    EXPECT_FALSE(VisBlockers.IsSegmentBlocked(&besideFront, &besideBack));
}
