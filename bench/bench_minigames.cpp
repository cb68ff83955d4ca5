// One frame of each puzzle of the demo world's puzzle corner (its Update and Render, with
// every part it owns: the keypad moves about 218 models a frame), beside as many bare
// object moves as the puzzle has parts.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Rotation.h"
#include "bench_setups.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/MiniGamePuzzle.h"

namespace {

const char* const kBenchOwners[] = {"tilebox1", "padlock1", "cables1", "cables2", "temple1", "temple2",
                                    "temple3",  "keypad1",  "lever1",  "handcuffs1", "laptop1", "panel1"};

// The demo world with its puzzles, built once; the part count of each owner's puzzle.
struct PuzzleCorner {
    PuzzleCorner() {
        ok = bench::UseDemoData() && WorldMgr.LoadWorld("worlds\\test.w");
        for (int i = 0; ok && i < 12; ++i) {
            const DWORD before = Engine.TotalObjects;
            MiniGame.Create(Engine.FindObject(kBenchOwners[i], false));
            parts[i] = int(Engine.TotalObjects - before);
        }
    }
    bool ok = false;
    int parts[12] = {};
};

PuzzleCorner& Corner() {
    static PuzzleCorner corner;
    return corner;
}

void BM_PuzzleFrame(benchmark::State& state) {
    PuzzleCorner& corner = Corner();
    if (!corner.ok) {
        state.SkipWithError("no demo data tree");
        return;
    }
    HOBJECT owner = Engine.FindObject(kBenchOwners[state.range(0)], false);
    MiniGame.Activate(owner);
    MiniGamePuzzle* game = MiniGame.ActivePuzzle();
    Engine.fFrameTime = 1.0f / 60.0f;
    for (auto _ : state) {
        Engine.fLevelTime += Engine.fFrameTime;
        game->Update();
        game->Render();
    }
    MiniGame.ExitActive();
    state.SetLabel(std::string(kBenchOwners[state.range(0)]) + ", " + std::to_string(corner.parts[state.range(0)]) +
                   " parts");
}
BENCHMARK(BM_PuzzleFrame)->DenseRange(0, 11);

// The floor of a puzzle's frame: each of its parts placed once.
void BM_BareMoves(benchmark::State& state) {
    PuzzleCorner& corner = Corner();
    if (!corner.ok) {
        state.SkipWithError("no demo data tree");
        return;
    }
    const int count = int(state.range(0));
    std::vector<HOBJECT> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back(Engine.AddMeshObject(OT_MESH, "prefabs\\puzzle_box\\box1.x", 0x81, 0x20000000, nullptr, nullptr));
    const ERotation r;
    D3DXVECTOR3 p(0, 0, 0);
    for (auto _ : state) {
        p.x += 0.01f;
        for (HOBJECT h : objects) EEngine::SetObjectPositionRotation(h, &p, &r, false);
    }
    for (HOBJECT h : objects) Engine.DeleteObject(h);
}
BENCHMARK(BM_BareMoves)->Arg(12)->Arg(90)->Arg(218);

} // namespace
