// The character manager's frame (CPostacMgr::Update) on the demo world with 16, 64 and
// 256 guards of the demo description: half stand on rings about the hero, facing him,
// alarmed and shooting (as many at once as the attack tokens allow: a token stays with a
// holder that cannot see the hero, and on the yard's crowded rings the tokens settle on
// such guards within the warm-up at 256, so there nobody fires); the other half stand
// on rings outside them, facing away, calm. Within the
// same frames the segment queries and path steps the manager hands on are timed apart
// (the work meter of engine/WorkMeter.h), and heap allocations are counted by this
// program's replaced operator new.
//
// Counters: "us_per_guard" (the manager's frame over the guards; "cpu_us_per_guard" the
// same in processor time), "own" (the manager's
// share of the frame, everything but queries and path steps), "allocs_per_frame",
// "handed_on_per_frame" (queries and path steps, nested ones too), "alarmed" (at the
// end) and "shots_per_frame".
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include <benchmark/benchmark.h>

#include "bench_setups.h"

#include "characters/PostacMgr.h"
#include "engine/WorkMeter.h"
#include "mesh/MeshSocketsMgr.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"

namespace {

// Counted by every operator new of the program; read around the timed frames only.
std::size_t g_CrowdAllocations = 0;

void* CountedAllocation(std::size_t size) {
    ++g_CrowdAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using CrowdClock = std::chrono::steady_clock;
constexpr float kCrowdFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120; // the shooters see the hero and take up the alarm
const D3DXVECTOR3 kCrowdHero(0.0f, 60.0f, -250.0f); // the open middle of the yard's south half

// The thread's processor time in seconds: on a busy machine the clock on the wall also
// counts other programs' turns.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The handed-on work of the timed frames: its time (outermost pieces only) and count.
struct HandedOnTally {
    int depth = 0;
    CrowdClock::time_point start;
    double seconds = 0.0;
    std::size_t pieces = 0;
};
HandedOnTally g_Handed;

void MarkHandedOn(bool starting) {
    if (starting) {
        if (g_Handed.depth++ == 0) g_Handed.start = CrowdClock::now();
        ++g_Handed.pieces;
        return;
    }
    if (--g_Handed.depth == 0) g_Handed.seconds += std::chrono::duration<double>(CrowdClock::now() - g_Handed.start).count();
}

// The demo world with the combat hero, the items, the character descriptions and the
// path graph read.
bool EnterCrowdWorld() {
    static bool ready = false;
    if (ready || !bench::EnterHeroDemoWorld()) return ready;
    g_PlayerState.m_bHero = 1; // the combat hero: a guard that sees him is alarmed at once
    MeshSocketsMgr.Init(); // the weapon's muzzle socket
    ItemMgr.OnEnterWorld();
    Player.m_vPos = kCrowdHero;
    EEngine::SetObjectPosition(Player.m_hHero, &kCrowdHero, false);
    PostacMgr.LoadDescriptions();
    MainGame.CzytajSciezkiPostaci(); // the path graph the guards walk, as the level's start reads or builds it
    ready = PostacMgr.FindDescription("guard") && Engine.FindObject("guard1", false);
    return ready;
}

// Guards stand on three rings about the hero, each turned by a third of its spacing from
// the one inside it, so that a guard of an outer ring sees past the inner ones.
constexpr int kRings = 3;
constexpr float kShooterRing = 400.0f, kCalmRing = 560.0f, kRingStep = 40.0f;

D3DXVECTOR3 RingPlace(int index, int count, float innerRadius) {
    const int perRing = (count + kRings - 1) / kRings;
    const int ring = index / perRing;
    const float angle = 6.28318f * (float(index % perRing) + float(ring) / float(kRings)) / float(perRing);
    const float radius = innerRadius + kRingStep * float(ring);
    return D3DXVECTOR3(kCrowdHero.x + radius * std::sin(angle), 0.0f, kCrowdHero.z + radius * std::cos(angle));
}

// `count` guards made by the demo respawner: the first half on the inner rings facing the
// hero, in the phase that goes for him; the rest on the outer rings facing away, standing.
void MakeCrowd(int count) {
    PostacMgr.DeleteAllCharacters();
    HOBJECT respawner = Engine.FindObject("guard1", false);
    const int shooters = count / 2;
    for (int i = 0; i < count; ++i) {
        const bool shooter = i < shooters;
        const D3DXVECTOR3 at = shooter ? RingPlace(i, shooters, kShooterRing)
                                       : RingPlace(i - shooters, count - shooters, kCalmRing);
        D3DXVECTOR3 facing = shooter ? kCrowdHero - at : at - kCrowdHero;
        facing.y = 0.0f;
        D3DXVec3Normalize(&facing, &facing);
        const ERotation rotation(&facing);
        PostacMgr.RespawnCharacter("guard", &at, &rotation, shooter ? "estimate" : "stoi", respawner);
    }
}

int CountAlarmed() {
    int alarmed = 0;
    for (const strPostac& c : PostacMgr.m_Postacie)
        if (c.bUsed && !c.bFakeHero && c.dwAlarmLevel == 3) ++alarmed;
    return alarmed;
}

// One manager frame; the hero stays whole and the shots' effects go before the next.
void CrowdFrame() {
    Engine.fFrameTime = kCrowdFrame;
    g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth;
    Player.m_fExposure = 1.0f; // in the light, standing
    PostacMgr.Update();
}

// Between timed frames: the shots counted, their effects gone.
std::size_t CountAndClearShots() {
    std::size_t shots = 0;
    for (strPostac& c : PostacMgr.m_Postacie) {
        if (c.bUsed && c.bFiredThisFrame) ++shots;
        c.bFiredThisFrame = 0;
    }
    FX.RemoveAllFX();
    return shots;
}

void BM_CharacterManagerFrame(benchmark::State& state) {
    if (!EnterCrowdWorld()) return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    const int guards = int(state.range(0));
    MakeCrowd(guards);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        CrowdFrame();
        CountAndClearShots();
    }
    g_Handed = HandedOnTally{};
    double frameSeconds = 0.0, cpuSeconds = 0.0;
    std::size_t allocations = 0, shots = 0;
    for (auto _ : state) {
        g_pHandedOnWork = MarkHandedOn;
        const std::size_t before = g_CrowdAllocations;
        const double c0 = ThreadSeconds();
        const auto t0 = CrowdClock::now();
        CrowdFrame();
        const auto t1 = CrowdClock::now();
        cpuSeconds += ThreadSeconds() - c0;
        allocations += g_CrowdAllocations - before;
        g_pHandedOnWork = nullptr;
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        frameSeconds += seconds;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        shots += CountAndClearShots();
        state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    state.counters["us_per_guard"] = frameSeconds / frames / guards * 1e6;
    state.counters["cpu_us_per_guard"] = cpuSeconds / frames / guards * 1e6;
    state.counters["own"] = frameSeconds > 0.0 ? (frameSeconds - g_Handed.seconds) / frameSeconds : 0.0;
    state.counters["allocs_per_frame"] = double(allocations) / frames;
    state.counters["handed_on_per_frame"] = double(g_Handed.pieces) / frames;
    state.counters["alarmed"] = CountAlarmed();
    state.counters["shots_per_frame"] = double(shots) / frames;
    PostacMgr.DeleteAllCharacters();
}
BENCHMARK(BM_CharacterManagerFrame)->Arg(16)->Arg(64)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
