// The D3DX math the whole game leans on, side by side with the same operations in
// GLM: 4 x 4 matrix multiply, point transform (with the division by w) and quaternion
// slerp, each over a batch so that one call's overhead does not dominate.
// Run: qv_bench --benchmark_filter=Math
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/d3dx9/d3dx9math.h"

namespace {

constexpr int kBatch = 1024;

// The vectors run in parallel: from[i], to[i] and t[i] together make one slerp, and each vector
// holds kBatch entries.
struct Inputs {
    std::vector<D3DXMATRIX> matrices;
    std::vector<D3DXVECTOR3> points;
    std::vector<D3DXQUATERNION> from, to;
    std::vector<float> t;

    Inputs() {
        // The fixed seed gives every run of the same build the same inputs.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> angle(-3.0f, 3.0f), unit(0.0f, 1.0f);
        for (int i = 0; i < kBatch; ++i) {
            D3DXMATRIX m;
            D3DXMatrixRotationYawPitchRoll(&m, angle(random), angle(random), angle(random));
            // The translation goes in the fourth row, as D3DX multiplies row vectors from the
            // left. The fourth column stays 0, 0, 0, 1, so a transformed point has w = 1.
            m._41 = angle(random), m._42 = angle(random), m._43 = angle(random);
            matrices.push_back(m);
            points.emplace_back(angle(random), angle(random), angle(random));
            D3DXQUATERNION a, b;
            D3DXQuaternionRotationYawPitchRoll(&a, angle(random), angle(random), angle(random));
            D3DXQuaternionRotationYawPitchRoll(&b, angle(random), angle(random), angle(random));
            from.push_back(a);
            to.push_back(b);
            t.push_back(unit(random));
        }
    }
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, so
// making the inputs is not measured.
const Inputs& Data() {
    static const Inputs inputs;
    return inputs;
}

// Elements are copied index for index, without a transpose: D3DX row i becomes GLM column i. A row
// vector times the D3DX matrix therefore equals the GLM matrix times a column vector.
glm::mat4 ToGlm(const D3DXMATRIX& m) {
    glm::mat4 g;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g[i][j] = m.m[i][j];
    return g;
}

// The GLM constructor takes w first, while D3DX lists it last.
glm::quat ToGlm(const D3DXQUATERNION& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

void BM_Math_MatrixMultiply_D3DX(benchmark::State& state) {
    const Inputs& in = Data();
    std::vector<D3DXMATRIX> out(kBatch);
    for (auto _ : state) {
        // Matrix i is paired with its mirror in the batch: 0 with 1023, 1 with 1022. The GLM
        // version must use the same pairs for the two times to compare.
        for (int i = 0; i < kBatch; ++i)
            D3DXMatrixMultiply(&out[i], &in.matrices[i], &in.matrices[kBatch - 1 - i]);
        // Passing the pointer out and clobbering memory makes the compiler treat the results as
        // read, so it cannot drop the stores or the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item is one operation of the batch, so 10 iterations count as 10240 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Math_MatrixMultiply_GLM(benchmark::State& state) {
    std::vector<glm::mat4> in, out(kBatch);
    // Converting the matrices happens before the timed loop, so only the multiplication is
    // measured.
    for (const D3DXMATRIX& m : Data().matrices) in.push_back(ToGlm(m));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = in[kBatch - 1 - i] * in[i]; // the same product, column-major
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Both transform benchmarks read their points from a vector of their own, made the same way,
// so neither gains from where the shared inputs happen to lie.
void BM_Math_TransformCoord_D3DX(benchmark::State& state) {
    const std::vector<D3DXVECTOR3> in(Data().points.begin(), Data().points.end());
    std::vector<D3DXVECTOR3> out(kBatch);
    // All the points go through this one matrix, and the GLM version takes the same one.
    const D3DXMATRIX m = Data().matrices[0];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) D3DXVec3TransformCoord(&out[i], &in[i], &m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Math_TransformCoord_GLM(benchmark::State& state) {
    std::vector<glm::vec3> in, out(kBatch);
    for (const D3DXVECTOR3& p : Data().points) in.emplace_back(p.x, p.y, p.z);
    const glm::mat4 m = ToGlm(Data().matrices[0]);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // GLM has the division by w written out here, whereas the D3DX call includes it. It
            // stays in although w is 1 for these matrices, so that both sides do the same steps.
            const glm::vec4 r = m * glm::vec4(in[i], 1.0f);
            out[i] = glm::vec3(r) / r.w;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Math_QuaternionSlerp_D3DX(benchmark::State& state) {
    const Inputs& in = Data();
    std::vector<D3DXQUATERNION> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) D3DXQuaternionSlerp(&out[i], &in.from[i], &in.to[i], in.t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Math_QuaternionSlerp_GLM(benchmark::State& state) {
    std::vector<glm::quat> from, to, out(kBatch);
    // Both ends are converted ahead of the timing; the weights are plain floats and are used from
    // the shared inputs as they are.
    for (int i = 0; i < kBatch; ++i) from.push_back(ToGlm(Data().from[i])), to.push_back(ToGlm(Data().to[i]));
    const std::vector<float>& t = Data().t;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) out[i] = glm::slerp(from[i], to[i], t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

// Each D3DX benchmark is registered just before its GLM counterpart, so the pairs stand next to
// each other in the results.
BENCHMARK(BM_Math_MatrixMultiply_D3DX);
BENCHMARK(BM_Math_MatrixMultiply_GLM);
BENCHMARK(BM_Math_TransformCoord_D3DX);
BENCHMARK(BM_Math_TransformCoord_GLM);
BENCHMARK(BM_Math_QuaternionSlerp_D3DX);
BENCHMARK(BM_Math_QuaternionSlerp_GLM);
