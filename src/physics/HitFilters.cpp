/*
 * Predicates that decide whether a candidate object counts for a query: each returns true to
 * accept it and false to pass over it, and each rejects a null candidate. The second argument is
 * an object the caller supplies, which some filters leave out, some look for and some ignore.
 * Small helpers hold the shared tests; they read the object without a null check, so a filter has
 * to test for null before calling them. Two filters take further input from the globals below,
 * which must be set before they run and keep their values until changed.
 */
#include "physics/HitFilters.h"

#include <algorithm>

#include "engine/ActionParams.h"
#include "player/Player.h"
#include "player/Stick.h"

// Read only by HitFilterLitTarget, which looks for this handle among the candidate's lights.
HOBJECT g_hFilterLight = nullptr;
// These two handles and the three switches steer HitFilterExcluded alone. A null handle excludes
// nothing, as null candidates are rejected anyway.
HOBJECT g_hFilterExclude1 = nullptr;
HOBJECT g_hFilterExclude2 = nullptr;
BYTE g_bFilterSkipEffects = 0;
BYTE g_bFilterSkipCharacters = 0;
BYTE g_bFilterSkipDead = 0;

namespace {

bool IsHero(HOBJECT h) {
    return h == Player.m_hHero;
}

bool IsCoverBody(HOBJECT h) {
    return Stick.m_hBody && h == Stick.m_hBody;
}

bool IsLadder(HOBJECT h) {
    return h->pActionParams && h->pActionParams->bLadder != 0;
}

bool IsLookTrigger(HOBJECT h) {
    return h->pActionParams && h->pActionParams->bActionOnLook != 0;
}

// The whole word must equal the category, so one extra bit makes this fail, whereas HasItemBit
// accepts its bit beside others.
bool IsCategory(HOBJECT h, DWORD category) {
    return h->dwFlag3 == category;
}

bool HasItemBit(HOBJECT h) {
    return (h->dwFlag3 & FLAG3_ITEM_BIT) != 0;
}

bool IsCharacterOrHeroCategory(HOBJECT h) {
    return IsCategory(h, CATEGORY_CHARACTER) || IsCategory(h, CATEGORY_DEAD_CHARACTER) ||
           IsCategory(h, CATEGORY_HERO_BODY) || IsCategory(h, CATEGORY_HERO_BODY2);
}

// The shadow tests of the hero's light exposure; the hero is rejected as category 128.
bool CastsShadow(HOBJECT object, HOBJECT argument, DWORD noShadowBit) {
    // Either flag alone rejects the object. The bit passed in is the only difference between the
    // two sight filters that call this.
    if (!object || object == argument || (object->dwFlag2 & FLAG2_CAN_SEE_THRU) || (object->dwFlag2 & noShadowBit))
        return false;
    return !IsCharacterOrHeroCategory(object) && !IsLadder(object) && !IsCoverBody(object);
}

} // namespace

bool HitFilterNone(HOBJECT, HOBJECT) {
    return false;
}

// The argument is ignored, so the caller's own object can be accepted here.
bool HitFilterNoHero(HOBJECT object, HOBJECT) {
    return object && !IsHero(object) && !IsCategory(object, CATEGORY_HERO_BODY2) && !IsCoverBody(object) &&
           !IsLadder(object);
}

bool HitFilterNoHeroNoLook(HOBJECT object, HOBJECT argument) {
    return HitFilterNoHero(object, argument) && !IsLookTrigger(object);
}

// A door at rest in its first state: its action neither running nor toggled.
bool HitFilterDoor(HOBJECT object, HOBJECT) {
    return object && object->pActionParams && object->pActionParams->bDoor && !object->bInProgress &&
           !object->bAtDestination;
}

bool HitFilterNoSkinMesh(HOBJECT object, HOBJECT argument) {
    return object && !IsHero(object) && object != argument && object->dwType != OT_SKINMESH &&
           !IsCategory(object, CATEGORY_ITEM) && !IsLadder(object) && !IsCoverBody(object);
}

bool HitFilterNoCategories(HOBJECT object, HOBJECT argument) {
    return object && !IsHero(object) && object != argument && !IsCategory(object, CATEGORY_DEAD_CHARACTER) &&
           !IsCategory(object, CATEGORY_HERO_BODY) && !IsCategory(object, CATEGORY_ITEM) && !IsCoverBody(object) &&
           !IsLadder(object);
}

bool HitFilterFlag2Bit29(HOBJECT object, HOBJECT argument) {
    return object && object != argument && !IsHero(object) && !(object->dwFlag2 & FLAG2_SPAWNED_BY_EFFECT) &&
           object->bWorldObject;
}

bool HitFilterNotIgnored(HOBJECT object, HOBJECT argument) {
    return object && object != argument && !IsLadder(object);
}

bool HitFilterNotIgnoredNoLook(HOBJECT object, HOBJECT argument) {
    return HitFilterNotIgnored(object, argument) && !IsLookTrigger(object);
}

bool HitFilterAnyOther(HOBJECT object, HOBJECT argument) {
    return object && object != argument;
}

bool HitFilterAnyOtherFlag30(HOBJECT object, HOBJECT argument) {
    return object && object != argument && object->bStickMarkerOff == 0;
}

bool HitFilterMeshOrSkin(HOBJECT object, HOBJECT argument) {
    return object && !IsHero(object) && object != argument &&
           (object->dwType == OT_MESH || object->dwType == OT_SKINMESH) && !IsLadder(object) && !IsCoverBody(object);
}

bool HitFilterMeshOrSkinNoLook(HOBJECT object, HOBJECT argument) {
    return HitFilterMeshOrSkin(object, argument) && !IsLookTrigger(object);
}

// The item test is on the bit, so it rejects more than the category comparison in
// HitFilterNoSkinMesh may. A mesh in CATEGORY_DEAD_CHARACTER still passes.
bool HitFilterMeshOnly(HOBJECT object, HOBJECT argument) {
    return object && !IsHero(object) && object != argument && object->dwType == OT_MESH &&
           !IsCategory(object, CATEGORY_CHARACTER) && !IsCategory(object, CATEGORY_HERO_BODY) && !HasItemBit(object) &&
           !IsLadder(object) && !IsCoverBody(object);
}

bool HitFilterSightBit28(HOBJECT object, HOBJECT argument) {
    return CastsShadow(object, argument, FLAG2_NO_SKY_SHADOW);
}

bool HitFilterSightBit27(HOBJECT object, HOBJECT argument) {
    return CastsShadow(object, argument, FLAG2_NO_POINT_SHADOW);
}

bool HitFilterLitTarget(HOBJECT object, HOBJECT target) {
    if (!object || !target) return false;
    // The target is accepted before the flag and category tests, so one marked
    // FLAG2_NO_POINT_SHADOW still counts.
    if (object == target) return true;
    if ((object->dwFlag2 & FLAG2_CAN_SEE_THRU) || (object->dwFlag2 & FLAG2_NO_POINT_SHADOW)) return false;
    if (IsCharacterOrHeroCategory(object) || IsLadder(object) || IsCoverBody(object)) return false;
    // The cap keeps the loop within MAX_OBJECT_LIGHTS entries whatever the object's count says;
    // with zero lights the object is rejected.
    const DWORD count = std::min(object->dwNumLights, MAX_OBJECT_LIGHTS);
    for (DWORD i = 0; i < count; ++i)
        if (object->pLights[i] == g_hFilterLight) return true;
    return false;
}

bool HitFilterOnlyTarget(HOBJECT object, HOBJECT target) {
    return object && object == target;
}

bool HitFilterBlockers(HOBJECT object, HOBJECT argument) {
    if (!object) return false;
    // This comes before the argument comparison, so the hero is accepted even when it is the
    // argument.
    if (IsHero(object)) return true;
    if (object == argument) return false;
    if (IsCategory(object, CATEGORY_CHARACTER) || IsCategory(object, CATEGORY_DEAD_CHARACTER) ||
        IsCategory(object, CATEGORY_HERO_BODY) || HasItemBit(object))
        return true;
    // Objects of other categories count only with at least one of the two rigid bodies.
    return object->pRigidBody != nullptr || object->pRigidBody2 != nullptr;
}

bool HitFilterExcluded(HOBJECT object, HOBJECT) {
    if (!object || object == g_hFilterExclude1 || object == g_hFilterExclude2) return false;
    if (g_bFilterSkipEffects && IsCategory(object, CATEGORY_EFFECT_SPAWNED)) return false;
    if (g_bFilterSkipCharacters && (IsCategory(object, CATEGORY_CHARACTER) || IsCategory(object, CATEGORY_HERO_BODY)))
        return false;
    if (g_bFilterSkipDead && IsCategory(object, CATEGORY_DEAD_CHARACTER)) return false;
    // The bDead test applies whatever g_bFilterSkipDead holds, as that switch covers only the
    // category.
    return !IsLadder(object) && object->bDead == 0;
}

bool HitFilterNoHeroFlag2Bit6(HOBJECT object, HOBJECT) {
    return object && !IsHero(object) && !(object->dwFlag2 & FLAG2_BIT6);
}

// Two skinned meshes that both have a null model do not count as sharing one, so the candidate is
// accepted.
bool HitFilterNoItems(HOBJECT object, HOBJECT argument) {
    if (!object || IsHero(object) || object == argument || IsLadder(object) || IsCoverBody(object)) return false;
    if (HasItemBit(object)) return false;
    // A skinned mesh that shares the argument's model counts as the argument.
    return object->dwType != OT_SKINMESH || !argument || !object->Object || object->Object != argument->Object;
}
