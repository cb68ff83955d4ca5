// The renderer's frame on a real device: the shipped effects, quads and boxes with
// textures made for the test, the camera at the origin looking along +z, and frames
// driven through the visibility pass and the renderer's three calls. Pixels are read
// back from the back buffer.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/D3DAppFixture.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "platform/d3dx9/TextureFiles.h"
#include "render/EffectMgr.h"
#include "render/RenderOccluder.h"
#include "render/Renderer.h"
#include "render/ScenePass.h"
#include "support/ProbeMesh.h"
#include "support/ProbeSkin.h"

namespace qvtest {

// A quad facing -z, corners (±half, ±half, 0), with normals and one textured material.
inline std::string QuadMesh(const char* texture, int half) {
    const std::string h = std::to_string(half);
    return "xof 0303txt 0032\nMesh Quad {\n 4;\n -" + h + ";-" + h + ";0;, -" + h + ";" + h + ";0;, " + h + ";" + h +
           ";0;, " + h + ";-" + h +
           ";0;;\n 2;\n 3;0,1,2;, 3;0,2,3;;\n MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
           " MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n MeshMaterialList { 1; 2; 0,0;;\n  Material { "
           "1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
           texture + "\"; } }\n }\n}\n";
}

inline std::string SolidTga(std::uint32_t argb) {
    return TgaFile(4, 4, std::vector<std::uint32_t>(16, argb), false);
}

class FrameTest : public D3DAppTest {
protected:
    static constexpr std::uint32_t kWallColour = 0xFF40C080;
    static constexpr std::uint32_t kFarColour = 0xFF2040E0;

    void SetUp() override {
        D3DAppTest::SetUp();
        savedSky.Save();
        // No sunlight unless a test asks for it: surfaces show texture x ambient.
        Environment.SetSkyLightColor(0, 0);
        tree->CopyFrom(std::string(QV_DATA_DIR) + "/fx", "fx");
        tree->Write("bialy.tga", SolidTga(0xFFFFFFFF));
        tree->Write("textures/wall.tga", SolidTga(kWallColour));
        tree->Write("textures/wall_normal.tga", SolidTga(0xFF8080FF));
        tree->Write("textures/far.tga", SolidTga(kFarColour));
        tree->Write("textures/white.tga", SolidTga(0xFFFFFFFF));
        // Left half alpha 128 (kept by the alpha test), right half 127 (dropped).
        std::vector<std::uint32_t> fence(8 * 8);
        for (int i = 0; i < 64; ++i) fence[size_t(i)] = (i % 8 < 4 ? 0x80000000u : 0x7F000000u) | 0x00FF00FFu;
        tree->Write("textures/fence.tga", TgaFile(8, 8, fence, false));
        tree->Write("textures/stain.tga", SolidTga(0xFF404040));
        tree->Write("textures/sign.tga", SolidTga(0xFF808080));
        tree->Write("textures/glassbox.tga", SolidTga(0xFFFFFFFF));
        tree->Write("textures/spr_laser_bialy.tga", SolidTga(0xFFFFFFFF));
        tree->Write("textures/spr_pylek_lasera_bialy.tga", SolidTga(0xFFFFFFFF));
        tree->Write("textures/glass.tga", SolidTga(0x80FF0000)); // red, half see-through
        tree->Write("textures/floor.tga", SolidTga(0xFFFFFFFF));
        tree->Write("textures/floor_normal.tga", SolidTga(0xFF8080FF));
        tree->Write("scripts/textures.txt",
                    "texture fence.tga\ntransparent\n\ntexture stain.tga\nstain\n\ntexture sign.tga\nadditive\n"
                    "appear_distance 1000\n\ntexture glassbox.tga\ntransparent\n\ntexture glass.tga\ntranslucent\n");
        tree->Write("meshes/wall.x", QuadMesh("wall.tga", 40));
        tree->Write("meshes/far.x", QuadMesh("far.tga", 400));
        tree->Write("meshes/white.x", QuadMesh("white.tga", 400));
        tree->Write("meshes/fence.x", QuadMesh("fence.tga", 40));
        tree->Write("meshes/stain.x", QuadMesh("stain.tga", 20));
        tree->Write("meshes/sign.x", QuadMesh("sign.tga", 20));
        tree->Write("meshes/glass.x", QuadMesh("glass.tga", 20));
        tree->Write("meshes/box.x", kProbeMeshX);
        std::string glassBox = kProbeMeshX;
        glassBox.replace(glassBox.find("bialy.tga"), 9, "glassbox.tga");
        tree->Write("meshes/glassbox.x", glassBox);
        tree->Write("!opt/.gitignore", "*\n");
        ASSERT_TRUE(StartDevice());
        device = g_pD3DInterface;
        RenderOccluder.CreateTarget();
        EngineObject.OnEnterWorld();
        SaveMgr.dwFramesSinceLoad = 10;
        MainGame.dwLevelFrameCounter = 300;
        Environment.SetAmbientColor(0xFFFFFFFF, 0);
        const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, 1);
        Camera.SetPosition(&origin);
        const ERotation view(&ahead);
        Camera.SetTransform(&view);
        Camera.SetupCamera();
        Camera.dwBackgroundColor = 0xFF000000;
    }

    void TearDown() override {
        scene_pass::g_pDrawTrace = nullptr;
        Engine.DeleteWorldObjects(true);
        EngineObject.OnExitWorld();
        SaveMgr.dwFramesSinceLoad = 0;
        MainGame.dwLevelFrameCounter = 0;
        savedSky.Restore();
        D3DAppTest::TearDown();
    }

    static constexpr std::uint32_t kSkyColour = 0xFF3070B0;

    // The demo world's sky box with a plain texture of kSkyColour, as the world's sky.
    void UseDemoSky() {
        std::ifstream sky(std::string(QV_DATA_DIR) + "/models/sky/sky.x", std::ios::binary);
        tree->Write("models/sky/sky.x", std::string(std::istreambuf_iterator<char>(sky), {}));
        tree->Write("textures/sky.tga", SolidTga(kSkyColour));
        Renderer.FreeTextureDefinitions();
        Renderer.Init();
        Environment.CreateSkyMesh("models\\sky\\sky.x");
    }

    // A mesh object at the point, shown and drawable, lit by the sky light.
    static HOBJECT Place(const char* file, float x, float y, float z) {
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", file);
        desc.vPos = D3DXVECTOR3(x, y, z);
        HOBJECT h = Engine.AddObject(&desc);
        if (h) EEngine::SetObjectFlags(h, 1, 0xFFFFFFFF);
        return h;
    }

    // The probe skinned model turned to face the camera, at the point, shown.
    HOBJECT PlaceProbeSkin(float x, float y, float z) {
        std::string probe = kProbeSkinX;
        probe.replace(probe.find("3;0,1,2;, 3;0,2,3;;"), 19, "3;0,2,1;, 3;0,3,2;;");
        tree->Write("models/probe/probe.x", probe);
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "models\\probe\\probe.x");
        desc.vPos = D3DXVECTOR3(x, y, z);
        HOBJECT h = Engine.AddObject(&desc);
        if (h) EEngine::SetObjectFlags(h, 1, 0xFFFFFFFF);
        return h;
    }

    // A point light at the point with the given power, range, flag word and colour.
    static HOBJECT PlaceLight(const D3DXVECTOR3& at, float power, float range, DWORD flags,
                              const D3DXVECTOR3& colour = D3DXVECTOR3(1, 1, 1)) {
        EObjectDesc desc;
        desc.dwType = OT_LIGHT;
        desc.vPos = at;
        HOBJECT h = Engine.AddObject(&desc);
        EEngine::SetObjectFlags(h, flags, 0xFFFFFFFF);
        EEngine::SetLightRange(h, range);
        h->fPower = power;
        h->vScale = colour;
        return h;
    }

    // The frame's update (visibility, the renderer's update) and its pre-render.
    void UpdateAndPreRender(float seconds = 0.02f) {
        Engine.fFrameTime = seconds;
        Renderer.ClearFrameFlags();
        EngineObject.Update();
        Renderer.Update();
        Engine.Prerender();
        Renderer.PreRenderScene();
    }

    // A whole frame: update, pre-render, then the scene inside BeginScene/EndScene.
    void Frame(float seconds = 0.02f) { FrameDrawing(seconds, nullptr); }

    // A whole frame with a world effect drawn over the scene, with no shaders and no
    // vertex declaration left set for it.
    void FrameWithEffect(void (*drawEffect)()) { FrameDrawing(0.02f, drawEffect); }

    void FrameDrawing(float seconds, void (*drawEffect)()) {
        UpdateAndPreRender(seconds);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        Renderer.RenderScene();
        if (drawEffect) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            device->SetVertexDeclaration(nullptr);
            drawEffect();
        }
        device->EndScene();
    }

    // The back buffer's pixel a world point falls on, in the camera's view.
    struct ScreenPoint {
        int x, y;
    };
    static ScreenPoint ScreenOf(const D3DXVECTOR3& world) {
        D3DXVECTOR4 clip;
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &Camera.matView, &Camera.matProj);
        D3DXVec3Transform(&clip, &world, &viewProjection);
        return {int((clip.x / clip.w * 0.5f + 0.5f) * float(g_Settings.screenwidth)),
                int((0.5f - clip.y / clip.w * 0.5f) * float(g_Settings.screenheight))};
    }

    // The back buffer's pixel at a world point, as 0x00RRGGBB.
    std::uint32_t PixelAt(const D3DXVECTOR3& world) {
        const ScreenPoint at = ScreenOf(world);
        const std::vector<std::uint32_t> pixels = BackBufferPixels();
        return pixels.at(size_t(at.y) * size_t(g_Settings.screenwidth) + size_t(at.x)) & 0xFFFFFFu;
    }

    static int Channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }
    static int Brightness(std::uint32_t rgb) { return Channel(rgb, 16) + Channel(rgb, 8) + Channel(rgb, 0); }

    IDirect3DDevice9* device = nullptr;

    // The environment's sky lights, put back after each test.
    struct SkyLights {
        DWORD colour[Env::kSkyLights];
        float power[Env::kSkyLights];
        D3DXVECTOR3 direction[Env::kSkyLights];
        BYTE on[Env::kSkyLights];
        void Save() {
            std::copy(std::begin(Environment.dwSkyLightColor), std::end(Environment.dwSkyLightColor), colour);
            std::copy(std::begin(Environment.fSkyLightPower), std::end(Environment.fSkyLightPower), power);
            std::copy(std::begin(Environment.vSkyLightDirection), std::end(Environment.vSkyLightDirection), direction);
            std::copy(std::begin(Environment.bSkyLightUse), std::end(Environment.bSkyLightUse), on);
        }
        void Restore() const {
            std::copy(std::begin(colour), std::end(colour), Environment.dwSkyLightColor);
            std::copy(std::begin(power), std::end(power), Environment.fSkyLightPower);
            std::copy(std::begin(direction), std::end(direction), Environment.vSkyLightDirection);
            std::copy(std::begin(on), std::end(on), Environment.bSkyLightUse);
        }
    } savedSky;
};

} // namespace qvtest
