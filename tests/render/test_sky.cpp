// The sky on a real device: the demo's sky box drawn with its texture behind the scene,
// centred on the eye wherever the camera stands, and nothing drawn before the level
// runs, with the sky switched off, in wire-frame or without a loaded mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrameFixture.h"
#include "mesh/Mesh.h"
#include "support/CameraView.h"

namespace {

using qvtest::FrameTest;

class SkyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        UseDemoSky();
        ASSERT_NE(Environment.hSkyMesh, nullptr);
        Engine.bLevelStarted = 1;
    }

    void TearDown() override {
        Environment.DeleteSkyMesh();
        Engine.bLevelStarted = 0;
        FrameTest::TearDown();
    }

    // A frame as the engine draws it: the sky, then the scene.
    void SkyFrame() {
        UpdateAndPreRender();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        Environment.Render();
        Renderer.RenderScene();
        device->EndScene();
    }

    std::uint32_t Corner() { return BackBufferPixels().at(5 * size_t(g_Settings.screenwidth) + 5) & 0xFFFFFFu; }
};

// Far outside the sky box, the sky still surrounds the camera: its view keeps the
// camera's turn and drops its position. A wall in front hides it; the view matrix and
// the depth writes are back as they were.
TEST_F(SkyTest, TheSkyFillsTheOpenViewAroundTheEyeBehindTheScene) {
    HOBJECT wall = Place("meshes\\wall.x", 9000, 0, 200);
    ASSERT_NE(wall, nullptr);
    qvtest::LookFrom(D3DXVECTOR3(9000, 0, 0), D3DXVECTOR3(0.3f, 0.1f, 1.0f));
    SkyFrame();
    EXPECT_EQ(Corner(), kSkyColour & 0xFFFFFFu);
    const std::uint32_t seen = PixelAt(wall->vPos);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(seen, shift), Channel(kWallColour, shift), 8) << std::hex << seen << ": the wall hides the sky";

    D3DXMATRIX before;
    device->GetTransform(D3DTS_VIEW, &before);
    device->BeginScene();
    Environment.RenderSky();
    device->EndScene();
    D3DXMATRIX after;
    device->GetTransform(D3DTS_VIEW, &after);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    DWORD zTest = FALSE, zWrite = FALSE;
    device->GetRenderState(D3DRS_ZENABLE, &zTest);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
    EXPECT_EQ(zTest, DWORD(TRUE));
    EXPECT_EQ(zWrite, DWORD(TRUE));
}

TEST_F(SkyTest, NoSkyBeforeTheLevelRunsWhenSwitchedOffInWireFrameOrWithoutItsMesh) {
    const struct {
        const char* name;
        void (*set)();
        void (*reset)();
    } cases[] = {
        {"level not started", [] { Engine.bLevelStarted = 0; }, [] { Engine.bLevelStarted = 1; }},
        {"DrawSky off", [] { g_Settings.DrawSky = false; }, [] { g_Settings.DrawSky = true; }},
        {"wire-frame", [] { g_Settings.WireFrame = true; }, [] { g_Settings.WireFrame = false; }},
    };
    for (const auto& c : cases) {
        c.set();
        SkyFrame();
        EXPECT_EQ(Corner(), 0u) << c.name;
        c.reset();
    }
    SkyFrame();
    EXPECT_EQ(Corner(), kSkyColour & 0xFFFFFFu);

    // The object without a loaded mesh says so every frame.
    auto* mesh = static_cast<EMesh*>(Environment.hSkyMesh->Object);
    ID3DXMesh* loaded = mesh->pMesh;
    mesh->pMesh = nullptr;
    qvtest::ConsoleTail console(*tree);
    SkyFrame();
    SkyFrame();
    mesh->pMesh = loaded;
    EXPECT_EQ(Corner(), 0u);
    const std::string log = console.Take();
    const size_t first = log.find("Nie ma mesha nieba\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Nie ma mesha nieba\n", first + 1), std::string::npos) << "every frame";
}

} // namespace
