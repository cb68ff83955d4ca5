// Our .x reader against Assimp on the third-party files: the same frame names, faces
// and bounds (Assimp's z mirrored: it turns the file right-handed).
#ifdef QV_HAVE_ASSIMP

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile.h"

namespace {

// Descends through all children, so a frame nested inside another frame, or inside some other
// object, is still found. Unnamed frames are left out because there is no name to look up on the
// other side, and the set folds repeated names into one.
void CollectFrameNames(const qvplat::xfile::Object& object, std::set<std::string>& names) {
    if (object.type == "Frame" && !object.name.empty()) names.insert(object.name);
    for (const auto& child : object.children) CollectFrameNames(child, names);
}

// Takes the name of every node, whether or not it came from a frame, so this set may hold more
// than CollectFrameNames gives. That is why the test only asks that our names be found in it, not
// that the two sets be equal.
void CollectNodeNames(const aiNode* node, std::set<std::string>& names) {
    names.insert(node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumChildren; ++i) CollectNodeNames(node->mChildren[i], names);
}

// Installed as the mesh message hook while the folder is read, it throws each line away.
void DropMeshLine(const char*) {}

} // namespace

TEST(XFileAssimp, FrameNamesFacesAndBoundsAgree) {
    const std::filesystem::path folder = "/usr/share/assimp/models/X";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
    qvplat::SetMeshMessageHook(DropMeshLine);
    // Counts the files that both readers accepted. Files passed over do not fail the test, so the
    // minimum checked at the end is what keeps a run that compared almost nothing from passing.
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".x" && ext != ".X") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD numMaterials = 0;
        // A file our loader refuses is passed over. No device is given, and the outputs are
        // touched only after success.
        if (FAILED(D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), "peer.x", 0, nullptr, &materials,
                                             &numMaterials, &mesh)))
            continue;
        Assimp::Importer importer;
        // Triangulating makes the face counts comparable, and pre-transforming bakes the node
        // transforms into the vertices so the bounds are in one space. The second step also
        // flattens the node tree, which is why the names come from another import.
        const aiScene* scene =
            importer.ReadFile(entry.path().string(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
        if (!scene) {
            mesh->Release();
            materials->Release();
            continue;
        }
        ++compared;
        std::set<std::string> ours, theirs;
        qvplat::xfile::Document document;
        std::string error;
        ASSERT_TRUE(qvplat::xfile::Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), document,
                                         error));
        for (const auto& object : document.objects) CollectFrameNames(object, ours);
        Assimp::Importer hierarchy;
        // No post-processing here, so the node hierarchy survives for CollectNodeNames. It needs
        // its own importer because an importer owns its scene and frees it on the next read.
        const aiScene* withFrames = hierarchy.ReadFile(entry.path().string(), 0);
        ASSERT_NE(withFrames, nullptr);
        CollectNodeNames(withFrames->mRootNode, theirs);
        for (const std::string& name : ours) EXPECT_TRUE(theirs.count(name)) << "frame " << name;

        unsigned faces = 0, vertices = 0;
        // The box starts inside out, so the first vertex sets both corners.
        aiVector3D lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* part = scene->mMeshes[m];
            faces += part->mNumFaces;
            vertices += part->mNumVertices;
            for (unsigned v = 0; v < part->mNumVertices; ++v) {
                const aiVector3D& p = part->mVertices[v];
                lo = aiVector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = aiVector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        }
        EXPECT_EQ(mesh->GetNumFaces(), faces);
        // Assimp gives every face corner its own vertex; we keep the file's vertices.
        EXPECT_LE(mesh->GetNumVertices(), vertices);
        const std::uint8_t* data = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&data);
        D3DXVECTOR3 ourLo(FLT_MAX, FLT_MAX, FLT_MAX), ourHi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
            D3DXVECTOR3 p;
            // The position is taken from the first bytes of each vertex. The stride is asked of
            // the mesh, as it depends on the vertex format.
            std::memcpy(&p, data + v * mesh->GetNumBytesPerVertex(), sizeof p);
            ourLo = D3DXVECTOR3(std::min(ourLo.x, p.x), std::min(ourLo.y, p.y), std::min(ourLo.z, p.z));
            ourHi = D3DXVECTOR3(std::max(ourHi.x, p.x), std::max(ourHi.y, p.y), std::max(ourHi.z, p.z));
        }
        // The tolerance grows with the width in x and serves all three axes: a model 500 units
        // wide may differ by 0.5, one 0.2 wide by 0.001.
        const float tolerance = 1e-3f * std::max(1.0f, hi.x - lo.x);
        EXPECT_NEAR(ourLo.x, lo.x, tolerance);
        EXPECT_NEAR(ourHi.x, hi.x, tolerance);
        EXPECT_NEAR(ourLo.y, lo.y, tolerance);
        EXPECT_NEAR(ourHi.y, hi.y, tolerance);
        // Negating z also swaps the ends of the range: if Assimp's z runs from -2 to 5, ours must
        // run from -5 to 2.
        EXPECT_NEAR(ourLo.z, -hi.z, tolerance);
        EXPECT_NEAR(ourHi.z, -lo.z, tolerance);
        mesh->Release();
        materials->Release();
    }
    qvplat::SetMeshMessageHook(nullptr);
    EXPECT_GE(compared, 5);
}

#endif
