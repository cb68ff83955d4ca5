#include "player/Player.h"

#include <algorithm>

#include "app/CommandMgr.h"
#include "engine/Engine.h"
#include "engine/StandInCalls.h"
#include "game/Menu.h"
#include "game/SaveMgr.h"
#include "physics/PlayerSlide.h"

constinit PlayerState g_PlayerState;
CPlayer Player;

namespace {

constexpr DWORD kBodyFlags = 0x800;
constexpr DWORD kBodyFlag2 = 0x18000040;
constexpr DWORD kHeroCategory = 128;
constexpr DWORD kInactiveBodyFlag2 = 0x38001040;
constexpr float kGravity = 640.0f;       // units per second squared
constexpr float kMaxFallSpeed = 6400.0f; // units per second
constexpr float kSlipSpeed = 64.0f;      // off walkable ground that still holds the body
constexpr int CMD_QUICK_SAVE = 66;
constexpr int CMD_LOAD_CHECKPOINT = 67;

HOBJECT CreateBody(const char* file) {
    const D3DXVECTOR3 away(-9999.0f, -9999.0f, -9999.0f);
    HOBJECT body = Engine.AddMeshObject(OT_MESH, file, kBodyFlags, kBodyFlag2, &away, nullptr);
    if (body) EEngine::SetObjectFlag3(body, kHeroCategory, ~0u);
    return body;
}

} // namespace

void CPlayer::OnEnterWorld() {
    NoteStandInCall("CPlayer::OnEnterWorld");
    if (!Engine.szCurrentWorld[0]) return; // left the world for none
    m_hHeroStanding = CreateBody("prefabs\\special\\hero.x");
    m_hHeroCrouched = CreateBody("prefabs\\special\\hero_kuca.x");
    hObject = m_hHeroStanding;
    if (m_hHeroStanding) {
        EEngine::SetObjectName(m_hHeroStanding, "hero");
        EEngine::SetObjectFlags(m_hHeroStanding, EMovePlayerSlide::FLAG_COLLIDES,
                                EMovePlayerSlide::FLAG_COLLIDES);
    }
    if (m_hHeroCrouched) {
        EEngine::SetObjectName(m_hHeroCrouched, "___zz");
        EEngine::SetObjectFlags(m_hHeroCrouched, 0x80, ~0u);
        EEngine::SetObjectFlag2(m_hHeroCrouched, kInactiveBodyFlag2, ~0u);
    }
    m_fFallSpeed = 0.0f;
    HOBJECT start = Engine.FindObject("game_start_point", false);
    if (start && hObject) {
        vPos = vPrevPos = start->vPos;
        EEngine::SetObjectPosition(hObject, &vPos, false);
    }
}

void CPlayer::OnExitWorld() {
    NoteStandInCall("CPlayer::OnExitWorld");
    for (HOBJECT* body : {&m_hHeroStanding, &m_hHeroCrouched}) {
        if (*body) Engine.DeleteObject(*body);
        *body = nullptr;
    }
    hObject = nullptr;
    MovePlayerSlide.ResetFinder(1);
}

void CPlayer::Update() {
    if (!Menu.m_bOn) HandleInput();
    if (SaveMgr.bContinuePrompt) return; // a game was loaded
    if (!hObject || hObject != m_hHeroStanding) return;
    const float dt = Engine.fFrameTime;
    m_fFallSpeed = std::min(m_fFallSpeed + kGravity * dt, kMaxFallSpeed);
    if (m_bGroundContact[0] || m_bGroundContact[1] || m_bGroundContact[2])
        m_fFallSpeed = MovePlayerSlide.IsOnGround() ? 0.0f : kSlipSpeed;
    D3DXVECTOR3 target = hObject->vPos - D3DXVECTOR3(0.0f, m_fFallSpeed * dt, 0.0f);
    BYTE& ground = m_bGroundContact[m_dwContactIndex];
    m_dwContactIndex = (m_dwContactIndex + 1) % 3;
    MovePlayerSlide.MovePlayerSlide(hObject, &target, &ground, 1);
    EEngine::SetObjectPosition(hObject, &target, false);
    vPrevPos = vPos;
    vPos = target;
}

// The saving keys act once per press.
void CPlayer::HandleInput() {
    const bool quickSave = CmdMgr.IsCommandActive(CMD_QUICK_SAVE);
    if (quickSave && !m_bQuickSaveKey) SaveMgr.QuickSave();
    m_bQuickSaveKey = quickSave ? 1 : 0;
    const bool checkpoint = CmdMgr.IsCommandActive(CMD_LOAD_CHECKPOINT);
    if (checkpoint && !m_bCheckpointKey) SaveMgr.LoadLastCheckpoint();
    m_bCheckpointKey = checkpoint ? 1 : 0;
}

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
