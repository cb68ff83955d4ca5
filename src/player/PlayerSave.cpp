// The hero's block of a saved game ("m_Player") and PlayerState, value by value.
#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "engine/Engine.h"
#include "physics/PlayerSlide.h"
#include "player/Player.h"

namespace {

// Both masks replace every bit of the current body's flags in RestoreBodiesAfterLoad, before
// MakeActiveBody chooses the body for the loaded stance.
constexpr DWORD kInactiveBodyFlags = 0x480;
constexpr DWORD kInactiveBodyFlag2 = 0x38001040;

// The one-byte values, in the order of the block.
BYTE CPlayer::* const kSavedBytes[] = {
    &CPlayer::m_bUseKey,     &CPlayer::m_bZoomKey,       &CPlayer::m_bRunning,      &CPlayer::m_bSpare2,
    &CPlayer::m_bSpare3,     &CPlayer::m_bFirstUpdateDone, &CPlayer::m_bSnap,       &CPlayer::m_bSpare1,
    &CPlayer::m_bStrafeLeft, &CPlayer::m_bMoving,        &CPlayer::m_bStrafeRight,  &CPlayer::m_bMovingBack,
    &CPlayer::m_bCrouching,  &CPlayer::m_bJumping,       &CPlayer::m_bLightKey,     &CPlayer::m_bMoveKey,
    &CPlayer::m_bOnLadder,   &CPlayer::m_bOnGround,      &CPlayer::m_bLeftFoot,     &CPlayer::m_bWasOnGround,
    &CPlayer::m_bCheckpointKey, &CPlayer::m_bQuickSaveKey, &CPlayer::m_bResync,    &CPlayer::m_bSlotKey,
};

// The order of the entries is the layout in the file: WriteBlock and ReadBlock both walk these
// tables. Adding, dropping or moving an entry shifts every value after it, so older saves would no
// longer read correctly.
float CPlayer::* const kSavedFloats[] = {
    &CPlayer::m_fSpare,          &CPlayer::m_fBobPhase,       &CPlayer::m_fLadderTargetY,
    &CPlayer::m_fFootstepTime,   &CPlayer::m_fJumpSoundTime,  &CPlayer::m_fScopeSteadyTime,
    &CPlayer::m_fDeadTime,       &CPlayer::m_fClimbPhase,     &CPlayer::m_fLadderTop,
    &CPlayer::m_fLadderBottom,   &CPlayer::m_fAimDistance,    &CPlayer::m_fMaxSpeed,
    &CPlayer::m_fFallStartY,     &CPlayer::m_fEyeHeight,      &CPlayer::m_fStrafeRoll,
    &CPlayer::m_fLadderLowered,  &CPlayer::m_fTimeSinceExplosion, &CPlayer::m_fTimeSinceHit,
};

ERotation CPlayer::* const kSavedRotations[] = {&CPlayer::m_DeathCameraRot, &CPlayer::m_LadderViewRot,
                                                &CPlayer::m_LadderRot, &CPlayer::m_ViewRot};

D3DXVECTOR3 CPlayer::* const kSavedVectors[] = {
    &CPlayer::m_vDeathCameraPos, &CPlayer::m_vBoxHalfSize, &CPlayer::m_vLadderLine, &CPlayer::m_vLadderExit,
    &CPlayer::m_vForward,        &CPlayer::m_vAimPoint,    &CPlayer::m_vFloorHit,   &CPlayer::m_vPrevPos,
    &CPlayer::m_vFloorObjectPos, &CPlayer::m_vPos,         &CPlayer::m_vFloorMove,  &CPlayer::m_vRight,
    &CPlayer::m_vVelocity,
};

// The value comes in by copy, which gives WriteBytes a local to point at even when the caller
// passes a temporary from a braced list.
bool WriteByte(FILE* file, BYTE value) {
    return WriteBytes(file, &value, 1);
}

bool ReadByte(FILE* file, BYTE* value) {
    return ReadBytes(file, value, 1);
}

} // namespace

// The values go out field by field rather than as one struct, so padding and member order don't
// reach the file. ReadPlayerState must list the same fields in the same order and widths. The
// result is that of the last dword written.
bool WritePlayerState(FILE* file, const PlayerState& s) {
    for (BYTE b : {s.m_bHero, s.m_bCombatMode, s.m_bSprintAllowed, s.m_bJumpAllowed, s.m_bHighJump,
                   s.m_bStickAllowed, s.m_bDead, s.m_bGameOver})
        WriteByte(file, b);
    WriteDword(file, s.m_dwGameOverReason);
    for (float f : {s.m_fHealth, s.m_fMaxHealth, s.m_fAimEnergy}) WriteFloat(file, f);
    for (DWORD d : s.m_dwUnused) WriteDword(file, d);
    WriteFloat(file, s.m_fLevelTime);
    bool ok = true;
    for (DWORD d : {s.m_dwShotsLevel, s.m_dwShotsTotal, s.m_dwHitsLevel, s.m_dwHitsTotal, s.m_dwGunKillsLevel,
                    s.m_dwGunKillsTotal, s.m_dwKillsLevel, s.m_dwKillsTotal, s.m_dwHeadHitsLevel,
                    s.m_dwHeadHitsTotal})
        ok = WriteDword(file, d);
    return ok;
}

// Reads in the order of WritePlayerState, straight into s. Load therefore hands it a scratch copy,
// because a short file leaves s partly overwritten.
bool ReadPlayerState(FILE* file, PlayerState* s) {
    for (BYTE* b : {&s->m_bHero, &s->m_bCombatMode, &s->m_bSprintAllowed, &s->m_bJumpAllowed, &s->m_bHighJump,
                    &s->m_bStickAllowed, &s->m_bDead, &s->m_bGameOver})
        ReadByte(file, b);
    ReadDword(file, &s->m_dwGameOverReason);
    for (float* f : {&s->m_fHealth, &s->m_fMaxHealth, &s->m_fAimEnergy}) ReadFloat(file, f);
    for (DWORD& d : s->m_dwUnused) ReadDword(file, &d);
    ReadFloat(file, &s->m_fLevelTime);
    bool ok = true;
    for (DWORD* d : {&s->m_dwShotsLevel, &s->m_dwShotsTotal, &s->m_dwHitsLevel, &s->m_dwHitsTotal,
                     &s->m_dwGunKillsLevel, &s->m_dwGunKillsTotal, &s->m_dwKillsLevel, &s->m_dwKillsTotal,
                     &s->m_dwHeadHitsLevel, &s->m_dwHeadHitsTotal})
        ok = ReadDword(file, d);
    return ok;
}

// The results of the single writes are dropped. The error mark of a FILE stays set once a write
// has failed, so one ferror at the end covers the whole block.
bool CPlayer::Save(FILE* file) {
    if (!file) return false;
    WriteBlock(file);
    return !std::ferror(file);
}

void CPlayer::WriteBlock(FILE* file) const {
    WriteFloat(file, m_fHeartbeatTime);
    WriteFloat(file, m_fMouseInertia);
    WriteByte(file, m_bMovementRadius);
    WriteFloat(file, m_fMovementRadius);
    WriteVector(file, &m_vMovementCentre);
    WriteByte(file, m_bBezierWalk);
    WriteInt(file, std::int32_t(m_dwBezierPhase));
    WriteString(file, m_szBezierPath);
    // The double members are stored as floats and lose precision beyond 24 significant bits:
    // 16777217.0 comes back as 16777216.0.
    WriteFloat(file, float(m_dBezierLength));
    WriteFloat(file, float(m_dBezierDistance));
    for (BYTE CPlayer::*b : kSavedBytes) WriteByte(file, this->*b);
    WriteFloat(file, float(m_dTotalTime));
    for (float CPlayer::*f : kSavedFloats) WriteFloat(file, this->*f);
    WriteInt(file, m_iLadderPhase);
    WriteInt(file, std::int32_t(m_dwFloorMaterial));
    for (ERotation CPlayer::*r : kSavedRotations) WriteTransform(file, &(this->*r));
    for (D3DXVECTOR3 CPlayer::*v : kSavedVectors) WriteVector(file, &(this->*v));
    WritePlayerState(file, g_PlayerState);
    WriteByte(file, m_bCountdown);
    // The block has a variable length: the target's name and the time left follow only while a
    // countdown runs. ReadBlock branches on the same byte.
    if (!m_bCountdown) return;
    WriteString(file, m_hCountdownTarget && m_hCountdownTarget->bUsed ? m_hCountdownTarget->szName : "");
    WriteFloat(file, m_fCountdown);
}

// Mirror of WriteBlock, value for value. It fills this object, but the global player state and the
// target's name go to the caller's buffers, so nothing outside the scratch objects changes before
// Load accepts the data.
void CPlayer::ReadBlock(FILE* file, PlayerState* state, char* countdownTarget, size_t size) {
    ReadFloat(file, &m_fHeartbeatTime);
    ReadFloat(file, &m_fMouseInertia);
    ReadByte(file, &m_bMovementRadius);
    ReadFloat(file, &m_fMovementRadius);
    ReadVector(file, &m_vMovementCentre);
    ReadByte(file, &m_bBezierWalk);
    std::int32_t phase = 0;
    ReadInt(file, &phase);
    m_dwBezierPhase = DWORD(phase);
    ReadString(file, m_szBezierPath);
    // The file holds four bytes for each of these, so they pass through a float before being
    // widened into the double members.
    float narrowed = 0.0f;
    ReadFloat(file, &narrowed);
    m_dBezierLength = narrowed;
    ReadFloat(file, &narrowed);
    m_dBezierDistance = narrowed;
    for (BYTE CPlayer::*b : kSavedBytes) ReadByte(file, &(this->*b));
    ReadFloat(file, &narrowed);
    m_dTotalTime = narrowed;
    for (float CPlayer::*f : kSavedFloats) ReadFloat(file, &(this->*f));
    ReadInt(file, &m_iLadderPhase);
    std::int32_t material = 0;
    ReadInt(file, &material);
    m_dwFloorMaterial = DWORD(material);
    for (ERotation CPlayer::*r : kSavedRotations) ReadTransform(file, &(this->*r));
    for (D3DXVECTOR3 CPlayer::*v : kSavedVectors) ReadVector(file, &(this->*v));
    ReadPlayerState(file, state);
    ReadByte(file, &m_bCountdown);
    // Emptied before the early return, so the caller gets a terminated string even when no
    // countdown was saved.
    countdownTarget[0] = '\0';
    if (!m_bCountdown) return;
    ReadString(file, countdownTarget, DWORD(size));
    ReadFloat(file, &m_fCountdown);
}

bool CPlayer::Load(FILE* file) {
    if (!file) return false;
    PlayLadderSlide(false);
    const SaveSectionCheck check("Player.cpp", "m_Player");
    // Reading goes into copies, and only a passed check puts them in place; a failed load leaves
    // the hero and g_PlayerState with their values. Starting from *this keeps members that the
    // block doesn't hold, such as m_hHero.
    CPlayer loaded = *this;
    PlayerState state = g_PlayerState;
    char countdownTarget[OBJECT_NAME_SIZE];
    loaded.ReadBlock(file, &state, countdownTarget, sizeof countdownTarget);
    if (!check.Report()) return false;
    *this = loaded;
    g_PlayerState = state;
    RestoreBodiesAfterLoad(countdownTarget);
    return true;
}

void CPlayer::RestoreBodiesAfterLoad(const char* countdownTarget) {
    // Object handles mean nothing in another session, so the target is found again by name. If it
    // isn't there the countdown is dropped, which keeps the rule that a running countdown has a
    // target.
    m_hCountdownTarget = m_bCountdown ? Engine.FindObject(countdownTarget, false) : nullptr;
    if (!m_hCountdownTarget) m_bCountdown = 0;
    if (m_hHero) {
        EEngine::SetObjectFlags(m_hHero, kInactiveBodyFlags, ~0u);
        EEngine::SetObjectFlag2(m_hHero, kInactiveBodyFlag2, ~0u);
    }
    // m_bCrouching and m_vPos already hold the loaded values here. m_hHero is tested afresh
    // afterwards, since this call stands between its two uses.
    MakeActiveBody(m_bCrouching);
    if (m_hHero) EEngine::SetObjectFlags(m_hHero, 0, ~0u);
    PlaceBody(m_vPos);
    MovePlayerSlide.ResetFinder(1);
    m_bCrouchToggle = 0;
    // m_bSnap is one of the saved bytes, but it is set here whatever the file said.
    // m_bCrouchToggle is not saved, so without the line above it would keep its value from before
    // the load.
    m_bSnap = 1;
}
