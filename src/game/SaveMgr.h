// Stand-in for the save manager: the game controller's calls, noted for tests
// (engine/StandInCalls.h). Its just-loaded, frames-since-load and continue-prompt
// values are kept by the game controller until it comes.
#pragma once

#include "app/Mouse.h"
#include "engine/StandInCalls.h"
#include "platform/win/timer.h"

// One listed saved game.
struct SaveFileEntry {
    char szPath[256];      // "save\" + file name with ".sav"
    char szThumbnail[256]; // the same with ".bmp"
    char szName[40];       // file name without ".sav"
    char szDescription[40];
    char szDate[40];
    char szDifficulty[40];
    BYTE bShown;
    SYSTEMTIME SavedAt;
    SaveFileEntry* pNext;
    SaveFileEntry* pPrev;
};

class CSaveMgr {
public:
    void OnEnterWorld() { NoteStandInCall("CSaveMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CSaveMgr::OnExitWorld"); }
    void Update() {}
    // While the continue prompt after a load is up: waits for the key that ends it.
    void WaitForContinueKey() {}
    void Render() {}

    // The menu's load screen (stand-ins: the list is what tests put there; nothing loads).
    DWORD RefreshFileList() {
        DWORD count = 0;
        for (const SaveFileEntry* e = m_pFileList; e; e = e->pNext) ++count;
        return count;
    }
    void FreeFileList() {}
    bool CanLoad(const char* name) {
        NoteStandInCall("CSaveMgr::CanLoad", name);
        return true;
    }
    void Load(const char* name) { NoteStandInCall("CSaveMgr::Load", name); }
    void ReleaseScreenshot() {}
    SaveFileEntry* m_pFileList = nullptr; // newest first
    EMouseState m_MouseStats{};           // the mouse state copy kept while the menu is open
};

inline CSaveMgr SaveMgr;
