// The frame on a real device: base passes and their depth, the alpha-tested pass, stains
// and their fog, additive surfaces, strobe flashes, the occlusion item buffer and the
// order of the passes in the trace log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "FrameFixture.h"

namespace {

using qvtest::FrameTest;

const D3DXVECTOR3 kWallCentre(0, 0, 200);

// Draws of the scene passes, per object.
std::map<HOBJECT, int> g_Draws;

void CountDraw(HOBJECT h, DWORD) {
    ++g_Draws[h];
}

// The lines the passes wrote to the trace log, as a list.
std::vector<std::string> TraceLines(const qvtest::TempTree& tree) {
    std::vector<std::string> lines;
    std::istringstream in(tree.Read("!techs.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The near wall's depth from the base pass keeps the big far wall behind it out, though
// the lighting pass draws the far wall after the near one; around it the far wall shows.
TEST_F(FrameTest, TheBasePassWritesDepthThatKeepsNearerSurfacesInFront) {
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 200);
    HOBJECT far = Place("meshes\\far.x", 0, 0, 600);
    ASSERT_TRUE(wall && far);
    wall->dwFlag2 = far->dwFlag2 = scene_pass::FLAG2_NO_FOG;
    Frame();
    const std::vector<std::string> order = [] {
        std::vector<std::string> names;
        for (int i = 0; Renderer.m_MeshTextures[i]; ++i) names.push_back(Renderer.m_MeshTextures[i]->name);
        return names;
    }();
    ASSERT_EQ(order, (std::vector<std::string>{"wall.tga", "far.tga"}));
    EXPECT_EQ(PixelAt(kWallCentre), kWallColour & 0xFFFFFF);
    EXPECT_EQ(PixelAt(D3DXVECTOR3(240, 0, 600)), kFarColour & 0xFFFFFF);
}

// Texels of alpha 128 are kept, of 127 dropped, by the alpha-tested base pass; without
// DrawTransparent it draws nothing.
TEST_F(FrameTest, TheAlphaTestedBasePassKeepsOnlyTexelsOfAlphaFrom128) {
    HOBJECT fence = Place("meshes\\fence.x", 0, 0, 200);
    ASSERT_NE(fence, nullptr);
    UpdateAndPreRender();
    strefekt* ambient = EffectMgr.FindEffect("ambient");
    const D3DXVECTOR4 green(0, 1, 0, 1);
    ambient->pEffect->SetVector(ambient->g_AmbientLightDiffuse, &green);
    for (bool drawTransparent : {true, false}) {
        g_Settings.DrawTransparent = drawTransparent;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        EngineObject.PrepareObjectConstants();
        EXPECT_TRUE(Renderer.RenderSceneBase()) << "the fence is left to the second pass";
        Renderer.RenderSceneBaseT();
        device->EndScene();
        EXPECT_EQ(PixelAt(D3DXVECTOR3(-20, 0, 200)), drawTransparent ? 0x00FF00u : 0u);
        EXPECT_EQ(PixelAt(D3DXVECTOR3(20, 0, 200)), 0u);
    }
}

// A stain darkens the wall behind it unless its fog hides it; without fog (flag2
// 0x40000) it shows however far its fog would reach.
TEST_F(FrameTest, AStainIsFoggedByItsFogIndexAndUnfoggedByTheNoFogFlag) {
    HOBJECT wall = Place("meshes\\white.x", 0, 0, 200);
    HOBJECT stain = Place("meshes\\stain.x", 0, 0, 199);
    ASSERT_TRUE(wall && stain);
    wall->dwFlag2 |= scene_pass::FLAG2_NO_FOG;
    Environment.SetFogFar(100.0f, 1);
    Environment.SetFogNear(50.0f, 1);
    Environment.SetFogFar(10000.0f, 2);
    Environment.SetFogNear(9000.0f, 2);
    const struct {
        int fogIndex;
        DWORD flag2;
        std::uint32_t expected;
    } cases[] = {{2, 0, 0x404040}, {1, 0, 0xFFFFFF}, {1, scene_pass::FLAG2_NO_FOG, 0x404040}};
    for (const auto& c : cases) {
        stain->iFogIdx = c.fogIndex;
        stain->dwFlag2 = c.flag2;
        Frame();
        EXPECT_EQ(PixelAt(D3DXVECTOR3(0, 0, 199)), c.expected) << c.fogIndex << " " << c.flag2;
        EXPECT_EQ(PixelAt(D3DXVECTOR3(100, 0, 200)), 0xFFFFFFu);
    }
}

// The additive sign adds its light within its appear distance and nothing beyond it.
TEST_F(FrameTest, AnAdditiveSurfaceAddsLightWithinItsAppearDistance) {
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 400);
    HOBJECT sign = Place("meshes\\sign.x", 0, 0, 399);
    ASSERT_TRUE(wall && sign);
    wall->dwFlag2 = sign->dwFlag2 = scene_pass::FLAG2_NO_FOG;
    Frame();
    EXPECT_TRUE(Renderer.m_bNeedAdditive);
    const int lit = Brightness(PixelAt(D3DXVECTOR3(0, 0, 399)));
    const int wallOnly = Brightness(PixelAt(D3DXVECTOR3(30, 0, 400)));
    EXPECT_GT(lit, wallOnly + 150) << "0.5 of each channel, added as its square";

    Renderer.FindTexture("sign.tga")->appear_distance = 300.0f;
    Frame();
    EXPECT_EQ(Brightness(PixelAt(D3DXVECTOR3(0, 0, 399))), wallOnly);
}

// A flash lights the wall for 0.08 seconds, then it is dark again.
TEST_F(FrameTest, AStrobeFlashBrightensTheWallWhileItLasts) {
    ASSERT_NE(Place("meshes\\wall.x", 0, 0, 200), nullptr);
    Environment.SetAmbientColor(0xFF404040, 0);
    Frame();
    const int unlit = Brightness(PixelAt(kWallCentre));
    const D3DXVECTOR3 flash(0, 0, 100);
    Renderer.AddStroboLight(&flash);
    Frame(0.03f);
    EXPECT_GT(Brightness(PixelAt(kWallCentre)), unlit + 100);
    Frame(0.03f);
    EXPECT_GT(Brightness(PixelAt(kWallCentre)), unlit + 100);
    Frame(0.03f);
    EXPECT_EQ(Brightness(PixelAt(kWallCentre)), unlit);
}

// The box behind the wall is neither marked nor drawn; a box with a transparent
// texture there is marked all the same. Record 0 is marked only when seen: background
// marks nothing.
TEST_F(FrameTest, TheItemBufferMarksWhatIsSeenAndHidesWhatIsBehindTheWall) {
    HOBJECT hidden = Place("meshes\\box.x", 0, 0, 400);
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 200);
    HOBJECT glass = Place("meshes\\glassbox.x", 0, 0, 420);
    ASSERT_TRUE(hidden && wall && glass);
    ASSERT_EQ(hidden->iSlot, 0);
    g_Draws.clear();
    scene_pass::g_pDrawTrace = CountDraw;
    Frame();
    EXPECT_EQ(hidden->bOccluderVisible, 0);
    EXPECT_EQ(g_Draws[hidden], 0) << "no scene pass draws the hidden box";
    EXPECT_EQ(wall->bOccluderVisible, 1);
    EXPECT_EQ(wall->bSubsetVisible[0], 1);
    EXPECT_GT(g_Draws[wall], 0);
    EXPECT_EQ(glass->bOccluderVisible, 1) << "see-through subsets count as seen";

    const D3DXVECTOR3 aside(150, 0, 400);
    EEngine::SetObjectPosition(hidden, &aside, false);
    Frame();
    EXPECT_EQ(hidden->bOccluderVisible, 1);
    EXPECT_GT(g_Draws[hidden], 0);

    // Without RecalculateCamera the test is skipped and its marks stay.
    g_Settings.RecalculateCamera = false;
    const D3DXVECTOR3 behind(0, 0, 400);
    EEngine::SetObjectPosition(hidden, &behind, false);
    Frame();
    EXPECT_EQ(hidden->bOccluderVisible, 1);
}

// A number whose record index is 6144 or more is counted and reported, never used.
TEST_F(FrameTest, AnItemNumberBeyondTheTableIsReportedAsBad) {
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 200);
    ASSERT_NE(wall, nullptr);
    UpdateAndPreRender();
    qvtest::ConsoleTail lines(*tree);
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    device->SetRenderTarget(0, RenderOccluder.m_pTargetSurface);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    strefekt* ambient = EffectMgr.FindEffect("ambient");
    EngineObject.PrepareObjectConstants();
    RenderStates.SetTechnique(ambient->pEffect, "RenderSceneOcclusion", true);
    ambient->pEffect->SetMatrix(ambient->g_mWorldViewProjection, &wall->mWorldViewProjection);
    // One texel of the buffer: the wall drawn through a viewport of one pixel.
    const D3DVIEWPORT9 onePixel{128, 128, 1, 1, 0.0f, 1.0f};
    device->SetViewport(&onePixel);
    ambient->pEffect->SetFloat("g_fOcclusionData", ERenderOccluder::EncodeItem(6144, 0));
    ambient->pEffect->CommitChanges();
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    wall->pMeshGeometry->DrawSubset(0);
    RenderStates.EndPass(ambient->pEffect);
    device->SetRenderTarget(0, target);
    target->Release();
    wall->bOccluderVisible = 0;
    RenderOccluder.ReadBack();
    EXPECT_NE(lines.Take().find("dwBad == 1\n"), std::string::npos);
    EXPECT_EQ(wall->bOccluderVisible, 0);
}

// The trace log gives the passes in their order: the scene after the off-screen passes,
// the simple path in place of the lighting path, nothing in the first frames of a world.
TEST_F(FrameTest, TheTraceLogGivesThePassOrder) {
    ASSERT_NE(Place("meshes\\wall.x", 0, 0, 200), nullptr);
    ASSERT_NE(Place("meshes\\fence.x", 0, 0, 150), nullptr);
    g_Settings.raporttechs = true;
    const std::vector<std::string> lighting = {"ERenderer::PreRenderScene",
                                               "ERenderOccluder::RenderMeshes",
                                               "exiting ERenderOccluder::RenderMeshes",
                                               "ERenderer::PreRenderScene exit",
                                               "ERenderer::RenderScene",
                                               "RenderSceneBase",
                                               "ERenderer::RenderSceneBase",
                                               "exiting ERenderer::RenderSceneBase",
                                               "RenderSceneBaseT",
                                               "RenderMeshesSkylight",
                                               "ERenderer::RenderStrobo",
                                               "ERenderer::RenderStrobo",
                                               "exiting ERenderer::RenderSceneBase", // the scene-depth pass
                                               "exiting ERenderer::RenderScene"};
    // The log lines the test watches: every pass of the lighting path, the simple path's
    // mark and the skipped-frame mark.
    std::vector<std::string> passes = lighting;
    passes.insert(passes.end(), {"Before RenderSimpleMeshes", "Skipping frame after save"});
    auto frameOf = [&] {
        tree->Write("!techs.txt", "");
        Frame();
        std::vector<std::string> seen;
        for (const std::string& line : TraceLines(*tree))
            if (std::find(passes.begin(), passes.end(), line) != passes.end()) seen.push_back(line);
        return seen;
    };
    for (bool shadows : {true, false}) {
        g_Settings.DrawShadows = shadows;
        EXPECT_EQ(frameOf(), lighting) << "shadows " << shadows;
    }
    g_Settings.SimpleShading = true;
    std::vector<std::string> simple = lighting;
    *std::find(simple.begin(), simple.end(), "RenderMeshesSkylight") = "Before RenderSimpleMeshes";
    EXPECT_EQ(frameOf(), simple);

    SaveMgr.dwFramesSinceLoad = 4;
    EXPECT_EQ(frameOf(), (std::vector<std::string>{"Skipping frame after save", "ERenderer::RenderScene",
                                                   "Skipping frame after save"}));
}

} // namespace
