// One frame's move of the standing hero body at the demo world's busiest free spot (the
// most triangles in a move's gather box), beside the gather alone at the same box.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench_setups.h"

#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "physics/CollisionMgr.h"
#include "physics/PlayerSlide.h"

namespace {

// A walking step under gravity, as one frame of the hero controller asks.
const D3DXVECTOR3 kStep(2.2f, -0.26f, -2.2f);

struct SlideSpot {
    HOBJECT body = nullptr;
    D3DXVECTOR3 at{0, 0, 0};
    D3DXVECTOR3 gatherMin{0, 0, 0}, gatherMax{0, 0, 0};
    DWORD triangles = 0;
};

// The gather box of a move from `at` by kStep, as the slide widens it.
void GatherBox(const SlideSpot& spot, const D3DXVECTOR3& at, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    D3DXVECTOR3 rmin, rmax;
    GetBodyBox(spot.body, &rmin, &rmax);
    const D3DXVECTOR3 to = at + kStep;
    *boxMin = MinCorner(at, to) + rmin - D3DXVECTOR3(38, 8, 38);
    *boxMax = MaxCorner(at, to) + rmax + D3DXVECTOR3(38, 38, 38);
}

const SlideSpot& BusiestSpot() {
    static SlideSpot spot;
    if (spot.body || !bench::UseDemoData()) return spot;
    Engine.Release();
    if (!WorldMgr.LoadWorld("worlds\\test.w")) return spot;
    const D3DXVECTOR3 away(-9999, -9999, -9999);
    spot.body = Engine.AddMeshObject(OT_MESH, "prefabs\\special\\hero.x", 0x800, 0, &away, nullptr);
    if (!spot.body) return spot;
    auto buffer = std::make_unique<strCollisionTrojkat[]>(EMovePlayerSlide::MAX_TRIANGLES);
    for (float x = -992; x <= 992; x += 16)
        for (float z = -992; z <= 992; z += 16) {
            const D3DXVECTOR3 at(x, 60, z);
            if (!MovePlayerSlide.IsPositionFree(spot.body, &at)) continue;
            D3DXVECTOR3 boxMin, boxMax;
            GatherBox(spot, at, &boxMin, &boxMax);
            DWORD count = 0;
            CollisionMgr.CollideBox(&boxMin, &boxMax, &count, buffer.get(), EMovePlayerSlide::MAX_TRIANGLES,
                                    COLLIDE_HERO);
            if (count > spot.triangles)
                spot.triangles = count, spot.at = at, spot.gatherMin = boxMin, spot.gatherMax = boxMax;
        }
    return spot;
}

void BM_PlayerSlideMove(benchmark::State& state) {
    const SlideSpot& spot = BusiestSpot();
    if (!spot.body)
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    EEngine::SetObjectPosition(spot.body, &spot.at, false);
    Engine.fFrameTime = 1.0f / 60.0f;
    BYTE ground = 0;
    for (auto _ : state) {
        MovePlayerSlide.m_bClimbing = 0;
        D3DXVECTOR3 target = spot.at + kStep;
        benchmark::DoNotOptimize(MovePlayerSlide.MovePlayerSlide(spot.body, &target, &ground, 1));
    }
    state.counters["triangles"] = double(spot.triangles);
    state.counters["x"] = spot.at.x;
    state.counters["z"] = spot.at.z;
}
BENCHMARK(BM_PlayerSlideMove)->Unit(benchmark::kMicrosecond);

// What the move's own gather costs: the finder moved to the move's box and filled.
void BM_PlayerSlideGatherOnly(benchmark::State& state) {
    const SlideSpot& spot = BusiestSpot();
    if (!spot.body)
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    auto buffer = std::make_unique<strCollisionTrojkat[]>(EMovePlayerSlide::MAX_TRIANGLES);
    strFinder* finder = CollisionMgr.AddBoxFinder(&spot.gatherMin, &spot.gatherMax);
    if (!finder) return state.SkipWithError("no finder");
    for (auto _ : state) {
        CollisionMgr.MoveBoxFinder(finder, &spot.gatherMin, &spot.gatherMax);
        DWORD count = 0;
        CollisionMgr.CollideFinder(finder, &count, buffer.get(), EMovePlayerSlide::MAX_TRIANGLES,
                                   COLLIDE_HERO);
        benchmark::DoNotOptimize(count);
    }
    CollisionMgr.ReleaseFinder(finder);
    state.counters["triangles"] = double(spot.triangles);
}
BENCHMARK(BM_PlayerSlideGatherOnly)->Unit(benchmark::kMicrosecond);

} // namespace
