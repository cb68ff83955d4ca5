// The particle ragdoll's frame: 1 or 16 demo guards falling onto the demo yard, each
// frame the skinned model's update (the ragdoll's steps, the write-back and the
// skeleton fitted to it) and its zones; beside the same guards running their clip
// (the animated update and its zones). Items are characters, so the two read per
// character. Every 45 frames the falling guards are put back to the start of their
// fall from a saved state (not timed), so the time is that of falling and landing
// bodies, not of bodies at rest.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_setups.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerFall = 45;

struct Guard : bench::DemoGuard {
    FILE* start = nullptr; // the saved state at the start of the fall
};

class Yard {
public:
    Yard(int count, bool falling) {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-ragdoll-" + std::to_string(::getpid()));
        const std::filesystem::path data(QV_BENCH_DATA_DIR);
        std::filesystem::create_directories(root_ / "models");
        std::filesystem::copy(data / "models/guard", root_ / "models/guard", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(root_ / "models/demo");
        std::filesystem::copy_file(data / "models/demo/yard.x", root_ / "models/demo/yard.x");
        qvplat::SetDataRoot(root_.string());
        Engine.fFrameTime = kFrame;
        qvplat::SeedRand(28);
        EObjectDesc floor;
        floor.dwType = OT_MESH;
        std::snprintf(floor.szFileName, sizeof floor.szFileName, "models\\demo\\yard.x");
        Engine.AddObject(&floor);
        for (int i = 0; i < count; ++i) {
            auto guard = std::make_unique<Guard>();
            const D3DXVECTOR3 at(float(i % 4) * 150.0f - 200.0f, 0.0f, float(i / 4) * 150.0f - 200.0f);
            guard->skin.SetPosition(&at);
            guard->skin.SetAnimation("biegnie", true, 0.0, 1.0);
            for (int frame = 0; frame <= i; ++frame) guard->skin.Update();
            guard->skin.UpdateCollisions();
            if (falling) {
                guard->skin.StartRagDoll();
                const D3DXVECTOR3 push(0.0f, 0.0f, 1.5f);
                guard->skin.RagDollPush(&push);
                guard->start = std::tmpfile();
                guard->skin.SaveState(guard->start);
            }
            guards.push_back(std::move(guard));
        }
    }
    ~Yard() {
        for (auto& guard : guards)
            if (guard->start) std::fclose(guard->start);
        guards.clear();
        Engine.Release();
        SkinMeshMgr.Release();
        qvplat::SetDataRoot(std::filesystem::current_path().string());
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void RestartFalls() {
        for (auto& guard : guards) {
            std::rewind(guard->start);
            guard->skin.LoadState(guard->start);
        }
    }
    void Frame() {
        for (auto& guard : guards) {
            guard->skin.Update();
            guard->skin.UpdateCollisions();
        }
    }

    std::vector<std::unique_ptr<Guard>> guards;

private:
    std::filesystem::path root_;
};

void RunFrames(benchmark::State& state, bool falling) {
    const int count = static_cast<int>(state.range(0));
    Yard yard(count, falling);
    int frame = 0;
    for (auto _ : state) {
        if (falling && frame++ % kFramesPerFall == 0) {
            state.PauseTiming();
            yard.RestartFalls();
            state.ResumeTiming();
        }
        yard.Frame();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_RagDollFallingGuards(benchmark::State& state) {
    RunFrames(state, true);
}

void BM_AnimatedGuards(benchmark::State& state) {
    RunFrames(state, false);
}

} // namespace

BENCHMARK(BM_RagDollFallingGuards)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatedGuards)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
