// BINA animation loading beside a plain whole-file read of the same file (the reader's
// overhead is the ratio), and one sample of every track.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/SkinMeshAnimation.h"
#include "platform/win/paths.h"

namespace {

constexpr int kBenchTracks = 30;
constexpr int kBenchKeys = 31;

// A clip of 30 tracks with 31 keys of each kind, written by the project's writer.
struct BenchClip {
    BenchClip() {
        root = std::filesystem::temp_directory_path() / "qvbench-bina";
        std::filesystem::create_directories(root);
        qvplat::SetDataRoot(root.string());
        strSkinMeshAnimation clip;
        ResetAnimationRecord(&clip);
        std::vector<tNodeAnim> tracks(kBenchTracks);
        // One set of key arrays serves all the tracks. The clip only points into these local
        // vectors, so they must live until the save below returns, and the clip must not be passed
        // to ESkinMeshAnimation::Free.
        std::vector<float> times(kBenchKeys);
        std::vector<D3DXVECTOR3> vectors(kBenchKeys, D3DXVECTOR3(1, 2, 3));
        std::vector<D3DXQUATERNION> rotations(kBenchKeys, D3DXQUATERNION(0, 0, 0, 1));
        // Key times are in ticks, 0 to 30. At 30 ticks per second the last key falls at one
        // second, which is the dPeriod set below; change kBenchKeys and these have to change with
        // it.
        for (int k = 0; k < kBenchKeys; ++k) times[k] = float(k);
        for (int t = 0; t < kBenchTracks; ++t) {
            tNodeAnim& track = tracks[t];
            track = tNodeAnim{};
            // Gives each track its own name, for example Bip01_Node07 for t = 7.
            snprintf(track.szName, sizeof track.szName, "Bip01_Node%02d", t);
            track.iNumT = track.iNumR = track.iNumS = kBenchKeys;
            track.fTimeTranslation = track.fTimeRotation = track.fTimeScale = times.data();
            track.vTranslation = track.vScale = vectors.data();
            track.qRotation = rotations.data();
        }
        clip.iNumNodes = kBenchTracks;
        clip.pNodeAnims = tracks.data();
        clip.dTicksPerSecond = 30.0;
        clip.dPeriod = 1.0;
        ESkinMeshAnimation::Save_Animation_To_Bin_File(&clip, "clip.bin");
    }
    ~BenchClip() {
        // LinkFieldList is a global handed to the loads, so it is emptied here before the next
        // benchmark uses it.
        FreeAllLinkFields(&LinkFieldList);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

} // namespace

static void BM_BinaLoad(benchmark::State& state) {
    BenchClip clip;
    for (auto _ : state) {
        strSkinMeshAnimation animation;
        ResetAnimationRecord(&animation);
        benchmark::DoNotOptimize(ESkinMeshAnimation::Load_Animation_From_Bin_File(&LinkFieldList, "clip.bin", &animation));
        // Freed in each iteration so that memory does not grow; the time measured is therefore
        // load plus free.
        ESkinMeshAnimation::Free(&animation);
    }
}
BENCHMARK(BM_BinaLoad);

static void BM_BinaPlainRead(benchmark::State& state) {
    BenchClip clip;
    for (auto _ : state) {
        // Declared inside the loop so that the allocation is paid for each time, as in the load.
        std::vector<std::uint8_t> bytes;
        benchmark::DoNotOptimize(qvplat::ReadWholeFile("clip.bin", bytes));
    }
}
BENCHMARK(BM_BinaPlainRead);

static void BM_BinaSample(benchmark::State& state) {
    BenchClip clip;
    strSkinMeshAnimation animation;
    ResetAnimationRecord(&animation);
    ESkinMeshAnimation::Load_Animation_From_Bin_File(&LinkFieldList, "clip.bin", &animation);
    strSkinMeshChannel channel{};
    // Looping is on because dTime runs on past the clip's period of 1.0 and this loop does not set
    // it back.
    channel.bLoop = 1;
    for (auto _ : state) {
        channel.dTime += 0.013;
        ESkinMeshAnimation::Sample(&animation, &channel);
    }
    ESkinMeshAnimation::Free(&animation);
}
BENCHMARK(BM_BinaSample);
