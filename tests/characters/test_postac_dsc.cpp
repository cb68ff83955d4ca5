// Character descriptions read from a real scripts folder: the keyword table, the phase
// list rules, the folder order and the hat table.
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Debug.h"
#include "characters/PostacMgr.h"
#include "support/ConsoleTail.h"
#include "support/TempTree.h"

using namespace qvtest;

namespace {

// Gives each test its own copy of the fixture scripts and a new manager, so a test may rewrite
// files before loading them. Nothing is loaded in SetUp: a test first prepares the tree, then
// calls LoadDescriptions, ParseDescriptionFile or LoadHats, and reads the manager's tables
// directly. TearDown frees the descriptions even when a test has already done so, which means
// FreeDescriptions must accept a repeated call.
class PostacDscTest : public testing::Test {
protected:
    void SetUp() override { tree.CopyFrom(Fixture("characters")); }
    void TearDown() override { mgr->FreeDescriptions(); }

    // Finds a phase by description name and phase name. The description pointer is passed on
    // unchecked, so use a description that the loaded scripts contain.
    strFaza* Faza(const char* description, const char* name) {
        return mgr->FindFaza(mgr->FindDescription(description), name);
    }

    TempTree tree;
    std::unique_ptr<CPostacMgr> mgr = std::make_unique<CPostacMgr>();
};

// Turns a float into text with six decimals, so numbers and strings can share one table of
// expected values. Differences beyond the sixth decimal disappear: the float nearest pi/2 becomes
// "1.570796", whichever way it was computed.
std::string DscStr(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// One row of the keyword table: a label for the failure message, a getter that runs when the row
// is checked, and the expected text.
struct DscCase {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
};

TEST_F(PostacDscTest, EveryKeywordFormLandsInItsField) {
    // The console tail is created before loading, because the warning about the long phase name is
    // printed while the file is parsed.
    ConsoleTail console(tree);
    mgr->LoadDescriptions();
    // The file spells the name "Guard" and holds it twice. The lookup ignores case and returns the
    // earlier entry, which the HP of 80 in the table identifies.
    strPostacDsc* guard = mgr->FindDescription("GUARD");
    ASSERT_NE(guard, nullptr);
    strFaza* stoi = Faza("guard", "stoi");
    strFaza* drugi = Faza("guard", "drugi");
    strFaza* dzwiek = Faza("guard", "dzwiek");
    strFaza* control = Faza("guard", "_control_");
    // The getters below dereference these pointers without checks, so a missing phase has to stop
    // the test here.
    ASSERT_TRUE(stoi && drugi && dzwiek && control);
    const std::string longName(63, 'p');

    // The getters capture locals by reference and must run before this function returns. Some rows
    // pin special rules: a sound radius written as 1 is stored as 10240 while 2 stays 2, and a
    // ninth on_koniec is dropped instead of replacing the eighth, "k8".
    const std::vector<DscCase> cases = {
        {"the first of two namesakes is found", [&] { return DscStr(guard->fHP); }, DscStr(80)},
        {"kat_kontaktu 90 is pi/2", [&] { return DscStr(guard->fKatKontaktu); }, DscStr(1.5707964f)},
        {"contact distance defaults to 640", [&] { return DscStr(guard->fOdlegloscKontaktu); }, DscStr(640)},
        {"MODEL matches, models does not", [&] { return std::to_string(guard->dwModelCount); }, "2"},
        {"first model", [&] { return std::string(guard->szModel[0]); }, "models\\guard\\guard.x"},
        {"second model", [&] { return std::string(guard->szModel[1]); }, "models\\guard\\guard2.x"},
        {"laser_green socket", [&] { return std::string(guard->szLaserSocket); }, "celownik"},
        {"laser_green colour", [&] { return std::to_string(guard->dwLaserColor); }, std::to_string(0x4000)},
        {"anim_speed name", [&] { return std::string(guard->szAnimSpeedName[0]); }, "biegnie"},
        {"anim_speed factor", [&] { return DscStr(guard->fAnimSpeed[0]); }, DscStr(1.5f)},
        {"health_detect_faza threshold", [&] { return DscStr(guard->fHealthDetect[0]); }, DscStr(40)},
        {"health_detect_faza phase is the rest", [&] { return std::string(guard->szHealthDetectFaza[0]); },
         "ranny bardzo"},
        {"win fills the hero-death phase", [&] { return std::string(guard->szSmiercGracza); }, "smierc"},
        {"burst is on by default", [&] { return std::to_string(guard->bBurst); }, "1"},
        {"head shots count ten times", [&] { return DscStr(guard->fHeadShotMultiplier); }, DscStr(10)},
        {"\"_control_\" has index 1", [&] { return std::to_string(control->dwIndex); }, "1"},
        {"phase lines before the first faza feed \"_control_\"",
         [&] { return std::string(control->szAnimacja[0]); }, "control_pose"},
        {"a ninth on_koniec is ignored", [&] { return std::to_string(stoi->OnKoniec.dwCount); }, "8"},
        {"the eighth on_koniec is kept", [&] { return std::string(stoi->OnKoniec.szFaza[7]); }, "k8"},
        {"a repeated phase name feeds the phase opened last", [&] { return std::string(drugi->szSound); },
         "x.wav"},
        {"... not the first block of that name", [&] { return std::string(stoi->szSound); }, ""},
        {"sound x.wav 1 is 10240", [&] { return DscStr(drugi->fSoundRadius); }, DscStr(10240)},
        {"sound x.wav 2 is 2", [&] { return DscStr(dzwiek->fSoundRadius); }, DscStr(2)},
        {"czas_trwania", [&] { return DscStr(drugi->fCzasTrwania); }, DscStr(2)},
        {"strzal value", [&] { return DscStr(drugi->fStrzal); }, DscStr(1)},
        {"strzal character", [&] { return std::string(drugi->szStrzal); }, "guard2"},
        {"estimate_dokladnie_do_mesha takes a name", [&] { return std::string(dzwiek->szEstimateDoMesha); },
         "skrzynia"},
        {"... and sets its flag", [&] { return std::to_string(dzwiek->bEstimateDokladnieDoMesha); }, "1"},
        {"on_free_left without a chance", [&] { return DscStr(dzwiek->fOnFreeLeft); }, DscStr(0.25f)},
        {"on_free_right with one", [&] { return DscStr(dzwiek->fOnFreeRight); }, DscStr(0.5f)},
        {"on_postrzal2 phase", [&] { return std::string(dzwiek->szOnPostrzal[2]); }, "boli"},
        {"on_postrzal2 time", [&] { return DscStr(dzwiek->fPostrzalTime); }, DscStr(0.75f)},
        {"wound time of a phase without one", [&] { return DscStr(stoi->fPostrzalTime); }, DscStr(0.25f)},
        {"run_to animation is word 3", [&] { return std::string(dzwiek->szRunToAnim); }, "biegnie"},
        {"run_to phase is word 4", [&] { return std::string(dzwiek->szRunToFaza); }, "koniec"},
        {"dialogue second actor", [&] { return std::string(dzwiek->szDialogueActor2); }, "hero"},
        {"FX socket is the rest", [&] { return std::string(dzwiek->szFXSocket); }, "reka_lewa"},
        {"mod_obrotu defaults to 1", [&] { return DscStr(stoi->fModObrotu); }, DscStr(1)},
        {"a 70-character phase name is cut to 63",
         [&] { return std::to_string(Faza("guard", longName.c_str()) != nullptr); }, "1"},
        {"lines before the first postac are ignored",
         [&] { return std::to_string(mgr->FindDescription("") == nullptr && !Faza("guard", "orphan")); },
         "1"},
    };
    for (const DscCase& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
    // The warning quotes all 70 characters of the name, although the phase is stored and found
    // under its first 63.
    EXPECT_NE(console.Take().find(std::string(70, 'p') + " - zbyt dluga nazwa fazy!"), std::string::npos);
}

TEST_F(PostacDscTest, WindowsLineEndsReadAsTheSameFile) {
    // Rewrites the main script with CRLF ends before it is loaded. The exact string comparisons
    // below would fail if a carriage return stayed attached to a value.
    tree.Write("scripts/postacie.txt", WithCrlf(tree.Read("scripts/postacie.txt")));
    mgr->LoadDescriptions();
    strFaza* drugi = Faza("guard", "drugi");
    ASSERT_NE(drugi, nullptr);
    EXPECT_STREQ(drugi->szSound, "x.wav");
    EXPECT_STREQ(drugi->szStrzal, "guard2");
    EXPECT_STREQ(mgr->FindDescription("guard")->szDefaultFaza, "stoi");
}

TEST_F(PostacDscTest, TheFakeHeroAndTheFolderFollowTheMainFileInNameOrder) {
    mgr->LoadDescriptions();
    std::vector<std::string> names;
    // Walks the table in slot order, so the list shows load order: the main file, the fake hero,
    // then the folder's files. Both descriptions named Guard keep their own slot.
    for (const strPostacDsc& dsc : mgr->m_Dsc)
        if (dsc.bUsed) names.push_back(dsc.szName);
    EXPECT_EQ(names, (std::vector<std::string>{"Guard", "Guard", "_fake_hero", "first", "second"}));
    EXPECT_EQ(mgr->FindDescription("_fake_hero")->fOdlegloscKontaktu, 0.0f);
    EXPECT_EQ(mgr->FindDescription("first")->fOdlegloscKontaktu, 800.0f);
    // A description without faza lines has only the two built-in phases, newest first.
    strPostacDsc* first = mgr->FindDescription("first");
    ASSERT_NE(first->pFazy, nullptr);
    EXPECT_STREQ(first->pFazy->szName, "_control_");
    ASSERT_NE(first->pFazy->pNext, nullptr);
    EXPECT_STREQ(first->pFazy->pNext->szName, "_Stick");
    // The list is linked both ways; a change to how phases are inserted must keep pPrev in step
    // with pNext.
    EXPECT_EQ(first->pFazy->pNext->pPrev, first->pFazy);
    EXPECT_EQ(first->dwFazaCount, 2u);

    // Counted immediately before the release, so that the difference is due to FreeDescriptions
    // alone.
    const int blocks = g_nTrackedBlocks;
    mgr->FreeDescriptions();
    // One tracked block per description and per phase: 5 descriptions, 2 built-in phases for each
    // of them, and 5 phases from the scripts make 20 blocks given back.
    EXPECT_EQ(g_nTrackedBlocks, blocks - 5 - 2 * 5 - 5) << "five descriptions, their built-in and own phases";
    EXPECT_EQ(mgr->FindDescription("first"), nullptr);
}

TEST_F(PostacDscTest, ADescriptionBeyondTheTableIsIgnoredWithItsLines) {
    std::string text;
    // Writes one description more than the table holds, d0 to d128. HP equals the number in the
    // name, so an HP line that landed in the wrong description would show.
    for (int i = 0; i < MAX_POSTAC_DSC + 1; ++i)
        text += "postac d" + std::to_string(i) + "\nHP " + std::to_string(i) + "\n";
    // Follows the refused d128. The phase must be dropped with it, not attached to d127, the last
    // description accepted.
    text += "faza lost\n";
    tree.Write("extra.txt", text);
    // Parses the file directly instead of calling LoadDescriptions, so the main script and the
    // fake hero take no slots and d127 gets the last one.
    mgr->ParseDescriptionFile("extra.txt");
    // A value of 128 here would mean that the refused description's HP line had overwritten the
    // last accepted one.
    EXPECT_EQ(mgr->FindDescription("d127")->fHP, 127.0f);
    EXPECT_EQ(mgr->FindDescription("d128"), nullptr);
    EXPECT_EQ(mgr->FindFaza(mgr->FindDescription("d127"), "lost"), nullptr);
    mgr->ParseDescriptionFile("missing.txt"); // reads nothing, says nothing
}

TEST_F(PostacDscTest, TheHatTableTakesEightModelsOfEightHats) {
    // The hat line comes before any model and has nothing to belong to. The socket line carries an
    // extra word, of which nothing is kept: the stored socket is "glowa".
    std::string text = "hat early.x\nmodel models\\guard\\guard.x\nsocket glowa extra\n";
    // Nine hats, czapka0.x to czapka8.x, are offered to the first model; its count stops at 8.
    for (int i = 0; i < MAX_HATS + 1; ++i) text += "hat czapka" + std::to_string(i) + ".x\n";
    // Starts at 1 because guard.x already holds index 0. That puts m7.x in the last place, index
    // 7, and leaves m8.x as the ninth model, which is refused together with its hat and the socket
    // line after it.
    for (int i = 1; i < MAX_HAT_MODELS + 1; ++i) text += "model m" + std::to_string(i) + ".x\nhat h.x\n";
    text += "socket lost\n";
    tree.Write("scripts/character_hats.txt", text);
    mgr->LoadHats();
    ASSERT_EQ(mgr->m_dwHatCount, 8u);
    const strHatModel& guard = mgr->m_Hats[0];
    EXPECT_STREQ(guard.szModel, "models\\guard\\guard.x");
    EXPECT_STREQ(guard.szSocket, "glowa");
    EXPECT_EQ(guard.dwHatCount, 8u);
    EXPECT_STREQ(guard.szHats[0], "czapka0.x") << "a hat before the first model is ignored";
    EXPECT_STREQ(mgr->m_Hats[7].szModel, "m7.x");
    EXPECT_STREQ(mgr->m_Hats[7].szSocket, "") << "the lines of a ninth model are ignored";
    // Clearing has to wipe the entries as well as the count, since the first model's name is
    // checked afterwards.
    mgr->ClearHats();
    EXPECT_EQ(mgr->m_dwHatCount, 0u);
    EXPECT_STREQ(mgr->m_Hats[0].szModel, "");
}

// Checks the game's own data instead of the fixture: a script edit that drops a phase listed here
// fails the test. The scripts are copied into a temporary tree and loaded from there, while models
// and prefabs are looked up in the data folder itself.
TEST(ShippedDescriptionsTest, EveryDescriptionHasThePhasesTheCodeEntersAndTheGuardAHat) {
    TempTree tree;
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
    const auto mgr = std::make_unique<CPostacMgr>();
    mgr->LoadDescriptions();
    for (const char* name : {"guard", "worker"}) {
        strPostacDsc* dsc = mgr->FindDescription(name);
        ASSERT_NE(dsc, nullptr) << name;
        // The cast gives all elements of the braced list one type; the name field is a char array
        // and would otherwise not match the string literals.
        for (const char* phase : {static_cast<const char*>(dsc->szDefaultFaza), "estimate", "bot_stoi",
                                  "bot_chowa_sie", "_control_", "_Stick"})
            EXPECT_NE(mgr->FindFaza(dsc, phase), nullptr) << name << " lacks " << phase;
        ASSERT_GT(dsc->dwModelCount, 0u);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QV_DATA_DIR) / "models/guard/guard.x"));
    }
    // Required of the guard alone; the worker may lack this phase.
    EXPECT_NE(mgr->FindFaza(mgr->FindDescription("guard"), "bot_kluczy"), nullptr);
    mgr->LoadHats();
    ASSERT_EQ(mgr->m_dwHatCount, 1u);
    // Hats are listed under a model file, not a description. The hat table's path must therefore
    // match the guard's first model exactly, including case, for this comparison to hold.
    EXPECT_STREQ(mgr->m_Hats[0].szModel, mgr->FindDescription("guard")->szModel[0]);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QV_DATA_DIR) / "prefabs/postacie/czapka.x"));
    // There is no fixture here to free the descriptions, so the test does it itself.
    mgr->FreeDescriptions();
}

} // namespace
