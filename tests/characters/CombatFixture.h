// Combat tests: the demo guard's model (its skeleton, sockets and hit zones) in a
// scratch tree with the segment queries, guards described for the cases, the hero's
// body, a wall, a pistol held by a guard, and segments cast at a guard's bones.
#pragma once

#include <memory>
#include <vector>

#include "../physics/PhysicsFixture.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "mesh/SkinMesh.h"
#include "platform/win/random.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "support/GuardTree.h"

namespace qvtest {

inline const char* kCombatGuards = R"(postac guard
model models\guard\guard.x
HP 100
head_shot_multiplier 3
socket_weapon bron
health_detect_faza 600 ranny
default_faza stoi
faza stoi
animacja stoi
loop
faza strzela
strzal 1
faza niesmiertelny
immortal
faza ranny
postac seria
model models\guard\guard.x
HP 100
burst
default_faza strzela
faza strzela
strzal 1
postac partner
model models\guard\guard.x
HP 100
partner
default_faza stoi
faza stoi
postac cywil
model models\guard\guard.x
HP 100
civilian
default_faza stoi
faza stoi
)";

class CombatTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        StartGuardTree(tree);
        tree.Write("scripts/postacie.txt", kCombatGuards);
        PostacMgr.ParseDescriptionFile("scripts\\postacie.txt");
        savedDifficulty = g_Settings.Difficulty;
        g_Settings.Difficulty = 1;
        g_PlayerState = PlayerState{};
        MainGame.dwLevelFrameCounter = 300;
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, -3000.0f);
        Camera.vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        Player.m_hHero = Mesh(kMeshFile, D3DXVECTOR3(0.0f, 0.0f, -1000.0f));
        EEngine::SetObjectFlag3(Player.m_hHero, 128, ~0u); // the hero's category
        PostacMgr.m_fFrameTime = 0.05f;
        pistol.Hit = 40.0f;
        pistol.Enemy_Hit = 10.0f;
        pistol.Partner_Hit = 20.0f;
        pistol.dispersion = 2.0f;
        pistol.Shoot_Delay = 0.4f;
        pistol.Ammo = 100;
        qvplat::SeedRand(1);
    }
    void TearDown() override {
        for (strPostac& p : PostacMgr.m_Postacie) p = strPostac{};
        PostacMgr.FreeDescriptions();
        OBE.bActive = 0;
        OBE.m_hTarget = nullptr;
        g_Settings.GlobalTimeSpeed = 1.0f;
        g_Settings.Difficulty = savedDifficulty;
        g_PlayerState = PlayerState{};
        Player.m_hHero = nullptr;
        StopGuardTree();
        PhysicsTest::TearDown();
    }

    // A guard of the description standing at the point, facing +z, in the phase, with
    // the demo guard's body posed there.
    strPostac* Guard(const char* description, const D3DXVECTOR3& at, const char* phase,
                     float health = 1000.0f) {
        const ERotation facing;
        strPostac* c = PostacMgr.CreateCharacter(description, &at, &facing);
        if (!c) return nullptr;
        std::snprintf(c->szName, sizeof c->szName, "%s%d", description, c->iSlot);
        c->pActFaza = PostacMgr.FindFaza(c->pDsc, phase);
        c->bPartner = c->pDsc->bPartner;
        c->bCivilian = c->pDsc->bCivilian;
        c->fHealth = health;
        c->pModel = Character(at);
        return c;
    }
    static HOBJECT Character(const D3DXVECTOR3& at) {
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        desc.dwFlags = OBJECT_FLAGS_DEFAULT;
        desc.dwFlag3 = 2; // the character category
        desc.vPos = at;
        CopyStr(desc.szFileName, sizeof desc.szFileName, "models\\guard\\guard.x");
        HOBJECT h = Engine.AddObject(&desc);
        Moved(h);
        return h;
    }
    // A wall 800 wide and high, across z at the point.
    static HOBJECT Wall(const D3DXVECTOR3& at) {
        return Mesh(kQuadFile, at, OBJECT_FLAGS_DEFAULT, 0, D3DXVECTOR3(10.0f, 10.0f, 1.0f));
    }
    static D3DXVECTOR3 Bone(const strPostac* c, const char* bone) {
        D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(static_cast<ESkinMesh*>(c->pModel->Object)->GetNodePosition(bone, &at)) << bone;
        return at;
    }
    // The segment from `away` beyond the bone, in the direction `from`, through the bone.
    static SegmentHit HitAt(const strPostac* c, const char* bone, const D3DXVECTOR3& from) {
        const D3DXVECTOR3 at = Bone(c, bone);
        SegmentHit hit;
        EXPECT_TRUE(Cast(at + from, at - from, &hit)) << bone;
        return hit;
    }
    // The guard holds a pistol: an item record outside the item table with a real object.
    void Arm(strPostac* c) {
        strItem* gun = guns.emplace_back(std::make_unique<strItem>()).get();
        gun->bUsed = 1;
        gun->pDsc = &pistol;
        gun->dwRounds = pistol.Ammo;
        gun->hDropObject = Mesh(kMeshFile, c->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f));
        c->pWeapon = gun;
    }

    dsc pistol{};
    std::vector<std::unique_ptr<strItem>> guns;
    std::int32_t savedDifficulty = 1;
};

} // namespace qvtest
