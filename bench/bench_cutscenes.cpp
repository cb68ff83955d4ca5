// Cut-scene and dialogue scripts: parsing 200 generated scenes and 500 dialogues beside
// reading their lines alone, and one frame of a running scene with 32 skinned actors on
// the demo guide and full event lists (goal: 1 % of a 16.7 ms frame, 167 us).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench_data.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "game/Dialogue.h"
#include "mesh/SkinMeshMgr.h"
#include "platform/win/paths.h"

namespace {

// A scratch data root with the generated scripts and a copy of the demo guard and guide.
class ScriptTree {
public:
    ScriptTree() {
        // The process id keeps two runs at the same time out of each other's folder.
        root_ = std::filesystem::temp_directory_path() / ("qvbench-scripts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "scripts" / "cutscenes");
        std::filesystem::create_directories(root_ / "scripts" / "dialogues");
        std::filesystem::create_directories(root_ / "models");
        // The generated scenes name guide.x as their model and guard.x for the actors. The copy
        // has to be recursive to bring subfolders along, and the models folder must already exist.
        for (const char* model : {"guard", "guide"})
            std::filesystem::copy(std::filesystem::path(QV_BENCH_DATA_DIR) / "models" / model, root_ / "models" / model,
                                  std::filesystem::copy_options::recursive);
        // 20 files of 10 scenes make 200, numbered through: scene 3 of file 7 is scene73.
        for (int file = 0; file < 20; ++file) {
            std::ofstream out(root_ / "scripts" / "cutscenes" / ("scenes" + std::to_string(file) + ".txt"));
            for (int s = 0; s < 10; ++s) out << Scene("scene" + std::to_string(file * 10 + s), 1.0f);
        }
        for (int file = 0; file < 50; ++file) {
            std::ofstream out(root_ / "scripts" / "dialogues" / ("talk" + std::to_string(file) + ".txt"));
            for (int d = 0; d < 10; ++d) out << Dialogue(file * 10 + d);
        }
        // Event times of 1e9 lie far beyond the phase time of 1 that the frame benchmark holds, so
        // the lists are walked but nothing fires. The temporary stream is closed, and so written
        // out, at the end of the statement.
        std::ofstream(root_ / "scripts" / "cutscenes" / "~crowd.txt") << Scene("crowd", 1e9f);
        qvplat::SetDataRoot(root_.string());
    }
    ~ScriptTree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would delete the folder a second time, while the other object still needs it.
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;

    // Reads every line of the folder's scripts with the line reader alone.
    static int ReadLinesOnly(const char* pattern, const char* folder) {
        int lines = 0;
        // One character longer than the limit passed to ReadLine.
        char line[257];
        for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern)) {
            // The listing gives names without their folder, so the folder is put back in front;
            // pattern and folder must therefore name the same directory.
            FILE* file = qvplat::FileOpen((std::string(folder) + "\\" + entry.name).c_str(), "rt");
            if (!file) continue;
            while (ReadLine(file, line, 256)) ++lines;
            std::fclose(file);
        }
        return lines;
    }

private:
    // A scene of 32 actors and two phases with every list full; events come at `at`.
    static std::string Scene(const std::string& name, float at) {
        std::string s = "scene " + name + "\nmodel models\\guide\\guide.x\nfirst_phase p1\n";
        for (int a = 0; a < 32; ++a) s += "actor" + std::to_string(a) + " models\\guard\\guard.x\n";
        for (const char* phase : {"p1", "p2"}) {
            // Both phases name p2 as the next, so p2 leads to itself. The huge phase time keeps
            // the scene from moving on by itself.
            s += std::string("phase ") + phase + "\ntime 1000000000\nsocket_camera cam\nanim guide_p1\nnext_phase p2\n";
            for (int a = 0; a < 32; ++a)
                s += "socket_actor" + std::to_string(a) + " a1\nanim_actor" + std::to_string(a) + " stoi\n";
            const std::string t = std::to_string(at);
            // The index modulo 32 spreads the events over the actors and keeps it within the 32
            // declared above: i = 40 goes to actor 8.
            for (int i = 0; i < 63; ++i) s += "shoot " + std::to_string(i % 32) + " " + t + " bron\n";
            for (int i = 0; i < 127; ++i) s += "FX " + std::to_string(i % 32) + " " + t + " oczy iskry\n";
            for (int i = 0; i < 15; ++i)
                s += "kill 1 2 " + t + "\nvoice voices\\none.wav cam " + t + "\nsubtitle CS01 " + t + "\n";
            for (int i = 0; i < 16; ++i) s += "AFX flash cam " + t + "\n";
            for (int i = 0; i < 7; ++i) s += "blood 3 " + t + " oczy\n";
            for (int i = 0; i < 8; ++i) s += "camera_jump_to cam2 " + t + "\n";
        }
        return s;
    }

    static std::string Dialogue(int n) {
        std::string s = "dialogue talk" + std::to_string(n) + "\nrange 1200\non_end_action door1\n";
        for (int line = 0; line < 12; ++line)
            s += "actor" + std::to_string(line % 3) + " L" + std::to_string(n) + "_" + std::to_string(line) + "\n";
        return s;
    }

    std::filesystem::path root_;
};

void BM_ParseCutScenes(benchmark::State& state) {
    ScriptTree tree;
    // Declared after the tree, so it is destroyed while the script folder still exists.
    CCutScene scenes;
    for (auto _ : state) {
        scenes.LoadScripts();
        // Frees what this iteration parsed so that the next starts empty; the freeing is timed
        // with the parsing.
        scenes.FreeScripts();
    }
    // 201 is the 200 numbered scenes and the one in ~crowd.txt. The line-reading benchmark uses
    // the same number, so the two item rates can be set side by side; a change to ScriptTree must
    // be followed in both.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 201);
}
BENCHMARK(BM_ParseCutScenes)->Unit(benchmark::kMillisecond);

void BM_ReadCutSceneLinesOnly(benchmark::State& state) {
    ScriptTree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptTree::ReadLinesOnly("scripts\\cutscenes\\*.txt", "scripts\\cutscenes"));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 201);
}
BENCHMARK(BM_ReadCutSceneLinesOnly)->Unit(benchmark::kMillisecond);

void BM_ParseDialogues(benchmark::State& state) {
    ScriptTree tree;
    CDialogue dialogues;
    for (auto _ : state) {
        dialogues.LoadDialogues();
        dialogues.FreeAll();
    }
    // 50 files of 10 dialogues, the same count as in the line-reading counterpart.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_ParseDialogues)->Unit(benchmark::kMillisecond);

void BM_ReadDialogueLinesOnly(benchmark::State& state) {
    ScriptTree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptTree::ReadLinesOnly("scripts\\dialogues\\*.txt", "scripts\\dialogues"));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_ReadDialogueLinesOnly)->Unit(benchmark::kMillisecond);

// One frame of the scene "crowd": the camera and 32 skinned actors on guide sockets, and
// every timed list walked without an entry falling due.
void BM_CutSceneUpdate32Actors(benchmark::State& state) {
    ScriptTree tree;
    // Parses this one file alone, so the 200 other scenes are not held in memory during the frame
    // test.
    CutScene.ParseScript("scripts\\cutscenes\\~crowd.txt");
    // No main loop runs here to set the frame time, so a fixed 60 Hz step is given.
    Engine.fFrameTime = 1.0f / 60.0f;
    CutScene.Start("crowd");
    if (!CutScene.IsRunning()) {
        state.SkipWithError("the scene did not start");
        return;
    }
    for (auto _ : state) {
        // Put back before each update; otherwise the phase time could build up over the iterations
        // and the frames would not be alike.
        CutScene.m_fPhaseTime = 1.0f; // stays inside the phase
        CutScene.Update();
    }
    // The scene is ended before its scripts are freed, and the engine and mesh manager are
    // released while the tree with the model files is still there. These are globals, so whatever
    // stayed would carry over into later benchmarks.
    CutScene.End(false);
    CutScene.FreeScripts();
    Engine.Release();
    SkinMeshMgr.Release();
}
BENCHMARK(BM_CutSceneUpdate32Actors)->Unit(benchmark::kMicrosecond);

} // namespace
