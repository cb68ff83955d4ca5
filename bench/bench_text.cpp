// Glyphs per second of 2D text drawn through ID3DXFont, as the console and menus draw it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_gfx_device.h"
#include "platform/d3dx9/d3dx9font.h"

namespace {

void BM_DrawTextLine(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    ID3DXFont* font = nullptr;
    // The null check comes first, so no font is asked for without a device. The benchmark's
    // argument, 20 or 40, is the font height.
    if (!device ||
        FAILED(D3DXCreateFontA(device, int(state.range(0)), 0, FW_SEMIBOLD, 1, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Tahoma", &font))) {
        state.SkipWithError("no display");
        return;
    }
    const char* line = "Quarvel console line with forty glyphs!!";
    int lines = 0;
    for (auto _ : state) {
        // Cycles through 20 rows 21 pixels apart, with tops from 2 to 401. The rectangle has no
        // area and only gives the starting corner; DT_NOCLIP lets the text run past it.
        RECT at{2, 2 + (lines % 20) * 21, 2, 2};
        font->DrawTextA(nullptr, line, -1, &at, DT_NOCLIP, 0xFF80FF80);
        if (++lines % 100 == 0) device->Present(nullptr, nullptr, nullptr, nullptr); // let the GL work run
    }
    // Items are characters, spaces included: 40 a line, so 100 lines count as 4,000.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(std::strlen(line)));
    font->Release();
}
BENCHMARK(BM_DrawTextLine)->Arg(20)->Arg(40);

void BM_MeasureText(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    ID3DXFont* font = nullptr;
    if (!device || FAILED(D3DXCreateFontA(device, 20, 0, FW_SEMIBOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                                          "Tahoma", &font))) {
        state.SkipWithError("no display");
        return;
    }
    const char* line = "Menu entry width for the hit boxes";
    for (auto _ : state) {
        RECT rect{0, 0, 0, 0};
        // DT_CALCRECT only measures: it draws nothing and writes the extent into rect, which is
        // why each pass starts from an empty one. No Present is needed here.
        benchmark::DoNotOptimize(font->DrawTextA(nullptr, line, -1, &rect, DT_NOCLIP | DT_CALCRECT, 0));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(std::strlen(line)));
    font->Release();
}
BENCHMARK(BM_MeasureText);

} // namespace
