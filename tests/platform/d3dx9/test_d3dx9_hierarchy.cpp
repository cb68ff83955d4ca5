// Frame hierarchies from .x text, skin information and the palette-skinning conversion.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9hierarchy.h"
#include "support/TempTree.h"

namespace {

// Keeps what the loader hands over and counts live frames and containers.
class CountingAllocator : public ID3DXAllocateHierarchy {
public:
    // The name is duplicated, so the frame does not depend on the loader's string; a null name
    // stays null. The matrix starts as identity and the links as null, for the loader to fill in.
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** out) override {
        auto* frame = new D3DXFRAME{};
        frame->Name = name ? strdup(name) : nullptr;
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        ++frames;
        *out = frame;
        return D3D_OK;
    }
    // Refuses before anything is allocated or counted when `failContainers` is set. Otherwise the
    // container takes its own references to the mesh and the skin, which DestroyMeshContainer
    // gives back.
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE*, DWORD numMaterials, const DWORD*, ID3DXSkinInfo* skin,
                                D3DXMESHCONTAINER** out) override {
        if (failContainers) return E_FAIL;
        auto* container = new D3DXMESHCONTAINER{};
        container->Name = name ? strdup(name) : nullptr;
        container->MeshData = *data;
        data->pMesh->AddRef();
        container->NumMaterials = numMaterials;
        // Only the first material's name is kept, and a later container with a texture replaces
        // it.
        if (numMaterials && materials && materials[0].pTextureFilename) texture = materials[0].pTextureFilename;
        container->pSkinInfo = skin;
        // Null for a mesh without skin weights, such as Boot.
        if (skin) skin->AddRef();
        ++containers;
        *out = container;
        return D3D_OK;
    }
    // Frees this one frame and does not follow its children or siblings; D3DXFrameDestroy does the
    // walking. `free` matches strdup and `delete` matches new.
    HRESULT DestroyFrame(D3DXFRAME* frame) override {
        free(frame->Name);
        delete frame;
        --frames;
        return D3D_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override {
        free(container->Name);
        container->MeshData.pMesh->Release();
        if (container->pSkinInfo) container->pSkinInfo->Release();
        delete container;
        --containers;
        return D3D_OK;
    }
    // Both are back at 0 once each create has met its destroy, which is how the tests find leaks.
    int frames = 0, containers = 0;
    bool failContainers = false;
    std::string texture;
};

// A root with a skinned quad over two bones and a child chain; the leg carries a mesh without skin.
std::string SkinnedFile(const char* secondBoneIndex = "3") {
    // The argument replaces the second vertex index of the Leg weights. Body has four vertices, so
    // 3 is the last valid index. Vertex 1 is shared by both bones at 0.5 each. The offset matrices
    // undo the bones' places in the hierarchy: Arm stands at (10, 50), so its offset is (-10,
    // -50), and Leg at 50 - 20 = 30, so its offset is -30.
    return std::string(R"(xof 0303txt 0032
Frame Scene_Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Bip01 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,50,0,1;; }
  Frame Arm { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; } }
  Frame Leg {
   FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-20,0,1;; }
   Mesh Boot { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
  }
 }
 Mesh Body {
  4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
  2; 3;0,1,2;, 3;0,2,3;;
  MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "C:\\art\\guard_body.tga"; } } }
  XSkinMeshHeader { 2; 4; 2; }
  SkinWeights { "Arm"; 2; 0, 1; 1.0, 0.5; 1,0,0,0, 0,1,0,0, 0,0,1,0, -10,-50,0,1;; }
  SkinWeights { "Leg"; 2; 1, )") +
           secondBoneIndex + R"(; 0.5, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-30,0,1;; }
 }
}
)";
}

// One skinned triangle per bone: face f uses bone f only.
struct PerFaceBones {
    // No vertices are shared: face b owns vertices 3b to 3b + 2, all bound to bone b with weight
    // 1. Indices are 16 bits wide, which limits the number of bones; 80 bones need only 240
    // vertices.
    explicit PerFaceBones(DWORD bones) {
        const D3DVERTEXELEMENT9 decl[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            D3DDECL_END(),
        };
        ID3DXMesh::Create(bones, bones * 3, D3DXMESH_MANAGED, decl, nullptr, &mesh);
        WORD* indices = nullptr;
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
        for (DWORD i = 0; i < bones * 3; ++i) indices[i] = WORD(i);
        // Takes the same vertex count and declaration as the mesh, so that the two fit together in
        // the conversion.
        D3DXCreateSkinInfo(bones * 3, decl, bones, &skin);
        for (DWORD b = 0; b < bones; ++b) {
            const DWORD vertices[] = {b * 3, b * 3 + 1, b * 3 + 2};
            const float weights[] = {1.0f, 1.0f, 1.0f};
            skin->SetBoneInfluence(b, 3, vertices, weights);
        }
    }
    // Owns one reference to each, so pass the struct by reference and do not copy it.
    ~PerFaceBones() {
        mesh->Release();
        skin->Release();
    }
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
};

// Takes over the results of Convert and releases those that were filled in, so a failed conversion
// can also go out of scope.
struct Converted {
    ~Converted() {
        if (mesh) mesh->Release();
        if (table) table->Release();
    }
    // The table is a plain array with `groups` entries. Use it only after a successful Convert;
    // the pointer lasts as long as `table`.
    D3DXBONECOMBINATION* Groups() { return static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer()); }
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD influences = 0, groups = 0;
};

// The four nulls are the adjacency and remap arguments, which these tests do not use.
HRESULT Convert(ID3DXSkinInfo* skin, ID3DXMesh* mesh, DWORD palette, Converted& out) {
    return skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, palette, nullptr, nullptr, nullptr, nullptr,
                                             &out.influences, &out.groups, &out.table, &out.mesh);
}

} // namespace

TEST(D3DXHierarchy, LoadsFramesContainersAndSkins) {
    qvtest::TempTree tree;
    tree.Write("models/guard/guard.x", SkinnedFile());
    CountingAllocator allocator;
    D3DXFRAME* root = nullptr;
    // Set to something other than null, to show that the loader clears it.
    void* controller = &allocator;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromX("models\\guard\\guard.x", D3DXMESH_MANAGED, nullptr, &allocator, nullptr,
                                         &root, &controller),
              D3D_OK);
    EXPECT_EQ(controller, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name, "Scene_Root");
    EXPECT_EQ(root->pFrameSibling, nullptr);
    D3DXFRAME* bip = root->pFrameFirstChild;
    ASSERT_NE(bip, nullptr);
    EXPECT_STREQ(bip->Name, "Bip01");
    // Matrices keep the translation in the last row, so _42 is the y offset: 50 for Bip01.
    EXPECT_FLOAT_EQ(bip->TransformationMatrix._42, 50.0f);
    EXPECT_STREQ(bip->pFrameFirstChild->Name, "Arm");
    EXPECT_STREQ(bip->pFrameFirstChild->pFrameSibling->Name, "Leg");
    EXPECT_EQ(D3DXFrameFind(root, "Leg"), bip->pFrameFirstChild->pFrameSibling);
    EXPECT_EQ(D3DXFrameFind(root, "leg"), nullptr); // frame names are exact
    // Scene_Root, Bip01, Arm and Leg make four frames, and the meshes Body and Boot two
    // containers.
    EXPECT_EQ(allocator.frames, 4);
    EXPECT_EQ(allocator.containers, 2);

    D3DXMESHCONTAINER* body = root->pMeshContainer;
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->Name, "Body");
    EXPECT_NE(allocator.texture.find("guard_body.tga"), std::string::npos);
    ASSERT_NE(body->pSkinInfo, nullptr);
    EXPECT_EQ(body->pSkinInfo->GetNumBones(), 2u);
    EXPECT_STREQ(body->pSkinInfo->GetBoneName(1), "Leg");
    // Bones are numbered in the order of their SkinWeights blocks, so bone 0 is Arm.
    EXPECT_FLOAT_EQ(body->pSkinInfo->GetBoneOffsetMatrix(0)->_42, -50.0f);
    DWORD most = 0;
    body->pSkinInfo->GetMaxVertexInfluences(&most);
    EXPECT_EQ(most, 2u); // vertex 1 has both bones
    D3DXMESHCONTAINER* boot = D3DXFrameFind(root, "Leg")->pMeshContainer;
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->pSkinInfo, nullptr);

    // Everything goes back through the same allocator; `root`, `bip`, `body` and `boot` must not
    // be used after this.
    EXPECT_EQ(D3DXFrameDestroy(root, &allocator), D3D_OK);
    EXPECT_EQ(allocator.frames, 0);
    EXPECT_EQ(allocator.containers, 0);
}

TEST(D3DXHierarchy, AFailedLoadLeavesNothingBehind) {
    struct Case {
        std::string file;
        bool failContainers;
    };
    // The three loads break at different points: in the skin data, inside the allocator, and where
    // the text ends with two frames still open.
    const Case cases[] = {
        {SkinnedFile("9"), false}, // a SkinWeights vertex past the mesh
        {SkinnedFile(), true},     // the allocator refuses a container
        {"xof 0303txt 0032\nFrame A { Frame B {", false},
    };
    for (const Case& c : cases) {
        CountingAllocator allocator;
        allocator.failContainers = c.failContainers;
        // A made-up non-null value that is never followed; a failed load has to overwrite it with
        // null.
        D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(&allocator);
        EXPECT_TRUE(FAILED(D3DXLoadMeshHierarchyFromXInMemory(c.file.data(), DWORD(c.file.size()), "case",
                                                              D3DXMESH_MANAGED, nullptr, &allocator, &root)));
        EXPECT_EQ(root, nullptr);
        // Frames made before the failure must have been handed back to the allocator.
        EXPECT_EQ(allocator.frames, 0);
        EXPECT_EQ(allocator.containers, 0);
    }
}

TEST(D3DXSkin, EightyBonesSplitIntoPalettesOf64) {
    PerFaceBones model(80);
    Converted out;
    ASSERT_EQ(Convert(model.skin, model.mesh, 64, out), D3D_OK);
    // The first palette takes 64 bones and the second the remaining 16.
    ASSERT_EQ(out.groups, 2u);
    EXPECT_EQ(out.influences, 1u);
    D3DXBONECOMBINATION* groups = out.Groups();
    EXPECT_EQ(groups[0].FaceCount, 64u);
    EXPECT_EQ(groups[1].FaceCount, 16u);
    EXPECT_EQ(groups[1].BoneId[0], 64u);
    // Bones 64 to 79 fill slots 0 to 15; UINT_MAX marks slot 16 as unused.
    EXPECT_EQ(groups[1].BoneId[16], UINT_MAX);
    EXPECT_EQ(out.mesh->GetNumFaces(), 80u);
    // Every vertex names its bone's slot in its group's palette.
    const std::uint8_t* vertices = nullptr;
    const WORD* indices = nullptr;
    out.mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices);
    out.mesh->LockIndexBuffer(D3DLOCK_READONLY, (void**)&indices);
    const int blend = out.mesh->FindElement(D3DDECLUSAGE_BLENDWEIGHT, 0);
    ASSERT_GE(blend, 0);
    const DWORD stride = out.mesh->GetNumBytesPerVertex();
    for (DWORD g = 0; g < 2; ++g)
        for (DWORD f = groups[g].FaceStart; f < groups[g].FaceStart + groups[g].FaceCount; ++f) {
            // Reads the first corner of each face; the other two are bound to the same bone.
            const std::uint8_t* v = vertices + indices[f * 3] * stride;
            float weight = 0;
            std::memcpy(&weight, v + blend, 4);
            EXPECT_FLOAT_EQ(weight, 1.0f);
            // The index bytes follow four float weights, hence the 16. Each is a slot in the
            // group's palette, not a bone number: face 64 holds slot 0 of the second group, and
            // BoneId[0] there is 64. The comparison with `f` also relies on the faces keeping
            // their order.
            EXPECT_EQ(groups[g].BoneId[v[blend + 16]], f) << f;
        }
}

TEST(D3DXSkin, WeightsAreTheFourStrongestNormalised) {
    PerFaceBones model(5);
    // Vertex 0 also takes bones 1 to 4 with falling weights.
    for (DWORD b = 1; b < 5; ++b) {
        // The bone's own three vertices are listed again beside vertex 0, so they keep their
        // weight of 1.
        const DWORD vertices[] = {0, b * 3, b * 3 + 1, b * 3 + 2};
        // Vertex 0 gets 1/2, 1/3, 1/4 and 1/5 from bones 1 to 4, on top of 1 from bone 0.
        const float weights[] = {1.0f / float(b + 1), 1.0f, 1.0f, 1.0f};
        model.skin->SetBoneInfluence(b, 4, vertices, weights);
    }
    Converted out;
    ASSERT_EQ(Convert(model.skin, model.mesh, 64, out), D3D_OK);
    // Vertex 0 has five bones, but the result is held at four.
    EXPECT_EQ(out.influences, 4u);
    EXPECT_EQ(out.groups, 1u);
    const std::uint8_t* vertices = nullptr;
    out.mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices);
    float w[4];
    // Reads the weights of the first vertex in the buffer, which must still be vertex 0.
    std::memcpy(w, vertices + out.mesh->FindElement(D3DDECLUSAGE_BLENDWEIGHT, 0), sizeof w);
    const float sum = 1.0f + 1.0f / 2 + 1.0f / 3 + 1.0f / 4; // bone 4 (1/5) is dropped
    // The strongest weight comes first. The sum is about 2.083, so the four become 0.48, 0.24,
    // 0.16 and 0.12, which add up to 1 again without the dropped bone.
    EXPECT_NEAR(w[0], 1.0f / sum, 1e-6f);
    EXPECT_NEAR(w[3], 0.25f / sum, 1e-6f);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f);
}
