// The engine-object frame over a full world: 4,000 meshes and 200 lights, with the
// camera standing still (only the per-object pass runs) and with the camera moving far
// enough every frame that visibility and light approval are recomputed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/WorldMgr.h"
#include "game/MainGame.h"
#include "platform/win/paths.h"

namespace {

constexpr int kMeshes = 4000;
constexpr int kLights = 200;

std::string GeneratedWorld() {
    std::ostringstream world;
    world << "fog 8421504 6000 800 1\n";
    for (int i = 0; i < kMeshes; ++i)
        world << "mesh meshes\\box.x\npesel 8 0 " << i << "\nname box" << i << "\nxpos " << (i % 64) * 100
              << "\nzpos " << (i / 64) * 100 << "\nflags 29\n";
    for (int i = 0; i < kLights; ++i)
        world << "light\npesel 8 1 " << i << "\nname lamp" << i << "\nxpos " << (i % 16) * 400 << "\nypos 200"
              << "\nzpos " << (i / 16) * 500 << "\nrange 600\nflags 29\n";
    return world.str();
}

// A data tree holding the world, loaded once and entered as a running level.
class FrameWorld {
public:
    FrameWorld() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-frame-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "worlds");
        std::filesystem::create_directories(root_ / "meshes");
        std::ofstream(root_ / "meshes" / "box.x") << "mesh";
        std::ofstream(root_ / "worlds" / "frame.w") << GeneratedWorld();
        qvplat::SetDataRoot(root_.string());
        loaded_ = WorldMgr.LoadWorld("worlds\\frame.w");
        EngineObject.OnEnterWorld();
        MainGame.dwLevelFrameCounter = 300;
        Engine.fFrameTime = 0.016f;
    }
    ~FrameWorld() { std::filesystem::remove_all(root_); }
    bool Loaded() const { return loaded_ && Engine.TotalObjects == kMeshes + kLights; }

private:
    std::filesystem::path root_;
    bool loaded_ = false;
};

const FrameWorld& World() {
    static const FrameWorld world;
    return world;
}

void RunFrames(benchmark::State& state, float cameraStep) {
    if (!World().Loaded()) {
        state.SkipWithError("world not loaded");
        return;
    }
    D3DXVECTOR3 eye(3200.0f, 150.0f, 3200.0f);
    float step = cameraStep;
    for (auto _ : state) {
        eye.x += step;
        step = -step; // back and forth across the middle of the world
        Camera.SetPosition(&eye);
        EngineObject.Update();
    }
    state.SetItemsProcessed(state.iterations() * (kMeshes + kLights));
}

void BM_EngineFrameStillCamera(benchmark::State& state) {
    RunFrames(state, 0.0f);
}
BENCHMARK(BM_EngineFrameStillCamera)->Unit(benchmark::kMicrosecond);

void BM_EngineFrameMovingCamera(benchmark::State& state) {
    RunFrames(state, 300.0f);
}
BENCHMARK(BM_EngineFrameMovingCamera)->Unit(benchmark::kMicrosecond);

} // namespace
