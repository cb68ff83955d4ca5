// The environment: index fallbacks, component packing, the per-frame sky-light reset,
// the saved block and the sky mesh's life.
#include <cstdio>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/Console.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Env.h"
#include "platform/win/paths.h"

namespace {

// Gives each test a newly built Env in the global Environment and puts a new one back afterwards,
// so values set in one test do not reach the next.
class EnvTest : public qvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Environment = Env();
    }
    void TearDown() override {
        // The mesh is deleted while Environment still holds its handle; the assignment after it
        // replaces the values with those of a new Env.
        Environment.DeleteSkyMesh();
        Environment = Env();
        Engine.bLevelStarted = 0;
        EngineTest::TearDown();
    }
};

TEST_F(EnvTest, ComponentSettersTruncateAndMaskTo8Bits) {
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. So 12.9 in green is cut to
    // 12, or 0x0C, and gives 0x000C00.
    struct Case {
        void (Env::*set)(float, int);
        float value;
        DWORD expected;
    } cases[] = {
        {&Env::SetFogR, 300.0f, 0x2C0000}, // 300 truncated and masked: 44
        {&Env::SetFogG, 12.9f, 0x000C00},
        {&Env::SetFogB, 255.0f, 0x0000FF},
    };
    for (const Case& c : cases) {
        // A new Env for each case leaves the other two components at zero, so the whole colour can
        // be compared.
        Environment = Env();
        (Environment.*c.set)(c.value, 0);
        DWORD color = 0;
        Environment.GetFogColor(&color, 0);
        EXPECT_EQ(color, c.expected) << c.value;
    }
    float fogR = 0.0f;
    Environment.SetFogR(300.0f, 0);
    // The console variable shows the stored 44, not the 300 that was passed in.
    Console.GetVariable("FogR", &fogR);
    EXPECT_FLOAT_EQ(fogR, 44.0f);
}

TEST_F(EnvTest, IndicesOutOfRangeFallBackToSlotZero) {
    Environment.SetAmbientColor(0x00102030, 0);
    float red = 0.0f;
    // Index 7 is read as slot 0, whose red byte is 0x10, hence 16.
    Environment.GetAmbientR(&red, 7);
    EXPECT_FLOAT_EQ(red, 16.0f);
    Environment.SetFogFar(500.0f, -1); // slot 0
    float far = 0.0f;
    Environment.GetFogFar(&far, 0);
    EXPECT_FLOAT_EQ(far, 500.0f);

    // This setter does not fall back as SetFogFar does: index 3 writes nothing, and the loop shows
    // that slot 0 was not hit instead.
    Environment.SetSkyLightColor(3, 0xFFFFFF); // ignored
    for (int i = 0; i < Env::kSkyLights; ++i) EXPECT_EQ(Environment.dwSkyLightColor[i], 0u);
    Environment.SetSkyLightColor(0, 0x0000AA);
    DWORD sky = 0;
    Environment.GetSkyLightColor(9, &sky);
    EXPECT_EQ(sky, 0x0000AAu);
    // A null result pointer must be accepted without a write.
    Environment.GetSkyLightColor(0, nullptr);
}

TEST_F(EnvTest, SkyLightTwoIsSwitchedOffEveryFrame) {
    // Switched on by hand first, so that the 0 below can come from Update alone.
    Environment.bSkyLightUse[2] = 1;
    Environment.Update();
    EXPECT_EQ(Environment.bSkyLightUse[2], 0);
    EXPECT_EQ(Environment.bSkyLightUse[0], 1);
}

TEST_F(EnvTest, SavedBlockIs137BytesAndKeepsTheSkyMeshOut) {
    // Different slots and values are used, so a field saved or loaded in the wrong place would
    // show up below.
    Environment.SetAmbientColor(0x112233, 3);
    Environment.SetFogColor(0x445566, 1);
    Environment.SetFogNear(10.0f, 2);
    Environment.SetFogFar(900.0f, 2);
    Environment.EnableFog();
    Environment.fSkyLightPower[1] = 4.5f;
    const D3DXVECTOR3 sun(0.0f, -1.0f, 0.0f);
    Environment.SetLensFlareDirection(&sun);
    Environment.SetSkyLightDirection(2, &sun);
    // Save must meet a live mesh handle, to show that the handle adds nothing to the 137 bytes.
    Environment.CreateSkyMesh(qvtest::kMeshFile);
    ASSERT_NE(Environment.hSkyMesh, nullptr);

    FILE* file = qvplat::FileOpen("env.sav", "wb");
    g_dwSaveBytesWritten = 0;
    Environment.Save(file);
    std::fclose(file);
    EXPECT_EQ(g_dwSaveBytesWritten, 137u);

    Environment.DeleteSkyMesh();
    // Wiped between saving and loading, so the values checked below can come from the file alone.
    Environment = Env();
    file = qvplat::FileOpen("env.sav", "rb");
    g_bSaveReadError = false;
    Environment.Load(file);
    std::fclose(file);
    EXPECT_FALSE(g_bSaveReadError);
    EXPECT_EQ(Environment.dwAmbientColor[3], 0x112233u);
    EXPECT_EQ(Environment.dwFogColor[1], 0x445566u);
    EXPECT_FLOAT_EQ(Environment.fFogNear[2], 10.0f);
    EXPECT_FLOAT_EQ(Environment.fFogFar[2], 900.0f);
    EXPECT_EQ(Environment.bFog, 1);
    EXPECT_FLOAT_EQ(Environment.fSkyLightPower[1], 4.5f);
    EXPECT_FLOAT_EQ(Environment.vSkyLightDirection[2].y, -1.0f);
    EXPECT_FLOAT_EQ(Environment.vLensFlareDirection.y, -1.0f);
    EXPECT_EQ(Environment.hSkyMesh, nullptr);
    // Both calls must return quietly when there is no file.
    Environment.Save(nullptr);
    Environment.Load(nullptr);
}

// Drawing is tested on a device (tests/render/test_sky.cpp); leaving the world ends the sky.
TEST_F(EnvTest, LeavingTheWorldDeletesTheSkyMesh) {
    Environment.CreateSkyMesh(qvtest::kMeshFile);
    ASSERT_NE(Environment.hSkyMesh, nullptr);
    Environment.OnExitWorld();
    EXPECT_EQ(Environment.hSkyMesh, nullptr);
}

} // namespace
