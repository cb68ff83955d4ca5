// The path graph of a walled floor (about 2,000 nodes): its generation, and the greedy
// depth-first search (FillPathTo) beside a plain A* over the same links for 1,000 fixed
// start and goal pairs. Counters: the greedy path's length over A*'s, and the pairs the
// greedy search missed (its depth limit of 128 nodes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <queue>
#include <unordered_map>
#include <vector>

#include "bench_setups.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "player/FX.h"

namespace {

// A floor of 4400 x 4400 with two long walls, each open at one end, and a generator
// near its middle.
const char* kWalledFloor = "mesh meshes\\cube.x\nname floor\nypos -8\nscaling_axis 4400 16 4400\n"
                           "mesh meshes\\cube.x\nname wall_west\nxpos -700\nypos 100\nzpos -400\n"
                           "scaling_axis 20 200 3600\n"
                           "mesh meshes\\cube.x\nname wall_east\nxpos 700\nypos 100\nzpos 400\n"
                           "scaling_axis 20 200 3600\n"
                           "mesh prefabs\\special\\generator_sciezek.x\nname gen\nflags 128\nxpos 48\nypos 60\n"
                           "zpos 48\npath_generation 1 96 32 4000 3200\n";

// Only one may exist at a time: it fills the global managers, and its folder is named by the
// process id alone. The benchmarks each make their own as a local, so it is gone before the next
// one starts.
class WalledFloor {
public:
    WalledFloor() : root_(std::filesystem::temp_directory_path() / ("qvbench-pathgraph" + std::to_string(::getpid()))) {
        const std::filesystem::path data(QV_BENCH_DATA_DIR);
        std::filesystem::create_directories(root_ / "meshes");
        std::filesystem::create_directories(root_ / "prefabs/special");
        std::filesystem::create_directories(root_ / "worlds");
        // The same box model serves as both cube and generator. These copies do not overwrite, so
        // they throw if a file is still there from an earlier instance.
        std::filesystem::copy_file(data / "prefabs/special/rigidbody_box.x", root_ / "meshes/cube.x");
        std::filesystem::copy_file(data / "prefabs/special/rigidbody_box.x",
                                   root_ / "prefabs/special/generator_sciezek.x");
        std::filesystem::copy_file(data / "prefabs/special/postac.x", root_ / "prefabs/special/postac.x");
        for (const char* texture : {"crate.tga", "marker.tga"})
            std::ofstream(root_ / texture, std::ios::binary) << qvbench::WhiteTga();
        std::ofstream(root_ / "worlds/floor.w") << kWalledFloor;
        qvplat::SetDataRoot(root_.string());
        Renderer.Init();
        // The world has to be loaded before the path manager enters it and before the generator
        // can be found by name.
        WorldMgr.LoadWorld("worlds\\floor.w");
        CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\floor.w");
        PathMgr.OnEnterWorld();
        generator_ = Engine.FindObject("gen", false);
        EEngine::GetPathGenerationParams(generator_, &params_);
    }
    // The path manager leaves the world while its objects still exist; only then does the engine
    // release them. The folder goes last.
    ~WalledFloor() {
        PathMgr.OnExitWorld();
        Engine.Release();
        Engine.szCurrentWorld[0] = 0;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Clearing first makes each pass build the graph from nothing and leaves it as the head of
    // m_pPaths, where the benchmarks look for it. Anything holding node pointers, such as
    // PlainAStar, must be built after this call.
    void Generate() {
        PathMgr.Clear();
        PathMgr.CreatePathFor(&generator_->vPos, &params_, generator_);
    }

private:
    std::filesystem::path root_;
    HOBJECT generator_ = nullptr;
    PathGenerationParams params_;
};

float Distance(const strPlace* a, const strPlace* b) {
    const D3DXVECTOR3 d = a->realpos - b->realpos;
    return D3DXVec3Length(&d);
}

// A* over the graph's links with the straight distance as its estimate: the path's
// length, or -1 when the goal cannot be reached.
class PlainAStar {
public:
    // Numbers the nodes in list order and keeps both directions, so that Search can use plain
    // arrays by index.
    explicit PlainAStar(strPath* path) {
        for (strPlace* p = path->pPlaces; p; p = p->next) {
            index_[p] = int(nodes_.size());
            nodes_.push_back(p);
        }
    }
    // Costs start at 1e30, meaning not reached yet. When start and goal are the same node the
    // result is 0.
    float Search(strPlace* start, strPlace* goal) {
        std::vector<float> cost(nodes_.size(), 1e30f);
        std::vector<char> closed(nodes_.size(), 0);
        using Entry = std::pair<float, int>;
        // Entries are (cost so far + estimate, node index), and std::greater puts the smallest sum
        // on top.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        cost[index_[start]] = 0.0f;
        open.push({Distance(start, goal), index_[start]});
        while (!open.empty()) {
            const int i = open.top().second;
            open.pop();
            // A node is pushed again whenever a cheaper way to it is found, and its older entries
            // stay in the queue. They surface after the node is closed and are skipped here.
            if (closed[i]) continue;
            // The goal counts when it is taken from the queue, not when first seen. The straight
            // distance is never longer than a way along the links, so by then no shorter path
            // remains.
            if (nodes_[i] == goal) return cost[i];
            closed[i] = 1;
            for (strPlace* n : nodes_[i]->pNeighbours) {
                if (!n) continue;
                // The neighbour must belong to the path given to the constructor: operator[] would
                // add an unknown node with index 0 and so mix it up with the first one.
                const int j = index_[n];
                const float g = cost[i] + Distance(nodes_[i], n);
                // With a cost of 100 here and a link of 50, g is 150: a neighbour known at 140 is
                // left alone, one known at 200 is improved.
                if (closed[j] || g >= cost[j]) continue;
                cost[j] = g;
                open.push({g + Distance(n, goal), j});
            }
        }
        return -1.0f;
    }
    const std::vector<strPlace*>& Nodes() const { return nodes_; }

private:
    std::vector<strPlace*> nodes_;
    std::unordered_map<strPlace*, int> index_;
};

// The fixed seed gives the same pairs for the same node list, so both searches answer the same
// questions. A pair may name one node twice. The list must not be empty, as size() - 1 would wrap
// around.
std::vector<std::pair<strPlace*, strPlace*>> FixedPairs(const std::vector<strPlace*>& nodes) {
    bench::FixedRandom random(68);
    std::vector<std::pair<strPlace*, strPlace*>> pairs;
    const float n = float(nodes.size());
    for (int k = 0; k < 1000; ++k) {
        // The clamp covers a draw that comes out equal to n, which would index one past the end.
        const size_t a = std::min(size_t(random.Next(0.0f, n)), nodes.size() - 1);
        const size_t b = std::min(size_t(random.Next(0.0f, n)), nodes.size() - 1);
        pairs.emplace_back(nodes[a], nodes[b]);
    }
    return pairs;
}

// Sums the links between consecutive nodes; a path of fewer than two nodes has length 0.
float ChainLength(const strPostac& w) {
    float length = 0.0f;
    for (DWORD i = 1; i < w.dwPathNodes; ++i) length += Distance(w.pPathNodes[i - 1], w.pPathNodes[i]);
    return length;
}

} // namespace

static void BM_PathGenerationWalledFloor(benchmark::State& state) {
    WalledFloor floor;
    for (auto _ : state) floor.Generate();
    // Counted after the timing, on the graph left by the last pass.
    int nodes = 0;
    for (strPlace* p = PathMgr.m_pPaths->pPlaces; p; p = p->next) ++nodes;
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_PathGenerationWalledFloor)->Unit(benchmark::kMillisecond);

// The queries the generation issues for each slot of each node of the generated graph
// when the spot is free: two body tests, a floor probe, the two line tests and the body
// test between the nodes; none of the fill's own work.
static void BM_PathGenerationBareQueries(benchmark::State& state) {
    WalledFloor floor;
    floor.Generate();
    const float G = PathMgr.m_Params.fGridStep, V = PathMgr.m_Params.fVerticalStep, H = PathMgr.m_vMatchBox.y;
    // The x and z steps to the eight neighbours, in order around the node: the offset {1, -1}
    // gives a spot at +G in x and -G in z.
    const int offsets[PATH_SLOTS][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (auto _ : state)
        for (strPlace* p = PathMgr.m_pPaths->pPlaces; p; p = p->next)
            for (const auto& o : offsets) {
                const D3DXVECTOR3 c = p->pos + D3DXVECTOR3(float(o[0]) * G, 0.0f, float(o[1]) * G);
                benchmark::DoNotOptimize(PathMgr.CollidesAt(c));
                benchmark::DoNotOptimize(PathMgr.CollidesAt(c - D3DXVECTOR3(0.0f, V, 0.0f)));
                // The probe starts H - 1 above the spot and ends H + V below it.
                D3DXVECTOR3 from = c + D3DXVECTOR3(0.0f, H - 1.0f, 0.0f), glassPoint;
                bool glass = false, blocker = false;
                benchmark::DoNotOptimize(
                    PathMgr.RayTest(&from, c - D3DXVECTOR3(0.0f, H + V, 0.0f), &glass, &glassPoint, &blocker));
                D3DXVECTOR3 a = c, b = p->pos;
                benchmark::DoNotOptimize(IntersectSegmentFiltered(&a, &b, nullptr, 1));
                // The same segment is tested again from its other end, with both points filled in
                // afresh.
                a = p->pos, b = c;
                benchmark::DoNotOptimize(IntersectSegmentFiltered(&a, &b, nullptr, 1));
                benchmark::DoNotOptimize(PathMgr.CollidesAt((c + p->pos) * 0.5f + D3DXVECTOR3(0.0f, 1.0f, 0.0f)));
            }
}
BENCHMARK(BM_PathGenerationBareQueries)->Unit(benchmark::kMillisecond);

// 1,000 searches a pass: the greedy search with its path points.
static void BM_FillPathTo1000(benchmark::State& state) {
    WalledFloor floor;
    floor.Generate();
    // Built here for its node list, which supplies the pairs; its own search runs only after the
    // timing.
    PlainAStar astar(PathMgr.m_pPaths);
    const auto pairs = FixedPairs(astar.Nodes());
    strPostac walker{};
    for (auto _ : state)
        for (const auto& [start, goal] : pairs) {
            // The one walker is reused for all searches, so it has to be put at each start before
            // the call.
            walker.vPos = start->realpos;
            PathMgr.FillPathTo(start, &goal->realpos, &walker, PATH_SEARCH_DEPTH);
            benchmark::DoNotOptimize(walker.dwPathPoints);
        }
    double greedy = 0.0, best = 0.0;
    int misses = 0;
    // A second, untimed pass over the same pairs gathers the counters, so that A* and the sums do
    // not add to the measured time.
    for (const auto& [start, goal] : pairs) {
        walker.vPos = start->realpos;
        PathMgr.FillPathTo(start, &goal->realpos, &walker, PATH_SEARCH_DEPTH);
        const float shortest = astar.Search(start, goal);
        // Pairs that A* cannot connect either are left out, so a miss means that a path exists and
        // the greedy search returned no nodes.
        if (shortest < 0.0f) continue;
        if (walker.dwPathNodes == 0) {
            ++misses;
            continue;
        }
        // Both sums grow only for pairs solved by both searches, which keeps the ratio fair: 300
        // against 250 gives 1.2, a greedy path 20% longer.
        greedy += ChainLength(walker);
        best += shortest;
    }
    state.counters["nodes"] = double(astar.Nodes().size());
    // With no solved pair the ratio is reported as 0 instead of dividing by zero.
    state.counters["length_ratio"] = best > 0.0 ? greedy / best : 0.0;
    state.counters["misses"] = misses;
}
BENCHMARK(BM_FillPathTo1000)->Unit(benchmark::kMillisecond);

// The same 1,000 pairs by A* over the same links.
static void BM_AStar1000(benchmark::State& state) {
    WalledFloor floor;
    floor.Generate();
    // Indexing the nodes is done once, outside the timing, but the cost arrays and the queue that
    // Search allocates are timed in each call.
    PlainAStar astar(PathMgr.m_pPaths);
    const auto pairs = FixedPairs(astar.Nodes());
    for (auto _ : state)
        for (const auto& [start, goal] : pairs) benchmark::DoNotOptimize(astar.Search(start, goal));
}
BENCHMARK(BM_AStar1000)->Unit(benchmark::kMillisecond);
