// The characters' section of saved games: the record layout with its byte counts, the
// values that come back, the record that is dropped while the next one loads, and a
// damaged section.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "CharacterFixture.h"
#include "app/SaveStream.h"
#include "engine/EngineObject.h"
#include "engine/WorldFixture.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "player/ItemMgr.h"
#include "app/Helpers.h"
#include "characters/PostacMgr.h"
#include "mesh/SkinMesh.h"

using namespace qvtest;

namespace {

// Made up of 197 bytes before the model path (marker 1, description name 64, then 12, 116 and 4),
// the 64 of the character's name after the path, and 72 more that end with the two flag words. A
// change to the saved header must change this sum.
constexpr DWORD kHeaderBytes = 333; // without the model path's characters
constexpr DWORD kValueBytes = 6205; // without the strings' characters and the boss values
// Two 4-byte numbers, the stage and the target, then the one-byte vulnerable mark.
constexpr DWORD kBossBytes = 9;
constexpr DWORD kHatBytes = 5; // an empty hat model file and the no-hat mark
const char* kCharactersSave = "characters.sav";

// One manager writes and a second one reads, each with its own descriptions parsed from the same
// scripts, so a value that comes back must have come from the file and a description has to be
// matched by name. Both share the one Engine, where the saver's bodies still exist while the
// loader reads.
class PostacSaveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tree.CopyFrom(Fixture("characters"));
        saver->ParseDescriptionFile("scripts\\postacie.txt");
        loader->ParseDescriptionFile("scripts\\postacie.txt");
        loader->ParseDescriptionFile("scripts\\postacie\\A_first.txt");
        saver->ParseDescriptionFile("scripts\\postacie\\A_first.txt");
    }
    void TearDown() override {
        saver->FreeDescriptions();
        loader->FreeDescriptions();
        EngineTest::TearDown();
    }

    // A character of the description in its phase, with a skinned body.
    strPostac* Add(const char* description, const char* name, const char* phase) {
        const D3DXVECTOR3 at(10.0f, 0.0f, 20.0f);
        const ERotation facing;
        strPostac* p = saver->CreateCharacter(description, &at, &facing);
        EXPECT_NE(p, nullptr);
        CopyStr(p->szName, sizeof p->szName, name);
        // A name the description lacks leaves the character without a phase, which the empty-save
        // test relies on.
        p->pActFaza = saver->FindFaza(p->pDsc, phase);
        p->pModel = Engine.AddMeshObject(OT_SKINMESH, kSkinFile, 0x8001, 0x20000000, &at, nullptr);
        return p;
    }

    void Save() {
        FILE* file = qvplat::FileOpen(kCharactersSave, "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(saver->Save(file));
        std::fclose(file);
    }
    // True only if the section loads and the file ends right after it, so a loader that leaves a
    // byte unread fails the test as well. The error flag is global and is therefore cleared before
    // each read.
    bool Load() {
        FILE* file = qvplat::FileOpen(kCharactersSave, "rb");
        EXPECT_NE(file, nullptr);
        g_bSaveReadError = false;
        const bool loaded = loader->Load(file) && std::fgetc(file) == EOF;
        std::fclose(file);
        return loaded;
    }
    int UsedSlots() const {
        int used = 0;
        for (const strPostac& p : loader->m_Postacie) used += p.bUsed;
        return used;
    }

    std::unique_ptr<CPostacMgr> saver = std::make_unique<CPostacMgr>();
    std::unique_ptr<CPostacMgr> loader = std::make_unique<CPostacMgr>();
};

// Four characters that are not saved, each for one reason: a ghost, one without a phase, one
// marked for deletion and a fake hero. What remains is the zero byte that ends the list of
// records; in the next test it follows the guard's record.
TEST_F(PostacSaveTest, NoCharactersIsOneZeroByteAndLoadingMakesOnlyTheFakeHero) {
    strPostac* ghost = Add("Guard", "ghost", "stoi");
    ghost->bGhost = 1;
    Add("Guard", "phaseless", "nope");
    Add("Guard", "leaving", "stoi")->bDeleteMe = 1;
    Add("Guard", "fake", "stoi")->bFakeHero = 1;
    Save();
    EXPECT_EQ(tree.Read(kCharactersSave), std::string(1, '\0'));

    // A leftover alarm event, set to show that loading clears it. The description below is there
    // for the fake hero, which Load creates although the file holds no record.
    loader->m_AlarmEvents[5].bUsed = 1;
    CopyStr(loader->AllocDescription()->szName, MAX_POSTAC_NAME, "_fake_hero");
    EXPECT_TRUE(Load());
    EXPECT_EQ(UsedSlots(), 1);
    EXPECT_TRUE(loader->m_Postacie[0].bFakeHero);
    EXPECT_EQ(loader->m_AlarmEvents[5].bUsed, 0);
}

// The size of the file is checked first as a sum of its parts, then single fields at offsets
// worked out from the same sums, then the values read back by the other manager. A field added to
// the record shows up here as a wrong size.
TEST_F(PostacSaveTest, AGuardsRecordHasItsFixedSizesAndItsValuesComeBack) {
    strPostac* guard = Add("Guard", "guard1", "stoi");
    guard->bDead = 1;
    std::memcpy(guard->szName, "guard1\0stale bytes", 19); // bytes after the text stay out of the file
    guard->fFazaTime = 1.25f;
    // One third has no exact float form, so the check after loading can tell that this double goes
    // through the file as a float.
    guard->dBezierPos = 1.0 / 3.0;
    guard->iBoss2Stage = 2;
    guard->iBoss2Target = 1;
    guard->bBossVulnerable = 1;
    guard->pSecurityDsc = guard->pDsc;
    guard->hReturnMesh = guard->pModel;
    CopyStr(guard->szWeaponOverride, sizeof guard->szWeaponOverride, "pistol");
    CopyStr(guard->szAnim, sizeof guard->szAnim, "walk");
    CopyStr(guard->szUpperPose, sizeof guard->szUpperPose, "gora");
    // No count of points is set here, yet this far entry must come back: the table is saved beyond
    // the part that is in use.
    guard->vPathPoint[387] = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    guard->dwStickState = 13;
    Save();

    const std::string bytes = tree.Read(kCharactersSave);
    const DWORD path = DWORD(std::strlen(kSkinFile));
    const DWORD strings =
        6 + 4 + 4 + 4 + 5; // the weapon, animation, pose, and the respawn description's name
    const DWORD mesh = 4 + static_cast<ESkinMesh*>(guard->pModel->Object)->SavedStateBytes();
    // The fixed parts make 333 + 6205 + 23 + 9 + 5 + 1 = 6576 bytes; the model path's characters
    // and the body's block come on top. The final 1 is the zero byte that ends the section.
    ASSERT_EQ(bytes.size(), kHeaderBytes + path + kValueBytes + strings + kBossBytes + kHatBytes + mesh + 1);
    EXPECT_EQ(bytes[0], 2) << "a dead character's marker";
    EXPECT_EQ(bytes.substr(1, 6), std::string("Guard\0", 6));
    const size_t nameAt = 1 + 64 + 12 + 116 + 4 + path;
    EXPECT_EQ(bytes.substr(nameAt, 64), std::string("guard1") + std::string(58, '\0'));
    EXPECT_EQ(bytes.back(), '\0');
    const auto u32At = [&](size_t at) {
        DWORD v = 0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    };
    const size_t header = kHeaderBytes + path, boss = header + kValueBytes + strings;
    EXPECT_EQ(u32At(header - 8), guard->pModel->dwFlags) << "the header ends with the body's flag words";
    EXPECT_EQ(u32At(header - 4), guard->pModel->dwFlag2);
    EXPECT_EQ(u32At(boss), 2u) << "boss-2 stage after the values";
    EXPECT_EQ(u32At(boss + 4), 1u);
    EXPECT_EQ(bytes[boss + 8], 1);
    // The stored count covers the block alone, without its own 4 bytes; a reader that drops the
    // record needs it to reach the next one.
    EXPECT_EQ(u32At(boss + kBossBytes + kHatBytes), mesh - 4) << "the body's block with its byte count";

    ASSERT_TRUE(Load());
    // False as the second argument also finds the dead, which this guard is.
    strPostac* loaded = loader->FindCharacterByName("guard1", false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pDsc, loader->FindDescription("Guard"));
    EXPECT_EQ(loaded->fFazaTime, 1.25f);
    EXPECT_EQ(loaded->dBezierPos, double(float(1.0 / 3.0)));
    EXPECT_NE(loaded->dBezierPos, 1.0 / 3.0);
    EXPECT_EQ(loaded->bDead, 1);
    EXPECT_EQ(loaded->iBoss2Stage, 2);
    EXPECT_EQ(loaded->iBoss2Target, 1);
    EXPECT_EQ(loaded->bBossVulnerable, 1);
    EXPECT_EQ(loaded->pSecurityDsc, loaded->pDsc);
    EXPECT_EQ(loaded->hReturnMesh, guard->pModel) << "object references are found again by identity";
    EXPECT_STREQ(loaded->szWeaponOverride, "pistol");
    EXPECT_STREQ(loaded->szUpperPose, "gora");
    EXPECT_EQ(loaded->vPathPoint[387], D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(loaded->dwStickState, 13u);
    EXPECT_EQ(loaded->vPos, D3DXVECTOR3(10.0f, 0.0f, 20.0f));
    EXPECT_EQ(loader->m_bLoadingSave, 0);
}

TEST_F(PostacSaveTest, ARecordWhoseDescriptionIsGoneIsDroppedAndTheNextLoads) {
    // The lost character is added first, so its record stands before the kept one and must be
    // stepped over. The different health values show that the fields of the first did not run into
    // the second.
    Add("first", "lost", "_control_")->fHealth = 5.0f;
    strPostac* guard = Add("Guard", "kept", "stoi");
    guard->fHealth = 42.0f;
    guard->iBoss2Target = -1;
    Save();
    // Renamed only in the loader: the file still says "first", and no description there answers to
    // it.
    CopyStr(loader->FindDescription("first")->szName, MAX_POSTAC_NAME, "renamed");

    ASSERT_TRUE(Load()) << "the dropped record's mesh block is passed over by its byte count";
    EXPECT_EQ(UsedSlots(), 1);
    strPostac* kept = loader->FindCharacterByName("kept", false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->fHealth, 42.0f);
    EXPECT_EQ(kept->iBoss2Target, -1);
}

TEST_F(PostacSaveTest, ADamagedSectionIsReportedAndStopsReading) {
    Add("Guard", "guard1", "stoi");
    Save();
    const std::string whole = tree.Read(kCharactersSave);
    // 1000 bytes end inside the only record, whose values alone take 6205, so the section breaks
    // off in the middle of a character.
    tree.Write(kCharactersSave, whole.substr(0, 1000));
    ConsoleTail console(tree);
    EXPECT_FALSE(Load());
    EXPECT_NE(console.Take().find("characters"), std::string::npos);
}

} // namespace

namespace {

// Guards of the demo world with the game's items and hats, saved and loaded by the
// manager: what a guard holds, wears, carries and is called comes back as it was.
class PostacSaveDemoTest : public DemoWorldTest {
protected:
    // The world comes from the demo and the scripts from the data directory, with one description
    // more, "carrier", whose phase attaches crate1 to the socket "bron". It must be written before
    // LoadDescriptions, which reads it in.
    void SetUp() override {
        DemoWorldTest::SetUp();
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
        tree.Write("scripts/postacie/carrier.txt", "postac carrier\nmodel models\\guard\\guard.x\nweapon pistol\n"
                                                   "default_faza niesie\nfaza niesie\nanimacja stoi\nloop\n"
                                                   "attach bron crate1\n");
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        ItemMgr.ReadItems();
        PostacMgr.LoadDescriptions();
        PostacMgr.LoadHats();
        g_PlayerState.m_bHero = 1;
        // Past the 200 frames for which characters stand still after a load. The one-node graph
        // below serves the same end, as a guard off every graph does not move on in its phase
        // either.
        MainGame.dwLevelFrameCounter = 300;
        OneNodeGraph(D3DXVECTOR3(600.0f, 0.0f, 400.0f));
        respawner = Named("guard1");
        ASSERT_NE(respawner, nullptr);
        ASSERT_NE(respawner->pActionParams, nullptr);
    }
    void TearDown() override {
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PostacMgr.ClearHats();
        RemoveAllItems();
        ItemMgr.FreeDescriptions();
        PathMgr.Clear();
        g_PlayerState = PlayerState{};
        DemoWorldTest::TearDown();
    }

    // The description's guard made by the world's respawner "guard1" in the phase.
    strPostac* Respawn(const char* description, const char* phase) {
        // The new guard takes the respawner's name, so it can be looked up as "guard1"; the lookup
        // searches characters and does not return the world object of that name.
        const ERotation facing;
        PostacMgr.RespawnCharacter(description, &respawner->vPos, &facing, phase, respawner);
        return PostacMgr.FindCharacterByName("guard1", false);
    }

    // The characters' section written, every character deleted, and the section read.
    static strPostac* SaveAndLoad() {
        // Here one manager both writes and reads, so the characters are deleted in between. The
        // caller must go on with the returned pointer: the old one points to a slot that was
        // emptied and may be filled by another character.
        FILE* file = qvplat::FileOpen(kCharactersSave, "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(PostacMgr.Save(file));
        std::fclose(file);
        PostacMgr.DeleteAllCharacters();
        file = qvplat::FileOpen(kCharactersSave, "rb");
        g_bSaveReadError = false;
        EXPECT_TRUE(PostacMgr.Load(file));
        std::fclose(file);
        return PostacMgr.FindCharacterByName("guard1", false);
    }

    static void RemoveAllItems() {
        for (strItem& item : ItemMgr.m_Items)
            if (item.bUsed) ItemMgr.RemoveItem(item.dwSlot);
    }

    // Counts items in hands and on the ground alike, which is how a pistol handed out twice would
    // show.
    static int ItemsOf(const char* description) {
        int count = 0;
        for (const strItem& item : ItemMgr.m_Items)
            count += item.bUsed && item.pDsc && StrCmpI(item.pDsc->szName, description) == 0;
        return count;
    }

    HOBJECT respawner = nullptr;
};

} // namespace

TEST_F(PostacSaveDemoTest, AnAttachPhaseCarriesItsObjectOnTheBodyAlsoAfterALoad) {
    TakeConsole();
    strPostac* guard = Respawn("carrier", "niesie");
    ASSERT_NE(guard, nullptr);
    HOBJECT crate = Named("crate1");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(guard->pHeldObject, crate);
    EXPECT_EQ(crate->bLinked, 1);
    EXPECT_EQ(crate->hLinkParent, guard->pModel) << "the body, not the respawner of the same name";
    EXPECT_EQ(TakeConsole().find("Tie:"), std::string::npos);

    // The first load finds no crate to attach and must still bring the guard back. Then a crate is
    // made and named before the section is saved and read again, since the phase finds its object
    // by name.
    guard = SaveAndLoad();
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->pModel, nullptr);
    EXPECT_STREQ(guard->pModel->szName, "guard1") << "the loaded body has its name";
    // The carried object went with the deleted guard; the world's own section makes it again.
    EXPECT_EQ(Named("crate1"), nullptr);
    const D3DXVECTOR3 at(0.0f, 16.0f, 0.0f);
    crate = Engine.AddMeshObject(OT_MESH, "prefabs\\props\\crate.x", 1, 0, &at, nullptr);
    ASSERT_NE(crate, nullptr);
    EEngine::SetObjectName(crate, "crate1");
    guard = SaveAndLoad();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->pHeldObject, crate);
    EXPECT_EQ(crate->hLinkParent, guard->pModel);
    // A frame is run first so that the linked crate has been moved to the socket when the two
    // positions are compared.
    Frame();
    D3DXVECTOR3 hand;
    ASSERT_TRUE(EEngine::GetSocketVector(guard->pModel, "bron", &hand, nullptr));
    const D3DXVECTOR3 off = crate->vPos - hand;
    EXPECT_LT(D3DXVec3Length(&off), 0.01f) << "in the hand";
}

// Each row changes the guard after he is spawned with a weapon, and the load must give back that
// later state and not the weapon he started with.
TEST_F(PostacSaveDemoTest, AGuardComesBackWithTheWeaponAndHatHeHad) {
    struct Case {
        const char* what;
        void (*prepare)(strPostac* guard);
        const char* weapon; // held after the load, or empty
    };
    const Case cases[] = {
        {"disarmed while he draws", [](strPostac* g) { PostacMgr.PlayWeaponHitAnim(g); }, ""},
        {"disarmed, the short weapon drawn",
         [](strPostac* g) {
             PostacMgr.PlayWeaponHitAnim(g);
             PostacMgr.GiveWeapon(g, "PT99");
             g->iDrawStage = 2;
         },
         "PT99"},
        {"the respawner's forced weapon",
         [](strPostac* g) {
             CopyStr(g->szWeaponOverride, sizeof g->szWeaponOverride, "taser");
             PostacMgr.GiveWeapon(g, "taser");
         },
         "taser"},
        {"dead", [](strPostac* g) { PostacMgr.KillCharacter(g, nullptr); }, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        strPostac* guard = Respawn("guard", "stoi");
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(guard->pWeapon, nullptr);
        t.prepare(guard);
        // Taken before the save, together with the hat's file name, because SaveAndLoad deletes
        // the guard. A dropped pistol is an item of its own; an equal count afterwards means that
        // loading gave him no second one.
        const int pistols = ItemsOf("pistol");
        char hat[256] = {};
        if (guard->pSocketObject) CopyStr(hat, sizeof hat, guard->pSocketObject->szFileName);
        guard = SaveAndLoad();
        ASSERT_NE(guard, nullptr);
        if (t.weapon[0]) {
            ASSERT_NE(guard->pWeapon, nullptr);
            EXPECT_STREQ(guard->pWeapon->pDsc->szName, t.weapon);
        } else {
            EXPECT_EQ(guard->pWeapon, nullptr);
        }
        EXPECT_EQ(ItemsOf("pistol"), pistols) << "the dropped pistol is the only one";
        EXPECT_STREQ(guard->pSocketObject ? guard->pSocketObject->szFileName : "", hat);
        PostacMgr.DeleteAllCharacters();
        RemoveAllItems();
    }
    // A guard his respawner forbids a hat comes back bare, whatever the dice say.
    respawner->pActionParams->bRespawnForbidHat = 1;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        strPostac* guard = Respawn("guard", "stoi");
        ASSERT_NE(guard, nullptr);
        // Seeded after the spawn and before the load, so the five seeds vary the random choices
        // made while loading.
        qvplat::SeedRand(seed);
        guard = SaveAndLoad();
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(guard->pSocketObject, nullptr) << seed;
        EXPECT_EQ(guard->bNoHat, 1);
        PostacMgr.DeleteAllCharacters();
    }
}

TEST_F(PostacSaveDemoTest, PathCountsBeyondTheirTablesRefuseTheRecordAsDamaged) {
    struct Case {
        const char* what;
        DWORD points, nodes, act;
    };
    // Each row breaks one limit: the first two put a count one above its table, the third has good
    // counts and a current point of 0x10000000, far beyond the two points there are.
    const Case cases[] = {
        {"path points", MAX_PATH_POINTS + 1, 0, 0},
        {"path nodes", 2, MAX_PATH_NODES + 1, 0},
        {"the point walked to", 2, 2, 0x10000000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        strPostac* guard = Respawn("guard", "stoi");
        ASSERT_NE(guard, nullptr);
        // On a run order, whose leg indexes the points by these counts.
        guard->bRunningToMesh = 1;
        guard->dwRunToStage = 2;
        guard->dwPathPoints = t.points;
        guard->dwPathNodes = t.nodes;
        guard->dwActPoint = t.act;
        FILE* file = qvplat::FileOpen(kCharactersSave, "wb");
        ASSERT_NE(file, nullptr);
        // Save writes the bad count without complaint; it is the reading side that checks.
        ASSERT_TRUE(PostacMgr.Save(file));
        std::fclose(file);
        PostacMgr.DeleteAllCharacters();
        TakeConsole();
        file = qvplat::FileOpen(kCharactersSave, "rb");
        g_bSaveReadError = false;
        EXPECT_FALSE(PostacMgr.Load(file));
        std::fclose(file);
        // The flag is global, so a failed load must not leave it set for the next read.
        g_bSaveReadError = false;
        const std::string console = TakeConsole();
        EXPECT_NE(console.find("ERROR in PostacSave.cpp: index"), std::string::npos) << console;
        EXPECT_NE(console.find("characters section is damaged"), std::string::npos) << console;
        EXPECT_EQ(PostacMgr.FindCharacterByName("guard1", false), nullptr) << "the record is refused";
        // Updates run after the refusal: a half-loaded character on a run order would index its
        // path by the bad count here.
        Engine.fFrameTime = 0.1f;
        for (int frame = 0; frame < 5; ++frame) PostacMgr.Update();
        PostacMgr.DeleteAllCharacters();
    }
}
