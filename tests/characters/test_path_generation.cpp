// Generation of the yard's graph at the level's frame 60 (tests/fixtures/paths/worlds/
// yard.w): steps, drops, a see-through floor, a blocker, a door, a cover marker, two
// generators; the file written and read back; a fill as deep as the node limit.
#include <string>

#include <gtest/gtest.h>

#include "PathFixture.h"
#include "characters/PathMgr.h"
#include "engine/CallLog.h"
#include "game/MainGame.h"
#include "physics/PlayerSlide.h"

using namespace qvtest;

namespace {

// Loads small worlds, runs MainGame.CzytajSciezkiPostaci and checks the graph it leaves in
// PathMgr. That call reads the path file beside the world when its checksum matches; otherwise it
// fills a graph outward from a generator object and writes the file. The tests tell the two routes
// apart by the console text, the call log and the files. A second visit to the same world goes
// through OnExitWorld and Engine.Release before the next Enter.
class PathGenerationTest : public PathTest {
protected:
    void Generate() {
        // Puts a leftover .gen file beside the world, so that its absence afterwards shows that
        // generation deleted it.
        tree.Write("worlds/yard.w.gen", "stale\n");
        MainGame.CzytajSciezkiPostaci();
    }
};

} // namespace

TEST_F(PathGenerationTest, TheYardGraph) {
    Enter("worlds\\yard.w");
    HOBJECT door = Engine.FindObject("door", false);
    ASSERT_NE(door, nullptr);
    const DWORD doorFlags = door->dwFlags;
    Generate();
    EXPECT_NE(TakeConsole().find("Nie ma sciezek!"), std::string::npos);
    ASSERT_EQ(CountGraphs(), 1) << "the second generator stands inside the first graph";
    strPath* path = PathMgr.m_pPaths;
    EXPECT_EQ(path->m_pPath[2], 10) << "the first generator's PESEL";
    EXPECT_EQ(path->CenterPos, D3DXVECTOR3(48.0f, 56.0f, 48.0f));
    EXPECT_EQ(Engine.FindObject("generator_sciezek", false), nullptr);
    EXPECT_EQ(Engine.FindObject("generator_sciezek2", false), nullptr);

    const strPlace* start = NodeAt(path, 48, 48);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->iPlace, 0);
    EXPECT_FLOAT_EQ(start->realpos.y, 0.0f);

    // The traces pile up to the end of the test: a failure prints those set so far, and the latest
    // one names the step it belongs to.
    SCOPED_TRACE("step of 32 climbed");
    const strPlace* step = NodeAt(path, 240, 240);
    ASSERT_NE(step, nullptr);
    EXPECT_FLOAT_EQ(step->realpos.y, 32.0f);
    // pos hangs 56 above the floor point: 32 + 56 = 88.
    EXPECT_FLOAT_EQ(step->pos.y, 88.0f);

    SCOPED_TRACE("drop of 64 refused");
    // The rows of nodes lie 96 apart, at z 48, -48, -144 and so on. The bound lets -144 pass and
    // would catch the next row, -240.
    for (strPlace* p = path->pPlaces; p; p = p->next) EXPECT_GT(p->pos.z, -168.0f) << p->iPlace;

    SCOPED_TRACE("water-textured pane seen through to the floor");
    const strPlace* pane = NodeAt(path, -336, 240);
    ASSERT_NE(pane, nullptr);
    EXPECT_FLOAT_EQ(pane->realpos.y, 0.0f);
    // realpos goes down to the floor at 0 while pos keeps the 88 it also has over the step of 32,
    // so the two differ here by more than the usual 56.
    EXPECT_FLOAT_EQ(pane->pos.y, 88.0f);

    SCOPED_TRACE("blocker");
    for (float x : {240.0f, 336.0f, 432.0f})
        for (float z : {-48.0f, 48.0f}) EXPECT_EQ(NodeAt(path, x, z), nullptr) << x << " " << z;
    EXPECT_NE(NodeAt(path, 144, 48), nullptr);

    SCOPED_TRACE("door");
    EXPECT_NE(NodeAt(path, -144, 48), nullptr);
    EXPECT_NE(NodeAt(path, -240, 48), nullptr) << "beyond the door";
    ASSERT_NE(NodeAt(path, -144, -48), nullptr);
    // The same two columns, x -144 and -240, are compared in two rows: at z -48 the wall cuts the
    // link in slot 6, at z 48 the door must not.
    EXPECT_EQ(NodeAt(path, -144, -48)->pNeighbours[6], nullptr) << "the wall";
    EXPECT_EQ(NodeAt(path, -144, 48)->pNeighbours[6], NodeAt(path, -240, 48)) << "the door";
    EXPECT_EQ(door->dwFlags, doorFlags);
    const D3DXVECTOR3 inDoor(-180.0f, 100.0f, 28.0f);
    EXPECT_TRUE(PathMgr.CollidesAt(inDoor)) << "the door collides again";

    SCOPED_TRACE("links both ways");
    for (strPlace* p = path->pPlaces; p; p = p->next)
        for (int slot = 0; slot < PATH_SLOTS; ++slot)
            if (p->pNeighbours[slot]) {
                // The opposite slot is four further round: a link in slot 6 comes back in slot 2,
                // one in slot 1 in slot 5.
                EXPECT_EQ(p->pNeighbours[slot]->pNeighbours[(slot + 4) % 8], p);
            }

    SCOPED_TRACE("cover marker");
    ASSERT_EQ(path->dwNumPathSM, 1u);
    const strStickMarker& m = path->StickMarkers[0];
    EXPECT_STREQ(m.szName, "cover");
    ASSERT_NE(m.pLeft, nullptr);
    ASSERT_NE(m.pRight, nullptr);
    EXPECT_LT(m.pLeft->pos.x, m.pRight->pos.x);
    EXPECT_EQ(m.iLeft, m.pLeft->iPlace);

    SCOPED_TRACE("the file");
    const std::string file = tree.Read("worlds/yard.w.pth");
    EXPECT_EQ(file.substr(0, file.find('\n')), std::to_string(PathMgr.WorldChecksum()));
    EXPECT_FALSE(tree.Exists("worlds/yard.w.pth.tmp"));
    EXPECT_FALSE(tree.Exists("worlds/yard.w.gen")) << "the respawners' node numbers are stale";
    EXPECT_FLOAT_EQ(PathMgr.m_vMatchBox.y, 55.0f);
}

TEST_F(PathGenerationTest, AValidFileIsReadInsteadAndGivesTheSameGraph) {
    Enter("worlds\\yard.w");
    Generate();
    const int nodes = CountNodes(PathMgr.m_pPaths);
    // Taken before OnExitWorld and Engine.Release, since the graph and the world's objects are
    // gone after them. The path file stays in the tree, and the second visit finds it.
    const std::string first = Written();
    PathMgr.OnExitWorld();
    Engine.Release();
    g_CallLog.clear();

    Enter("worlds\\yard.w");
    TakeConsole();
    MainGame.CzytajSciezkiPostaci();
    EXPECT_TRUE(Called("CPathMgr::LoadPaths"));
    EXPECT_FALSE(Called("CPathMgr::CreatePathFor generator_sciezek"));
    EXPECT_EQ(TakeConsole().find("Nie ma sciezek!"), std::string::npos);
    EXPECT_EQ(Engine.FindObject("generator_sciezek", false), nullptr) << "generators go either way";
    ASSERT_EQ(CountGraphs(), 1);
    EXPECT_EQ(CountNodes(PathMgr.m_pPaths), nodes);
    // The marker holds an object of the world just entered, so it has to be found anew by name
    // after a load.
    EXPECT_EQ(PathMgr.m_pPaths->StickMarkers[0].hObject, Engine.FindObject("cover", false));
    EXPECT_EQ(ErrorLog(tree).find("Recalculate"), std::string::npos);
    // The file holds the generated order and loading has reversed it once, so one more round of
    // writing and reading is needed before the text can equal the first.
    const std::string once = Written();
    PathMgr.Clear();
    tree.Write("again.pth", once);
    Read("again.pth");
    EXPECT_EQ(Written(), first) << "read twice: the generated order";
}

TEST_F(PathGenerationTest, AStaleFileIsRebuilt) {
    Enter("worlds\\yard.w");
    // 17 is not the checksum of this world, so the graph 5 5 5 must not show up afterwards.
    tree.Write("worlds/yard.w.pth", "17\n\nm_pPath 5 5 5\n");
    EXPECT_FALSE(PathMgr.HasValidPathFile());
    MainGame.CzytajSciezkiPostaci();
    EXPECT_EQ(PathMgr.FindPath(5, 5, 5), nullptr);
    EXPECT_TRUE(PathMgr.HasValidPathFile());
}

// The fill recurses once per new node: a floor wide enough for the node limit takes
// the recursion to that depth (the sanitizers watch the stack).
TEST_F(PathGenerationTest, TheFillStopsAtTheNodeLimit) {
    tree.Write("worlds/wide.w", "mesh meshes\\cube.x\nname floor\nypos -8\nscaling_axis 6000 16 6000\n"
                                "mesh prefabs\\special\\generator_sciezek.x\nname gen\nflags 128\nypos 60\n"
                                "path_generation 1 96 32 4000 2000\n");
    Enter("worlds\\wide.w");
    MainGame.CzytajSciezkiPostaci();
    ASSERT_EQ(CountGraphs(), 1);
    const int nodes = CountNodes(PathMgr.m_pPaths);
    EXPECT_GE(nodes, 2000);
    // The limit of 2000 is on filled nodes. Each of them can add up to eight neighbours that are
    // not filled themselves, so the count may pass 2000 but stays below 18000.
    EXPECT_LT(nodes, 2000 + 8 * 2000);
    // Looks at nodes numbered below the limit and well inside the floor and the generator's range;
    // nearer to those borders a node may rightly lack a link.
    for (strPlace* p = PathMgr.m_pPaths->pPlaces; p; p = p->next)
        if (p->iPlace < 2000 && std::fabs(p->pos.x) < 2900.0f && std::fabs(p->pos.z) < 2900.0f &&
            D3DXVec3Length(&p->pos) < 3900.0f) {
            EXPECT_FALSE(CPathMgr::IsEdgeNode(p)) << "a filled node links every way: " << p->iPlace << " at "
                                                  << p->pos.x << " " << p->pos.z << " of " << nodes;
        }
}

TEST_F(PathGenerationTest, TheProbeBodiesGoAtTheEndOfLoadingButNotInEditorMode) {
    Enter("worlds\\yard.w");
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    desc.dwFlags = FLAGS_PATH_PROBE;
    CopyStr(desc.szFileName, sizeof desc.szFileName, PATH_PROBE_FILE);
    // A second body with the probe's file and flags, besides the one PathMgr holds in m_hProbe:
    // the clean-up has to take both.
    HOBJECT other = Engine.AddObject(&desc);
    ASSERT_NE(other, nullptr);
    g_Settings.bEditor = true;
    PathMgr.DeleteHelperObject();
    EXPECT_TRUE(other->bUsed);
    EXPECT_NE(PathMgr.m_hProbe, nullptr);
    g_Settings.bEditor = false;
    // Drops the output so far, so that the message found below comes from the second call.
    TakeConsole();
    PathMgr.DeleteHelperObject();
    EXPECT_FALSE(other->bUsed);
    EXPECT_EQ(PathMgr.m_hProbe, nullptr);
    EXPECT_NE(TakeConsole().find("postac.x deleted!"), std::string::npos);
}
