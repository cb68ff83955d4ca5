// Segment queries per second on the demo world and on a generated world of 2,000 turned
// and scaled meshes, side by side with a brute-force loop over every world triangle on
// the same fixed-seed segments. Before timing, both must give the same nearest hits.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Geometry.h"
#include "bench_setups.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "mesh/Mesh.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"

namespace {

// MakeSegments returns exactly this many, and the items processed and hit_share are computed from
// it, so a batch of another size would falsify both figures.
constexpr int kSegments = 4096;
// On 45 columns this fills rows 0 to 43 and puts the last 20 meshes in row 44.
constexpr int kGeneratedMeshes = 2000;

struct Segment {
    D3DXVECTOR3 from, to;
};


// The inputs and the check of one world. The segments and triangles are kept here, but the queries
// search whatever Engine holds at the moment, so the demo benchmarks must run before
// GeneratedWorld replaces that world; the order of registration below keeps this.
struct BenchWorld {
    std::vector<Segment> segments;
    std::vector<bench::WorldTriangle> triangles;
    int mismatches = 0;
    // Stays false without demo data; once true, later calls reuse the world instead of building it
    // again.
    bool ready = false;
};

// Each call starts from the same seed. Starts lie in a square reaching half to each side of the
// origin, at heights from 8 to height.
std::vector<Segment> MakeSegments(float half, float height, float reach) {
    bench::FixedRandom random(24u);
    std::vector<Segment> segments(kSegments);
    for (Segment& s : segments) {
        s.from = D3DXVECTOR3(random.Next(-half, half), random.Next(8.0f, height), random.Next(-half, half));
        // The drop outweighs the climb: with height 300 the change in y runs from -300 to 75, so
        // about four segments in five go down.
        s.to = s.from + D3DXVECTOR3(random.Next(-reach, reach), random.Next(-height, height * 0.25f),
                                    random.Next(-reach, reach));
    }
    return segments;
}

// The nearest crossing over all triangles: the parameter along the segment and the owner.
HOBJECT BruteForce(const std::vector<bench::WorldTriangle>& triangles, const Segment& s, float* nearest) {
    // Stays null when nothing is crossed, which CountMismatches reads as a miss.
    HOBJECT owner = nullptr;
    *nearest = 2.0f;
    for (const bench::WorldTriangle& t : triangles) {
        D3DXVECTOR3 point;
        float at = 0.0f;
        // The parameter is a fraction of the segment, so the starting value of 2 loses to the
        // first crossing found. The comparison is strict: of two equal crossings the earlier
        // triangle keeps its owner.
        if (IntersectSegmentTriangleEx(&s.from, &s.to, &t.a, &t.b, &t.c, &point, &at) && at < *nearest)
            *nearest = at, owner = t.owner;
    }
    return owner;
}

// Compares hit or miss and the distance, but not which object was hit, so surfaces that coincide
// may be credited to different owners.
int CountMismatches(const BenchWorld& world) {
    int mismatches = 0;
    for (const Segment& s : world.segments) {
        SegmentQuery query;
        query.pStart = &s.from;
        query.pEnd = &s.to;
        SegmentHit hit;
        const bool found = IntersectSegment.Intersect(&query, &hit);
        float t = 0.0f;
        const HOBJECT owner = BruteForce(world.triangles, s, &t);
        // The query reports a distance and the loop a fraction, so the fraction is multiplied by
        // the length: 0.25 of a 400-unit segment is 100, and answers within 0.01 of that agree.
        const D3DXVECTOR3 d = s.to - s.from;
        const float length = D3DXVec3Length(&d);
        if (found != (owner != nullptr)) ++mismatches;
        else if (found && std::fabs(hit.fDistance - t * length) > 0.01f) ++mismatches;
    }
    return mismatches;
}

// Call it when every object is in its final place: the triangles are taken with the meshes'
// current world matrices, and the check then queries the live world against them. The check needs
// both lists filled first.
void Prepare(BenchWorld* world, float half, float height, float reach) {
    world->segments = MakeSegments(half, height, reach);
    world->triangles = bench::WorldTriangles();
    world->mismatches = CountMismatches(*world);
    world->ready = true;
}

const BenchWorld& DemoWorld() {
    static BenchWorld world;
    if (!world.ready && bench::UseDemoData()) {
        Engine.Release();
        WorldMgr.LoadWorld("worlds\\test.w");
        // The brute-force peer knows only triangles: the characters leave.
        for (int i = 0; i < MAX_OBJECTS; ++i)
            if (Engine.Slot(i)->bUsed && Engine.Slot(i)->dwType == OT_SKINMESH) Engine.DeleteObject(Engine.Slot(i));
        // Starts within 1000 units of the origin in x and z, up to 300 high, reaching at most 800
        // along each of those axes.
        Prepare(&world, 1000.0f, 300.0f, 800.0f);
    }
    return world;
}

// Crates, signs, ladders and panes on a 45 x 45 grid 100 apart, each turned and scaled.
const BenchWorld& GeneratedWorld() {
    static BenchWorld world;
    if (!world.ready && bench::UseDemoData()) {
        Engine.Release();
        const char* files[] = {"prefabs\\props\\crate.x", "models\\demo\\notice_board.x", "models\\demo\\ladder.x",
                               "models\\demo\\pane.x"};
        bench::FixedRandom random(24u);
        for (int i = 0; i < kGeneratedMeshes; ++i) {
            // Columns and rows start at -2250; the last mesh, 1999, has column 19 and row 44 and
            // so stands at x -350, z 2150. The 2300 given to Prepare covers the whole grid.
            const D3DXVECTOR3 at(float(i % 45) * 100.0f - 2250.0f, random.Next(0.0f, 64.0f),
                                 float(i / 45) * 100.0f - 2250.0f);
            const float s = random.Next(0.5f, 1.5f);
            // Width and depth share one factor while the height has its own.
            const D3DXVECTOR3 scale(s, random.Next(0.5f, 1.5f), s);
            HOBJECT h = Engine.AddMeshObject(OT_MESH, files[i % 4], 13, 0, &at, &scale);
            // A mesh that fails to load also skips its two random draws for the turn, which shifts
            // the values of those after it. Both searches still see the same world, since the
            // triangles are collected later.
            if (!h) continue;
            const ERotation turned(random.Next(0.0f, 6.28f), random.Next(-0.3f, 0.3f), 0.0f);
            EEngine::SetObjectTransform(h, &turned);
        }
        Prepare(&world, 2300.0f, 200.0f, 1200.0f);
    }
    return world;
}

// Refuses to time a world on which the two searches disagree, since the speed of wrong answers
// means nothing.
void RunQueries(benchmark::State& state, const BenchWorld& world) {
    if (!world.ready) return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    state.counters["mismatches"] = world.mismatches;
    if (world.mismatches) return state.SkipWithError("the queries and the brute-force loop disagree");
    int hits = 0;
    for (auto _ : state)
        for (const Segment& s : world.segments) {
            SegmentQuery query;
            query.pStart = &s.from;
            query.pEnd = &s.to;
            SegmentHit hit;
            // A hit adds 1 and a miss 0; the sum feeds hit_share, which also keeps the results in
            // use.
            hits += IntersectSegment.Intersect(&query, &hit);
        }
    state.SetItemsProcessed(state.iterations() * kSegments);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kSegments);
    state.counters["triangles"] = double(world.triangles.size());
}

// Runs even when there are mismatches; only the query side is skipped for them.
void RunBruteForce(benchmark::State& state, const BenchWorld& world) {
    if (!world.ready) return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    for (auto _ : state)
        for (const Segment& s : world.segments) {
            float t = 0.0f;
            benchmark::DoNotOptimize(BruteForce(world.triangles, s, &t));
        }
    state.SetItemsProcessed(state.iterations() * kSegments);
    state.counters["triangles"] = double(world.triangles.size());
}

void BM_SegmentQueriesDemoWorld(benchmark::State& state) {
    // The world is built and checked while the argument is evaluated, before the timed loop
    // starts.
    RunQueries(state, DemoWorld());
}
BENCHMARK(BM_SegmentQueriesDemoWorld)->Unit(benchmark::kMillisecond);

void BM_BruteForceDemoWorld(benchmark::State& state) {
    RunBruteForce(state, DemoWorld());
}
BENCHMARK(BM_BruteForceDemoWorld)->Unit(benchmark::kMillisecond);

void BM_SegmentQueriesGeneratedWorld(benchmark::State& state) {
    RunQueries(state, GeneratedWorld());
}
BENCHMARK(BM_SegmentQueriesGeneratedWorld)->Unit(benchmark::kMillisecond);

void BM_BruteForceGeneratedWorld(benchmark::State& state) {
    RunBruteForce(state, GeneratedWorld());
}
BENCHMARK(BM_BruteForceGeneratedWorld)->Unit(benchmark::kMillisecond);

} // namespace
