// A loaded mesh drawn subset by subset through the device covers the pixels of that
// subset only; GL buffers are made at the first draw.
#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9mesh.h"

namespace {

// Identity transforms: positions are clip space. Material 0 is the left quad, 1 the right.
const char* kTwoSubsetsX = R"(xof 0303txt 0032
Mesh TwoQuads {
 8;
 -0.9;-0.5;0.5;, -0.9;0.5;0.5;, -0.1;0.5;0.5;, -0.1;-0.5;0.5;,
 0.1;-0.5;0.5;, 0.1;0.5;0.5;, 0.9;0.5;0.5;, 0.9;-0.5;0.5;;
 2; 4;0,1,2,3;, 4;4,5,6,7;;
 MeshMaterialList { 2; 2; 0, 1;;
  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
 }
}
)";

class MeshDraw : public qvtest::GlTest {};

} // namespace

TEST_F(MeshDraw, EachSubsetCoversItsOwnPixels) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(kTwoSubsetsX, DWORD(std::strlen(kTwoSubsetsX)), "two.x", D3DXMESH_MANAGED,
                                        device, nullptr, nullptr, &mesh),
              D3D_OK);
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    const int left = kWidth / 4, right = kWidth * 3 / 4, middle = kHeight / 2;
    struct Case {
        DWORD subset;
        std::uint32_t left, right;
    } cases[] = {{0, 0xFFFFFF, 0}, {1, 0, 0xFFFFFF}, {5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subset);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        EXPECT_EQ(mesh->DrawSubset(c.subset), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const auto pixels = ReadBackBuffer();
        EXPECT_EQ(Rgb(pixels, left, middle), c.left);
        EXPECT_EQ(Rgb(pixels, right, middle), c.right);
        EXPECT_EQ(Rgb(pixels, kWidth / 2, middle), 0u) << "the gap between the quads";
    }
    mesh->Release();
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::VertexBuffer), 0);
}
