// World items in the demo world: its pick-ups from data\scripts\items.txt, touch and key
// pick-up, the table's limit, disappearing items, giving by name and the saved block.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "engine/Camera.h"
#include "engine/GameAI.h"
#include "mesh/SkinMesh.h"
#include "game/SaveMgr.h"
#include "engine/WorldFixture.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"

using namespace qvtest;

namespace {

// Pick-ups without a weapon id (all id 0) and a weapon for hero 0, after the demo's; their
// model stands nowhere in the world.
constexpr const char* kTestItems = "item medkit\nName Medkit\nDrop_Object prefabs\\pickup\\pistol_tpp.x\n"
                                   "item bandage\nDrop_Object prefabs\\pickup\\pistol_tpp.x\n"
                                   "item spare_grenade\nGrenade\nDrop_Object prefabs\\pickup\\pistol_tpp.x\n"
                                   "item stunner\nWeapon\nStun_gun\nUnique_Id 3\nCategory 0\n";

class ItemWorldTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        const std::filesystem::path data(QV_DATA_DIR);
        tree.CopyFrom(data / "afx", "afx");
        tree.Write("scripts/items.txt", ReadHostFile(data / "scripts" / "items.txt") + kTestItems);
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        g_PlayerState.m_bHero = 1; // the demo world starts with hero 0
        Engine.fFrameTime = 0.02f;
        g_CallLog.clear();
        TakeConsole();
    }
    void TearDown() override {
        ItemMgr.OnExitWorld(); // before the engine's objects go
        g_PlayerState = PlayerState{};
        // Cases put items of their own (some on their stack) into either hero's slots.
        for (strItem*& slot : Bronie.m_pBronieHero1) slot = nullptr;
        for (strItem*& slot : Bronie.m_pBronieHero0) slot = nullptr;
        Bronie.m_dwGrenades = 0;
        DemoWorldTest::TearDown();
        ItemMgr.FreeDescriptions(); // read again when the fixture entered the empty world
    }

    static strItem* ItemOf(const char* description, int skip = 0) {
        for (strItem& item : ItemMgr.m_Items)
            if (item.bUsed && item.pDsc && !std::strcmp(item.pDsc->szName, description) && skip-- == 0) return &item;
        return nullptr;
    }
    static int UsedItems() {
        int n = 0;
        for (const strItem& item : ItemMgr.m_Items) n += item.bUsed;
        return n;
    }
    static long PickUps() { return std::count(g_CallLog.begin(), g_CallLog.end(), "CBronie::PickUpAmmo"); }
    // The hero stands at the point, the camera 60 above it looking down at the item.
    static void StandAt(const D3DXVECTOR3& at, const strItem& item) {
        Player.m_vPos = at;
        const D3DXVECTOR3 eye = at + D3DXVECTOR3(0.0f, 60.0f, 0.0f);
        D3DXVECTOR3 direction = item.hDropObject->vPos - eye;
        D3DXVec3Normalize(&direction, &direction);
        const ERotation view(&direction);
        Camera.SetPosition(&eye);
        Camera.SetTransform(&view);
    }
};

// The demo's placeholders become items at world entry and leave the world.
TEST_F(ItemWorldTest, TheDemoPickUpsBecomeItemsAndTheirPlaceholdersGo) {
    EXPECT_EQ(UsedItems(), 3);
    EXPECT_EQ(Named("pistol_pickup"), nullptr);
    EXPECT_EQ(Named("grenade_pickup1"), nullptr);
    EXPECT_NE(Named("pistol_taken"), nullptr) << "the action's target is no placeholder";
    const strItem* pistol = ItemOf("pistol");
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(pistol->hDropObject, nullptr);
    EXPECT_EQ(pistol->hDropObject->vPos, D3DXVECTOR3(-850.0f, 2.0f, 60.0f));
    EXPECT_STREQ(pistol->hDropObject->szFileName, "prefabs\\pickup\\pistol_drop.x");
    EXPECT_EQ(pistol->hDropObject->dwFlags, 0x1021u);
    EXPECT_EQ(pistol->hDropObject->dwFlag2, 0x20000000u);
    EXPECT_EQ(pistol->hDropObject->dwFlag3, 8u);
    EXPECT_EQ(std::string(pistol->hDropObject->szName).rfind("drop for ", 0), 0u);
    ASSERT_NE(pistol->hTPPObject, nullptr);
    EXPECT_EQ(pistol->hTPPObject->dwFlags, 128u);
    EXPECT_STREQ(pistol->szPickUpAction, "pistol_taken");
    EXPECT_EQ(pistol->dwRounds, 12u);
    EXPECT_EQ(pistol->dwWeaponSlot, 1u);
    EXPECT_EQ(pistol->dwHolder, DWORD(ITEM_IN_WORLD));
    EXPECT_EQ(ItemMgr.FindItemByObject(pistol->hDropObject), pistol);
    ASSERT_NE(ItemOf("granat", 1), nullptr);
    EXPECT_EQ(Bronie.m_pActiveAmmo[1], 59u) << "a weapon's reserve starts one below its cap";
    EXPECT_EQ(Bronie.m_pActiveAmmo[2], 5u);
    EXPECT_EQ(TakeConsole().find("FAILED"), std::string::npos);
}

// Touching needs the boxes to overlap; a slot holding another weapon waits for the key,
// except for grenades.
TEST_F(ItemWorldTest, WalkingIntoAnItemTakesItWhenTheBoxesOverlap) {
    strItem* grenade = ItemOf("granat");
    strItem* pistol = ItemOf("pistol");
    ASSERT_TRUE(grenade && pistol);
    const D3DXVECTOR3 g = grenade->hDropObject->vPos;
    const struct {
        const char* where;
        D3DXVECTOR3 offset;
        long taken;
    } cases[] = {{"on it", {0, 0, 0}, 1},         {"just inside x", {39.9f, 0, 0}, 1},
                 {"touching x", {40.0f, 0, 0}, 0}, {"just inside z", {0, 0, -39.9f}, 1},
                 {"touching y", {0, 107.0f, 0}, 0}, {"above", {0, 106.0f, 0}, 1}};
    for (const auto& c : cases) {
        strItem* fresh = ItemMgr.AddItem("granat", &g, nullptr); // a taken one is used up
        ASSERT_NE(fresh, nullptr);
        g_CallLog.clear();
        StandAt(g + c.offset, *fresh);
        ItemMgr.TouchPickUp(fresh);
        EXPECT_EQ(PickUps(), c.taken) << c.where;
    }
    Bronie.m_dwGrenades = 0;
    strItem other{};
    other.dwUniqueId = 9;
    Bronie.m_pActiveSlots[1] = &other;
    Bronie.m_pActiveSlots[2] = &other;
    g_CallLog.clear();
    StandAt(pistol->hDropObject->vPos, *pistol);
    ItemMgr.TouchPickUp(pistol);
    EXPECT_EQ(PickUps(), 0) << "another weapon in the pistol's slot";
    StandAt(g, *grenade);
    ItemMgr.TouchPickUp(grenade);
    EXPECT_EQ(PickUps(), 1) << "a grenade is taken anyway";
}

// The key's test: hero 0 takes only tasers, a wall hides an item, grenades without a
// weapon flag count up to six.
TEST_F(ItemWorldTest, ThePickUpTestNeedsASightLineAndTheRightHero) {
    strItem* pistol = ItemOf("pistol");
    ASSERT_NE(pistol, nullptr);
    StandAt(pistol->hDropObject->vPos + D3DXVECTOR3(0, 0, -60), *pistol);
    EXPECT_TRUE(ItemMgr.CanPickUpItem(pistol));
    EXPECT_TRUE(Called("CBronie::CanPickUp"));
    g_PlayerState.m_bHero = 0;
    EXPECT_FALSE(ItemMgr.CanPickUpItem(pistol));
    g_CallLog.clear();
    ItemMgr.PickUp(pistol->hDropObject);
    EXPECT_EQ(PickUps(), 0) << "hero 0 leaves a pistol";
    const D3DXVECTOR3 at = pistol->hDropObject->vPos + D3DXVECTOR3(0, 0, -60);
    strItem* stunner = ItemMgr.AddItem("stunner", &at, nullptr);
    ASSERT_NE(stunner, nullptr);
    StandAt(at + D3DXVECTOR3(0, 0, -60), *stunner);
    EXPECT_TRUE(ItemMgr.CanPickUpItem(stunner));
    g_PlayerState.m_bHero = 1;

    const D3DXVECTOR3 behindWall(80.0f, 4.0f, 368.0f); // wall1 stands at z 300, x -128..128
    strItem* spare = ItemMgr.AddItem("spare_grenade", &behindWall, nullptr);
    ASSERT_NE(spare, nullptr);
    StandAt(D3DXVECTOR3(80.0f, 60.0f, 200.0f), *spare);
    EXPECT_FALSE(ItemMgr.CanPickUpItem(spare)) << "behind the wall";
    StandAt(behindWall + D3DXVECTOR3(0, 0, 60), *spare);
    EXPECT_TRUE(ItemMgr.CanPickUpItem(spare));
    Bronie.m_dwGrenades = 6;
    EXPECT_FALSE(ItemMgr.CanPickUpItem(spare)) << "six carried";
    EXPECT_FALSE(ItemMgr.CanPickUpItem(ItemMgr.AddItem("medkit", &behindWall, nullptr))) << "neither weapon nor grenade";
}

// 512 items fit; the next is refused and so is an unknown description. A removed
// item's slot and models are free again.
TEST_F(ItemWorldTest, TheTableHolds512ItemsAndRemovingFreesTheirModels) {
    const D3DXVECTOR3 far(0.0f, -5000.0f, 0.0f);
    while (UsedItems() < MAX_ITEMS) ASSERT_NE(ItemMgr.AddItem("medkit", &far, nullptr), nullptr);
    EXPECT_EQ(ItemMgr.AddItem("medkit", &far, nullptr), nullptr);
    EXPECT_EQ(ItemMgr.AddItem("no_such", &far, nullptr), nullptr);
    EXPECT_EQ(TakeConsole(), "MAX_ITEMS exceeded!\nAddItem no_such failed - no item description!\n");

    strItem& item = ItemMgr.m_Items[100];
    HOBJECT drop = item.hDropObject;
    const auto objects = Engine.TotalObjects;
    ItemMgr.RemoveItem(100);
    EXPECT_EQ(item.bUsed, 0);
    EXPECT_EQ(item.hDropObject, nullptr);
    EXPECT_FALSE(drop->bUsed && std::strcmp(drop->szName, "drop for Medkit") == 0);
    EXPECT_EQ(Engine.TotalObjects, objects - 2);
    EXPECT_EQ(ItemMgr.AddItem("medkit", &far, nullptr), &item);
    ItemMgr.RemoveAllItems();
    EXPECT_EQ(UsedItems(), 0);
}

// A disappear time counts down with the frames; at zero the item is gone.
TEST_F(ItemWorldTest, AnItemWithADisappearTimeVanishesAfterIt) {
    strItem* grenade = ItemOf("granat");
    ASSERT_NE(grenade, nullptr);
    Player.m_vPos = D3DXVECTOR3(0.0f, 60.0f, -400.0f); // far from every item
    grenade->fDisappearTime = 1.0f;
    Engine.fFrameTime = 0.3f;
    for (int frame = 0; frame < 3; ++frame) ItemMgr.Update();
    EXPECT_TRUE(grenade->bUsed);
    EXPECT_NEAR(grenade->fDisappearTime, 0.1f, 1e-5f);
    ItemMgr.Update();
    EXPECT_FALSE(grenade->bUsed);
    EXPECT_EQ(UsedItems(), 2);
}

// Giving by name: unknown names are reported; a carried item's reserve grows to its cap.
TEST_F(ItemWorldTest, GivingByNameTakesANewItemOrFillsTheReserve) {
    ItemMgr.SpawnItem("no_such", 1);
    ItemMgr.SpawnItem("", 1);
    EXPECT_EQ(TakeConsole(), "No dsc found for no_such\n");
    ItemMgr.SpawnItem("pistol", 3);
    EXPECT_EQ(PickUps(), 1);
    EXPECT_EQ(Bronie.m_pActiveAmmo[1], 3u);
    EXPECT_EQ(UsedItems(), 4);
    strItem* given = ItemOf("pistol", 1);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->hDropObject->vPos, D3DXVECTOR3(1e8f, 1e8f, 1e8f));
    given->dwHolder = ITEM_HERO;
    ItemMgr.SpawnItem("pistol", 50);
    EXPECT_EQ(Bronie.m_pActiveAmmo[1], 53u);
    ItemMgr.SpawnItem("pistol", 50);
    EXPECT_EQ(Bronie.m_pActiveAmmo[1], 60u) << "capped";
    EXPECT_EQ(UsedItems(), 4);
}

// The physics deletes a dropped weapon stuck in a wall (it marks the model, the engine
// deletes it at its next update): the item forgets the model and leaves the world, and the object that takes
// the freed slot next is nobody's item, safe from the item's removal.
TEST_F(ItemWorldTest, AnItemWhoseModelThePhysicsDeletedLeavesTheSlotToItsNextObject) {
    const D3DXVECTOR3 at(-900.0f, 4.0f, 100.0f);
    strItem* item = ItemMgr.AddItem("pistol", &at, nullptr);
    ASSERT_NE(item, nullptr);
    const DWORD slot = item->dwSlot;
    HOBJECT model = item->hDropObject;
    Engine.DeleteObject(model); // the engine's answer to the simulation's delete request
    HOBJECT next = Engine.AddMeshObject(OT_MESH, "prefabs\\pickup\\pistol_drop.x", 0x1021, 0, &at, nullptr);
    ASSERT_EQ(next, model) << "the freed slot serves the next mesh";
    EXPECT_EQ(ItemMgr.FindItemByObject(next), nullptr);
    ItemMgr.Update();
    EXPECT_EQ(ItemMgr.m_Items[slot].bUsed, 0) << "an item lying nowhere is gone";
    ItemMgr.RemoveItem(slot);
    EXPECT_EQ(next->bUsed, 1);
    Engine.DeleteObject(next);
}

// Each hero's weapons, their rounds and the reserves come into the next world whichever
// hero the world starts with (the demo world starts with hero 0, who takes only tasers);
// a level script with clear_weapons empties both heroes' slots and reserves.
TEST_F(ItemWorldTest, WeaponsAreCarriedIntoTheNextWorldUnlessItsScriptClearsThem) {
    struct Case {
        int startHero; // the world file's main hero
        bool clear;
    };
    EXPECT_EQ(Bronie.m_dwAmmoHero0[3], 1u) << "nothing carried into this world: the taser's starting reserve";
    const std::string demo = tree.Read("worlds/test.w");
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}}) {
        g_PlayerState.m_bHero = 1;
        g_PlayerState.m_bCombatMode = 0;
        Bronie.SwitchCharacterTo();
        ItemMgr.SpawnItem("pistol", 1);
        ASSERT_NE(Bronie.m_pBronieHero1[1], nullptr);
        Bronie.m_pBronieHero1[1]->dwRounds = 5;
        Bronie.m_dwAmmoHero1[1] = 33;
        g_PlayerState.m_bHero = 0;
        Bronie.SwitchCharacterTo();
        ItemMgr.SpawnItem("taser", 1);
        ASSERT_NE(Bronie.m_pBronieHero0[0], nullptr);
        std::string world = demo;
        if (c.startHero == 1) world.replace(world.find("player_data_main_hero 0"), 23, "player_data_main_hero 1");
        tree.Write("worlds/test.w", world);
        if (c.clear) {
            tree.Write("scripts/ai/levels.txt", "level worlds\\test.w\nclear_weapons\n");
            GameAI.LoadScripts();
        }
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        Engine.fFrameTime = 0.02f;
        Bronie.Update(); // the first update restores them once more
        const int at = int(c.startHero) + 2 * c.clear;
        EXPECT_EQ(g_PlayerState.m_bHero, c.startHero) << "case " << at;
        const strItem* pistol = Bronie.m_pBronieHero1[1];
        const strItem* taser = Bronie.m_pBronieHero0[0];
        if (c.clear) {
            EXPECT_EQ(pistol, nullptr);
            EXPECT_EQ(taser, nullptr);
            EXPECT_EQ(Bronie.m_dwAmmoHero1[1], 0u);
            EXPECT_EQ(Bronie.m_dwAmmoHero0[3], 0u);
        } else {
            ASSERT_NE(pistol, nullptr) << "case " << at;
            EXPECT_STREQ(pistol->pDsc->szName, "pistol");
            EXPECT_EQ(pistol->dwHolder, ITEM_HERO);
            EXPECT_EQ(pistol->dwRounds, 5u);
            EXPECT_EQ(Bronie.m_dwAmmoHero1[1], 33u) << "case " << at;
            ASSERT_NE(taser, nullptr) << "case " << at;
            EXPECT_STREQ(taser->pDsc->szName, "taser");
            EXPECT_EQ(taser->dwHolder, ITEM_HERO);
        }
        int heroItems = 0;
        for (const strItem& item : ItemMgr.m_Items) {
            EXPECT_FALSE(item.bUsed && item.dwHolder == ITEM_IN_WORLD && item.hDropObject &&
                         item.hDropObject->vPos.x == 1e8f)
                << "case " << at << ": a weapon refused on its way left lying far away";
            heroItems += item.bUsed && item.dwHolder == ITEM_HERO;
        }
        EXPECT_EQ(heroItems, c.clear ? 0 : 2) << "case " << at << ": each weapon once, whatever the restores";
        if (c.clear) {
            std::filesystem::remove(tree.Path() / "scripts/ai/levels.txt");
            GameAI.ClearScripts();
        }
        Bronie.Reset();
        g_PlayerState.m_bHero = 1;
        Bronie.SwitchCharacterTo();
    }
    tree.Write("worlds/test.w", demo);
}

class ItemSaveTest : public ItemWorldTest {
protected:
    // Frames of the items and the weapons, the held model's clip advancing.
    static void WeaponFrames(int n) {
        for (int i = 0; i < n; ++i) {
            ItemMgr.Update();
            if (const strItem* w = Bronie.m_pActBron; w && w->hHeldObject && w->hHeldObject->Object)
                static_cast<ESkinMesh*>(w->hHeldObject->Object)->Update();
            Bronie.Update();
        }
    }
    std::string SaveToFile() {
        const std::string path = "items.sav";
        FILE* file = qvplat::FileOpen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(ItemMgr.Save(file));
        std::fclose(file);
        return path;
    }
    bool LoadFromFile(const std::string& path) {
        FILE* file = qvplat::FileOpen(path.c_str(), "rb");
        g_bSaveReadError = false;
        const bool ok = ItemMgr.Load(file);
        std::fclose(file);
        return ok;
    }
};

// Items come back as their own descriptions, also among descriptions sharing id 0; the
// characters' items are not saved.
TEST_F(ItemSaveTest, ItemsComeBackThroughAFileAsTheirOwnDescriptions) {
    const D3DXVECTOR3 at(-900.0f, 4.0f, 100.0f);
    strItem* medkit = ItemMgr.AddItem("medkit", &at, nullptr); // the earlier of the two id-0 ones
    ASSERT_NE(medkit, nullptr);
    ASSERT_EQ(ItemMgr.FindDscByUid(0), ItemMgr.FindDsc("spare_grenade")) << "id 0 alone would find another";
    medkit->dwRounds = 7;
    medkit->fDisappearTime = 12.5f;
    std::snprintf(medkit->szPickUpAction, sizeof medkit->szPickUpAction, "medkit_taken");
    strItem* pistol = ItemOf("pistol");
    pistol->dwHolder = ITEM_HERO;
    pistol->fTimeSinceShot = 0.75f;
    const D3DXVECTOR3 guardHand(10.0f, 50.0f, 10.0f);
    ItemMgr.AddItem("pistol", &guardHand, nullptr)->dwHolder = ITEM_CHARACTER;
    const std::string path = SaveToFile();

    ItemMgr.RemoveAllItems();
    ASSERT_TRUE(LoadFromFile(path));
    EXPECT_EQ(UsedItems(), 4) << "the character's pistol stays out";
    strItem* back = ItemOf("medkit");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dwRounds, 7u);
    EXPECT_FLOAT_EQ(back->fDisappearTime, 12.5f);
    EXPECT_STREQ(back->szPickUpAction, "medkit_taken");
    EXPECT_EQ(back->hDropObject->vPos, at);
    EXPECT_EQ(back->hDropObject->dwFlags, 0x1021u);
    const strItem* hers = ItemMgr.FindHeroItemByUid(1);
    ASSERT_NE(hers, nullptr);
    EXPECT_FLOAT_EQ(hers->fTimeSinceShot, 0.75f);
    EXPECT_STREQ(ItemOf("pistol")->szPickUpAction, "pistol_taken");
    EXPECT_EQ(TakeConsole(), "");
}

// A section cut short adds nothing and says so; an unknown description is reported and skipped.
TEST_F(ItemSaveTest, ADamagedSectionChangesNothingAndUnknownItemsAreSkipped) {
    const std::string path = SaveToFile();
    const auto size = std::filesystem::file_size(tree.Path() / path);
    ItemMgr.RemoveAllItems();
    std::filesystem::resize_file(tree.Path() / path, size - 5);
    EXPECT_FALSE(LoadFromFile(path));
    EXPECT_EQ(UsedItems(), 0);
    EXPECT_NE(TakeConsole().find("ERROR in ItemMgr.cpp"), std::string::npos);

    for (strItem& item : ItemMgr.m_Items) EXPECT_EQ(item.bUsed, 0);
    const std::string full = SaveToFile(); // nothing
    ASSERT_TRUE(LoadFromFile(full));
    const D3DXVECTOR3 at(-900.0f, 4.0f, 100.0f);
    ItemMgr.AddItem("pistol", &at, nullptr);
    ItemMgr.AddItem("medkit", &at, nullptr);
    const std::string two = SaveToFile();
    ItemMgr.RemoveAllItems();
    ItemMgr.FindDsc("pistol")->szName[0] = 'X'; // the name no longer matches; id 1 does
    ItemMgr.FindDsc("Xistol")->dwUniqueId = 77;
    ASSERT_TRUE(LoadFromFile(two));
    EXPECT_EQ(TakeConsole(), "Brak dsc 1\n");
    EXPECT_EQ(UsedItems(), 1);
    EXPECT_NE(ItemOf("medkit"), nullptr);
}

// The weapon in hand at saving is drawn again after loading, whatever the game before the
// load was: combat mode off, the other hero active, a cut scene's flag in the file, or a
// load into a world started afresh (whose weapons come from the file alone, not from the
// backups of the world left). The sections are read in the save manager's order: items,
// weapons, then the hero's state.
TEST_F(ItemSaveTest, TheWeaponInHandIsDrawnAgainAfterALoad) {
    struct Case {
        int heroBefore;
        BYTE combatBefore;
        bool hiddenInFile;
        bool freshWorld;
    };
    const Case cases[] = {{1, 0, false, false}, {0, 1, false, false}, {0, 0, false, true}, {1, 1, true, false}};
    g_PlayerState.m_bCombatMode = 1;
    Bronie.SwitchCharacterTo();
    ItemMgr.SpawnItem("pistol", 20);
    WeaponFrames(20);
    strItem* pistol = Bronie.m_pActBron;
    ASSERT_NE(pistol, nullptr);
    pistol->dwRounds = 7;
    for (const Case& c : cases) {
        const int at = int(&c - cases);
        Bronie.m_bHiddenForCutscene = c.hiddenInFile;
        if (c.freshWorld) Bronie.BackupWeapons(); // saved in a world entered from another
        FILE* file = qvplat::FileOpen("game.sav", "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(ItemMgr.Save(file));
        EXPECT_TRUE(Bronie.Save(file));
        std::fclose(file);
        Bronie.m_bHiddenForCutscene = 0;
        Bronie.m_dwAmmoHero1[1] = 55; // spent after saving, kept by the backups at the world's exit

        Bronie.PutAwayWeapon();
        g_PlayerState.m_bHero = BYTE(c.heroBefore);
        g_PlayerState.m_bCombatMode = c.combatBefore;
        Bronie.SwitchCharacterTo();
        SaveMgr.bLoading = 1;
        Bronie.ClearWeaponSlots();
        ItemMgr.RemoveAllItems();
        if (c.freshWorld) {
            ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        }
        file = qvplat::FileOpen("game.sav", "rb");
        g_bSaveReadError = false;
        EXPECT_TRUE(ItemMgr.Load(file));
        EXPECT_TRUE(Bronie.Load(file));
        std::fclose(file);
        g_PlayerState.m_bHero = 1; // the hero's section
        g_PlayerState.m_bCombatMode = 1;
        SaveMgr.bLoading = 0;
        Bronie.SwitchCharacterTo();
        Engine.fFrameTime = 0.02f;
        WeaponFrames(20);

        pistol = Bronie.m_pActBron;
        ASSERT_NE(pistol, nullptr) << "case " << at;
        EXPECT_STREQ(pistol->pDsc->szName, "pistol");
        EXPECT_EQ(pistol->dwRounds, 7u) << "case " << at;
        EXPECT_EQ(Bronie.m_dwAmmoHero1[1], 20u) << "case " << at;
        EXPECT_EQ(Bronie.m_dwWeaponState, WEAPON_READY) << "case " << at;
        EXPECT_EQ(Bronie.m_bHiddenForCutscene, 0) << "case " << at;
    }
    Bronie.PutAwayWeapon();
}

// The hero's view offers the item nearest its axis within reach.
TEST_F(ItemWorldTest, TheHeroIsOfferedTheItemInView) {
    strItem* grenade = ItemOf("granat");
    ASSERT_NE(grenade, nullptr);
    const D3DXVECTOR3 g = grenade->hDropObject->vPos;
    StandAt(g + D3DXVECTOR3(0.0f, 0.0f, -100.0f), *grenade);
    Player.UpdatePickupDetection();
    EXPECT_EQ(Player.m_hPickupObject, grenade->hDropObject);
    StandAt(g + D3DXVECTOR3(0.0f, 0.0f, -130.0f), *grenade);
    Player.UpdatePickupDetection();
    EXPECT_EQ(Player.m_hPickupObject, nullptr) << "beyond 128 units";
}

} // namespace
