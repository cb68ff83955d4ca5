// Stand-in for the mini-game manager: dropping the mini-game of a deleted object, and
// the game controller's calls (noted for tests, engine/StandInCalls.h).
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

class MiniGameMgr {
public:
    void OnEnterWorld() { NoteStandInCall("MiniGameMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("MiniGameMgr::OnExitWorld"); }
    void Update() {}
    void Render() {}
    bool Save(FILE*) { NoteStandInCall("MiniGameMgr::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("MiniGameMgr::Load"); return true; }
    // Leaves the active puzzle unsolved.
    void ForceExit() { NoteStandInCall("MiniGameMgr::ForceExit"); }
    void InitMGAfterLoad() { NoteStandInCall("MiniGameMgr::InitMGAfterLoad"); }
    void OnObjectDeleted(HOBJECT h);
    void Activate(HOBJECT h);
    void Create(HOBJECT h);
    bool IsSolved(HOBJECT h);

    BYTE m_bActive = 0; // a puzzle is being played: the game's frame belongs to it
};

extern MiniGameMgr MiniGame;
