// The post-processing chain (bloom, depth of field, motion blur, composition) at
// 800 x 600 and 1280 x 720 beside one full-screen StretchRect of the same size, the
// limit: the cheapest full-screen pass the device has.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <filesystem>

#include "bench_data.h"
#include "app/D3DMain.h"
#include "app/Settings.h"
#include "bench_gfx_device.h"
#include "game/MainGame.h"
#include "platform/win/paths.h"
#include "render/EffectMgr.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"

namespace {

const std::filesystem::path kDemoData = QV_BENCH_DATA_DIR;

// The chain's device, effects and targets at the size; false without a display.
bool StartChain(int width, int height) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) return false;
    qvplat::SetDataRoot(kDemoData.string());
    g_pD3DInterface = device;
    if (!g_pMeshVertexDecl) device->CreateVertexDeclaration(g_MeshVertexElements, &g_pMeshVertexDecl);
    Renderer.Init();
    EffectMgr.Init();
    g_Settings.bPostProcess = true;
    g_Settings.bDepthOfField = true;
    g_Settings.screenwidth = width;
    g_Settings.screenheight = height;
    MainGame.dwLevelFrameCounter = 300;
    PostProcess.Create();
    return PostProcess.m_bCreated != 0;
}

void StopChain() {
    PostProcess.Release();
    PostProcess.Destroy();
    EffectMgr.Release();
    Renderer.DeleteAllTextures();
    Renderer.FreeTextureDefinitions();
    g_pD3DInterface = nullptr;
    qvplat::SetDataRoot(std::filesystem::current_path().string());
}

void BM_PostProcessChain(benchmark::State& state) {
    if (!StartChain(int(state.range(0)), int(state.range(1)))) return state.SkipWithError("no display or effect");
    IDirect3DDevice9* device = g_pD3DInterface;
    for (auto _ : state) {
        device->BeginScene();
        PostProcess.Render();
        device->EndScene();
        glFinish();
    }
    StopChain();
}
BENCHMARK(BM_PostProcessChain)->Args({800, 600})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// The limit: one linear StretchRect between two targets of the chain's size.
void BM_FullScreenStretchRect(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) return state.SkipWithError("no display");
    const UINT width = UINT(state.range(0)), height = UINT(state.range(1));
    IDirect3DTexture9* textures[2] = {};
    IDirect3DSurface9* surfaces[2] = {};
    for (int i = 0; i < 2; ++i) {
        device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &textures[i],
                              nullptr);
        textures[i]->GetSurfaceLevel(0, &surfaces[i]);
    }
    for (auto _ : state) {
        device->BeginScene();
        device->StretchRect(surfaces[0], nullptr, surfaces[1], nullptr, D3DTEXF_LINEAR);
        device->EndScene();
        glFinish();
    }
    for (int i = 0; i < 2; ++i) {
        surfaces[i]->Release();
        textures[i]->Release();
    }
}
BENCHMARK(BM_FullScreenStretchRect)->Args({800, 600})->Args({1280, 720})->Unit(benchmark::kMillisecond);

} // namespace
