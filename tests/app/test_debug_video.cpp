// Video memory taken by category, measured around the creation of render targets.
#include <cstdlib>
#include <cstring>
#include <string>

#include "D3DAppFixture.h"
#include "app/Debug.h"

namespace {

class DebugVideoMemory : public qvtest::D3DAppTest {
protected:
    void SetUp() override {
        ::setenv("QV_VIDEO_MEMORY_MB", "256", 1);
        // The base SetUp runs after the variable is set, so that the device start already finds
        // the 256 MB the test expects.
        D3DAppTest::SetUp();
    }
    void TearDown() override {
        // The targets belong to the device, so they are released before the base class tears it
        // down.
        for (IDirect3DSurface9* target : targets) target->Release();
        D3DAppTest::TearDown();
        ::unsetenv("QV_VIDEO_MEMORY_MB");
    }

    // A8R8G8B8 takes 4 bytes a pixel, so a target costs size * size * 4 bytes.
    void MakeTarget(UINT size) {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(g_pD3DInterface->CreateRenderTarget(size, size, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                      FALSE, &target, nullptr),
                  D3D_OK);
        targets.push_back(target);
    }

    std::vector<IDirect3DSurface9*> targets;
};

TEST_F(DebugVideoMemory, MeasuresEachCategoryAndTheRest) {
    ASSERT_TRUE(StartDevice()); // records the free memory at device creation
    EXPECT_EQ(Debug.GetTotalVideoMemory(), 256u << 20);
    char lines[EDebug::kVideoMemoryStatsLines][EDebug::kPageLineSize];
    Debug.FormatVideoMemoryStats(lines);
    // What the device start made after its measure (fonts) counts with the rest.
    int before = std::atoi(strrchr(lines[3], ' ') + 1);

    // Whatever is created between Begin and End is charged to the category: 64 * 64 * 4 + 32 * 32
    // * 4 = 16384 + 4096 = 20480.
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryRenderTargets);
    MakeTarget(64);
    MakeTarget(32);
    Debug.EndVideoMemoryMeasure();
    Debug.BeginVideoMemoryMeasure(EDebug::kVideoMemoryPostProcess);
    MakeTarget(16);
    Debug.EndVideoMemoryMeasure();
    // Made outside a Begin and End pair, its 8 * 8 * 4 = 256 bytes fall to the rest.
    MakeTarget(8); // counted with the other resources

    Debug.FormatVideoMemoryStats(lines);
    EXPECT_STREQ(lines[0], "Render targets (sky+projectors): 20480");
    EXPECT_STREQ(lines[1], "Post processing surfaces: 1024");
    EXPECT_EQ(std::string(lines[2]),
              "Other resources (screen+meshes+textures): " + std::to_string(before + 256));
    // The total grows by all three parts: 20480 + 1024 + 256 = 21760.
    EXPECT_EQ(std::string(lines[3]), "Total video memory taken: " + std::to_string(before + 21760));
}

TEST_F(DebugVideoMemory, TheEditorMeasuresNothing) {
    g_Settings.bEditor = true;
    EXPECT_EQ(Debug.GetTotalVideoMemory(), 0u);
    EXPECT_EQ(Debug.GetFreeVideoMemory(), 0u);
}

} // namespace
