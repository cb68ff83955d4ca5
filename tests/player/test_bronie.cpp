// The hero's weapons in the demo world: the fire loop's timing, reloading, pick-ups,
// the grenade throw, the knife's rays, the taser beam, bullet speeds and spreads, and
// the weapons' section of a saved game.
#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/DeathParams.h"
#include "engine/WorldFixture.h"
#include "game/Panel.h"
#include "mesh/SkinMesh.h"
#include "platform/win/paths.h"
#include "physics/RigidBodySimulation.h"
#include "player/Bronie.h"
#include "player/BronieMath.h"
#include "player/ItemMgr.h"
#include "player/FX.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "support/MathExpect.h"

namespace {

constexpr float kWeaponFrame = 0.02f;
const char* const kPistolModel = "models\\!bronie\\pistol\\pistol.x";
const char* const kLauncherModel = "models\\!bronie\\rlauncher\\rlauncher.x";
constexpr int kCmdRun = 1, kCmdAim = 14;

class BronieTest : public qvtest::DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "afx", "afx");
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
    strItem& Hold(dsc& d, strItem& item, const char* model = kPistolModel) {
        Carry(d, item, model);
        Bronie.m_pActBron = &item;
        Bronie.m_dwWeaponState = WEAPON_READY;
        return item;
    }

    // A weapon of that description in its slot of the hero's.
    strItem& Carry(dsc& d, strItem& item, const char* model = kPistolModel) {
        if (item.hHeldObject) Engine.DeleteObject(item.hHeldObject);
        item.fTimeSinceShot = 0.0f;
        item.bMelee = d.Melee;
        item.bUsed = 1;
        item.pDsc = &d;
        item.dwUniqueId = d.dwUniqueId;
        item.dwWeaponSlot = d.Category;
        item.dwRounds = d.Ammo;
        item.dwHolder = 1;
        item.bAim = d.bAim;
        const D3DXVECTOR3 scale(0.1f, 0.1f, 0.1f);
        item.hHeldObject = Engine.AddMeshObject(OT_SKINMESH, model, 0x28180, 0x38009040, &Camera.vPos, &scale);
        Bronie.m_pActiveSlots[item.dwWeaponSlot] = &item;
        return item;
    }

    // Frames until the weapon in hand is ready again (a draw or a clip ended).
    static void UntilReady(int limit = 200) {
        for (int i = 0; i < limit && (Bronie.m_dwWeaponState != WEAPON_READY || Bronie.m_fDrawDirection != 0.0f); ++i)
            Frame(false);
    }

    static void HoldCommand(int command, bool down) { CmdMgr.m_KeyTable[CmdMgr.m_Bindings[command][0]] = down; }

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

// The taser's kill hands the character manager the beam's end as the hit point, as the
// kill camera's blood shows: it starts where the beam ended, not at the body's centre.
TEST_F(BronieTest, ATaserKillPassesTheBeamsEndAsTheHitPoint) {
    pistol.Stun_gun = 1;
    Hold(pistol, held);
    const D3DXVECTOR3 at = Camera.vPos + D3DXVECTOR3(0.0f, -20.0f, 300.0f);
    HOBJECT body = Engine.AddMeshObject(OT_SKINMESH, "models\\guard\\guard.x", 13, 0, &at, nullptr);
    ASSERT_NE(body, nullptr);
    body->dwFlag3 = 2;
    static strPostacDsc description{};
    strPostac& victim = PostacMgr.m_Postacie[0];
    victim.bUsed = 1;
    victim.pDsc = &description;
    victim.pModel = body;
    victim.vPos = at;
    Bronie.m_pAimCharacter = &victim;
    Bronie.m_vAimPoint = at + D3DXVECTOR3(3.0f, 70.0f, -10.0f);
    victim.bKillCamera = 1;
    Bronie.FireStunGun();
    EXPECT_EQ(Bronie.m_bTaserKilled, 1);
    EXPECT_EQ(victim.bDead, 1);
    int blood = 0, atTheHit = 0;
    for (const strFXInstance& fx : FX.m_Instances) {
        if (!fx.bUsed || StrCmpI(fx.szName, "krew0") != 0) continue;
        ++blood;
        const D3DXVECTOR3 off = fx.vPos - Bronie.m_vAimPoint;
        atTheHit += D3DXVec3Length(&off) < 4.0f; // krew0 spreads 2 each way
    }
    EXPECT_GT(blood, 0) << "the kill camera's blood";
    EXPECT_EQ(atTheHit, blood);
    OBE.End();
    FX.RemoveAllFX();
    Engine.DeleteObject(body);
}

// --- What the hero reads of the weapon in hand ---

// The aim key works only with a weapon that can aim: with no_aim (the taser's) neither
// the field of view nor the weapon's pose moves.
TEST_F(BronieTest, TheAimKeyIsRefusedByAWeaponThatCannotAim) {
    CmdMgr.SetDefaultConfig();
    for (BYTE canAim : {1, 0}) {
        pistol.bAim = canAim;
        Hold(pistol, held);
        g_Settings.fCurrentFOV = g_Settings.FOV;
        HoldCommand(kCmdAim, true);
        Player.HandleInputKeys();
        HoldCommand(kCmdAim, false);
        Player.HandleInputKeys(); // the key let go
        for (int i = 0; i < 25; ++i) Frame(false);
        EXPECT_EQ(Bronie.m_bZoom, canAim) << "can aim " << int(canAim);
        EXPECT_EQ(Bronie.m_fZoomBlend > 0.0f, canAim != 0) << "the weapon's pose, can aim " << int(canAim);
        EXPECT_EQ(g_Settings.fCurrentFOV < g_Settings.FOV, canAim != 0) << "the field of view, can aim " << int(canAim);
        Bronie.PutAwayWeapon();
        g_Settings.fCurrentFOV = g_Settings.FOV;
    }
}

// A weapon's slow_down comes off the run speed while it is in hand.
TEST_F(BronieTest, AWeaponsSlowDownLowersTheRunSpeed) {
    CmdMgr.SetDefaultConfig();
    pistol.slow_down = 60.0f;
    const BYTE onGround = Player.m_bOnGround;
    Player.m_bOnGround = 1;
    HoldCommand(kCmdRun, true);
    Player.HandleInputKeys();
    EXPECT_FLOAT_EQ(Player.m_fMaxSpeed, 380.0f) << "hero 1 in combat mode, empty hands";
    Hold(pistol, held);
    Player.HandleInputKeys();
    EXPECT_FLOAT_EQ(Player.m_fMaxSpeed, 320.0f);
    HoldCommand(kCmdRun, false);
    Player.m_bOnGround = onGround;
    Player.m_bRunning = 0;
}

// --- Selection, holster and draw ---

// Next and previous weapon, by key and by wheel, with the pistol in hand in slot 1 and
// the launcher in slot 2, usable or not (rounds and reserve). Next searches forwards and
// does nothing without another usable weapon; previous searches backwards and, without
// one, puts the pistol away and draws it again. The wheel counts past pi/8 from its value
// at the last change.
TEST_F(BronieTest, NextPreviousAndWheelSelectionTakeTheNearestUsableWeapon) {
    dsc launcher = pistol;
    std::strcpy(launcher.szName, "rlauncher");
    launcher.dwUniqueId = 4;
    launcher.Category = 2;
    strItem tube{};
    enum class Act { Next, Prev, WheelUp, WheelDown, WheelSmall };
    struct Case {
        Act act;
        bool launcherUsable;
        bool combat;
        const strItem* pending; // null: no change started
    };
    const Case cases[] = {
        {Act::Next, true, true, &tube},      {Act::Next, false, true, nullptr}, {Act::Prev, true, true, &tube},
        {Act::Prev, false, true, &held},     {Act::Next, true, false, nullptr}, {Act::Prev, true, false, nullptr},
        {Act::WheelUp, true, true, &tube},   {Act::WheelDown, false, true, &held},
        {Act::WheelSmall, true, true, nullptr},
    };
    MainGame.dwLevelFrameCounter = 300;
    for (const Case& c : cases) {
        g_PlayerState.m_bCombatMode = c.combat;
        Carry(launcher, tube, kLauncherModel).dwRounds = c.launcherUsable ? 1 : 0;
        Hold(pistol, held);
        Bronie.m_pPendingWeapon = nullptr;
        Bronie.m_fDrawDirection = 0.0f;
        Bronie.m_fWheelAtSwitch = 0.0f;
        Mouse.m_State.dWheel = 0;
        switch (c.act) {
        case Act::Next: Bronie.SelectNextWeapon(); break;
        case Act::Prev: Bronie.SelectPrevWeapon(); break;
        case Act::WheelUp: Mouse.m_State.dWheel = 1; Bronie.UpdateWheelSelect(); break;
        case Act::WheelDown: Mouse.m_State.dWheel = -1; Bronie.UpdateWheelSelect(); break;
        case Act::WheelSmall: Bronie.m_fWheelAtSwitch = 0.3f; Bronie.UpdateWheelSelect(); break;
        }
        const int at = int(&c - cases);
        EXPECT_EQ(Bronie.m_pPendingWeapon, c.pending) << "case " << at;
        EXPECT_EQ(Bronie.m_fDrawDirection, c.pending ? 1.0f : 0.0f) << "case " << at;
        EXPECT_EQ(Bronie.m_pActBron, &held) << "case " << at << ": the pistol goes only when put away";
        Bronie.m_dwWeaponState = WEAPON_READY;
    }
    Mouse.m_State.dWheel = 0;
    Bronie.m_pPendingWeapon = nullptr;
    Bronie.m_fDrawDirection = 0.0f;
    MainGame.dwLevelFrameCounter = 0;
    if (tube.hHeldObject) Engine.DeleteObject(tube.hHeldObject);
}

// After each rocket the launcher is put away (1 s) and drawn again with "wyjmuje" and a
// round from the reserve; with no reserve the previous weapon is drawn instead.
TEST_F(BronieTest, TheLauncherIsPutAwayAndDrawnAgainAfterEachRocket) {
    dsc launcher = pistol;
    std::strcpy(launcher.szName, "rlauncher");
    launcher.dwUniqueId = 4;
    launcher.Category = 2;
    launcher.Ammo = 1;
    launcher.Rocket_Launcher = launcher.Single_Shot = 1;
    launcher.Shoot_Delay = 1.0f;
    std::strcpy(launcher.Anim_Select, "wyjmuje");
    for (DWORD reserve : {2u, 0u}) {
        Carry(pistol, held);
        strItem tube{};
        Hold(launcher, tube, kLauncherModel);
        Bronie.m_dwAmmoHero1[4] = reserve;
        Frame(true);
        ASSERT_EQ(tube.dwRounds, 0u) << "reserve " << reserve;
        int frames = 0;
        for (; frames < 200 && Bronie.m_dwWeaponState != WEAPON_CHANGING; ++frames) Frame(false);
        if (reserve == 0) {
            EXPECT_EQ(Bronie.m_pPendingWeapon, &held) << "the previous weapon";
        } else {
            EXPECT_EQ(Bronie.m_pPendingWeapon, &tube);
            EXPECT_EQ(tube.dwRounds, 1u);
            EXPECT_EQ(Bronie.m_dwAmmoHero1[4], reserve - 1);
            int putAway = 0;
            for (; putAway < 200 && Bronie.m_fDrawDirection > 0.0f; ++putAway) Frame(false);
            EXPECT_NEAR(putAway, 50, 1) << "one second at 0.02 s a frame";
            EXPECT_EQ(Bronie.m_pActBron, &tube);
            EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_SELECTING);
            EXPECT_STREQ(Bronie.m_szCurrentAnim, "wyjmuje");
            EXPECT_EQ(Bronie.m_fDrawDirection, 0.0f) << "no draw of its own";
            UntilReady();
            EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_READY);
        }
        Bronie.PutAwayWeapon();
        Bronie.m_pPendingWeapon = nullptr;
        Bronie.m_fDrawDirection = 0.0f;
        Bronie.m_dwWeaponState = WEAPON_READY;
        Engine.DeleteObject(tube.hHeldObject);
    }
}

// Airborne or sprinting for more than 1.5 s lowers the weapon, drops the aim and blocks
// the trigger, until the hero lands; a bezier walk, a movement radius, the letterbox of a
// script and a camera look keep the count at 0.
TEST_F(BronieTest, TheSprintLockLowersTheWeaponAfterOneAndAHalfSeconds) {
    std::strcpy(pistol.Anim_Bieg, "reload"); // any clip of the model
    BYTE* holds[] = {&Player.m_bBezierWalk, &Player.m_bMovementRadius, &Panel.bPanoramicScreen, &Camera.bLookAt};
    struct Case {
        bool airborne;      // else sprinting on the ground
        int hold;           // index into holds, -1 none
        int frames;
        bool lowered;
    };
    const Case cases[] = {{true, -1, 70, false}, {true, -1, 80, true}, {false, -1, 80, true},
                          {true, 0, 80, false},  {true, 1, 80, false}, {false, 2, 80, false},
                          {false, 3, 80, false}};
    const BYTE onGround = Player.m_bOnGround;
    for (const Case& c : cases) {
        strItem& gun = Hold(pistol, held);
        Bronie.m_fSprintTime = 0.0f;
        Bronie.m_bZoom = 1;
        Player.m_bOnGround = !c.airborne;
        Player.m_bRunning = Player.m_bMoving = !c.airborne;
        if (c.hold >= 0) *holds[c.hold] = 1;
        for (int i = 0; i < c.frames; ++i) Frame(false);
        const int at = int(&c - cases);
        EXPECT_EQ(Bronie.m_bSprintLowered, c.lowered) << "case " << at;
        EXPECT_EQ(Bronie.m_dwWeaponState, c.lowered ? WEAPON_SPRINT_LOWERED : WEAPON_READY) << "case " << at;
        EXPECT_EQ(Bronie.m_bZoom, c.lowered ? 0 : 1) << "case " << at;
        Frame(true);
        EXPECT_EQ(gun.dwRounds, c.lowered ? 12u : 11u) << "case " << at << ": the trigger";
        if (c.hold >= 0) *holds[c.hold] = 0;
        if (c.lowered) {
            Player.m_bOnGround = 1;
            Player.m_bRunning = Player.m_bMoving = 0;
            Frame(false);
            EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_READY) << "case " << at << ": landed";
            EXPECT_STREQ(Bronie.m_szCurrentAnim, "idle");
        }
        Bronie.m_bZoom = 0;
        Bronie.PutAwayWeapon();
    }
    Player.m_bOnGround = onGround;
    Player.m_bRunning = Player.m_bMoving = 0;
}

// A weapon put away while a cut scene hides it (hero switch, combat mode off, death) no
// longer keeps the trigger and the slot keys locked once the scene ends.
TEST_F(BronieTest, AWeaponPutAwayDuringACutSceneIsFreeAfterIt) {
    Hold(pistol, held);
    Bronie.HideForCutscene();
    Bronie.PutAwayWeapon();
    Bronie.ShowAfterCutscene();
    EXPECT_EQ(Bronie.m_bHiddenForCutscene, 0);
    Bronie.SelectWeaponSlot(1);
    EXPECT_EQ(Bronie.m_pPendingWeapon, &held);
    Bronie.m_pPendingWeapon = nullptr;
    Bronie.m_fDrawDirection = 0.0f;
    Bronie.m_dwWeaponState = WEAPON_READY;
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

// A bullet hole goes only onto a plain static mesh: none on a skinned model, on an object
// with a live death block, on a door or a moving or turning object, on one hanging from
// another's socket, or on a cover marker; a floor gets a flat one.
TEST_F(BronieTest, BulletHolesGoOnlyOntoPlainStaticMeshes) {
    EActionParams action;
    EDeathParams death;
    enum class Make { Plain, Skinned, DeathBlock, Door, Moving, Turning, Linked, CoverMarker };
    struct Case {
        Make make;
        bool hole;
    };
    const Case cases[] = {{Make::Plain, true},   {Make::Skinned, false}, {Make::DeathBlock, false},
                          {Make::Door, false},   {Make::Moving, false},  {Make::Turning, false},
                          {Make::Linked, false}, {Make::CoverMarker, false}};
    const D3DXVECTOR3 at(-850.0f, 40.0f, 380.0f);
    for (const Case& c : cases) {
        const bool skinned = c.make == Make::Skinned;
        HOBJECT h = skinned ? Engine.AddMeshObject(OT_SKINMESH, kPistolModel, 0, 0, &at, nullptr)
                            : Engine.AddMeshObject(OT_MESH, "prefabs\\special\\marker.x", 0, 0, &at, nullptr);
        ASSERT_NE(h, nullptr);
        action = EActionParams();
        action.bEnabled = 1;
        death = EDeathParams();
        death.bActive = 1;
        switch (c.make) {
        case Make::DeathBlock: h->pDeathParams = &death; break;
        case Make::Door: action.bDoor = 1; h->pActionParams = &action; break;
        case Make::Moving: action.fMovingSpeed = 10.0f; h->pActionParams = &action; break;
        case Make::Turning: action.fRotationSpeed = 1.0f; h->pActionParams = &action; break;
        case Make::Linked: h->bLinked = 1; break;
        case Make::CoverMarker: h->dwFlags |= 0x2000; break;
        default: break;
        }
        SegmentHit hit;
        hit.hObject = h;
        hit.vPoint = at;
        hit.vNormal = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
        const DWORD before = FX.m_dwBulletHoles;
        Bronie.OnBulletHit(&pistol, &hit);
        EXPECT_EQ(FX.m_dwBulletHoles - before, c.hole ? 1u : 0u) << "case " << int(&c - cases);
        h->pActionParams = nullptr;
        h->pDeathParams = nullptr;
        Engine.DeleteObject(h);
    }
    const DWORD before = FX.m_dwBulletHoles;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    Bronie.AddBulletHole(&at, &up);
    ASSERT_EQ(FX.m_dwBulletHoles, before + 1);
    bool flat = false;
    for (const strFXInstance& fx : FX.m_Instances) flat |= fx.bUsed && fx.bBulletHole && fx.bFlat;
    EXPECT_TRUE(flat) << "a floor's hole lies flat";
    FX.RemoveAllFX();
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
    EXPECT_EQ(Bronie.m_pBronieHero1[1], nullptr) << "no item of the item manager's has the saved id";
    EXPECT_EQ(Bronie.m_pActBron, nullptr) << "drawn again at the next update, not by the load";
    EXPECT_EQ(Bronie.m_iSlotAfterLoad, int(gun.dwWeaponSlot));
    f = qvplat::FileOpen("again.bin", "wb"); // saved again before the next update
    ASSERT_TRUE(Bronie.Save(f));
    std::fclose(f);
    Bronie.m_iSlotAfterLoad = NO_SAVED_ID;
    f = qvplat::FileOpen("again.bin", "rb");
    EXPECT_TRUE(Bronie.Load(f));
    std::fclose(f);
    EXPECT_EQ(Bronie.m_iSlotAfterLoad, int(gun.dwWeaponSlot)) << "still the weapon in hand";

    // A file cut short: the reader's error flag, nothing read past the end.
    tree.Write("short.bin", tree.Read("weapons.bin").substr(0, 100));
    f = qvplat::FileOpen("short.bin", "rb");
    EXPECT_FALSE(Bronie.Load(f));
    std::fclose(f);
    g_bSaveReadError = false;
}

} // namespace
