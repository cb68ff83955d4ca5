// Saved games of the demo world: Save and Load beside one plain write and read of the
// same bytes (what the sections' field-by-field writing costs over the disk), and the
// thumbnail (back buffer through a BMP file, scaled to 640x480) beside a bare read of
// the back buffer. Writes save\bench*.sav into the benchmarks' copy of the demo data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Settings.h"
#include "bench_gfx_device.h"
#include "bench_setups.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"

namespace {

constexpr const char* kSavesBenchWorld = "worlds\\test.w";
constexpr const char* kSavesBenchName = "bench";
constexpr const char* kSavesBenchFile = "save\\bench.sav";
constexpr const char* kSavesBenchPlainFile = "save\\bench_plain.sav";

// The demo world entered once, with one save of it on disk.
bool EnterSavesBenchWorld(benchmark::State& state) {
    static const bool entered = [] {
        if (!bench::UseDemoData()) return false;
        FocusMgr.m_bOnFocus = 1;
        g_Settings.bMusic = false;
        MainGame.Init();
        if (!Engine.ProcessStartWorld(kSavesBenchWorld)) return false;
        Console.EndLoadingBlock();
        SaveMgr.Save(kSavesBenchName, 0, kSavesBenchName);
        return qvplat::FileExists(kSavesBenchFile);
    }();
    if (!entered) state.SkipWithError("no demo data (data/ or QV_BENCH_DATA) or no save");
    return entered;
}

std::vector<std::uint8_t> SavedBytes() {
    std::vector<std::uint8_t> bytes;
    qvplat::ReadWholeFile(kSavesBenchFile, bytes);
    return bytes;
}

void BM_SaveDemoWorld(benchmark::State& state) {
    if (!EnterSavesBenchWorld(state)) return;
    for (auto _ : state) SaveMgr.Save(kSavesBenchName, 0, kSavesBenchName);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(SavedBytes().size()));
}
BENCHMARK(BM_SaveDemoWorld)->Unit(benchmark::kMillisecond);

// The same bytes in one write, through the same temporary file and rename.
void BM_WriteSaveBytesPlainly(benchmark::State& state) {
    if (!EnterSavesBenchWorld(state)) return;
    const std::vector<std::uint8_t> bytes = SavedBytes();
    const std::string temp = std::string(kSavesBenchPlainFile) + ".tmp";
    for (auto _ : state) {
        FILE* file = qvplat::FileOpen(temp.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot write into save\\");
            return;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        MoveFileExA(temp.c_str(), kSavesBenchPlainFile, MOVEFILE_REPLACE_EXISTING);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_WriteSaveBytesPlainly)->Unit(benchmark::kMillisecond);

// Loading into the same world: the resets, then every section read and applied.
void BM_LoadDemoWorldSave(benchmark::State& state) {
    if (!EnterSavesBenchWorld(state)) return;
    for (auto _ : state) {
        SaveMgr.Load(kSavesBenchName);
        state.PauseTiming();
        if (!SaveMgr.bContinuePrompt) state.SkipWithError("the save did not load");
        SaveMgr.bContinuePrompt = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDemoWorldSave)->Unit(benchmark::kMillisecond);

void BM_ReadSaveBytesPlainly(benchmark::State& state) {
    if (!EnterSavesBenchWorld(state)) return;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear(); // the reader appends
        qvplat::ReadWholeFile(kSavesBenchFile, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ReadSaveBytesPlainly)->Unit(benchmark::kMillisecond);

bool UseSavesBenchDevice(benchmark::State& state) {
    g_pD3DInterface = qvbench::BenchDevice();
    if (!g_pD3DInterface) state.SkipWithError("no display: run under Xvfb");
    return g_pD3DInterface != nullptr;
}

void BM_SaveThumbnail(benchmark::State& state) {
    if (!bench::UseDemoData() || !UseSavesBenchDevice(state)) return;
    for (auto _ : state) SaveMgr.GrabScreenshot();
    SaveMgr.ReleaseScreenshot();
    g_pD3DInterface = nullptr;
}
BENCHMARK(BM_SaveThumbnail)->Unit(benchmark::kMillisecond);

// The back buffer copied into system memory, nothing more.
void BM_ReadBackBuffer(benchmark::State& state) {
    if (!UseSavesBenchDevice(state)) return;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    g_pD3DInterface->GetRenderTarget(0, &target);
    g_pD3DInterface->CreateOffscreenPlainSurface(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    for (auto _ : state) g_pD3DInterface->GetRenderTargetData(target, copy);
    copy->Release();
    target->Release();
    g_pD3DInterface = nullptr;
}
BENCHMARK(BM_ReadBackBuffer)->Unit(benchmark::kMillisecond);

} // namespace
