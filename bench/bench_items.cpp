// Item descriptions: reading a 512-description scripts\items.txt beside reading its lines
// alone (goal: a small multiple of the bare reading).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench_data.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"
#include "player/FX.h"
#include "player/ItemMgr.h"

namespace {

// A scratch data root holding the demo's three descriptions repeated to 512, under new
// names, with every effect name known to the effects cache.
class ItemsTree {
public:
    ItemsTree() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-items-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "scripts");
        std::ifstream demo(std::filesystem::path(QV_BENCH_DATA_DIR) / "scripts" / "items.txt");
        const std::string text((std::istreambuf_iterator<char>(demo)), {});
        // The stream closes only when the constructor returns, so the new file is complete once
        // Tree() has returned and not before.
        std::ofstream out(root_ / "scripts" / "items.txt");
        // Each copy adds three descriptions, so with a limit of 512 the last copy is 170 (170 * 3
        // = 510), and 171 copies write 513.
        for (int copy = 0; copy * 3 < MAX_ITEMS; ++copy) {
            std::string renamed = text;
            // The leading newline matches the word only at a line's start. The suffix goes in
            // before that line's end, so "item pistol" becomes "item pistol_4" in copy 4, which
            // keeps the names distinct.
            for (std::size_t at = renamed.find("\nitem "); at != std::string::npos; at = renamed.find("\nitem ", at + 1))
                renamed.insert(renamed.find('\n', at + 1), "_" + std::to_string(copy));
            out << renamed << '\n';
        }
        qvplat::SetDataRoot(root_.string());
        const char* effects[] = {"muzzle_flash", "spark_hit", "z_emiter_metal", "krew0", "z_E_krew",
                                 "z_wybuch_mozdzierz_cement_caly", "z_wybuch_mozdzierz_piasek"};
        for (std::size_t i = 0; i < std::size(effects); ++i) std::strcpy(FX.m_Cache[i].szName, effects[i]);
    }
    // The error_code form keeps a failed removal from throwing out of a destructor.
    ~ItemsTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::filesystem::path root_;
};

const ItemsTree& Tree() {
    static const ItemsTree tree;
    return tree;
}

void BM_ReadItems512(benchmark::State& state) {
    Tree();
    int count = 0;
    // Counting and freeing the list are timed along with the reading. Freeing in each pass also
    // keeps one pass's descriptions from adding to the next.
    for (auto _ : state) {
        ItemMgr.ReadItems();
        count = 0;
        for (const dsc* d = ItemMgr.m_pDescriptions; d; d = d->pNext) ++count;
        ItemMgr.FreeDescriptions();
    }
    if (count < MAX_ITEMS) state.SkipWithError("fewer descriptions than written");
}
BENCHMARK(BM_ReadItems512)->Unit(benchmark::kMillisecond);

void BM_ReadItemLinesOnly(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        // Opening and closing stay inside the loop, so each pass reads the whole file from its
        // start.
        FILE* file = qvplat::FileOpen("scripts\\items.txt", "rt");
        char line[256];
        int lines = 0;
        while (ReadLine(file, line, 255)) ++lines;
        std::fclose(file);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadItemLinesOnly)->Unit(benchmark::kMillisecond);

} // namespace
