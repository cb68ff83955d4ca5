// Small tests shared by the character manager's update, phase and creation code.
#pragma once

#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "player/Player.h"

namespace postac {

// The debug level is above level.
inline bool DebugAbove(int level) { return g_Settings.Debug > level; }
// The level has run more than 150 frames: late debug texts may print.
inline bool LateInLevel() { return MainGame.dwLevelFrameCounter > 150; }
// Hero 1, the hero of the stealth levels, is active.
inline bool HeroOneActive() { return g_PlayerState.m_bHero == 0; }
// Either wide-screen flag of the display is on.
inline bool LetterboxOn() { return Panel.WideScreen || Panel.bPanoramicScreen; }
// The engine forces a camera look or runs a camera mode.
inline bool EngineDrivesCamera() { return ScriptedCameraDrives(); }
// The partner's or the character's run order is active.
inline bool RunOrderActive(const strPostac& c) { return c.bPartnerRunning || c.bRunningToMesh; }
// The phase has `bot`.
inline bool IsBotPhase(const strFaza* phase) { return phase && phase->bBot; }
// Asks the path manager for the character's node; true when it has one.
inline bool FindPlace(strPostac* c) {
    PathMgr.FindPlaceFor(c);
    return c->pActPlace != nullptr;
}
// The point the hero stands at: the cover body in cover mode, else the player.
D3DXVECTOR3 HeroPoint();
// Unit vector of v; a zero length counts as 1.
D3DXVECTOR3 UnitOrSelf(const D3DXVECTOR3& v);

} // namespace postac
