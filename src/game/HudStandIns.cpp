/*
 * Reduces a character slot to the values the minimap reads.
 */
#include "game/HudStandIns.h"

HudHeroStandIn g_HudHeroStandIn;

MapCharacter MapCharacterOf(const strPostac& character) {
    MapCharacter m{};
    const bool living = character.bUsed && !character.bDead && !character.bGhost;
    // A living character with bHero1Char fails this test and is reported through bPartnerHero
    // instead, so the two flags are never set together.
    m.bShown = living && !character.bFakeHero && !character.bBoss1 && !character.bHero0Char &&
               !character.bHero1Char && !character.bAnimEndHandled;
    m.bPartnerHero = living && character.bHero1Char;
    m.vPos = character.vPos;
    m.vLookDir = character.vLookDir;
    m.fContactDistance = character.fContactDistance;
    m.fContactAngle = character.pDsc ? character.pDsc->fKatKontaktu : 0.0f;
    m.dwActiveAlarm = character.dwActiveAlarm;
    m.bSecurity = character.bSecurity;
    return m;
}
