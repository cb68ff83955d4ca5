// Path-graph tests: the fixture tree of tests/fixtures/paths (box meshes, the probe
// body, a water-textured pane, the yard world, hand-written graph files) on the engine,
// a character record with the path fields the search writes, and graph helpers.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "../engine/WorldFixture.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "engine/WorldMgr.h"
#include "platform/win/paths.h"

namespace qvtest {

// The fields of a character that the path search reads and writes.
struct PathWalker {
    D3DXVECTOR3 vPos{0.0f, 0.0f, 0.0f};
    HOBJECT pModel = nullptr;
    DWORD dwPathNodes = 0;
    strPlace* pPathNodes[PATH_SEARCH_DEPTH] = {};
    strPlace* pTargetPlace = nullptr;
    DWORD dwPathPoints = 0;
    D3DXVECTOR3 vPathPoint[PATH_POINTS_CAPACITY] = {};
    DWORD dwActPoint = 0;
    float fPointFactor[PATH_POINTS_CAPACITY] = {};
    D3DXVECTOR3 vFinalPoint{0.0f, 0.0f, 0.0f};
    strPath* pPathGraph = nullptr;
    strPlace* pActPlace = nullptr;
};

class PathTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        tree.CopyFrom(qvtest::Fixture("paths"));
        Renderer.Init(); // the fixture's texture script
        PathMgr.Clear();
    }

    void TearDown() override {
        PathMgr.OnExitWorld();
        PathMgr.m_vMatchBox = D3DXVECTOR3(24.0f, 60.0f, 24.0f);
        Engine.bWorldLoaded = 0;
        Engine.szCurrentWorld[0] = 0;
        WorldTest::TearDown();
    }

    // Loads the world and enters it as the game controller would up to frame 60.
    void Enter(const char* world) {
        ASSERT_TRUE(WorldMgr.LoadWorld(world));
        CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, world);
        Engine.bWorldLoaded = 1;
        PathMgr.OnEnterWorld();
        ASSERT_NE(PathMgr.m_hProbe, nullptr);
    }

    // Reads a graph file of the tree (host spelling) straight into the manager.
    void Read(const std::string& file) {
        FILE* f = qvplat::FileOpen(file.c_str(), "rt");
        ASSERT_NE(f, nullptr) << file;
        PathMgr.ReadPaths(f);
        std::fclose(f);
    }

    // What the manager writes for its graphs, checksum 0.
    std::string Written() {
        tree.Write("written.pth", "");
        FILE* f = qvplat::FileOpen("written.pth", "wt");
        EXPECT_TRUE(PathMgr.WritePaths(f, 0));
        std::fclose(f);
        return tree.Read("written.pth");
    }

    static int CountGraphs() {
        int n = 0;
        for (strPath* p = PathMgr.m_pPaths; p; p = p->next) ++n;
        return n;
    }

    static int CountNodes(const strPath* path) {
        int n = 0;
        for (strPlace* p = path ? path->pPlaces : nullptr; p; p = p->next) ++n;
        return n;
    }

    // The node of the graph whose grid position lies at (x, z).
    static strPlace* NodeAt(const strPath* path, float x, float z) {
        for (strPlace* p = path ? path->pPlaces : nullptr; p; p = p->next)
            if (p->pos.x == x && p->pos.z == z) return p;
        return nullptr;
    }

    static std::string ErrorLog(const TempTree& t) { return t.Exists("!error.txt") ? t.Read("!error.txt") : ""; }
};

} // namespace qvtest
