#include "player/Player.h"

constinit PlayerState g_PlayerState;
CPlayer Player;

void CPlayer::SetCombatMode(bool) {}
void CPlayer::TeleportTo(const D3DXVECTOR3*) {}
