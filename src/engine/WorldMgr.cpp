// The world loader: reads a world file line by line, opens an object at every object
// line and hands the lines that follow to the key tables (WorldMgrObjectKeys.cpp,
// WorldMgrWorldKeys.cpp, BlockKeys.cpp); after the last line it turns the blocker
// meshes into visibility blockers and reads the world's bezier paths.
#include "engine/WorldMgr.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/Console.h"
#include "app/Helpers.h"
#include "engine/BezierMgr.h"
#include "engine/BlockKeys.h"
#include "engine/Engine.h"
#include "engine/VisBlockers.h"
#include "engine/WorldLine.h"
#include "engine/WorldMgrKeys.h"
#include "mesh/Mesh.h"
#include "platform/win/paths.h"

EWorldMgr WorldMgr;

namespace {

constexpr const char* VISIBILITY_BLOCKER_FILE = "visibility_blocker.x";
constexpr DWORD MAX_INDEX = 3;

// Every key the loader tests: world keys and object lines, object keys, and the keys
// of the blocks, which act only while an object is open.
class KeyTable {
public:
    enum class Family { Line, Action, Death, RigidBody };

    struct Entry {
        Family family;
        const WorldKey* key;      // Line
        const BlockKey* blockKey; // the block families
        std::string_view keyword; // as the table spells it
    };

    KeyTable() {
        for (std::span<const WorldKey> table : {WorldKeys(), ObjectKeys()})
            for (const WorldKey& key : table) Add({Family::Line, &key, nullptr, key.keyword});
        AddBlockKeys(Family::Action, ActionBlockKeys());
        AddBlockKeys(Family::Death, DeathBlockKeys());
        AddBlockKeys(Family::RigidBody, RigidBodyKeys());
    }

    // -1 when no keyword matches.
    int Find(const WorldLine& line) const { return m_Index.Find(line.FoldedKey()); }
    const Entry& operator[](int id) const { return m_Entries[static_cast<size_t>(id)]; }
    size_t Size() const { return m_Entries.size(); }

private:
    void Add(const Entry& entry) {
        m_Index.Add(entry.keyword.data(), static_cast<int>(m_Entries.size()));
        m_Entries.push_back(entry);
    }

    void AddBlockKeys(Family family, std::span<const BlockKey> keys) {
        for (const BlockKey& key : keys) Add({family, nullptr, &key, key.keyword});
    }

    KeywordIndex m_Index;
    std::vector<Entry> m_Entries;
};

// The key table as the loads read it. A saved world lists every object's keys in the
// writer's order, so the key after a line's key is most often the one that followed it
// before: that entry is tried first, spelled as the table spells it, and any other
// spelling is folded and looked up.
class KeyLookup {
public:
    // The one lookup, at the start of a file: every load starts with no memo, and
    // allocates none of its tables again. (The successors learned before are only
    // tried first.)
    static KeyLookup& ForLoad() {
        static KeyLookup lookup;
        lookup.m_iLast = -1;
        for (BlockLineMemo& memo : lookup.m_Memos) memo.Forget();
        return lookup;
    }

    // The entry the line's keyword names, or null.
    const KeyTable::Entry* Find(const WorldLine& line) {
        int id = m_iLast >= 0 ? m_Next[static_cast<size_t>(m_iLast)] : -1;
        if (id < 0 || !SameText(m_Table[id].keyword, line.Keyword())) {
            id = m_Table.Find(line);
            if (id < 0) return nullptr;
            if (m_iLast >= 0) m_Next[static_cast<size_t>(m_iLast)] = id;
        }
        m_iLast = id;
        return &m_Table[id];
    }

    // The block entry the line's text names when it is the one that followed the last
    // line's entry and equal to its last line (the memo holds it), or null.
    const KeyTable::Entry* FindRemembered(std::string_view text) {
        const int id = m_iLast >= 0 ? m_Next[static_cast<size_t>(m_iLast)] : -1;
        if (id < 0 || !m_Memos[static_cast<size_t>(id)].Holds(text)) return nullptr;
        m_iLast = id;
        return &m_Table[id];
    }

    // The memo of the entry Find or FindRemembered returned last.
    BlockLineMemo& LastMemo() { return m_Memos[static_cast<size_t>(m_iLast)]; }

private:
    KeyLookup() : m_Table(Table()), m_Next(m_Table.Size(), -1), m_Memos(m_Table.Size()) {}

    static const KeyTable& Table() {
        static const KeyTable table;
        return table;
    }

    const KeyTable& m_Table;
    std::vector<int> m_Next;            // by entry: the entry of the line after it, last time
    int m_iLast = -1;                   // the entry of the last line that had one
    std::vector<BlockLineMemo> m_Memos; // by entry, for the block keys
};

void ApplyKey(const WorldKey& key, const WorldLine& line, WorldLoadState& state) {
    switch (key.scope) {
    case KeyScope::World:
    case KeyScope::ObjectLine:
        key.apply(line, state);
        break;
    case KeyScope::WorldCloses:
        state.open = false;
        key.apply(line, state);
        break;
    case KeyScope::AnyRecord:
        if (state.current) key.apply(line, state);
        break;
    case KeyScope::OpenObject:
        if (state.open && state.current && (key.types & (1u << state.desc.dwType))) key.apply(line, state);
        break;
    }
}

void ApplyBlockKey(const KeyTable::Entry& entry, const BlockValues& values, const WorldLoadState& state) {
    if (!state.open || !state.current) return;
    switch (entry.family) {
    case KeyTable::Family::Action:
        ApplyActionKey(values, state.current);
        break;
    case KeyTable::Family::Death:
        ApplyDeathKey(values, state.current);
        break;
    case KeyTable::Family::RigidBody:
        if (state.desc.dwType == OT_MESH) ApplyRigidBodyKey(values, state.current);
        break;
    case KeyTable::Family::Line:
        break;
    }
}

void ApplyLine(const char* text, WorldLoadState& state, KeyLookup& keys) {
    // A block line equal to the last line of its key writes what that line wrote.
    const std::string_view whole(text, std::strlen(text));
    if (const KeyTable::Entry* entry = keys.FindRemembered(whole)) {
        FinishPlacement(state);
        ApplyBlockKey(*entry, BlockValues(keys.LastMemo()), state);
        return;
    }
    const WorldLine line(text, WorldLine::Text::Borrowed);
    const KeyTable::Entry* entry = keys.Find(line);
    if (!entry) return;
    if (!entry->key || !entry->key->gathersPlace) FinishPlacement(state);
    if (entry->key)
        ApplyKey(*entry->key, line, state);
    else
        ApplyBlockKey(*entry, BlockValues(*entry->blockKey, line, keys.LastMemo(), whole), state);
}

// Base name of a path: the text after the last backslash.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void MakeVisibilityBlockers() {
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (!h->bUsed || h->dwType != OT_MESH || !h->Object) continue;
        const EMesh* mesh = static_cast<const EMesh*>(h->Object);
        if (StrCmpI(BaseName(mesh->szFileName), VISIBILITY_BLOCKER_FILE) != 0) continue;
        if (!VisBlockers.AddBlocker(h)) Console.Print("visibility blocker FAILED...");
        Engine.DeleteObject(h);
    }
}

// The path file beside the world: the last component's extension replaced by "bzr",
// or ".bzr" appended when it has none.
std::string BezierFileName(const char* worldFile) {
    std::string name(worldFile);
    const size_t component = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (component != std::string::npos && dot < component)) return name + ".bzr";
    return name.substr(0, dot + 1) + "bzr";
}

void StoreIndex(INT* field, int i) {
    *field = static_cast<INT>(std::min(static_cast<DWORD>(i), MAX_INDEX));
}

} // namespace

bool EWorldMgr::LoadWorld(const char* fileName) {
    if (!fileName) return false;
    Console.Trace((std::string("EWorldMgr::LoadWorld ") + fileName).c_str());
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) {
        const std::string message = std::string("ERROR in WorldMgr.cpp: cannot open world file ") + fileName;
        Console.Print(message.c_str());
        return false;
    }
    WorldLoadState state;
    KeyLookup& keys = KeyLookup::ForLoad();
    char line[LINE_CHARS + 1];
    while (true) {
        line[0] = '\0';
        if (!ReadLine(file, line, LINE_CHARS)) break;
        ApplyLine(line, state, keys);
    }
    std::fclose(file);
    FinishPlacement(state);

    MakeVisibilityBlockers();
    BezierMgr.Load(BezierFileName(fileName).c_str());
    return true;
}

bool EWorldMgr::SaveWorld(const char* fileName) {
    if (!fileName) return false;
    FILE* file = qvplat::FileOpen(fileName, "w");
    if (!file) {
        const std::string message = std::string("ERROR in WorldMgr.cpp: cannot write world file ") + fileName;
        Console.Print(message.c_str());
        return false;
    }
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (h->bUsed && h->bWorldObject && !(h->dwFlag3 & OBJECT_FLAG3_NOT_SAVED_TO_WORLD))
            WriteObject(file, h);
    }
    WriteWorldKeys(file);
    const bool written = std::ferror(file) == 0;
    std::fclose(file);
    BezierMgr.Save(BezierFileName(fileName).c_str());
    return written;
}

bool EWorldMgr::IsKeyword(const char* line, const char* keyword) {
    if (!line || !keyword) return false;
    while (*line == ' ') ++line;
    const size_t length = std::strcspn(line, " ");
    return std::strlen(keyword) == length && std::equal(line, line + length, keyword, CharEqualI);
}

const char* EWorldMgr::GetParam(const char* line) {
    const WorldLine split(line);
    CopyStr(m_szWord, sizeof(m_szWord), split.Rest());
    return m_szWord;
}

const char* EWorldMgr::GetWord(const char* line, int n) {
    m_szWord[0] = '\0';
    if (!line || n < 0) return m_szWord;
    const char* p = line;
    for (int i = 0;; ++i) {
        while (*p == ' ') ++p;
        if (!*p) return m_szWord;
        const size_t length = std::strcspn(p, " ");
        if (i == n) {
            const size_t kept = std::min(length, sizeof(m_szWord) - 1);
            std::memcpy(m_szWord, p, kept);
            m_szWord[kept] = '\0';
            return m_szWord;
        }
        p += length;
    }
}

void EWorldMgr::ParseActionKeywords(const char* line, HOBJECT h) {
    if (!line || !h) return;
    const WorldLine split(line);
    if (const BlockKey* key = FindActionBlockKey(split)) ApplyActionKey(BlockValues(*key, split), h);
}

void EWorldMgr::ParseDeathParams(const char* line, HOBJECT h) {
    if (!line || !h) return;
    const WorldLine split(line);
    if (const BlockKey* key = FindDeathBlockKey(split)) ApplyDeathKey(BlockValues(*key, split), h);
}

void EWorldMgr::ParseObjectLightControl(const char* line, HOBJECT h) {
    if (line && h) ApplyObjectLightControl(WorldLine(line), h);
}

void EWorldMgr::ParseBezierMoving(const char* line, HOBJECT h) {
    if (line && h) ApplyBezierMoving(WorldLine(line), h);
}

void EWorldMgr::ParseSetFx(const char* line, HOBJECT h) {
    if (line && h) ApplySetFx(WorldLine(line), h);
}

bool safe_string_copy(const char* context, size_t capacity, char* destination, const char* source) {
    if (!source) source = "";
    return safe_string_copy(context, capacity, destination, std::string_view(source, strnlen(source, capacity)));
}

bool safe_string_copy(const char* context, size_t capacity, char* destination, std::string_view source) {
    if (!destination || capacity == 0) return false;
    if (source.size() < capacity) {
        if (!source.empty()) std::memcpy(destination, source.data(), source.size());
        destination[source.size()] = '\0';
        return true;
    }
    destination[0] = '\0';
    const char* lines[] = {"ERROR: safe_string_copy() Source String Too Long!", context ? context : ""};
    for (const char* text : lines) {
        LogToFile(text);
        Console.Print(text);
    }
    return false;
}

void ReportIndexOutOfRange(DWORD index) {
    char text[96];
    std::snprintf(text, sizeof(text), "ERROR in WorldMgr.cpp: index %i out of range",
                  static_cast<int>(index));
    Console.Print(text);
}

void SetObjectAmbientLightIdx(HOBJECT h, int i) {
    if (h) StoreIndex(&h->iAmbientLightIdx, i);
}

void SetObjectFogIdx(HOBJECT h, int i) {
    if (h) StoreIndex(&h->iFogIdx, i);
}
