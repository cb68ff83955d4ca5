// The predicates of the segment queries (HitFilter: object, argument -> may it be hit).
// Each returns false for a null object and reads only the object record and the
// statics below, which a caller sets right before its one query.
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"

// Bits of the flag words that the predicates and the segment tables test.
constexpr DWORD FLAGS_NOINTERSECT = 0x80;
constexpr DWORD FLAG2_CAN_SEE_THRU = 0x1000;
constexpr DWORD FLAG2_DISCARD_ALL_PHYSICS = 0x10000;
constexpr DWORD FLAG2_NO_SKY_SHADOW = 0x10000000;   // bit 28
constexpr DWORD FLAG2_NO_POINT_SHADOW = 0x08000000; // bit 27
constexpr DWORD FLAG2_SPAWNED_BY_EFFECT = 0x20000000; // bit 29
constexpr DWORD FLAG2_BIT6 = 0x40;

// Categories of the flag3 word, compared whole; the item bit is the only bit test.
enum : DWORD {
    CATEGORY_CHARACTER = 2,
    CATEGORY_EFFECT_SPAWNED = 4,
    CATEGORY_ITEM = 8,
    CATEGORY_DEAD_CHARACTER = 16,
    CATEGORY_HERO_BODY = 32,
    CATEGORY_HERO_BODY2 = 128,
};
constexpr DWORD FLAG3_ITEM_BIT = 8;

// Set by the hero's projector-light test before its cast.
extern HOBJECT g_hFilterLight;
// Set by IntersectSegmentFiltered for HitFilterExcluded.
extern HOBJECT g_hFilterExclude1;
extern HOBJECT g_hFilterExclude2;
extern BYTE g_bFilterSkipEffects;
extern BYTE g_bFilterSkipCharacters;
extern BYTE g_bFilterSkipDead;

bool HitFilterNoHero(HOBJECT object, HOBJECT argument);
bool HitFilterNoHeroNoLook(HOBJECT object, HOBJECT argument);
bool HitFilterDoor(HOBJECT object, HOBJECT argument);
bool HitFilterNoSkinMesh(HOBJECT object, HOBJECT argument);
bool HitFilterNoCategories(HOBJECT object, HOBJECT argument);
bool HitFilterFlag2Bit29(HOBJECT object, HOBJECT argument);
bool HitFilterNotIgnored(HOBJECT object, HOBJECT argument);
bool HitFilterNotIgnoredNoLook(HOBJECT object, HOBJECT argument);
bool HitFilterAnyOther(HOBJECT object, HOBJECT argument);
bool HitFilterAnyOtherFlag30(HOBJECT object, HOBJECT argument);
bool HitFilterMeshOrSkin(HOBJECT object, HOBJECT argument);
bool HitFilterMeshOrSkinNoLook(HOBJECT object, HOBJECT argument);
bool HitFilterMeshOnly(HOBJECT object, HOBJECT argument);
bool HitFilterSightBit28(HOBJECT object, HOBJECT argument);
bool HitFilterSightBit27(HOBJECT object, HOBJECT argument);
bool HitFilterLitTarget(HOBJECT object, HOBJECT target);
bool HitFilterOnlyTarget(HOBJECT object, HOBJECT target);
bool HitFilterBlockers(HOBJECT object, HOBJECT argument);
bool HitFilterExcluded(HOBJECT object, HOBJECT argument);
// Passed by no query: the hero and objects with flag2 bit 6 rejected; and everything
// but items, the hero, the ignored object, ladders and the cover body (a skinned mesh
// also told apart from the argument's record).
bool HitFilterNoHeroFlag2Bit6(HOBJECT object, HOBJECT argument);
bool HitFilterNoItems(HOBJECT object, HOBJECT argument);
