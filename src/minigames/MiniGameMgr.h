// The mini-game manager: one puzzle per world object whose action block switches a
// mini-game on, the one being played, when play ends (solved, left, failed) and which
// actions that fires, and the solved flags in saved games.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

class MiniGamePuzzle;

constexpr int MAX_MINIGAMES = 32;
constexpr int MINIGAME_TYPES = 12;
constexpr int MINIGAME_RECORD_BYTES = 13;
constexpr int MINIGAME_SECTION_BYTES = MAX_MINIGAMES * MINIGAME_RECORD_BYTES; // 416

struct strMiniGameSlot {
    BYTE bUsed = 0;
    HOBJECT hOwner = nullptr;
    std::int32_t iType = 0;
    std::int32_t iParameter = 3;
    MiniGamePuzzle* pGame = nullptr; // owned; null when the type is unknown
};

struct strMiniGameState {
    std::int32_t Pesel[3] = {};
    BYTE bSolved = 0;
};

// The puzzle class of a type number 0..11; null for any other.
MiniGamePuzzle* NewMiniGame(int type);

class MiniGameMgr {
public:
    MiniGameMgr() = default;
    ~MiniGameMgr();
    MiniGameMgr(const MiniGameMgr&) = delete;
    MiniGameMgr& operator=(const MiniGameMgr&) = delete;

    void Create(HOBJECT owner);
    void Activate(HOBJECT owner);
    void Update();
    void Render();
    void ExitActive();
    // The partner was captured: play ends at once.
    void ForceExit();
    void OnSolved();
    int FindSlot(HOBJECT h) const;
    void Remove(int slot);
    void OnObjectDeleted(HOBJECT h);
    // Matched by persistent id, so a reloaded object finds its puzzle.
    bool IsSolved(HOBJECT h) const;
    void OnEnterWorld();
    void OnExitWorld();
    // The "MiniGame" section of a saved game: 32 records of 13 bytes. True when every
    // byte went through; a null file writes or reads nothing.
    bool Save(FILE* file) const;
    bool Load(FILE* file);
    void InitMGAfterLoad();

    MiniGamePuzzle* ActivePuzzle() const;
    // The puzzle of a used slot; null for a free slot or one without a puzzle.
    MiniGamePuzzle* PuzzleOfSlot(int slot) const;

    BYTE m_bActive = 0;
    std::int32_t m_iActiveSlot = 0;
    BYTE m_bLeaveArmed = 0;
    BYTE m_bLeaveRequested = 0;
    BYTE m_bFinishing = 0;
    strMiniGameSlot m_Slots[MAX_MINIGAMES];
    strMiniGameState m_States[MAX_MINIGAMES];
    BYTE m_bLeaveMoveStarted = 0;
    BYTE m_bMusicPaused = 0;

private:
    void FireAction(int slot, bool success) const;
    bool SlotSolved(int slot) const;
    void StartReturn(MiniGamePuzzle* game) const;
    void PlaySlideSound(int type) const;
    void HandleLeaveCommand(const strMiniGameSlot& slot);
};

extern MiniGameMgr MiniGame;
