// One shotgun volley of the hero (six pellets: muzzle flash, recoil, alarm, strobe light,
// six segment queries and their bullets) on the demo world, beside the six bare segment
// queries it casts.
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench_setups.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/WorldMgr.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/Bronie.h"
#include "player/BronieMath.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"

namespace {

constexpr int kPellets = 6;

// Must stay at one address: held.pDsc points at shotgun, and Bronie.m_pActBron points at held. A
// copy would still refer to the original.
struct ShotgunSetup {
    dsc shotgun{};
    strItem held{};
    bool ready = false;
};

// The demo world with the hero's shotgun in hand, looking north over the weapons' corner.
ShotgunSetup& Shotgun() {
    // Shared by both benchmarks and built once. While ready is false a later call tries the whole
    // setup again, so callers must check it.
    static ShotgunSetup s;
    if (s.ready || !bench::UseDemoData()) return s;
    // Drops whatever world an earlier benchmark left loaded before the demo world comes in.
    Engine.Release();
    WorldMgr.LoadWorld("worlds\\test.w");
    Camera.vPos = D3DXVECTOR3(-850.0f, 60.0f, 60.0f);
    Camera.vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    std::strcpy(s.shotgun.szName, "shotgun");
    s.shotgun.Weapon = s.shotgun.Shotgun = 1;
    s.shotgun.Ammo = 8;
    std::strcpy(s.shotgun.Shoot_Socket, "lufa");
    const D3DXVECTOR3 scale(0.1f, 0.1f, 0.1f);
    s.held.bUsed = 1;
    s.held.pDsc = &s.shotgun;
    s.held.hHeldObject = Engine.AddMeshObject(OT_SKINMESH, "models\\!bronie\\pistol\\pistol.x", 0x28180, 0x38009040,
                                          &Camera.vPos, &scale);
    Bronie.m_pActBron = &s.held;
    s.ready = s.held.hHeldObject != nullptr;
    return s;
}

void BM_ShotgunVolley(benchmark::State& state) {
    if (!Shotgun().ready) return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    for (auto _ : state) {
        Bronie.FireShotgun();
        // Clears the volley's effects so they do not pile up from pass to pass; this is part of
        // the measured time.
        FX.RemoveAllFX();
    }
    state.SetItemsProcessed(state.iterations() * kPellets);
}
BENCHMARK(BM_ShotgunVolley);

void BM_ShotgunBareQueries(benchmark::State& state) {
    if (!Shotgun().ready) return state.SkipWithError("no demo data (data/ or QV_BENCH_DATA)");
    // Starts as the camera position, which stays in use if the socket lookup writes nothing.
    D3DXVECTOR3 muzzle = Camera.vPos;
    EEngine::GetSocketVector(Bronie.m_pActBron->hHeldObject, "lufa", &muzzle, nullptr);
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kPellets; ++i) {
            // The end is measured from the camera, while the query starts at the muzzle. With the
            // setup's camera and no scatter it is (-850, 60, 10060). The scatter is drawn anew for
            // each pellet, inside the timed loop.
            const D3DXVECTOR3 end = Camera.vPos + bronie::UnitOr(Camera.vDir + bronie::Spread(0.12f)) * 10000.0f;
            SegmentQuery query;
            query.pStart = &muzzle;
            query.pEnd = &end;
            query.pFilter = HitFilterNoHeroNoLook;
            query.hIgnore = Player.m_hHero;
            SegmentHit hit;
            hits += IntersectSegment.Intersect(&query, &hit);
        }
    state.SetItemsProcessed(state.iterations() * kPellets);
    // The average Intersect result per query: a sum of 3 over one pass of six gives 0.5.
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kPellets);
}
BENCHMARK(BM_ShotgunBareQueries);

} // namespace
