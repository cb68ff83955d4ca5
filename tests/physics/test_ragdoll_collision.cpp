// World collision of the particle ragdoll: the triangle filter, rod push-out and
// move-back, the ray test, and the gather through the collision manager.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "RagDollFixture.h"
#include "mesh/SkinMesh.h"
#include "physics/RigidBodySimulation.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::GridMeshX;
using qvtest::PhysicsTest;

namespace {

strCollisionTrojkat Triangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    strCollisionTrojkat t{};
    t.vA = a, t.vB = b, t.vC = c;
    ECharacterRagDoll::CompleteTriangle(&t);
    return t;
}

// A floor triangle at height y facing up, its right angle at (-100, y, -100), 400 on a
// side: it holds x + z <= 200.
strCollisionTrojkat Floor(float y) {
    return Triangle({-100, y, -100}, {300, y, -100}, {-100, y, 300});
}

bool Kept(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    const strCollisionTrojkat t = Triangle(a, b, c);
    return ECharacterRagDoll::IsLargeTriangle(&t);
}

// A ragdoll of two particles "a" and "b" joined by one rod, with a triangle buffer the
// test fills (Load would allocate one).
class RagDollRodTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ragDoll.AddParticle("a", "", 0, 1.0f, ""));
        ASSERT_TRUE(ragDoll.AddParticle("b", "", 0, 1.0f, ""));
        ASSERT_TRUE(ragDoll.AddDistanceConstraint("a", "b", 0.5f, 0.5f, 0, 0, 0.0f, "rod"));
        ragDoll.m_pCharacterCollisionTrojkaty = buffer.data();
    }
    void TearDown() override { ragDoll.m_pCharacterCollisionTrojkaty = nullptr; }

    void Place(const std::vector<strCollisionTrojkat>& triangles) {
        std::copy(triangles.begin(), triangles.end(), buffer.begin());
        ragDoll.m_iNumTrojkaty = DWORD(triangles.size());
        for (DWORD i = 0; i < ragDoll.m_iNumTrojkaty; ++i) buffer[i].dwMark = 0xFFFFFFFF;
        ragDoll.m_iCollisionStamp = 0;
    }

    ZParticle& A() { return *ragDoll.FindParticle("a"); }
    ZParticle& B() { return *ragDoll.FindParticle("b"); }

    std::vector<strCollisionTrojkat> buffer = std::vector<strCollisionTrojkat>(RAGDOLL_MAX_TRIANGLES);
    ECharacterRagDoll ragDoll;
};

class RagDollGatherTest : public PhysicsTest {};

} // namespace

// Edge lengths are |dx| + |dy| + |dz|. Each case is tried with every corner first, so
// that the short edge takes each of the three places.
TEST(RagDollTriangleFilter, DropsDetailTrianglesAndSliversOnly) {
    const struct {
        const char* name;
        D3DXVECTOR3 a, b, c;
        bool kept;
    } cases[] = {
        {"14, 14, 20", {0, 0, 0}, {14, 0, 0}, {10, 10, 0}, true},
        {"14, 14, 14.9", {0, 0, 0}, {14, 0, 0}, {7.45f, 7.45f, 0}, false},
        {"sliver 2.9, 41, 41", {0, 0, 0}, {2.9f, 0, 0}, {1.45f, 0, 39.55f}, false},
        {"3.0, 41, 41", {0, 0, 0}, {3, 0, 0}, {1.5f, 0, 39.5f}, true},
        {"2.9, 40, 40", {0, 0, 0}, {0, 2.9f, 0}, {0, 1.45f, 38.55f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Kept(c.a, c.b, c.c), c.kept);
        EXPECT_EQ(Kept(c.b, c.c, c.a), c.kept);
        EXPECT_EQ(Kept(c.c, c.a, c.b), c.kept);
    }
}

TEST_F(RagDollRodTest, TheRayTestCrossesOnlyGatheredTriangles) {
    const D3DXVECTOR3 top(0, 10, 0), bottom(0, -10, 0);
    ECharacterRagDoll fresh; // never gathered: no buffer at all
    EXPECT_FALSE(fresh.RayTest(&top, &bottom));
    EXPECT_FALSE(ragDoll.RayTest(&top, &bottom)) << "empty buffer";
    Place({Floor(0)});
    EXPECT_TRUE(ragDoll.RayTest(&top, &bottom));
    EXPECT_TRUE(ragDoll.RayTest(&bottom, &top)) << "either direction";
    const D3DXVECTOR3 beside(250, 10, 100), besideLow(250, -10, 100), onFloor(0, 0, 0);
    EXPECT_FALSE(ragDoll.RayTest(&beside, &besideLow)) << "inside the triangle's box, outside the triangle";
    EXPECT_FALSE(ragDoll.RayTest(&top, &onFloor)) << "an end on the plane does not cross it";
}

// The rod dips 0.5 into the floor: one push by the normal lifts it clear; moving back
// half, then a quarter ... of the way is accepted only while it stays off the floor.
TEST_F(RagDollRodTest, ARodAcrossTheFloorEndsAboveItAndStopsBothParticles) {
    Place({Floor(0)});
    A().m_vPos = {0, 0.5f, 0};
    B().m_vPos = {10, -0.5f, 0};
    ragDoll.CollideWithWorld();
    EXPECT_GE(B().m_vPos.y, 0.0f);
    EXPECT_LT(A().m_vPos.y, 1.5f) << "moved back toward where it was";
    EXPECT_NEAR(A().m_vPos.y - B().m_vPos.y, 1.0f, 1e-6f) << "both ends move together";
    EXPECT_EQ(A().m_vPos.x, 0.0f);
    EXPECT_FALSE(ragDoll.RayTest(&A().m_vPos, &B().m_vPos));
    EXPECT_EQ(A().dwContacts, 1u);
    EXPECT_EQ(B().dwContacts, 1u);
    EXPECT_EQ(buffer[0].dwMark, 0u) << "tagged with the rod's stamp";
    EXPECT_EQ(ragDoll.m_iCollisionStamp, 1u);
}

// A rod through two floors takes one push per crossed floor, pass after pass, until it
// crosses neither; the move back stops where it would cross the upper one again.
TEST_F(RagDollRodTest, ARodIsPushedPassAfterPassUntilClear) {
    Place({Floor(0), Floor(3)});
    A().m_vPos = {0, 2.5f, 0};
    B().m_vPos = {10, -0.5f, 0};
    ragDoll.CollideWithWorld();
    ExpectVec(A().m_vPos, {0, 6, 0}, 0.0f);
    ExpectVec(B().m_vPos, {10, 3, 0}, 0.0f);
    EXPECT_EQ(buffer[0].dwMark, 0u);
    EXPECT_EQ(buffer[1].dwMark, 0u);
}

TEST_F(RagDollRodTest, ARodTouchingNothingKeepsItsPlaceAndVelocity) {
    Place({Floor(0)});
    A().m_vPos = {0, 5, 0}, A().m_vOldPos = {0, 6, 0};
    B().m_vPos = {10, 4, 0}, B().m_vOldPos = {10, 5, 0};
    ragDoll.CollideWithWorld();
    ExpectVec(A().m_vPos, {0, 5, 0}, 0.0f);
    ExpectVec(B().m_vPos, {10, 4, 0}, 0.0f);
    EXPECT_EQ(A().dwContacts + B().dwContacts, 0u);
    EXPECT_EQ(buffer[0].dwMark, 0xFFFFFFFFu);
    EXPECT_EQ(ragDoll.m_iCollisionStamp, 1u) << "every rod counts";
}

// The gather takes the triangles of the world around the owner's hit zones: large faces
// only, never the hero's, whose collidable bit is the same afterwards.
// The body's hit zones span x 5 .. 15 and y 0 .. 60 at z = -20, over the floor's second
// triangle (x 0 .. 40, z -40 .. 0) and among the pebbles; the hero stands inside the box.
TEST_F(RagDollGatherTest, TakesLargeWorldTrianglesAroundItsOwnerButNotTheHero) {
    tree.Write("meshes/floor.x", GridMeshX({{8, "bialy.tga"}}, 40.0f, 4));  // edges 40, 40, 80
    tree.Write("meshes/pebbles.x", GridMeshX({{8, "bialy.tga"}}, 5.0f, 4)); // edges 5, 5, 10
    const HOBJECT floor = Mesh("meshes\\floor.x", {-80, 0, -40});
    Mesh("meshes\\pebbles.x", {0, 0, -22});
    const HOBJECT hero = Mesh("meshes\\floor.x", {-80, 20, -40});
    const HOBJECT body = Character({5, 0, -20});
    const DWORD heroFlags = hero->dwFlags;
    ASSERT_TRUE(heroFlags & OBJECT_FLAG_COLLIDABLE);
    Player.m_hHero = hero;

    ECharacterRagDoll ragDoll;
    std::vector<strCollisionTrojkat> buffer(RAGDOLL_MAX_TRIANGLES);
    ragDoll.m_pSkinMesh = static_cast<ESkinMesh*>(body->Object);
    ragDoll.m_pCharacterCollisionTrojkaty = buffer.data();
    ragDoll.m_iCollisionStamp = 7;
    ragDoll.GatherWorldTriangles();
    Player.m_hHero = nullptr;

    EXPECT_EQ(hero->dwFlags, heroFlags);
    ASSERT_GT(ragDoll.m_iNumTrojkaty, 0u);
    for (DWORD i = 0; i < ragDoll.m_iNumTrojkaty; ++i) {
        EXPECT_EQ(buffer[i].hObject, floor);
        EXPECT_EQ(buffer[i].dwMark, 0xFFFFFFFFu);
    }
    EXPECT_GT(RigidBodySimulation.m_iNumTriangles, ragDoll.m_iNumTrojkaty) << "the pebbles were offered";
    EXPECT_EQ(ragDoll.m_iCollisionStamp, 0u);
    ASSERT_NE(ragDoll.m_pFinder, nullptr);
    const D3DXVECTOR3 above(10, 30, -20), below(10, -10, -20);
    EXPECT_TRUE(ragDoll.RayTest(&above, &below)) << "the floor under the body";

    // The next gather moves the same finder with the body.
    strFinder* finder = ragDoll.m_pFinder;
    MoveTo(body, {2000, 0, 0});
    ragDoll.GatherWorldTriangles();
    EXPECT_EQ(ragDoll.m_pFinder, finder);
    EXPECT_EQ(ragDoll.m_iNumTrojkaty, 0u);
    CollisionMgr.ReleaseFinder(ragDoll.m_pFinder);
    ragDoll.m_pFinder = nullptr;
    ragDoll.m_pCharacterCollisionTrojkaty = nullptr;
}
