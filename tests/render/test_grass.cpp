// Grass on a real device: planting by real casts over real ground meshes, the grass
// cache beside the world file, the window refill with its distance rules, and the
// swaying tufts read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/FloorMesh.h"
#include "render/FrameFixture.h"
#include "render/PlantMgr.h"

namespace qvtest {
namespace {

// IsGrass is tuned to this colour; the lawn (0x206020) and the stone (0x808080) fail its red test,
// so only tufts are counted.
constexpr std::uint32_t kGrassColour = 0xFFFFFF00; // opaque yellow atlas
constexpr float kGroundY = -100.0f;
constexpr const char* kCacheFile = "worlds/grass.w.grs";

// A plane through the origin whose up-facing normal has the given y, sloping along x.
std::string SlopeMesh(const char* texture, double normalY) {
    // The slope direction (normalY, -normalX) is perpendicular to the normal (normalX, normalY).
    // For a normalY of 0.45 normalX is about 0.893, so the corners lie at x of plus or minus 135
    // and y of minus or plus 268; for 1.0 the plane is flat.
    const double normalX = std::sqrt(1.0 - normalY * normalY), reach = 300.0;
    auto corner = [&](double s, double t) {
        return std::to_string(s * reach * normalY) + ";" + std::to_string(-s * reach * normalX) + ";" +
               std::to_string(t * reach) + ";";
    };
    return "xof 0303txt 0032\nMesh Slope {\n 4;\n " + corner(-1, -1) + ", " + corner(-1, 1) + ", " + corner(1, 1) +
           ", " + corner(1, -1) + ";\n 2;\n 3;0,1,2;, 3;0,2,3;;\n MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
           " MeshMaterialList { 1; 2; 0,0;;\n  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
           texture + "\"; } }\n }\n}\n";
}

// A hand-made cell for WriteCache. The position is the centre of the tuft, so it reaches 32 units
// up and down from there. Fields not set here are zero, the slot among them.
strPlant Tuft(const D3DXVECTOR3& position) {
    strPlant plant{};
    plant.position = position;
    plant.facing = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    plant.width = 128.0f;
    plant.height = 64.0f;
    plant.depth = 128.0f;
    plant.planted = 1;
    return plant;
}

// Sets up a world in which lawn.tga grows grass and stone.tga does not. A test places ground and a
// grass box or writes a cache, then calls PlantMgr.OnEnterWorld to get the cells, Update to fill
// the vertex buffer for the camera's window, and GrassFrame to draw it. PlantMgr and Engine are
// globals that outlive a test, so what a test leaves in them has to be undone in TearDown.
class GrassTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        tree->Write("textures/lawn.tga", SolidTga(0xFF206020));
        tree->Write("textures/stone.tga", SolidTga(0xFF808080));
        tree->Write("textures/grass_atlas.tga", SolidTga(kGrassColour));
        for (const char* file : {".\\textures\\lawn.tga", ".\\textures\\stone.tga", ".\\textures\\grass_atlas.tga"})
            Renderer.RegisterTextureFile(file);
        // Only the lawn gets a grow entry. The stone is registered as a texture but has none,
        // which is what keeps it bare.
        tree->Write("scripts/grass.txt", "texture lawn.tga\ngrow grass_atlas.tga\n");
        Renderer.ParseTextureScript("scripts\\grass.txt");
        tree->Write("worlds/grass.w", "");
        // The cache name is this path with ".grs" added, so it has to agree with kCacheFile. The
        // world file itself is empty, as the tests place their objects by hand.
        std::snprintf(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\grass.w");
        // The sway depends on the time, so each test starts from the same phase.
        PlantMgr.m_fTime = 0.0f;
        Engine.fFrameTime = 0.02f;
    }

    // The grass leaves the world first, while the fixture it was built on is still up. Clearing
    // the world name keeps a later test from finding this one's cache path.
    void TearDown() override {
        PlantMgr.OnExitWorld();
        PlantMgr.m_dwWindowSize = 0;
        Engine.szCurrentWorld[0] = 0;
        FrameTest::TearDown();
    }

    // The grass object: a mesh out of the casts' way whose scale is the grass box.
    static HOBJECT GrassBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size) {
        // The object's position and scale serve as centre and size of the planted area. Cells are
        // 48 units wide, so a scale of 480 gives 10 columns and 960 gives 20.
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        desc.dwFlags = 0x80;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "meshes\\box.x");
        desc.vPos = centre;
        desc.vScale = size;
        HOBJECT h = Engine.AddObject(&desc);
        EEngine::SetObjectName(h, "grass");
        return h;
    }

    HOBJECT Ground(const char* texture, int half, float x, float z) {
        // The texture and the half width are both part of the file name, so each combination has a
        // mesh file of its own. A half width of 190 placed at x -290 covers -480 to -100.
        const std::string file = std::string("meshes/") + texture + std::to_string(half) + ".x";
        tree->Write(file, FloorMesh((std::string(texture) + ".tga").c_str(), half));
        std::string name = file;
        // The tree is written with a forward slash and the engine is given a backslash; the name
        // holds just one slash to replace.
        name.replace(name.find('/'), 1, "\\");
        return Place(name.c_str(), x, kGroundY, z);
    }

    // Lays out a cache file by hand: origin at byte 0, extents at 12, columns at 24, rows at 28,
    // then one strPlant per cell, row after row. A grid of 128 by 128 takes 32 + 48 * 16384 =
    // 786464 bytes. The length has to fit the grid exactly, or the file is thrown away and the
    // grass planted anew.
    void WriteCache(const D3DXVECTOR3& origin, const D3DXVECTOR3& extents, std::uint32_t columns, std::uint32_t rows,
                    const std::map<size_t, strPlant>& cells) {
        // Filling with zeros leaves every cell that is not listed unplanted.
        std::string bytes(EPlantMgr::kHeaderBytes + size_t(columns) * rows * sizeof(strPlant), '\0');
        std::memcpy(&bytes[0], &origin, 12);
        std::memcpy(&bytes[12], &extents, 12);
        std::memcpy(&bytes[24], &columns, 4);
        std::memcpy(&bytes[28], &rows, 4);
        // The key is row * columns + column and must be below columns * rows, as the copy goes
        // straight to that offset.
        for (const auto& [index, plant] : cells)
            std::memcpy(&bytes[EPlantMgr::kHeaderBytes + index * sizeof(strPlant)], &plant, sizeof plant);
        tree->Write(kCacheFile, bytes);
    }

    // Every planted cell as (column, row).
    static std::vector<std::pair<DWORD, DWORD>> PlantedCells() {
        std::vector<std::pair<DWORD, DWORD>> cells;
        // Rows outside and columns inside give the order in which the rim test builds its expected
        // list; the vectors are compared element by element.
        for (DWORD row = 0; row < PlantMgr.m_dwRows; ++row)
            for (DWORD column = 0; column < PlantMgr.m_dwColumns; ++column)
                if (PlantMgr.m_pPlants[size_t(row) * PlantMgr.m_dwColumns + column].planted)
                    cells.emplace_back(column, row);
        return cells;
    }

    void GrassFrame() {
        // Draws what the last Update put into the buffer; it does not refill it, so Update has to
        // come first.
        FrameWithEffect([] { PlantMgr.Render(); });
    }

    // The shifts 16, 8 and 0 pick red, green and blue. The margins leave room for colours that are
    // not quite pure yellow.
    static bool IsGrass(std::uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) < 60; }

    // Grass pixels in the left and the right half of the back buffer.
    std::pair<int, int> GrassPixelsByHalf() {
        const std::vector<std::uint32_t> pixels = BackBufferPixels();
        const int width = g_Settings.screenwidth;
        std::pair<int, int> halves{0, 0};
        // The remainder by the width is the pixel's column. At a width of 640, pixel 1000 is
        // column 360 and counts for the right half.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (IsGrass(pixels[i])) (int(i % size_t(width)) < width / 2 ? halves.first : halves.second)++;
        return halves;
    }

    // The first column of the row that shows grass; -1 when none does.
    int LeftmostGrass(int row) {
        const std::vector<std::uint32_t> pixels = BackBufferPixels();
        const int width = g_Settings.screenwidth;
        for (int x = 0; x < width; ++x)
            if (IsGrass(pixels[size_t(row) * size_t(width) + size_t(x)])) return x;
        return -1;
    }

    // (tuft centre, alpha) of every tuft the last refill wrote.
    static std::vector<std::pair<D3DXVECTOR3, int>> WrittenTufts() {
        // Reads buffer 0 only, which has to exist; a failed lock gives an empty list.
        std::vector<std::pair<D3DXVECTOR3, int>> tufts;
        void* data = nullptr;
        if (FAILED(PlantMgr.m_pGrassVB[0]->Lock(0, 0, &data, D3DLOCK_READONLY))) return tufts;
        const auto* v = static_cast<const EPlantMgr::Vertex*>(data);
        // A tuft is two quads of six vertices each, so the step of 2 moves on by 12 vertices. Each
        // quad is two triangles that share a diagonal; its two ends count twice but lie opposite
        // each other, so the mean of the twelve is still the centre.
        for (DWORD quad = 0; quad < PlantMgr.m_dwQuadCount[0]; quad += 2) {
            D3DXVECTOR3 sum(0, 0, 0);
            for (int i = 0; i < 12; ++i) sum += D3DXVECTOR3(v[quad * 6 + i].x, v[quad * 6 + i].y, v[quad * 6 + i].z);
            // The top byte of the colour is the alpha; the first vertex speaks for the whole tuft.
            tufts.emplace_back(sum / 12.0f, int(v[quad * 6].color >> 24));
        }
        PlantMgr.m_pGrassVB[0]->Unlock();
        return tufts;
    }
};

TEST_F(GrassTest, TuftsStandOnGrowGroundOnlyAndTheCacheHoldsTheWholeGrid) {
    Ground("lawn", 190, -290.0f, 600.0f);  // x -480..-100
    Ground("stone", 240, 140.0f, 600.0f); // x -100..380
    GrassBox(D3DXVECTOR3(0.0f, -50.0f, 600.0f), D3DXVECTOR3(960.0f, 200.0f, 960.0f));
    PlantMgr.OnEnterWorld();
    ASSERT_NE(PlantMgr.m_pPlants, nullptr);
    EXPECT_EQ(PlantMgr.m_dwColumns, 20u);
    EXPECT_EQ(PlantMgr.m_dwRows, 20u);
    const auto cells = PlantedCells();
    // Without a minimum the loop below could pass on an empty list.
    ASSERT_GT(cells.size(), 20u);
    for (const auto& [column, row] : cells) {
        const strPlant& plant = PlantMgr.m_pPlants[size_t(row) * 20 + column];
        // The limits here are the edges of the lawn: x -290 + 190 = -100, and z 600 - 190 = 410 to
        // 600 + 190 = 790.
        EXPECT_LT(plant.position.x, -100.0f);
        EXPECT_GT(plant.position.z, 410.0f);
        EXPECT_LT(plant.position.z, 790.0f);
        EXPECT_EQ(plant.slot, 0);
    }
    // Empty cells are stored too, so the size depends only on the grid: 32 + 48 * 400 = 19232
    // bytes.
    EXPECT_EQ(tree->Read(kCacheFile).size(), 32u + 48u * 20u * 20u);
    // No temporary file may remain beside the finished cache.
    EXPECT_FALSE(tree->Exists("worlds/grass.w.grs.tmp"));

    PlantMgr.Update();
    GrassFrame();
    // The lawn lies wholly at negative x, the left of the picture, while the stone reaches across
    // the middle to the right, so grass there would mean tufts on stone.
    const auto [left, right] = GrassPixelsByHalf();
    EXPECT_GT(left, 500);
    EXPECT_EQ(right, 0);
}

TEST_F(GrassTest, RimCellsAndTheOuterRingOfEveryAreaAreNeverPlanted) {
    // The lawn reaches from -600 to 600 in x and from 0 to 1200 in z, well past the box, so the
    // edge of the ground cannot be the reason for an empty cell.
    Ground("lawn", 600, 0.0f, 600.0f); // covers the whole box
    GrassBox(D3DXVECTOR3(0.0f, -50.0f, 600.0f), D3DXVECTOR3(480.0f, 200.0f, 480.0f));
    PlantMgr.OnEnterWorld();
    ASSERT_NE(PlantMgr.m_pPlants, nullptr);
    std::vector<std::pair<DWORD, DWORD>> inner;
    // The box has 10 by 10 cells; rows and columns 0 and 9 are the rim, which leaves 8 by 8 = 64.
    for (DWORD row = 1; row < 9; ++row)
        for (DWORD column = 1; column < 9; ++column) inner.emplace_back(column, row);
    EXPECT_EQ(PlantedCells(), inner);
}

TEST_F(GrassTest, TheNextEntryReadsTheCacheAndLeavesItUnchanged) {
    HOBJECT lawn = Ground("lawn", 600, 0.0f, 600.0f);
    HOBJECT grass = GrassBox(D3DXVECTOR3(0.0f, -50.0f, 600.0f), D3DXVECTOR3(480.0f, 200.0f, 480.0f));
    PlantMgr.OnEnterWorld();
    // Both copies are taken before OnExitWorld, since the cells are read through PlantMgr's own
    // table.
    const auto planted = PlantedCells();
    const std::string cache = tree->Read(kCacheFile);
    PlantMgr.OnExitWorld();
    // Without the ground or the grass object, only the cache can bring the tufts back.
    Engine.DeleteObject(grass);
    Engine.DeleteObject(lawn);
    Ground("lawn", 10, 0.0f, -2000.0f); // the world's grow texture, out of the way
    PlantMgr.OnEnterWorld();
    EXPECT_EQ(PlantedCells(), planted);
    EXPECT_EQ(tree->Read(kCacheFile), cache);
}

TEST_F(GrassTest, ACacheOfTheWrongLengthIsPlantedAnewAndReplaced) {
    Ground("lawn", 600, 0.0f, 600.0f);
    GrassBox(D3DXVECTOR3(0.0f, -50.0f, 600.0f), D3DXVECTOR3(480.0f, 200.0f, 480.0f));
    // The first entry makes an intact cache, 32 + 48 * 100 = 4832 bytes, from which the damaged
    // ones are derived.
    PlantMgr.OnEnterWorld();
    const size_t full = tree->Read(kCacheFile).size();
    PlantMgr.OnExitWorld();
    // One file is 10 bytes short, one is shorter than the header alone, and one is a single byte
    // too long.
    const std::vector<std::string> damaged = {tree->Read(kCacheFile).substr(0, full - 10), std::string(20, '\x7f'),
                                              tree->Read(kCacheFile) + "x"};
    for (const std::string& bytes : damaged) {
        tree->Write(kCacheFile, bytes);
        PlantMgr.OnEnterWorld();
        // The ground and the box are still in place, so planting anew gives the same 64 inner
        // cells as the rim test.
        EXPECT_EQ(PlantedCells().size(), 64u);
        EXPECT_EQ(tree->Read(kCacheFile).size(), full);
        PlantMgr.OnExitWorld();
    }
}

TEST_F(GrassTest, SlopesGrowGrassDownToANormalOf045) {
    // The first two cases stand on either side of the limit, with 0.45 itself still planted; the
    // flat one is the control.
    const struct {
        double normalY;
        bool planted;
    } cases[] = {{0.45, true}, {0.449, false}, {1.0, true}};
    for (const auto& c : cases) {
        // One file per slope: the mesh manager keeps meshes by file name.
        const std::string file = "meshes/slope" + std::to_string(c.normalY) + ".x";
        tree->Write(file, SlopeMesh("lawn.tga", c.normalY));
        // Dropping the seven characters of "meshes/" leaves the file name, which then gets the
        // backslash form of the folder.
        HOBJECT slope = Place(("meshes\\" + file.substr(7)).c_str(), 0.0f, kGroundY, 600.0f);
        // The box is 800 high because the steep meshes rise and fall about 268 units from their
        // centre; a low box would cut them off and leave cells empty for another reason than the
        // slope.
        HOBJECT grass = GrassBox(D3DXVECTOR3(0.0f, kGroundY, 600.0f), D3DXVECTOR3(288.0f, 800.0f, 288.0f));
        PlantMgr.OnEnterWorld();
        EXPECT_EQ(!PlantedCells().empty(), c.planted) << c.normalY;
        PlantMgr.OnExitWorld();
        Engine.DeleteObject(grass);
        Engine.DeleteObject(slope);
        // All cases share one world name. With the cache left in place the next slope would be
        // given the tufts of the one before it instead of being planted.
        DeleteFileA("worlds\\grass.w.grs");
    }
}

TEST_F(GrassTest, LowWorldTextureQualityBuildsAndDrawsNothing) {
    Ground("lawn", 600, 0.0f, 600.0f);
    GrassBox(D3DXVECTOR3(0.0f, -50.0f, 600.0f), D3DXVECTOR3(480.0f, 200.0f, 480.0f));
    // Set before the entry, where the cells and buffers would be made. The ground and the box are
    // those of the rim test, which plants 64 tufts, so the setting alone accounts for the empty
    // result.
    g_Settings.iWorldTextureQuality = 2;
    PlantMgr.OnEnterWorld();
    // Update and Render are still called, to show that they cope with a world that has no cells
    // and no buffers.
    PlantMgr.Update();
    GrassFrame();
    EXPECT_EQ(PlantMgr.m_pPlants, nullptr);
    EXPECT_EQ(PlantMgr.m_pGrassVB[0], nullptr);
    EXPECT_FALSE(tree->Exists(kCacheFile));
    EXPECT_EQ(GrassPixelsByHalf(), std::make_pair(0, 0));
}

TEST_F(GrassTest, DistanceThinsAndFadesTheTuftsAndHeightCutsThem) {
    Ground("lawn", 10, 0.0f, -2000.0f); // the world's grow texture
    // A 128 x 128 grid over the window round the camera's block: cell (c, r) is window
    // cell (c, r), so each tuft's parity is chosen by its cell.
    const auto cell = [](DWORD column, DWORD row) { return size_t(row) * 128 + column; };
    // The stored position need not lie inside its cell: the cell decides the parity, the position
    // decides the distance. That lets each rule be tested with one tuft just inside its limit and
    // one just outside.
    const std::map<size_t, strPlant> cells = {
        {cell(10, 10), Tuft({0.0f, 0.0f, 1536.0f})},  // even, full alpha
        {cell(10, 12), Tuft({0.0f, 0.0f, 1537.0f})},  // even beyond 1536: left out
        {cell(11, 12), Tuft({1537.0f, 0.0f, 0.0f})},  // odd beyond 1536: alpha 254
        {cell(11, 14), Tuft({0.0f, 0.0f, 3072.0f})},  // odd at 3072: alpha 0
        {cell(11, 16), Tuft({-3073.0f, 0.0f, 0.0f})}, // beyond 3072: left out
        {cell(20, 20), Tuft({100.0f, 512.0f, 0.0f})}, // 512 above: kept
        {cell(20, 22), Tuft({-100.0f, -513.0f, 0.0f})}, // 513 below: left out
    };
    // 6144 / 128 gives the same 48 units per cell as a planted grid, and the grid spans -3072 to
    // 3072 on both axes.
    WriteCache(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(6144.0f, 100.0f, 6144.0f), 128, 128, cells);
    PlantMgr.OnEnterWorld();
    PlantMgr.Update();
    std::map<std::pair<int, int>, int> alphaAt;
    // Centres are rounded because they are means of floats. The height is not part of the key, so
    // the tuft at (100, 512, 0) shows up as (100, 0).
    for (const auto& [centre, alpha] : WrittenTufts()) alphaAt[{int(std::lround(centre.x)), int(std::lround(centre.z))}] = alpha;
    // The alphas fit a linear fade from 1536 to 3072: at 1537 it gives 255 * 1535 / 1536 = 254.8,
    // cut to 254. The three tufts missing here are the ones beyond a limit.
    const std::map<std::pair<int, int>, int> expected = {
        {{0, 1536}, 255}, {{1537, 0}, 254}, {{0, 3072}, 0}, {{100, 0}, 255}};
    EXPECT_EQ(alphaAt, expected);
}

TEST_F(GrassTest, CrossingABlockEdgeRefillsOnceAndMovingWithinItNever) {
    Ground("lawn", 10, 0.0f, -2000.0f);
    // Cell (64, 64) begins at 64 * 48 - 3072 = 0 on both axes, so the tuft at (20, 20) lies within
    // it and near the camera.
    WriteCache(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(6144.0f, 100.0f, 6144.0f), 128, 128,
               {{size_t(64) * 128 + 64, Tuft({20.0f, 0.0f, 20.0f})}});
    PlantMgr.OnEnterWorld();
    PlantMgr.Update();
    ASSERT_EQ(PlantMgr.m_dwQuadCount[0], 2u);
    // The cell is changed behind the manager's back. The quad count then tells whether a refill
    // ran, since only a refill reads the cell again.
    strPlant& plant = PlantMgr.m_pPlants[size_t(64) * 128 + 64];
    plant.planted = 0; // a refill would now write nothing
    const auto moveTo = [](float x, float z) {
        const D3DXVECTOR3 at(x, 0.0f, z);
        Camera.SetPosition(&at);
        PlantMgr.Update();
    };
    // Blocks are 192 units wide: 191 is still in the one that starts at 0, while 193 is in the
    // next and brings the refill that finds nothing.
    moveTo(191.0f, 191.0f);
    EXPECT_EQ(PlantMgr.m_dwQuadCount[0], 2u);
    moveTo(193.0f, 10.0f);
    EXPECT_EQ(PlantMgr.m_dwQuadCount[0], 0u);
    plant.planted = 1;
    // 300 lies between 192 and 383, the same block as 193, so the tuft that is back in the table
    // stays out of the buffer.
    moveTo(300.0f, 100.0f);
    EXPECT_EQ(PlantMgr.m_dwQuadCount[0], 0u);
    moveTo(-1.0f, 100.0f); // just below zero is the block below
    // Rounding toward zero would give 0 here; rounding down gives -192. The block is new, so the
    // refill finds the tuft again and writes its two quads.
    EXPECT_EQ(PlantMgr.m_iBlockX, -192);
    EXPECT_EQ(PlantMgr.m_dwQuadCount[0], 2u);
}

TEST_F(GrassTest, TuftTopsSwayWhileTheirFeetStay) {
    Ground("lawn", 10, 0.0f, -2000.0f);
    const D3DXVECTOR3 centre(0.0f, -20.0f, 150.0f);
    WriteCache(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(6144.0f, 100.0f, 6144.0f), 128, 128,
               {{size_t(64) * 128 + 64, Tuft(centre)}}); // even cell: the top follows sway 0
    PlantMgr.OnEnterWorld();
    // With no time passing, the first picture shows the tuft at the start of its sway.
    Engine.fFrameTime = 0.0f;
    PlantMgr.Update();
    GrassFrame();
    // The tuft is 64 high, so its ends are 32 units from the centre; rows at 28 stay inside it,
    // where grass is sure to be found.
    const int top = ScreenOf(centre + D3DXVECTOR3(0.0f, 28.0f, 0.0f)).y;
    const int feet = ScreenOf(centre - D3DXVECTOR3(0.0f, 28.0f, 0.0f)).y;
    const int topBefore = LeftmostGrass(top), feetBefore = LeftmostGrass(feet);
    // A result of -1 would mean a row without grass and would make the differences below
    // meaningless.
    ASSERT_GE(topBefore, 0);
    ASSERT_GE(feetBefore, 0);
    Engine.fFrameTime = 0.3f;
    PlantMgr.Update();
    GrassFrame();
    // The top moves about 1.9 units to the right; the feet stay (the rows measured lie
    // 4 units from each end, where the quad's edge follows 1/16 of its top's sway).
    EXPECT_GE(LeftmostGrass(top) - topBefore, 3);
    // A sixteenth of 1.9 units is about 0.12, so one pixel of tolerance is enough for the feet.
    EXPECT_LE(std::abs(LeftmostGrass(feet) - feetBefore), 1);
}

} // namespace
} // namespace qvtest

// The demo world: its lawn is planted and cached at the first entry and read back at the
// next; its window breaks into shards over the floor; it rains.
#include "app/Console.h"
#include "render/Opady.h"
#include "render/PaneCrashMgr.h"

namespace qvtest {
namespace {

// Runs the shipped data instead of hand-made meshes. The folders are copied before the device
// starts, because the start already loads from them.
class DemoWorldEffectsTest : public D3DAppTest {
protected:
    void SetUp() override {
        D3DAppTest::SetUp();
        for (const char* folder : {"fx", "worlds", "models", "prefabs", "textures", "scripts"})
            tree->CopyFrom(std::string(QV_DATA_DIR) + "/" + folder, folder);
        tree->Write("!opt/.gitignore", "*\n");
        ASSERT_TRUE(StartDevice());
    }
    void TearDown() override {
        // Done before the base TearDown, while the device and the tree that the world uses are
        // still there.
        Engine.ProcessStartWorld("*");
        Console.EndLoadingBlock();
        D3DAppTest::TearDown();
    }
};

TEST_F(DemoWorldEffectsTest, TheLawnIsCachedAtTheFirstEntryAndReadAtTheNext) {
    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    ASSERT_NE(PlantMgr.m_pPlants, nullptr);
    // Copied out of PlantMgr, as they are used again after the second start has replaced its
    // table.
    const DWORD columns = PlantMgr.m_dwColumns, rows = PlantMgr.m_dwRows;
    EXPECT_EQ(columns, 20u);
    EXPECT_EQ(rows, 5u);
    const std::string cache = tree->Read("worlds/test.w.grs");
    ASSERT_EQ(cache.size(), 32u + 48u * columns * rows);
    int planted = 0;
    for (size_t i = 0; i < size_t(columns) * rows; ++i) {
        const strPlant& plant = PlantMgr.m_pPlants[i];
        if (!plant.planted) continue;
        ++planted;
        // The position is the centre of a tuft, so one that stands on a floor at height 0 has it
        // at half its own height.
        EXPECT_NEAR(plant.position.y, plant.height / 2.0f, 0.01f) << "on the yard's floor";
    }
    // The rim of the 20 by 5 grid stays empty, which leaves 18 by 3 = 54 tufts.
    EXPECT_EQ(planted, 18 * 3);
    // Equal bytes alone would not reveal a cache written a second time with the same content; the
    // unchanged write time does.
    const auto written = std::filesystem::last_write_time(tree->Path() / "worlds/test.w.grs");

    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    EXPECT_EQ(tree->Read("worlds/test.w.grs"), cache);
    EXPECT_EQ(std::filesystem::last_write_time(tree->Path() / "worlds/test.w.grs"), written);
    for (size_t i = 0; i < size_t(columns) * rows; ++i) {
        strPlant stored;
        // Copied out byte by byte, since the position in the string need not be aligned for a
        // strPlant. Cell i starts at 32 + 48 * i.
        std::memcpy(&stored, cache.data() + 32 + i * sizeof stored, sizeof stored);
        EXPECT_EQ(PlantMgr.m_pPlants[i].planted, stored.planted) << i;
        EXPECT_EQ(PlantMgr.m_pPlants[i].position, stored.position) << i;
    }
}

TEST_F(DemoWorldEffectsTest, TheWindowBreaksOverTheFloorAndItRains) {
    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    HOBJECT window = Engine.FindObject("window1", false);
    ASSERT_NE(window, nullptr);
    // A copy, so the hit is not handed a pointer into the window it is about to break.
    const D3DXVECTOR3 at = window->vPos;
    EXPECT_TRUE(EEngine::HandleBulletHit(window, &at, &at, 100.0f, 0));
    // The window is the first pane broken in this world, so it is looked for in slot 0.
    const CPaneCrash* pane = PaneCrashMgr.m_pPanes[0];
    ASSERT_NE(pane, nullptr);
    // The pane is cut into a grid of 12 by 6, which makes 72 shards.
    EXPECT_EQ(pane->m_dwShards, 12u * 6u);
    // Triangles gathered from the surroundings give the shards a floor to meet; none would mean
    // that nothing was found there.
    EXPECT_GT(pane->m_dwCollisionTriangles, 0u);
    EXPECT_NE(pane->m_Texture, 0u);
    Opady.Start();
    EXPECT_TRUE(Opady.m_bEnabled);
}

} // namespace
} // namespace qvtest
