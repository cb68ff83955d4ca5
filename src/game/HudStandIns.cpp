#include "game/HudStandIns.h"

HudHeroStandIn g_HudHeroStandIn;

MapCharacter MapCharacterOf(const strPostac& character) {
    MapCharacter m{};
    m.bShown = character.bUsed && !character.bDead && !character.bGhost && !character.bPartner;
    m.bPartnerHero = character.bUsed && character.bPartner && !character.bDead && !character.bGhost;
    m.vPos = character.vPos;
    m.vLookDir = character.vForward;
    return m;
}
