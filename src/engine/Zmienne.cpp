// Script variables of EGameAI: the list with its name cache, the hit table, the change
// reports and the saved-game section.
#include <cstring>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"

namespace {

constexpr const char* ZMIENNA_TAG = "strzmienne";
constexpr const char* VARIABLES_LOG = "!variables.txt";
constexpr int DEBUG_HITS = 2; // hit messages above this level

// Names compare by their first character exactly and by the rest without regard to case.
bool SameName(const char* stored, const char* name) {
    // For example, "Door" matches "DOOR" but not "door", because the first letters differ in case.
    return stored[0] == name[0] && StrCmpI(stored, name) == 0;
}

// A name as the list keeps it: at most 63 characters.
struct KeptName {
    char text[ZMIENNA_NAME_SIZE];
    // Shortening a name before the search makes it comparable with the stored ones: a name of 70
    // characters finds the variable kept under its first 63.
    explicit KeptName(const char* name) { CopyStr(text, sizeof text, name); }
};

// Guards changes, so a name that starts with a space creates no variable. Lookups refuse just null
// and empty names.
bool IsUsableName(const char* name) {
    return name && name[0] && name[0] != ' ';
}

} // namespace

EGameAI GameAI;

EGameAI::EGameAI() {
    m_pZmienne = nullptr;
    std::memset(m_Cache, 0, sizeof m_Cache);
    m_iCacheCount = 0;
    // An empty first character marks a free slot, so zeroing the table frees it.
    std::memset(m_HitTable, 0, sizeof m_HitTable);
    m_pScripts = nullptr;
    m_pLastStep = nullptr;
    m_bStepOpen = false;
    m_pActiveScript = nullptr;
    m_bActive = false;
}

EGameAI::~EGameAI() {
    ClearZmienne();
    ClearScripts();
}

strzmienne* EGameAI::FindInCache(const char* name) {
    for (int i = 0; i < m_iCacheCount; ++i)
        if (SameName(m_Cache[i].szName, name)) return m_Cache[i].pZmienna;
    return nullptr;
}

// A full cache takes no more entries and drops none; later variables are found by walking the
// list. Entries point straight at list nodes, so the count must go back to 0 when nodes are
// deleted.
void EGameAI::CacheZmienna(strzmienne* zmienna) {
    if (m_iCacheCount >= ZMIENNE_CACHE_SIZE) return;
    CacheEntry& entry = m_Cache[m_iCacheCount++];
    CopyStr(entry.szName, sizeof entry.szName, zmienna->szName);
    entry.pZmienna = zmienna;
}

// Tries the cache, then the list, and caches what the list yields. A new variable therefore enters
// the cache on its first later lookup, not when it is created.
strzmienne* EGameAI::FindZmienna(const char* name) {
    if (!name || !name[0]) return nullptr;
    KeptName kept(name);
    if (strzmienne* cached = FindInCache(kept.text)) return cached;
    for (strzmienne* z = m_pZmienne; z; z = z->next) {
        if (!SameName(z->szName, kept.text)) continue;
        CacheZmienna(z);
        return z;
    }
    return nullptr;
}

// Puts the new node at the head without looking for a duplicate, so callers must have searched
// first. The allocation counted here is taken off again in ClearZmienne.
strzmienne* EGameAI::NewZmienna(const char* name) {
    auto* zmienna = new strzmienne{};
    Debug.AddAllocation(ZMIENNA_TAG);
    CopyStr(zmienna->szName, sizeof zmienna->szName, name);
    zmienna->next = m_pZmienne;
    if (m_pZmienne) m_pZmienne->prev = zmienna;
    m_pZmienne = zmienna;
    return zmienna;
}

// Unsetting an unknown variable creates it too, just as setting does.
void EGameAI::ChangeZmienna(const char* name, HOBJECT by, bool set) {
    if (!IsUsableName(name)) return;
    strzmienne* zmienna = FindZmienna(name);
    if (!zmienna) zmienna = NewZmienna(name);
    // The requested state reaches a bool alone. A counter or an integer goes back to zero on set
    // and unset alike, and its bSet is left as it was.
    switch (zmienna->dwKind) {
    case ZMIENNA_BOOL:
        zmienna->bSet = set ? 1 : 0;
        break;
    case ZMIENNA_COUNTER:
        zmienna->fCounter = 0.0f;
        break;
    case ZMIENNA_INT:
        zmienna->iValue = 0;
        break;
    }
    (set ? zmienna->hSetBy : zmienna->hUnsetBy) = by;

    const char* verb = set ? "set" : "unset";
    char line[LOG_LINE_CHARS];
    if (g_Settings.Debug != 0) {
        if (by)
            std::snprintf(line, sizeof line, "zmienna %s %s by %s", zmienna->szName, verb, by->szName);
        else
            std::snprintf(line, sizeof line, "zmienna %s %s!", zmienna->szName, verb);
        Console.Print(line);
    }
    // Independent of the console report above: either setting may be on without the other, and
    // both reuse the same buffer.
    if (g_Settings.RaportVariables) {
        if (by)
            std::snprintf(line, sizeof line, "zmienna %s %s by %s", zmienna->szName, verb, by->szName);
        else
            std::snprintf(line, sizeof line, "zmienna %s %s", zmienna->szName, verb);
        LogToFile(line, VARIABLES_LOG);
    }
}

void EGameAI::SetZmienna(const char* name, HOBJECT by) {
    ChangeZmienna(name, by, true);
}

void EGameAI::UnsetZmienna(const char* name, HOBJECT by) {
    ChangeZmienna(name, by, false);
}

// The by pointer is optional, and its target is left untouched when the result is false.
bool EGameAI::GetZmienna(const char* name, HOBJECT* by) {
    strzmienne* zmienna = FindZmienna(name);
    if (!zmienna || !zmienna->bSet) return false;
    if (by) *by = zmienna->hSetBy;
    return true;
}

bool EGameAI::IsSet(const char* name) {
    strzmienne* zmienna = FindZmienna(name);
    return zmienna && zmienna->bSet;
}

// Takes the first free slot without looking for the name, so an object hit twice fills two slots.
// When no slot is free the hit is dropped.
void EGameAI::RegisterHit(const char* name) {
    if (!name || !name[0]) return;
    for (auto& entry : m_HitTable) {
        if (entry[0]) continue;
        CopyStr(entry, sizeof entry, name);
        if (g_Settings.Debug > DEBUG_HITS) {
            char line[LOG_LINE_CHARS];
            std::snprintf(line, sizeof line, "GameAI zarejestrowalo trafienie obiektu %s", name);
            Console.Print(line);
        }
        return;
    }
    if (g_Settings.Debug > DEBUG_HITS) {
        char line[LOG_LINE_CHARS];
        std::snprintf(line, sizeof line, "obiekt %s postrzelony NIE zarejestrowany - OVERFLOW", name);
        Console.Print(line);
    }
}

// Asking does not use up the hit, so a second call gives the same answer.
bool EGameAI::WasHit(const char* name) {
    if (!name || !name[0]) return false;
    for (const auto& entry : m_HitTable) {
        if (!entry[0] || StrCmpI(entry, name) != 0) continue;
        if (g_Settings.Debug > DEBUG_HITS) {
            char line[LOG_LINE_CHARS];
            std::snprintf(line, sizeof line, "Sprawdzono postrzal obiektu %s - TRUE!", name);
            Console.Print(line);
        }
        return true;
    }
    return false;
}

void EGameAI::ClearZmienne() {
    while (m_pZmienne) {
        // The successor is read before the node that holds it is deleted.
        strzmienne* next = m_pZmienne->next;
        delete m_pZmienne;
        Debug.RemoveAllocation(ZMIENNA_TAG);
        m_pZmienne = next;
    }
    // The cached pointers now lead to deleted nodes, so the cache must be emptied with the list.
    m_iCacheCount = 0;
}

// The variables keep their names and kinds and lose their values. The object handles are nulled so
// that no variable points at an object of the world being left.
void EGameAI::OnExitWorld() {
    for (strzmienne* z = m_pZmienne; z; z = z->next) {
        z->bSet = 0;
        z->fCounter = 0.0f;
        z->iValue = 0;
        z->hSetBy = nullptr;
        z->hUnsetBy = nullptr;
    }
    m_iCacheCount = 0;
}

// Counters add up frame times, so frames of 0.02 and 0.03 add 0.05. They stand still while a
// cutscene stop is requested.
void EGameAI::AdvanceCounters() {
    if (Engine.bStopCutsceneRequest) return;
    for (strzmienne* z = m_pZmienne; z; z = z->next)
        if (z->dwKind == ZMIENNA_COUNTER) z->fCounter += Engine.fFrameTime;
}

// --- Saved games ---
// Record markers (1: a record follows, 0: the list ends) are plain bytes outside the
// save primitives' byte counters.

namespace {

constexpr int RECORD_FOLLOWS = 1;
constexpr int LIST_END = 0;

bool PutMarker(FILE* file, int marker) {
    return std::fputc(marker, file) != EOF;
}

// True when a record follows; false at the list's end or the end of the file.
bool NextRecord(FILE* file) {
    // Kept as an int so that EOF stays distinct from a byte of 255.
    int marker = std::fgetc(file);
    return marker != EOF && marker != LIST_END;
}

} // namespace

// The field order must match LoadZmienne, as nothing in a record names its fields. The objects
// that set or unset a variable are not saved.
bool EGameAI::Save(FILE* file) {
    if (!file) return false;
    for (strzmienne* z = m_pZmienne; z; z = z->next) {
        PutMarker(file, RECORD_FOLLOWS);
        WriteBytes(file, z->szName, sizeof z->szName);
        WriteInt(file, std::int32_t(z->dwKind));
        WriteFloat(file, z->fCounter);
        WriteBool(file, z->bSet != 0);
        WriteInt(file, z->iValue);
    }
    PutMarker(file, LIST_END);
    SaveOnceBlocks(file);
    // The stream's error flag stays up once raised, so one test at the end covers the writes
    // before it.
    return std::ferror(file) == 0;
}

// Without an active script just the end marker is written, which LoadOnceBlocks reads as an empty
// list.
void EGameAI::SaveOnceBlocks(FILE* file) {
    if (m_pActiveScript) {
        for (strakcje* step = m_pActiveScript->pAkcje; step; step = step->next) {
            if (!step->bOnce) continue;
            PutMarker(file, RECORD_FOLLOWS);
            WriteString(file, step->szName);
            WriteBool(file, step->bDone != 0);
        }
    }
    PutMarker(file, LIST_END);
}

bool EGameAI::Load(FILE* file) {
    if (!file) return false;
    const SaveSectionCheck check("GameAI.cpp", "script variables");
    ClearZmienne();
    // The once blocks follow the variables in the file, so they are not read when the variables
    // fail.
    const bool ok = LoadZmienne(file) && LoadOnceBlocks(file);
    // Report stands on the left so that it runs even when the reading failed.
    return check.Report() && ok;
}

bool EGameAI::LoadZmienne(FILE* file) {
    while (NextRecord(file)) {
        char name[ZMIENNA_NAME_SIZE];
        std::int32_t kind = 0;
        float counter = 0.0f;
        bool set = false;
        std::int32_t value = 0;
        bool ok = ReadBytes(file, name, sizeof name);
        // The name comes in as raw bytes, so the terminator is forced before it is used as a
        // string.
        name[sizeof name - 1] = '\0';
        // The read stands before ok, so the remaining fields are still read after an earlier one
        // fails.
        ok = ReadInt(file, &kind) && ok;
        ok = ReadFloat(file, &counter) && ok;
        ok = ReadBool(file, &set) && ok;
        ok = ReadInt(file, &value) && ok;
        if (!ok) return false;
        if (kind < std::int32_t(ZMIENNA_BOOL) || kind > std::int32_t(ZMIENNA_INT)) {
            Console.Print("ERROR in GameAI.cpp: variable kind out of range, read as a bool");
            kind = ZMIENNA_BOOL;
        }
        // A name repeated in the file overwrites the first record's values instead of making a
        // second node.
        strzmienne* zmienna = FindZmienna(name);
        if (!zmienna) zmienna = NewZmienna(name);
        zmienna->dwKind = DWORD(kind);
        zmienna->fCounter = counter;
        zmienna->bSet = set ? 1 : 0;
        zmienna->iValue = value;
    }
    // Each new variable went to the head: turn the list round to the file's order, so
    // that saving again writes the same bytes.
    strzmienne* reversed = nullptr;
    // Records A, B, C have built the list C, B, A. Moving the head across one node at a time gives
    // A, B, C, and a node's old successor becomes its prev.
    while (m_pZmienne) {
        strzmienne* next = m_pZmienne->next;
        m_pZmienne->next = reversed;
        m_pZmienne->prev = next;
        reversed = m_pZmienne;
        m_pZmienne = next;
    }
    m_pZmienne = reversed;
    return true;
}

bool EGameAI::LoadOnceBlocks(FILE* file) {
    while (NextRecord(file)) {
        char name[AI_NAME_SIZE];
        bool done = false;
        bool ok = ReadString(file, name);
        ok = ReadBool(file, &done) && ok;
        if (!ok) return false;
        // The record has been read by now, so skipping it still moves the file on to the next
        // marker. The script must be active before loading for its steps to get their state back.
        if (!m_pActiveScript) continue;
        // There is no break, so steps that share a name all receive the saved state.
        for (strakcje* step = m_pActiveScript->pAkcje; step; step = step->next)
            if (step->bOnce && StrCmpI(step->szName, name) == 0) step->bDone = done ? 1 : 0;
    }
    return true;
}
