// Set-ups that several benchmarks share: a fixed random sequence, the demo data tree as
// data root, the demo world entered with its hero, and a crowd of demo guards in a
// scratch data root.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandMgr.h"
#include "app/D3DMain.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "bench_data.h"
#include "bench_gfx_device.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "game/MainGame.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "player/Player.h"
#include "render/Renderer.h"
#include "platform/win/paths.h"

namespace bench {

// The shared device drawing a scratch data root: its textures registered, frames of
// 0.02 s, the camera at the origin looking along +z. False without a display.
inline bool StartSpriteView(const std::filesystem::path& root) {
    qvplat::SetDataRoot(root.string());
    g_pD3DInterface = qvbench::BenchDevice();
    if (!g_pD3DInterface) return false;
    Renderer.Init();
    Engine.fFrameTime = 0.02f;
    const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, 1);
    Camera.SetPosition(&origin);
    const ERotation view(&ahead);
    Camera.SetTransform(&view);
    Camera.SetupCamera();
    return true;
}

// A scratch data root in the temporary folder holding white textures of the given names
// (without ".tga"), removed with everything in it when the object goes.
class ScratchTextures {
public:
    ScratchTextures(const std::string& prefix, const std::vector<std::string>& names)
        : root_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root_ / "textures");
        for (const std::string& name : names)
            std::ofstream(root_ / "textures" / (name + ".tga"), std::ios::binary) << qvbench::WhiteTga();
    }
    ~ScratchTextures() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchTextures(const ScratchTextures&) = delete;
    ScratchTextures& operator=(const ScratchTextures&) = delete;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

// A fixed sequence, so every run and every compared loop see the same values.
class FixedRandom {
public:
    explicit FixedRandom(std::uint32_t seed) : state_(seed) {}
    float Next(float lo, float hi) {
        state_ = state_ * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state_ >> 8) / float(1u << 24);
    }

private:
    std::uint32_t state_;
};

// A world triangle and the object it belongs to.
struct WorldTriangle {
    D3DXVECTOR3 a, b, c;
    HOBJECT owner;
};

// Every face of every mesh that ordinary queries search, carried into world space.
inline std::vector<WorldTriangle> WorldTriangles() {
    std::vector<WorldTriangle> out;
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        const HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || h->dwType != OT_MESH || !h->Object || (h->dwFlags & FLAGS_NOINTERSECT) ||
            (h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS) || EIntersectSegment::IsStickMarker(h))
            continue;
        const strCollisionObject* record = CollisionMgr.GetRecord(h);
        if (!record) continue;
        const D3DXMATRIX& world = static_cast<const EMesh*>(h->Object)->mWorld;
        for (DWORD f = 0; f < record->dwNumFaces; ++f) {
            WorldTriangle t{{}, {}, {}, h};
            D3DXVECTOR3* corners[3] = {&t.a, &t.b, &t.c};
            for (int c = 0; c < 3; ++c)
                TransformCoord(corners[c], &record->CM_vVerticesLocal[record->CM_dwFaces[f * 3 + c]], &world);
            out.push_back(t);
        }
    }
    return out;
}

// Makes the benchmarks' copy of the demo data the data root (bench_data.h). False when
// it holds no demo world.
inline bool UseDemoData() {
    if (!std::filesystem::exists(QV_BENCH_DATA_DIR / "worlds" / "test.w")) return false;
    qvplat::SetDataRoot(QV_BENCH_DATA_DIR.string());
    return true;
}

// A demo guard in an object record of its own, loaded from the data root's
// "models\guard"; at the origin, not yet animated.
struct DemoGuard {
    DemoGuard() {
        record.dwType = OT_SKINMESH;
        record.bUsed = 1;
        record.Object = &skin;
        skin.m_hObject = &record;
        skin.Create("models\\guard\\guard.x");
    }
    DemoGuard(const DemoGuard&) = delete;
    DemoGuard& operator=(const DemoGuard&) = delete;

    EObjectRecord record{};
    ESkinMesh skin;
};

// A scratch data root holding a copy of the demo guard, and that many live instances of
// it at the origin, not yet animated. The frame time is a 60th of a second.
class DemoGuards {
public:
    explicit DemoGuards(int count) {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-guards-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "models");
        std::filesystem::copy(std::filesystem::path(QV_BENCH_DATA_DIR) / "models/guard",
                              root_ / "models/guard", std::filesystem::copy_options::recursive);
        qvplat::SetDataRoot(root_.string());
        Engine.fFrameTime = 1.0f / 60.0f;
        for (int i = 0; i < count; ++i) guards.push_back(std::make_unique<DemoGuard>());
    }
    ~DemoGuards() {
        guards.clear();
        SkinMeshMgr.Release();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DemoGuards(const DemoGuards&) = delete;
    DemoGuards& operator=(const DemoGuards&) = delete;

    std::vector<std::unique_ptr<DemoGuard>> guards;

private:
    std::filesystem::path root_;
};

// The demo world loaded once, with the hero made and the level long under way; false
// without the demo data or the hero.
inline bool EnterHeroDemoWorld() {
    static bool entered = false;
    if (entered || !UseDemoData()) return entered;
    Engine.Release();
    if (!WorldMgr.LoadWorld("worlds\\test.w")) return false;
    CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\test.w");
    Player.OnEnterWorld();
    MainGame.dwLevelFrameCounter = 400;
    g_Settings.bGameInProgress = true;
    Engine.bWorldLoaded = 1;
    CmdMgr.SetDefaultConfig();
    entered = Player.m_hHero != nullptr;
    return entered;
}

} // namespace bench
