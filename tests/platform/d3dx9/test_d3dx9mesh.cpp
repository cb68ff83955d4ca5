// The .x reader and the CPU mesh toolkit on small fixtures and on the third-party .x
// files Debian's assimp-testmodels installs.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/D3DMain.h"

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile.h"
#include "support/MathExpect.h"
#include "support/TempTree.h"

namespace {

// Small inputs kept with the tests. Two ways lead to them: ReadHost takes these host paths as they
// are, while the cache test copies the folder into a TempTree and loads by a game-style path.
const std::filesystem::path kMeshFixtures = std::filesystem::path(QV_FIXTURES_DIR) / "meshes";
const std::filesystem::path kThirdPartyModels = "/usr/share/assimp/models";

// Messages the toolkit has reported through the hook, oldest first. SetUp clears the list for each
// test, and a test that loads several files clears it again before each load, so that a count of
// one refers to that load alone.
std::vector<std::string> g_Lines;
void CollectLine(const char* line) {
    g_Lines.emplace_back(line);
}

// Reads the whole file in binary mode, since the binary and compressed encodings must arrive byte
// for byte. A file that can't be opened yields an empty string, which the loader then refuses as a
// bad header.
std::string ReadHost(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loaded mesh with its materials, released at the end of the test.
struct Loaded {
    // The destructor releases whatever is set here. Test locals are destroyed before TearDown
    // runs, so a mesh held by a Loaded is already gone when the live objects are counted.
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 0;
    // Starts as a failure, so an object that was never loaded can't pass a check for D3D_OK.
    HRESULT hr = E_FAIL;
    ~Loaded() {
        if (mesh) mesh->Release();
        if (materials) materials->Release();
    }
    // The buffer holds an array of D3DXMATERIAL. Nothing is checked here: the load must have
    // succeeded and i must be below numMaterials.
    const D3DXMATERIAL& Material(DWORD i) const {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    // Reads three floats at a byte offset inside one vertex. With a 56-byte stride, vertex 2 at
    // offset 24 starts at byte 2 * 56 + 24 = 136. The caller must know the layout, because the
    // offset is not checked against the declaration.
    D3DXVECTOR3 Vec3(DWORD vertex, int offset) const {
        std::uint8_t* data = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data));
        D3DXVECTOR3 v;
        std::memcpy(&v, data + vertex * mesh->GetNumBytesPerVertex() + offset, sizeof v);
        return v;
    }
};

// Pass a fresh Loaded: its pointers are handed over as outputs, so a mesh it already held would be
// overwritten without a Release. The name matters only for messages, where it becomes the prefix,
// as in "fixture.x: bad header".
void LoadBytes(const std::string& bytes, Loaded& out, const char* name = "fixture.x") {
    out.hr = D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), name, D3DXMESH_MANAGED, nullptr,
                                       &out.materials, &out.numMaterials, &out.mesh);
}

class MeshToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Lines.clear();
        qvplat::SetMeshMessageHook(CollectLine);
    }
    // Runs after the test body has returned and its locals are destroyed. Objects that a test
    // holds through plain pointers, such as a clone or a remap buffer, must be released by hand or
    // these counts fail.
    void TearDown() override {
        qvplat::SetMeshMessageHook(nullptr);
        EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Mesh), 0);
        EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Buffer), 0);
    }
};

} // namespace

TEST_F(MeshToolkitTest, MaterialsFramesAndFacesKeepTheFilesMeaning) {
    Loaded quads;
    LoadBytes(ReadHost(kMeshFixtures / "three_materials.x"), quads);
    // An assertion that ends the test, because the lines below dereference the mesh and its
    // materials.
    ASSERT_EQ(quads.hr, D3D_OK);
    EXPECT_EQ(quads.numMaterials, 3u) << "the faceless material is kept";
    EXPECT_STREQ(quads.Material(0).pTextureFilename, "red.tga") << "a reference to a top-level material";
    EXPECT_EQ(quads.Material(0).MatD3D.Power, 8.0f);
    EXPECT_EQ(quads.Material(1).pTextureFilename, nullptr);
    EXPECT_STREQ(quads.Material(2).pTextureFilename, "blue.tga");
    EXPECT_EQ(quads.mesh->GetNumFaces(), 4u) << "two quads fanned into triangles";
    EXPECT_EQ(quads.mesh->GetNumVertices(), 8u);
    // The frame's translation (5, 6, 7) lands on the positions; the vertex order is the file's.
    const D3DXVECTOR3 first = quads.Vec3(0, 0), seventh = quads.Vec3(6, 0);
    // Taking the translation off again gives the file's own coordinates: (0, 0, 0) for vertex 0
    // and (8 - 5, 7 - 6, 7 - 7) = (3, 1, 0) for vertex 6.
    EXPECT_EQ(first, D3DXVECTOR3(5, 6, 7));
    EXPECT_EQ(seventh, D3DXVECTOR3(8, 7, 7));
    DWORD* attributes = nullptr;
    quads.mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    // One attribute per triangle, not per quad: both triangles of a quad inherit its material.
    // Material 1 has no faces, so its number doesn't appear, yet the numbers after it are not
    // shifted down.
    EXPECT_EQ(std::vector<DWORD>(attributes, attributes + 4), (std::vector<DWORD>{0, 0, 2, 2}));

    quads.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr);
    DWORD count = 0;
    // With a null table the call only reports the number of ranges. The assertion on that number
    // also keeps the second call within the two-element array.
    quads.mesh->GetAttributeTable(nullptr, &count);
    ASSERT_EQ(count, 2u) << "one range per material that has faces";
    D3DXATTRIBUTERANGE table[2];
    quads.mesh->GetAttributeTable(table, &count);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceCount, 2u);
    // The second range keeps material number 2 although it sits at table index 1, so AttribId, not
    // the position in the table, selects the material. Its faces start after the two of material
    // 0, and it covers vertices 4 to 7.
    EXPECT_EQ(table[1].AttribId, 2u);
    EXPECT_EQ(table[1].FaceStart, 2u);
    EXPECT_EQ(table[1].VertexStart, 4u);
    EXPECT_EQ(table[1].VertexCount, 4u);
}

TEST_F(MeshToolkitTest, CloneAdjacencyWeldValidateAndTangents) {
    Loaded quad;
    LoadBytes(ReadHost(kMeshFixtures / "quad_u_along_x.x"), quad);
    ASSERT_EQ(quad.hr, D3D_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(quad.mesh->CloneMesh(D3DXMESH_MANAGED, g_MeshVertexElements, nullptr, &clone), D3D_OK);
    // The vectors read below at offsets 12, 24 and 36, together with the position at 0, take 48 of
    // these 56 bytes. A change to the declaration must be matched in the offsets passed to Vec3.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 56u);
    // Three entries per face. Entry 3 * face + e is the neighbour across the edge from corner e to
    // the next corner, and 0xFFFFFFFF marks an edge without one.
    DWORD adjacency[6];
    clone->GenerateAdjacency(0.0f, adjacency);
    EXPECT_EQ(adjacency[2], 1u) << "edge 2-0 of face 0 is shared with face 1";
    EXPECT_EQ(adjacency[0], 0xFFFFFFFFu);
    EXPECT_EQ(D3DXValidMesh(clone, adjacency, nullptr), D3D_OK);
    // The results go into the clone itself, so the vertex count must not change. The two
    // thresholds of -1.01 lie below any possible cosine, which keeps edges from splitting
    // vertices. D3DX_DEFAULT as the normal's usage means no normal is written.
    ASSERT_EQ(D3DXComputeTangentFrameEx(clone, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
                                        D3DDECLUSAGE_BINORMAL, 0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE,
                                        nullptr, -1.01f, -0.01f, -1.01f, nullptr, nullptr),
              D3D_OK);
    for (DWORD v = 0; v < 4; ++v) {
        // Borrows the clone just to use Vec3. The pointer has to be cleared before the end of each
        // pass, or the destructor would release the clone four times on top of the Release at the
        // end of the test.
        Loaded view;
        view.mesh = clone;
        SCOPED_TRACE(v);
        qvtest::ExpectVec(view.Vec3(v, 12), D3DXVECTOR3(0, 1, 0));
        qvtest::ExpectVec(view.Vec3(v, 24), D3DXVECTOR3(1, 0, 0)); // u runs along +x
        qvtest::ExpectVec(view.Vec3(v, 36), D3DXVECTOR3(0, 0, -1)); // v runs along -z
        view.mesh = nullptr;
    }
    // A face repeating a vertex is not a valid mesh.
    WORD* indices = nullptr;
    clone->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    // Makes the first two corners of face 0 the same vertex. The adjacency is left out of the next
    // call, so the indices alone must cause the refusal.
    indices[1] = indices[0];
    EXPECT_EQ(D3DXValidMesh(clone, nullptr, nullptr), D3DXERR_INVALIDMESH);
    clone->Release();
}

TEST_F(MeshToolkitTest, WeldingMergesOnlyIdenticalVertices) {
    // Two triangles sharing an edge through duplicated, identical vertices, plus one
    // vertex that differs only in its texture coordinate.
    const std::string text = "xof 0303txt 0032\nMesh M { 6; 0;0;0;, 0;1;0;, 1;0;0;, 0;1;0;, 1;1;0;, 1;0;0;;"
                             " 2; 3;0,1,2;, 3;3,4,5;; MeshTextureCoords { 6; 0;0;, 0;1;, 1;0;, 0;1;, 1;1;, 1;0.5;; } }";
    Loaded m;
    LoadBytes(text, m);
    ASSERT_EQ(m.hr, D3D_OK);
    // All tolerances are zero, so vertices merge only when their components are equal. Vertex 3
    // matches vertex 1 in position and texture coordinate and is merged. Vertex 5 shares the
    // position of vertex 2 but has v = 0.5 instead of 0, so it stays, and 6 - 1 = 5 remain.
    D3DXWELDEPSILONS epsilons{};
    D3DXWeldVertices(m.mesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, nullptr, nullptr, nullptr, nullptr);
    // Welding redirects indices without renumbering the surviving vertices, as the indices checked
    // in the next test show. The count is therefore read only after this step.
    m.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(m.mesh->GetNumVertices(), 5u);
}

// Adjacency and welding pinned on six faces: a shared edge, an edge shared through a
// split vertex (same place, other texture coordinate) and a duplicated one, a directed
// edge used by two faces (the first face wins), and a vertex 0.001 away from another
// that only a coarse epsilon joins.
TEST_F(MeshToolkitTest, AdjacencyAndWeldingOnSharedAndSplitVertices) {
    const std::string text = "xof 0303txt 0032\nMesh M { 11;"
                             " 0;0;0;, 0;1;0;, 1;0;0;, 1;1;0;, 1;1;0;, 1;0;0;, 2;0;0;, 0.001;1;0;, 0;-1;0;, 9;9;9;,"
                             " -1;0.5;0;; 6; 3;0,1,2;, 3;2,1,3;, 3;5,4,6;, 3;0,2,8;, 3;7,0,10;, 3;3,2,1;;"
                             " MeshTextureCoords { 11; 0;0;, 0;1;, 1;0;, 1;1;, 1;1;, 0.5;0;, 2;0;, 0;1;, 0;-1;,"
                             " 9;9;, -1;0.5;; } }";
    Loaded m;
    LoadBytes(text, m);
    ASSERT_EQ(m.hr, D3D_OK);
    constexpr DWORD kNone = 0xFFFFFFFF;
    // Each row of three belongs to one face. Face 0's edge 1-2 could pair with face 1 or face 5,
    // which both run 2-1, and gets face 1. Face 5 still names faces 2 and 0, so adjacency need not
    // be mutual. At 0.01, vertex 7 counts as vertex 1, which joins face 0's first edge to face 4's
    // first edge: entry 0 becomes 4 and entry 12 becomes 0.
    const struct {
        float epsilon;
        std::vector<DWORD> adjacency;
    } cases[] = {
        {0.0f, {kNone, 1, 3, 0, kNone, 2, 1, kNone, kNone, 0, kNone, kNone, kNone, kNone, kNone, 2, 0, kNone}},
        {0.01f, {4, 1, 3, 0, kNone, 2, 1, kNone, kNone, 0, kNone, kNone, 0, kNone, kNone, 2, 0, kNone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epsilon);
        std::vector<DWORD> adjacency(18);
        ASSERT_EQ(m.mesh->GenerateAdjacency(c.epsilon, adjacency.data()), D3D_OK);
        EXPECT_EQ(adjacency, c.adjacency);
    }
    D3DXWELDEPSILONS epsilons{};
    std::vector<DWORD> welded(18);
    ID3DXBuffer* remap = nullptr;
    ASSERT_EQ(D3DXWeldVertices(m.mesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, nullptr, welded.data(),
                               nullptr, &remap),
              D3D_OK);
    // One entry per original vertex, naming the vertex that now stands for it. Vertex 4 maps to 3.
    // Vertex 5 keeps its own number because its texture coordinate differs from vertex 2's, and
    // vertex 7 because the tolerance here is zero.
    const auto* target = static_cast<const DWORD*>(remap->GetBufferPointer());
    EXPECT_EQ(std::vector<DWORD>(target, target + 11), (std::vector<DWORD>{0, 1, 2, 3, 3, 5, 6, 7, 8, 9, 10}))
        << "only the identical copy of vertex 3 is merged";
    remap->Release();
    EXPECT_EQ(welded, cases[0].adjacency) << "welding moves no place";
    WORD* indices = nullptr;
    m.mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    // Face 2 was 5, 4, 6 in the file. Only its middle corner is redirected to vertex 3, while 5
    // and 6 keep their numbers.
    EXPECT_EQ(std::vector<WORD>(indices + 6, indices + 9), (std::vector<WORD>{5, 3, 6}));
}

// The same cube in the three encodings of the format gives the same mesh.
TEST_F(MeshToolkitTest, TextBinaryAndCompressedFilesLoadAlike) {
    const auto x = kThirdPartyModels / "X";
    if (!std::filesystem::exists(x / "test_cube_text.x")) GTEST_SKIP() << "assimp-testmodels is not installed";
    Loaded text, binary, compressed;
    LoadBytes(ReadHost(x / "test_cube_text.x"), text);
    LoadBytes(ReadHost(x / "test_cube_binary.x"), binary);
    LoadBytes(ReadHost(x / "test_cube_compressed.x"), compressed);
    ASSERT_EQ(text.hr, D3D_OK);
    for (const Loaded* other : {&binary, &compressed}) {
        ASSERT_EQ(other->hr, D3D_OK);
        ASSERT_EQ(other->mesh->GetNumVertices(), text.mesh->GetNumVertices());
        ASSERT_EQ(other->mesh->GetNumFaces(), text.mesh->GetNumFaces());
        EXPECT_EQ(other->numMaterials, text.numMaterials);
        // Vertices are compared by index, so the three encodings must also agree on vertex order.
        // The small tolerance allows for decimal text and stored floats rounding differently.
        for (DWORD v = 0; v < text.mesh->GetNumVertices(); ++v) {
            const D3DXVECTOR3 a = text.Vec3(v, 0), b = other->Vec3(v, 0);
            EXPECT_NEAR(a.x, b.x, 1e-4f);
            EXPECT_NEAR(a.y, b.y, 1e-4f);
            EXPECT_NEAR(a.z, b.z, 1e-4f);
        }
    }
}

TEST_F(MeshToolkitTest, MalformedFilesAreRefusedWithOneLine) {
    const std::string header = "xof 0303txt 0032\n";
    const std::string good = ReadHost(kMeshFixtures / "quad_u_along_x.x");
    struct Case {
        // Also passed as the file name, so it comes back as the prefix of the expected message.
        const char* name;
        // Holds raw bytes that may include zeros. Such literals need an explicit length, because a
        // plain C string would stop at the first zero.
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "bad header"},
        {"header only", header, "no faces"},
        {"truncated", good.substr(0, good.size() / 2), "unexpected end of file"},
        {"unknown format", "xof 0303abc 0032\n", "unknown format"},
        {"vertex count beyond the data", header + "Mesh M { 99; 0;0;0;; 1; 3;0,0,0;; }", "count larger than the data"},
        {"index out of range", header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }", "index out of range"},
        {"two-corner face", header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }",
         "face with fewer than three corners"},
        {"material index out of range",
         header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; } }",
         "index out of range"},
        {"unknown material reference",
         header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Nowhere } } }",
         "reference to an unknown object"},
        {"unterminated string", header + "Mesh M { \"abc", "unterminated string"},
        {"negative vertex data word",
         header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; DeclData { 1; 1;0;5;0;; 6; 0,0,0,0,0,-1;; } }",
         "vertex data word out of range"},
        {"vertex data word above 32 bits",
         header + "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; DeclData { 1; 1;0;5;0;; 6; 0,0,0,0,0,1e20;; } }",
         "vertex data word out of range"},
        {"binary list longer than the file", std::string("xof 0303bin 0032") + std::string("\x06\x00\xff\xff\xff\x0f", 6),
         "list longer than the file"},
        {"compressed block without its mark", std::string("xof 0303bzip0032") + std::string("\x40\0\0\0\x10\0\x10\0XX", 10),
         "bad compressed block"},
        {"nesting too deep", header + [] {
             std::string deep;
             // None of the 300 frames is closed, so the input is also incomplete. The expected
             // message shows that the depth limit must trigger before the end of the data is
             // reached.
             for (int i = 0; i < 300; ++i) deep += "Frame F {";
             return deep;
         }(), "objects nested too deeply"},
    };
    for (const Case& c : cases) {
        g_Lines.clear();
        Loaded m;
        LoadBytes(c.bytes, m, c.name);
        EXPECT_EQ(m.hr, D3DXERR_INVALIDDATA) << c.name;
        EXPECT_EQ(m.mesh, nullptr) << c.name;
        // Ends the test if the count is wrong, since the next check reads the first line.
        ASSERT_EQ(g_Lines.size(), 1u) << c.name;
        EXPECT_EQ(g_Lines[0], std::string(c.name) + ": " + c.why);
    }
}

TEST_F(MeshToolkitTest, MoreThan65535VerticesAreRefused) {
    // The file is well formed and its one face uses only vertices 0 to 2, so the vertex count
    // alone causes the refusal. It is one more than 65535, and the load does not ask for 32-bit
    // indices. The code differs from the D3DXERR_INVALIDDATA given for malformed files.
    std::string text = "xof 0303txt 0032\nMesh Big { 65536;";
    for (int i = 0; i < 65536; ++i) text += "0;0;0;,";
    text += "; 1; 3;0,1,2;; }";
    Loaded m;
    LoadBytes(text, m);
    EXPECT_EQ(m.hr, D3DERR_INVALIDCALL);
    EXPECT_EQ(m.mesh, nullptr);
}

TEST_F(MeshToolkitTest, TheCacheRoundTripsAndRefusesEveryPrefix) {
    qvtest::TempTree tree;
    tree.CopyFrom(kMeshFixtures, "meshes");
    Loaded source;
    ID3DXBuffer* adjacency = nullptr;
    // The backslash and the capitals differ on purpose from the copied meshes/three_materials.x:
    // the lookup must still find the file.
    source.hr = D3DXLoadMeshFromX("Meshes\\Three_Materials.x", D3DXMESH_MANAGED, nullptr, &adjacency,
                                  &source.materials, nullptr, &source.numMaterials, &source.mesh);
    ASSERT_EQ(source.hr, D3D_OK);
    adjacency->Release();
    ID3DXMesh* prepared = nullptr;
    ASSERT_EQ(source.mesh->CloneMesh(D3DXMESH_MANAGED, g_MeshVertexElements, nullptr, &prepared), D3D_OK);
    prepared->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    const auto* materials = static_cast<const D3DXMATERIAL*>(source.materials->GetBufferPointer());
    ASSERT_TRUE(qvplat::SaveMeshCache("cache.x", prepared, materials, source.numMaterials));
    // No temporary file may be left beside the cache after a successful save.
    EXPECT_FALSE(tree.Exists("cache.x.tmp"));

    Loaded again;
    ASSERT_EQ(qvplat::LoadMeshCache("cache.x", g_MeshVertexElements, nullptr, &again.materials, &again.numMaterials,
                                    &again.mesh),
              D3D_OK);
    ASSERT_TRUE(qvplat::SaveMeshCache("again.x", again.mesh,
                                      static_cast<const D3DXMATERIAL*>(again.materials->GetBufferPointer()),
                                      again.numMaterials));
    const std::string bytes = tree.Read("cache.x");
    // Comparing the bytes covers everything the format stores, including fields that no accessor
    // here reads.
    EXPECT_EQ(tree.Read("again.x"), bytes) << "load, save and load again is identical";
    EXPECT_STREQ(again.Material(2).pTextureFilename, "blue.tga");
    prepared->Release();

    // Tries each length from 0 to one byte short of the full file, so even a missing last byte
    // must be noticed.
    for (size_t length = 0; length < bytes.size(); ++length) {
        tree.Write("cut.x", bytes.substr(0, length));
        Loaded cut;
        EXPECT_EQ(qvplat::LoadMeshCache("cut.x", g_MeshVertexElements, nullptr, &cut.materials, &cut.numMaterials, &cut.mesh),
                  D3DXERR_INVALIDDATA)
            << length;
    }
    for (size_t at : {size_t(4), size_t(8)}) { // the version, the stride
        std::string changed = bytes;
        // Flips a single bit and leaves the length unchanged, so the size can't give the damage
        // away.
        changed[at] ^= 0x40;
        tree.Write("changed.x", changed);
        Loaded bad;
        EXPECT_EQ(qvplat::LoadMeshCache("changed.x", g_MeshVertexElements, nullptr, &bad.materials, &bad.numMaterials,
                                        &bad.mesh),
                  D3DXERR_INVALIDDATA)
            << at;
    }
}

// Every .x file of the third-party collection loads or is refused with its line.
TEST_F(MeshToolkitTest, ThirdPartyFilesLoadOrAreRefused) {
    if (!std::filesystem::exists(kThirdPartyModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
    int files = 0, loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kThirdPartyModels)) {
        std::string ext = entry.path().extension().string();
        // Folds the case so that files ending in .X are counted too. The cast is needed because
        // tolower is undefined for negative char values.
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".x") continue;
        ++files;
        g_Lines.clear();
        Loaded m;
        LoadBytes(ReadHost(entry.path()), m, entry.path().filename().c_str());
        if (SUCCEEDED(m.hr)) {
            ++loaded;
            EXPECT_GT(m.mesh->GetNumFaces(), 0u);
        } else {
            EXPECT_EQ(g_Lines.size(), 1u) << entry.path();
        }
    }
    // Keeps the test from passing on a nearly empty folder, where the loop would have checked
    // almost nothing.
    EXPECT_GE(files, 10);
    EXPECT_EQ(loaded, files - 1) << "all but invalid/empty.x";
}
