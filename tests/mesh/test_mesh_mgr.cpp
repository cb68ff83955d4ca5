// The mesh manager and its cache, static mesh objects and mesh sockets, through the
// engine's object table on a temporary data tree.
#include <string>

#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "mesh/Mesh.h"
#include "mesh/MeshMgr.h"
#include "render/Renderer.h"
#include "mesh/MeshSocketsMgr.h"
#include "support/MathExpect.h"

using qvtest::EngineTest;

namespace {

// A box of the given corners with one textured material, or `materials` materials of
// which only the first has faces and a texture.
std::string BoxX(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, int materials = 1) {
    char text[4096];
    // Corners 0 to 3 lie at lo.z and 4 to 7 at hi.z. The six quads become twelve triangles once
    // loaded, and the list's single face index puts them all in material 0.
    std::snprintf(text, sizeof text,
                  "xof 0303txt 0032\nMesh Box { 8;\n %g;%g;%g;, %g;%g;%g;, %g;%g;%g;, %g;%g;%g;,"
                  " %g;%g;%g;, %g;%g;%g;, %g;%g;%g;, %g;%g;%g;;\n"
                  " 6; 4;0,1,2,3;, 4;7,6,5,4;, 4;0,4,5,1;, 4;1,5,6,2;, 4;2,6,7,3;, 4;3,7,4,0;;\n"
                  " MeshTextureCoords { 8; 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;, 0;1;; }\n"
                  " MeshMaterialList { %d; 1; 0;;\n  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"box.tga\"; } }\n",
                  lo.x, lo.y, lo.z, hi.x, lo.y, lo.z, hi.x, hi.y, lo.z, lo.x, hi.y, lo.z, lo.x, lo.y, hi.z, hi.x, lo.y,
                  hi.z, hi.x, hi.y, hi.z, lo.x, hi.y, hi.z, materials);
    std::string out = text;
    for (int i = 1; i < materials; ++i) out += "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n";
    return out + " }\n}\n";
}

class MeshMgrTest : public EngineTest {
protected:
    // MeshSocketsMgr is a global, so the socket files read by one test would otherwise still be
    // there in the next; a zero count makes the manager forget them.
    void TearDown() override {
        MeshSocketsMgr.dwNumFiles = 0;
        EngineTest::TearDown();
    }
    // The cast is unchecked: use it only for objects made as OT_MESH, not for skinned ones.
    static EMesh* MeshOf(HOBJECT h) { return h ? static_cast<EMesh*>(h->Object) : nullptr; }
};

} // namespace

TEST_F(MeshMgrTest, NamesDifferingInCaseShareOneReadAndOneCacheFile) {
    tree.Write("models/box.x", BoxX({-1, -1, -1}, {1, 1, 1}));
    const int first = MeshMgr.AddMesh("Models\\Box.x");
    ASSERT_GE(first, 0);
    EXPECT_TRUE(tree.Exists("!opt/models_box.xvx.x"));
    // If the second AddMesh read the file again it would meet this text, so getting the same index
    // shows that the mesh was found in the table.
    tree.Write("models/box.x", "not a mesh any more");
    EXPECT_EQ(MeshMgr.AddMesh("models\\box.x"), first);
    EXPECT_EQ(MeshMgr.GetMesh(1024), nullptr);
    EXPECT_EQ(MeshMgr.GetMeshByIndex(first + 1), nullptr);
}

TEST_F(MeshMgrTest, PrefabsAreRecentredUnlessNamedNoCenter) {
    // The box's middle is (20, 20, 30) and its size 20 by 40 by 40, so re-centring gives bounds
    // from (-10, -20, -20) to (10, 20, 20).
    const std::string off = BoxX({10, 0, 10}, {30, 40, 50});
    for (const char* file : {"prefabs/a/box.x", "prefabs/a/box_NoCenter.x", "models/box.x"}) tree.Write(file, off);
    struct Case {
        const char* name;
        D3DXVECTOR3 min, max;
    } cases[] = {
        {"prefabs\\a\\box.x", {-10, -20, -20}, {10, 20, 20}},
        {"prefabs\\a\\box_NoCenter.x", {10, 0, 10}, {30, 40, 50}},
        {"models\\box.x", {10, 0, 10}, {30, 40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        strmesh* record = MeshMgr.GetMeshByIndex(MeshMgr.AddMesh(c.name));
        ASSERT_NE(record, nullptr);
        qvtest::ExpectVec(record->vMin, c.min);
        qvtest::ExpectVec(record->vMax, c.max);
        // vCentre is zero even for the two boxes left off-centre, so it must not be taken for the
        // middle of the bounds.
        EXPECT_EQ(record->vCentre, D3DXVECTOR3(0, 0, 0));
    }
    // The cache holds the re-centred positions: a second world reads them back.
    MeshMgr.DeleteUnused();
    // With the record dropped, AddMesh has to load again; bounds that start at (10, 0, 10) here
    // would mean that the shift had been lost on the way through the cache.
    strmesh* cached = MeshMgr.GetMeshByIndex(MeshMgr.AddMesh("prefabs\\a\\box.x"));
    ASSERT_NE(cached, nullptr);
    qvtest::ExpectVec(cached->vMin, {-10, -20, -20});
}

TEST_F(MeshMgrTest, ACacheIsReusedAndABrokenOneIsRebuiltByteForByte) {
    tree.Write("models/box.x", BoxX({-1, -2, -3}, {1, 2, 3}));
    ASSERT_GE(MeshMgr.AddMesh("models\\box.x"), 0);
    const std::string cache = tree.Read("!opt/models_box.xvx.x");
    ASSERT_FALSE(cache.empty());
    // While the mesh is still in the table AddMesh would return it without touching the disk, so
    // it is dropped before each reload.
    MeshMgr.DeleteUnused();
    tree.Write("!opt/models_box.xvx.x", cache.substr(0, cache.size() - 3));
    TakeConsole();
    ASSERT_GE(MeshMgr.AddMesh("models\\box.x"), 0);
    EXPECT_EQ(TakeConsole(), "Reading mesh failed: !opt\\models_box.xvx.x\n");
    EXPECT_EQ(tree.Read("!opt/models_box.xvx.x"), cache);
    // A sound cache is used even when the .x file has gone.
    MeshMgr.DeleteUnused();
    // An empty .x file cannot be parsed, so a load that succeeds in silence can only have used the
    // cache.
    tree.Write("models/box.x", "");
    EXPECT_GE(MeshMgr.AddMesh("models\\box.x"), 0);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(MeshMgrTest, BrokenFilesFailWithTheirLinesAndLeaveTheSlotFree) {
    // The truncated text ends inside the vertex list; the malformed one promises three vertices
    // and gives one. The parser's own line comes first, followed by the loader's and the
    // manager's.
    struct Case {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"empty", "", "meshes\\bad.x: bad header\n"},
        {"truncated", BoxX({0, 0, 0}, {1, 1, 1}).substr(0, 60), "meshes\\bad.x: unexpected end of file\n"},
        {"malformed", "xof 0303txt 0032\nMesh M { 3; 0;0;0;; }", "meshes\\bad.x: count larger than the data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Write("meshes/bad.x", c.text);
        TakeConsole();
        EXPECT_EQ(MeshMgr.AddMesh("meshes\\bad.x"), -1);
        EXPECT_EQ(TakeConsole(), std::string(c.line) + "D3DXLoadMeshFromX meshes\\bad.x failed\n*** Mesh meshes\\bad.x failed!\n");
        EXPECT_NE(tree.Read("!error.txt").find("*** Mesh meshes\\bad.x failed!"), std::string::npos);
        EXPECT_EQ(MeshMgr.AddMesh(qvtest::kMeshFile), 0) << "the failing index is free again";
        MeshMgr.DeleteUnused();
    }
}

TEST_F(MeshMgrTest, InvalidCharactersStopTheGame) {
    for (const char* name : {"meshes\\a b.x", "meshes/box.x", "c:\\box.x"}) {
        // Cleared in every round so that the 1 seen below was set by this name and not by the one
        // before.
        Engine.bQuit = 0;
        EXPECT_EQ(MeshMgr.AddMesh(name), -1) << name;
        EXPECT_EQ(Engine.bQuit, 1) << name;
    }
    Engine.bQuit = 0;
}

TEST_F(MeshMgrTest, TooManyDifferentMeshesAreRefused) {
    // Fill the table with one small mesh under many names (cache files make it quick).
    tree.Write("m.x", BoxX({0, 0, 0}, {1, 1, 1}));
    // The first mesh takes index 0 and leaves a cache whose bytes serve for all the other names;
    // no .x file is written for those.
    ASSERT_GE(MeshMgr.AddMesh("m.x"), 0);
    const std::string cache = tree.Read("!opt/m.xvx.x");
    for (int i = 0; i < EMeshMgr::MAX_MESHES; ++i) tree.Write("!opt/m" + std::to_string(i) + ".xvx.x", cache);
    for (int i = 1; i < EMeshMgr::MAX_MESHES; ++i) ASSERT_EQ(MeshMgr.AddMesh(("m" + std::to_string(i) + ".x").c_str()), i);
    TakeConsole();
    // m0.x has a cache like the others but was skipped by the loop, so a full table is the only
    // reason to refuse it.
    EXPECT_EQ(MeshMgr.AddMesh("m0.x"), -1);
    EXPECT_EQ(TakeConsole(), "Too many different meshes!\n");
}

TEST_F(MeshMgrTest, MeshObjectsCopyMaterialsAndReportEmptySubsets) {
    tree.Write("meshes/many.x", BoxX({-1, -1, -1}, {1, 1, 1}, 300));
    HOBJECT h = Add(OT_MESH, "meshes\\many.x");
    ASSERT_NE(h, nullptr);
    EMesh* mesh = MeshOf(h);
    // The file declares 300 materials: the object keeps 256, and the record remembers the declared
    // number.
    EXPECT_EQ(mesh->dwNumMaterials, 256u);
    EXPECT_EQ(mesh->pRecord->dwDeclaredMaterials, 300u);
    EXPECT_EQ(mesh->m_MeshPolygons[0], 12u) << "subset face counts";
    EXPECT_EQ(mesh->m_pMeshMaterials[0].Ambient.r, mesh->m_pMeshMaterials[0].Diffuse.r);
    const std::string errors = tree.Read("!error.txt");
    EXPECT_NE(errors.find("Mesh meshes\\many.x - empty subset 1!"), std::string::npos);
    EXPECT_NE(errors.find("Mesh meshes\\many.x - empty subset 255!"), std::string::npos);
    EXPECT_EQ(errors.find("empty subset 256!"), std::string::npos);
    EXPECT_NE(Renderer.FindTexture("box.tga"), nullptr) << "the subsets' texture is registered";
}

TEST_F(MeshMgrTest, ScaleGivesTheRadii) {
    HOBJECT h = Add(OT_MESH); // the probe: every corner 40 from the origin
    EMesh* mesh = MeshOf(h);
    // 40 squared is 1600. The radius grows with the largest scale factor, 40 * 2 = 80, and its
    // square with that factor's square, 4 * 1600 = 6400.
    EXPECT_FLOAT_EQ(mesh->fMaxVertexDistSq, 1600.0f);
    D3DXQUATERNION identity(0, 0, 0, 1);
    // With no rotation the world box keeps the mesh's axes, so its sides are just 80 times 1, 2
    // and 0.5.
    mesh->SetRotation(&identity);
    const D3DXVECTOR3 scale(1.0f, 2.0f, 0.5f);
    EEngine::SetObjectScale(h, &scale);
    EXPECT_FLOAT_EQ(mesh->fRadius, 80.0f);
    EXPECT_FLOAT_EQ(h->fRange, 80.0f);
    EXPECT_FLOAT_EQ(mesh->fScaledRadiusSq, 4.0f * 1600.0f);
    qvtest::ExpectVec(mesh->vWorldMax - mesh->vWorldMin, {80.0f, 160.0f, 40.0f});
}

TEST_F(MeshMgrTest, SocketsAreFoundByMeshFileAndName) {
    // File a holds one socket more than is kept, b names the same mesh in other letter case, and c
    // has a socket but no mesh_filename line, so the lookup by mesh does not reach it.
    std::string many = "mesh_filename meshes\\box.x\n";
    for (int i = 0; i < 61; ++i) many += "socket s" + std::to_string(i) + " 1 2 3\n";
    tree.Write("scripts/mesh_sockets/a.txt", many);
    tree.Write("scripts/mesh_sockets/b.txt", "MESH_FILENAME Meshes\\Box.X\nSocket handle 12.5 40 -3\n");
    tree.Write("scripts/mesh_sockets/c.txt", "socket nowhere 1 1 1\n");
    TakeConsole();
    EXPECT_EQ(MeshSocketsMgr.Init(), 3u);
    EXPECT_EQ(TakeConsole(), "ERROR in  MeshSocketsMgr.cpp: MAX_SOCKETS_IN_ONE_FILE exceeded!\n");
    EXPECT_EQ(MeshSocketsMgr.Files[0].dwNumSockets, 60u);

    HOBJECT h = Add(OT_MESH);
    const D3DXVECTOR3 at(100, 0, 0);
    EEngine::SetObjectPosition(h, &at, false);
    D3DXQUATERNION identity(0, 0, 0, 1);
    MeshOf(h)->SetRotation(&identity);
    D3DXVECTOR3 v;
    ASSERT_TRUE(MeshSocketsMgr.GetSocketVector(h, "HANDLE", &v)) << "found in the second file";
    EXPECT_EQ(v, D3DXVECTOR3(12.5f, 40.0f, -3.0f));
    ASSERT_TRUE(MeshSocketsMgr.GetSocketWorldPosition(h, "handle", &v));
    qvtest::ExpectVec(v, {112.5f, 40.0f, -3.0f});
    // This miss prints nothing, whereas a miss in GetSocketVector does: the single message taken
    // below belongs to the next call alone.
    EXPECT_FALSE(MeshSocketsMgr.GetSocketWorldPosition(h, "s60", &v)) << "the 61st was not kept";
    EXPECT_FALSE(MeshSocketsMgr.GetSocketVector(h, "nowhere", &v));
    EXPECT_EQ(TakeConsole(), "ERROR in EMeshSocketsMgr::GetSocketVector(): socketu <nowhere> nie znalazlem!\n");
    const D3DXVECTOR3 moved(1, 1, 1);
    // This overwrites the stored offset, so a later GetSocketVector returns the new one.
    ASSERT_TRUE(MeshSocketsMgr.SetRagDollSocketVector(h, "s0", &moved));
    ASSERT_TRUE(MeshSocketsMgr.GetSocketVector(h, "s0", &v));
    EXPECT_EQ(v, moved);

    // A skinned object is turned away by all three calls, and without the missing-socket message
    // that GetSocketVector prints for a static mesh.
    HOBJECT skinned = Add(OT_SKINMESH);
    EXPECT_FALSE(MeshSocketsMgr.GetSocketWorldPosition(skinned, "handle", &v));
    EXPECT_FALSE(MeshSocketsMgr.GetSocketVector(skinned, "handle", &v));
    EXPECT_FALSE(MeshSocketsMgr.SetRagDollSocketVector(skinned, "handle", &moved));
    EXPECT_EQ(TakeConsole(), "");
}
