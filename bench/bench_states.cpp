// State-cache churn: render states set before each small draw, redundant or changing.
#include <benchmark/benchmark.h>

#include "bench_gfx_device.h"

namespace {

// Matches the FVF that SetStates sets: a pre-transformed position, then the diffuse colour, 20
// bytes with no padding. x and y are already pixels, so no matrices apply. Reordering the fields
// or adding one must go with a new FVF.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Strip order (top left, top right, bottom left, bottom right), so four vertices make the two
// triangles of a 20 by 20 pixel square.
const ScreenVertex kQuad[] = {{10, 10, 0, 1, 0xFFFFFFFF},
                              {30, 10, 0, 1, 0xFFFFFFFF},
                              {10, 30, 0, 1, 0xFFFFFFFF},
                              {30, 30, 0, 1, 0xFFFFFFFF}};

// Nine of these ten calls take a different value when alternate flips; SetFVF gets the same one
// either way.
void SetStates(IDirect3DDevice9* device, bool alternate) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, alternate);
    device->SetRenderState(D3DRS_SRCBLEND, alternate ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, alternate ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_ZWRITEENABLE, !alternate);
    device->SetRenderState(D3DRS_ZENABLE, !alternate);
    device->SetRenderState(D3DRS_CULLMODE, alternate ? D3DCULL_NONE : D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, alternate);
    device->SetRenderState(D3DRS_ALPHAREF, alternate ? 6 : 0);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, alternate ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
}

void Churn(benchmark::State& state, bool changing) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) {
        state.SkipWithError("no display");
        return;
    }
    int draws = 0;
    for (auto _ : state) {
        // When changing, draws 0, 1, 2 pass false, true, false, so each draw flips the nine
        // states. Otherwise every draw after the first repeats what is already set.
        SetStates(device, changing && (draws & 1));
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(ScreenVertex));
        if (++draws % 1000 == 0) device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RedundantStatesPerDraw(benchmark::State& state) {
    Churn(state, false);
}
BENCHMARK(BM_RedundantStatesPerDraw);

void BM_ChangingStatesPerDraw(benchmark::State& state) {
    Churn(state, true);
}
BENCHMARK(BM_ChangingStatesPerDraw);

void BM_StateReadBack(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) {
        state.SkipWithError("no display");
        return;
    }
    DWORD value = 0;
    for (auto _ : state) {
        device->SetRenderState(D3DRS_ZWRITEENABLE, value & 1);
        // The read-back feeds the next pass: 0 is set and read, becomes 1, is set and read,
        // becomes 2, and 2 & 1 sets 0 again.
        device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
        benchmark::DoNotOptimize(value);
        ++value;
    }
}
BENCHMARK(BM_StateReadBack);

} // namespace
