// Hats put on characters' bodies from the hat table: four bodies in five get one, on
// the entry's socket, drawn with the character flags.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "platform/win/random.h"

using namespace qvtest;

namespace {

class PostacHatTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The first model has a socket and a hat. The second has a model line alone, which gives
        // an entry with nothing to put on.
        tree.Write("scripts/character_hats.txt",
                   "model MODELS\\hero\\hero.x\nsocket oczy\nhat meshes\\box.x\nmodel meshes\\quad.x\n");
        mgr->LoadHats();
    }
    void TearDown() override {
        // The setting is global and one test turns it off, so it is put back here or later tests
        // would start without it.
        g_Settings.DrawAnimatedShadows = true;
        EngineTest::TearDown();
    }

    strPostac& Character(const char* model) {
        strPostac& p = mgr->m_Postacie[slot++];
        p.bUsed = 1;
        // The comparison is of pointers, not text: a skinned body comes only from passing
        // kSkinFile itself.
        p.pModel =
            Engine.AddMeshObject(model == kSkinFile ? OT_SKINMESH : OT_MESH, model, 1, 0, nullptr, nullptr);
        return p;
    }
    // Seeds the generator so that its next draw does (or does not) give a hat.
    static void SeedForHat(bool hat) {
        for (std::uint32_t seed = 1;; ++seed) {
            qvplat::SeedRand(seed);
            // A remainder of 0 means bare and 1 to 4 mean a hat. This must stay in step with the
            // draw in ApplyHat.
            if ((qvplat::Rand() % 5 != 0) == hat) {
                // The check has used up the first draw, so the same seed is set again for ApplyHat
                // to meet that value.
                qvplat::SeedRand(seed);
                return;
            }
        }
    }

    std::unique_ptr<CPostacMgr> mgr = std::make_unique<CPostacMgr>();
    int slot = 0;
};

TEST_F(PostacHatTest, ABodyOfTheTableGetsItsHatUnlessTheDrawOrTheRespawnForbidsIt) {
    strPostac& capped = Character(kSkinFile);
    SeedForHat(true);
    mgr->ApplyHat(&capped);
    ASSERT_NE(capped.pSocketObject, nullptr);
    EXPECT_STREQ(capped.pSocketObject->szFileName, kMeshFile);
    EXPECT_EQ(capped.pSocketObject->dwFlags, 129u);
    EXPECT_EQ(capped.pSocketObject->dwFlag2, 0x20011000u);
    EXPECT_STREQ(capped.szSocketObjectSocket, "oczy");
    HOBJECT hat = capped.pSocketObject;
    mgr->ApplyHat(&capped);
    EXPECT_EQ(capped.pSocketObject, hat) << "one hat only";

    strPostac& unlucky = Character(kSkinFile);
    SeedForHat(false);
    mgr->ApplyHat(&unlucky);
    EXPECT_EQ(unlucky.pSocketObject, nullptr) << "one body in five goes bare";

    strPostac& forbidden = Character(kSkinFile);
    forbidden.bNoHat = 1;
    // The draw would give a hat, so only bNoHat can account for the bare head.
    SeedForHat(true);
    mgr->ApplyHat(&forbidden);
    EXPECT_EQ(forbidden.pSocketObject, nullptr);

    g_Settings.DrawAnimatedShadows = false;
    strPostac& flat = Character(kSkinFile);
    SeedForHat(true);
    mgr->ApplyHat(&flat);
    ASSERT_NE(flat.pSocketObject, nullptr);
    // Against 0x20011000 with animated shadows on, this adds 0x18000000, bits 27 and 28.
    EXPECT_EQ(flat.pSocketObject->dwFlag2, 0x38011000u);
}

TEST_F(PostacHatTest, AnEntryWithoutHatsSaysSoAndABodyOutsideTheTableGetsNone) {
    strPostac& plain = Character(kQuadFile);
    SeedForHat(true);
    mgr->ApplyHat(&plain);
    EXPECT_EQ(plain.pSocketObject, nullptr);
    EXPECT_NE(TakeConsole().find("meshes\\quad.x no czapka entry found"), std::string::npos);

    // This mesh is in the table only as a hat, never as a model, so the search ends without a
    // message.
    strPostac& other = Character(kMeshFile);
    SeedForHat(true);
    mgr->ApplyHat(&other);
    EXPECT_EQ(other.pSocketObject, nullptr);
    EXPECT_EQ(TakeConsole(), "");
}

} // namespace
