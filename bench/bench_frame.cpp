// The whole frame on the demo world at 1280 x 720: the engine's update and the device's
// frame (occlusion, scene passes, present) with the camera on a fixed path around the
// yard; the process's peak resident memory beside the bytes of the world's asset files;
// the occlusion test's read-back beside a bare glReadPixels of the same 256 x 256
// floats; the frame with six shadow-casting lamps, moving and still; the world effects'
// updates: a full grass refill beside a copy of its buffer, a pane of 2999 shards, the
// rain; the frame at the pool with the water reflection at each size and off; the frame
// through the lighting path and through the simple path. Run by hand under Xvfb (and
// under callgrind for the share of our own code).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench_data.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Settings.h"
#include "engine/DeathParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "platform/d3d9/gl_device.h"
#include "platform/win/paths.h"
#include "platform/win/window.h"
#include "render/DepthMgr.h"
#include "render/Opady.h"
#include "render/PaneCrashMgr.h"
#include "render/PlantMgr.h"
#include "render/RenderOccluder.h"
#include "render/Renderer.h"
#include "render/SkyProjector.h"

namespace {

constexpr float kPathRadius = 700.0f;
constexpr float kEyeHeight = 170.0f;
constexpr int kPathSteps = 240; // frames around the yard

LRESULT FrameProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// A copy of the demo data tree with the device, the engine and the demo world running.
class DemoWorld {
public:
    DemoWorld() {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-demo-" + std::to_string(::getpid()));
        std::filesystem::copy(QV_BENCH_DATA_DIR, root_, std::filesystem::copy_options::recursive);
        for (const char* folder : {"textures", "models", "prefabs", "fx", "worlds"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / folder))
                if (entry.is_regular_file()) assetBytes_ += double(entry.file_size());
        qvplat::SetDataRoot(root_.string());
        g_Settings.screenwidth = 1280;
        g_Settings.screenheight = 720;
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = FrameProc;
        cls.lpszClassName = "qv bench frame";
        RegisterClassExA(&cls);
        HWND window = CreateWindowExA(0, "qv bench frame", "qv bench frame", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 720,
                                      nullptr, nullptr, nullptr, nullptr);
        g_pD3D = window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        if (!g_pD3D) return;
        g_D3DMain.Init(window);
        if (!g_D3DMain.m_bInitOK) return;
        FocusMgr.Init();
        ready_ = Engine.ProcessStartWorld("worlds\\test.w");
        SaveMgr.dwFramesSinceLoad = 10;
        MainGame.dwLevelFrameCounter = 300;
    }
    ~DemoWorld() { std::filesystem::remove_all(root_); }
    bool Ready() const { return ready_; }
    double AssetBytes() const { return assetBytes_; }

private:
    std::filesystem::path root_;
    double assetBytes_ = 0.0;
    bool ready_ = false;
};

DemoWorld& World() {
    static DemoWorld world;
    return world;
}

// The camera at step i of a circle around the yard, looking at its middle.
void PlaceCamera(int step) {
    const float angle = 2.0f * D3DX_PI * float(step % kPathSteps) / float(kPathSteps);
    const D3DXVECTOR3 eye(kPathRadius * std::sin(angle), kEyeHeight, -kPathRadius * std::cos(angle));
    const D3DXVECTOR3 ahead = D3DXVECTOR3(0.0f, 40.0f, 0.0f) - eye;
    const ERotation view(&ahead);
    Camera.SetPosition(&eye);
    Camera.SetTransform(&view);
}

// True when the demo world runs; otherwise the benchmark is skipped, saying why.
bool DemoWorldOrSkip(benchmark::State& state) {
    if (World().Ready()) return true;
    state.SkipWithError("no device or no demo world");
    return false;
}

// One 16-ms frame: the engine's update and the device's frame.
void RunFrame() {
    Engine.fFrameTime = 0.016f;
    Engine.Update();
    g_D3DMain.Render();
}

// The timed frames along the camera path, each finished on the device.
void RunFinishedFramesAlongPath(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        PlaceCamera(step++);
        RunFrame();
        glFinish();
    }
}

// The settings a benchmark changes, given back when it ends.
class SettingsRestorer {
public:
    SettingsRestorer() = default;
    ~SettingsRestorer() { g_Settings = saved_; }
    SettingsRestorer(const SettingsRestorer&) = delete;
    SettingsRestorer& operator=(const SettingsRestorer&) = delete;

private:
    const GameSettings saved_ = g_Settings;
};

double PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

void BM_DemoWorldFrame(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    int step = 0;
    for (auto _ : state) {
        PlaceCamera(step++);
        RunFrame();
    }
    glFinish();
    state.counters["peak_rss_mb"] = PeakResidentBytes() / 1048576.0;
    state.counters["assets_mb"] = World().AssetBytes() / 1048576.0;
    state.counters["rss_per_asset"] = PeakResidentBytes() / World().AssetBytes();
}
BENCHMARK(BM_DemoWorldFrame)->Unit(benchmark::kMillisecond);

// Lamp i of six on a circle over the yard's middle, turned by the step.
D3DXVECTOR3 LampAt(int lamp, int step) {
    const float angle = 2.0f * D3DX_PI * float(lamp) / 6.0f + 0.05f * float(step);
    return D3DXVECTOR3(250.0f * std::cos(angle), 150.0f, 250.0f * std::sin(angle));
}

// The demo frame with six shadow-casting lamps over the yard, from a still camera:
// moving lamps redraw all six cube maps every frame, still ones draw them once.
void BM_DemoWorldFrameSixLamps(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    const bool moving = state.range(0) != 0;
    HOBJECT yard = Engine.FindObject("yard", false);
    const DWORD savedCount = yard->dwNumLights;
    HOBJECT savedLights[MAX_OBJECT_LIGHTS];
    std::copy(std::begin(yard->pLights), std::end(yard->pLights), savedLights);
    std::vector<HOBJECT> lamps;
    for (int i = 0; i < 6; ++i) {
        EObjectDesc desc;
        desc.dwType = OT_LIGHT;
        desc.vPos = LampAt(i, 0);
        HOBJECT lamp = Engine.AddObject(&desc);
        EEngine::SetObjectFlags(lamp, 0x11, 0xFFFFFFFF); // shown, casts shadows
        EEngine::SetLightRange(lamp, 600.0f);
        lamp->fPower = 0.5f;
        lamp->vScale = D3DXVECTOR3(1, 1, 1);
        lamps.push_back(lamp);
        yard->pLights[i] = lamp;
    }
    yard->dwNumLights = 6;
    DepthMgr.CreateDeviceObjects();
    MainGame.dwLevelFrameCounter = 0; // lights are chosen every frame
    PlaceCamera(0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (moving)
            for (int i = 0; i < 6; ++i) {
                const D3DXVECTOR3 at = LampAt(i, step);
                EEngine::SetObjectPosition(lamps[size_t(i)], &at, false);
            }
        RunFrame();
    }
    glFinish();
    int slots = 0;
    for (HOBJECT lamp : lamps) slots += lamp->bHasShadowSlot;
    state.counters["lamps_with_maps"] = slots;
    for (HOBJECT lamp : lamps) Engine.DeleteObject(lamp);
    std::copy(std::begin(savedLights), std::end(savedLights), yard->pLights);
    yard->dwNumLights = savedCount;
    MainGame.dwLevelFrameCounter = 300;
    DepthMgr.CreateDeviceObjects();
}
BENCHMARK(BM_DemoWorldFrameSixLamps)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The item buffer's copy to system memory and its decode, as every frame does it.
void BM_OcclusionReadBack(benchmark::State& state) {
    if (!World().Ready() || !RenderOccluder.m_pTarget) {
        state.SkipWithError("no item buffer");
        return;
    }
    for (auto _ : state) RenderOccluder.ReadBack();
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_OcclusionReadBack)->Unit(benchmark::kMicrosecond);

// The same 256 x 256 floats read from a GL framebuffer by hand.
void BM_BareReadPixels256Floats(benchmark::State& state) {
    if (!World().Ready()) {
        state.SkipWithError("no device");
        return;
    }
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 256, 256, 0, GL_RED, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<float> pixels(256 * 256);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (auto _ : state) {
        glReadPixels(0, 0, 256, 256, GL_RED, GL_FLOAT, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    qvd3d::AsDevice(g_pD3DInterface)->MarkGLDirty();
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_BareReadPixels256Floats)->Unit(benchmark::kMicrosecond);

// A grass cache of 128 x 128 planted cells, every tuft within full density of the
// camera at the origin, so that a refill writes the whole window (32,768 quads).
void WriteFullGrassCache(const char* file) {
    std::vector<strPlant> cells(EPlantMgr::kWindowCells * EPlantMgr::kWindowCells);
    for (size_t i = 0; i < cells.size(); ++i) {
        strPlant& plant = cells[i];
        plant.position = D3DXVECTOR3(float(i % 128) * 8.0f - 512.0f, 0.0f, float(i / 128) * 8.0f - 512.0f);
        plant.facing = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        plant.width = 128.0f;
        plant.height = 64.0f;
        plant.planted = 1;
        plant.swayWeight = 0.5f;
    }
    std::ofstream out(file, std::ios::binary);
    const float box[6] = {0.0f, 0.0f, 0.0f, 6144.0f, 100.0f, 6144.0f};
    const std::uint32_t size[2] = {EPlantMgr::kWindowCells, EPlantMgr::kWindowCells};
    out.write(reinterpret_cast<const char*>(box), sizeof box);
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    out.write(reinterpret_cast<const char*>(cells.data()), std::streamsize(cells.size() * sizeof(strPlant)));
}

void BM_GrassFullRefill(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    WriteFullGrassCache((qvplat::DataRoot() + "/worlds/full.w.grs").c_str());
    char world[sizeof Engine.szCurrentWorld];
    std::memcpy(world, Engine.szCurrentWorld, sizeof world);
    std::snprintf(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\full.w");
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    Camera.SetPosition(&origin);
    PlantMgr.OnEnterWorld();
    PlantMgr.Update();
    for (auto _ : state) PlantMgr.FillGrassVB();
    state.counters["quads"] = double(PlantMgr.m_dwQuadCount[0]);
    state.SetBytesProcessed(state.iterations() * std::int64_t(EPlantMgr::kBufferBytes));
    std::memcpy(Engine.szCurrentWorld, world, sizeof world);
    PlantMgr.OnEnterWorld();
}
BENCHMARK(BM_GrassFullRefill)->Unit(benchmark::kMillisecond);

// The grass buffer's limit, 6 MB, copied once: the floor under a full refill.
void BM_CopyGrassBufferSize(benchmark::State& state) {
    std::vector<char> from(EPlantMgr::kBufferBytes, 1), to(EPlantMgr::kBufferBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(EPlantMgr::kBufferBytes));
}
BENCHMARK(BM_CopyGrassBufferSize)->Unit(benchmark::kMillisecond);

// The demo window cut five times (2999 shards), its shards falling onto the yard's
// triangles: one update moves, bounces and writes them all.
void BM_PaneUpdate2999Shards(benchmark::State& state) {
    HOBJECT window = World().Ready() ? Engine.FindObject("window1", false) : nullptr;
    if (!window) {
        state.SkipWithError("no demo window");
        return;
    }
    EDeathParams death;
    EEngine::GetDeathParams(window, &death);
    death.PaneCrash.dwSubdivisions = 5;
    death.PaneCrash.fLifetime = 1.0e9f;
    EEngine::SetDeathParams(window, &death);
    CPaneCrash pane;
    if (!pane.Init(window)) {
        state.SkipWithError("the window did not break");
        return;
    }
    pane.Show();
    Engine.fFrameTime = 0.016f;
    for (auto _ : state) pane.Update();
    state.counters["shards"] = double(pane.m_dwShards);
    state.counters["collision_triangles"] = double(pane.m_dwCollisionTriangles);
}
BENCHMARK(BM_PaneUpdate2999Shards)->Unit(benchmark::kMicrosecond);

// The demo world's rain: 640 particles moved and both buffers refilled.
void BM_RainUpdate(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    Opady.Start();
    if (!Opady.m_bEnabled) {
        state.SkipWithError("no rain");
        return;
    }
    g_Settings.bGameInProgress = true;
    Engine.fFrameTime = 0.016f;
    for (auto _ : state) Opady.Update();
    Opady.OnExitWorld();
}
BENCHMARK(BM_RainUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

// The demo world's frame with the sun's shadow maps off (0) and on (1): the static slot
// is drawn again only when the camera has moved 1024 units, the detailed slot every
// frame.
void BM_DemoWorldFrameSunShadows(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    const SettingsRestorer restorer;
    g_Settings.DrawShadows = g_Settings.DrawAnimatedShadows = state.range(0) != 0;
    RunFinishedFramesAlongPath(state);
}
BENCHMARK(BM_DemoWorldFrameSunShadows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One redraw of sky slot 0 over the demo world: every static mesh of the table cast into
// the slot's map, seen or not.
void BM_SkySlotZeroRedraw(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    const SettingsRestorer restorer;
    g_Settings.DrawShadows = true;
    PlaceCamera(0);
    Engine.fFrameTime = 0.016f;
    Engine.Update();
    for (auto _ : state) {
        SkyProjector.m_bRendered[0] = 0;
        Renderer.RenderSkyDepth(0);
        glFinish();
    }
}
BENCHMARK(BM_SkySlotZeroRedraw)->Unit(benchmark::kMillisecond);

// The demo world's frame looking at the pool from a circle around it, with the water
// reflection off (0), at 512 texels (1) and at 128 texels (2).
void BM_DemoWorldFrameWaterReflection(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    {
        const SettingsRestorer restorer;
        g_Settings.bWaterReflection = state.range(0) != 0;
        g_Settings.iWaterQuality = int(state.range(0));
        DepthMgr.OnLostDevice();
        DepthMgr.OnResetDevice();
        const D3DXVECTOR3 pool(800.0f, 2.0f, 800.0f);
        int step = 0;
        for (auto _ : state) {
            const float angle =
                0.5f * D3DX_PI * float(step++ % kPathSteps) / float(kPathSteps) + 0.75f * D3DX_PI;
            const D3DXVECTOR3 eye =
                pool + D3DXVECTOR3(400.0f * std::sin(angle), 150.0f, -400.0f * std::cos(angle));
            const D3DXVECTOR3 ahead = pool - eye;
            const ERotation view(&ahead);
            Camera.SetPosition(&eye);
            Camera.SetTransform(&view);
            RunFrame();
            glFinish();
        }
    }
    // The reflection's targets are made again at the restored size.
    DepthMgr.OnLostDevice();
    DepthMgr.OnResetDevice();
}
BENCHMARK(BM_DemoWorldFrameWaterReflection)->ArgName("reflection")->Arg(0)->Arg(1)->Arg(2)->Unit(
    benchmark::kMillisecond);

// The demo world's frame through the full lighting path (0) and the simple path (1),
// shadows on: the simple path draws no shadow map and lights each surface in one pass.
void BM_DemoWorldFrameSimpleShading(benchmark::State& state) {
    if (!DemoWorldOrSkip(state)) return;
    const SettingsRestorer restorer;
    g_Settings.DrawShadows = g_Settings.DrawAnimatedShadows = true;
    g_Settings.SimpleShading = state.range(0) != 0;
    RunFinishedFramesAlongPath(state);
}
BENCHMARK(BM_DemoWorldFrameSimpleShading)->ArgName("simple")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
