// Rigid-body tests: the engine fixture with the unit collision prefabs, the demo crate and
// yard in the tree, a simulation entered with a fixed seed, and helpers that place crates.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../engine/EngineFixture.h"
#include "engine/Engine.h"
#include "physics/RigidBodyJoints.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodySimulation.h"
#include "support/Locations.h"

namespace qvtest {

inline constexpr const char* kCrateFile = "prefabs\\props\\crate.x"; // a cube of side 32
inline constexpr const char* kYardFile = "models\\demo\\yard.x";     // floor at y = 0
inline constexpr double kFrame = 1.0 / 60.0;

inline ERigidBodySimulation& Sim() { return RigidBodySimulation; }

// The .x text of a mesh holding one triangle: its corners in that order, faced as given.
inline std::string OneTriangleMesh(const char* name, const rbmath::V3 (&corners)[3], const char* face = "0,1,2") {
    std::string text = "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, "
                       "0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n Mesh " +
                       std::string(name) + " {\n  3;\n";
    for (int i = 0; i < 3; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "  %.9g;%.9g;%.9g;%s\n", corners[i].x, corners[i].y, corners[i].z,
                      i < 2 ? "," : ";");
        text += line;
    }
    return text + "  1;\n  3;" + face + ";;\n }\n}\n";
}

// A loose body of mass 8 (a cube of side 32) at rest 100 units up, upright.
inline void RestAt100(ERigidBodyPhysics& body) {
    body.m_Params.fMass = 8.0f;
    const double e[3] = {32, 32, 32};
    body.SetInertia(1, 8.0, e, nullptr);
    const double p[3] = {0, 100, 0}, q[4] = {0, 0, 0, 1};
    body.InitAt(p, q);
}

class RigidBodyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (const char* file : {"prefabs/special/rigidbody_box.x", "prefabs/special/rigidbody_cylinder.x",
                                 "prefabs/special/rigidbody_sphere.x", "prefabs/props/crate.x",
                                 "models/demo/yard.x"})
            tree.Write(file, ReadData(file));
        RigidBodySimulation.m_pSeedSource = [] { return DWORD(1234); };
        RigidBodySimulation.Init();
    }
    void TearDown() override {
        RigidBodySimulation.Release();
        RigidBodySimulation.m_bFixedTriangles = false;
        RigidBodySimulation.m_iNumTriangles = 0;
        EngineTest::TearDown();
    }

    static std::string ReadData(const std::string& relative) {
        std::ifstream in(std::filesystem::path(QV_DATA_DIR) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static HOBJECT Place(const char* file, const D3DXVECTOR3& at, const char* name) {
        HOBJECT h = Add(OT_MESH, file);
        EEngine::SetObjectPosition(h, &at, false);
        EEngine::SetObjectName(h, name);
        return h;
    }

    // A mesh with a body of the given kind and mass, asleep as AddPhysics leaves it.
    static ERigidBodyPhysics* AddBody(HOBJECT h, int kind = 1, float mass = 8.0f) {
        strRigidBodyPhysicsParams params;
        EEngine::GetRigidBodyParams(h, &params);
        params.iBodyKind = kind;
        params.fMass = mass;
        EEngine::SetRigidBodyParams(h, &params);
        h->pRigidBody = RigidBodySimulation.AddPhysics(h);
        return h->pRigidBody ? h->pRigidBody->pBody : nullptr;
    }

    static ERigidBodyPhysics* Crate(const D3DXVECTOR3& at, const char* name = "crate") {
        return AddBody(Place(kCrateFile, at, name));
    }

    static DWORD SlotOf(const ERigidBodyPhysics* body) {
        return static_cast<DWORD>(body->m_pSlot - RigidBodySimulation.m_Slots);
    }

    // Wakes a body with a zero impulse at its centre.
    static void Wake(ERigidBodyPhysics* body) {
        const double zero[3] = {0, 0, 0};
        RigidBodySimulation.ApplyImpulseD(body->m_hObject, body->m_State.x, zero);
    }

    // Velocity along y set through the momentum, as the step sees it.
    static void SetVelocity(ERigidBodyPhysics* body, double vx, double vy, double vz) {
        strRigidBodyState& s = body->m_State;
        s.P[0] = vx * s.dMass;
        s.P[1] = vy * s.dMass;
        s.P[2] = vz * s.dMass;
        ERigidBodyPhysics::SetNewState(&s);
    }

    // No world at all: the shared triangle buffer stays as the test leaves it.
    static void EmptyWorld() {
        RigidBodySimulation.m_bFixedTriangles = true;
        RigidBodySimulation.m_iNumTriangles = 0;
    }
};

// One crate awake above the yard's floor, and states of it posed anywhere.
class CrateOnYardTest : public RigidBodyTest {
protected:
    void SetUp() override {
        RigidBodyTest::SetUp();
        Place(kYardFile, D3DXVECTOR3(0, 0, 0), "yard");
        body = Crate(D3DXVECTOR3(0, 17, 0));
        Wake(body);
    }

    // The body's state at (x, y, z), turned by angle about the axis.
    strRigidBodyState Posed(double x, double y, double z, double angle = 0.0, rbmath::V3 axis = {0, 1, 0}) const {
        strRigidBodyState s = body->m_State;
        s.x[0] = x, s.x[1] = y, s.x[2] = z;
        const rbmath::V3 u = rbmath::Unit(axis) * std::sin(angle / 2);
        s.q[0] = u.x, s.q[1] = u.y, s.q[2] = u.z, s.q[3] = std::cos(angle / 2);
        ERigidBodyPhysics::SetNewState(&s);
        return s;
    }

    ERigidBodyPhysics* body = nullptr;
};

} // namespace qvtest
