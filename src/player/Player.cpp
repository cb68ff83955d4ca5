#include "player/Player.h"

#include "engine/StandInCalls.h"

constinit PlayerState g_PlayerState;
CPlayer Player;

void CPlayer::StartCountdown(HOBJECT) {
    NoteStandInCall("CPlayer::StartCountdown");
}

void CPlayer::ClearCountdown() {
    NoteStandInCall("CPlayer::ClearCountdown");
}

void CPlayer::SetMouseInertia(float) {
    NoteStandInCall("CPlayer::SetMouseInertia");
}

void CPlayer::SetMovementRadius(float) {
    NoteStandInCall("CPlayer::SetMovementRadius");
}

void CPlayer::ClearMovementRadius() {
    NoteStandInCall("CPlayer::ClearMovementRadius");
}

void CPlayer::StartBezierWalk(const char* bezier, bool) {
    NoteStandInCall("CPlayer::StartBezierWalk", bezier);
}

void CPlayer::StopBezierWalk() {
    NoteStandInCall("CPlayer::StopBezierWalk");
}

void CPlayer::SetCombatMode(bool on) {
    g_PlayerState.m_bCombatMode = on;
}

void CPlayer::TeleportTo(const D3DXVECTOR3*) {}

void CPlayer::DrabinaStart(HOBJECT) {
    NoteStandInCall("CPlayer::DrabinaStart");
}

void CPlayer::HandleHealth(float amount, int, int) {
    g_PlayerState.m_fHealth += amount;
}

void CPlayer::HandleDeath(int, int) {
    NoteStandInCall("CPlayer::HandleDeath");
    g_PlayerState.m_bDead = 1;
}

void CPlayer::SetCrouch(bool) {
    NoteStandInCall("CPlayer::SetCrouch");
}
