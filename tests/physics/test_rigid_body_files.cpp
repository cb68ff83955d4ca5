// Inertia-tensor files (computed, written, read back, damaged) and the mesh physics
// parameter files.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "app/Console.h"
#include "physics/RigidBodyMeshParamsMgr.h"
#include "physics/RigidBodyParametersMgr.h"
#include "support/Locations.h"

using namespace qvtest;

namespace {

// Runs the inertia-tensor manager against files in a temporary tree, then the mesh parameter
// manager in the same way. Both managers are global objects, so the fixture releases the inertia
// manager around each of its tests and leaves Init to the test itself. Cache files a test wants
// read must be written before Init; lookups follow it, and a mesh with no entry yet is computed
// from its prefab and saved as text. Failures are checked through console messages as well as
// return values.
constexpr const char* kBoxPrefab = "prefabs\\special\\rigidbody_box.x";
// The cache name for kBoxPrefab: folder separators turned into underscores and .x replaced by
// .txt. It must change together with the prefab path.
constexpr const char* kBoxCache = "!opt/rigid_body_physics_parameters/prefabs_special_rigidbody_box.txt";

class InertiaFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const std::filesystem::path data(QV_DATA_DIR);
        for (const char* prefab : {"rigidbody_box.x", "rigidbody_cylinder.x", "rigidbody_sphere.x"})
            tree.Write(std::string("prefabs/special/") + prefab,
                       ReadHost(data / "prefabs" / "special" / prefab));
        // Drops entries left in the global manager, so the counts and lookups of a test depend
        // only on its own files.
        RigidBodyParametersMgr.Release();
    }
    void TearDown() override {
        RigidBodyParametersMgr.Release();
        EngineTest::TearDown();
    }
    // Binary mode keeps line ends as stored, which the exact text comparisons need. A file that
    // can't be opened gives an empty string, not a failure.
    static std::string ReadHost(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The name is relative to the cache folder. Call it before Init, which is when the folder is
    // read.
    void WriteCache(const std::string& name, const std::string& text) {
        tree.Write("!opt/rigid_body_physics_parameters/" + name, text);
    }
};

TEST_F(InertiaFileTest, UnitBoxIsComputedWrittenInLayoutAndFoundAgain) {
    RigidBodyParametersMgr.Init();
    strRigidBodyParameters* entry = nullptr;
    ASSERT_TRUE(RigidBodyParametersMgr.FindParameters(kBoxPrefab, &entry));
    // Unit cube of unit mass: 1/6 on the diagonal (the grid samples within 5%; rays
    // along face diagonals count both faces, so the products are near, not at, zero).
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(entry->Ibody[i][i], 1.0 / 6.0, 0.05 / 6.0);
        for (int j = 0; j < 3; ++j) {
            double product = 0.0;
            // Row i of the tensor times column j of the inverse, so the nine sums must form the
            // identity matrix.
            for (int k = 0; k < 3; ++k) product += entry->Ibody[i][k] * entry->Ibodyinv[k][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9);
            if (i != j) {
                EXPECT_NEAR(entry->Ibody[i][j], 0.0, 0.01);
            }
        }
    }
    // Six faces with four corners each give 24 stored vertices; merging those at equal positions
    // leaves the cube's 8 corners.
    EXPECT_EQ(entry->iNumOldVertices, 24u);
    EXPECT_EQ(entry->iNumNewVertices, 8u);

    std::istringstream file(tree.Read(kBoxCache));
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, std::string("mesh_filename ") + kBoxPrefab);
    std::getline(file, line);
    EXPECT_EQ(line, " ");
    std::getline(file, line);
    // rfind with start 0 can match only at the beginning, so this is a prefix test and leaves the
    // digits after "0." open.
    EXPECT_EQ(line.rfind("ibody_row 0 0.", 0), 0u) << line;
    // Old vertices count from 0, so 23 is the last of the 24 and shows that the map was written to
    // its end.
    EXPECT_NE(tree.Read(kBoxCache).find("map_old_vertices_to_new 23 "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tree.Path() / (std::string(kBoxCache) + ".tmp")));

    // Found again without the disk, whatever the letter case; the next entry reads the file.
    std::filesystem::remove(tree.Path() / kBoxCache);
    strRigidBodyParameters* again = nullptr;
    ASSERT_TRUE(RigidBodyParametersMgr.FindParameters("PREFABS\\Special\\RigidBody_Box.X", &again));
    // Equal addresses, not just equal values: the lookup in other letter case landed on the entry
    // made by the first one.
    EXPECT_EQ(again, entry);
}

// The demo's rigid-body prefabs give the files they have always given, to the last digit:
// the sampling may grow faster, never different.
TEST_F(InertiaFileTest, DemoPrefabsGiveTheirKnownFiles) {
    RigidBodyParametersMgr.Init();
    for (const char* shape : {"box", "cylinder", "sphere"}) {
        const std::string prefab = std::string("prefabs\\special\\rigidbody_") + shape + ".x";
        // The entry pointer is optional; here the call is wanted only for the file it writes.
        ASSERT_TRUE(RigidBodyParametersMgr.FindParameters(prefab.c_str(), nullptr)) << prefab;
        const std::string file = std::string("prefabs_special_rigidbody_") + shape + ".txt";
        EXPECT_EQ(tree.Read("!opt/rigid_body_physics_parameters/" + file),
                  ReadHost(std::filesystem::path(QV_FIXTURES_DIR) / "inertia" / file))
            << file;
    }
}

TEST_F(InertiaFileTest, NextWorldEntryReadsTheFileUnchanged) {
    RigidBodyParametersMgr.Init();
    double first[3][3];
    ASSERT_TRUE(RigidBodyParametersMgr.GetInertia(kBoxPrefab, first, nullptr));
    const std::string written = tree.Read(kBoxCache);
    RigidBodyParametersMgr.Release();
    RigidBodyParametersMgr.Init();
    // Counted before any lookup, so this one entry can only have come from the file on disk.
    EXPECT_EQ(RigidBodyParametersMgr.m_iNumFiles, 1u);
    double second[3][3];
    ASSERT_TRUE(RigidBodyParametersMgr.GetInertia(kBoxPrefab, second, nullptr));
    EXPECT_EQ(tree.Read(kBoxCache), written);
    // A small tolerance, because the second set of values has passed through decimal text.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(second[i][i], first[i][i], 1e-12);
}

TEST_F(InertiaFileTest, LenientLinesAndDamagedCounts) {
    // Map lines before the counts are ignored: identity maps; rows clamp their index.
    WriteCache("early.txt", "map_old_vertices_to_new 0 1\nmesh_filename a.x\nnum_old_vertices 3\n"
                            "num_new_vertices 2\nmap_new_vertices_to_old 1 7\nIBODY_ROW 9 1 2 3\n"
                            "num_old_vertices 2\n");
    // A count beyond reason or below zero marks the file as damaged.
    WriteCache("huge.txt", "mesh_filename b.x\nnum_old_vertices 4000000000\n");
    WriteCache("negative.txt", "mesh_filename c.x\nnum_new_vertices -1\n");
    // The returned text is dropped so that the log taken after Init holds only what Init reported.
    TakeConsole();
    RigidBodyParametersMgr.Init();
    // Only early.txt counts; the two damaged files take no entry.
    ASSERT_EQ(RigidBodyParametersMgr.m_iNumFiles, 1u);
    const strRigidBodyParameters& e = RigidBodyParametersMgr.m_Entries[0];
    EXPECT_STREQ(e.szMeshFilename, "a.x");
    EXPECT_EQ(e.iNumOldVertices, 2u); // the repeated count replaced the map
    // The line mapping 0 to 1 came before any count and was dropped, and the later count of 2
    // starts again from identity, so 1 maps to 1.
    EXPECT_EQ(e.pMapOldToNew[1], 1u);
    EXPECT_EQ(e.pMapNewToOld[1], 1u); // 7 is no old vertex
    // Row index 9 is clamped to 2, so the last row becomes 1 2 3. The keyword in capitals is
    // accepted too.
    EXPECT_EQ(e.Ibody[2][2], 3.0);
    const std::string log = TakeConsole();
    EXPECT_NE(log.find("Problem with Inertia Tensor file: !opt\\rigid_body_physics_parameters\\huge.txt"),
              std::string::npos);
    EXPECT_NE(log.find("Problem with Inertia Tensor file: !opt\\rigid_body_physics_parameters\\negative.txt"),
              std::string::npos);
}

TEST_F(InertiaFileTest, TwoHundredAndFirstFileIsNotReadAndTheMessageComesOnce) {
    for (int i = 0; i < 201; ++i) {
        char name[32];
        // Padding to three digits makes name order equal number order: f000.txt to f200.txt, with
        // the one too many last.
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        WriteCache(name, std::string("mesh_filename m") + std::to_string(i) + ".x\n");
    }
    TakeConsole();
    RigidBodyParametersMgr.Init();
    EXPECT_EQ(RigidBodyParametersMgr.m_iNumFiles, MAX_FILES_WITH_PARAMETERS);
    const std::string log = TakeConsole();
    const std::string message = "ERROR in RigidBodyParametersMgr: Init(): MAX_FILES_WITH_PARAMETERS exceeded!";
    const size_t at = log.find(message);
    ASSERT_NE(at, std::string::npos);
    // Searching on from one past the first hit would find a repeat, so npos means the message came
    // once.
    EXPECT_EQ(log.find(message, at + 1), std::string::npos);
    strRigidBodyParameters* entry = nullptr;
    EXPECT_FALSE(RigidBodyParametersMgr.FindParameters("m200.x", &entry));
}

TEST_F(InertiaFileTest, FlatMeshAndMissingPrefab) {
    RigidBodyParametersMgr.Init();
    strRigidBodyParameters* entry = nullptr;
    // A flat mesh encloses no volume, so its tensor is zero and has no inverse. The lookup still
    // succeeds, with zeros in both matrices.
    ASSERT_TRUE(RigidBodyParametersMgr.FindParameters(kQuadFile, &entry)); // flat in z
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(entry->Ibody[i][j], 0.0);
            EXPECT_EQ(entry->Ibodyinv[i][j], 0.0);
        }
    TakeConsole();
    EXPECT_FALSE(RigidBodyParametersMgr.FindParameters("prefabs\\missing.x", &entry));
    // The pointer still held the quad's entry before this call, so the failed lookup itself must
    // have cleared it.
    EXPECT_EQ(entry, nullptr);
    EXPECT_NE(TakeConsole().find("ERROR in ComputeAndSaveInertiaTensor(): mesh creation failed: prefabs\\missing.x"),
              std::string::npos);
}

TEST_F(InertiaFileTest, WithoutTheCacheFolderNothingIsWritten) {
    std::filesystem::remove_all(tree.Path() / "!opt");
    RigidBodyParametersMgr.Init();
    EXPECT_FALSE(std::filesystem::exists(tree.Path() / "!opt"));
    strRigidBodyParameters* entry = nullptr;
    // SetUp put the box prefab in the tree, so the lookup fails for want of the folder, not of the
    // mesh.
    EXPECT_FALSE(RigidBodyParametersMgr.FindParameters(kBoxPrefab, &entry));
}

TEST(InertiaFileName, BothSeparatorsBecomeUnderscoresAndOnlyTheExtensionGoes) {
    char name[256];
    // The second case has a dot in a folder name: it stays, since only a dot after the last
    // separator starts an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"dir\\sub\\name.x", "!opt\\rigid_body_physics_parameters\\dir_sub_name.txt"},
        {"dir.v2/sub\\name.x", "!opt\\rigid_body_physics_parameters\\dir.v2_sub_name.txt"},
        {"plain", "!opt\\rigid_body_physics_parameters\\plain.txt"},
    };
    for (const auto& [mesh, file] : cases) {
        ERigidBodyParametersMgr::CacheFileName(mesh, name, sizeof name);
        EXPECT_STREQ(name, file);
    }
}

TEST(MeshPhysicsParams, ReadsSoundsAndRangeAndReportsExcess) {
    qvtest::TempTree tree;
    const std::string longName(130, 's');
    std::string text = "mesh_filename Props\\Crate.x\nsound_range 450.5\n";
    // hit0 to hit5 fill all six sound places, so the seventh line added below is the one reported
    // as too many.
    for (int i = 0; i < 6; ++i) text += "sound_on_collision hit" + std::to_string(i) + ".wav\n";
    text += "sound_on_collision seventh.wav\nunknown line\n";
    tree.Write("scripts/mesh_physics_params/crate.txt", text);
    tree.Write("scripts/mesh_physics_params/long.txt", "sound_on_collision " + longName + "\n");
    ERigidBodyMeshParamsMgr& mgr = RigidBodyMeshParamsMgr;
    mgr.Init();
    // Both files count: neither the extra sound, the unknown line nor the overlong name makes a
    // file rejected.
    ASSERT_EQ(mgr.m_iNumFiles, 2u);

    char sounds[6][128];
    float range = 0.0f;
    // Asked in other letter case than the file's Props\Crate.x, so the match must ignore case.
    ASSERT_TRUE(mgr.GetParams("props\\crate.X", &sounds[0][0], sizeof sounds, &range));
    EXPECT_FLOAT_EQ(range, 450.5f);
    EXPECT_STREQ(sounds[0], "hit0.wav");
    EXPECT_STREQ(sounds[5], "hit5.wav");
    // The file without a name is found only by the empty name; its sound is cut to 126.
    ASSERT_TRUE(mgr.GetParams("", &sounds[0][0], sizeof sounds, nullptr));
    EXPECT_EQ(std::string(sounds[0]), longName.substr(0, 126));
    EXPECT_FALSE(mgr.GetParams("other.x", nullptr, 0, nullptr));
    const std::string log = tree.Read("!console.txt");
    EXPECT_NE(log.find("ERROR in ERigidBodyMeshParamsMgr::LoadFile(): too many sounds on collision!"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR in ERigidBodyMeshParamsMgr::LoadFile(): string is too long"), std::string::npos);
}

} // namespace
