// scripts\items.txt read into item descriptions, with LF and with CRLF line ends.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "player/ItemMgr.h"

namespace {

using qvtest::EngineTest;

// Each case writes a small items.txt into the fixture's temporary tree, lets ItemMgr parse it, and
// compares the resulting dsc records, and often the console output, with what the text should
// give. Every case runs twice, once per line end, so expectations must hold for both. Effects have
// to be registered and the active hero chosen before Read, because the parsed records depend on
// them. ItemMgr, FX and g_PlayerState are globals shared with other tests.
class ItemDescriptionTest : public EngineTest, public testing::WithParamInterface<const char*> {
protected:
    // The descriptions and the player state are globals that outlive the test object, so they are
    // reset here. Otherwise a later test could find these items, or inherit the hero number one
    // case sets. The base class tears down last.
    void TearDown() override {
        ItemMgr.FreeDescriptions();
        g_PlayerState = PlayerState{};
        EngineTest::TearDown();
    }

    // Writes the file with the line end under test and reads it.
    void Read(const std::string& text) {
        std::string file;
        // Test texts use a bare \n throughout. Each one is replaced by the parameter, so in the
        // CRLF run "item a\n" is written as "item a\r\n", and a parser that kept the \r would fail
        // the text comparisons.
        for (char c : text) file += c == '\n' ? std::string(GetParam()) : std::string(1, c);
        tree.Write("scripts/items.txt", file);
        ItemMgr.ReadItems();
    }

    // Returns a reference, so a missing item needs something to refer to: the failure is recorded
    // and the caller goes on with an all-zero dsc instead of dereferencing null. ASSERT_NE can't
    // be used here, since it needs a function returning void.
    static const dsc& Found(const char* name) {
        static const dsc none{};
        const dsc* d = ItemMgr.FindDsc(name);
        EXPECT_NE(d, nullptr) << name;
        return d ? *d : none;
    }
};

// The suffix names each run, and GoogleTest accepts only letters, digits and underscores there, so
// the raw line end can't serve. The first character is enough to tell the two apart.
INSTANTIATE_TEST_SUITE_P(LineEnds, ItemDescriptionTest, testing::Values("\n", "\r\n"),
                         [](const auto& info) { return std::string(info.param[0] == '\r' ? "CRLF" : "LF"); });

// Every keyword lands in its own field: each is given a value no other keyword has.
TEST_P(ItemDescriptionTest, EveryKeywordFillsItsField) {
    // Both effects must exist before the read, as an effect name that can't be resolved leaves a
    // null entry in its list.
    AddEffectDescription("fx_a");
    AddEffectDescription("fx_b");
    // The order of some lines matters. no_aim comes before Aim_Pos, so aiming ends up switched on;
    // the word after Carried_Pos's three numbers and the unknown keyword at the end must both be
    // passed over silently.
    Read("Weapon\n" // before the first item: ignored
         "item full\n"
         "Name Full Name\nanim_add_name _add\nhero_anim_add_name _hero\nanim_stick_shoot_up stick_up\n"
         "Weapon\nLethal\nno_aim\nIco_Otherweap other.tga\nIco_Currweap current.tga\n"
         "rotateY 1.5\nrotateY_aim 2.5\nrotateX 3.5\nrotateX_aim 4.5\n"
         "SocketHandL hand_l\nSocketHandR hand_r\nEnemySocket enemy\nUnique_Id 7\nSingle_Shot\nfull_ammo\n"
         "powerful_bullet\nslow_down 5.5\nreload_anim_coef 0.75\nHit 6.5\nEnemy_Hit 7.5\nPartner_Hit 8.5\n"
         "Melee\nStun_gun\nRocket_Launcher\nGrenade_Launcher\nBright_Bullet\ndispersion 9.5\nHitBack 0.25\n"
         "Shotgun\nGrenade\nAmmo 12\nMax_Ammo_Carried 60\nCategory 1\nSnajper_Celownik\nSuper_Snajper_Celownik\n"
         "XM8_Celownik\nLatarka\nBig_Gun\nLaser\nLight_Socket light\nSocket_Hit tip\n"
         "Anim_Shoot a1\nAnim_Last_Bullet_Shoot a2\nAnim_Idle a3\nAnim_Hit a4\nAnim_Hit2 a5\nAnim_Reload a6\n"
         "Anim_Aim a7\nAnim_Bieg a8\nAnim_Select a9\nReload_Sound r.wav\nDraw_Sound d.wav\n"
         "Enemy_Shoot_FX fx_a\nPlayer_Shoot_FX fx_b\nPlayer_After_Shoot_FX fx_a\n"
         "Hit_Concrete_FX fx_a\nHit_Snow_FX fx_b\nHit_Metal_FX fx_a\nHit_Wood_FX fx_b\nHit_Sand_FX fx_a\n"
         "Hit_Water_FX fx_b\nHit_Coal_FX fx_a\nHit_Glass_FX fx_b\nHit_Plastic_FX fx_a\nHit_Body_FX fx_b\n"
         "Cut_Concrete_FX fx_b\nCut_Snow_FX fx_a\nCut_Metal_FX fx_b\nCut_Wood_FX fx_a\nCut_Sand_FX fx_b\n"
         "Cut_Water_FX fx_a\nCut_Body_FX fx_b\n"
         "Shoot_Sound shot.wav\nShoot_Sound_Enemy e1.wav\nShoot_Sound_Enemy e2.wav\n"
         "Shoot_Socket muzzle\nShoot_Socket_Enemy muzzle3\nShoot_Delay 0.2\nShoot_Delay_Last 0.6\n"
         "Drop_Object drop.x\nTPP_Object tpp.x\nHeld_Object models\\held.x\n"
         "Zevovo_Ammo_Icon z_ammo.tga\nDozov_Ammo_Icon d_ammo.tga\nZevovo_Top_Icon z_top.tga\nDozov_Top_Icon d_top.tga\n"
         "Carried_Pos 1 2 3 extra\nAim_Pos 4 5 6\nAim_Fov 0.65\nScale 1.25\nMovement 0.3\nUnknown_Key 5\n");
    // The item was written as "full", so this lookup also shows that names are matched without
    // regard to case.
    const dsc& d = Found("FULL");
    // The file gives icons for both heroes but a dsc holds one of each kind; here the Dozov pair
    // is expected. Shoot_Sound_Enemy appears twice and each line appends, so e2.wav sits at index
    // 1.
    const struct {
        const char* field;
        const char* value;
        const char* expected;
    } texts[] = {{"Name", d.szDisplayName, "Full Name"},        {"anim_add_name", d.anim_add_name, "_add"},
                 {"hero_anim_add_name", d.hero_anim_add_name, "_hero"}, {"anim_stick_shoot_up", d.anim_stick_shoot_up, "stick_up"},
                 {"Ico_Otherweap", d.Ico_Otherweap, "other.tga"}, {"Ico_Currweap", d.Ico_Currweap, "current.tga"},
                 {"SocketHandL", d.SocketHandL, "hand_l"},       {"SocketHandR", d.SocketHandR, "hand_r"},
                 {"EnemySocket", d.EnemySocket, "enemy"},        {"Light_Socket", d.Light_Socket, "light"},
                 {"Socket_Hit", d.Socket_Hit, "tip"},            {"Anim_Shoot", d.Anim_Shoot, "a1"},
                 {"Anim_Last_Bullet_Shoot", d.Anim_Last_Bullet_Shoot, "a2"}, {"Anim_Idle", d.Anim_Idle, "a3"},
                 {"Anim_Hit", d.Anim_Hit, "a4"},                 {"Anim_Hit2", d.Anim_Hit2, "a5"},
                 {"Anim_Reload", d.Anim_Reload, "a6"},           {"Anim_Aim", d.Anim_Aim, "a7"},
                 {"Anim_Bieg", d.Anim_Bieg, "a8"},               {"Anim_Select", d.Anim_Select, "a9"},
                 {"Reload_Sound", d.Reload_Sound, "r.wav"},      {"Draw_Sound", d.Draw_Sound, "d.wav"},
                 {"Shoot_Sound", d.Shoot_Sound, "shot.wav"},     {"Shoot_Sound_Enemy 1", d.Shoot_Sound_Enemy[1], "e2.wav"},
                 {"Shoot_Socket", d.Shoot_Socket, "muzzle"},     {"Shoot_Socket_Enemy", d.Shoot_Socket_Enemy, "muzzle3"},
                 {"Drop_Object", d.Drop_Object, "drop.x"},       {"TPP_Object", d.TPP_Object, "tpp.x"},
                 {"Held_Object", d.Held_Object, "models\\held.x"}, {"top icon (hero 1)", d.szTopIcon, "d_top.tga"},
                 {"ammo icon (hero 1)", d.szAmmoIcon, "d_ammo.tga"}};
    for (const auto& t : texts) EXPECT_STREQ(t.value, t.expected) << t.field;

    const struct {
        const char* field;
        float value, expected;
    } numbers[] = {{"rotateY", d.rotateY, 1.5f},         {"rotateY_aim", d.rotateY_aim, 2.5f},
                   {"rotateX", d.rotateX, 3.5f},         {"rotateX_aim", d.rotateX_aim, 4.5f},
                   {"slow_down", d.slow_down, 5.5f},     {"reload_anim_coef", d.reload_anim_coef, 0.75f},
                   {"Hit", d.Hit, 6.5f},                 {"Enemy_Hit", d.Enemy_Hit, 7.5f},
                   {"Partner_Hit", d.Partner_Hit, 8.5f}, {"dispersion", d.dispersion, 9.5f},
                   {"HitBack", d.HitBack, 0.25f},        {"Shoot_Delay", d.Shoot_Delay, 0.2f},
                   {"Shoot_Delay_Last", d.Shoot_Delay_Last, 0.6f}, {"Aim_Fov", d.Aim_Fov, 0.65f},
                   {"Scale", d.Scale, 1.25f},            {"Movement", d.Movement, 0.3f},
                   {"Carried_Pos z", d.Carried_Pos.z, 3.0f}, {"Aim_Pos x", d.Aim_Pos.x, 4.0f}};
    // Values such as 0.2 and 0.65 have no exact binary form, so the comparison allows a few units
    // of rounding.
    for (const auto& n : numbers) EXPECT_FLOAT_EQ(n.value, n.expected) << n.field;

    // The failure message gives only an index into this array, counted from 0: "flag 5" is Melee.
    // A new flag is best added at the end to keep those numbers stable.
    const BYTE flags[] = {d.Weapon, d.Lethal, d.Single_Shot, d.full_ammo, d.powerful_bullet, d.Melee, d.Stun_gun,
                          d.Rocket_Launcher, d.Grenade_Launcher, d.Bright_Bullet, d.Shotgun, d.Grenade,
                          d.Snajper_Celownik, d.Super_Snajper_Celownik, d.XM8_Celownik, d.Latarka, d.Big_Gun, d.Laser,
                          d.bAim};
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], 1) << "flag " << i;
    EXPECT_EQ(d.dwUniqueId, 7u);
    EXPECT_EQ(d.Ammo, 12u);
    EXPECT_EQ(d.Max_Ammo_Carried, 60u);
    EXPECT_EQ(d.Category, 1u);
    EXPECT_EQ(d.iShootSounds, 2);

    strFXDesc* a = FX.FindFXDesc("fx_a");
    strFXDesc* b = FX.FindFXDesc("fx_b");
    // Effects alternate between neighbouring keywords, and from concrete to water the Hit and Cut
    // lists of one material expect different ones, so a swapped pair shows up as the wrong
    // pointer.
    const struct {
        const char* field;
        const strFXList& list;
        strFXDesc* expected;
    } lists[] = {{"Enemy_Shoot_FX", d.Enemy_Shoot_FX, a},   {"Player_Shoot_FX", d.Player_Shoot_FX, b},
                 {"Player_After_Shoot_FX", d.Player_After_Shoot_FX, a}, {"Hit_Concrete_FX", d.Hit_Concrete_FX, a},
                 {"Hit_Snow_FX", d.Hit_Snow_FX, b},         {"Hit_Metal_FX", d.Hit_Metal_FX, a},
                 {"Hit_Wood_FX", d.Hit_Wood_FX, b},         {"Hit_Sand_FX", d.Hit_Sand_FX, a},
                 {"Hit_Water_FX", d.Hit_Water_FX, b},       {"Hit_Coal_FX", d.Hit_Coal_FX, a},
                 {"Hit_Glass_FX", d.Hit_Glass_FX, b},       {"Hit_Plastic_FX", d.Hit_Plastic_FX, a},
                 {"Hit_Body_FX", d.Hit_Body_FX, b},         {"Cut_Concrete_FX", d.Cut_Concrete_FX, b},
                 {"Cut_Snow_FX", d.Cut_Snow_FX, a},         {"Cut_Metal_FX", d.Cut_Metal_FX, b},
                 {"Cut_Wood_FX", d.Cut_Wood_FX, a},         {"Cut_Sand_FX", d.Cut_Sand_FX, b},
                 {"Cut_Water_FX", d.Cut_Water_FX, a},       {"Cut_Body_FX", d.Cut_Body_FX, b}};
    for (const auto& l : lists) {
        // The count catches what the pointer can't: Hit_Body_FX and Cut_Body_FX both name fx_b, so
        // if both landed in one list its pointer would still match, but its count would be 2.
        EXPECT_EQ(l.list.iCount, 1) << l.field;
        EXPECT_EQ(l.list.pFX[0], l.expected) << l.field;
    }
    // The text has no keyword for these three lists, so a count above 0 would mean another
    // keyword's effect went astray.
    EXPECT_EQ(d.Cut_Coal_FX.iCount + d.Cut_Glass_FX.iCount + d.Cut_Plastic_FX.iCount, 0);
    EXPECT_EQ(TakeConsole(), "");
}

// Slots, aiming, list limits, unknown effects, defaults and the icons of hero 0.
TEST_P(ItemDescriptionTest, ValuesFollowTheirRules) {
    AddEffectDescription("spark");
    g_PlayerState.m_bHero = 0;
    std::string nineSparks;
    // Nine lines are one more than the list keeps, which are indices 0 to 7.
    for (int i = 0; i < 9; ++i) nineSparks += "Hit_Metal_FX spark\n";
    Read("item big\nCategory 5\nno_aim\nAim_Pos 1 2 3\nZevovo_Top_Icon z_top.tga\nDozov_Top_Icon d_top.tga\n"
         "item negative\nCategory -1\nAim_Pos 1 2 3\nno_aim\n"
         "item plain\nCategory 1\n"
         "item effects\n" + nineSparks +
         "Player_Shoot_FX no_such_flash\nHit_Body_FX no_such_blood\nHit_Body_FX spark\n");
    // Category 5 and -1 both end up in slot 2, so a negative number isn't clamped to 0. For aiming
    // the later line wins: "big" has no_aim then Aim_Pos and gets 1, "negative" has them reversed
    // and gets 0, and "plain" has neither and gets 0.
    const struct {
        const char* name;
        DWORD slot;
        BYTE aim;
    } cases[] = {{"big", 2, 1}, {"negative", 2, 0}, {"plain", 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Found(c.name).Category, c.slot) << c.name;
        EXPECT_EQ(Found(c.name).bAim, c.aim) << c.name;
        // None of these items sets reload_anim_coef, so 1.0 is the default and not a parsed value.
        EXPECT_FLOAT_EQ(Found(c.name).reload_anim_coef, 1.0f) << c.name;
    }
    EXPECT_STREQ(Found("big").szTopIcon, "z_top.tga") << "hero 0 is active";

    const dsc& effects = Found("effects");
    EXPECT_EQ(effects.Hit_Metal_FX.iCount, 8) << "a ninth entry is ignored";
    EXPECT_EQ(effects.Player_Shoot_FX.iCount, 1);
    // The unresolved name still counts as an entry, so code walking a list up to iCount has to
    // expect null pointers in it.
    EXPECT_EQ(effects.Player_Shoot_FX.pFX[0], nullptr);
    ASSERT_EQ(effects.Hit_Body_FX.iCount, 2) << "an unknown effect keeps its place";
    EXPECT_EQ(effects.Hit_Body_FX.pFX[0], nullptr);
    EXPECT_EQ(effects.Hit_Body_FX.pFX[1], FX.FindFXDesc("spark"));
    EXPECT_EQ(TakeConsole(), "Weapon FX failed: no_such_flash\n") << "only the muzzle flash reports";
}

// Of two descriptions with one name or one id the later one is found; a weapon id past
// the ammunition arrays is reported and its weapon left out.
TEST_P(ItemDescriptionTest, LaterDuplicatesWinAndWeaponIdsBeyond31AreLeftOut) {
    // "other" gives its id before the Weapon line and the rest after it, so the id check can't
    // rely on keyword order. An id of -1 becomes 4294967295 as a DWORD and is refused by the same
    // upper limit as 32.
    Read("item gun\nWeapon\nUnique_Id 4\nAmmo 5\n"
         "item other\nUnique_Id 31\nWeapon\n"
         "item GUN\nWeapon\nUnique_Id 4\nAmmo 9\n"
         "item cannon\nWeapon\nUnique_Id 32\n"
         "item wrapped\nWeapon\nUnique_Id -1\n"
         "item prop\nUnique_Id 40\n");
    EXPECT_EQ(Found("gun").Ammo, 9u);
    ASSERT_NE(ItemMgr.FindDscByUid(4), nullptr);
    EXPECT_EQ(ItemMgr.FindDscByUid(4)->Ammo, 9u);
    EXPECT_NE(ItemMgr.FindDsc("other"), nullptr) << "31 is the last id";
    EXPECT_EQ(ItemMgr.FindDsc("cannon"), nullptr);
    EXPECT_EQ(ItemMgr.FindDsc("wrapped"), nullptr);
    EXPECT_NE(ItemMgr.FindDsc("prop"), nullptr) << "only weapons index the arrays";
    // The later item is reported first, so the ids are not checked item by item as the file is
    // read.
    EXPECT_EQ(TakeConsole(), "FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for wrapped\n"
                             "FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for cannon\n");
    int count = 0;
    for (const dsc* d = ItemMgr.m_pDescriptions; d; d = d->pNext) {
        // The last record has no successor and compares d with itself, which passes. For the
        // others this shows that dropping the two weapons mended both the pNext and pPrev links.
        EXPECT_EQ(d->pNext ? d->pNext->pPrev : d, d) << "links both ways";
        ++count;
    }
    // Six items were read and two left out. Both "gun" records are still in the list: a duplicate
    // is hidden from lookups, not removed.
    EXPECT_EQ(count, 4);
}

// Values longer than their fields are cut to them; a missing file reads nothing.
TEST_P(ItemDescriptionTest, LongValuesAreCutToTheirFields) {
    const std::string longValue(250, 'x');
    // "Shoot_Sound_Enemy " takes 18 characters, so its line is 248 long, or 250 with CRLF.
    const std::string fileName(230, 'f'); // its line fits the reader's 255 characters
    Read("item " + longValue + "\nName " + longValue + "\nLight_Socket " + longValue + "\nShoot_Sound_Enemy " +
         fileName + "\nDrop_Object " + fileName + "\n");
    ASSERT_NE(ItemMgr.m_pDescriptions, nullptr);
    // The stored name is cut, so the item is taken from the head of the list, where it is the only
    // record.
    const dsc& d = *ItemMgr.m_pDescriptions;
    // Building a string from the field stops at the first zero, so this checks the terminator as
    // well as the cut.
    EXPECT_EQ(std::string(d.szName), longValue.substr(0, 31));
    EXPECT_EQ(std::string(d.szDisplayName), longValue.substr(0, 63));
    EXPECT_EQ(std::string(d.Light_Socket), longValue.substr(0, 31));
    EXPECT_EQ(std::string(d.Shoot_Sound_Enemy[0]), fileName);
    EXPECT_EQ(std::string(d.Drop_Object), fileName);
    EXPECT_EQ(d.Anim_Shoot[0], '\0') << "the neighbouring field is untouched";

    std::filesystem::remove(tree.Path() / "scripts/items.txt");
    ItemMgr.ReadItems();
    // The head must be the same record as before: a read that freed the old list before finding
    // the file missing would fail here.
    EXPECT_EQ(ItemMgr.m_pDescriptions, &d) << "nothing read, nothing lost";
}

} // namespace
