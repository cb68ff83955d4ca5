// Stand-in for the save manager: the game controller's calls, noted for tests
// (engine/StandInCalls.h). Its just-loaded, frames-since-load and continue-prompt
// values are kept by the game controller until it comes.
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class CSaveMgr {
public:
    void OnEnterWorld() { NoteStandInCall("CSaveMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CSaveMgr::OnExitWorld"); }
    void Update() {}
    // While the continue prompt after a load is up: waits for the key that ends it.
    void WaitForContinueKey() {}
    void Render() {}
    // The hero's calls (stand-ins until the save manager comes).
    void LoadLastCheckpoint() { NoteStandInCall("CSaveMgr::LoadLastCheckpoint"); }
    void QuickSave() { NoteStandInCall("CSaveMgr::QuickSave"); }
    BYTE m_bLoading = 0; // a saved game is being loaded
};

inline CSaveMgr SaveMgr;
