// The AI: script variables ("zmienne") that objects, blocks, paths, dialogues and
// characters set and test, the per-frame table of objects hit by bullets, and the
// level scripts of scripts\ai\*.txt with their action blocks, run every frame while
// a world plays.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

// Kinds of script variables.
enum : DWORD {
    ZMIENNA_BOOL = 0,
    ZMIENNA_COUNTER = 1, // a timer in seconds
    ZMIENNA_INT = 2,
};

constexpr size_t ZMIENNA_NAME_SIZE = 64;
constexpr int ZMIENNE_CACHE_SIZE = 256;
constexpr int HIT_TABLE_SIZE = 32;

// One script variable, in a list whose head is the newest.
struct strzmienne {
    char szName[ZMIENNA_NAME_SIZE];
    DWORD dwKind;
    BYTE bSet; // the bool value; the is-set answer of every kind
    float fCounter;
    std::int32_t iValue;
    HOBJECT hSetBy; // the object named in the last set
    HOBJECT hUnsetBy;
    strzmienne* next;
    strzmienne* prev;
};

constexpr size_t AI_NAME_SIZE = 64;
constexpr size_t AI_LEVEL_TEXT_SIZE = 128;

// One step of an action block. The block's first step (its header) carries the name;
// each further line of the block is a step linked from the one before. A step
// normally holds one item: a condition or a command.
struct strakcje {
    char szName[AI_NAME_SIZE];
    BYTE bEditor;
    BYTE bOnce;
    BYTE bDone;

    // Conditions, in the order they are looked for.
    char szIfSet[AI_NAME_SIZE];
    char szIfNotSet[AI_NAME_SIZE];
    BYTE bIfSeenByHostile;
    char szIfLostPrimaryWeapon[AI_NAME_SIZE];
    float fIfHostileCloser;
    float fIfMeshCloser;
    char szIfMeshCloser[AI_NAME_SIZE];
    float fIfMeshFarther;
    char szIfMeshFarther[AI_NAME_SIZE];
    std::int32_t iIfIntGreater;
    char szIfIntGreater[AI_NAME_SIZE];
    std::int32_t iIfIntLess;
    char szIfIntLess[AI_NAME_SIZE];
    float fIfCounterGreater;
    char szIfCounterGreater[AI_NAME_SIZE];
    float fIfCounterLess;
    char szIfCounterLess[AI_NAME_SIZE];
    char szIfPlayerSeenBy[AI_NAME_SIZE];
    float fIfPlayerCloser;
    char szIfPlayerCloser[AI_NAME_SIZE];
    float fIfPlayerFarther;
    char szIfPlayerFarther[AI_NAME_SIZE];
    char szIfDead[AI_NAME_SIZE];
    char szIfPostrzal[AI_NAME_SIZE];
    char szIfHit[AI_NAME_SIZE];
    char szIfAction[AI_NAME_SIZE];

    // Commands, in the order they run.
    char szStartLevel[AI_NAME_SIZE];
    char szSet[AI_NAME_SIZE];
    char szUnset[AI_NAME_SIZE];
    char szSetAnimObject[AI_NAME_SIZE];
    char szSetAnim[AI_NAME_SIZE];
    BYTE bSetAnimLoop;
    char szInc[AI_NAME_SIZE];
    std::int32_t iIncAmount;
    char szDec[AI_NAME_SIZE];
    std::int32_t iDecAmount;
    char szSetFazaPhase[AI_NAME_SIZE];
    char szSetFazaCharacter[AI_NAME_SIZE];
    char szMusic[AI_NAME_SIZE];
    char szSound[AI_NAME_SIZE];
    char szAmbientSound[AI_NAME_SIZE];
    char szPrint[AI_NAME_SIZE];
    BYTE bKillEmAll;
    BYTE bDeleteEmAll;
    char szStopDialogue[AI_NAME_SIZE];
    char szObjectAction[AI_NAME_SIZE];
    char szAttachObject[AI_NAME_SIZE];
    char szAttachTarget[AI_NAME_SIZE];
    char szAttachSocket[AI_NAME_SIZE];
    char szKillObject[AI_NAME_SIZE];
    char szKillCharacter[AI_NAME_SIZE];
    char szCutscene[AI_NAME_SIZE];
    // Objectives, hints, subtitles and the like: kept, with no effect here.
    char szStoredItem[AI_NAME_SIZE];
    char szStoredValue[AI_NAME_SIZE];

    strakcje* pNextStep; // the chain
    strakcje* prev;
    strakcje* next;
};

// One level script: the world it belongs to, its level settings and its blocks.
struct strai {
    char szLevel[AI_LEVEL_TEXT_SIZE]; // world file name
    char szLoadingScreen[AI_LEVEL_TEXT_SIZE];
    BYTE bExIntro;
    char szLevelTitle[AI_LEVEL_TEXT_SIZE]; // the level_d text, its key already replaced
    char szLensFlare[AI_LEVEL_TEXT_SIZE];
    char szLevelMusic[256];
    BYTE bSpare;
    strakcje* pAkcje; // every step of the script's blocks, newest first
    char szShootingDisplay[AI_NAME_SIZE];
    BYTE bEasy;
    BYTE bNoStats;
    BYTE bClearWeapons;
    BYTE bHighAutoMap;
    float fSightMultiplier;
    BYTE bReverb;
    BYTE bNoWaterSpecular;
    char szMap[AI_LEVEL_TEXT_SIZE];
    float fLightPowerMultiplier;
    BYTE bWinter;
    BYTE bRain;
    strai* prev;
    strai* next;
};

class EGameAI {
public:
    EGameAI();
    ~EGameAI();
    EGameAI(const EGameAI&) = delete;
    EGameAI& operator=(const EGameAI&) = delete;

    // --- Script variables ---
    strzmienne* FindZmienna(const char* name);
    void SetZmienna(const char* name, HOBJECT by);
    void UnsetZmienna(const char* name, HOBJECT by);
    // True when the variable exists and is set; *by (when given) receives its setter.
    bool GetZmienna(const char* name, HOBJECT* by = nullptr);
    bool IsSet(const char* name);
    void RegisterHit(const char* name);
    bool WasHit(const char* name);
    void ClearZmienne();
    // Keeps the variables and their kinds, clears their values.
    void OnExitWorld();
    // The saved-game section: variables, then the once-blocks of the active script.
    bool Save(FILE* file);
    bool Load(FILE* file);

    // --- Level scripts ---
    void Init();
    void LoadScripts();
    void ParseScript(const char* fileName);
    void ClearScripts();
    void SelectLevelScript();
    void OnEnterWorld();
    // From the game controller at frame 151 of a world.
    void Activate() { m_bActive = true; }
    void Update();
    bool ExecuteAction(strakcje* block);
    void RunActionByName(const char* name);

    const strai* GetActiveScript() const { return m_pActiveScript; }
    strai* ScriptList() const { return m_pScripts; }
    strzmienne* VariableList() const { return m_pZmienne; }
    int CachedCount() const { return m_iCacheCount; }

private:
    struct CacheEntry {
        char szName[ZMIENNA_NAME_SIZE];
        strzmienne* pZmienna;
    };
    class ScriptParser;

    strzmienne* FindInCache(const char* name);
    void CacheZmienna(strzmienne* zmienna);
    strzmienne* NewZmienna(const char* name);
    void ChangeZmienna(const char* name, HOBJECT by, bool set);
    void AdvanceCounters();
    void SaveOnceBlocks(FILE* file);
    bool LoadZmienne(FILE* file);
    bool LoadOnceBlocks(FILE* file);
    void ReportEqualOnceBlocks();

    strzmienne* m_pZmienne;
    CacheEntry m_Cache[ZMIENNE_CACHE_SIZE];
    int m_iCacheCount;
    char m_HitTable[HIT_TABLE_SIZE][ZMIENNA_NAME_SIZE];

    strai* m_pScripts;      // the last one read first
    strakcje* m_pLastStep;  // last step of the chain being parsed, null when closed
    bool m_bStepOpen;       // the next item goes into m_pLastStep itself
    strai* m_pActiveScript; // the script of the current world, or null
    bool m_bActive;
};

extern EGameAI GameAI;
