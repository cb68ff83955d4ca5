// The engine fixture with the AI, the character table and the settings the AI reads
// put back to their start-up state around every test.
#pragma once

#include <cstring>
#include <string>

#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/BezierMgr.h"
#include "engine/DeathParams.h"
#include "engine/GameAI.h"
#include "engine/EngineFixture.h"
#include "game/MainGame.h"

namespace qvtest {

class AITest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Reset();
    }

    void TearDown() override {
        Reset();
        EngineTest::TearDown();
    }

    static void Reset() {
        GameAI.ClearZmienne();
        GameAI.ClearScripts();
        BezierMgr.Clear();
        g_Settings.Debug = 0;
        g_Settings.RaportVariables = false;
        Engine.fFrameTime = 0.0f;
        Engine.bStopCutsceneRequest = 0;
        Engine.szCurrentWorld[0] = '\0';
        for (strPostac& character : PostacMgr.m_Postacie) character = strPostac{};
    }

    // Writes the script file, reads the scripts, selects the test world's and starts the
    // AI at frame 150, as a level does.
    void StartLevelScript(const std::string& text) {
        tree.Write("scripts/ai/level.txt", text);
        GameAI.LoadScripts();
        std::strcpy(Engine.szCurrentWorld, "worlds\\test.w");
        GameAI.SelectLevelScript();
        GameAI.Activate();
        MainGame.dwLevelFrameCounter = 150;
    }

    // Runs the AI for a number of frames of dt seconds from the level counter's start.
    static void RunFrames(int frames, float dt) {
        Engine.fFrameTime = dt;
        for (int i = 0; i < frames; ++i) GameAI.Update();
    }

    // Blocks that do nothing but let the object's action run (bHasRun) or let it die (bDead).
    static void GiveEmptyAction(HOBJECT h) {
        EActionParams action;
        action.bEnabled = 1;
        EEngine::SetActionParams(h, &action);
    }

    static void GiveEmptyDeath(HOBJECT h) {
        EDeathParams death;
        death.bActive = 1;
        EEngine::SetDeathParams(h, &death);
    }

    // A character with a bare description and a skinned body, so that a kill is real.
    static strPostac* AddCharacter(int slot, const char* name) {
        static strPostacDsc description{};
        strPostac& character = PostacMgr.m_Postacie[slot];
        character.bUsed = 1;
        character.pDsc = &description;
        character.vPos = D3DXVECTOR3(0.0f, 0.0f, 100000.0f); // out of earshot: no death cry, no fall
        character.fDistToCamera = 100000.0f;
        character.pModel = Engine.AddMeshObject(OT_SKINMESH, kSkinFile, 1, 0, &character.vPos, nullptr);
        std::strncpy(character.szName, name, sizeof character.szName - 1);
        return &character;
    }
};

} // namespace qvtest
