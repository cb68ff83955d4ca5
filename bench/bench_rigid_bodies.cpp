// One rigid-body frame (1/60 s) on a pile of 50 and of 200 crates resting and colliding on
// the yard floor, beside Bullet on the same scene in metres (64 units make one metre): the
// crates on the yard's own triangles, and for reference on an infinite ground plane. A
// spread pile (layers of 10 x 10, 40 units apart) keeps every finder's touch list within the
// collision manager's table; a dense one (layers of 5 x 5, 2 units apart) outgrows it.
// Every timed frame is the 21st of a pile built afresh and settled for 20 frames, untimed:
// whatever either engine keeps from frame to frame is what the 20th frame left. On a shared
// host the paired benchmark (ours and Bullet in turns) gives the ratio of the two.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_setups.h"
#include "engine/Engine.h"
#include "physics/RigidBodyParametersMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"

#ifdef QV_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kSettleFrames = 20;
constexpr float kSide = 32.0f; // crate side in units

// Crate i of the pile, layers stacked; gap between neighbours at the start.
void PilePosition(int i, bool dense, float* x, float* y, float* z) {
    const int row = dense ? 5 : 10;
    const float gap = dense ? 2.0f : 40.0f;
    const int layer = i / (row * row), inLayer = i % (row * row);
    *x = float(inLayer % row) * (kSide + gap) + float(layer % 2) * 4.0f;
    *z = float(inLayer / row) * (kSide + gap);
    *y = kSide / 2 + float(layer) * (kSide + gap);
}

class RigidBodyPile {
public:
    RigidBodyPile(int count, bool dense) {
        root_ = std::filesystem::temp_directory_path() / ("qvbench-rigid-" + std::to_string(::getpid()));
        const std::filesystem::path data(QV_BENCH_DATA_DIR);
        for (const char* file : {"prefabs/special/rigidbody_box.x", "prefabs/props/crate.x", "models/demo/yard.x"}) {
            std::filesystem::create_directories((root_ / file).parent_path());
            std::filesystem::copy_file(data / file, root_ / file, std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::create_directories(root_ / "!opt"); // the cache folder a game tree ships with
        qvplat::SetDataRoot(root_.string());
        RigidBodySimulation.m_pSeedSource = [] { return DWORD(1); }; // the same pushes every run
        RigidBodySimulation.Init();
        Add("models\\demo\\yard.x", 0, 0, 0, false);
        for (int i = 0; i < count; ++i) {
            float x, y, z;
            PilePosition(i, dense, &x, &y, &z);
            Add("prefabs\\props\\crate.x", x, y, z, true);
        }
        for (int frame = 0; frame < kSettleFrames; ++frame) RigidBodySimulation.UpdateBodies(kFrame);
        settledFingerprint_ = Fingerprint();
    }
    ~RigidBodyPile() {
        RigidBodySimulation.Release();
        Engine.Release();
        qvplat::SetDataRoot(std::filesystem::current_path().string());
        std::filesystem::remove_all(root_);
    }
    // The bodies' positions, orientations and momenta, folded bit for bit into 32 bits (exact in
    // a counter): a change that keeps the results keeps both fingerprints.
    static double Fingerprint() {
        std::uint64_t hash = 1469598103934665603ull;
        auto fold = [&hash](const double* values, int count) {
            for (int i = 0; i < count; ++i) {
                std::uint64_t bits;
                std::memcpy(&bits, &values[i], sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        };
        for (DWORD i = 0; i < RigidBodySimulation.m_iNumSlots; ++i)
            if (const ERigidBodyPhysics* body = RigidBodySimulation.m_Slots[i].pBody) {
                fold(body->m_State.x, 3);
                fold(body->m_State.q, 4);
                fold(body->m_State.P, 3);
                fold(body->m_State.L, 3);
            }
        return double(std::uint32_t(hash ^ (hash >> 32)));
    }
    double SettledFingerprint() const { return settledFingerprint_; }

private:
    static void Add(const char* file, float x, float y, float z, bool body) {
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", file);
        HOBJECT h = Engine.AddObject(&desc);
        const D3DXVECTOR3 at(x, y, z);
        EEngine::SetObjectPosition(h, &at, false);
        if (!body) return;
        strRigidBodyPhysicsParams params;
        EEngine::GetRigidBodyParams(h, &params);
        params.iBodyKind = 1;
        EEngine::SetRigidBodyParams(h, &params);
        h->pRigidBody = RigidBodySimulation.AddPhysics(h);
        const double zero[3] = {0, 0, 0};
        RigidBodySimulation.ApplyImpulseD(h, h->pRigidBody->pBody->m_State.x, zero);
    }

    std::filesystem::path root_;
    double settledFingerprint_ = 0;
};

// The piles every benchmark of our frame runs: 50 and 200 spread, 200 dense.
void PileSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"crates", "dense"})->Args({50, 0})->Args({200, 0})->Args({200, 1});
}

void BM_RigidBodyFrame(benchmark::State& state) {
    std::unique_ptr<RigidBodyPile> pile;
    for (auto _ : state) {
        state.PauseTiming();
        pile.reset();
        pile = std::make_unique<RigidBodyPile>(static_cast<int>(state.range(0)), state.range(1) != 0);
        state.ResumeTiming();
        RigidBodySimulation.UpdateBodies(kFrame);
    }
    state.counters["awake"] = RigidBodySimulation.m_iNumActive;
    double lowest = 1e9; // a crate's centre under 16 would be sinking into the floor
    for (DWORD i = 0; i < RigidBodySimulation.m_iNumSlots; ++i)
        if (const ERigidBodyPhysics* body = RigidBodySimulation.m_Slots[i].pBody)
            lowest = std::min(lowest, body->m_State.x[1]);
    state.counters["lowest"] = lowest;
    state.counters["settled"] = pile->SettledFingerprint();
    state.counters["stepped"] = RigidBodyPile::Fingerprint();
}
BENCHMARK(BM_RigidBodyFrame)
    ->Apply(PileSizes)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The unit-mass inertia tensor of the demo's rigid-body prefabs (box, cylinder, sphere), as
// a game start computes it for a prefab without a cached file (Ixx shows the result).
void BM_InertiaTensor(benchmark::State& state) {
    static const char* const kPrefabs[] = {"rigidbody_box.x", "rigidbody_cylinder.x", "rigidbody_sphere.x"};
    const std::string prefab = std::string("prefabs/special/") + kPrefabs[state.range(0)];
    const bench::ScratchTextures root("qvbench-inertia-", {"crate"});
    std::filesystem::create_directories((root.Root() / prefab).parent_path());
    std::filesystem::copy_file(std::filesystem::path(QV_BENCH_DATA_DIR) / prefab, root.Root() / prefab);
    qvplat::SetDataRoot(root.Root().string());
    Renderer.Init();
    EObjectDesc desc; // placed as the computation places its own object
    desc.dwType = OT_MESH;
    desc.dwFlags = 12;
    std::snprintf(desc.szFileName, sizeof desc.szFileName, "prefabs\\special\\%s", kPrefabs[state.range(0)]);
    HOBJECT h = Engine.AddObject(&desc);
    double I[3][3] = {};
    for (auto _ : state) {
        RigidBodyParametersMgr.ComputeInertiaTensor(h, I);
        benchmark::DoNotOptimize(I);
    }
    state.counters["Ixx"] = I[0][0];
    Engine.Release();
    qvplat::SetDataRoot(std::filesystem::current_path().string());
}
BENCHMARK(BM_InertiaTensor)->ArgName("prefab")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef QV_HAVE_BULLET
// The yard's triangles as the crates meet them, in units.
const std::vector<bench::WorldTriangle>& YardTriangles() {
    static const std::vector<bench::WorldTriangle> triangles = [] {
        const RigidBodyPile yard(0, false);
        return bench::WorldTriangles();
    }();
    return triangles;
}

// The same pile in Bullet: crates of 0.5 m, mass 8, on the yard's triangles (a static
// triangle mesh) or on a static ground plane.
class BulletPile {
public:
    BulletPile(int count, bool dense, bool yard)
        : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &solver_, &configuration_),
          box_(btVector3(0.25, 0.25, 0.25)), plane_(btVector3(0, 1, 0), 0) {
        world_.setGravity(btVector3(0, -9.81, 0));
        btCollisionShape* ground = &plane_;
        if (yard) {
            for (const bench::WorldTriangle& t : YardTriangles())
                yardMesh_.addTriangle(Metres(t.a), Metres(t.b), Metres(t.c));
            yardShape_ = std::make_unique<btBvhTriangleMeshShape>(&yardMesh_, true);
            ground = yardShape_.get();
        }
        groundBody_ = std::make_unique<btRigidBody>(0.0, nullptr, ground);
        world_.addRigidBody(groundBody_.get());
        btVector3 inertia;
        box_.calculateLocalInertia(8.0, inertia);
        for (int i = 0; i < count; ++i) {
            float x, y, z;
            PilePosition(i, dense, &x, &y, &z);
            auto motion = std::make_unique<btDefaultMotionState>(
                btTransform(btQuaternion::getIdentity(), Metres(D3DXVECTOR3(x, y, z))));
            auto body = std::make_unique<btRigidBody>(8.0, motion.get(), &box_, inertia);
            body->setActivationState(DISABLE_DEACTIVATION);
            world_.addRigidBody(body.get());
            motions_.push_back(std::move(motion));
            bodies_.push_back(std::move(body));
        }
        for (int frame = 0; frame < kSettleFrames; ++frame) world_.stepSimulation(kFrame, 1, kFrame);
    }
    ~BulletPile() {
        for (const auto& body : bodies_) world_.removeRigidBody(body.get());
        world_.removeRigidBody(groundBody_.get());
    }
    void Step() { world_.stepSimulation(kFrame, 1, kFrame); }
    // The lowest crate centre in units, as the rigid-body pile reports it.
    double Lowest() const {
        double lowest = 1e9;
        for (const auto& body : bodies_) lowest = std::min(lowest, 64.0 * body->getWorldTransform().getOrigin().y());
        return lowest;
    }

private:
    static btVector3 Metres(const D3DXVECTOR3& units) { return btVector3(units.x, units.y, units.z) / 64.0; }

    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btBoxShape box_;
    btStaticPlaneShape plane_;
    btTriangleMesh yardMesh_;
    std::unique_ptr<btBvhTriangleMeshShape> yardShape_;
    std::unique_ptr<btRigidBody> groundBody_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

void BM_BulletFrame(benchmark::State& state) {
    std::unique_ptr<BulletPile> pile;
    for (auto _ : state) {
        state.PauseTiming();
        pile.reset();
        pile = std::make_unique<BulletPile>(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
        state.ResumeTiming();
        pile->Step();
    }
    state.counters["lowest"] = pile->Lowest();
}
BENCHMARK(BM_BulletFrame)
    ->ArgNames({"crates", "dense", "yard"})
    ->Args({50, 0, 1})
    ->Args({200, 0, 1})
    ->Args({200, 1, 1})
    ->Args({50, 0, 0})
    ->Args({200, 0, 0})
    ->Args({200, 1, 0})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Ours and Bullet on the same pile, one frame each in turns (the first to go alternating):
// both frames of a pair run under the same load of the machine, so the ratio of the pair
// holds where the time of either alone swings with whatever else the host runs.
void BM_RigidBodyVsBullet(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool dense = state.range(1) != 0;
    auto timed = [](auto&& frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ours, bullet, ratios;
    for (auto _ : state) {
        double oursMs = 0, bulletMs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (ratios.size() % 2 == 0)) {
                const RigidBodyPile pile(count, dense);
                oursMs = timed([] { RigidBodySimulation.UpdateBodies(kFrame); });
            } else {
                BulletPile pile(count, dense, true);
                bulletMs = timed([&pile] { pile.Step(); });
            }
        }
        ours.push_back(oursMs);
        bullet.push_back(bulletMs);
        ratios.push_back(oursMs / bulletMs);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_ms"] = median(ours);
    state.counters["bullet_ms"] = median(bullet);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_RigidBodyVsBullet)
    ->Apply(PileSizes)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace
