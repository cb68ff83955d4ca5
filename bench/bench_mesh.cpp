// Loading a static mesh: Assimp (the peer), our .x reader, the mesh manager's whole
// preparation, the prepared-mesh cache, and a plain read of the cache's bytes (the
// limit), for the demo yard and a grid of 60,000 vertices.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#ifdef QV_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include "bench_data.h"
#include "app/D3DMain.h"
#include "mesh/MeshMgr.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/win/paths.h"

namespace {

// A data root of its own with the two meshes and their caches.
class MeshBenchTree {
public:
    MeshBenchTree() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-mesh-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "!opt");
        std::filesystem::create_directories(root_ / "models");
        std::filesystem::copy_file(std::filesystem::path(QV_BENCH_DATA_DIR) / "models/demo/yard.x",
                                   root_ / "models/yard.x", std::filesystem::copy_options::overwrite_existing);
        // 300 * 200 gives the 60,000 vertices.
        WriteGrid(root_ / "models/grid.x", 300, 200);
        qvplat::SetDataRoot(root_.string());
        qvplat::SetMeshMessageHook([](const char*) {});
        // Adding each mesh once leaves its cache file on disk for the benchmarks that read it.
        // Dropping the unused meshes afterwards makes a later AddMesh start from the files again.
        for (const char* name : {"models\\yard.x", "models\\grid.x"}) MeshMgr.AddMesh(name);
        MeshMgr.DeleteUnused();
    }
    // The meshes go before the folder they came from, and the error_code form keeps a failed
    // removal from throwing here.
    ~MeshBenchTree() {
        MeshMgr.DeleteUnused();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Full path on the host, for a reader that does not go through the game's data root.
    std::string Host(const char* relative) const { return (root_ / relative).string(); }

private:
    // A flat grid of w x h vertices (w * h = 60,000), two triangles per cell.
    static void WriteGrid(const std::filesystem::path& file, int w, int h) {
        FILE* out = std::fopen(file.c_str(), "w");
        std::fprintf(out, "xof 0303txt 0032\nMesh Grid {\n %d;\n", w * h);
        // Vertices run row by row: with w = 300, vertex 301 lies at x = 1, z = 1. The last one
        // ends in a second semicolon, which closes the list, instead of a comma.
        for (int i = 0; i < w * h; ++i)
            std::fprintf(out, " %d.0;0.0;%d.0;%s\n", i % w, i / w, i + 1 < w * h ? "," : ";");
        // For 300 x 200 this is 299 * 199 * 2 = 119,002 triangles.
        const int faces = (w - 1) * (h - 1) * 2;
        std::fprintf(out, " %d;\n", faces);
        int written = 0;
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x) {
                // The cell's corners: for the first cell of a 300-wide grid a = 0, b = 300, c =
                // 301 and d = 1, giving triangles 0, 300, 301 and 0, 301, 1. Both share the
                // diagonal a-c and wind the same way.
                const int a = y * w + x, b = a + w, c = b + 1, d = a + 1;
                // Counts the cell's first triangle; the second is counted inside the call below,
                // where the total picks the separator. Only the very last triangle brings it up to
                // faces and gets the closing semicolon.
                ++written;
                std::fprintf(out, " 3;%d,%d,%d;,\n 3;%d,%d,%d;%s\n", a, b, c, a, c, d, ++written < faces ? "," : ";");
            }
        std::fprintf(out, " MeshTextureCoords { %d;\n", w * h);
        // One pair per vertex in the order of the positions. The texture repeats every 8 cells, as
        // vertex 8 has u = 1.
        for (int i = 0; i < w * h; ++i)
            std::fprintf(out, " %.3f;%.3f;%s\n", (i % w) / 8.0, (i / w) / 8.0, i + 1 < w * h ? "," : ";");
        std::fprintf(out, " }\n MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
                          "TextureFilename { \"yard.tga\"; } } }\n}\n");
        std::fclose(out);
    }
    std::filesystem::path root_;
};

// The tree is made on first use, which is why benchmarks that need only its files still call this
// before their loops.
MeshBenchTree& Tree() {
    static MeshBenchTree tree;
    return tree;
}

const char* NameOf(int which) {
    return which == 0 ? "models\\yard.x" : "models\\grid.x";
}

#ifdef QV_HAVE_ASSIMP
void BM_MeshAssimp(benchmark::State& state) {
    const std::string host = Tree().Host(state.range(0) == 0 ? "models/yard.x" : "models/grid.x");
    for (auto _ : state) {
        // A new importer for each pass owns and frees that pass's scene, so the freeing is timed
        // too. The flags of 0 ask for no post-processing.
        Assimp::Importer importer;
        benchmark::DoNotOptimize(importer.ReadFile(host, 0));
    }
}
BENCHMARK(BM_MeshAssimp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

void BM_MeshOurReader(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        // This goes straight to the reader, past the mesh manager, so no cache is involved. The
        // caller owns both the mesh and the material buffer and must release them in each pass.
        D3DXLoadMeshFromX(NameOf(int(state.range(0))), D3DXMESH_MANAGED, nullptr, nullptr, &materials, nullptr,
                          nullptr, &mesh);
        mesh->Release();
        materials->Release();
    }
}
BENCHMARK(BM_MeshOurReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading, cleaning, welding, validating, optimising, tangents and writing the cache.
void BM_MeshFullPipeline(benchmark::State& state) {
    Tree();
    char cache[320];
    EMeshMgr::CacheFileName(NameOf(int(state.range(0))), cache, sizeof cache);
    for (auto _ : state) {
        // Without its cache file the mesh has to be prepared from the .x source again.
        // DeleteUnused at the end of the pass matters as much, since a mesh still held by the
        // manager would not be loaded anew.
        DeleteFileA(cache);
        MeshMgr.AddMesh(NameOf(int(state.range(0))));
        MeshMgr.DeleteUnused();
    }
}
BENCHMARK(BM_MeshFullPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshFromCache(benchmark::State& state) {
    Tree();
    char cache[320];
    EMeshMgr::CacheFileName(NameOf(int(state.range(0))), cache, sizeof cache);
    // Makes sure the cache exists before the timing, whichever benchmarks ran earlier; the full
    // pipeline deletes it in every pass.
    MeshMgr.AddMesh(NameOf(int(state.range(0))));
    MeshMgr.DeleteUnused();
    for (auto _ : state) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        qvplat::LoadMeshCache(cache, g_MeshVertexElements, nullptr, &materials, &count, &mesh);
        mesh->Release();
        materials->Release();
    }
}
BENCHMARK(BM_MeshFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshCacheBytesOnly(benchmark::State& state) {
    Tree();
    char cache[320];
    EMeshMgr::CacheFileName(NameOf(int(state.range(0))), cache, sizeof cache);
    for (auto _ : state) {
        // The vector is new in each pass, so its allocation is part of the measured time.
        std::vector<std::uint8_t> bytes;
        qvplat::ReadWholeFile(cache, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_MeshCacheBytesOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
