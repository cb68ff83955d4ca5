// The hero. For now the shared player state block and the operations the console
// calls, doing nothing yet.
#pragma once

#include <cstddef>
#include <cstdio>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;
struct SegmentHit;

// The active hero, health, permissions and statistics; written into saved games byte
// for byte, so its layout is fixed.
struct PlayerState {
    BYTE m_bHero = 1; // active hero, 0 or 1
    BYTE m_bCombatMode = 0;
    BYTE m_bSprintAllowed = 1;
    BYTE m_bJumpAllowed = 1;
    BYTE m_bHighJump = 0;
    BYTE m_bStickAllowed = 1;
    BYTE m_bDead = 0;
    BYTE m_bGameOver = 0;
    DWORD m_dwGameOverReason = 0;
    float m_fHealth = 100.0f;
    float m_fMaxHealth = 100.0f;
    float m_fAimEnergy = 1.0f;
    DWORD m_dwUnused[3] = {};
    float m_fLevelTime = 0.0f;
    DWORD m_dwShotsLevel = 0;
    DWORD m_dwShotsTotal = 0;
    DWORD m_dwHitsLevel = 0;
    DWORD m_dwHitsTotal = 0;
    DWORD m_dwGunKillsLevel = 0;
    DWORD m_dwGunKillsTotal = 0;
    DWORD m_dwKillsLevel = 0;
    DWORD m_dwKillsTotal = 0;
    DWORD m_dwHeadHitsLevel = 0;
    DWORD m_dwHeadHitsTotal = 0;
};
static_assert(sizeof(PlayerState) == 80);
static_assert(offsetof(PlayerState, m_fHealth) == 12);
static_assert(offsetof(PlayerState, m_fLevelTime) == 36);

extern constinit PlayerState g_PlayerState;

// Stand-in for the player controller: the hero's placement and the calls the engine
// and the console make (noted for tests, engine/StandInCalls.h).
class CPlayer {
public:
    // World entry creates the two collision bodies and stands the active one on the
    // world's "game_start_point"; world exit deletes them.
    void OnEnterWorld();
    void OnExitWorld();
    // Lets the active body fall under gravity through the hero's collide-and-slide.
    void Update();
    // The hero's keys; so far only quick save (command 66) and loading the last
    // checkpoint (command 67).
    void HandleInput();
    void UpdateCountdown() {}
    void UpdateMouseLook() {}
    void Render() {}
    bool Save(FILE*) { NoteStandInCall("CPlayer::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CPlayer::Load"); return true; }
    void SwitchCharacterTo() { NoteStandInCall("CPlayer::SwitchCharacterTo"); }
    // True when the hero took the hit.
    bool BulletHit(const dsc*, const SegmentHit*, HOBJECT, DWORD, float) { NoteStandInCall("CPlayer::BulletHit"); return false; }
    void ExplosionDamage(const D3DXVECTOR3*, float) { NoteStandInCall("CPlayer::ExplosionDamage"); }
    void StartCountdown(HOBJECT h);
    void ClearCountdown();
    void SetMouseInertia(float inertia);
    void SetMovementRadius(float radius);
    void ClearMovementRadius();
    void StartBezierWalk(const char* bezier, bool running);
    void StopBezierWalk();
    void SetCombatMode(bool on);
    // Moves the hero to the position and stops it.
    void TeleportTo(const D3DXVECTOR3* position);
    void DrabinaStart(HOBJECT ladder);
    // Adds the amount (negative hurts) to the hero's health.
    void HandleHealth(float amount, int reserved1, int reserved2);
    void HandleDeath(int reserved1, int reserved2);
    void SetCrouch(bool on);

    D3DXVECTOR3 vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 vPrevPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    HOBJECT hObject = nullptr;         // the hero's model: the active collision body
    HOBJECT m_hHeroStanding = nullptr; // collision body prefabs\special\hero.x
    HOBJECT m_hHeroCrouched = nullptr; // collision body prefabs\special\hero_kuca.x
    float m_fFallSpeed = 0.0f;         // downward speed, units per second
    BYTE m_bGroundContact[3] = {};     // ground bytes of the last three moves
    DWORD m_dwContactIndex = 0;
    HOBJECT hFloorObject = nullptr; // the object the hero stands on
    BYTE bRefreshFloor = 0;
    BYTE bTeleported = 0;
    int iStance = 0;
    float fFallStartHeight = 0.0f;
    BYTE bCountdownOn = 0; // the on-screen countdown runs
    BYTE m_bQuickSaveKey = 0;  // key latches of commands 66 and 67
    BYTE m_bCheckpointKey = 0;
    float fFloorHeight = 0.0f;        // height of the floor under the hero
    float fTimeSinceBulletHit = 1.0f; // seconds since a bullet last hit the hero
    float fTimeSinceExplosion = 5.0f; // seconds since an explosion last hurt the hero
};

extern CPlayer Player;
