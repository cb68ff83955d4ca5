// Loading a world file of 4,000 meshes that carry full action, death, light-control and
// rigid-body blocks, against merely reading the file's lines; and the same pair for the
// demo world with its real files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_setups.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "platform/win/paths.h"

namespace {

constexpr int kObjects = 4000;
constexpr const char* kWorld = "worlds\\bench.w";

// One object whose blocks are all switched on, as the writer prints it; the generated
// world repeats it with its own PESEL, name and place.
std::string ObjectTemplate() {
    FILE* file = qvplat::FileOpen("worlds\\one.w", "w");
    std::fputs(
        "mesh meshes\\box.x\nname crate\naction_general_opt 1 1\naction_ifset door_open\n"
        "action_door 1 1 80 80 5\naction_render_params_show_sectors 3 7\ndeath_params_1 1 1 1 1 1 1 1 1 1 1 "
        "50\ndeath_params_teleport_objects_here_list 4 box\nobject_light_control_params 1 0\n"
        "object_light_control2_light 0 lamp1\nrigid_body_physics_general 1 8 1\n",
        file);
    std::fclose(file);
    WorldMgr.LoadWorld("worlds\\one.w");
    WorldMgr.SaveWorld("worlds\\one_saved.w");
    Engine.Release();
    std::ifstream in(qvplat::DataRoot() + "/worlds/one_saved.w");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.substr(0, text.find("\nfog0 ")); // the object, without the world keys
}

std::string GeneratedWorld() {
    const std::string object = ObjectTemplate();
    std::ostringstream world;
    world << "fog 8421504 6000 800 1\n";
    for (int i = 0; i < kObjects; ++i) {
        world << object << "pesel 7 7 " << i << "\nname crate" << i << "\nxpos " << (i % 64) * 100
              << "\nzpos " << (i / 64) * 100 << "\n";
    }
    return world.str();
}

class BenchTree {
public:
    BenchTree() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-world-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "worlds");
        std::filesystem::create_directories(root_ / "meshes");
        std::filesystem::create_directories(root_ / "!opt");
        // A real mesh: the mesh manager refuses anything else, and the object with it.
        std::filesystem::copy_file(std::filesystem::path(QV_BENCH_DATA_DIR) / "models" / "demo" / "door.x",
                                   root_ / "meshes" / "box.x");
        qvplat::SetDataRoot(root_.string());
        const std::string world = GeneratedWorld();
        std::ofstream(root_ / "worlds" / "bench.w") << world;
        bytes_ = world.size();
    }
    ~BenchTree() { std::filesystem::remove_all(root_); }
    size_t Bytes() const { return bytes_; }

private:
    std::filesystem::path root_;
    size_t bytes_ = 0;
};

const BenchTree& Tree() {
    static const BenchTree tree;
    return tree;
}

// Reads every line of the world file through the loader's line reader.
int ReadAllLines(const char* world) {
    char line[EWorldMgr::LINE_CHARS + 1];
    FILE* file = qvplat::FileOpen(world, "rt");
    if (!file) return -1;
    int lines = 0;
    while (ReadLine(file, line, EWorldMgr::LINE_CHARS)) ++lines;
    std::fclose(file);
    return lines;
}

void BM_LoadWorld(benchmark::State& state) {
    const BenchTree& tree = Tree();
    for (auto _ : state) {
        WorldMgr.LoadWorld(kWorld);
        state.PauseTiming();
        if (Engine.TotalObjects != kObjects) state.SkipWithError("objects missing");
        Engine.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.Bytes()));
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);

// The same file through the same line reader, doing nothing with the lines.
void BM_ReadWorldLines(benchmark::State& state) {
    const BenchTree& tree = Tree();
    for (auto _ : state) benchmark::DoNotOptimize(ReadAllLines(kWorld));
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.Bytes()));
}
BENCHMARK(BM_ReadWorldLines)->Unit(benchmark::kMillisecond);

constexpr const char* kDemoWorld = "worlds\\test.w";

bool UseDemoData(benchmark::State& state) {
    if (bench::UseDemoData()) return true;
    state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    return false;
}

void BM_LoadDemoWorld(benchmark::State& state) {
    if (!UseDemoData(state)) return;
    for (auto _ : state) {
        WorldMgr.LoadWorld(kDemoWorld);
        state.PauseTiming();
        if (Engine.TotalObjects == 0) state.SkipWithError("objects missing");
        Engine.Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDemoWorld)->Unit(benchmark::kMicrosecond);

void BM_ReadDemoWorldLines(benchmark::State& state) {
    if (!UseDemoData(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(ReadAllLines(kDemoWorld));
}
BENCHMARK(BM_ReadDemoWorldLines)->Unit(benchmark::kMicrosecond);

} // namespace
