// The search on a known graph (tests/fixtures/paths/ring.pth: eight nodes round an empty
// centre, 96 apart, SW = 0 counter-clockwise to W = 7), the path points with their
// zig-zag cuts, the node queries and the direction slots.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PathFixture.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"

using namespace qvtest;

namespace {

// Runs the path search on a ring of nodes read afresh for each test and checks what it leaves in a
// PathWalker. FillPathTo picks the node nearest to the goal, stores the chain of nodes leading
// there, and turns the chain into points that begin at the walker's own position. The zig-zag
// tests read a graph of one node instead, so that the points of the leg are known exactly, and the
// direction test needs no graph at all.
class PathSearchTest : public PathTest {
protected:
    void SetUp() override {
        PathTest::SetUp();
        Read("ring.pth");
        ring = PathMgr.m_pPaths;
        ASSERT_NE(ring, nullptr);
    }
    strPlace* Node(int index) { return CPathMgr::FindNode(ring, index); }

    // Points into PathMgr, so it must not be used after PathMgr.Clear().
    strPath* ring = nullptr;
};

std::vector<int> Chain(const PathWalker& w) {
    std::vector<int> chain;
    for (DWORD i = 0; i < w.dwPathNodes; ++i) chain.push_back(w.pPathNodes[i]->iPlace);
    return chain;
}

} // namespace

TEST_F(PathSearchTest, GreedyWalkRoundTheRingTakesTheLowerSlotOnATie) {
    PathWalker w;
    w.vPos = D3DXVECTOR3(-10.0f, 0.0f, -10.0f);
    const D3DXVECTOR3 goal(200.0f, 0.0f, 200.0f);
    PathMgr.FillPathTo(Node(0), &goal, &w, PATH_SEARCH_DEPTH);
    // Both ways round to node 4 take four links, and nodes 7 at (0, 96) and 1 at (96, 0) are
    // equally far from the goal (200, 200). The slot order alone decides, so a change in the order
    // of the loop over slots shows here.
    EXPECT_EQ(Chain(w), (std::vector<int>{0, 7, 6, 5, 4})) << "north (slot 0) before east (slot 2)";
    EXPECT_EQ(w.pTargetPlace, Node(4));
    EXPECT_EQ(w.vPathPoint[0], w.vPos);
    EXPECT_EQ(w.dwActPoint, 0u);
    EXPECT_GE(w.dwPathPoints, 2u);
    EXPECT_LE(w.dwPathPoints, 16u);
    // The whole array of 16 is filled, whatever dwPathPoints says.
    for (DWORD i = 0; i < 16; ++i) {
        EXPECT_GE(w.fPointFactor[i], 0.8f);
        EXPECT_LE(w.fPointFactor[i], 1.2f);
    }

    // Four links are needed and 3 allowed. The walker still holds the first result, so this also
    // shows that a failed search replaces the old chain and points.
    PathMgr.FillPathTo(Node(0), &goal, &w, 3);
    EXPECT_EQ(w.dwPathNodes, 0u) << "deeper than the limit";
    EXPECT_EQ(w.dwPathPoints, 1u) << "the position alone";
}

TEST_F(PathSearchTest, StartAtTheGoalGivesFourPointsBeforeSmoothing) {
    // At this level the search prints its counts, which is how the number of points before
    // smoothing can be seen.
    g_Settings.Debug = 3;
    PathWalker w;
    w.vPos = D3DXVECTOR3(0.0f, 0.0f, -99.0f);
    const D3DXVECTOR3 goal(1.0f, 0.0f, 1.0f);
    TakeConsole();
    PathMgr.FillPathTo(Node(0), &goal, &w, PATH_SEARCH_DEPTH);
    const std::string console = TakeConsole();
    EXPECT_NE(console.find(" CreatePathPoints stworzylo punktow 4"), std::string::npos) << console;
    EXPECT_NE(console.find("Wrocilo wezlow 1"), std::string::npos);
    ASSERT_EQ(w.dwPathNodes, 1u);
    ASSERT_EQ(w.dwPathPoints, 4u) << "a straight line keeps its points";
    EXPECT_EQ(w.vPathPoint[0], w.vPos);
    // The leg from z -99 to the node at 0 gets points at 33% and 67%: -66.33 and -32.67. With both
    // ends that makes four.
    EXPECT_NEAR(w.vPathPoint[1].z, -99.0f + 0.33f * 99.0f, 1e-3f);
    EXPECT_NEAR(w.vPathPoint[2].z, -99.0f + 0.67f * 99.0f, 1e-3f);
    EXPECT_EQ(w.vPathPoint[3], Node(0)->realpos);
}

TEST_F(PathSearchTest, AGoalFarFromEveryNodeChangesNothing) {
    PathWalker w;
    // A value the search would not leave by chance, to show that the walker stays untouched.
    w.dwPathPoints = 7;
    const D3DXVECTOR3 goal(200000.0f, 0.0f, 0.0f);
    TakeConsole();
    PathMgr.FillPathTo(Node(0), &goal, &w, PATH_SEARCH_DEPTH);
    EXPECT_NE(TakeConsole().find("Nie ma docelowego wezla!"), std::string::npos);
    EXPECT_EQ(w.dwPathPoints, 7u);
    EXPECT_EQ(w.pTargetPlace, nullptr);
}

// The points of one leg (0, 33, 67, 100 along x) and a final point: a turn back is cut
// always, a right angle only when the shortcut is clear.
struct ZigZagCase {
    const char* name;
    D3DXVECTOR3 finalPoint;
    bool wall; // across the shortcut from point 2 to the final point
    DWORD points;
};

class PathZigZagTest : public PathTest, public testing::WithParamInterface<ZigZagCase> {};

TEST_P(PathZigZagTest, CutsAsTheTurnAndTheShortcutSay) {
    const ZigZagCase& c = GetParam();
    if (c.wall) {
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        desc.dwFlags = OBJECT_FLAGS_DEFAULT;
        // Stands about midway between point 2 at (67, 0, 0) and the right-angle final point (100,
        // 0, 100).
        desc.vPos = D3DXVECTOR3(83.0f, 32.0f, 50.0f);
        desc.vScale = D3DXVECTOR3(10.0f, 200.0f, 10.0f);
        CopyStr(desc.szFileName, sizeof desc.szFileName, "meshes\\cube.x");
        ASSERT_NE(Engine.AddObject(&desc), nullptr);
    }
    // One node at x 100 with the walker at 0 gives the points 0, 33, 67 and 100, and the final
    // point makes five. A cut drops the corner at 100, which leaves four.
    tree.Write("leg.pth", "0\nm_pPath 1 1 1\nplace 0\nposx 100\nrealposx 100\nrealposy 0\n");
    Read("leg.pth");
    PathWalker w;
    w.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Must be set before FillPathTo, which builds the points with it.
    w.vFinalPoint = c.finalPoint;
    const D3DXVECTOR3 goal(100.0f, 0.0f, 0.0f);
    PathMgr.FillPathTo(CPathMgr::FindNode(PathMgr.FindPath(1, 1, 1), 0), &goal, &w, PATH_SEARCH_DEPTH);
    EXPECT_EQ(w.dwPathPoints, c.points);
    EXPECT_EQ(w.vPathPoint[w.dwPathPoints - 1], c.finalPoint);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, PathZigZagTest,
    testing::Values(ZigZagCase{"TurnBackCut", D3DXVECTOR3(50.0f, 0.0f, 0.0f), false, 4},
                    ZigZagCase{"TurnBackCutDespiteAWall", D3DXVECTOR3(50.0f, 0.0f, 10.0f), true, 4},
                    ZigZagCase{"RightAngleCutWhenClear", D3DXVECTOR3(100.0f, 0.0f, 100.0f), false, 4},
                    ZigZagCase{"RightAngleKeptBehindAWall", D3DXVECTOR3(100.0f, 0.0f, 100.0f), true, 5},
                    ZigZagCase{"StraightOnKept", D3DXVECTOR3(200.0f, 0.0f, 0.0f), false, 5}),
    [](const testing::TestParamInfo<ZigZagCase>& info) { return std::string(info.param.name); });

TEST_F(PathSearchTest, NodeQueriesTakeTheNearestAndTheFirstOnATie) {
    strPath* graph = nullptr;
    strPlace* node = nullptr;
    const D3DXVECTOR3 between(48.0f, 0.0f, 0.0f); // as near to 0 as to 1; 0 comes first in the list
    PathMgr.FindNearestNode(&between, &graph, &node);
    EXPECT_EQ(graph, ring);
    EXPECT_EQ(node, Node(0));
    // The node passed in does not bound the search: given node 5, it answers node 3.
    EXPECT_EQ(CPathMgr::FindNearestNodeInPath(Node(5), D3DXVECTOR3(190.0f, 0.0f, 100.0f)), Node(3));

    PathWalker w;
    w.vPos = D3DXVECTOR3(100.0f, 0.0f, 190.0f);
    PathMgr.FindPlaceFor(&w);
    EXPECT_EQ(w.pPathGraph, ring);
    EXPECT_EQ(w.pActPlace, Node(5));
    EXPECT_EQ(w.vPathPoint[0], w.vPos);

    // The walker still points at the graph and node just dropped. With no graph left, the lookup
    // has to set both to null rather than keep them.
    PathMgr.Clear();
    PathMgr.FindCharacterNode(&w);
    EXPECT_EQ(w.pPathGraph, nullptr);
    EXPECT_EQ(w.pActPlace, nullptr);
}

TEST(PathDirectionTest, EachDirectionFallsInItsSlot) {
    const struct {
        float x, z;
        int slot;
    } cases[] = {
        {0, 1, 0},   {1, 1, 1},     {1, 0, 1},   {1, 0.5f, 1}, {1, -0.5f, 2}, {1, -1, 3},  {0.5f, -1, 3},
        {0, -1, 3},  {-0.5f, -1, 4}, {-1, -1, 5}, {-1, -0.5f, 5}, {-1, 0, 6},  {-1, 0.5f, 6}, {-1, 1, 6},
        {-0.5f, 1, 7}, {0.5f, 1, 0}, {0, 0, 1},
    };
    // The slots are not eight equal sectors centred on the axes: due east (1, 0) gives 1, due
    // south (0, -1) gives 3 and due west (-1, 0) gives 6. The height of 7 must have no effect, and
    // a zero direction still gives a slot.
    for (const auto& c : cases)
        EXPECT_EQ(CPathMgr::DirectionIndex(D3DXVECTOR3(c.x, 7.0f, c.z)), c.slot) << c.x << " " << c.z;
}
