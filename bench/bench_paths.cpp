// Cost of resolving a mixed-case backslash name, the most frequent file operation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/win/paths.h"

static void BM_ResolveMixedCase(benchmark::State& state) {
    auto root = std::filesystem::temp_directory_path() / "qvbench-paths";
    std::filesystem::create_directories(root / "worlds/intro");
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // timed loop.
    std::ofstream(root / "worlds/intro/intro.w") << "x";
    qvplat::SetDataRoot(root.string());
    std::string host;
    // All three parts differ in case from the lower-case worlds/intro/intro.w made above.
    for (auto _ : state) benchmark::DoNotOptimize(qvplat::ResolvePath("WORLDS\\Intro\\INTRO.W", host));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ResolveMixedCase);
