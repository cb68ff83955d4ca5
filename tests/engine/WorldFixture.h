// World-file tests: the engine fixture with the fixture worlds and the demo world at
// hand, the files their objects name, and the global state a load leaves reset after.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "EngineFixture.h"
#include "app/Console.h"
#include "app/Settings.h"
#include "engine/BezierMgr.h"
#include "engine/Camera.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "engine/WorldMgr.h"
#include "player/Bronie.h"

namespace qvtest {

class WorldTest : public EngineTest {
protected:
    // A world's keys reach the environment, the console's variables, the camera's clear
    // colour and the settings; each test starts from the state of a fresh process.
    void SetUp() override {
        EngineTest::SetUp();
        savedSettings = g_Settings;
        Environment = Env();
        Console.DeleteVariables();
        Camera.dwBackgroundColor = 0;
    }

    void TearDown() override {
        Environment.DeleteSkyMesh();
        Environment = Env();
        Console.DeleteVariables();
        VisBlockers.Clear();
        BezierMgr.Clear();
        EngineTest::TearDown();
        g_Settings = savedSettings;
    }

    GameSettings savedSettings{};

    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string Fixture(const char* name) {
        return ReadHostFile(std::filesystem::path(QV_FIXTURES_DIR) / "worlds" / name);
    }

    // Writes the world text into the tree, creates every mesh, skinned model and sky
    // mesh file it names (meshes as the probe mesh) but those named
    // "missing", then loads it.
    bool LoadText(const std::string& text, const char* worldFile = "worlds\\w.w") {
        std::string host(worldFile);
        for (char& c : host)
            if (c == '\\') c = '/';
        tree.Write(host, text);
        CreateNamedFiles(text);
        return WorldMgr.LoadWorld(worldFile);
    }

    void CreateNamedFiles(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key;
            std::string file;
            words >> key >> file;
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if ((key != "mesh" && key != "skinmesh" && key != "sky_mesh") || file.size() < 2) continue;
            if (file.find("missing") != std::string::npos) continue;
            for (char& c : file)
                if (c == '\\') c = '/';
            if (!file.empty() && file.back() == '\r') file.pop_back();
            if (tree.Exists(file)) continue;
            const bool blocker = file.find("visibility_blocker") != std::string::npos;
            tree.Write(file, key == "skinmesh" ? kProbeSkinX : blocker ? kProbeQuadX : kProbeMeshX);
        }
    }

    // The demo world with its paths and the meshes and textures it names, from data/;
    // the projector's texture, which the stand-in looks for at the root, as a stub.
    void CopyDemoWorld() {
        const std::filesystem::path data(QV_DATA_DIR);
        for (const char* folder : {"worlds", "models", "prefabs", "textures"})
            tree.CopyFrom(data / folder, folder);
        tree.Write("projector_grid.tga", "texture");
    }

    // The live record of that name among meshes, skinned meshes, lights and projectors.
    static HOBJECT Named(const char* name) { return Engine.FindObject(name, true); }
};

// The demo world in the tree, for the fixture or the test to enter; left again, with the
// loading screen closed, after each test.
class DemoWorldTest : public WorldTest {
protected:
    static constexpr const char* kDemoWorld = "worlds\\test.w";

    void SetUp() override {
        WorldTest::SetUp();
        CopyDemoWorld();
    }

    void TearDown() override {
        Engine.ProcessStartWorld("*");
        Bronie.Reset(); // weapons kept across worlds would come back in the next case
        Console.EndLoadingBlock();
        WorldTest::TearDown();
    }
};

} // namespace qvtest
