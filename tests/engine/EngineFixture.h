// A data tree with the model files the stand-in render objects accept, the engine's
// table emptied after every test, and the console's log and stand-in calls at hand.
#pragma once

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/StandInCalls.h"
#include "game/MainGame.h"
#include "support/TempTree.h"

namespace qvtest {

inline const char* kMeshFile = "meshes\\box.x";
inline const char* kSkinFile = "models\\hero\\hero.x";
inline const char* kTextureFile = "bialy.tga";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("meshes/box.x", "mesh");
        tree.Write("models/hero/hero.x", "model");
        tree.Write("bialy.tga", "texture");
        g_StandInCalls.clear();
        MainGame.dwLevelFrameCounter = 0;
        EngineObject.hLastShaker = nullptr;
        EngineObject.hDirectionTarget = nullptr;
    }

    // The ambient sound's handle dies with the sound manager's records.
    void TearDown() override {
        EngineObject.StopAmbientSound();
        Engine.Release();
    }

    static const char* FileOf(DWORD type) {
        switch (type) {
        case OT_MESH:
            return kMeshFile;
        case OT_SKINMESH:
            return kSkinFile;
        case OT_SPRITE:
            return "sprites\\flare.tga";
        default:
            return "";
        }
    }

    static HOBJECT Add(DWORD type, const char* file = nullptr) {
        EObjectDesc desc;
        desc.dwType = type;
        std::snprintf(desc.szFileName, sizeof(desc.szFileName), "%s", file ? file : FileOf(type));
        return Engine.AddObject(&desc);
    }

    // The console's messages since the last call, one per line.
    std::string TakeConsole() {
        const std::string log = tree.Read("!console.txt");
        const std::string text = log.substr(consoleRead);
        consoleRead = log.size();
        return text;
    }

    static bool Called(const char* operation) {
        return std::find(g_StandInCalls.begin(), g_StandInCalls.end(), operation) != g_StandInCalls.end();
    }

    qvtest::TempTree tree;
    size_t consoleRead = 0;
};

} // namespace qvtest
