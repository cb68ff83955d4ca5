// The path file: writing and reading keep every graph, node, link and marker (each read
// reverses the order of graphs and of the nodes in a graph), the world checksum decides
// whether the file is used, and damaged files load what they can without harm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PathFixture.h"
#include "characters/PathMgr.h"

using namespace qvtest;

namespace {

// Puts graph text into the fixture's tree, loads it with Read into the global PathMgr and checks
// the result through lookups, the error log or the text that Written gives back. One test compares
// whole texts over two rounds, a table runs broken texts through the same steps, and the last test
// looks at the checksum that ties a path file to its world. Node and marker pointers lead into
// PathMgr, so they have to be fetched again after a Clear.
class PathFileTest : public PathTest {};

// A graph file of a header line and one graph holding the given lines.
std::string OneGraph(const std::string& lines) {
    // Node lines belong to the last "place" before them and graph lines to the last "m_pPath", so
    // the given lines must start with a node.
    return "0\nm_pPath 1 2 3\n" + lines;
}

// Gives no y or z. The node is still the current one when the text ends, so "idx" lines appended
// to it become its links: Node(0, 0) + "idx2 5000\n" links place 0 to place 5000 in slot 2.
std::string Node(int index, float x) {
    return "place " + std::to_string(index) + "\nposx " + std::to_string(x) + "\nrealposx " + std::to_string(x) + "\n";
}

} // namespace

TEST_F(PathFileTest, WriteReadWriteKeepsTheGraphsInReverseAndTwiceInOrder) {
    const std::string original = tree.Read("graphs.pth");
    Read("graphs.pth");
    ASSERT_EQ(CountGraphs(), 2);
    const std::string once = Written();
    EXPECT_NE(once, original);
    EXPECT_LT(once.find("m_pPath 1 0 20"), once.find("m_pPath 1 0 10")) << "graphs reversed";
    EXPECT_LT(once.find("place 0"), once.find("place 2")) << "nodes reversed";

    PathMgr.Clear();
    tree.Write("once.pth", once);
    Read("once.pth");
    EXPECT_EQ(Written(), original) << "read twice: the original order";

    strPath* first = PathMgr.FindPath(1, 0, 10);
    ASSERT_NE(first, nullptr);
    const strPlace* middle = CPathMgr::FindNode(first, 1);
    ASSERT_NE(middle, nullptr);
    // Slots 2 and 6 face each other, so node 1 stands between 2 and 0; a node with an empty slot
    // counts as an edge node.
    EXPECT_EQ(CPathMgr::GetNeighbour(middle, 2)->iPlace, 2);
    EXPECT_EQ(CPathMgr::GetNeighbour(middle, 6)->iPlace, 0);
    EXPECT_TRUE(CPathMgr::IsEdgeNode(middle));
    EXPECT_EQ(middle->realpos, D3DXVECTOR3(144.0f, 0.0f, 48.0f));
    strPath* second = PathMgr.FindPath(1, 0, 20);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->Radius, 200.5f);
    EXPECT_FLOAT_EQ(CPathMgr::FindNode(second, 0)->realpos.y, 32.25f);

    ASSERT_EQ(first->dwNumPathSM, 2u);
    EXPECT_STREQ(first->StickMarkers[1].szName, "cover_right");
    EXPECT_EQ(first->StickMarkers[1].pLeft, nullptr) << "a right-only marker";
    EXPECT_EQ(first->StickMarkers[1].pRight->iPlace, 1);
    // Marker 1 has no left node, so no "stick_left" line is written for it. The space after the 1
    // here and the newline in the next check keep numbers such as 10 from matching.
    EXPECT_EQ(once.find("stick_left 1 "), std::string::npos);
    EXPECT_NE(once.find("stick_right 1 1\n"), std::string::npos);
}

TEST_F(PathFileTest, AMarkerMissingFromTheWorldIsReportedByName) {
    Read("graphs.pth"); // no world: neither marker object exists
    const std::string errors = ErrorLog(tree);
    EXPECT_NE(errors.find("Path marker cover doesn't exist! Recalculate paths!"), std::string::npos);
    EXPECT_NE(errors.find("Path marker cover_right doesn't exist! Recalculate paths!"), std::string::npos);
}

struct DamagedCase {
    const char* name;
    std::string text;
    // 0 ends the test after the count, so the fields below are then not looked at.
    int graphs;
    int nodes;                   // of the first graph
    std::vector<int> linkOfNode; // place 0's neighbour numbers by slot, -1 for none
    const char* error;           // a line of "!error.txt", or null
};

class DamagedPathFileTest : public PathTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPathFileTest, LoadsWhatItCanWithoutHarm) {
    const DamagedCase& c = GetParam();
    tree.Write("damaged.pth", c.text);
    Read("damaged.pth");
    EXPECT_EQ(CountGraphs(), c.graphs);
    if (!c.graphs) return;
    EXPECT_EQ(CountNodes(PathMgr.m_pPaths), c.nodes);
    if (!c.linkOfNode.empty()) {
        const strPlace* zero = CPathMgr::FindNode(PathMgr.m_pPaths, 0);
        ASSERT_NE(zero, nullptr);
        // A row that gives links must give PATH_SLOTS of them, -1 included, because they are read
        // by slot index.
        for (int slot = 0; slot < PATH_SLOTS; ++slot) {
            const strPlace* n = zero->pNeighbours[slot];
            EXPECT_EQ(n ? n->iPlace : -1, c.linkOfNode[slot]) << "slot " << slot;
        }
    }
    if (c.error) {
        EXPECT_NE(ErrorLog(tree).find(c.error), std::string::npos) << ErrorLog(tree);
    }
    Written(); // and what was read can be written
}

// A link may point forward: node 0 names 5000 before that node's lines come. In the row of lines
// before their owners, place 4 comes before a graph, and the second posx and idx1 before a node,
// which leaves just the node at the end. A huge negative place number still makes a node, hence
// the 2 in the last row. GoogleTest uses the names as test names, so they must differ and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPathFileTest,
    testing::Values(
        DamagedCase{"ChecksumOnly", "12345\n", 0, 0, {}, nullptr},
        DamagedCase{"Empty", "", 0, 0, {}, nullptr},
        DamagedCase{"NodeNumberBeyondTheOldTable",
                    OneGraph(Node(0, 0) + "idx2 5000\n" + Node(5000, 96) + "idx6 0\n"),
                    1,
                    2,
                    {-1, -1, 5000, -1, -1, -1, -1, -1},
                    nullptr},
        DamagedCase{"NegativeAndUnknownNeighbours",
                    OneGraph(Node(0, 0) + "idx3 -7\nidx4 999999\nidx5 42\n"),
                    1,
                    1,
                    {-1, -1, -1, -1, -1, -1, -1, -1},
                    nullptr},
        DamagedCase{"NegativeAndLargeMarkerNumbersIgnored",
                    OneGraph(Node(0, 0) + "stick_markers 1\nstick -1 bad\nstick_left -1 0\nstick 128 bad\n"
                                          "stick_right 128 0\nstick 0 good\nstick_left 0 0\n"),
                    1,
                    1,
                    {},
                    "Path marker good doesn't exist!"},
        DamagedCase{"MarkerEndsThatNoNodeHas",
                    OneGraph(Node(0, 0) + "stick_markers 1\nstick 0 m\nstick_left 0 9\nstick_right 0 -5\n"),
                    1,
                    1,
                    {},
                    "Left path point no 9 for marker m doesn't exist! Recalculate paths!"},
        DamagedCase{"NegativeMarkerCountKeepsNone", OneGraph(Node(0, 0) + "stick_markers -3\nstick 0 m\n"), 1, 1, {},
                    nullptr},
        DamagedCase{"LinesBeforeTheirOwnersAreIgnored",
                    "0\nplace 4\nposx 5\nidx0 1\nstick_markers 4\nCenterPos 1 2 3\nm_pPath 7 8 9\nposx 3\nidx1 0\n" +
                        Node(0, 0),
                    1,
                    1,
                    {-1, -1, -1, -1, -1, -1, -1, -1},
                    nullptr},
        DamagedCase{"OverlongMarkerNameAndHugeNumbers",
                    OneGraph(Node(0, 0) + "stick_markers 99999999999\nstick 0 " + std::string(300, 'n') +
                             "\nidx0 99999999999\nplace -99999999999\n"),
                    1,
                    2,
                    {},
                    nullptr}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(PathFileTest, TheChecksumIsTheWorldsByteSumPlus255WrappingAt32Bits) {
    tree.Write("worlds/small.w", std::string("\x01\x02\xff", 3));
    CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\small.w");
    // 513 in all. The byte 0xFF counts as 255; read as a signed char it would be -1 and the sum
    // 257.
    EXPECT_EQ(PathMgr.WorldChecksum(), 1 + 2 + 255 + 255);

    // 0xFF x 8421505 + 255 passes 2^31: written and compared as a negative number.
    tree.Write("worlds/big.w", std::string(8421505, '\xff'));
    CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\big.w");
    const int sum = PathMgr.WorldChecksum();
    // 8421505 x 255 + 255 = 2147484030, which as a signed 32-bit number is -2147483266.
    EXPECT_EQ(sum, int(std::uint32_t(8421505u * 255u + 255u)));
    EXPECT_LT(sum, 0);
    tree.Write("worlds/big.w.pth", std::to_string(sum) + "\n");
    EXPECT_TRUE(PathMgr.HasValidPathFile());
    tree.Write("worlds/big.w.pth", std::to_string(std::uint32_t(sum)) + "\n");
    EXPECT_FALSE(PathMgr.HasValidPathFile()) << "the unsigned spelling is another number";

    CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\missing.w");
    // A missing world gives a plain 0, without the 255 added.
    EXPECT_EQ(PathMgr.WorldChecksum(), 0);
    EXPECT_FALSE(PathMgr.HasValidPathFile()) << "no file";
}
