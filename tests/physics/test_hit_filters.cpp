// The hit filters' deciding tests, one row per kind of object each filter tells apart.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ActionParams.h"
#include "engine/ObjectRecord.h"
#include "physics/HitFilters.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

// Records made by hand: the filters read nothing but the record and their statics.
class HitFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every record starts zeroed, so a kind differs from PLAIN only in the fields set below,
        // and a filter's verdict can be traced to those fields.
        for (EObjectRecord& r : records) ZeroRecord(&r);
        // The hero and the cover body are recognised by handle, not by a field, so both globals
        // must point into this fixture's own array.
        Player.m_hHero = &records[HERO];
        Stick.m_hBody = &records[COVER_BODY];
        records[SKIN].dwType = OT_SKINMESH;
        records[LIGHT].dwType = OT_LIGHT;
        // All three parameter sets are enabled and differ only in their action bit, so the action
        // and not the enabling decides between ladder, look and door.
        ladder.bEnabled = look.bEnabled = door.bEnabled = 1;
        ladder.bLadder = 1;
        look.bActionOnLook = 1;
        door.bDoor = 1;
        records[LADDER].pActionParams = &ladder;
        records[LOOK].pActionParams = &look;
        records[DOOR].pActionParams = &door;
        // The three door records share one parameter set and differ only in their state bits. The
        // Door filter's row expects just the one with neither bit set, so a door under way or
        // already toggled is turned away.
        records[MOVING_DOOR].pActionParams = &door;
        records[MOVING_DOOR].bInProgress = 1;
        records[TOGGLED_DOOR].pActionParams = &door;
        records[TOGGLED_DOOR].bAtDestination = 1;
        // The order must match CAT0 to CAT24 in Kind, because the loop fills by offset. The last
        // value, 8 | 16 = 24, tells a whole-value comparison from a bit test: NoCategories rejects
        // 8 and 16 but accepts 24, while NoItems rejects both 8 and 24.
        const DWORD categories[] = {0, 2, 4, 8, 16, 32, 128, 8 | 16};
        for (int i = 0; i < 8; ++i) records[CAT0 + i].dwFlag3 = categories[i];
        records[SEE_THRU].dwFlag2 = FLAG2_CAN_SEE_THRU;
        records[BIT27].dwFlag2 = FLAG2_NO_POINT_SHADOW;
        records[BIT28].dwFlag2 = FLAG2_NO_SKY_SHADOW;
        records[BIT29].dwFlag2 = FLAG2_SPAWNED_BY_EFFECT;
        records[BIT6].dwFlag2 = FLAG2_BIT6;
        records[WORLD].bWorldObject = 1;
        records[STICK_OFF].bStickMarkerOff = 1;
        records[DEAD].bDead = 1;
        // Only a non-null pointer is wanted here. It is the record's own address under another
        // type, so nothing may read it as a rigid body slot.
        records[BODY].pRigidBody = reinterpret_cast<strRigidBodySlot*>(&records[BODY]);
        records[LIT].pLights[0] = &records[LIGHT];
        records[LIT].dwNumLights = 1;
        // Same light count as LIT but a different handle in the slot, so LitTarget must compare
        // the light itself and not merely find that there is one.
        records[LIT_ELSEWHERE].pLights[0] = &records[PLAIN];
        records[LIT_ELSEWHERE].dwNumLights = 1;
        g_hFilterLight = &records[LIGHT];
    }
    // The globals outlive the fixture while the records do not, so every handle and switch goes
    // back to null or zero before the next test.
    void TearDown() override {
        Player.m_hHero = nullptr;
        Stick.m_hBody = nullptr;
        g_hFilterLight = g_hFilterExclude1 = g_hFilterExclude2 = nullptr;
        g_bFilterSkipEffects = g_bFilterSkipCharacters = g_bFilterSkipDead = 0;
    }

    // The values index both records and Names(), so a new kind needs its name at the same place
    // there and in the full list of the first test. KINDS stays last because it is the array size.
    enum Kind {
        PLAIN, HERO, COVER_BODY, IGNORED, SKIN, LIGHT, LADDER, LOOK, DOOR, MOVING_DOOR, TOGGLED_DOOR,
        CAT0, CAT2, CAT4, CAT8, CAT16, CAT32, CAT128, CAT24, SEE_THRU, BIT27, BIT28, BIT29, BIT6, WORLD,
        STICK_OFF, DEAD, BODY, LIT, LIT_ELSEWHERE, KINDS
    };

    // The kinds the filter accepts, with IGNORED as its argument.
    std::string Accepted(HitFilter filter) {
        // Names are joined in Kind order, each followed by a space, so expected strings need the
        // same order and the trailing space.
        std::string out;
        for (int k = 0; k < KINDS; ++k)
            if (filter(&records[k], &records[IGNORED])) out += std::string(Names()[k]) + " ";
        return out;
    }
    static const char* const* Names() {
        static const char* const names[] = {
            "plain", "hero", "cover", "ignored", "skin", "light", "ladder", "look", "door", "moving_door",
            "toggled_door", "cat0", "cat2", "cat4", "cat8", "cat16", "cat32", "cat128", "cat24", "see_thru",
            "bit27", "bit28", "bit29", "bit6", "world", "stick_off", "dead", "body", "lit", "lit_elsewhere"};
        return names;
    }

    EObjectRecord records[KINDS];
    EActionParams ladder, look, door;
};

} // namespace

TEST_F(HitFilterTest, EachFilterAcceptsExactlyItsKindsOfObject) {
    const std::string everything =
        "plain hero cover ignored skin light ladder look door moving_door toggled_door cat0 cat2 cat4 cat8 cat16 cat32 "
        "cat128 cat24 see_thru bit27 bit28 bit29 bit6 world stick_off dead body lit lit_elsewhere ";
    // Searching for the name plus its space keeps "cat2 " from matching inside "cat24 " and "lit "
    // from matching "lit_elsewhere ". A name missing from the list makes erase throw, so a
    // misspelt row cannot pass unnoticed.
    const auto without = [&](std::vector<std::string> names) {
        std::string out = everything;
        for (const std::string& n : names) out.erase(out.find(n + " "), n.size() + 1);
        return out;
    };
    // Filters that reject a few kinds are written as the full list without them; those that accept
    // a few spell out the accepted string.
    const struct {
        const char* name;
        HitFilter filter;
        std::string accepted;
    } cases[] = {
        {"NoHero", HitFilterNoHero, without({"hero", "cover", "ladder", "cat128"})},
        {"NoHeroNoLook", HitFilterNoHeroNoLook, without({"hero", "cover", "ladder", "look", "cat128"})},
        {"Door", HitFilterDoor, "door "},
        {"NoSkinMesh", HitFilterNoSkinMesh, without({"hero", "cover", "ignored", "skin", "ladder", "cat8"})},
        {"NoCategories", HitFilterNoCategories,
         without({"hero", "cover", "ignored", "ladder", "cat8", "cat16", "cat32"})},
        {"Flag2Bit29", HitFilterFlag2Bit29, "world "},
        {"NotIgnored", HitFilterNotIgnored, without({"ignored", "ladder"})},
        {"NotIgnoredNoLook", HitFilterNotIgnoredNoLook, without({"ignored", "ladder", "look"})},
        {"AnyOther", HitFilterAnyOther, without({"ignored"})},
        {"AnyOtherFlag30", HitFilterAnyOtherFlag30, without({"ignored", "stick_off"})},
        {"MeshOrSkin", HitFilterMeshOrSkin, without({"hero", "cover", "ignored", "light", "ladder"})},
        {"MeshOrSkinNoLook", HitFilterMeshOrSkinNoLook, without({"hero", "cover", "ignored", "light", "ladder", "look"})},
        {"MeshOnly", HitFilterMeshOnly,
         without({"hero", "cover", "ignored", "skin", "light", "ladder", "cat2", "cat8", "cat32", "cat24"})},
        {"SightBit28", HitFilterSightBit28,
         without({"cover", "ignored", "ladder", "cat2", "cat16", "cat32", "cat128", "see_thru", "bit28"})},
        {"SightBit27", HitFilterSightBit27,
         without({"cover", "ignored", "ladder", "cat2", "cat16", "cat32", "cat128", "see_thru", "bit27"})},
        {"OnlyTarget", HitFilterOnlyTarget, "ignored "},
        {"LitTarget", HitFilterLitTarget, "ignored lit "},
        {"Blockers", HitFilterBlockers, "hero cat2 cat8 cat16 cat32 cat24 body "},
        {"Excluded", HitFilterExcluded, without({"ladder", "dead"})},
        {"NoHeroFlag2Bit6", HitFilterNoHeroFlag2Bit6, without({"hero", "bit6"})},
        {"NoItems", HitFilterNoItems, without({"hero", "cover", "ignored", "ladder", "cat8", "cat24"})},
    };
    // EXPECT rather than ASSERT lets the remaining filters run after a mismatch, and the name
    // tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(Accepted(c.filter), c.accepted) << c.name;
}

TEST_F(HitFilterTest, TargetsAndStaticsDecideTheirFilters) {
    // The sought target counts even when see-through or a ladder.
    EXPECT_TRUE(HitFilterLitTarget(&records[SEE_THRU], &records[SEE_THRU]));
    EXPECT_TRUE(HitFilterLitTarget(&records[LADDER], &records[LADDER]));
    // In the table the same lit record passes when a target is given; with a null target its light
    // no longer counts.
    EXPECT_FALSE(HitFilterLitTarget(&records[LIT], nullptr));
    // The hero trips a beam even as the ignored object.
    EXPECT_TRUE(HitFilterBlockers(&records[HERO], &records[HERO]));
    // Two otherwise acceptable kinds become the excluded handles, so their rejection can come only
    // from these statics.
    g_hFilterExclude1 = &records[PLAIN];
    g_hFilterExclude2 = &records[WORLD];
    // All three switches go on together, so the rejected list below is the union of their effects,
    // the two excluded handles and the ladder that is refused even with the statics clear.
    g_bFilterSkipEffects = g_bFilterSkipCharacters = g_bFilterSkipDead = 1;
    std::string rejected;
    for (int k = 0; k < KINDS; ++k)
        if (!HitFilterExcluded(&records[k], nullptr)) rejected += std::string(Names()[k]) + " ";
    // Categories 8, 24 and 128 are absent from this list: the switches leave them accepted.
    EXPECT_EQ(rejected, "plain ladder cat2 cat4 cat16 cat32 world dead ");
    // A null candidate must be refused before any field is read, whatever the ignored object is.
    for (HitFilter filter : {HitFilterNoHero, HitFilterDoor, HitFilterAnyOther, HitFilterExcluded, HitFilterBlockers})
        EXPECT_FALSE(filter(nullptr, nullptr));
}
