// Creating characters: the slot table's limit, the contact distance by difficulty, the
// body, voices chosen by slot and spoken through the real sound manager, the
// character's own sound, and respawning at an engine respawn object.
#include <string>

#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "player/ItemMgr.h"
#include "support/AudioFiles.h"

using namespace qvtest;

namespace {

using CreateTest = CharacterTest;

// Fills the character table through AllocCharacter until it is full, then asks for one more. The
// refusal is a null result with no console text, so a caller has to check the pointer. The last
// entry has iSlot 255, because slot numbers count from 0.
TEST_F(CreateTest, TheTwoHundredFiftySeventhCharacterIsRefusedSilently) {
    strPostacDsc* guard = PostacMgr.FindDescription("guard");
    ASSERT_NE(guard, nullptr);
    int made = 0;
    for (strPostac& c : PostacMgr.m_Postacie) made += c.bUsed; // the fake hero may hold one
    for (; made < MAX_POSTACIE; ++made) ASSERT_NE(PostacMgr.AllocCharacter(guard), nullptr) << made;
    // Drains what the allocations printed, so the empty-console check covers the refused call
    // alone.
    TakeConsole();
    EXPECT_EQ(PostacMgr.AllocCharacter(guard), nullptr);
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_EQ(PostacMgr.m_Postacie[255].iSlot, 255);
}

// Difficulty scales the base distance of 640 when a character is allocated: 0.85 of it gives 544
// at difficulty 0, and 1.2 of it gives 768 at difficulty 2. With the hero byte at 1, difficulty 0
// leaves 640 unchanged.
TEST_F(CreateTest, ContactDistanceFollowsTheDifficultyOnlyForHeroOne) {
    struct Case {
        int difficulty;
        BYTE heroByte; // 0 while hero 1 is active
        float contact;
    };
    for (const Case& k : {Case{0, 0, 544.0f}, Case{0, 1, 640.0f}, Case{1, 0, 640.0f}, Case{2, 0, 768.0f}}) {
        // Both globals must be set before the allocation, since the distance is checked straight
        // after it, with no frame run.
        g_Settings.Difficulty = k.difficulty;
        g_PlayerState.m_bHero = k.heroByte;
        strPostac* c = PostacMgr.AllocCharacterByName("guard");
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->fContactDistance, k.contact) << "difficulty " << k.difficulty;
        PostacMgr.DeleteCharacter(c);
    }
}

TEST_F(CreateTest, AGuardGetsItsBodyAsACharacterObjectAndAMissingDescriptionIsNamed) {
    const D3DXVECTOR3 at(600, 0, 400);
    strPostac* guard = Spawn("guard", at);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->pModel, nullptr);
    EXPECT_EQ(guard->pModel->dwType, DWORD(OT_SKINMESH));
    EXPECT_EQ(guard->pModel->dwFlag3, 2u);
    EXPECT_EQ(guard->pModel->vPos, at);
    EXPECT_FLOAT_EQ(guard->fHealth, 100.0f);
    EXPECT_EQ(PostacMgr.FindCharacterByObject(guard->pModel), guard);
    TakeConsole();
    EXPECT_EQ(PostacMgr.CreateCharacter("nobody", &at, nullptr), nullptr);
    EXPECT_EQ(TakeConsole(), "Nie ma description nobody\n");
    PostacMgr.DeleteCharacter(guard);
    // The old pointer can still be read because characters are entries of a table; deletion clears
    // the used flag.
    EXPECT_FALSE(guard->bUsed);
    EXPECT_EQ(Engine.FindObject("", false), nullptr);
}

TEST_F(CreateTest, TheWeaponItemIsHeldShownWithTheBodyHiddenByItsPhaseAndRemovedWithTheGuard) {
    // The item script has to be read before the spawn, or the weapon name in the description finds
    // no item.
    tree.Write("scripts/items.txt", "item pistol\nWeapon\nShoot_Delay 0.25\nDrop_Object meshes\\box.x\n");
    ItemMgr.ReadItems();
    strPostac* guard = Spawn("armed");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->pWeapon, nullptr);
    // The item slot is remembered now so that the item table can be checked after the guard and
    // its weapon link are gone.
    const DWORD slot = guard->pWeapon->dwSlot;
    EXPECT_EQ(guard->pWeapon->dwHolder, DWORD(ITEM_CHARACTER));
    HOBJECT gun = guard->pWeapon->hDropObject;
    ASSERT_NE(gun, nullptr);
    Run(1, 0.02f);
    EXPECT_TRUE(gun->dwFlags & OBJECT_FLAG_SHOWN) << "shown with the body";
    PostacMgr.SetFaza(guard, "pusta");
    EXPECT_FALSE(gun->dwFlags & OBJECT_FLAG_SHOWN) << "hide_weapon";
    PostacMgr.DeleteCharacter(guard);
    EXPECT_FALSE(ItemMgr.m_Items[slot].bUsed);

    strPostacDsc* armed = PostacMgr.FindDescription("armed");
    // Changes the loaded description in memory. No item is called rifle, so the next spawn still
    // yields a guard, but with a null pWeapon and a console message.
    CopyStr(armed->szWeapon, sizeof armed->szWeapon, "rifle");
    TakeConsole();
    guard = Spawn("armed");
    EXPECT_EQ(guard->pWeapon, nullptr);
    EXPECT_NE(TakeConsole().find("Failed weapon \"rifle\" for character \n"), std::string::npos);
    ItemMgr.FreeDescriptions();
}

TEST_F(CreateTest, VoicesKeepOneTakeBySlotAndFarSpeakersStaySilent) {
    LoopbackSound sound;
    const std::string wav = ToneWav(22050, 1, 16, 2205);
    tree.Write("voices/Other/EA05.wav", wav);
    tree.Write("voices/Other/EA05a.wav", wav);
    // Table entries are used directly, without allocating them: slot 4 gets the plain take and
    // slot 5 the one with the "a" suffix.
    strPostac* slot4 = &PostacMgr.m_Postacie[4];
    strPostac* slot5 = &PostacMgr.m_Postacie[5];
    EXPECT_EQ(PostacMgr.FindVoiceFile(slot4, "EA05", true), "voices\\Other\\EA05.wav");
    EXPECT_EQ(PostacMgr.FindVoiceFile(slot5, "EA05", true), "voices\\Other\\EA05a.wav");

    strPostac* guard = Spawn();
    // The hearing limit is inclusive: at 3001 there is neither sound nor subtitle, at 3000 the
    // voice starts.
    guard->fDistToCamera = 3001.0f;
    PostacMgr.SayLabel(guard, "EA05", true, false);
    EXPECT_EQ(guard->pVoiceSound, nullptr);
    EXPECT_FALSE(Panel.HasSubtitle());
    guard->fDistToCamera = 3000.0f;
    PostacMgr.SayLabel(guard, "EA05", true, false);
    ASSERT_NE(guard->pVoiceSound, nullptr);
    EXPECT_TRUE(SoundMgr.IsPlaying(guard->pVoiceSound));
    PostacMgr.DeleteCharacter(guard);
    // Deleting a speaker in mid-sentence must also release its voice, leaving no sound in the
    // manager.
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
}

TEST_F(CreateTest, APhaseSoundPlaysAsTheGuardsOwnAndStopsWithTheNextPhase) {
    LoopbackSound sound;
    tree.Write("sounds/beep.wav", ToneWav(22050, 1, 16, 22050));
    strPostac* guard = Spawn();
    PostacMgr.SetFaza(guard, "zmienna");
    ASSERT_NE(guard->pSound, nullptr);
    EXPECT_FLOAT_EQ(guard->fSoundRadius, 500.0f);
    EXPECT_TRUE(SoundMgr.IsPlaying(guard->pSound));
    // Entering a phase replaces the sound at once, so pSound is already null without running a
    // frame.
    PostacMgr.SetFaza(guard, "stoi");
    EXPECT_EQ(guard->pSound, nullptr);
}

TEST_F(CreateTest, ARespawnObjectNamesItsCharacterAndGivesItsPhase) {
    HOBJECT respawner = Add(OT_MESH);
    // The new character takes this name rather than that of its description, "guard". The lookup
    // below with "GUARD1" also shows that case is ignored.
    EEngine::SetObjectName(respawner, "guard1");
    EActionParams action;
    action.bEnabled = 1;
    // These two flags reach the character as bNoHat and bKillCamera.
    action.bRespawnForbidHat = 1;
    action.bRespawnObeAfterDeath = 1;
    EEngine::SetActionParams(respawner, &action);
    const D3DXVECTOR3 at(600, 0, 400);
    const ERotation facing;
    // The respawner's cached graph and node, which need not be the node nearest to it.
    strPath* graph = PathMgr.AddPath();
    strPlace* cached = PathMgr.NewPlace();
    strPlace* nearer = PathMgr.NewPlace();
    // The cached node lies 100 units from the spawn point and the other exactly on it, so a search
    // by distance would choose the wrong one and fail the pActPlace check.
    cached->pos = cached->realpos = D3DXVECTOR3(700, 0, 400);
    nearer->pos = nearer->realpos = at;
    CPathMgr::InsertPlace(graph, cached);
    CPathMgr::InsertPlace(graph, nearer);
    respawner->pRespawnPath = graph;
    respawner->pRespawnNode = cached;
    PostacMgr.RespawnCharacter("guard", &at, &facing, "czujny", respawner);
    strPostac* guard = PostacMgr.FindCharacterByName("GUARD1", true);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->pPathGraph, graph);
    EXPECT_EQ(guard->pActPlace, cached);
    EXPECT_STREQ(PhaseOf(guard), "czujny");
    EXPECT_EQ(guard->vPos, at);
    EXPECT_TRUE(guard->bKillCamera);
    EXPECT_TRUE(guard->bNoHat);
    ASSERT_NE(guard->pModel, nullptr);
    EXPECT_STREQ(guard->pModel->szName, "guard1");
    TakeConsole();
    PostacMgr.RespawnCharacter("nobody", &at, &facing, "stoi", respawner);
    // The failed creation reports first, then RespawnCharacter adds its own line.
    EXPECT_EQ(TakeConsole(), "Nie ma description nobody\nRespawnCharacter nobody failed!\n");
}

} // namespace
