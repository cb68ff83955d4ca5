// The demo world's digit plates as their puzzles' cameras see them: the side of a plate
// that faces the camera shows its picture upright and unmirrored, its texture's u
// running along the camera's right and its v along the camera's up.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/WorldFixture.h"
#include "minigames/MiniGameMgr.h"
#include "platform/d3dx9/d3dx9mesh.h"

using namespace qvtest;

namespace {

// One triangle's corners with their texture coordinates, and the way its side faces.
struct PlateTriangle {
    D3DXVECTOR3 p[3];
    float u[3], v[3];
    D3DXVECTOR3 normal;
};

// The directions along which u and v grow on a triangle.
void TextureAxes(const PlateTriangle& t, D3DXVECTOR3* alongU, D3DXVECTOR3* alongV) {
    const D3DXVECTOR3 e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
    const float du1 = t.u[1] - t.u[0], dv1 = t.v[1] - t.v[0], du2 = t.u[2] - t.u[0], dv2 = t.v[2] - t.v[0];
    const D3DXVECTOR3 u = e1 * dv2 - e2 * dv1, v = e2 * du1 - e1 * du2;
    const float det = du1 * dv2 - du2 * dv1;
    D3DXVec3Normalize(alongU, &u);
    D3DXVec3Normalize(alongV, &v);
    if (det < 0.0f) *alongU = -*alongU, *alongV = -*alongV;
}

// The triangles of a mesh file of position, normal and one set of texture coordinates.
std::vector<PlateTriangle> PlateTriangles(const char* file) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 0;
    std::vector<PlateTriangle> out;
    if (FAILED(D3DXLoadMeshFromX(file, D3DXMESH_MANAGED, nullptr, nullptr, &materials, nullptr, &numMaterials,
                                 &mesh)))
        return out;
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u) << file << ": position, normal, texture coordinates";
    EXPECT_EQ(mesh->GetOptions() & D3DXMESH_32BIT, 0u) << file;
    const std::uint8_t* vertices = nullptr;
    const WORD* indices = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<std::uint8_t**>(&vertices)));
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<WORD**>(&indices)));
    const DWORD stride = mesh->GetNumBytesPerVertex();
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        PlateTriangle t{};
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* vertex = vertices + indices[f * 3 + DWORD(k)] * stride;
            std::memcpy(&t.p[k], vertex, sizeof t.p[k]);
            std::memcpy(&t.u[k], vertex + 24, sizeof(float));
            std::memcpy(&t.v[k], vertex + 28, sizeof(float));
        }
        std::memcpy(&t.normal, vertices + indices[f * 3] * stride + 12, sizeof t.normal);
        out.push_back(t);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    mesh->Release();
    materials->Release();
    return out;
}

class PuzzlePlateTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        Engine.fFrameTime = 0.05f;
        MiniGame.OnEnterWorld();
    }
    void TearDown() override {
        MiniGame.OnExitWorld();
        DemoWorldTest::TearDown();
    }
};

TEST_F(PuzzlePlateTest, TheSideFacingThePuzzlesCameraReadsUpright) {
    const struct {
        const char* owner;
        const char* plate;
    } cases[] = {
        {"keypad1", "prefabs\\mansion\\c4_game\\przy_01.x"},            // seen on its -z side
        {"laptop1", "prefabs\\mini_lap\\l1.x"},                         // on its +z side
        {"panel1", "prefabs\\metro\\train\\mini_game_hamulec\\r_1.x"}, // from above, a quarter turned
    };
    for (const auto& c : cases) {
        HOBJECT owner = Named(c.owner);
        ASSERT_NE(owner, nullptr) << c.owner;
        MiniGame.Create(owner);
        MiniGame.Activate(owner);
        for (int i = 0; i < 30; ++i) {
            Engine.fLevelTime += Engine.fFrameTime;
            MiniGame.Update();
        }
        ERotation view;
        Camera.GetTransform(&view);
        const std::vector<PlateTriangle> triangles = PlateTriangles(c.plate);
        ASSERT_FALSE(triangles.empty()) << c.plate;
        // The parts stand in their owner's orientation; the demo owners are not turned.
        const PlateTriangle* facing = nullptr;
        float best = 0.0f;
        for (const PlateTriangle& t : triangles) {
            const float towards = -D3DXVec3Dot(&t.normal, &view.vForward);
            if (towards > best) best = towards, facing = &t;
        }
        ASSERT_NE(facing, nullptr);
        D3DXVECTOR3 alongU, alongV;
        TextureAxes(*facing, &alongU, &alongV);
        EXPECT_GT(D3DXVec3Dot(&alongU, &view.vRight), 0.9f) << c.owner << ": the picture's right is the view's";
        EXPECT_GT(D3DXVec3Dot(&alongV, &view.vUp), 0.9f) << c.owner << ": the picture's up is the view's";
        MiniGame.OnExitWorld();
        MiniGame.OnEnterWorld();
    }
}

} // namespace
