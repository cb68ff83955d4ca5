// Collision records of static meshes and the triangles handed to movers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "RigidBodyFixture.h"
#include "app/Debug.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::GridMeshX;
using qvtest::PhysicsTest;

namespace {

constexpr DWORD COLLIDES = 0x4, HERO_REAL_FACES = 0x8, RAGDOLL_BOX = 0x200, BODIES_BOX = 0x1000;
constexpr DWORD BODIES_IGNORE = 0x100000;

class CollisionMgrTest : public PhysicsTest {
protected:
    std::vector<strCollisionTrojkat> Gather(strFinder* finder, DWORD mode, DWORD capacity = 6000,
                                            DWORD start = 0) {
        std::vector<strCollisionTrojkat> buffer(capacity);
        DWORD count = start;
        CollisionMgr.CollideFinder(finder, &count, buffer.data(), capacity, mode);
        buffer.resize(count);
        return buffer;
    }
};

bool Outward(const strCollisionTrojkat& t, const D3DXVECTOR3& centre) {
    const D3DXVECTOR3 mid = (t.vA + t.vB + t.vC) / 3.0f - centre;
    return D3DXVec3Dot(&mid, &t.vNormal) > 0.0f;
}

// The octahedron reaches 40 units from its centre: a face box ends at most 40 past it.
float FurthestFaceX(HOBJECT h) {
    const strCollisionObject* record = CollisionMgr.GetRecord(h);
    float furthest = -1e9f;
    for (DWORD f = 0; f < record->dwNumFaces; ++f) furthest = std::max(furthest, record->CM_vFacesAABB_Max[f].x);
    return furthest;
}

// A gathered face triangle carries face f of the record, field for field.
void ExpectFace(const strCollisionTrojkat& t, const strCollisionObject* record, DWORD f) {
    const WORD* v = &record->CM_dwFaces[f * 3];
    const D3DXVECTOR3* world = record->CM_vVerticesWorld;
    EXPECT_TRUE(t.vA == world[v[0]] && t.vB == world[v[1]] && t.vC == world[v[2]]) << "corners of face " << f;
    EXPECT_TRUE(t.vNormal == record->CM_vFaceNormal[f] && t.vMin == record->CM_vFacesAABB_Min[f] &&
                t.vMax == record->CM_vFacesAABB_Max[f])
        << "normal and bounds of face " << f;
}

} // namespace

TEST_F(CollisionMgrTest, SubsetsAreSplitIntoFaceBoxesOfAtMostOneHundredFaces) {
    const struct {
        const char* name;
        std::vector<qvtest::GridSubset> subsets;
        std::vector<DWORD> boxFaces;
    } cases[] = {
        {"one subset of 250", {{250, "bialy.tga"}}, {100, 100, 50}},
        {"one subset of 100", {{100, "bialy.tga"}}, {100}},
        {"subsets of 30 and 120", {{30, "bialy.tga"}, {120, "czerwony.tga"}}, {30, 100, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("meshes/") + std::to_string(&c - cases) + ".x";
        tree.Write(file, GridMeshX(c.subsets));
        HOBJECT h = Mesh(("meshes\\" + std::to_string(&c - cases) + ".x").c_str(), {0, 0, 0});
        ASSERT_NE(h, nullptr);
        const strCollisionObject* record = CollisionMgr.GetRecord(h);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->dwNumBoxes, c.boxFaces.size());
        DWORD first = 0;
        for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
            const strCollisionBox& box = record->pBoxes[b];
            EXPECT_EQ(box.dwFirstFace, first) << b;
            EXPECT_EQ(box.dwFaceCount, c.boxFaces[b]) << b;
            for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f) {
                const D3DXVECTOR3 &lo = record->CM_vFacesDimMin[f], &hi = record->CM_vFacesDimMax[f];
                EXPECT_TRUE(lo.x >= box.vLocalMin.x && lo.z >= box.vLocalMin.z && hi.x <= box.vLocalMax.x &&
                            hi.z <= box.vLocalMax.z)
                    << "face " << f << " lies in its box";
            }
            first += box.dwFaceCount;
        }
        EXPECT_EQ(first, record->dwNumFaces);
    }
}

TEST_F(CollisionMgrTest, WorldDataFollowMovesOnlyWhileTheMeshCollides) {
    const D3DXVECTOR3 at(100.0f, 0.0f, 0.0f);
    HOBJECT solid = Mesh(qvtest::kMeshFile, at);
    HOBJECT ghost = Mesh(qvtest::kMeshFile, at, 0x1);                  // never collides
    HOBJECT discarded = Mesh(qvtest::kMeshFile, at, 0xD, 0x10000);     // keeps no physics
    for (HOBJECT h : {solid, ghost, discarded}) {
        const strCollisionObject* record = CollisionMgr.GetRecord(h);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->dwNumFaces, 8u);
        // Every record takes its first world matrix, whatever its flags.
        for (DWORD f = 0; f < record->dwNumFaces; ++f) {
            EXPECT_GE(record->CM_vFacesAABB_Min[f].x, 60.0f - 1e-3f);
            EXPECT_NEAR(D3DXVec3Length(&record->CM_vFaceNormal[f]), 1.0f, 1e-5f);
            // Local normals point away from the octahedron's centre.
            const WORD* v = &record->CM_dwFaces[f * 3];
            const D3DXVECTOR3 mid = (record->CM_vVerticesLocal[v[0]] + record->CM_vVerticesLocal[v[1]] +
                                     record->CM_vVerticesLocal[v[2]]) / 3.0f;
            EXPECT_GT(D3DXVec3Dot(&mid, &record->CM_vFaceLocalNormal[f]), 0.0f);
        }
    }
    const D3DXVECTOR3 moved(1000.0f, 0.0f, 0.0f);
    for (HOBJECT h : {solid, ghost, discarded}) MoveTo(h, moved);
    EXPECT_NEAR(CollisionMgr.GetRecord(solid)->CM_vFacesAABB_Max[0].x, 1040.0f, 1e-3f);
    EXPECT_LT(CollisionMgr.GetRecord(ghost)->CM_vFacesAABB_Max[0].x, 200.0f);
    EXPECT_LT(CollisionMgr.GetRecord(discarded)->CM_vFacesAABB_Max[0].x, 200.0f);
    for (HOBJECT h : {solid, ghost, discarded}) // the boxes follow every move
        ExpectVec(CollisionMgr.GetRecord(h)->vWorldMin, moved - D3DXVECTOR3(40, 40, 40), 1e-3f);
    EEngine::SetObjectFlags(ghost, COLLIDES, COLLIDES);
    EXPECT_NEAR(CollisionMgr.GetRecord(ghost)->CM_vFacesAABB_Max[0].x, 1040.0f, 1e-3f)
        << "the faces catch up with the move once the mesh collides";
}

TEST_F(CollisionMgrTest, EachModeTakesFacesOrBoxTrianglesByTheObjectsFlags) {
    tree.Write("meshes/small15.x", GridMeshX({{15, "bialy.tga"}}, 5.0f, 3));
    tree.Write("meshes/small16.x", GridMeshX({{16, "bialy.tga"}}, 5.0f, 3));
    enum Expect { FACES, BOX, NOTHING };
    const struct {
        const char* name;
        const char* file;
        DWORD mode, flags, flag2;
        Expect expect;
    } cases[] = {
        {"hero, real faces", qvtest::kMeshFile, 0, COLLIDES | HERO_REAL_FACES, 0, FACES},
        {"hero, box", qvtest::kMeshFile, 0, COLLIDES, 0, BOX},
        {"not collidable", qvtest::kMeshFile, 0, HERO_REAL_FACES, 0, NOTHING},
        {"ragdoll, box flag", qvtest::kMeshFile, 1, COLLIDES | RAGDOLL_BOX, 0, BOX},
        {"ragdoll, 8 faces", qvtest::kMeshFile, 1, COLLIDES, 0, FACES},
        {"ragdoll, small with 15 faces", "meshes\\small15.x", 1, COLLIDES, 0, FACES},
        {"ragdoll, small with 16 faces", "meshes\\small16.x", 1, COLLIDES, 0, BOX},
        {"bodies, faces", qvtest::kMeshFile, 2, COLLIDES, 0, FACES},
        {"bodies, box flag", qvtest::kMeshFile, 2, COLLIDES | BODIES_BOX, 0, BOX},
        {"bodies, ignored", qvtest::kMeshFile, 2, COLLIDES, BODIES_IGNORE, NOTHING},
        {"other mode", qvtest::kMeshFile, 7, COLLIDES | HERO_REAL_FACES, 0, BOX},
    };
    const D3DXVECTOR3 lo(-500, -500, -500), hi(500, 500, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HOBJECT h = Mesh(c.file, {0, 0, 0}, c.flags, c.flag2);
        strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
        const std::vector<strCollisionTrojkat> got = Gather(finder, c.mode);
        CollisionMgr.ReleaseFinder(finder);
        const strCollisionObject* record = CollisionMgr.GetRecord(h);
        EXPECT_EQ(got.size(), c.expect == FACES ? record->dwNumFaces : (c.expect == BOX ? 16u : 0u));
        for (const strCollisionTrojkat& t : got) EXPECT_EQ(t.hObject, h);
        if (c.expect == FACES)
            for (DWORD f = 0; f < got.size(); ++f) ExpectFace(got[f], record, f);
        Engine.DeleteObject(h);
    }
}

TEST_F(CollisionMgrTest, BoxTrianglesFaceOutwardAndTheirDiagonalsUpEvenUpsideDown) {
    const D3DXVECTOR3 lo(-500, -500, -500), hi(500, 500, 500);
    for (float roll : {0.0f, 3.14159265f}) {
        SCOPED_TRACE(roll);
        HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0}, COLLIDES);
        ERotation turned(0.0f, 0.0f, roll);
        EEngine::SetObjectTransform(h, &turned);
        strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
        const std::vector<strCollisionTrojkat> got = Gather(finder, 0);
        CollisionMgr.ReleaseFinder(finder);
        ASSERT_EQ(got.size(), 16u);
        for (int i = 0; i < 12; ++i) EXPECT_TRUE(Outward(got[i], h->vPos)) << i;
        for (int i = 12; i < 16; ++i) EXPECT_GE(got[i].vNormal.y, 0.0f) << i;
        for (const strCollisionTrojkat& t : got) EXPECT_NEAR(D3DXVec3Length(&t.vNormal), 1.0f, 1e-5f);
        EXPECT_EQ(TakeConsole().find("normal w dol"), std::string::npos);
        Engine.DeleteObject(h);
    }
}

TEST_F(CollisionMgrTest, AQueryBoxTouchingAFaceOnlyAtItsBoundaryCollectsIt) {
    tree.Write("meshes/one.x", GridMeshX({{1, "bialy.tga"}}));
    HOBJECT h = Mesh("meshes\\one.x", {0, 0, 0}, COLLIDES | HERO_REAL_FACES); // the face spans x, z 0..10 at y 0
    const struct {
        D3DXVECTOR3 lo, hi;
        size_t faces;
    } cases[] = {
        {{-5, 0, 2}, {5, 5, 4}, 1},    // from above, meeting the plane only
        {{10, -5, 2}, {20, 5, 4}, 1},  // beside, meeting the face's edge x = 10
        {{10.01f, -5, 2}, {20, 5, 4}, 0},
    };
    for (const auto& c : cases) {
        DWORD count = 0;
        strCollisionTrojkat buffer[8];
        CollisionMgr.CollideBox(&c.lo, &c.hi, &count, buffer, 8, 0);
        EXPECT_EQ(count, c.faces) << c.lo.x;
    }
    Engine.DeleteObject(h);
}

TEST_F(CollisionMgrTest, BoxTrianglesNeedSixteenFreeRecordsWhileFacesFillTheBuffer) {
    tree.Write("meshes/many.x", GridMeshX({{30, "bialy.tga"}}));
    Mesh("meshes\\many.x", {0, 0, 0}, COLLIDES | HERO_REAL_FACES);
    Mesh(qvtest::kMeshFile, {100, 0, 0}, COLLIDES);
    const D3DXVECTOR3 lo(-500, -500, -500), hi(500, 500, 500);
    strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
    std::vector<strCollisionTrojkat> buffer(6000);
    buffer[5990].dwMark = 77;
    DWORD count = 5985;
    EXPECT_TRUE(CollisionMgr.CollideFinder(finder, &count, buffer.data(), 6000, 0));
    EXPECT_EQ(count, 6000u); // the faces fill up, the box (5985 + 16 is not below 6000) adds nothing
    EXPECT_EQ(buffer[5990].dwMark, 77u) << "the consumer's word is never written";
    int boxes = 0;
    for (DWORD i = 5985; i < count; ++i) boxes += buffer[i].hObject->dwFlags == COLLIDES;
    EXPECT_EQ(boxes, 0);
    count = 5983; // 5983 + 16 is below 6000, faces first and then the box's 16 if still room
    std::vector<strCollisionTrojkat> second(6000);
    CollisionMgr.CollideFinder(finder, &count, second.data(), 6000, 0);
    EXPECT_EQ(count, 6000u);
    EXPECT_FALSE(CollisionMgr.CollideFinder(finder, &count, second.data(), 6000, 0)) << "nothing added to a full buffer";
    CollisionMgr.ReleaseFinder(finder);
    EXPECT_FALSE(CollisionMgr.CollideFinder(nullptr, &count, second.data(), 6000, 0));
    strFinder* light = CollisionMgr.AddLightSphereFinder(&lo, 100.0f);
    EXPECT_FALSE(CollisionMgr.CollideFinder(light, &count, second.data(), 6000, 0)) << "only box finders gather";
    CollisionMgr.ReleaseFinder(light);
}

TEST_F(CollisionMgrTest, CharactersGiveTheirBoxToTheHeroOnly) {
    HOBJECT guard = Character({0, 0, 0});
    const D3DXVECTOR3 lo(-100, -100, -100), hi(100, 100, 100);
    strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
    EXPECT_EQ(Gather(finder, 0).size(), 16u);
    EXPECT_EQ(Gather(finder, 1).size(), 0u);
    EXPECT_EQ(Gather(finder, 2).size(), 0u);
    EXPECT_EQ(CollisionMgr.GetRecord(guard), nullptr) << "skinned models keep no record";
    CollisionMgr.ReleaseFinder(finder);
}

TEST_F(CollisionMgrTest, RecordsAndFindersBalanceTheAllocationCountersWhenTheWorldIsLeft) {
    tree.Write("meshes/many.x", GridMeshX({{250, "bialy.tga"}, {3, "czerwony.tga"}}));
    const int before = g_nTrackedBlocks;
    const DWORD findersBefore = CollisionMgr.GetNumFinders(), touchesBefore = CollisionMgr.GetMaxTouch();
    for (int i = 0; i < 5; ++i) Mesh(i % 2 ? "meshes\\many.x" : qvtest::kMeshFile, {float(i) * 100.0f, 0, 0});
    const D3DXVECTOR3 lo(-100, -100, -100), hi(100, 100, 100);
    strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
    EXPECT_GT(g_nTrackedBlocks, before);
    CollisionMgr.ReleaseFinder(finder);
    Engine.Release();
    EXPECT_EQ(g_nTrackedBlocks, before);
    EXPECT_EQ(CollisionMgr.GetNumFinders(), findersBefore);
    EXPECT_EQ(CollisionMgr.GetMaxTouch(), touchesBefore);
}

TEST_F(CollisionMgrTest, TheEdgeTestOfAMeshUsesItsRecordsTurnedBox) {
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    ERotation turned(0.7853982f, 0.0f, 0.0f); // 45 degrees about y: the box's corners reach 56.6 on x
    EEngine::SetObjectTransform(h, &turned);
    auto* mesh = static_cast<EMesh*>(h->Object);
    const D3DXVECTOR3 a(50, 0, -100), b(50, 0, 100), c(60, 0, -100), d(60, 0, 100);
    EXPECT_TRUE(mesh->IntersectEdgeWithBox(&a, &b));
    EXPECT_FALSE(mesh->IntersectEdgeWithBox(&c, &d));
    EXPECT_FALSE(mesh->IntersectEdgeWithBox(nullptr, &d));
}

TEST_F(CollisionMgrTest, FacesStayAtTheLastPoseTakenWhileTheMeshCollided) {
    // Each mesh takes its first world matrix; nothing reads it before it moves.
    HOBJECT ghost = Mesh(qvtest::kMeshFile, D3DXVECTOR3(100, 0, 0), 0x1); // never collides
    HOBJECT solid = Mesh(qvtest::kMeshFile, D3DXVECTOR3(100, 0, 0));
    MoveTo(ghost, D3DXVECTOR3(1000, 0, 0));
    MoveTo(solid, D3DXVECTOR3(500, 0, 0));
    MoveTo(solid, D3DXVECTOR3(1000, 0, 0));
    EXPECT_NEAR(FurthestFaceX(ghost), 140.0f, 1e-3f) << "left at the first pose, not at the mesh's own";
    EXPECT_NEAR(FurthestFaceX(solid), 1040.0f, 1e-3f);
    // Losing the collision flag after an unread move keeps the faces of that move; the
    // corners and boxes, taken from the mesh's turned box, follow.
    MoveTo(solid, D3DXVECTOR3(1500, 0, 0));
    EEngine::SetObjectFlags(solid, 0, COLLIDES);
    MoveTo(solid, D3DXVECTOR3(2000, 0, 0));
    EXPECT_NEAR(FurthestFaceX(solid), 1540.0f, 1e-3f);
    EXPECT_NEAR(CollisionMgr.GetRecord(solid)->vWorldMax.x, 2040.0f, 1e-3f) << "the boxes follow every move";
}


// Each face's normal, local and world, is the cross product (b - a) x (c - a) of its corners
// over its length, bit for bit; a face of no area keeps the zero vector. Its world bounds are
// those of its world corners, and writing them leaves the face boxes' own bounds whole; the
// record's box is the bounds of its turned corners.
TEST_F(CollisionMgrTest, FaceNormalsAndBoundsComeBitForBitFromTheCorners) {
    std::vector<std::string> files = {qvtest::kMeshFile};
    for (int k = 0; k < 9; ++k) { // uneven triangles, and a last one on a line
        const double s = 1.0 + 0.37 * k;
        const rbmath::V3 uneven[3] = {{0.1 * k, -2.3, 1.7}, {3.9 - s, 0.7 * s, -1.1}, {-2.9, 1.3 + s, 2.2 * s}};
        const rbmath::V3 line[3] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
        tree.Write("meshes/tri" + std::to_string(k) + ".x", qvtest::OneTriangleMesh("Tri", k < 8 ? uneven : line));
        files.push_back("meshes\\tri" + std::to_string(k) + ".x");
    }
    const ERotation turned(0.3f, 1.1f, -0.4f);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        HOBJECT h = Mesh(file.c_str(), D3DXVECTOR3(10.5f, -20.25f, 30.125f));
        EEngine::SetObjectTransform(h, &turned);
        const strCollisionObject* record = CollisionMgr.GetRecord(h);
        ASSERT_NE(record, nullptr);
        auto expectNormal = [](const D3DXVECTOR3* corners, const WORD* face, const D3DXVECTOR3& normal) {
            const D3DXVECTOR3 ab = corners[face[1]] - corners[face[0]], ac = corners[face[2]] - corners[face[0]];
            D3DXVECTOR3 n;
            D3DXVec3Cross(&n, &ab, &ac);
            const float length = D3DXVec3Length(&n);
            const D3DXVECTOR3 unit = n / (length == 0.0f ? 1.0f : length);
            EXPECT_EQ(std::memcmp(&unit, &normal, sizeof unit), 0);
        };
        D3DXVECTOR3 localMin = record->CM_vFacesDimMin[0], localMax = record->CM_vFacesDimMax[0];
        for (DWORD f = 0; f < record->dwNumFaces; ++f) {
            SCOPED_TRACE(f);
            const WORD* face = &record->CM_dwFaces[f * 3];
            expectNormal(record->CM_vVerticesLocal, face, record->CM_vFaceLocalNormal[f]);
            expectNormal(record->CM_vVerticesWorld, face, record->CM_vFaceNormal[f]);
            const D3DXVECTOR3 &a = record->CM_vVerticesWorld[face[0]], &b = record->CM_vVerticesWorld[face[1]],
                              &c = record->CM_vVerticesWorld[face[2]];
            D3DXVECTOR3 lo, hi;
            for (int k = 0; k < 3; ++k) lo[k] = std::min({a[k], b[k], c[k]}), hi[k] = std::max({a[k], b[k], c[k]});
            EXPECT_TRUE(lo == record->CM_vFacesAABB_Min[f] && hi == record->CM_vFacesAABB_Max[f]);
            for (int k = 0; k < 3; ++k) {
                localMin[k] = std::min(localMin[k], record->CM_vFacesDimMin[f][k]);
                localMax[k] = std::max(localMax[k], record->CM_vFacesDimMax[f][k]);
            }
        }
        ASSERT_EQ(record->dwNumBoxes, 1u);
        EXPECT_TRUE(record->pBoxes[0].vLocalMin == localMin && record->pBoxes[0].vLocalMax == localMax);
        D3DXVECTOR3 cornersMin = record->vWorldCorners[0], cornersMax = cornersMin;
        for (const D3DXVECTOR3& c : record->vWorldCorners)
            for (int k = 0; k < 3; ++k)
                cornersMin[k] = std::min(cornersMin[k], c[k]), cornersMax[k] = std::max(cornersMax[k], c[k]);
        EXPECT_EQ(std::memcmp(&cornersMin, &record->vWorldMin, sizeof cornersMin), 0) << "the box bounds its corners";
        EXPECT_EQ(std::memcmp(&cornersMax, &record->vWorldMax, sizeof cornersMax), 0);
    }
}

// The mesh's world box is the bounds of its turned corners as std::min and std::max take them
// from the first corner on: a coordinate that is not a number is kept only from the first
// corner (it wins no comparison), and equal values leave the bound as it is.
TEST_F(CollisionMgrTest, TheMeshBoxBoundsItsCornersInOrderWithUnorderedValues) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const ERotation square(0.0f, 0.0f, 0.0f), turned(0.3f, 1.1f, -0.4f);
    const struct {
        const char* name;
        D3DXVECTOR3 boxMin, boxMax, at;
        const ERotation* rotation;
    } cases[] = {
        {"turned, far out", {-40, -40, -40}, {40, 40, 40}, {1e4f, -2.5e3f, 7.25f}, &turned},
        {"flat", {-3, 5, -2}, {3, 5, 2}, {0, 0, 0}, &square},
        {"not a number at the first corner", {nan, -1, -1}, {1, 1, 1}, {2, 3, 4}, &turned},
        {"not a number past the first corner", {-1, -1, -1}, {nan, 1, 1}, {2, 3, 4}, &square},
        {"infinite", {-1, -inf, -1}, {1, 1, inf}, {0, 0, 0}, &turned},
    };
    HOBJECT h = Mesh(qvtest::kMeshFile, {0, 0, 0});
    auto* mesh = static_cast<EMesh*>(h->Object);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh->vMin = c.boxMin, mesh->vMax = c.boxMax;
        EEngine::SetObjectPositionRotation(h, &c.at, c.rotation, false);
        D3DXVECTOR3 least = mesh->vCorners[0], most = least;
        for (const D3DXVECTOR3& corner : mesh->vCorners)
            for (int k = 0; k < 3; ++k) least[k] = std::min(least[k], corner[k]), most[k] = std::max(most[k], corner[k]);
        EXPECT_EQ(std::memcmp(&least, &mesh->vWorldMin, sizeof least), 0);
        EXPECT_EQ(std::memcmp(&most, &mesh->vWorldMax, sizeof most), 0);
    }
}

namespace {

// The window a gather's box tests leave, test by test as its definition reads: a box that
// met bounds the query's max corner from below by its min and the query's min corner from
// above by its max; one apart bounds, on the first axis that parts them, the query's max
// from above by its min or else the query's min from below by its max; a box apart on no
// axis (a NaN) leaves no window.
struct WindowOfTests {
    static constexpr float inf = std::numeric_limits<float>::infinity();
    D3DXVECTOR3 lo, hi; // the query
    D3DXVECTOR3 maxLo{-inf, -inf, -inf}, maxHi{inf, inf, inf}, minLo{-inf, -inf, -inf}, minHi{inf, inf, inf};
    bool refused = false;
    bool Test(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
        if (BoxesMeet(boxMin, boxMax, lo, hi)) {
            for (int k = 0; k < 3; ++k) {
                maxLo[k] = std::max(maxLo[k], boxMin[k]);
                minHi[k] = std::min(minHi[k], boxMax[k]);
            }
            return true;
        }
        for (int k = 0; k < 3; ++k) {
            if (boxMin[k] > hi[k]) return maxHi[k] = std::min(maxHi[k], boxMin[k]), false;
            if (lo[k] > boxMax[k]) return minLo[k] = std::max(minLo[k], boxMax[k]), false;
        }
        refused = true;
        return false;
    }
    // The boxes a rigid-body gather tests on a mesh of faces: its box, then each face box,
    // then the faces of each face box that met.
    void TestMesh(const strCollisionObject& record) {
        if (!Test(record.vWorldMin, record.vWorldMax)) return;
        Test(record.vWorldMin, record.vWorldMax);
        for (DWORD b = 0; b < record.dwNumBoxes; ++b) {
            const strCollisionBox& box = record.pBoxes[b];
            if (!Test(box.vWorldMin, box.vWorldMax)) continue;
            for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f)
                Test(record.CM_vFacesAABB_Min[f], record.CM_vFacesAABB_Max[f]);
        }
    }
};

bool SameBits(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Query boxes scattered over two octahedra and a grid of three face boxes, some touching a
// face box at a boundary, one with a NaN corner: the window of a rigid-body gather is, bit
// for bit, the one its box tests leave taken one at a time.
TEST_F(CollisionMgrTest, TheGatherWindowIsTheOneItsBoxTestsLeave) {
    tree.Write("meshes/grid.x", GridMeshX({{250, "bialy.tga"}}));
    const HOBJECT meshes[] = {Mesh(qvtest::kMeshFile, {0, 0, 0}), Mesh(qvtest::kMeshFile, {50, 30, -25}),
                              Mesh("meshes\\grid.x", {-60, -10, -40}, COLLIDES | HERO_REAL_FACES)};
    std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> queries = {
        {{40, -10, -10}, {60, 10, 10}},  // on the first octahedron's box face x = 40
        {{-30, -10, 0}, {-20, -10, 20}}, // flat, on the grid's plane
        {{-5, -5, -5}, {5, 5, 5}},       // inside an octahedron, apart from every face
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed](float from, float span) {
        seed = seed * 1664525u + 1013904223u;
        return from + span * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        const D3DXVECTOR3 lo(next(-120, 220), next(-60, 110), next(-90, 160));
        queries.push_back({lo, lo + D3DXVECTOR3(next(0, 50), next(0, 50), next(0, 50))});
    }
    queries.push_back({{-5, -5, -5}, {60, 5, 5}}); // its minimum x then made NaN
    int met = 0, refused = 0;
    for (const auto& [lo, hi] : queries) {
        SCOPED_TRACE(testing::Message() << "query from " << lo.x << ", " << lo.y << ", " << lo.z);
        strFinder* finder = CollisionMgr.AddBoxFinder(&lo, &hi);
        ASSERT_NE(finder, nullptr);
        if (&lo == &queries.back().first) finder->vBoxMin.x = std::numeric_limits<float>::quiet_NaN();
        finder->bNoteWindow = 1;
        const size_t gathered = Gather(finder, COLLIDE_RIGID_BODY).size();
        WindowOfTests expected{finder->vBoxMin, finder->vBoxMax};
        for (DWORD n = 0; n < CollisionMgr.GetNumTouching(finder); ++n)
            expected.TestMesh(*CollisionMgr.GetRecord(CollisionMgr.GetTouchingObject(finder, n)));
        met += gathered > 0;
        refused += expected.refused;
        EXPECT_EQ(finder->Window.qwStamp != 0, !expected.refused);
        if (!expected.refused) {
            for (const strGatherWindow* window : {&finder->Window, &finder->TestWindow})
                EXPECT_TRUE(
                    SameBits(window->vMaxLo, expected.maxLo) && SameBits(window->vMaxHi, expected.maxHi) &&
                    SameBits(window->vMinLo, expected.minLo) && SameBits(window->vMinHi, expected.minHi));
        }
        CollisionMgr.ReleaseFinder(finder);
    }
    EXPECT_GT(met, 10);
    EXPECT_EQ(refused, 1);
    for (HOBJECT h : meshes) Engine.DeleteObject(h);
}
