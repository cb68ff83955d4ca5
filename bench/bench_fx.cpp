// The effects manager's frame with its table full: 1023 live sprite effects over nine
// textures (at most 127 a batch), Update and UpdateSprites, beside a plain copy of the
// same vertex bytes into the same batch buffers (the limit). Run by hand under Xvfb.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_gfx_device.h"
#include "bench_setups.h"
#include "player/FX.h"
#include "render/Renderer.h"

namespace {

constexpr int kFxTextures = 9;

class FxScene {
public:
    FxScene() : textures_("qvbench-fx-", TextureNames()) {
        if (!bench::StartSpriteView(textures_.Root())) return;
        FX.CreateSparkVB();
        for (int i = 1; i < MAX_FX_INSTANCES; ++i) {
            strFXDesc d;
            d.dwType = FX_TYPE_SPRITE;
            std::snprintf(d.szFileName, sizeof d.szFileName, "fx%d.tga", i % kFxTextures);
            d.vPos = D3DXVECTOR3(float(i % 32) * 6.0f - 96.0f, float(i / 32) * 6.0f - 96.0f, 300.0f);
            d.vScale = D3DXVECTOR3(5.0f, 5.0f, 5.0f);
            d.fLifeTime = -1.0f;
            d.bAdditive = i % 2;
            d.fGrow = 0.001f;
            FX.AddFX(&d, nullptr, nullptr, 0);
        }
        FX.Update();
        FX.UpdateSprites();
        ready_ = true;
    }
    ~FxScene() {
        if (ready_) {
            FX.OnExitWorld();
            Renderer.Release();
        }
    }
    bool Ready() const { return ready_; }

private:
    static std::vector<std::string> TextureNames() {
        std::vector<std::string> names;
        for (int i = 0; i < kFxTextures; ++i) names.push_back("fx" + std::to_string(i));
        return names;
    }

    bench::ScratchTextures textures_;
    bool ready_ = false;
};

FxScene& TheFxScene() {
    static FxScene scene;
    return scene;
}

void BM_FXUpdateAndSprites(benchmark::State& state) {
    if (!TheFxScene().Ready()) return state.SkipWithError("no display");
    for (auto _ : state) {
        FX.Update();
        FX.UpdateSprites();
    }
    DWORD quads = 0;
    for (const strFXSpriteBatch& b : FX.m_Batches) quads += b.dwDrawn;
    state.counters["live"] = double(FX.m_dwLive);
    state.counters["quads"] = double(quads);
}
BENCHMARK(BM_FXUpdateAndSprites)->Unit(benchmark::kMicrosecond);

// The same bytes into every batch buffer that holds quads: what any fill costs at least.
void BM_CopyFXSpriteBytes(benchmark::State& state) {
    if (!TheFxScene().Ready()) return state.SkipWithError("no display");
    std::vector<std::pair<IDirect3DVertexBuffer9*, std::size_t>> targets;
    for (const strFXSpriteBatch& b : FX.m_Batches)
        if (b.pVB && b.dwDrawn) targets.emplace_back(b.pVB, std::size_t(b.dwDrawn) * 6 * 24);
    const std::vector<char> bytes(MAX_SPRITES_PER_BATCH * 6 * 24, 1);
    for (auto _ : state)
        for (const auto& [buffer, size] : targets) {
            void* data = nullptr;
            if (FAILED(buffer->Lock(0, 0, &data, 0))) continue;
            std::memcpy(data, bytes.data(), size);
            buffer->Unlock();
        }
}
BENCHMARK(BM_CopyFXSpriteBytes)->Unit(benchmark::kMicrosecond);

} // namespace
