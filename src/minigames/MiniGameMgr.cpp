/*
 * Ties puzzles to the objects that own them and runs at most one at a time. Create fills a slot,
 * Activate starts its puzzle, and Update then handles the leave command, the solved state and too
 * many failures until ExitActive ends play. For types other than 0 a normal end goes through
 * m_bFinishing, during which the puzzle is still updated while its camera flies back. Actions
 * fired on success or failure may delete the owner and empty the slot, so puzzle pointers must be
 * fetched again afterwards. Solved states are saved by the owner's PESEL words, not by slot
 * number.
 */
#include "minigames/MiniGameMgr.h"

#include <new>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/SaveStream.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/Engine.h"
#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"
#include "player/Bronie.h"
#include "player/Player.h"

MiniGameMgr MiniGame;

namespace {

constexpr const char* kTempleSlideSound = "sounds\\temple\\temple_mini_game_wsuwanie.wav";

bool IsTempleType(int type) {
    return type >= 4 && type <= 6;
}

bool IsValidType(int type) {
    return type >= 0 && type < MINIGAME_TYPES;
}

// All three words must match, and a null object matches nothing. IsSolved relies on this where
// FindSlot compares the handles themselves.
bool SamePesel(HOBJECT a, HOBJECT b) {
    return a && b && a->PESEL[0] == b->PESEL[0] && a->PESEL[1] == b->PESEL[1] && a->PESEL[2] == b->PESEL[2];
}

} // namespace

MiniGameMgr::~MiniGameMgr() {
    for (strMiniGameSlot& slot : m_Slots) delete slot.pGame;
}

MiniGamePuzzle* MiniGameMgr::ActivePuzzle() const {
    return PuzzleOfSlot(m_iActiveSlot);
}

MiniGamePuzzle* MiniGameMgr::PuzzleOfSlot(int slot) const {
    // Gives null for a bad index or a freed slot, which is how Update notices that an action has
    // deleted the puzzle.
    return slot >= 0 && slot < MAX_MINIGAMES && m_Slots[slot].bUsed ? m_Slots[slot].pGame : nullptr;
}

void MiniGameMgr::Create(HOBJECT owner) {
    if (!owner || !owner->pActionParams || !owner->pActionParams->bEnabled || !owner->pActionParams->bMiniGameOn)
        return;
    int free = 0;
    while (free < MAX_MINIGAMES && m_Slots[free].bUsed) ++free;
    if (free == MAX_MINIGAMES) {
        Console.Print2("MAX_MINIGAMES num exceeded for object ", owner->szName);
        return;
    }
    strMiniGameSlot& slot = m_Slots[free];
    slot.hOwner = owner;
    // The slot is taken before the type is checked, so an unknown type or a failed creation leaves
    // a used slot with a null pGame. Code that walks the slots has to allow for that.
    slot.bUsed = 1;
    slot.iType = owner->pActionParams->iMiniGameType;
    slot.iParameter = owner->pActionParams->iMiniGameParameter;
    slot.pGame = nullptr;
    if (!IsValidType(slot.iType)) {
        Console.Print2("Unknown MiniGame type passed from object ", owner->szName);
        return;
    }
    MiniGamePuzzle* game = NewMiniGame(slot.iType);
    if (!game) {
        Console.Print2("MiniGame object creation failed for ", owner->szName);
        return;
    }
    game->Init(owner, slot.iParameter);
    slot.pGame = game;
}

void MiniGameMgr::Activate(HOBJECT owner) {
    if (!owner) return;
    Mouse.SaveState();
    if (Bronie.m_pActBron && Bronie.m_fZoomBlend != 0.0f) Bronie.ZoomOutFast();
    m_bFinishing = 0;
    m_bLeaveMoveStarted = 0;
    const int slot = FindSlot(owner);
    if (slot < 0) return;
    if (m_bActive) ExitActive();
    m_iActiveSlot = slot;
    // A leave key already held at the start must come up once before it can count as a request.
    m_bLeaveArmed = 0;
    m_bLeaveRequested = 0;
    MiniGamePuzzle* game = m_Slots[slot].pGame;
    if (!game || game->bSolved) return;
    m_bActive = 1;
    game->Start();
    if (SoundMgr.IsMusicActive()) {
        // Remembered so that ExitActive resumes only music that was stopped here.
        m_bMusicPaused = 1;
        SoundMgr.MusicStop();
    }
}

void MiniGameMgr::StartReturn(MiniGamePuzzle* game) const {
    game->bLeaving = 1;
    const D3DXVECTOR3 path = game->vCamReturn - game->vCamTarget;
    game->fCamLastDist = D3DXVec3Length(&path);
}

void MiniGameMgr::PlaySlideSound(int type) const {
    if (IsTempleType(type)) SoundMgr.PlaySound2D(kTempleSlideSound, 1.0f, 0.0f);
}

// Arm on release, request on press, act on release.
void MiniGameMgr::HandleLeaveCommand(const strMiniGameSlot& slot) {
    MiniGamePuzzle* game = slot.pGame;
    const bool held = CmdMgr.IsCommandActive(puzzle::CMD_LEAVE, 0);
    const bool locked = slot.iType == 11 && game && game->LeaveLocked();
    // Handcuffs, type 9, do not arm at all, so the leave key has no effect on them. A brake panel
    // cannot arm while its mechanism runs.
    if (!m_bLeaveArmed && !held && slot.iType != 9 && !locked) m_bLeaveArmed = 1;
    if (slot.iType == 10 && game && game->WantsLeave()) m_bLeaveRequested = 1;
    if (m_bLeaveArmed && held && !(IsTempleType(slot.iType) && game && game->RingsBusy())) m_bLeaveRequested = 1;
    if (!m_bLeaveRequested || held) return;
    if (slot.iType == 0) {
        ExitActive();
        return;
    }
    // While the brake mechanism runs the camera goes back, but play waits for it to end.
    if (!locked) m_bFinishing = 1;
    // m_bLeaveRequested stays set until the next Activate, so this point is reached frame after
    // frame; without the flag the return flight would start anew each time.
    if (m_bLeaveMoveStarted) return;
    if (game) StartReturn(game);
    PlaySlideSound(slot.iType);
    if (!locked) m_bLeaveMoveStarted = 1;
}

void MiniGameMgr::Update() {
    if (!m_bActive) return;
    if (g_PlayerState.m_bDead || g_PlayerState.m_bGameOver) {
        ExitActive();
        return;
    }
    const strMiniGameSlot& slot = m_Slots[m_iActiveSlot];
    HandleLeaveCommand(slot);
    if (!m_bActive) return; // a puzzle box left at once
    MiniGamePuzzle* game = slot.pGame;
    if (!slot.bUsed || !game) {
        ExitActive();
        return;
    }
    // A fired action may delete the owner and with it the puzzle: each step that fires
    // one is followed by a fresh look at the slot.
    if (!m_bFinishing) {
        OnSolved();
        game = PuzzleOfSlot(m_iActiveSlot);
        if (!game) return;
        if (!m_bFinishing) {
            // Five failures are still allowed: 5 > 5 is false, and the sixth ends play with the
            // failure action, as the puzzle is unsolved.
            if ((slot.iType == 7 || slot.iType == 11) && game->FailCount() > 5) {
                ExitActive();
                game = PuzzleOfSlot(m_iActiveSlot);
                if (!game) return;
            }
            game->Update();
            return;
        }
    }
    game->bLeaving = 1;
    // Tested before the update, so play ends on the frame after the camera has arrived.
    if (game->bCameraBack) {
        m_bFinishing = 0;
        game->bLeaving = 0;
        ExitActive();
        return;
    }
    game->Update();
}

void MiniGameMgr::OnSolved() {
    if (!m_bActive) return;
    const strMiniGameSlot& slot = m_Slots[m_iActiveSlot];
    MiniGamePuzzle* game = slot.pGame;
    if (!game) {
        ExitActive();
        return;
    }
    if (!game->bSolved) return;
    if (slot.iType == 0) {
        ExitActive();
        FireAction(m_iActiveSlot, true);
        return;
    }
    m_bFinishing = 1;
    StartReturn(game);
    // A value left set would make Update end play at once, with no flight back.
    game->bCameraBack = 0;
    PlaySlideSound(slot.iType);
    FireAction(m_iActiveSlot, true); // last: it may delete the puzzle
}

void MiniGameMgr::FireAction(int slot, bool success) const {
    HOBJECT owner = m_Slots[slot].hOwner;
    if (!owner || !owner->pActionParams) return;
    const char* name = success ? owner->pActionParams->szMiniGameRunAfterSuccess
                               : owner->pActionParams->szMiniGameRunAfterNoSuccess;
    if (name[0]) EEngine::RunActionOn(name, false);
}

void MiniGameMgr::ExitActive() {
    if (!m_bActive) return;
    Mouse.RestoreState();
    // Cleared before anything else can call back: if an action deletes the owner, Remove then
    // finds nothing active and does not exit a second time.
    m_bActive = 0;
    MiniGamePuzzle* game = ActivePuzzle();
    // Leaving an unsolved puzzle counts as failure too, not only running out of tries.
    const bool failed = game && !game->bSolved;
    if (game) game->Exit();
    if (m_bMusicPaused) {
        m_bMusicPaused = 0;
        SoundMgr.MusicResume();
    }
    // Last: the failure action may delete the owner and with it the puzzle.
    if (failed) FireAction(m_iActiveSlot, false);
}

void MiniGameMgr::ForceExit() {
    ExitActive();
    m_bActive = 0;
}

void MiniGameMgr::Render() {
    if (!m_bActive) return;
    MiniGamePuzzle* game = ActivePuzzle();
    if (game)
        game->Render();
    else
        ExitActive();
}

int MiniGameMgr::FindSlot(HOBJECT h) const {
    if (!h) return -1;
    for (int i = 0; i < MAX_MINIGAMES; ++i)
        if (m_Slots[i].bUsed && m_Slots[i].hOwner == h) return i;
    return -1;
}

void MiniGameMgr::Remove(int slot) {
    if (slot < 0 || slot >= MAX_MINIGAMES || !m_Slots[slot].bUsed) return;
    strMiniGameSlot& s = m_Slots[slot];
    if (slot == m_iActiveSlot && m_bActive) ExitActive();
    // Read only after ExitActive, whose failure action may already have removed this same slot.
    // pGame is then null and nothing is released or deleted twice.
    if (s.pGame) {
        s.pGame->Release();
        delete s.pGame;
    } else if (!IsValidType(s.iType)) {
        Console.Print("Trying to remove unknown MiniGame object!");
    }
    s.pGame = nullptr;
    s.hOwner = nullptr;
    s.bUsed = 0;
}

void MiniGameMgr::OnObjectDeleted(HOBJECT h) {
    Remove(FindSlot(h));
}

bool MiniGameMgr::SlotSolved(int slot) const {
    const strMiniGameSlot& s = m_Slots[slot];
    // Type 10 is reported as unsolved whatever its puzzle says, and InitMGAfterLoad leaves it
    // alone as well.
    return s.bUsed && s.pGame && s.iType != 10 && s.pGame->bSolved;
}

bool MiniGameMgr::IsSolved(HOBJECT h) const {
    for (int i = 0; i < MAX_MINIGAMES; ++i)
        if (m_Slots[i].bUsed && SamePesel(m_Slots[i].hOwner, h)) return SlotSolved(i);
    return false;
}

void MiniGameMgr::OnEnterWorld() {
    m_bFinishing = 0;
    m_bLeaveMoveStarted = 0;
    m_bMusicPaused = 0;
}

void MiniGameMgr::OnExitWorld() {
    if (m_bActive) ExitActive();
    for (int i = 0; i < MAX_MINIGAMES; ++i)
        if (m_Slots[i].bUsed) Remove(i);
}

bool MiniGameMgr::Save(FILE* file) const {
    if (!file) return false;
    bool ok = true;
    for (int i = 0; i < MAX_MINIGAMES; ++i) {
        const strMiniGameSlot& s = m_Slots[i];
        const bool owned = s.bUsed && s.hOwner;
        // Empty slots are written too, as three zeros and false, so the block has a fixed size and
        // Load can read it without a count. The order must stay the same in both.
        for (int w = 0; w < 3; ++w) ok &= WriteInt(file, owned ? static_cast<std::int32_t>(s.hOwner->PESEL[w]) : 0);
        ok &= WriteBool(file, SlotSolved(i));
    }
    return ok;
}

bool MiniGameMgr::Load(FILE* file) {
    if (!file) return false;
    // Read into a local copy first, so a file that ends early leaves m_States as it was.
    strMiniGameState states[MAX_MINIGAMES];
    for (strMiniGameState& state : states) {
        bool solved = false;
        for (std::int32_t& word : state.Pesel)
            if (!ReadInt(file, &word)) return false;
        if (!ReadBool(file, &solved)) return false;
        state.bSolved = solved;
    }
    for (int i = 0; i < MAX_MINIGAMES; ++i) m_States[i] = states[i];
    return true;
}

void MiniGameMgr::InitMGAfterLoad() {
    for (const strMiniGameState& state : m_States) {
        // A zero first word marks an empty entry. The others are matched to slots by PESEL, since
        // owners may have been created in a different order than when saving.
        if (state.Pesel[0] == 0) continue;
        for (strMiniGameSlot& slot : m_Slots) {
            HOBJECT owner = slot.hOwner;
            if (!slot.bUsed || !owner || owner->PESEL[0] != DWORD(state.Pesel[0]) ||
                owner->PESEL[1] != DWORD(state.Pesel[1]) || owner->PESEL[2] != DWORD(state.Pesel[2]))
                continue;
            if (slot.pGame && slot.iType != 10) {
                // Set before the puzzle arranges its parts to show the loaded state.
                slot.pGame->bSolved = state.bSolved;
                if (state.bSolved)
                    slot.pGame->SetSolved();
                else
                    slot.pGame->SetUnsolved();
            }
            break;
        }
    }
}
