// The per-frame fills of the sprite and laser buffers beside a plain copy of the same
// vertex bytes into the same buffers (the limit): 128 sprites of 8 textures, and 256
// beams of 60 units with their dust (9 specks each). Run by hand under Xvfb.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/D3DMain.h"
#include "bench_gfx_device.h"
#include "bench_setups.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "render/LaserMgr.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"

namespace {

// With 128 sprites this makes 16 per texture, the number BM_CopySpriteBytes has written into its
// size; change them together.
constexpr int kSpriteTextures = 8;
constexpr int kBeams = 256;

// A data tree of eight sprite textures and the two laser textures, the device, 128
// sprites in view and 256 beams across it.
class SpriteScene {
public:
    // The texture files must be on disk before the data root is set and the managers are started,
    // so they are made in the initialiser.
    SpriteScene() : textures_("qvbench-sprites-", TextureNames()) {
        // Without a device ready_ stays false: the benchmarks skip, and the destructor releases no
        // manager.
        if (!bench::StartSpriteView(textures_.Root())) return;
        SpriteMgr.Init();
        records_ = std::make_unique<EObjectRecord[]>(MAX_SINGLE_SPRITES);
        for (int i = 0; i < MAX_SINGLE_SPRITES; ++i) {
            EObjectDesc desc;
            desc.Reset();
            desc.dwType = OT_SPRITE;
            std::snprintf(desc.szFileName, sizeof desc.szFileName, "bench%d.tga", i % kSpriteTextures);
            desc.dwFlags = SPRITE_SHOWN | SPRITE_TEST_EVERY_FRAME;
            // Textures 1, 3, 5 and 7 are additive and the even ones are not, so every sprite of a
            // texture has the same blending.
            desc.dwFlag2 = (i % kSpriteTextures) % 2 ? SPRITE2_ADDITIVE : 0;
            // Sixteen columns by eight rows, 10 apart: sprite 0 is at (-80, -40) and sprite 127 at
            // (70, 30), all 300 ahead of the camera.
            desc.vPos = D3DXVECTOR3(float(i % 16) * 10.0f - 80.0f, float(i / 16) * 10.0f - 40.0f, 300.0f);
            desc.vScale = D3DXVECTOR3(8.0f, 8.0f, 8.0f);
            SpriteMgr.AddSprite(&records_[i], &desc);
        }
        LaserMgr.Init();
        for (int i = 0; i < kBeams; ++i) {
            // Parallel beams half a unit apart, from y -64 to 63.5, nearer to the camera than the
            // sprites.
            const D3DXVECTOR3 start(-30.0f, float(i) * 0.5f - 64.0f, 200.0f), end(30.0f, float(i) * 0.5f - 64.0f, 200.0f);
            LaserMgr.AddLaser(&start, &end, 0x600000, 0);
        }
        ready_ = true;
    }
    // The sprites are removed while their records still exist, and Renderer is released after both
    // managers.
    ~SpriteScene() {
        if (ready_) {
            for (int i = 0; i < MAX_SINGLE_SPRITES; ++i) SpriteMgr.RemoveSprite(&records_[i]);
            SpriteMgr.ReleaseAll();
            LaserMgr.Release();
            Renderer.Release();
        }
    }
    bool Ready() const { return ready_; }

private:
    // Static because it runs while the first member is being initialised. The names lack ".tga",
    // which ScratchTextures adds; bench0 to bench7 must match the file names given to the sprites.
    static std::vector<std::string> TextureNames() {
        std::vector<std::string> names = {"spr_laser_bialy", "spr_pylek_lasera_bialy"};
        for (int i = 0; i < kSpriteTextures; ++i) names.push_back("bench" + std::to_string(i));
        return names;
    }

    // Declared first and so destroyed last: the folder outlives the managers' release and the
    // records.
    bench::ScratchTextures textures_;
    std::unique_ptr<EObjectRecord[]> records_;
    bool ready_ = false;
};

// Built on the first call and shared by all four benchmarks; each calls it before its loop, so the
// set-up is not timed.
SpriteScene& Scene() {
    static SpriteScene scene;
    return scene;
}

// Locks the whole buffer and copies the bytes in: what any fill of it costs at least.
void CopyInto(IDirect3DVertexBuffer9* buffer, const std::vector<char>& bytes) {
    // A size of 0 locks the whole buffer. The copy does not check lengths, so the bytes must fit;
    // if the lock fails, nothing is copied.
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) return;
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
}

void BM_FillSprites(benchmark::State& state) {
    if (!Scene().Ready()) return state.SkipWithError("no display");
    for (auto _ : state) SpriteMgr.Update();
    // Counted after timing, from what the last Update left in the groups; 8 groups of 16 sprites
    // would give 128.
    DWORD quads = 0;
    for (strSprites* group = SpriteMgr.FirstGroup(); group; group = group->pNext)
        for (DWORD count : group->dwCount) quads += count;
    state.counters["quads"] = double(quads);
}
BENCHMARK(BM_FillSprites)->Unit(benchmark::kMicrosecond);

void BM_CopySpriteBytes(benchmark::State& state) {
    if (!Scene().Ready()) return state.SkipWithError("no display");
    std::vector<strSprites*> groups;
    for (strSprites* group = SpriteMgr.FirstGroup(); group; group = group->pNext) groups.push_back(group);
    // Six vertices a sprite, two triangles without an index buffer, make 96 vertices for each
    // buffer.
    const std::vector<char> bytes(16 * 6 * sizeof(ESpriteMgr::Vertex), 1); // 16 sprites a group
    for (auto _ : state)
        for (strSprites* group : groups)
            for (IDirect3DVertexBuffer9* buffer : group->pVB)
                if (buffer) CopyInto(buffer, bytes);
}
BENCHMARK(BM_CopySpriteBytes)->Unit(benchmark::kMicrosecond);

void BM_FillBeamsAndDust(benchmark::State& state) {
    if (!Scene().Ready()) return state.SkipWithError("no display");
    for (auto _ : state) LaserMgr.Update();
    // Read after the loop, so these are the counts of the last Update; 256 beams with 9 specks
    // each would give 2304 specks.
    state.counters["beams"] = double(LaserMgr.BeamCount());
    state.counters["dust"] = double(LaserMgr.DustCount());
}
BENCHMARK(BM_FillBeamsAndDust)->Unit(benchmark::kMicrosecond);

// The same bytes into two buffers of the sizes the beams and their dust fill.
void BM_CopyBeamAndDustBytes(benchmark::State& state) {
    IDirect3DDevice9* device = Scene().Ready() ? g_pD3DInterface : nullptr;
    if (!device) return state.SkipWithError("no display");
    // The counts below size the copies, so one Update must come first; this benchmark may be run
    // alone, with no earlier one having filled them.
    LaserMgr.Update();
    const std::vector<char> beams(LaserMgr.BeamCount() * CLaserMgr::BEAM_VERTICES * sizeof(CLaserMgr::Vertex), 1);
    const std::vector<char> dust(LaserMgr.DustCount() * 6 * sizeof(CLaserMgr::Vertex), 1);
    IDirect3DVertexBuffer9 *beamBuffer = nullptr, *dustBuffer = nullptr;
    // Buffers of its own at the manager's full sizes, while only the bytes of the current beams
    // and dust are copied. They leave the manager's buffers alone and must be released here.
    device->CreateVertexBuffer(CLaserMgr::BEAM_BUFFER_BYTES, D3DUSAGE_WRITEONLY, CLaserMgr::FVF, D3DPOOL_MANAGED,
                               &beamBuffer, nullptr);
    device->CreateVertexBuffer(CLaserMgr::DUST_BUFFER_BYTES, D3DUSAGE_WRITEONLY, CLaserMgr::FVF, D3DPOOL_MANAGED,
                               &dustBuffer, nullptr);
    for (auto _ : state) {
        CopyInto(beamBuffer, beams);
        CopyInto(dustBuffer, dust);
    }
    beamBuffer->Release();
    dustBuffer->Release();
}
BENCHMARK(BM_CopyBeamAndDustBytes)->Unit(benchmark::kMicrosecond);

} // namespace
