// The demo data the benchmarks read and write: a copy of the shipped files of the
// checkout's data/ (or of the tree QV_BENCH_DATA names) in the temporary folder, made at
// the first use and removed when the program ends. No benchmark writes into the
// checkout, and none sees the saves and caches a player's run left there.
#pragma once

#include <filesystem>

namespace bench {

const std::filesystem::path& DemoDataDir();

} // namespace bench

#define QV_BENCH_DATA_DIR (::bench::DemoDataDir())
