// The hero's weapons in the demo world: the fire loop's timing, reloading, pick-ups,
// the grenade throw, the knife's rays, the taser beam, bullet speeds and spreads, and
// the weapons' section of a saved game.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/PostacMgr.h"
#include "engine/DeathParams.h"
#include "engine/WorldFixture.h"
#include "mesh/SkinMesh.h"
#include "platform/win/paths.h"
#include "physics/RigidBodySimulation.h"
#include "player/Bronie.h"
#include "player/BronieMath.h"
#include "player/ItemMgr.h"
#include "support/MathExpect.h"

namespace {

constexpr float kWeaponFrame = 0.02f;
const char* const kPistolModel = "models\\!bronie\\pistol\\pistol.x";

class BronieTest : public qvtest::DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        Engine.fFrameTime = kWeaponFrame;
        g_PlayerState.m_bHero = 1;
        g_PlayerState.m_bCombatMode = 1;
        Bronie.SwitchCharacterTo();
        std::strcpy(pistol.szName, "pistol");
        pistol.Weapon = 1;
        pistol.dwUniqueId = 1;
        pistol.Ammo = 12;
        pistol.Max_Ammo_Carried = 60;
        pistol.Category = 1;
        pistol.Shoot_Delay = 0.25f;
        pistol.reload_anim_coef = 1.0f;
        std::strcpy(pistol.Shoot_Socket, "lufa");
        std::strcpy(pistol.Anim_Idle, "idle");
        std::strcpy(pistol.Anim_Shoot, "shoot");
        std::strcpy(pistol.Anim_Reload, "reload");
        std::strcpy(pistol.Anim_Select, "select");
        Camera.vPos = D3DXVECTOR3(-850.0f, 60.0f, 200.0f);
    }

    void TearDown() override {
        Bronie.PutAwayWeapon();
        Bronie.ClearWeaponSlots();
        Bronie.Reset();
        Bronie.m_dwWeaponState = WEAPON_READY;
        std::fill(std::begin(Bronie.m_dwAmmoHero1), std::end(Bronie.m_dwAmmoHero1), 0u);
        std::fill(std::begin(Bronie.m_dwAmmoHero0), std::end(Bronie.m_dwAmmoHero0), 0u);
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        DemoWorldTest::TearDown();
    }

    // A weapon of that description held by the hero in its slot, drawn and ready.
    strItem& Hold(dsc& d, strItem& item) {
        if (item.hHeldObject) Engine.DeleteObject(item.hHeldObject);
        item.fTimeSinceShot = 0.0f;
        item.bMelee = d.Melee;
        item.bUsed = 1;
        item.pDsc = &d;
        item.dwUniqueId = d.dwUniqueId;
        item.dwWeaponSlot = d.Category;
        item.dwRounds = d.Ammo;
        item.dwHolder = 1;
        const D3DXVECTOR3 scale(0.1f, 0.1f, 0.1f);
        item.hHeldObject = Engine.AddMeshObject(OT_SKINMESH, kPistolModel, 0x28180, 0x38009040, &Camera.vPos, &scale);
        Bronie.m_pActiveSlots[item.dwWeaponSlot] = &item;
        Bronie.m_pActBron = &item;
        Bronie.m_dwWeaponState = WEAPON_READY;
        return item;
    }

    // One frame of the weapons, with the held model's clip advancing.
    static void Frame(bool fire) {
        if (fire)
            Bronie.UpdateFire();
        else
            Bronie.m_bTriggerReleased = 1;
        for (HOBJECT h : {Bronie.m_pActBron ? Bronie.m_pActBron->hHeldObject : nullptr, Bronie.m_hGrenadeModel,
                          Bronie.m_hKnife})
            if (h && h->Object) static_cast<ESkinMesh*>(h->Object)->Update();
        Bronie.Update();
    }

    dsc pistol{};
    strItem held{};
};

// --- Fire loop ---

TEST_F(BronieTest, ASingleShotGunFiresOncePerPressThenWaitsItsDelay) {
    pistol.Single_Shot = 1;
    strItem& gun = Hold(pistol, held);
    for (int i = 0; i < 10; ++i) Frame(true);
    EXPECT_EQ(gun.dwRounds, 11u) << "one round for one long press";
    Frame(false);
    Frame(true);
    EXPECT_EQ(gun.dwRounds, 11u) << "a new press inside the 0.25 s delay";
    for (int i = 0; i < 10; ++i) Frame(false);
    Frame(true);
    EXPECT_EQ(gun.dwRounds, 10u) << "a new press after the delay";
    EXPECT_EQ(g_PlayerState.m_dwShotsLevel, 2u);
}

// The delay after the magazine's last round: Shoot_Delay_Last only above 0.1.
TEST_F(BronieTest, TheLastRoundsDelayCountsOnlyAboveOneTenth) {
    struct Case {
        float last;
        int framesToNextPull; // frames of 0.02 s after the shot before the pull
        bool reloads;         // the pull found the delay over: an empty gun reloads
    };
    const Case cases[] = {{0.5f, 15, false}, {0.5f, 26, true}, {0.1f, 14, true}};
    for (const Case& c : cases) {
        pistol.Shoot_Delay = 0.25f;
        pistol.Shoot_Delay_Last = c.last;
        strItem& gun = Hold(pistol, held);
        gun.dwRounds = 1;
        Bronie.m_dwAmmoHero1[1] = 30;
        Frame(true); // the last round: state 2, the trigger stays held
        ASSERT_EQ(gun.dwRounds, 0u);
        for (int i = 0; i < c.framesToNextPull; ++i) {
            Bronie.UpdateFire();
            gun.fTimeSinceShot += kWeaponFrame; // held down: the state stays 2
            Bronie.m_bTriggerHeld = 0;
        }
        Bronie.UpdateFire();
        EXPECT_EQ(gun.dwRounds != 0, c.reloads) << "last " << c.last << " after " << c.framesToNextPull;
        Bronie.PutAwayWeapon();
    }
}

TEST_F(BronieTest, ReloadingMovesRoundsAtOnceAndFullAmmoKeepsTheReserve) {
    for (BYTE full : {0, 1}) {
        pistol.full_ammo = full;
        strItem& gun = Hold(pistol, held);
        gun.dwRounds = 2;
        Bronie.m_dwAmmoHero1[1] = 30;
        Bronie.Reload();
        EXPECT_EQ(gun.dwRounds, 12u);
        EXPECT_EQ(Bronie.m_dwAmmoHero1[1], full ? 30u : 20u);
        EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_RELOADING) << "until the clip ends";
        for (int i = 0; i < 60 && Bronie.m_dwWeaponState == WEAPON_RELOADING; ++i) Frame(false);
        EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_READY);
        Bronie.PutAwayWeapon();
    }
}

// --- Pick-ups ---

TEST_F(BronieTest, PickUpsRefuseASeventhGrenadeAndDropAWeaponOfAnotherId) {
    dsc grenade{};
    grenade.Weapon = grenade.Grenade = 1;
    strItem box{};
    box.bUsed = 1;
    box.pDsc = &grenade;
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Bronie.PickUpAmmo(&box)) << i;
    EXPECT_FALSE(Bronie.CanPickUp(&box));
    EXPECT_FALSE(Bronie.PickUpAmmo(&box)) << "a seventh grenade";
    EXPECT_EQ(Bronie.m_dwGrenades, 6u);

    strItem& old = Hold(pistol, held);
    dsc rifle = pistol;
    std::strcpy(rifle.szName, "rifle");
    rifle.dwUniqueId = 2;
    rifle.Ammo = 30;
    strItem lying{};
    lying.bUsed = 1;
    lying.pDsc = &rifle;
    lying.dwUniqueId = 2;
    lying.dwWeaponSlot = 1;
    std::strcpy(lying.szPickUpAction, "");
    EXPECT_TRUE(Bronie.CanPickUp(&lying));
    EXPECT_FALSE(Bronie.PickUpAmmo(&lying)) << "the item stays, as the hero's weapon";
    EXPECT_EQ(Bronie.m_pActiveSlots[1], &lying);
    EXPECT_EQ(lying.dwHolder, 1u);
    EXPECT_EQ(lying.dwRounds, 30u);
    EXPECT_EQ(old.dwHolder, 0u) << "the old one lies in the world again";
    EXPECT_NE(Bronie.m_pActBron, &old);
}

// --- Grenade, knife, taser ---

TEST_F(BronieTest, AGrenadeFliesAt4000WithoutHoldingAnd22000AfterAFullHold) {
    Camera.vPos = D3DXVECTOR3(-850.0f, 60.0f, 100.0f);
    for (const auto& [power, speed] : {std::pair{0.0f, 4000.0}, std::pair{1.0f, 22000.0}}) {
        Bronie.m_fThrowPower = power;
        Bronie.ThrowGrenade();
        HOBJECT grenade = nullptr;
        for (int i = 0; i < MAX_OBJECTS && !grenade; ++i)
            if (Engine.Slot(i)->bUsed && Engine.Slot(i)->dwFlag3 == 512) grenade = Engine.Slot(i);
        ASSERT_NE(grenade, nullptr);
        ERigidBodyPhysics* body = nullptr;
        ASSERT_TRUE(RigidBodySimulation.GetPhysics(grenade, &body));
        strRigidBodyState state;
        body->GetState(&state);
        EXPECT_NEAR(std::sqrt(state.P[0] * state.P[0] + state.P[1] * state.P[1] + state.P[2] * state.P[2]), speed,
                    speed * 1e-4);
        EXPECT_FLOAT_EQ(grenade->fDeathCountdown, 2.5f);
        ASSERT_NE(grenade->pDeathParams, nullptr);
        EXPECT_EQ(grenade->pDeathParams->bExplodeOnDeath, 1);
        Engine.DeleteObject(grenade);
    }
}

TEST_F(BronieTest, HoldingTheKeyRaisesTheThrowPowerAfterThePin) {
    Bronie.m_dwGrenades = 2;
    for (int i = 0; i < 200 && Bronie.m_dwWeaponState != WEAPON_GRENADE_THROW; ++i) {
        if (i < 150) Bronie.HoldGrenade(); // 3 s held: full power
        Frame(false);
    }
    EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_GRENADE_THROW);
    EXPECT_FLOAT_EQ(Bronie.m_fThrowPower, 1.0f);
    EXPECT_EQ(Bronie.m_dwGrenades, 1u);
    for (int i = 0; i < 200 && Bronie.m_dwWeaponState != WEAPON_READY; ++i) Frame(false);
    EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_READY);
    EXPECT_EQ(Bronie.m_bGrenadeReleased, 1);
}

// Characters to the right of the knife's straight ray and, in the second case, straight
// ahead too: the side rays count only after the straight one missed.
TEST_F(BronieTest, TheKnifesSideRaysAreTriedOnlyAfterAMiss) {
    Camera.vPos = D3DXVECTOR3(-850.0f, 100.0f, 150.0f);
    Camera.vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    Camera.vRight = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    Camera.vUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    EEngine::SetObjectPosition(Bronie.m_hKnife, &Camera.vPos, false);
    static_cast<ESkinMesh*>(Bronie.m_hKnife->Object)->Update();
    D3DXVECTOR3 tip;
    ASSERT_TRUE(EEngine::GetSocketVector(Bronie.m_hKnife, "czubek", &tip, nullptr));
    const D3DXVECTOR3 ahead = Camera.vPos + bronie::UnitOr(tip - Camera.vPos) * 148.0f;
    struct Case {
        bool straight;
        int hits;
    };
    for (const Case c : {Case{false, 1}, Case{true, 1}}) {
        std::vector<HOBJECT> bodies;
        auto place = [&](const D3DXVECTOR3& at, int slot) {
            HOBJECT h = Engine.AddMeshObject(OT_SKINMESH, "models\\guard\\guard.x", 13, 0, &at, nullptr);
            h->dwFlag3 = 2;
            EEngine::UpdateSkinCollisions(h);
            static strPostacDsc description{};
            PostacMgr.m_Postacie[slot].bUsed = 1;
            PostacMgr.m_Postacie[slot].pDsc = &description;
            PostacMgr.m_Postacie[slot].pModel = h;
            bodies.push_back(h);
        };
        place(ahead + D3DXVECTOR3(32.0f, -80.0f, 0.0f), 0);
        if (c.straight) place(ahead + D3DXVECTOR3(0.0f, -80.0f, 0.0f), 1);
        g_CallLog.clear();
        EXPECT_TRUE(Bronie.KnifeStab());
        int knifeHits = 0;
        for (const strPostac& p : PostacMgr.m_Postacie) knifeHits += p.bDead;
        EXPECT_EQ(knifeHits, c.hits) << "the stabbed character died";
        for (HOBJECT h : bodies) Engine.DeleteObject(h);
        for (strPostac& p : PostacMgr.m_Postacie) p = strPostac{};
    }
}

TEST_F(BronieTest, ATaserBeamWithNobodyAimedLastsFourTenthsOfASecond) {
    pistol.Stun_gun = 1;
    Hold(pistol, held);
    Bronie.m_vAimPoint = Camera.vPos + D3DXVECTOR3(0.0f, 0.0f, 300.0f);
    Bronie.FireStunGun();
    EXPECT_EQ(Bronie.m_bTaserKilled, 0);
    EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_SELECTING);
    int frames = 0;
    for (int i = 0; i < 30 && Bronie.m_bTaserOn; ++i, ++frames) {
        Bronie.m_fFrameTime = kWeaponFrame;
        Bronie.UpdateTaser();
    }
    EXPECT_NEAR(frames, 20, 1) << "0.4 s of frames of 0.02 s";
    EXPECT_EQ(Bronie.m_bTaserOn, 0);
}

// --- Shots ---

TEST_F(BronieTest, BulletSpeedsByShooterAndWeapon) {
    HOBJECT guard = Engine.AddMeshObject(OT_MESH, "prefabs\\special\\marker.x", 13, 0, nullptr, nullptr);
    guard->dwFlag3 = 2;
    dsc plain{}, bright{};
    bright.Bright_Bullet = 1;
    EXPECT_EQ(CBronie::BulletSpeed(&plain, Player.m_hHero), 14400.0f);
    EXPECT_EQ(CBronie::BulletSpeed(&plain, guard), 10000.0f);
    EXPECT_EQ(CBronie::BulletSpeed(&bright, guard), 3200.0f);
    pistol.Super_Snajper_Celownik = 1;
    Hold(pistol, held);
    EXPECT_EQ(CBronie::BulletSpeed(&plain, Player.m_hHero), 64000.0f);
    EXPECT_EQ(CBronie::BulletSpeed(&bright, Player.m_hHero), 3200.0f) << "the bright bullet wins";
    EXPECT_EQ(CBronie::BulletSpeed(&plain, guard), 10000.0f) << "the scope is the hero's";
}

TEST_F(BronieTest, SpreadsStayWithinHalfTheirSize) {
    float widest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const D3DXVECTOR3 v = bronie::Spread(0.12f);
        for (float c : {v.x, v.y, v.z}) widest = std::max(widest, std::fabs(c));
    }
    EXPECT_LE(widest, 0.06f);
    EXPECT_GT(widest, 0.059f);
}

// --- Saved games ---

TEST_F(BronieTest, TheSectionIs992BytesAndComesBackFromAFile) {
    strItem& gun = Hold(pistol, held);
    Bronie.m_dwGrenades = 4;
    Bronie.m_dwAmmoHero1[1] = 33;
    Bronie.m_dwAmmoHero0[31] = 7;
    Bronie.m_BackupHero0[2].bPresent = 1;
    std::strcpy(Bronie.m_BackupHero0[2].szName, "taser");
    Bronie.m_BackupHero0[2].dwRounds = 5;
    std::strcpy(Bronie.m_szCurrentAnim, "idle");
    FILE* f = qvplat::FileOpen("weapons.bin", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(Bronie.Save(f));
    std::fclose(f);
    EXPECT_EQ(tree.Read("weapons.bin").size(), WEAPONS_SAVE_BYTES);

    Bronie.PutAwayWeapon();
    Bronie.Reset();
    Bronie.m_dwGrenades = 0;
    Bronie.m_dwAmmoHero1[1] = Bronie.m_dwAmmoHero0[31] = 0;
    f = qvplat::FileOpen("weapons.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Bronie.Load(f));
    std::fclose(f);
    EXPECT_EQ(Bronie.m_dwGrenades, 4u);
    EXPECT_EQ(Bronie.m_dwAmmoHero1[1], 33u);
    EXPECT_EQ(Bronie.m_dwAmmoHero0[31], 7u);
    EXPECT_EQ(Bronie.m_BackupHero0[2].bPresent, 1);
    EXPECT_STREQ(Bronie.m_BackupHero0[2].szName, "taser");
    EXPECT_EQ(Bronie.m_BackupHero0[2].dwRounds, 5u);
    EXPECT_STREQ(Bronie.m_szReplayAnim, "idle") << "replayed at the next update";
    (void)gun;

    // A file cut short: the reader's error flag, nothing read past the end.
    tree.Write("short.bin", tree.Read("weapons.bin").substr(0, 100));
    f = qvplat::FileOpen("short.bin", "rb");
    EXPECT_FALSE(Bronie.Load(f));
    std::fclose(f);
    g_bSaveReadError = false;
}

} // namespace
