// A world for the characters' senses: the engine with real meshes for walls and the
// hero's body, the demo guard's skinned model placed at the origin facing +z, and a
// guard character filled by hand around it (description, one phase, slot).
#pragma once

#include <memory>

#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "game/MainGame.h"
#include "physics/PhysicsFixture.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "support/GuardTree.h"
#include "support/SkinInstance.h"

namespace qvtest {

class SensesTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        StartGuardTree(tree);
        savedState = g_PlayerState;
        g_PlayerState = PlayerState{};
        Hero(1); // the stealth rules unless a case says otherwise
        Stick.m_bOn = 0;
        Stick.m_hBody = nullptr;
        Player.m_bCrouching = Player.m_bMoving = Player.m_bRunning = 0;
        Player.m_fExposure = 1.0f;
        Player.m_fNoise = 0.0f;
        MainGame.dwLevelFrameCounter = 1000;
        Engine.hForceLookFrom = nullptr;

        std::snprintf(dsc.szName, sizeof dsc.szName, "guard");
        std::snprintf(dsc.szSocketEyes, sizeof dsc.szSocketEyes, "oczy");
        dsc.fKatKontaktu = D3DX_PI * 0.5f;
        dsc.fOdlegloscKontaktu = 640.0f;
        dsc.fHP = 100.0f;
        std::snprintf(phase.szName, sizeof phase.szName, "stoi");
        std::snprintf(estimate.szName, sizeof estimate.szName, "estimate");
        std::snprintf(botStoi.szName, sizeof botStoi.szName, "bot_stoi");
        dsc.pFazy = &phase;
        phase.pNext = &estimate;
        estimate.pNext = &botStoi;

        mgr = std::make_unique<CPostacMgr>();
        mgr->m_fFrameTime = 0.02f;
        guard = mgr->AllocCharacter(&dsc);
        std::snprintf(guard->szName, sizeof guard->szName, "guard1");
        guard->pActFaza = &phase;
        guard->fContactDistance = dsc.fOdlegloscKontaktu;
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        desc.dwFlag3 = CATEGORY_CHARACTER;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", kGuardModel);
        guard->pModel = Engine.AddObject(&desc);
        ASSERT_NE(guard->pModel, nullptr);
        Moved(guard->pModel);

        hero = Mesh(kMeshFile, D3DXVECTOR3(0.0f, -5000.0f, 0.0f), OBJECT_FLAGS_DEFAULT, 0,
                    D3DXVECTOR3(0.2f, 0.2f, 0.2f));
        Player.m_hHero = hero;
        PlaceHero(D3DXVECTOR3(0.0f, 0.0f, 500.0f));
    }

    void TearDown() override {
        Player.m_hHero = nullptr;
        g_PlayerState = savedState;
        g_Settings.Debug = 0;
        PhysicsTest::TearDown();
        StopGuardTree();
    }

    void PlaceHero(const D3DXVECTOR3& at) {
        Player.m_vPos = at;
        MoveTo(hero, at + D3DXVECTOR3(0.0f, 30.0f, 0.0f));
    }

    // A solid block centred at the point, 80 x scale across.
    HOBJECT Wall(const D3DXVECTOR3& at, float scale = 5.0f) {
        return Mesh(kMeshFile, at, OBJECT_FLAGS_DEFAULT, 0, D3DXVECTOR3(scale, scale, scale));
    }

    // Sets the active hero in the characters' numbering: 1 the stealth hero (view cone,
    // look-around first; the player state's hero byte 0), 0 the other.
    static void Hero(int which) { g_PlayerState.m_bHero = which == 1 ? 0 : 1; }

    PlayerState savedState;
    strPostacDsc dsc{};
    strFaza phase{}, estimate{}, botStoi{};
    std::unique_ptr<CPostacMgr> mgr;
    strPostac* guard = nullptr;
    HOBJECT hero = nullptr;
};

} // namespace qvtest
