// One walking frame of the stealth hero (CPlayer::Update holding forward on the demo world's
// yard) beside the bare work it hands on: the collide-and-slide of the same move and the
// segment queries the frame issues (the floor, the view ray, the cover-marker ray and
// the ambient ray). The two are timed in turns in one run; "own" is the hero's own share
// of the frame (everything but the slide and the queries).
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench_setups.h"

#include "app/CommandMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "engine/WorldMgr.h"
#include "game/MainGame.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "physics/PlayerSlide.h"
#include "platform/dinput/dinput.h"
#include "player/Player.h"

namespace {

const D3DXVECTOR3 kWalkFrom(0.0f, 59.7f, -600.0f); // open yard, facing north
constexpr float kHeroFrame = 1.0f / 60.0f;

// A walking frame's start: the hero where he was, moving north at walking speed.
void StartStep() {
    Player.m_vPos = kWalkFrom;
    EEngine::SetObjectPosition(Player.m_hHero, &kWalkFrom, false);
    Player.m_vVelocity = D3DXVECTOR3(0.0f, 0.0f, CPlayer::WALK_SPEED);
    Player.m_bOnGround = 1;
    MovePlayerSlide.m_bClimbing = 0;
}

bool Query(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, bool markers = false) {
    SegmentHit hit;
    return HeroSegmentHit(from, to, filter, Player.m_hHero, &hit, markers);
}

// The slide and the queries of one walking frame, without the hero around them.
void BareStep() {
    D3DXVECTOR3 target = kWalkFrom + D3DXVECTOR3(0.0f, 0.0f, CPlayer::WALK_SPEED * kHeroFrame);
    BYTE ground = 0;
    benchmark::DoNotOptimize(MovePlayerSlide.MovePlayerSlide(Player.m_hHero, &target, &ground, 1));
    EEngine::SetObjectPosition(Player.m_hHero, &target, false);
    const D3DXVECTOR3 eye = target + D3DXVECTOR3(0.0f, CPlayer::EYE_STANDING, 0.0f);
    D3DXVECTOR3 view;
    Camera.GetDirection(&view);
    benchmark::DoNotOptimize(Query(target, target - D3DXVECTOR3(0, 72, 0), HitFilterNotIgnored));
    benchmark::DoNotOptimize(Query(eye, eye + view * Camera.GetFarZ(), HitFilterAnyOther));
    benchmark::DoNotOptimize(Query(eye, eye + view * CPlayer::USE_DISTANCE, HitFilterAnyOtherFlag30, true));
    benchmark::DoNotOptimize(Query(eye, eye - D3DXVECTOR3(0, 122, 0), HitFilterNotIgnored));
}

void BM_HeroWalkingFrameVsBareWork(benchmark::State& state) {
    if (!bench::EnterHeroDemoWorld())
        return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    using Clock = std::chrono::steady_clock;
    Engine.fFrameTime = kHeroFrame;
    g_PlayerState.m_bHero = 0; // the stealth hero: his exposure casts the ambient ray too
    CmdMgr.m_KeyTable[DIK_W] = 1;
    double heroSeconds = 0.0, bareSeconds = 0.0;
    for (auto _ : state) {
        StartStep();
        const auto t0 = Clock::now();
        Player.Update();
        const auto t1 = Clock::now();
        StartStep();
        const auto t2 = Clock::now();
        BareStep();
        const auto t3 = Clock::now();
        const double hero = std::chrono::duration<double>(t1 - t0).count();
        heroSeconds += hero;
        bareSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(hero);
    }
    CmdMgr.m_KeyTable[DIK_W] = 0;
    state.counters["bare_us"] = bareSeconds / double(state.iterations()) * 1e6;
    state.counters["own"] = heroSeconds > 0.0 ? (heroSeconds - bareSeconds) / heroSeconds : 0.0;
}
BENCHMARK(BM_HeroWalkingFrameVsBareWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
