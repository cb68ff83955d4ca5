// Releasing a world's meshes from the texture registry: every mesh of a large world
// drops its subsets from the user lists of the demo textures they were drawn with, as a
// level change does. No device: the records are made and linked, nothing is loaded.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "mesh/Mesh.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"

namespace {

const std::filesystem::path kDemoData = QV_BENCH_DATA_DIR;
constexpr DWORD kSubsetsPerMesh = 4;

std::vector<std::string> DemoTextureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemoData / "textures"))
        if (entry.path().extension() == ".tga") names.push_back(entry.path().filename().string());
    return names;
}

// Each mesh's subsets take consecutive demo textures, so every texture has many users.
void RegisterMeshes(std::vector<std::unique_ptr<EMesh>>& meshes, const std::vector<std::string>& textures) {
    std::size_t next = 0;
    for (auto& mesh : meshes)
        for (DWORD subset = 0; subset < kSubsetsPerMesh; ++subset)
            Renderer.CreateTextureForMesh(textures[next++ % textures.size()].c_str(), mesh.get(), subset);
}

void BM_ReleaseWorldMeshes(benchmark::State& state) {
    qvplat::SetDataRoot(kDemoData.string());
    Renderer.Init();
    const std::vector<std::string> textures = DemoTextureNames();
    std::vector<std::unique_ptr<EMesh>> meshes(std::size_t(state.range(0)));
    for (auto& mesh : meshes) {
        mesh = std::make_unique<EMesh>();
        mesh->m_hObject = reinterpret_cast<HOBJECT>(mesh.get()); // any owner: the registry only stores it
    }
    for (auto _ : state) {
        state.PauseTiming();
        RegisterMeshes(meshes, textures);
        state.ResumeTiming();
        for (auto& mesh : meshes) Renderer.RemoveMesh(mesh.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Renderer.DeleteAllTextures();
    Renderer.FreeTextureDefinitions();
    Renderer.FreeTextureSubstitutes();
    qvplat::SetDataRoot(std::filesystem::current_path().string());
}
BENCHMARK(BM_ReleaseWorldMeshes)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
