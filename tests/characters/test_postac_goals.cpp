// The goal finders on small hand-made path graphs beside the demo guard: the launcher's
// order of finders, the direct path to a near mesh, cover with its zig-zag fall-back,
// a shooting position, the patrol step, the free sides and the failure count.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "characters/PathMgr.h"
#include "characters/PathGridFixture.h"

using namespace qvtest;

namespace {

constexpr float kStep = kGridStep;

class PostacGoalsTest : public PathGridTest {};

TEST_F(PostacGoalsTest, TowardsTheHeroBeatsCoverAndStopsShortOfTheAlarmPoint) {
    Grid(7, false);
    guard->pActPlace = At(7, 0, 0);
    guard->vAlarmPoint = D3DXVECTOR3(0.0f, 0.0f, 6.0f * kStep);
    phase.bEstimateDoGracza = phase.bEstimateKryjowka = 1;
    mgr->LaunchEstimated(guard);
    EXPECT_EQ(guard->bEstimateDone, 1) << "estimate_do_gracza ran";
    ASSERT_NE(guard->pTargetPlace, nullptr);
    EXPECT_EQ(guard->pTargetPlace->realpos.x, 0.0f);
    EXPECT_EQ(guard->pTargetPlace->realpos.z, 3.0f * kStep) << "the node nearest the point short of the alarm";
    EXPECT_GE(guard->dwPathNodes, 2u);
    EXPECT_EQ(guard->dwFarUpdates, 0u);
}

TEST_F(PostacGoalsTest, ANearMeshReachedInOneNodeGivesTheThreePointPath) {
    strPath* path = PathMgr.AddPath();
    strPlace* only = PathMgr.NewPlace();
    CPathMgr::InsertPlace(path, only);
    guard->pPathGraph = path;
    guard->pActPlace = only;
    HOBJECT crate = Mesh(kMeshFile, D3DXVECTOR3(200.0f, 0.0f, 0.0f));
    EEngine::SetObjectName(crate, "crate");
    std::snprintf(phase.szEstimateDoMesha, sizeof phase.szEstimateDoMesha, "crate");
    mgr->LaunchEstimated(guard);
    ASSERT_EQ(guard->dwPathPoints, 3u);
    EXPECT_EQ(guard->vPathPoint[0], guard->vPos);
    EXPECT_EQ(guard->vPathPoint[1], crate->vPos);
    EXPECT_EQ(guard->vPathPoint[2], crate->vPos);
    EXPECT_EQ(guard->dwPathNodes, 2u);
    EXPECT_EQ(guard->pPathNodes[0], only);
    EXPECT_EQ(guard->pPathNodes[1], only);
}

TEST_F(PostacGoalsTest, CoverTakesTheNearestHiddenEdgeNodeAndAFullGridZigZags) {
    Grid(5, false);
    guard->pActPlace = At(5, 0, 0);
    guard->vAlarmPoint = D3DXVECTOR3(0.0f, 0.0f, 1000.0f);
    Wall(D3DXVECTOR3(-2.0f * kStep, 96.0f, 2.0f * kStep + 60.0f), 1.0f); // hides the corner (-2, 2)
    mgr->EstimateKryjowka(guard);
    ASSERT_NE(guard->pTargetPlace, nullptr);
    EXPECT_EQ(guard->pTargetPlace, At(5, -2, 2)) << "the one edge node hidden from the alarm point";

    PathMgr.Clear();
    Grid(3, true);
    guard->pActPlace = At(3, 0, 0);
    guard->dwPathNodes = 0;
    mgr->EstimateKryjowka(guard);
    ASSERT_EQ(guard->dwPathNodes, 2u) << "the zig-zag: two nodes";
    const strPlace* q = guard->pPathNodes[0];
    bool neighbour = false;
    for (const strPlace* n : At(3, 0, 0)->pNeighbours) neighbour |= n == q;
    EXPECT_TRUE(neighbour);
    EXPECT_NE(guard->pPathNodes[1], At(3, 0, 0));
}

TEST_F(PostacGoalsTest, FailedLaunchesCountAndFallBackToStanding) {
    Grid(3, false);
    guard->pActPlace = At(3, 0, 0);
    guard->vAlarmPoint = D3DXVECTOR3(0.0f, 0.0f, 30000.0f); // too far to chase
    // The hero there too: out of sight, so that vision never leaves the guard half alarmed
    // (levels 1 and 2 refuse phases under the stealth rules).
    PlaceHero(guard->vAlarmPoint);
    phase.bEstimateDoGracza = 1;
    for (int launch = 1; launch <= 4; ++launch) {
        ++mgr->m_dwFrame; // one launch a frame: a failed one is not tried again within its frame
        guard->pActFaza = &phase;
        mgr->LaunchEstimated(guard);
        EXPECT_EQ(guard->dwFarUpdates, DWORD(launch));
        EXPECT_EQ(guard->bSuspended, launch == 4) << "suspended on the fourth failure, launch " << launch;
        if (launch < 4) {
            EXPECT_EQ(guard->pActFaza, &botStoi) << "stands meanwhile";
        }
    }
}

// Straight walks of two nodes leave no node to test: no line of fire anywhere.
TEST_F(PostacGoalsTest, ShootingPositionFarAwayWithoutLineOfFireCountsAFailure) {
    Grid(5, false);
    guard->pActPlace = At(5, 0, 0);
    guard->vAlarmPoint = D3DXVECTOR3(0.0f, 0.0f, 5000.0f);
    mgr->EstimateDoStrzalu(guard);
    EXPECT_EQ(guard->dwPathNodes, 0u);
    EXPECT_EQ(guard->dwFarUpdates, 1u);
}

TEST_F(PostacGoalsTest, PatrolStepsToALevelNeighbourAndFreeSidesFollowTheGraph) {
    Grid(3, false);
    strPlace* centre = At(3, 0, 0);
    guard->pActPlace = centre;
    for (strPlace* n : centre->pNeighbours)
        if (n != At(3, 1, 0)) n->realpos.y = 40.0f; // only +x is level
    guard->vMoveDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    mgr->StartPatrol(guard);
    ASSERT_EQ(guard->dwPathNodes, 2u);
    EXPECT_EQ(guard->pPathNodes[0], centre);
    EXPECT_EQ(guard->pTargetPlace, At(3, 1, 0));

    guard->vAlarmPoint = D3DXVECTOR3(0.0f, 0.0f, 5000.0f); // ahead: left is -x, right +x
    guard->fDistToTarget = 5000.0f;
    EXPECT_TRUE(mgr->IsFreeLeft(guard));
    EXPECT_TRUE(mgr->IsFreeRight(guard));
    guard->pActPlace = At(3, 1, 0);
    EXPECT_TRUE(mgr->IsFreeLeft(guard));
    EXPECT_FALSE(mgr->IsFreeRight(guard)) << "no node right of the east edge";
    guard->fDistToTarget = 3000.0f;
    EXPECT_FALSE(mgr->IsFreeLeft(guard)) << "too near the alarm point";
}

} // namespace
