// What the crosshair says about the character in view, in the arena world with the real
// character descriptions: enemies, the harmless, the unarmed bosses, the partner with its
// health readout, and the hero's shot at the security guard.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../characters/CharacterFixture.h"
#include "engine/Camera.h"
#include "engine/WorldFixture.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "physics/HitFilters.h"

using namespace qvtest;

namespace {

class CrosshairTargetTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CopyDemoWorld();
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
        // Two partners of the demo's boss body, weak and strong.
        tree.Write("scripts/postacie/partners.txt",
                   "postac partner\nmodel models\\boss\\boss.x\npartner\ndefault_faza stoi\nfaza stoi\nloop\n"
                   "postac weak_partner\nmodel models\\boss\\boss.x\npartner\nweak\ndefault_faza stoi\n"
                   "faza stoi\nloop\n");
        ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\arena.w"));
        ItemMgr.ReadItems(); // the security guard's pistol
        PostacMgr.LoadDescriptions();
        g_PlayerState.m_bHero = 1;
        MainGame.dwLevelFrameCounter = 300;
        Stick.m_bOn = 0;
        OneNodeGraph(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        ItemMgr.RemoveAllItems();
        ItemMgr.FreeDescriptions();
        PathMgr.Clear();
        GameAI.ClearZmienne();
        g_PlayerState = PlayerState{};
        Panel.bTargetSpecial = Panel.bTargetHostile = Panel.bTargetFriendly = 0;
        Panel.fAimedHealth = -1.0f;
        Engine.ProcessStartWorld("*");
        Console.EndLoadingBlock();
        WorldTest::TearDown();
    }
    // The hero's view from 300 units south of the character, at its chest.
    static void AimAt(const strPostac* c) {
        const D3DXVECTOR3 chest = c->pModel->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f);
        const D3DXVECTOR3 eye = chest - D3DXVECTOR3(0.0f, 0.0f, 300.0f), north(0.0f, 0.0f, 1.0f);
        const ERotation view(&north);
        Camera.SetPosition(&eye);
        Camera.SetTransform(&view);
        Player.m_hPickupObject = nullptr;
        Player.UpdateActionDetection();
    }
};

TEST_F(CrosshairTargetTest, EnemiesAndUnarmedBossesAreHostileCiviliansFriendly) {
    const struct {
        const char* description;
        const char* standingPhase; // a phase in which the character stands still
        BYTE hostile, friendly;
    } cases[] = {{"boss1", "czeka", 1, 0}, {"boss2", "czeka", 1, 0}, {"security", "na_posterunku", 1, 0}, {"worker", "stoi", 0, 1}};
    for (const auto& c : cases) {
        strPostac* character = SpawnCharacter(c.description, D3DXVECTOR3(0.0f, 0.0f, 400.0f));
        ASSERT_NE(character, nullptr) << c.description;
        PostacMgr.SetFaza(character, c.standingPhase);
        EXPECT_EQ(character->pWeapon != nullptr, std::string(c.description) == "security") << c.description;
        AimAt(character);
        EXPECT_EQ(Panel.bTargetHostile, c.hostile) << c.description;
        EXPECT_EQ(Panel.bTargetFriendly, c.friendly) << c.description;
        EXPECT_EQ(Panel.bTargetSpecial, 0) << c.description;
        EXPECT_FLOAT_EQ(Panel.fAimedHealth, -1.0f) << c.description;
        PostacMgr.DeleteAllCharacters();
    }
}

// The hero's shot at the demo security guard's chest strikes his body, and the bullet-hit
// chain takes it: he loses health.
TEST_F(CrosshairTargetTest, TheHerosShotStrikesTheSecurityGuard) {
    strPostac* guard = SpawnCharacter("security", D3DXVECTOR3(0.0f, 0.0f, 400.0f));
    ASSERT_NE(guard, nullptr);
    PostacMgr.SetFaza(guard, "na_posterunku");
    ASSERT_TRUE(guard->pWeapon && guard->pWeapon->pDsc);
    const D3DXVECTOR3 chest = guard->pModel->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f);
    SegmentHit hit;
    ASSERT_TRUE(HeroSegmentHit(chest - D3DXVECTOR3(0.0f, 0.0f, 300.0f), chest + D3DXVECTOR3(0.0f, 0.0f, 300.0f),
                               HitFilterNoHeroNoLook, Player.m_hHero, &hit));
    ASSERT_EQ(hit.hObject, guard->pModel);
    const float health = guard->fHealth;
    MainGame.BulletHit(guard->pWeapon->pDsc, &hit, Player.m_hHero, 0, 0, 1.0f);
    EXPECT_LT(guard->fHealth, health);
}

// The partner's body is friendly and special, and the display reads its health out of
// 1000, or out of 5 for a weak partner.
TEST_F(CrosshairTargetTest, ThePartnerIsFriendlyWithItsHealthReadout) {
    const struct {
        const char* description;
        float health, maximum;
    } cases[] = {{"partner", 400.0f, 1000.0f}, {"weak_partner", 3.0f, 5.0f}};
    for (const auto& c : cases) {
        strPostac* partner = SpawnCharacter(c.description, D3DXVECTOR3(0.0f, 0.0f, 400.0f));
        ASSERT_NE(partner, nullptr) << c.description;
        ASSERT_TRUE(partner->bPartner);
        partner->fHealth = c.health;
        AimAt(partner);
        EXPECT_EQ(Panel.bTargetSpecial, 1) << c.description;
        EXPECT_EQ(Panel.bTargetFriendly, 1) << c.description;
        EXPECT_EQ(Panel.bTargetHostile, 0) << c.description;
        EXPECT_FLOAT_EQ(Panel.fAimedHealth, c.health) << c.description;
        EXPECT_FLOAT_EQ(Panel.fAimedMaxHealth, c.maximum) << c.description;
        PostacMgr.DeleteAllCharacters();
    }
}

} // namespace
