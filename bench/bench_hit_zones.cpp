// Hit zones and the fitting of the skeleton, on 32 demo guards posed in a crowd.
//
// Segment queries: 4096 fixed-seed shots among the guards against every guard the
// segment-query manager would test (its sphere and box cull), once through the zones'
// own test (each zone's box checked against the segment's first) and once by a plain
// loop over the same zones with the same geometry tests and no box pre-tests. Both must
// find the same hits before anything is timed.
//
// Fitting: InverseKinematics of one guard fed the nodes of its running pose, beside the
// same guard's plain UpdateCollisions (node matrices, palettes, zones).
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Geometry.h"
#include "app/Helpers.h"
#include "bench_setups.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"

namespace {

constexpr int kGuards = 32;
constexpr int kShots = 4096;

struct Shot {
    D3DXVECTOR3 from, to;
};

// 32 running guards on a grid 60 apart, each at its own moment of the clip, and shots
// among them: across the crowd, or short ones (at most 40 long, as probes and close
// shots are).
class Crowd : public bench::DemoGuards {
public:
    explicit Crowd(bool shortShots = false) : DemoGuards(kGuards) {
        for (int i = 0; i < kGuards; ++i) {
            ESkinMesh& skin = guards[size_t(i)]->skin;
            const D3DXVECTOR3 at(float(i % 8) * 60.0f, 0.0f, float(i / 8) * 60.0f);
            const ERotation facing(0.4f * float(i), 0.0f, 0.0f);
            skin.SetPosition(&at);
            skin.SetRotation(&facing);
            skin.SetAnimation("biegnie", true, 0.0, 1.0);
            for (int frame = 0; frame <= i; ++frame) skin.Update();
            skin.UpdateCollisions();
        }
        bench::FixedRandom random(25u);
        shots.resize(kShots);
        for (Shot& s : shots) {
            s.from = D3DXVECTOR3(random.Next(-100.0f, 520.0f), random.Next(0.0f, 130.0f),
                                 random.Next(-100.0f, 280.0f));
            s.to = D3DXVECTOR3(random.Next(-100.0f, 520.0f), random.Next(0.0f, 130.0f),
                               random.Next(-100.0f, 280.0f));
            if (!shortShots) continue;
            const D3DXVECTOR3 way = s.to - s.from;
            s.to = s.from + way * (random.Next(0.0f, 40.0f) / std::max(D3DXVec3Length(&way), 1.0f));
        }
    }
    std::vector<Shot> shots;
};

// The current segment as the segment-query manager holds it during a query.
void HoldSegment(const Shot& shot) {
    EIntersectSegment& q = IntersectSegment;
    q.m_vStart = shot.from;
    q.m_vEnd = shot.to;
    q.m_vDir = shot.to - shot.from;
    q.m_fLength = D3DXVec3Length(&q.m_vDir);
    q.m_vBoxMin = D3DXVECTOR3(std::min(shot.from.x, shot.to.x), std::min(shot.from.y, shot.to.y),
                              std::min(shot.from.z, shot.to.z));
    q.m_vBoxMax = D3DXVECTOR3(std::max(shot.from.x, shot.to.x), std::max(shot.from.y, shot.to.y),
                              std::max(shot.from.z, shot.to.z));
}

// The manager's own cull of a character: its bounding sphere and zone box.
bool ManagerTests(const ESkinMesh& skin) {
    const EIntersectSegment& q = IntersectSegment;
    return BoxesMeet(skin.m_vZonesMin, skin.m_vZonesMax, q.m_vBoxMin, q.m_vBoxMax) &&
           IntersectSegmentSphere(&q.m_vStart, &q.m_vEnd, &skin.m_vPosition, skin.m_fRadius);
}

void Offer(SkinMeshHit* hit, HOBJECT owner, float u, float distance, const char* zone) {
    if (hit->bHit && !(hit->fDistance > distance)) return;
    hit->bHit = 1;
    hit->hObject = owner;
    hit->vPoint = IntersectSegment.m_vStart + IntersectSegment.m_vDir * u;
    hit->fDistance = distance;
    CopyStr(hit->szZone, sizeof hit->szZone, zone);
}

// Every zone of the guard, no box pre-test.
void PlainZones(const ESkinMeshCollision& zones, SkinMeshHit* hit) {
    const EIntersectSegment& q = IntersectSegment;
    for (DWORD i = 0; i < zones.iNumSpheres; ++i) {
        const strSphereZoneState& s = zones.pSpheres[i];
        float u = 0.0f;
        const float radius = float(s.dRadius);
        if (!s.pNode || !IntersectSegmentSphere(&q.m_vStart, &q.m_vEnd, &s.vCentre, radius) ||
            !IntersectSegmentSphereAt(&q.m_vStart, &q.m_vEnd, &s.vCentre, radius, &u))
            continue;
        const D3DXVECTOR3 travelled = (q.m_vStart + q.m_vDir * u) - q.m_vStart;
        Offer(hit, zones.hObject, u, D3DXVec3Length(&travelled), s.pElement->szHitZoneName);
    }
    for (DWORD i = 0; i < zones.iNumCylinders; ++i) {
        const strCylinderZoneState& c = zones.pCylinders[i];
        float u = 0.0f;
        const float thickness = float(c.dThickness);
        if (!c.pStartNode || DistanceSegmentSegment(&q.m_vStart, &q.m_vEnd, &c.vStart, &c.vEnd, &u,
                                                    nullptr) >= thickness * thickness)
            continue;
        Offer(hit, zones.hObject, u, q.m_fLength * u, c.pElement->szHitZoneName);
    }
}

SkinMeshHit Query(const Crowd& crowd, const Shot& shot, bool boxTests) {
    HoldSegment(shot);
    SkinMeshHit hit;
    for (const auto& guard : crowd.guards) {
        if (!ManagerTests(guard->skin)) continue;
        if (boxTests)
            ESkinMeshCollision::IntersectSegment(&guard->skin.m_Collision, &hit);
        else
            PlainZones(guard->skin.m_Collision, &hit);
    }
    return hit;
}

// Both loops find the same hits (once per process).
int Mismatches(const Crowd& crowd, int* hits) {
    int mismatches = 0;
    *hits = 0;
    for (const Shot& shot : crowd.shots) {
        const SkinMeshHit a = Query(crowd, shot, true), b = Query(crowd, shot, false);
        *hits += a.bHit;
        if (a.bHit != b.bHit || (a.bHit && (a.hObject != b.hObject || a.fDistance != b.fDistance ||
                                            std::string(a.szZone) != b.szZone)))
            ++mismatches;
    }
    return mismatches;
}

void RunQueries(benchmark::State& state, bool boxTests) {
    Crowd crowd(state.range(0) != 0);
    int hits = 0;
    const int mismatches = Mismatches(crowd, &hits);
    if (mismatches) {
        state.SkipWithError("the two loops disagree");
        return;
    }
    for (auto _ : state) {
        for (const Shot& shot : crowd.shots) benchmark::DoNotOptimize(Query(crowd, shot, boxTests));
    }
    state.SetItemsProcessed(state.iterations() * kShots);
    state.counters["hits"] = hits;
}

// A guard's nodes as a ragdoll would give them for its current pose.
void FeedPose(ESkinMesh& skin) {
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i)
        skin.m_pNodes[i].vIkPos = NodeWorldPosition(skin.m_pNodes[i]);
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i) {
        const int c = skin.ReferenceChild(int(i));
        if (c < 0) continue;
        D3DXVECTOR3 reference;
        D3DXVec3TransformCoord(&reference, &skin.m_pNodes[c].vAxisB, &skin.m_pNodes[i].mCombined);
        skin.m_pNodes[c].vAxisA = reference - skin.m_pNodes[c].vIkPos;
    }
}

} // namespace

static void BM_HitZonesWithBoxPreTests(benchmark::State& state) {
    RunQueries(state, true);
}
BENCHMARK(BM_HitZonesWithBoxPreTests)->ArgName("short")->Arg(0)->Arg(1);

static void BM_HitZonesWithoutBoxPreTests(benchmark::State& state) {
    RunQueries(state, false);
}
BENCHMARK(BM_HitZonesWithoutBoxPreTests)->ArgName("short")->Arg(0)->Arg(1);

static void BM_InverseKinematicsPerGuard(benchmark::State& state) {
    Crowd crowd;
    for (auto& guard : crowd.guards) FeedPose(guard->skin);
    for (auto _ : state) {
        for (auto& guard : crowd.guards) guard->skin.InverseKinematics();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGuards);
}
BENCHMARK(BM_InverseKinematicsPerGuard);

static void BM_UpdateCollisionsPerGuard(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        for (auto& guard : crowd.guards) guard->skin.UpdateCollisions();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGuards);
}
BENCHMARK(BM_UpdateCollisionsPerGuard);
