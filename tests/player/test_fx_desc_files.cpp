// Effect files (afx\*.afx) and blood-drop lists read into the effects manager's cache,
// line ending by line ending, and written back by the writer.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/TempTree.h"
#include "app/Console.h"
#include "player/FX.h"

namespace {

// Writes small effect files and blood-drop lists into a temporary tree, has the global FX load
// them, and compares its cache and lists with what the text should give. Each test runs twice,
// once with plain newlines and once with a carriage return put before each newline, so the same
// expectations must hold for both endings. Files have to be written before the load call that
// reads them. The cache and the blood lists outlive a test, so the fixture empties them
// afterwards.
std::string WithEndings(const std::string& text, bool crlf) {
    if (!crlf) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class FXFilesTest : public testing::TestWithParam<bool> {
protected:
    qvtest::TempTree tree;
    void Write(const std::string& name, const std::string& text) { tree.Write(name, WithEndings(text, GetParam())); }
    // FX is a global, so names left in its cache would take up entries in the next test; the
    // full-cache test even fills them all.
    void TearDown() override {
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        FX.m_BloodDrops = strBloodDrops{};
    }
};

// The lambda turns the bool into a readable suffix, so a failure shows which line ending broke.
INSTANTIATE_TEST_SUITE_P(LineEndings, FXFilesTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "CRLF" : "LF"; });

TEST_P(FXFilesTest, KeywordsFillTheirFields) {
    // Keywords are mixed in case on purpose. The file name must keep its inner space but lose the
    // two trailing ones, and the unknown keyword must not stop the line after it from being read.
    Write("afx/a.afx", "Type spark\n"
                       "Filename spr flash.tga  \n"
                       "Scale 5\n"
                       "Pos 1 2 3\n"
                       "Color 0.5 0.25 1\n"
                       "LIFE_TIME 2.5\n"
                       "Additive True\n"
                       "Multiply yes\n"
                       "Fade_Out 1\n"
                       "Move true\n"
                       "Move false\n"
                       "Unknown 7\n"
                       "Explosion_Power 0.002\n");
    struct {
        const char* type;
        // Type words match in any case; "Bullet" and an empty word both leave the type at 0.
        DWORD expected;
    } types[] = {{"SPRITE", 1}, {"mesh", 2}, {"Spark", 4}, {"blooddrop", 5}, {"Bullet", 0}, {"", 0}};
    for (int i = 0; i < 6; ++i)
        Write("afx/t" + std::to_string(i) + ".afx", std::string("Type ") + types[i].type + "\n");
    FX.LoadAllAFX();

    const strFXDesc* a = FX.FindFXDesc("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dwType, FX_TYPE_SPARK);
    EXPECT_STREQ(a->szFileName, "spr flash.tga");
    // A single number fills x only: "Scale 5" gives (5, 0, 0), not a uniform scale.
    EXPECT_EQ(a->vScale, D3DXVECTOR3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(a->vPos, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(a->vColor, D3DXVECTOR3(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(a->fLifeTime, 2.5f);
    EXPECT_EQ(a->bAdditive, 1);
    EXPECT_EQ(a->bMultiply, 0) << "yes is not true";
    EXPECT_EQ(a->bFadeOut, 0) << "1 is not true";
    EXPECT_EQ(a->bMove, 0) << "a later line overrides";
    EXPECT_FLOAT_EQ(a->fExplosionPower, 0.002f);
    EXPECT_EQ(a->fAnimatedSpriteFPS, 25.0f) << "defaults stay";
    EXPECT_EQ(a->dwObjectFlags, 1u);
    for (int i = 0; i < 6; ++i) {
        const strFXDesc* t = FX.FindFXDesc(("t" + std::to_string(i)).c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->dwType, types[i].expected) << types[i].type;
    }
}

TEST_P(FXFilesTest, SubEffectsResolveAcrossFilesAndANinthIsIgnored) {
    std::string parent;
    // Nine entries with times 0.0 to 0.8 are written, one more than the description can hold.
    for (int i = 0; i < 9; ++i) parent += "After 0." + std::to_string(i) + " zsmoke 0.1\n";
    parent += "Every 0.5 nothing 0.2\n";
    // The parent's name sorts before its child's, so a reader going in name order has not met
    // zsmoke yet when it reads the After lines. The pointers can only be filled once the files are
    // all in.
    Write("afx/aparent.afx", parent);
    Write("afx/zsmoke.afx", "Type Sprite\nFilename smoke.tga\n");
    FX.LoadAllAFX();

    const strFXDesc* p = FX.FindFXDesc("aparent");
    const strFXDesc* smoke = FX.FindFXDesc("ZSMOKE");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(smoke, nullptr);
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i) {
        EXPECT_EQ(p->pAfter[i], smoke) << i;
        EXPECT_FLOAT_EQ(p->fAfterTime[i], 0.1f * float(i)) << i;
        EXPECT_FLOAT_EQ(p->fAfterValue[i], 0.1f);
    }
    // The name is kept even when no description matches it; only the pointer stays null.
    EXPECT_STREQ(p->szEvery[0], "nothing");
    EXPECT_EQ(p->pEvery[0], nullptr) << "no file defines it";
    EXPECT_FLOAT_EQ(p->fEveryValue[0], 0.2f);
}

TEST_P(FXFilesTest, NamesAreFileNamesFoundInAnyCase) {
    Write("afx/fire.afx", "Type Sprite\n");
    Write("afx/sub/x.afx", "Type Sprite\n"); // folders are not read
    Write("afx/notes.txt", "Type Sprite\n");
    FX.LoadAllAFX();
    ASSERT_NE(FX.FindFXDesc("FIRE"), nullptr);
    EXPECT_STREQ(FX.FindFXDesc("Fire")->szName, "fire");
    EXPECT_EQ(FX.FindFXDesc("x"), nullptr);
    EXPECT_EQ(FX.FindFXDesc("notes"), nullptr);
    // Free cache entries have an empty name, so an empty search must be turned away rather than
    // match one of them.
    EXPECT_EQ(FX.FindFXDesc(""), nullptr);
    EXPECT_EQ(FX.FindFXDesc(nullptr), nullptr);
    FX.LoadAFX("afx\\missing.afx"); // skipped without a message
    // Only fire.afx was loaded, so entry 1 is still free; the missing file must not have claimed
    // it.
    EXPECT_STREQ(FX.m_Cache[1].szName, "");
}

TEST_P(FXFilesTest, AFullCacheRefusesFurtherFiles) {
    // A non-empty name is what marks an entry as taken, so naming them all leaves no room.
    for (strFXDesc& d : FX.m_Cache) std::strcpy(d.szName, "taken");
    Write("afx/late.afx", "Type Sprite\n");
    FX.LoadAFX("afx\\late.afx");
    EXPECT_EQ(FX.FindFXDesc("late"), nullptr);
    EXPECT_STREQ(Console.KeptLine(0), "MAX_FXCACHE exceeded!");
}

TEST_P(FXFilesTest, BloodListsSkipCommentsAndKeep32Names) {
    // The first line is a comment because a space follows the slashes. In the third the slashes
    // touch the name, so it counts as a name and comes first in the list.
    std::string drops = "// a comment\n\n//drop0.tga\n";
    for (int i = 1; i < 40; ++i) drops += "drop" + std::to_string(i) + ".tga\n";
    Write("scripts/BloodDrops.txt", drops);
    Write("scripts/BloodDropsOF.txt", "stain.tga\n" + std::string(100, 'n') + "\n");
    FX.LoadAllAFX();
    const strBloodDrops& b = FX.m_BloodDrops;
    ASSERT_EQ(b.iDrops, 32);
    EXPECT_STREQ(b.szDrops[0], "//drop0.tga");
    // Forty names are offered and 32 kept: index 0 is //drop0.tga and index n is drop n, so the
    // last one kept is drop31.
    EXPECT_STREQ(b.szDrops[31], "drop31.tga");
    ASSERT_EQ(b.iStains, 2);
    EXPECT_STREQ(b.szStains[0], "stain.tga");
    EXPECT_EQ(std::strlen(b.szStains[1]), 63u) << "cut to its field";
}

TEST_P(FXFilesTest, AMissingFirstBloodListSkipsTheSecond) {
    // Only the second list exists; the loader gives up at the missing first one, so the stain is
    // not read either.
    Write("scripts/BloodDropsOF.txt", "stain.tga\n");
    FX.LoadBloodDrops();
    EXPECT_EQ(FX.m_BloodDrops.iDrops, 0);
    EXPECT_EQ(FX.m_BloodDrops.iStains, 0);
}

TEST_P(FXFilesTest, WrittenDescriptionsReadBackEqual) {
    Write("afx/full.afx", "Type BloodDrop\nFilename krew.tga\nPos 1 2 3\nPos_Rand 4 5 6\nVel 7 8 9\n"
                          "Vel_Rand 1 1 1\nScale 2 3 4\nScale_Rand 0.5 0.5 0.5\nColor 0.1 0.2 0.3\n"
                          "Move true\nFade_Out true\nAdditive true\nMultiply true\nLight_Sprite true\n"
                          "Use_Rotation true\nFlat_Rotation true\nApply_Physics_To_Mesh true\n"
                          "Animated_Sprite_Texture true\nSpinning_Sprite true\nSpinning_Speed 45\n"
                          "Spinning_Speed_Rand 5\nAccelerate_After 1\nAccelerate_Coef 2\nAccelerate_For 3\n"
                          "Life_Time 4\nLife_Time_Rand 0.5\nGravity 100\nGrow 0.25\nDisappear_Distance 900\n"
                          "FadeIn_Time 0.5\nHurt_Player 10\nExplosion_Power 2\nAnimated_Sprite_FPS 12\n"
                          "After 0.25 full 0.5\nEvery 1 full 0.125\n");
    FX.LoadAllAFX();
    strFXDesc original;
    // Copied out because the second load writes the cache again, and the comparison needs the
    // values from before.
    std::memcpy(&original, FX.FindFXDesc("full"), sizeof original);
    // With the source gone, the second load can get the description only from what SaveAFX wrote.
    std::filesystem::remove(tree.Path() / "afx/full.afx");
    FX.SaveAFX();
    FX.LoadAllAFX();
    const strFXDesc* again = FX.FindFXDesc("full");
    ASSERT_NE(again, nullptr);
    // The bytes are compared whole, sub-effect pointers included. The description names itself in
    // After and Every, so it must also land in the same cache entry again.
    EXPECT_EQ(std::memcmp(again, &original, sizeof original), 0);
}

} // namespace
