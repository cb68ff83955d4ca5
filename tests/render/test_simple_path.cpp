// The simple lighting path and the displacement pass on a real device: techniques chosen
// from texture features, the point lights a surface is sent, and which pass draws a
// displace-mapped wall (with its map on stage 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "FrameFixture.h"
#include "support/ProbeSkin.h"

namespace simple_path_test {

using qvtest::FrameTest;

constexpr DWORD kShown = 0x1;
constexpr DWORD kCastsShadows = 0x10;

class LitPathTest : public FrameTest {
protected:
    void TearDown() override {
        g_Settings = GameSettings();
        FrameTest::TearDown();
    }

    static HOBJECT Light(const D3DXVECTOR3& at, float power, float range, const D3DXVECTOR3& colour,
                         DWORD flags = kShown) {
        return PlaceLight(at, power, range, flags, colour);
    }

    static void LitBy(HOBJECT h, const std::vector<HOBJECT>& lights) {
        h->dwNumLights = 0;
        for (HOBJECT light : lights) h->pLights[h->dwNumLights++] = light;
    }

    // The scene passes of a frame whose update and pre-render have run.
    void RenderOnly() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        Renderer.RenderScene();
        device->EndScene();
    }

    // Registers a file of the data tree under the test's tree, as the start-up scan does.
    void CopyData(const char* from, const char* to) {
        std::ifstream in(std::string(QV_DATA_DIR) + "/" + from, std::ios::binary);
        tree->Write(to, std::string(std::istreambuf_iterator<char>(in), {}));
        std::string gamePath = std::string(".\\") + to;
        std::replace(gamePath.begin(), gamePath.end(), '/', '\\');
        Renderer.RegisterTextureFile(gamePath.c_str());
    }
};

// What one draw of the scene passes saw: the object, the technique, the point lights the
// effect holds and the texture on stage 6.
struct Draw {
    HOBJECT object;
    D3DXHANDLE technique;
    BOOL use[3];
    D3DXVECTOR4 position[3];
    IDirect3DBaseTexture9* stage6;
};
std::vector<Draw> g_Draws;
ID3DXEffect* g_LightsOf = nullptr; // the effect whose light values the draws record

void RecordDraw(HOBJECT h, DWORD) {
    Draw draw{h, RenderStates.hTechnique, {}, {}, nullptr};
    if (g_LightsOf) {
        g_LightsOf->GetValue(g_LightsOf->GetParameterByName(nullptr, "g_bUseLight"), draw.use,
                             sizeof draw.use);
        g_LightsOf->GetVectorArray("g_vLightPos", draw.position, 3);
    }
    g_pD3DInterface->GetTexture(6, &draw.stage6);
    if (draw.stage6) draw.stage6->Release();
    g_Draws.push_back(draw);
}

bool IsTechniqueOf(ID3DXEffect* effect, D3DXHANDLE technique) {
    for (UINT i = 0; D3DXHANDLE t = effect->GetTechnique(i); ++i)
        if (t == technique) return true;
    return false;
}

std::vector<Draw> DrawsOf(HOBJECT h) {
    std::vector<Draw> found;
    std::copy_if(g_Draws.begin(), g_Draws.end(), std::back_inserter(found),
                 [h](const Draw& d) { return d.object == h; });
    return found;
}

// With SimpleShading the mesh technique carries the layer and environment digits
// ("RenderScene" without either), the skinned one only the environment's, whatever
// DrawEnvironmental says. A surface is sent the first three switched-on, approved lights
// of its list: an unapproved one gives its place to the next, and the red fourth light
// then shows on the wall.
TEST_F(LitPathTest, TheSimplePathChoosesTechniquesByFeatureAndSendsThreeApprovedLights) {
    g_Settings.SimpleShading = true;
    std::string probe = qvtest::kProbeSkinX; // turned to face the camera
    probe.replace(probe.find("3;0,1,2;, 3;0,2,3;;"), 19, "3;0,2,1;, 3;0,3,2;;");
    tree->Write("models/probe/probe.x", probe);
    HOBJECT wall = Place("meshes\\wall.x", 0, 0, 200);
    EObjectDesc desc;
    desc.dwType = OT_SKINMESH;
    std::snprintf(desc.szFileName, sizeof desc.szFileName, "models\\probe\\probe.x");
    desc.vPos = D3DXVECTOR3(70, -50, 200);
    HOBJECT model = Engine.AddObject(&desc);
    ASSERT_TRUE(wall && model);
    EEngine::SetObjectFlags(model, kShown, 0xFFFFFFFF);
    wall->dwFlag2 = scene_pass::FLAG2_NO_FOG;
    const D3DXVECTOR3 white(1, 1, 1);
    std::vector<HOBJECT> lights;
    for (int i = 0; i < 3; ++i) lights.push_back(Light({-500.0f - float(i), 0, 0}, 0.01f, 10, white));
    lights.push_back(Light({0, 0, 150}, 2.0f, 300, D3DXVECTOR3(1, 0, 0)));
    lights.push_back(Light({500, 0, 0}, 0.01f, 10, white));
    Frame();
    LitBy(wall, lights);
    LitBy(model, lights);

    strtexture* wallTexture = Renderer.FindTexture("wall.tga");
    strtexture* modelTexture = Renderer.FindTexture("bialy.tga");
    ASSERT_TRUE(wallTexture && modelTexture);
    ID3DXEffect* simpleMesh = EffectMgr.FindEffect("SimpleMesh")->pEffect;
    ID3DXEffect* simpleSkin = EffectMgr.FindEffect("SimpleSkinmesh")->pEffect;
    scene_pass::g_pDrawTrace = RecordDraw;
    g_LightsOf = simpleMesh;
    const struct {
        bool layers, environment, drawEnvironmental;
        const char* meshTechnique;
        const char* skinTechnique;
    } features[] = {{false, false, true, "RenderScene", "RenderScene"},
                    {true, false, true, "RenderScene10", "RenderScene"},
                    {false, true, true, "RenderScene01", "RenderScene1"},
                    {true, true, false, "RenderScene11", "RenderScene1"}};
    for (const auto& f : features) {
        SCOPED_TRACE(f.meshTechnique);
        wallTexture->multitexture = f.layers;
        wallTexture->environmental = f.environment ? wallTexture : nullptr;
        modelTexture->environmental = f.environment ? modelTexture : nullptr;
        g_Settings.DrawEnvironmental = f.drawEnvironmental;
        g_Draws.clear();
        Frame();
        const auto drawnWith = [](HOBJECT h, D3DXHANDLE technique) {
            const std::vector<Draw> draws = DrawsOf(h);
            return std::any_of(draws.begin(), draws.end(),
                               [&](const Draw& d) { return d.technique == technique; });
        };
        EXPECT_TRUE(drawnWith(wall, simpleMesh->GetTechniqueByName(f.meshTechnique)));
        EXPECT_TRUE(drawnWith(model, simpleSkin->GetTechniqueByName(f.skinTechnique)));
    }
    wallTexture->multitexture = 0;
    wallTexture->environmental = nullptr;
    modelTexture->environmental = nullptr;

    const struct {
        HOBJECT unapproved;
        int sent[3];
        bool red;
    } approvals[] = {{nullptr, {0, 1, 2}, false}, {lights[1], {0, 2, 3}, true}};
    for (const auto& a : approvals) {
        UpdateAndPreRender();
        for (HOBJECT light : lights) light->bApprovedLight = light != a.unapproved;
        g_Draws.clear();
        RenderOnly();
        const D3DXHANDLE plain = simpleMesh->GetTechniqueByName("RenderScene");
        const std::vector<Draw> draws = DrawsOf(wall);
        const auto simple =
            std::find_if(draws.begin(), draws.end(), [&](const Draw& d) { return d.technique == plain; });
        ASSERT_NE(simple, draws.end());
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(simple->use[i]);
            EXPECT_EQ(simple->position[i].x, lights[size_t(a.sent[i])]->vPos.x) << "light " << i;
        }
        const std::uint32_t pixel = PixelAt(D3DXVECTOR3(0, 0, 200));
        EXPECT_EQ(Channel(pixel, 16) > Channel(kWallColour, 16) + 40, a.red) << std::hex << pixel;
    }
}

// With DrawDisplace the stone wall of the demo data, lit by a shadow-casting light, is
// drawn by "displace" with its height map on stage 6, and the point-light pass leaves
// it; without DrawDisplace the point-light pass draws it and the displacement pass does
// not run. A wall lit by the sky alone is never drawn by the displacement pass.
TEST_F(LitPathTest, DrawDisplaceMovesTheDisplacedWallToItsOwnPass) {
    CopyData("textures/demo/relief.tga", "textures/relief.tga");
    CopyData("textures/demo/relief_normal.tga", "textures/relief_normal.tga");
    CopyData("textures/demo/relief_height.tga", "textures/relief_height.tga");
    tree->Write("scripts/relief.txt", "texture relief.tga\ndisplace relief_height.tga\n");
    Renderer.ParseTextureScript("scripts\\relief.txt");
    tree->Write("meshes/relief.x", qvtest::QuadMesh("relief.tga", 40));
    HOBJECT wall = Place("meshes\\relief.x", 0, 0, 200);
    ASSERT_NE(wall, nullptr);
    wall->dwFlag2 = scene_pass::FLAG2_NO_FOG;
    HOBJECT lamp = Light({0, 0, 100}, 1.0f, 400, D3DXVECTOR3(1, 1, 1), kShown | kCastsShadows);
    LitBy(wall, {lamp});
    const strtexture* relief = Renderer.FindTexture("relief.tga");
    ASSERT_TRUE(relief && relief->displace);
    ID3DXEffect* displace = EffectMgr.FindEffect("displace")->pEffect;
    ID3DXEffect* light = EffectMgr.FindEffect("light")->pEffect;
    scene_pass::g_pDrawTrace = RecordDraw;
    g_LightsOf = nullptr;
    const struct {
        bool drawDisplace, lamp, byDisplace, byLight;
    } cases[] = {{true, true, true, false}, {false, true, false, true}, {true, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "DrawDisplace " << c.drawDisplace << " lamp " << c.lamp);
        g_Settings.DrawDisplace = c.drawDisplace;
        LitBy(wall, c.lamp ? std::vector<HOBJECT>{lamp} : std::vector<HOBJECT>{});
        g_Draws.clear();
        Frame();
        bool byDisplace = false, byLight = false;
        for (const Draw& d : DrawsOf(wall)) {
            if (d.technique == displace->GetTechniqueByName("RenderScene")) {
                byDisplace = true;
                EXPECT_EQ(d.stage6, relief->displace->pTexture) << "the height map on stage 6";
            }
            byLight = byLight || IsTechniqueOf(light, d.technique);
        }
        EXPECT_EQ(byDisplace, c.byDisplace);
        EXPECT_EQ(byLight, c.byLight);
        EXPECT_EQ(bool(Renderer.m_bShadowcasterDisplace), c.byDisplace);
    }
    EXPECT_GT(Brightness(PixelAt(D3DXVECTOR3(0, 0, 200))), 0) << "the sky-lit wall is still drawn";
}

} // namespace simple_path_test
