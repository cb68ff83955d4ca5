// The demo textures loaded through the texture registry (definitions, records, the
// D3DX loader and the device upload), against a bare stb_image decode and GL upload of
// the same files: the limit the registry's own work is measured against.
#include <epoxy/gl.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "app/D3DMain.h"
#include "bench_gfx_device.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"

namespace {

const std::filesystem::path kDemoData = QV_BENCH_DATA_DIR;

// Searches subfolders too and takes only the exact lower-case extension. Both benchmarks use this
// list, so they load the same files; a missing textures folder throws.
std::vector<std::filesystem::path> DemoTextureFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemoData / "textures"))
        if (entry.path().extension() == ".tga") files.push_back(entry.path());
    return files;
}

// The data root and the global device are set before Renderer.Init. On the way out the device
// global goes back to null and the data root to the current directory.
void BM_RegistryLoadsDemoTextures(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) return state.SkipWithError("no display");
    qvplat::SetDataRoot(kDemoData.string());
    g_pD3DInterface = device;
    Renderer.Init();
    std::vector<std::string> names;
    for (const auto& file : DemoTextureFiles()) names.push_back(file.filename().string());
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(Renderer.CreateTexture(name.c_str(), false, 0, false));
        // Waits for GL to complete the queued work, so the uploads are paid for inside the pass
        // that asked for them.
        glFinish();
        // Empties the registry so that the next pass has to load the textures again; the deletion
        // is timed as well.
        Renderer.DeleteAllTextures();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
    Renderer.FreeTextureDefinitions();
    g_pD3DInterface = nullptr;
    qvplat::SetDataRoot(std::filesystem::current_path().string());
}
BENCHMARK(BM_RegistryLoadsDemoTextures)->Unit(benchmark::kMillisecond);

// The limit: read, decode to RGBA, upload with a generated mip chain.
void BM_StbDecodeAndUploadDemoTextures(benchmark::State& state) {
    // Called for the GL context that the raw calls below need; the device itself is not used.
    if (!qvbench::BenchDevice()) return state.SkipWithError("no display");
    std::vector<std::filesystem::path> files = DemoTextureFiles();
    for (auto _ : state) {
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
            int w = 0, h = 0, channels = 0;
            // The last argument forces four channels whatever the file holds, matching the GL_RGBA
            // upload. Rows are then multiples of four bytes, as GL's default unpack alignment
            // expects.
            stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glGenerateMipmap(GL_TEXTURE_2D);
            // glTexImage2D has already copied the pixels, so they can go before the texture does.
            stbi_image_free(pixels);
            glDeleteTextures(1, &texture);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(files.size()));
}
BENCHMARK(BM_StbDecodeAndUploadDemoTextures)->Unit(benchmark::kMillisecond);

} // namespace
