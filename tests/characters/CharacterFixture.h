// The engine fixture with the test guards' descriptions read by the real parser, the
// character manager started empty, and frames of the manager's update.
#pragma once

#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "engine/GameAI.h"
#include "engine/EngineFixture.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "player/Player.h"

namespace qvtest {

// A path graph of one node at the point: characters act only while they stand on a
// graph, and every character finds this node as its place.
inline void OneNodeGraph(const D3DXVECTOR3& at) {
    PathMgr.Clear();
    strPath* graph = PathMgr.AddPath();
    strPlace* node = PathMgr.NewPlace();
    node->pos = node->realpos = at;
    CPathMgr::InsertPlace(graph, node);
}

// A character of the description with its body at the point, facing +z, in its default
// phase.
inline strPostac* SpawnCharacter(const char* description, const D3DXVECTOR3& at) {
    const ERotation facing;
    strPostac* c = PostacMgr.CreateCharacter(description, &at, &facing);
    if (!c) return nullptr;
    PostacMgr.InitCharacter(c, nullptr);
    PostacMgr.SetFaza(c, c->pDsc->szDefaultFaza);
    return c;
}

class CharacterTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tree.CopyFrom(Fixture("character_phases"));
        // The phases' own clip, so that a phase waits for its animation to end.
        tree.Write("models/hero/animations/stoi.bin", OneTrackClip());
        for (const char* boredom : {"czujny_nuda1", "czujny_nuda2", "czujny_nuda3"})
            tree.Write(std::string("models/hero/animations/") + boredom + ".bin", OneTrackClip());
        savedSettings = g_Settings;
        PostacMgr = CPostacMgr{};
        PostacMgr.LoadDescriptions();
        g_PlayerState.m_bHero = 1;
        MainGame.dwLevelFrameCounter = 300;
        OneNodeGraph(D3DXVECTOR3(0, 0, 0));
    }

    void TearDown() override {
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PathMgr.Clear();
        GameAI.ClearZmienne(); // phases set script variables
        g_Settings = savedSettings;
        g_PlayerState = PlayerState{};
        Panel.WideScreen = Panel.bPanoramicScreen = 0;
        SaveMgr.bJustLoaded = 0;
        Engine.hForceLookFrom = Engine.hForceLookAt = nullptr;
        EngineTest::TearDown();
    }

    // A guard of the description with its body, in its default phase.
    static strPostac* Spawn(const char* description = "guard", const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 0)) {
        return SpawnCharacter(description, at);
    }

    // Frames of the character manager, `seconds` each.
    static void Run(int frames, float seconds) {
        Engine.fFrameTime = seconds;
        for (int i = 0; i < frames; ++i) PostacMgr.Update();
    }

    static const char* PhaseOf(const strPostac* c) { return c->pActFaza ? c->pActFaza->szName : ""; }

    GameSettings savedSettings{};
};

} // namespace qvtest
