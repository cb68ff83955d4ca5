// The hero. For now the shared player state block and the operations the console
// calls, doing nothing yet.
#pragma once

#include <cstddef>

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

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

class CPlayer {
public:
    void SetCombatMode(bool on);
    // Moves the hero to the position and stops it.
    void TeleportTo(const D3DXVECTOR3* position);
};

extern CPlayer Player;
