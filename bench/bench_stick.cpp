// Cover mode's frame (CStick::Update at the demo world's tall cover) and the kill
// camera's frame (COBE::Update circling the demo guard) beside the walking hero's frame
// (CPlayer::Update holding forward on the yard), which they replace while they run.
// Each should stay within twice the walking frame's cost.
#include <benchmark/benchmark.h>

#include "bench_setups.h"

#include "app/CommandMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "game/MainGame.h"
#include "platform/dinput/dinput.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

const D3DXVECTOR3 kCoverWalkFrom(0.0f, 59.7f, -600.0f); // open yard, facing north
constexpr float kCoverBenchFrame = 1.0f / 60.0f;

bool EnterCoverWorld() {
    static bool entered = false;
    if (entered || !bench::EnterHeroDemoWorld()) return entered;
    OBE.OnEnterWorld();
    Engine.fFrameTime = kCoverBenchFrame;
    g_PlayerState.m_bHero = 1;
    entered = Stick.m_hBody != nullptr;
    return entered;
}

void BM_WalkingHeroFrame(benchmark::State& state) {
    if (!EnterCoverWorld())
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    CmdMgr.m_KeyTable[DIK_W] = 1;
    for (auto _ : state) {
        Player.m_vPos = kCoverWalkFrom;
        EEngine::SetObjectPosition(Player.m_hHero, &kCoverWalkFrom, false);
        Player.m_vVelocity = D3DXVECTOR3(0.0f, 0.0f, CPlayer::WALK_SPEED);
        Player.m_bOnGround = 1;
        Player.Update();
    }
    CmdMgr.m_KeyTable[DIK_W] = 0;
}
BENCHMARK(BM_WalkingHeroFrame)->Unit(benchmark::kMicrosecond);

// The hero at the tall cover, standing; the camera and the weapon probes run each frame.
void BM_CoverFrame(benchmark::State& state) {
    if (!EnterCoverWorld())
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    HOBJECT marker = Engine.FindObject("cover_tall", false);
    if (!marker) return state.SkipWithError("no cover_tall in the demo world");
    const D3DXVECTOR3 front = marker->Rotation.vForward;
    const D3DXVECTOR3 eye = marker->vPos - front * 90.0f;
    const ERotation view(&front);
    Camera.SetPosition(&eye);
    Camera.SetTransform(&view);
    Stick.On(marker);
    for (auto _ : state) Stick.Update();
    if (Stick.m_bOn) Stick.Off();
}
BENCHMARK(BM_CoverFrame)->Unit(benchmark::kMicrosecond);

// The kill camera circling the guard, kept mid-flight.
void BM_KillCameraFrame(benchmark::State& state) {
    if (!EnterCoverWorld())
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    HOBJECT guard = Engine.FindObject("guard_demo", false);
    if (!guard) return state.SkipWithError("no guard_demo in the demo world");
    OBE.Start(guard, nullptr);
    for (auto _ : state) {
        OBE.m_fElapsed = 1.0f;
        OBE.Update();
    }
    OBE.End();
}
BENCHMARK(BM_KillCameraFrame)->Unit(benchmark::kMicrosecond);

} // namespace
