// The characters' section of saved games: the record layout with its byte counts, the
// values that come back, the record that is dropped while the next one loads, and a
// damaged section.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "app/Helpers.h"
#include "characters/PostacMgr.h"
#include "mesh/SkinMesh.h"

using namespace qvtest;

namespace {

constexpr DWORD kHeaderBytes = 333; // without the model path's characters
constexpr DWORD kValueBytes = 6205; // without the strings' characters and the boss values
constexpr DWORD kBossBytes = 9;
const char* kCharactersSave = "characters.sav";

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

TEST_F(PostacSaveTest, NoCharactersIsOneZeroByteAndLoadingMakesOnlyTheFakeHero) {
    strPostac* ghost = Add("Guard", "ghost", "stoi");
    ghost->bGhost = 1;
    Add("Guard", "phaseless", "nope");
    Add("Guard", "leaving", "stoi")->bDeleteMe = 1;
    Add("Guard", "fake", "stoi")->bFakeHero = 1;
    Save();
    EXPECT_EQ(tree.Read(kCharactersSave), std::string(1, '\0'));

    loader->m_AlarmEvents[5].bUsed = 1;
    CopyStr(loader->AllocDescription()->szName, MAX_POSTAC_NAME, "_fake_hero");
    EXPECT_TRUE(Load());
    EXPECT_EQ(UsedSlots(), 1);
    EXPECT_TRUE(loader->m_Postacie[0].bFakeHero);
    EXPECT_EQ(loader->m_AlarmEvents[5].bUsed, 0);
}

TEST_F(PostacSaveTest, AGuardsRecordHasItsFixedSizesAndItsValuesComeBack) {
    strPostac* guard = Add("Guard", "guard1", "stoi");
    guard->bDead = 1;
    std::memcpy(guard->szName, "guard1\0stale bytes", 19); // bytes after the text stay out of the file
    guard->fFazaTime = 1.25f;
    guard->dBezierPos = 1.0 / 3.0;
    guard->iBoss2Stage = 2;
    guard->iBoss2Target = 1;
    guard->bBossVulnerable = 1;
    guard->pSecurityDsc = guard->pDsc;
    guard->hReturnMesh = guard->pModel;
    CopyStr(guard->szWeaponOverride, sizeof guard->szWeaponOverride, "pistol");
    CopyStr(guard->szAnim, sizeof guard->szAnim, "walk");
    CopyStr(guard->szUpperPose, sizeof guard->szUpperPose, "gora");
    guard->vPathPoint[387] = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    guard->dwStickState = 13;
    Save();

    const std::string bytes = tree.Read(kCharactersSave);
    const DWORD path = DWORD(std::strlen(kSkinFile));
    const DWORD strings =
        6 + 4 + 4 + 4 + 5; // the weapon, animation, pose, and the respawn description's name
    const DWORD mesh = 4 + static_cast<ESkinMesh*>(guard->pModel->Object)->SavedStateBytes();
    ASSERT_EQ(bytes.size(), kHeaderBytes + path + kValueBytes + strings + kBossBytes + mesh + 1);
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
    EXPECT_EQ(u32At(boss + kBossBytes), mesh - 4) << "the body's block with its byte count";

    ASSERT_TRUE(Load());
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
    Add("first", "lost", "_control_")->fHealth = 5.0f;
    strPostac* guard = Add("Guard", "kept", "stoi");
    guard->fHealth = 42.0f;
    guard->iBoss2Target = -1;
    Save();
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
    tree.Write(kCharactersSave, whole.substr(0, 1000));
    ConsoleTail console(tree);
    EXPECT_FALSE(Load());
    EXPECT_NE(console.Take().find("characters"), std::string::npos);
}

} // namespace
