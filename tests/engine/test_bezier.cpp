/*
 * Checks path files of bezier nodes and the objects that ride along them. A test takes or edits a
 * fixture's text, adds riders, loads the path and then steps frames of 1/20 s. Riders have to
 * exist before the load, because loading is what starts them or puts them at their start node.
 * Expected positions come from arithmetic on a square with edges of 100 units ridden at 50 units a
 * second, so an edge takes 2 s and a lap 8 s. BezierMgr, Engine, GameAI and the settings are
 * globals shared by the tests.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/AIFixture.h"
#include "support/MathExpect.h"
#include "engine/BezierMgr.h"

using qvtest::AITest;
using qvtest::Near;

namespace {

// The square's corners in riding order, A to B to C to D and back to A. Neighbours are 100 units
// apart, so 150 units from A is halfway from B to C, at (100, 0, 50).
const D3DXVECTOR3 A(0, 0, 0), B(100, 0, 0), C(100, 0, 100), D(0, 0, 100);

} // namespace

// A rider keeps its ride in the object itself, in BezierMovingParams and BezierMovingState, while
// the nodes belong to BezierMgr. A ride therefore holds node pointers that are good until the
// nodes are cleared.
class BezierTest : public AITest {
protected:
    // The fixture's text, to be changed and written into the tree.
    static std::string FixtureText(const char* fixture) {
        // Binary mode keeps the bytes as they are, which the edits in the tests rely on, as they
        // search for text with newlines in it. A fixture that cannot be read gives an empty
        // string, and a later replace at npos then throws std::out_of_range.
        std::ifstream in(qvtest::Fixture(std::string("bezier/") + fixture), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes the fixture afresh under its own name before loading it. A test that has edited a
    // file of that name must call BezierMgr.Load itself, or its edits are overwritten.
    bool LoadPath(const char* fixture) {
        tree.Write(std::string("worlds/") + fixture, FixtureText(fixture));
        return BezierMgr.Load((std::string("worlds\\") + fixture).c_str());
    }

    // A mesh that rides from the named node; its parameters are changed by the caller
    // before the path file is read.
    HOBJECT AddRider(const char* startNode, EBezierMovingParams* params) {
        HOBJECT h = Add(OT_MESH);
        EEngine::SetObjectName(h, "rider");
        params->bEnabled = 1;
        // The copy is not bounded: the node name and its terminator have to fit into szStartNode.
        std::strcpy(params->szStartNode, startNode);
        EEngine::SetBezierMovingParams(h, params);
        return h;
    }

    // Adds the rider first and loads second, since the load starts the ride. The parameters are
    // taken by value, so AddRider can fill in the start node without touching the caller's struct.
    // EXPECT_TRUE does not return, so the object is handed back even after a failed load.
    HOBJECT RideSquare(EBezierMovingParams params = EBezierMovingParams(),
                       const char* fixture = "square.bzr") {
        // The std::string makes this a comparison of text and not of pointers. The first node has
        // a different name in the two fixtures.
        HOBJECT h = AddRider(fixture == std::string("open.bzr") ? "start" : "a", &params);
        EXPECT_TRUE(LoadPath(fixture));
        return h;
    }

    // Frames of 1/20 s.
    static void Ride(double seconds) {
        Engine.fFrameTime = 0.05f;
        // Rounds to the nearest count of frames: 0.95 / 0.05 may come out just below 19, and a
        // plain cast would then lose a frame, which is 2.5 units at full speed.
        for (int frames = int(std::lround(seconds / 0.05)); frames > 0; --frames)
            BezierMgr.StartObjectOnPath();
    }
};

// The node is found as "A" here and as "a" elsewhere, so names are matched without regard to case.
// The numbers in the file have become pointers, and d leads back to a, which closes the loop.
TEST_F(BezierTest, NodesAreLinkedByNumberAndSampledIntoStraightSegments) {
    ASSERT_TRUE(LoadPath("square.bzr"));
    const BezierNode* a = BezierMgr.FindNode("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(BezierMgr.Nodes()->nr, 4u); // the last node read heads the list
    EXPECT_EQ(a->pNextInPath, BezierMgr.FindNode("b"));
    EXPECT_EQ(BezierMgr.FindNode("d")->pNextInPath, a);
    EXPECT_EQ(BezierMgr.FindNodeByNr(3), BezierMgr.FindNode("c"));
    EXPECT_EQ(BezierMgr.FindNode(""), nullptr);
    EXPECT_EQ(a->iNumPoints, BEZIER_SAMPLES);
    EXPECT_TRUE(Near(a->vPoints[0], A, 1e-4f));
    // The last sample lies on the next node's position, so neighbouring curves join without a gap.
    EXPECT_TRUE(Near(a->vPoints[199], B, 1e-4f));
    EXPECT_NEAR(a->dLength, 100.0, 1e-3);
    // The incoming direction is the last segment of the node that leads here.
    D3DXVECTOR3 incoming;
    // The stored direction need not have unit length, so it is normalised before the comparison. b
    // is reached from a along +x.
    D3DXVec3Normalize(&incoming, &BezierMgr.FindNode("b")->vIncomingDirection);
    EXPECT_TRUE(Near(incoming, D3DXVECTOR3(1, 0, 0), 1e-3f));
}

// The expected points fit a cubic with control points (0, 0, 0), (0, 100, 0), (100, 100, 0) and
// (100, 0, 0). At t = 0.25, x is 3 x 0.0625 x 0.75 x 100 + 0.015625 x 100 = 15.625 and y is 3 x
// 0.25 x 0.75 x 100 = 56.25.
TEST_F(BezierTest, CurvePointsFollowTheCubicAndItsEnds) {
    ASSERT_TRUE(LoadPath("curve.bzr"));
    const BezierNode* arc = BezierMgr.FindNode("arc");
    EXPECT_TRUE(Near(EBezierMgr::CurvePoint(arc, 50, 100), D3DXVECTOR3(50, 75, 0), 1e-4f));
    EXPECT_TRUE(Near(EBezierMgr::CurvePoint(arc, 25, 100), D3DXVECTOR3(15.625f, 56.25f, 0), 1e-4f));
    // Steps outside 0 to 100 are held to the curve's ends and not extrapolated.
    EXPECT_TRUE(Near(EBezierMgr::CurvePoint(arc, -1, 100), D3DXVECTOR3(0, 0, 0)));
    EXPECT_TRUE(Near(EBezierMgr::CurvePoint(arc, 101, 100), D3DXVECTOR3(100, 0, 0)));
    // A node without a successor has no curve: it gets two points, no length, and its own position
    // for a step in between.
    const BezierNode* end = BezierMgr.FindNode("arc_end");
    EXPECT_EQ(end->iNumPoints, 2u);
    EXPECT_EQ(end->dLength, 0.0);
    EXPECT_TRUE(Near(EBezierMgr::CurvePoint(end, 50, 100), D3DXVECTOR3(100, 0, 0)));

    // dLength is the sum of the 199 straight pieces, not the true arc length. Adding them here in
    // the same order and in double is what allows a comparison as tight as EXPECT_DOUBLE_EQ.
    double sum = 0.0;
    for (int i = 1; i < 200; ++i) {
        D3DXVECTOR3 step = arc->vPoints[i] - arc->vPoints[i - 1];
        sum += D3DXVec3Length(&step);
    }
    EXPECT_DOUBLE_EQ(arc->dLength, sum);
    // The exact arc of this cubic is 200 long and straight pieces fall slightly short of it, so
    // 190 is a close lower bound. The chord is 100 and the control polygon 3 x 100.
    EXPECT_GT(arc->dLength, 190.0); // longer than the chord, shorter than the control polygon
    EXPECT_LT(arc->dLength, 300.0);
    EXPECT_DOUBLE_EQ(BezierMgr.GetPathLength("arc"), arc->dLength);
}

// The sum walks pNext, the list of loaded nodes, while the route follows pNextInPath. The two
// agree because the square is the one path loaded and the route ends on coming back to its first
// node, whichever that is. An unknown name gives length 0.
TEST_F(BezierTest, PathLengthOfALoopCountsEachNodeOnce) {
    ASSERT_TRUE(LoadPath("square.bzr"));
    double sum = 0.0;
    for (const BezierNode* n = BezierMgr.Nodes(); n; n = n->pNext) sum += n->dLength;
    EXPECT_DOUBLE_EQ(BezierMgr.GetPathLength("a"), sum);
    EXPECT_DOUBLE_EQ(BezierMgr.GetPathLength("c"), sum);
    EXPECT_NEAR(sum, 400.0, 1e-3);
    EXPECT_EQ(BezierMgr.GetPathLength("missing"), 0.0);
}

TEST_F(BezierTest, PathPositionsAtKnownDistances) {
    ASSERT_TRUE(LoadPath("square.bzr"));
    struct Case {
        const char* node;
        double distance;
        D3DXVECTOR3 position, direction;
    };
    // Distance is used up edge by edge: from c, 250 is 100 to d, 100 to a and 50 more towards b.
    // 450 is one lap of 400 plus 50, and 4000050 is 10,000 laps plus 50, where an error in the lap
    // length counts 10,000 times. A negative distance stays at the start node, whose direction is
    // the mean of arriving along -z and leaving along +x.
    const Case cases[] = {
        {"a", 50.0, D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(1, 0, 0)},
        {"a", 150.0, D3DXVECTOR3(100, 0, 50), D3DXVECTOR3(0, 0, 1)},
        {"a", -20.0, A, D3DXVECTOR3(0.7071f, 0, -0.7071f)}, // the corner's smoothed direction
        {"c", 250.0, D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(1, 0, 0)},
        {"a", 450.0, D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(1, 0, 0)}, // round the loop
        {"a", 4000050.0, D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 position, direction;
        BezierMgr.GetPathPosition(c.node, c.distance, &position, &direction);
        EXPECT_TRUE(Near(position, c.position, 0.1f)) << c.node << " " << c.distance;
        EXPECT_TRUE(Near(direction, c.direction, 0.01f)) << c.node << " " << c.distance;
    }
    // An unknown node leaves the output as it was, so the caller's 7s survive.
    D3DXVECTOR3 untouched(7, 7, 7);
    BezierMgr.GetPathPosition("missing", 10.0, &untouched, nullptr);
    EXPECT_TRUE(Near(untouched, D3DXVECTOR3(7, 7, 7)));
}

// 1000 lies past the chain's 200 units, and without a loop to wrap round, the position is held at
// the last node. That node has no outgoing edge, so the direction is that of the edge leading in,
// along +z.
TEST_F(BezierTest, PastTheEndOfAnOpenChainIsItsLastNode) {
    ASSERT_TRUE(LoadPath("open.bzr"));
    D3DXVECTOR3 position, direction;
    BezierMgr.GetPathPosition("start", 1000.0, &position, &direction);
    EXPECT_TRUE(Near(position, C));
    EXPECT_TRUE(Near(direction, D3DXVECTOR3(0, 0, 1), 0.01f));
    EXPECT_NEAR(BezierMgr.GetPathLength("start"), 200.0, 1e-3);
}

TEST_F(BezierTest, ZeroLengthNodesAreReported) {
    // TakeConsole hands over the text gathered so far and empties it, so this call drops earlier
    // output and the next one sees what the load wrote.
    TakeConsole();
    // A node of zero length is reported, but the load still succeeds.
    ASSERT_TRUE(LoadPath("zero.bzr"));
    EXPECT_EQ(TakeConsole(), "ERROR in BezierMgr.cpp: Bezier Node length is zero!\n");
    EXPECT_FALSE(BezierMgr.Load("worlds\\none.bzr"));
    EXPECT_EQ(TakeConsole(), ""); // a missing file is not reported
}

// A speed of many laps a frame would make each step smaller than the frame time's
// rounding unit: speeds are held to 100 path lengths (here 4 x 100) a second.
TEST_F(BezierTest, SpeedsBeyondWhatAPathCanUseAreCutAndReported) {
    std::string text = FixtureText("square.bzr");
    // The first pass changes the speed of a; its line no longer matches, so the second pass finds
    // that of b. c keeps 50, which shows that a speed below the limit is left alone.
    for (int node = 0; node < 2; ++node) text.replace(text.find("values 50"), 9, "values 1e30");
    tree.Write("worlds/fast.bzr", text);
    EBezierMovingParams params;
    HOBJECT h = AddRider("a", &params);
    TakeConsole();
    ASSERT_TRUE(BezierMgr.Load("worlds\\fast.bzr"));
    const std::string lines = TakeConsole();
    EXPECT_NE(lines.find("ERROR in worlds\\fast.bzr: speed 1e+30 of node a cut to 40000\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("of node b cut to 40000"), std::string::npos) << lines;
    EXPECT_FLOAT_EQ(BezierMgr.FindNode("c")->fValues[0], 50.0f);
    Ride(0.05); // ends, still riding
    EXPECT_TRUE(EEngine::IsBezierMoving(h));
}

// Speeds are bounded by the length of all paths: a tiny loop beside a long path can
// still be fast enough for billions of laps a frame. The frame's ride is cut short.
TEST_F(BezierTest, AFrameRidesABoundedNumberOfSegments) {
    // The tiny loop leads back to itself and is less than 1 + 1 + 1.42 = 3.42 units round, the
    // length of its control polygon. The far path is 3e9 long, so the limit is about 3e11 units a
    // second. A frame of 0.05 s would cover 1.5e10 units, more than four billion laps.
    tree.Write("worlds/loop.bzr", "bezier_node tiny\nnr 1\npos 0 0 0\nksztalt1 1 0 0\nksztalt2 1 0 1\n"
                                  "values 1e30 0 0 0 0\nnext_in_path_nr 1\n"
                                  "bezier_node far\nnr 2\npos 0 0 0\nksztalt1 0 0 1e9\nksztalt2 0 0 2e9\n"
                                  "values 50 0 0 0 0\nnext_in_path_nr 3\n"
                                  "bezier_node far_end\nnr 3\npos 0 0 3e9\nvalues 50 0 0 0 0\n");
    EBezierMovingParams params;
    HOBJECT h = AddRider("tiny", &params);
    ASSERT_TRUE(BezierMgr.Load("worlds\\loop.bzr"));
    TakeConsole();
    Ride(0.05);
    // The cap is 2 to the power 20. Reaching it ends this frame's move but not the ride.
    EXPECT_NE(TakeConsole().find("ERROR in BezierMgr.cpp: rider rode 1048576 path segments in one frame"),
              std::string::npos);
    EXPECT_TRUE(EEngine::IsBezierMoving(h));
}

TEST_F(BezierTest, PathFilesRoundTrip) {
    TakeConsole();
    ASSERT_TRUE(LoadPath("full.bzr"));
    const BezierNode* gate = BezierMgr.FindNode("gate_node");
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(Near(gate->vPos, D3DXVECTOR3(1.5f, 2, 3)));
    EXPECT_TRUE(Near(gate->vKsztalt2, D3DXVECTOR3(7, 8, 9.25f)));
    EXPECT_STREQ(gate->szGameAISet, "gate_open");
    EXPECT_EQ(gate->bBlocker, 1);
    EXPECT_EQ(gate->dPauseTime, 2.5);
    EXPECT_STREQ(BezierMgr.FindNode("far_node")->szGameAISet, ""); // an empty rest keeps the field

    ASSERT_TRUE(BezierMgr.Save("worlds\\copy.bzr"));
    const std::string written = tree.Read("worlds/copy.bzr");
    // The first block runs up to the first blank line, and + 2 keeps both newlines. Comparing the
    // text catches a change in key order or decimals that a reload might still accept.
    EXPECT_EQ(
        written.substr(0, written.find("\n\n") + 2),
        "bezier_node far_node\nnr 1\npos 100.000000 0.000000 0.000000\nksztalt1 0.000000 0.000000 0.000000\n"
        "ksztalt2 0.000000 0.000000 0.000000\nlength " +
            [] {
                // The length is a sum of rounded pieces and need not be a round number, so the
                // expected text takes it from the node itself.
                char text[64];
                std::snprintf(text, sizeof text, "%.10lf", BezierMgr.FindNode("far_node")->dLength);
                return std::string(text);
            }() +
            "\nfixed_rotation 0.000000 0.000000 0.000000\ninterpolation_rotation 0.000000 0.000000 0.000000\n"
            "dont_follow 0\nemit_bomb 0\ngameai_set \ngameai_unset \ngive_action_to_mesh \nblocker 0\n"
            "dont_render 0\npause_in_node 0\npause_pause_time 0.000000\n"
            "values 30.000000 0.000000 0.000000 0.000000 0.000000\nnext_in_path_nr 2\n\n");

    // Owns copies of a node's fields, because the nodes are gone after Clear. The successor is
    // kept by name, since its address may differ after the reload.
    struct Snapshot {
        std::string name, set, unset, give;
        D3DXVECTOR3 pos, k1, k2, fixed, interp;
        float values[5];
        BYTE flags[6];
        double pause, length;
        std::string next;
    };
    auto snapshot = [](const BezierNode* n) {
        Snapshot s{n->szName,
                   n->szGameAISet,
                   n->szGameAIUnset,
                   n->szGiveActionTo,
                   n->vPos,
                   n->vKsztalt1,
                   n->vKsztalt2,
                   n->vFixedRotation,
                   n->vInterpolationRotation,
                   {},
                   {n->bDontFollow, n->bEmitBomb, n->bBlocker, n->bDontRender, n->bPauseInNode, 0},
                   n->dPauseTime,
                   n->dLength,
                   n->pNextInPath ? n->pNextInPath->szName : ""};
        // An array member cannot be initialised from another array, so the values start as zeros
        // and are filled here.
        std::memcpy(s.values, n->fValues, sizeof s.values);
        return s;
    };
    const Snapshot before[2] = {snapshot(BezierMgr.FindNode("gate_node")),
                                snapshot(BezierMgr.FindNode("far_node"))};
    // Clearing first makes sure that the nodes found afterwards come from the copy. They are
    // looked up by name, so their order in the list does not matter.
    BezierMgr.Clear();
    ASSERT_TRUE(BezierMgr.Load("worlds\\copy.bzr"));
    const Snapshot after[2] = {snapshot(BezierMgr.FindNode("gate_node")),
                               snapshot(BezierMgr.FindNode("far_node"))};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].set, before[i].set);
        EXPECT_EQ(after[i].unset, before[i].unset);
        EXPECT_EQ(after[i].give, before[i].give);
        // Vectors pass through text with six decimals and may differ by a rounding. The five
        // values are compared bit for bit further down, which holds as long as the fixture's
        // numbers survive that printing.
        EXPECT_TRUE(Near(after[i].pos, before[i].pos, 1e-5f));
        EXPECT_TRUE(Near(after[i].k1, before[i].k1, 1e-5f));
        EXPECT_TRUE(Near(after[i].k2, before[i].k2, 1e-5f));
        EXPECT_TRUE(Near(after[i].fixed, before[i].fixed, 1e-5f));
        EXPECT_TRUE(Near(after[i].interp, before[i].interp, 1e-5f));
        EXPECT_EQ(0, std::memcmp(after[i].values, before[i].values, sizeof before[i].values));
        EXPECT_EQ(0, std::memcmp(after[i].flags, before[i].flags, sizeof before[i].flags));
        EXPECT_EQ(after[i].pause, before[i].pause);
        EXPECT_NEAR(after[i].length, before[i].length, 1e-4);
        EXPECT_EQ(after[i].next, before[i].next);
    }
}

// Setting out from the start node counts as the first arrival, the end of lap one at 8 s as the
// second and the end of lap two at 16 s as the third. A ride of n laps thus ends on arrival n + 1.
TEST_F(BezierTest, RiderGoesRoundALoopAndStopsAfterItsLaps) {
    EBezierMovingParams params;
    params.dwLaps = 2;
    HOBJECT h = RideSquare(params);
    ASSERT_TRUE(EEngine::IsBezierMoving(h));
    Ride(1.0);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(50, 0, 0)));
    Ride(2.0);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(100, 0, 50)));
    EXPECT_EQ(h->BezierMovingState.pNode, BezierMgr.FindNode("b"));
    Ride(12.9); // 15.9 s: the end of the second lap is near
    EXPECT_TRUE(EEngine::IsBezierMoving(h));
    EXPECT_EQ(h->BezierMovingState.dwStartNodeArrivals, 2u);
    Ride(0.2); // the third arrival at the start node ends the ride there
    EXPECT_FALSE(EEngine::IsBezierMoving(h));
    EXPECT_EQ(h->BezierMovingState.dwStartNodeArrivals, 3u);
    EXPECT_TRUE(Near(h->vPos, A));
    Ride(1.0);
    EXPECT_TRUE(Near(h->vPos, A));
}

// Riders move in the engine-object manager's frame while its per-object pass and the
// bezier switch are both on.
TEST_F(BezierTest, TheEngineObjectFrameMovesRidersUnderItsSwitches) {
    HOBJECT h = RideSquare();
    // The cases share one rider and run in order. Both moving seconds stay on the straight edge
    // from A to B, so the distance between start and end equals the distance ridden, and the rider
    // finishes at 50 + 50 = 100 units, on B.
    const struct {
        bool updateObjects;
        bool updateBezier;
        float travel; // in one second
    } cases[] = {{true, true, 50.0f}, {true, false, 0.0f}, {false, true, 0.0f}, {true, true, 50.0f}};
    Engine.fFrameTime = 0.05f;
    for (const auto& c : cases) {
        g_Settings.UpdateObjects = c.updateObjects;
        g_Settings.UpdateBezier = c.updateBezier;
        const D3DXVECTOR3 start = h->vPos;
        for (int frame = 0; frame < 20; ++frame) EngineObject.Update();
        const D3DXVECTOR3 moved = h->vPos - start;
        EXPECT_NEAR(D3DXVec3Length(&moved), c.travel, 0.5f) << c.updateObjects << c.updateBezier;
    }
    EXPECT_TRUE(Near(h->vPos, B, 0.5f));
    // The switches are global, so they are left on for later tests whatever the last case was.
    g_Settings.UpdateObjects = g_Settings.UpdateBezier = true;
}

TEST_F(BezierTest, AnOpenChainJumpsBackToItsStartOrEndsItsLastLapThere) {
    HOBJECT endless = RideSquare(EBezierMovingParams(), "open.bzr");
    Ride(4.5); // two edges of 2 s each, then back to the start
    EXPECT_TRUE(Near(endless->vPos, D3DXVECTOR3(25, 0, 0)));
    // The jump back counts as an arrival, which makes two with the one at the outset.
    EXPECT_EQ(endless->BezierMovingState.dwStartNodeArrivals, 2u);
    // Clearing the nodes ends the first ride before its object is deleted.
    BezierMgr.Clear();
    Engine.DeleteObject(endless);

    EBezierMovingParams oneLap;
    oneLap.dwLaps = 1;
    HOBJECT once = RideSquare(oneLap, "open.bzr");
    // With one lap the ride ends on reaching the last node at 4 s. There is no jump back, so the
    // rider stays at C for the remaining half second.
    Ride(4.5);
    EXPECT_FALSE(EEngine::IsBezierMoving(once));
    EXPECT_TRUE(Near(once->vPos, C));
}

// The timeline is: start pause until 1 s, A to B until 3 s, pause at b until 4.5 s, three edges
// until 10.5 s, lap pause until 11 s. The last check, at 11.25 s, is 0.25 x 50 = 12.5 units past
// A.
TEST_F(BezierTest, PausesHoldTheRiderForTheirTime) {
    std::string text = FixtureText("square.bzr");
    text.replace(text.find("bezier_node b\n"), 14, "bezier_node b\npause_in_node 1\npause_pause_time 1.5\n");
    tree.Write("worlds/square.bzr", text);
    EBezierMovingParams params;
    params.dStartPause = 1.0;
    params.dLapPause = 0.5;
    HOBJECT h = AddRider("a", &params);
    // A place off the path, so that standing still in the start pause can be told from being put
    // at a.
    const D3DXVECTOR3 away(-50, 0, 0);
    EEngine::SetObjectPosition(h, &away, false);
    ASSERT_TRUE(BezierMgr.Load("worlds\\square.bzr"));

    Ride(0.95);
    EXPECT_TRUE(Near(h->vPos, away)); // the start pause keeps the object where it was
    Ride(1.0);                        // 1.95 s
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(47.5f, 0, 0)));
    Ride(1.5); // arrives at b at 3 s and waits there until 4.5 s
    EXPECT_TRUE(Near(h->vPos, B));
    Ride(1.55);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(100, 0, 25)));
    Ride(5.25); // 10.25 s: back at a at 10.5 s, where the lap pause holds it until 11 s
    Ride(0.5);
    EXPECT_TRUE(Near(h->vPos, A));
    Ride(0.5);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(12.5f, 0, 0)));
}

TEST_F(BezierTest, BlockersHoldRidersThatStopAtThemUntilTheyMayPass) {
    std::string text = FixtureText("square.bzr");
    text.replace(text.find("bezier_node c\n"), 14, "bezier_node c\nblocker 1\n");
    tree.Write("worlds/square.bzr", text);
    EBezierMovingParams waits;
    waits.bPassBlockers = 0;
    HOBJECT waiting = AddRider("a", &waits);
    EBezierMovingParams passes;
    HOBJECT passing = AddRider("a", &passes);
    ASSERT_TRUE(BezierMgr.Load("worlds\\square.bzr"));

    // Both riders reach c at 4 s. One second later the passing one is 50 units beyond it, while
    // the other still stands on C.
    Ride(5.0);
    EXPECT_TRUE(Near(waiting->vPos, C));
    EXPECT_TRUE(Near(passing->vPos, D3DXVECTOR3(50, 0, 100)));
    // Setting the held rider running again lets it leave the blocker.
    EEngine::SetBezierMovingRunning(waiting, true);
    Ride(1.0);
    EXPECT_TRUE(Near(waiting->vPos, D3DXVECTOR3(50, 0, 100)));
    // A lap takes 8 s, so an unhindered rider is back at the same point; a second hold would have
    // left it at C.
    Ride(8.0); // the next lap passes the blocker
    EXPECT_TRUE(Near(waiting->vPos, D3DXVECTOR3(50, 0, 100)));
    EXPECT_EQ(waiting->BezierMovingState.bHeld, 0);
}

TEST_F(BezierTest, RampsBringTheRiderToAHaltAndBackToFullSpeed) {
    HOBJECT h = RideSquare();
    EBezierMovingState& state = h->BezierMovingState;
    // The factor falls from 1 to 0 and averages 0.5, so 2 s cover about 2 x 50 x 0.5 = 50 units.
    // Stepping it once a frame can shift the halt by half a frame's travel, 1.25 units, which the
    // tolerance of 2 allows for.
    EEngine::SlowDownBezierMoving(h, 2.0);
    Ride(2.0);
    EXPECT_EQ(state.dSpeedFactor, 0.0);
    const D3DXVECTOR3 halted = h->vPos;
    EXPECT_NEAR(halted.x, 50.0f, 2.0f); // half of two seconds at full speed
    Ride(1.0);
    EXPECT_TRUE(Near(h->vPos, halted));

    EEngine::SpeedUpBezierMoving(h, 2.0);
    Ride(2.0); // the two ramps together cover what two seconds at full speed would
    EXPECT_EQ(state.dSpeedFactor, 1.0);
    EXPECT_EQ(state.dwSpeedMode, BEZIER_SPEED_STEADY);
    EXPECT_TRUE(Near(h->vPos, B));
    Ride(0.5);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(100, 0, 25)));
}

TEST_F(BezierTest, ArrivalsSetVariablesAndRunObjectActions) {
    std::string text = FixtureText("square.bzr");
    text.replace(text.find("bezier_node b\n"), 14,
                 "bezier_node b\ngameai_set reached_b\ngameai_unset left_a\ngive_action_to_mesh door1\n");
    tree.Write("worlds/square.bzr", text);
    HOBJECT door = Add(OT_MESH);
    EEngine::SetObjectName(door, "door1");
    GiveEmptyAction(door);
    EBezierMovingParams params;
    AddRider("a", &params);
    // Set beforehand, so that its removal on arrival can be seen.
    GameAI.SetZmienna("left_a", nullptr);
    ASSERT_TRUE(BezierMgr.Load("worlds\\square.bzr"));
    g_CallLog.clear();
    // b is reached at 2 s: at 1.9 s nothing may have happened yet, and at 2.1 s the arrival's
    // effects are in place.
    Ride(1.9);
    EXPECT_FALSE(GameAI.IsSet("reached_b"));
    Ride(0.2);
    EXPECT_TRUE(GameAI.IsSet("reached_b"));
    EXPECT_FALSE(GameAI.IsSet("left_a"));
    EXPECT_TRUE(door->bHasRun);
}

TEST_F(BezierTest, RidersFaceTheirTravelRollAndKeepOrientationOnDontFollowNodes) {
    std::string text = FixtureText("square.bzr");
    text.replace(text.find("bezier_node b\nnr 2\npos 100 0 0\n"), 30,
                 "bezier_node b\nnr 2\npos 100 0 0\ndont_follow 1\n");
    // After this replacement the line of a no longer matches, so the same search finds that of b
    // next. The edge from a to b then begins and ends with the same roll.
    text.replace(text.find("values 50 0 0 0 0"), 17, "values 50 90 0 0 0");
    text.replace(text.find("values 50 0 0 0 0"), 17, "values 50 90 0 0 0");
    tree.Write("worlds/square.bzr", text);
    EBezierMovingParams params;
    HOBJECT h = AddRider("a", &params);
    ASSERT_TRUE(BezierMgr.Load("worlds\\square.bzr"));

    Ride(1.0);
    EXPECT_TRUE(Near(h->Rotation.vForward, D3DXVECTOR3(1, 0, 0), 1e-3f));
    // A roll of 90 degrees about the travel direction lays the up axis flat.
    EXPECT_NEAR(h->Rotation.vUp.y, 0.0f, 1e-3f);
    // Copied at 1 s, halfway from a to b, since the rider's own rotation may go on changing.
    // Travel on b is along +z, so a rider that turned would no longer face +x.
    const ERotation atB = h->Rotation;
    Ride(2.0); // on b, which does not turn its riders
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(100, 0, 50)));
    EXPECT_TRUE(Near(h->Rotation.vForward, atB.vForward, 0.1f));
}

// Without bStartOnLoad the load puts the rider on its start node and leaves it at rest. At b it
// faces the mean of arriving along +x and leaving along +z.
TEST_F(BezierTest, RidersThatDoNotStartArePlacedAtTheirStartNode) {
    EBezierMovingParams params;
    params.bStartOnLoad = 0;
    HOBJECT placed = AddRider("b", &params);
    EBezierMovingParams missing;
    missing.bStartOnLoad = 0;
    HOBJECT lost = AddRider("nowhere", &missing);
    // Renamed before the load, because the report quotes the object's name.
    EEngine::SetObjectName(lost, "lost_rider");
    TakeConsole();
    ASSERT_TRUE(LoadPath("square.bzr"));
    EXPECT_TRUE(Near(placed->vPos, B));
    EXPECT_FALSE(EEngine::IsBezierMoving(placed));
    EXPECT_TRUE(Near(placed->Rotation.vForward, D3DXVECTOR3(0.7071f, 0, 0.7071f), 1e-3f));
    // The whole output is compared, so the rider that was placed must not add a report of its own.
    EXPECT_EQ(TakeConsole(),
              "ERROR: Start bezier node not found!\nBad node name:\nnowhere\nBad object name:\nlost_rider\n");
}

TEST_F(BezierTest, SavedGamesFindTheRidersNodesAgain) {
    HOBJECT h = RideSquare();
    Ride(3.0);
    // At 3 s the rider is 50 units past b, whose number is 2.
    const std::int32_t nr = EBezierMgr::SavedNodeNr(h);
    EXPECT_EQ(nr, 2);
    EBezierMovingParams saved = h->BezierMovingParams;
    // Pointers mean nothing in a later session. The current node is found again from its number,
    // and the start node from the parameters, which name it.
    h->BezierMovingState.pNode = h->BezierMovingState.pStartNode = nullptr; // as read from a file
    BezierMgr.RestoreRiderNodes(h, &saved, nr);
    EXPECT_EQ(h->BezierMovingState.pNode, BezierMgr.FindNode("b"));
    EXPECT_EQ(h->BezierMovingState.pStartNode, BezierMgr.FindNode("a"));
    // One more second covers the other half of the edge and ends on C, so the place between the
    // nodes was kept as well.
    Ride(1.0);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(100, 0, 100)));

    // Index 500 lies beyond the 200 samples of a node.
    h->BezierMovingState.iAktPointInNode = 500; // a damaged state stops that frame's move
    TakeConsole();
    Ride(0.05);
    // rfind with position 0 can match at the start of the text and nowhere else, so the result 0
    // means that the output begins with this prefix.
    EXPECT_EQ(TakeConsole().rfind("BezierMgr.cpp: Internal ERROR: ", 0), 0u);
    EXPECT_EQ(EBezierMgr::SavedNodeNr(nullptr), -1);

    BezierMgr.Clear(); // a ride does not outlive its nodes
    EXPECT_FALSE(EEngine::IsBezierMoving(h));
    EXPECT_EQ(h->BezierMovingState.pNode, nullptr);
    EXPECT_EQ(EBezierMgr::SavedNodeNr(h), -1);
}

TEST_F(BezierTest, TheDemoWorldsPathsAreClosedLoopsAndTheLiftWaitsAtItsBottom) {
    std::ifstream in(std::filesystem::path(QV_DATA_DIR) / "worlds" / "test.bzr", std::ios::binary);
    tree.Write("worlds/test.bzr", std::string(std::istreambuf_iterator<char>(in), {}));
    EBezierMovingParams lift; // the world file's keys for lift1: placed, started by an action
    lift.bStartOnLoad = 0;
    HOBJECT h = AddRider("lift_a", &lift);
    const D3DXVECTOR3 start(900, 0, 0);
    EEngine::SetObjectPosition(h, &start, false);
    TakeConsole();
    ASSERT_TRUE(BezierMgr.Load("worlds\\test.bzr"));
    // Empty output means that the load met no zero-length node, no speed to cut and no missing
    // start node.
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_NEAR(BezierMgr.GetPathLength("lift_a"), 480.0, 1e-2);
    // The circumference of a circle with radius 800 is about 5026.5. Cubics can approximate a
    // circle but not match it, hence the 10 units of tolerance.
    EXPECT_NEAR(BezierMgr.GetPathLength("yard_a"), 2.0 * D3DX_PI * 800.0, 10.0);
    EXPECT_EQ(BezierMgr.FindNode("yard_d")->pNextInPath, BezierMgr.FindNode("yard_a"));
    EXPECT_TRUE(Near(h->vPos, start));

    // The pause at the bottom runs from this call and not from the load. The lift then climbs 120
    // units in 2 s, and 2 s later it has made the arrival that sets lift_up.
    EEngine::StartBezierMoving(h);
    Ride(2.0); // the bottom's pause
    EXPECT_TRUE(Near(h->vPos, start));
    Ride(2.0);
    EXPECT_TRUE(Near(h->vPos, D3DXVECTOR3(900, 120, 0), 1.0f));
    Ride(2.0);
    EXPECT_TRUE(GameAI.IsSet("lift_up"));
}
