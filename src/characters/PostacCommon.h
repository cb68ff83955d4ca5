// Small tests shared by the character manager's update, phase and creation code.
#pragma once

#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "player/Player.h"

namespace postac {

// The short weapon a disarmed character draws, and the draw stage from which it holds it.
inline constexpr const char* kShortWeapon = "PT99";
inline constexpr INT kShortWeaponDrawn = 2;

// The debug level is above level.
inline bool DebugAbove(int level) { return g_Settings.Debug > level; }
// The level has run more than 150 frames: late debug texts may print.
inline bool LateInLevel() { return MainGame.dwLevelFrameCounter > 150; }
// The characters number the heroes the other way round from the player state: their
// hero 1, the hero of the stealth levels, is active while the state's hero byte is 0.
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
// A trace line of the updates (the text, then the name) while the debug level is above 3.
void PrintAbove3(const char* text, const char* name = "");
// The distance between two points.
inline float PointDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}
// Unit vector of v; a zero length counts as 1.
D3DXVECTOR3 UnitOrSelf(const D3DXVECTOR3& v);
// The phase shoots: its `strzal` value, or a bot phase past its upper-body change.
bool PhaseShoots(const strPostac& c);
// One of the reasons to fire: the attack token with the target in sight, `force_shot`,
// a scripted camera or letterbox, or a phase target.
bool HasShotReason(const strPostac& c);
// The clocks both the ordinary and the stick update advance by dt (up, or down for
// the count-downs).
void AdvanceClocks(strPostac& c, float dt);
// The character's distances to the camera and to the hero for this frame.
void MeasureDistances(strPostac& c);
// A trace line of the two texts joined, built only while tracing is on (no allocation
// in the frame otherwise).
void TraceJoined(const char* a, const char* b);

} // namespace postac
