// Saved games: save\<name>.sav with a 640x480 thumbnail save\<name>.bmp. The manager
// fixes the frame of a file (version, header, the order of the managers' sections, the
// tail) and the order of the resets before a load; each section belongs to its manager.
// After a load the game shows a black prompt until the fire command is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/Mouse.h"
#include "app/Surface.h"
#include "platform/win/wintypes.h"

// The only version written and accepted.
constexpr std::int32_t SAVE_VERSION = 51;
constexpr int SAVE_ENTRY_TEXT_SIZE = 40;
constexpr int SAVE_PATH_SIZE = 256;
constexpr int MAX_CHECKPOINTS = 1000;
constexpr int THUMBNAIL_WIDTH = 640;
constexpr int THUMBNAIL_HEIGHT = 480;
// Mouse state, difficulty, game speed and four display switches after the sections.
constexpr DWORD SAVE_TAIL_BYTES = 88 + 4 + 4 + 4;

// One listed saved game, for the menu's load screen.
struct SaveFileEntry {
    char szPath[SAVE_PATH_SIZE];          // "save\<name>.sav"
    char szThumbnailPath[SAVE_PATH_SIZE]; // "save\<name>.bmp"
    char szName[SAVE_ENTRY_TEXT_SIZE];    // what CanLoad and Load take
    char szDescription[SAVE_ENTRY_TEXT_SIZE];
    char szDate[SAVE_ENTRY_TEXT_SIZE];       // "<month> <day>, <year>; <h>:<mm>:<ss>"
    char szDifficulty[SAVE_ENTRY_TEXT_SIZE]; // empty for a difficulty outside 0..2
    BYTE bShown;
    SYSTEMTIME SavedAt;
    SaveFileEntry* pNext;
    SaveFileEntry* pPrev;
};

// The header of a saved game, as the file list reads it.
struct SaveHeader {
    std::int32_t iVersion = 0;
    BYTE bHero = 0;
    std::int32_t iDifficulty = 0;
    char szWorld[SAVE_PATH_SIZE] = {};
    char szDescription[SAVE_PATH_SIZE] = {};
    SYSTEMTIME SavedAt{};
};

// A saved game read whole into memory, its header checked.
struct SavedGame {
    std::vector<std::uint8_t> bytes;
    SaveHeader header;
    long sectionsAt = 0; // where the first section starts
};

class CSaveMgr {
public:
    CSaveMgr() = default;
    virtual ~CSaveMgr() = default;
    CSaveMgr(const CSaveMgr&) = delete;
    CSaveMgr& operator=(const CSaveMgr&) = delete;

    // Writes save\<name>.sav; quick saves are described "Quick save", others by the
    // given text or else the level's title. Refusals show their message line.
    void Save(const char* name, BYTE quick, const char* description);
    void QuickSave();
    // The first free checkpoint number 0..999 (999 again when all are taken).
    void Checkpoint();
    // Saves a requested checkpoint once no letterbox or scripted view is on.
    void UpdateCheckpoint();
    // Replaces the game by save\<name>.sav; the continue prompt follows. A file refused
    // by its checks changes nothing; one found damaged while it is applied starts its
    // world afresh.
    void Load(const char* name);
    // The checkpoint written last.
    void LoadLastCheckpoint();
    // The file passes the checks made before a load; otherwise its message line, false.
    bool CanLoad(const char* name);
    // Lists the saved games of this version, newest first, the quick save last;
    // returns how many were listed.
    DWORD RefreshFileList();
    void FreeFileList();
    // a is later than b, to the second.
    static bool IsNewerSave(const SYSTEMTIME& a, const SYSTEMTIME& b);
    // The back buffer, scaled to 640x480, into the thumbnail.
    void GrabScreenshot();
    // One frame at once: the game frame with "saving" or "loading" over it.
    void DrawSavingOverlay(BYTE loading);
    void ReleaseScreenshot() { m_Thumbnail.Release(); }
    // While the prompt is up: the fire command ends it without firing.
    void WaitForContinueKey();
    void Render();
    void Update();
    void OnEnterWorld();
    void OnExitWorld();

    // The file name of a checkpoint number: "checkpoint0007".
    static void CheckpointName(int number, char* out, size_t size);
    // Reads the header fields; false for another version or a damaged header.
    static bool ReadHeader(FILE* file, SaveHeader* header);

    std::int32_t iVersion = SAVE_VERSION;
    BYTE bContinuePrompt = 0;      // after a load: the prompt shows instead of the game
    BYTE bCheckpointRequested = 0; // set by an object action, saved by Update
    BYTE bLoadingSections = 0;     // the sections are being read
    EMouseState MouseStateCopy{};  // the mouse at the moment of saving, buttons 0
    BYTE bLoading = 0;             // inside Load
    BYTE bJustLoaded = 0;          // a saved game was loaded into this world
    float fTimeSinceLoad = 0.0f;   // seconds, counted once more than 3 frames passed
    DWORD dwFramesSinceLoad = 0;   // counted by the game controller, 0 on entry and load
    SaveFileEntry* m_pFileList = nullptr;
    ESurface m_Thumbnail;

private:
    bool CanSaveNow(bool quiet);
    bool WriteGame(FILE* file, const char* name, BYTE quick, const char* description);
    bool WriteThumbnail(const char* path);
    bool ReadSavedGame(const char* path, SavedGame* game);
    void ResetForLoad();
    void ReadGame(FILE* file, const SaveHeader& header);
    void FinishLoad(bool whole);
    void StartAfresh(const char* world, const char* path);
    void ReportDamaged(const char* path);
    void SaveWithMouseCopy(const char* name);
    void ShowMessage(const char* key);
    void AddFileEntry(const char* fileName, const SaveHeader& header);
    void SortFileList();
};

extern CSaveMgr SaveMgr;
