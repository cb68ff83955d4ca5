// Stand-in for the save manager: the game controller's calls, noted for tests
// (engine/StandInCalls.h). Its just-loaded, frames-since-load and continue-prompt
// values are kept by the game controller until it comes.
#pragma once

#include "engine/StandInCalls.h"

class CSaveMgr {
public:
    void OnEnterWorld() { NoteStandInCall("CSaveMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CSaveMgr::OnExitWorld"); }
    void Update() {}
    // While the continue prompt after a load is up: waits for the key that ends it.
    void WaitForContinueKey() {}
    void Render() {}
};

inline CSaveMgr SaveMgr;
