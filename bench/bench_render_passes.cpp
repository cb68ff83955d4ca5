// Where a frame of the demo world goes, pass by pass, at the demo's 800 x 600 and at
// the lowest (2) or highest (0) video tier: the renderer names each pass as the frame
// reaches it (g_pPassMark), and the time up to the next name is that pass's. With
// finish 0 the times are GL timestamp queries; with finish 1 each name waits for the
// device (glFinish) and reads the clock, which a software rasteriser needs, as it may
// run the queued work only at the next flush. The table of shares is printed when a
// run ends. Run it alone (the device is made once per process):
//   build/release/bench/qv_bench --benchmark_filter=PassShares
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench_data.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Settings.h"
#include "app/VideoOptions.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"
#include "platform/win/window.h"
#include "render/Renderer.h"

namespace {

constexpr int kPassWidth = 800, kPassHeight = 600;
constexpr int kPassPathSteps = 240;

LRESULT PassFrameProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// The settings of a tier as a first run chooses them (post-processing below tier 2).
void UseTier(int tier) {
    SetVideoConfigDefaults(tier);
    g_Settings.iVideoMemoryTier = tier;
    g_Settings.bPostProcess = tier < 2;
}

// The demo data tree, the device at 800 x 600 and the demo world entered at a tier.
class PassWorld {
public:
    PassWorld() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-passes-" + std::to_string(::getpid()));
        std::filesystem::copy(QV_BENCH_DATA_DIR, root_, std::filesystem::copy_options::recursive);
        qvplat::SetDataRoot(root_.string());
        g_Settings.screenwidth = kPassWidth;
        g_Settings.screenheight = kPassHeight;
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = PassFrameProc;
        cls.lpszClassName = "qv bench passes";
        RegisterClassExA(&cls);
        HWND window = CreateWindowExA(0, "qv bench passes", "qv bench passes", WS_POPUP | WS_VISIBLE, 0, 0,
                                      kPassWidth, kPassHeight, nullptr, nullptr, nullptr, nullptr);
        g_pD3D = window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        if (!g_pD3D) return;
        g_D3DMain.Init(window);
        if (!g_D3DMain.m_bInitOK) return;
        FocusMgr.Init();
        device_ = true;
    }
    ~PassWorld() { std::filesystem::remove_all(root_); }

    // Enters the world again when the tier changes: its targets follow the settings.
    bool EnterAtTier(int tier) {
        if (!device_) return false;
        if (tier == tier_) return true;
        UseTier(tier);
        tier_ = Engine.ProcessStartWorld("worlds\\test.w") ? tier : -1;
        SaveMgr.dwFramesSinceLoad = 10;
        MainGame.dwLevelFrameCounter = 300;
        Engine.bLevelStarted = 1;
        return tier_ == tier;
    }

private:
    std::filesystem::path root_;
    bool device_ = false;
    int tier_ = -1;
};

PassWorld& Passes() {
    static PassWorld world;
    return world;
}

// The names of one frame and when each was reached.
struct PassClock {
    bool finish = false;
    std::vector<std::string> names;
    std::vector<GLuint> queries;
    std::vector<double> cpuSeconds;
    size_t used = 0;
    std::map<std::string, double> totals; // seconds by pass

    void Mark(const char* name) {
        if (used == names.size()) {
            names.emplace_back();
            GLuint query = 0;
            glGenQueries(1, &query);
            queries.push_back(query);
            cpuSeconds.push_back(0.0);
        }
        names[used] = name;
        if (finish) {
            glFinish();
            cpuSeconds[used] = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        } else {
            glQueryCounter(queries[used], GL_TIMESTAMP);
        }
        ++used;
    }

    // Each name's time up to the next one, added to its total; the last name ends the frame.
    void EndFrame() {
        if (!finish) glFinish();
        std::vector<double> at(used);
        for (size_t i = 0; i < used; ++i) {
            if (finish) {
                at[i] = cpuSeconds[i];
            } else {
                GLuint64 nanoseconds = 0;
                glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &nanoseconds);
                at[i] = double(nanoseconds) * 1e-9;
            }
        }
        for (size_t i = 0; i + 1 < used; ++i) totals[names[i]] += at[i + 1] - at[i];
        used = 0;
    }

    void Print(int tier) const {
        double all = 0.0;
        for (const auto& [name, seconds] : totals) all += seconds;
        std::printf("\nPass shares, %dx%d, tier %d, %s:\n", kPassWidth, kPassHeight, tier,
                    finish ? "glFinish and the clock at each pass" : "GL timestamps");
        for (const auto& [name, seconds] : totals)
            std::printf("  %-40s %6.1f %%\n", name.c_str(), all > 0.0 ? 100.0 * seconds / all : 0.0);
    }
};

PassClock* g_pPassClock = nullptr;

void MarkOnClock(const char* pass) {
    g_pPassClock->Mark(pass);
}

// The camera at step i of a circle around the yard, looking at its middle.
void PlacePassCamera(int step) {
    const float angle = 2.0f * D3DX_PI * float(step % kPassPathSteps) / float(kPassPathSteps);
    const D3DXVECTOR3 eye(700.0f * std::sin(angle), 170.0f, -700.0f * std::cos(angle));
    const D3DXVECTOR3 ahead = D3DXVECTOR3(0.0f, 40.0f, 0.0f) - eye;
    const ERotation view(&ahead);
    Camera.SetPosition(&eye);
    Camera.SetTransform(&view);
}

void BM_DemoWorldPassShares(benchmark::State& state) {
    const int tier = int(state.range(0));
    if (!Passes().EnterAtTier(tier)) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    PassClock clock;
    clock.finish = state.range(1) != 0;
    g_pPassClock = &clock;
    g_pPassMark = MarkOnClock;
    int step = 0;
    for (auto _ : state) {
        PlacePassCamera(step++);
        clock.Mark("engine update");
        Engine.fFrameTime = 0.016f;
        Engine.Update();
        clock.Mark("pre-render (game, engine)");
        g_D3DMain.Render();
        clock.Mark("end");
        clock.EndFrame();
    }
    g_pPassMark = nullptr;
    g_pPassClock = nullptr;
    clock.Print(tier);
}
BENCHMARK(BM_DemoWorldPassShares)
    ->ArgNames({"tier", "finish"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace
