// Fifty demo guards running: each frame every guard's Update (the run clip sampled into
// its 31 nodes) and UpdateCollisions (node world matrices and palettes), beside a bare
// loop of the same work (per node a key slerp, two lerps, a transformation and a
// product; per bone a palette product), the floor. The ratio is the instance's overhead.
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_setups.h"

namespace {

constexpr int kGuards = 50;

// The demo guards playing the run clip, each a little faster than the one before.
class GuardCrowd : public bench::DemoGuards {
public:
    GuardCrowd() : DemoGuards(kGuards) {
        for (size_t i = 0; i < guards.size(); ++i)
            guards[i]->skin.SetAnimation("biegnie", true, 0.0, 1.0 + 0.01 * double(i));
    }
};

} // namespace

static void BM_SkinMeshGuardsUpdate(benchmark::State& state) {
    GuardCrowd crowd;
    for (auto _ : state) {
        for (auto& guard : crowd.guards) {
            guard->skin.Update();
            guard->skin.UpdateCollisions();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGuards);
}
BENCHMARK(BM_SkinMeshGuardsUpdate);

// The same arithmetic with nothing around it: 31 nodes and 29 bones a guard.
static void BM_SkinMeshBareFloor(benchmark::State& state) {
    constexpr int kNodes = 31, kBones = 29;
    std::vector<D3DXMATRIX> local(kNodes), combined(kNodes), offsets(kBones), palette(kBones);
    for (int i = 0; i < kBones; ++i) D3DXMatrixTranslation(&offsets[i], 0.0f, -float(i), 0.0f);
    D3DXQUATERNION a, b;
    D3DXQuaternionRotationYawPitchRoll(&a, 0.1f, 0.2f, 0.3f);
    D3DXQuaternionRotationYawPitchRoll(&b, -0.3f, 0.5f, 0.1f);
    const D3DXVECTOR3 t0(0, 1, 2), t1(1, 2, 3), one(1, 1, 1);
    float w = 0.0f;
    for (auto _ : state) {
        for (int g = 0; g < kGuards; ++g) {
            w = w > 0.99f ? 0.0f : w + 0.001f;
            for (int n = 0; n < kNodes; ++n) {
                D3DXQUATERNION q;
                D3DXQuaternionSlerp(&q, &a, &b, w);
                const D3DXVECTOR3 t = t0 + (t1 - t0) * w, s = one + (one - one) * w;
                D3DXMatrixTransformation(&local[n], nullptr, nullptr, &s, nullptr, &q, &t);
                if (n == 0)
                    combined[0] = local[0];
                else
                    D3DXMatrixMultiply(&combined[n], &local[n], &combined[n - 1]);
            }
            for (int k = 0; k < kBones; ++k) D3DXMatrixMultiply(&palette[k], &offsets[k], &combined[k + 1]);
        }
        benchmark::DoNotOptimize(palette.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGuards);
}
BENCHMARK(BM_SkinMeshBareFloor);
