// A data tree with a real mesh file and small real skinned model, the engine's
// table emptied after every test, and the console's log and the call log at hand.
#pragma once

#include <cstring>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "engine/Engine.h"
#include "render/Renderer.h"
#include "engine/EngineObject.h"
#include "engine/CallLog.h"
#include "game/MainGame.h"
#include "mesh/MeshSocketsMgr.h"
#include "physics/PlayerSlide.h"
#include "player/FX.h"
#include "player/Player.h"
#include "support/ProbeMesh.h"
#include "support/BinaBytes.h"
#include "support/ConsoleTail.h"
#include "support/ProbeSkin.h"
#include "support/TempTree.h"

namespace qvtest {

inline const char* kMeshFile = "meshes\\box.x";
inline const char* kQuadFile = "meshes\\quad.x"; // a quad of half-size 40 in its x-y plane
inline const char* kSkinFile = "models\\hero\\hero.x";
inline const char* kTextureFile = "bialy.tga";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("meshes/box.x", kProbeMeshX);
        tree.Write("meshes/quad.x", kProbeQuadX);
        tree.Write("models/hero/hero.x", kProbeSkinX);
        tree.Write("models/hero/collisions.txt", kProbeSkinZones);
        tree.Write("models/hero/animations/walk.bin", OneTrackClip());
        tree.Write("models/hero/animations/talk.bin", OneTrackClip());
        tree.Write("bialy.tga", "texture");
        tree.Write("sprites/flare.tga", "texture"); // the sprites' texture
        tree.Write("!opt/.gitignore", "*\n");
        Renderer.Init(); // the tree's texture files, as at start-up
        g_CallLog.clear();
        MainGame.dwLevelFrameCounter = 0;
        EngineObject.hLastShaker = nullptr;
        EngineObject.hDirectionTarget = nullptr;
        g_bSaveReadError = false; // a save read by an earlier test may have left it set
    }

    // The ambient sound's handle dies with the sound manager's records.
    void TearDown() override {
        FX.RemoveAllFX();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        EngineObject.StopAmbientSound();
        MovePlayerSlide.ResetFinder(1);
        Player.m_hHeroStanding = Player.m_hHeroCrouched = nullptr;
        Engine.Release();
        Renderer.FreeTextureDefinitions();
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

    // A bare effect description (no type, endless life) in the effects cache.
    static void AddEffectDescription(const char* name) {
        for (strFXDesc& d : FX.m_Cache)
            if (!d.szName[0]) {
                std::snprintf(d.szName, sizeof d.szName, "%s", name);
                d.fLifeTime = -1.0f;
                return;
            }
    }

    // Live effect instances started from the named description.
    static int CountLiveEffects(const char* name) {
        int count = 0;
        for (DWORD slot = 1; slot < MAX_FX_INSTANCES; ++slot)
            if (FX.m_Instances[slot].bUsed && std::strcmp(FX.m_Instances[slot].szName, name) == 0) ++count;
        return count;
    }

    static HOBJECT Add(DWORD type, const char* file = nullptr) {
        EObjectDesc desc;
        desc.dwType = type;
        std::snprintf(desc.szFileName, sizeof(desc.szFileName), "%s", file ? file : FileOf(type));
        return Engine.AddObject(&desc);
    }

    // One frame of the engine's object update, `seconds` long.
    static void Frame(float seconds = 0.02f) {
        Engine.fFrameTime = seconds;
        EngineObject.Update();
    }

    // A socket file for one socket of a mesh, read by the sockets manager at once.
    void AddSocketFile(const char* meshFile, const char* socket, const D3DXVECTOR3& at) {
        char text[512];
        std::snprintf(text, sizeof text, "mesh_filename %s\nsocket %s %.6f %.6f %.6f\n", meshFile, socket, double(at.x),
                      double(at.y), double(at.z));
        tree.Write("scripts/mesh_sockets/" + std::string(socket) + ".txt", text);
        MeshSocketsMgr.Init();
    }

    // The console's messages since the last call, one per line.
    std::string TakeConsole() {
        return consoleLog.Take();
    }

    static bool Called(const char* operation) {
        return std::find(g_CallLog.begin(), g_CallLog.end(), operation) != g_CallLog.end();
    }

    qvtest::TempTree tree;
    ConsoleTail consoleLog{tree};
};

} // namespace qvtest
