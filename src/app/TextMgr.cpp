/*
 * Reads key definitions into a linked list and replaces keys by their texts. New entries go to the
 * head and lookups walk from there, so the latest definition of a key wins. The list owns both
 * strings of an entry; Init and the destructor drop them through Free, and a pointer got from a
 * lookup is dead after that.
 */
#include "app/TextMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"

ETextMgr TextMgr;

namespace {

// The allocation name must be the same one DeleteString gets later, or the Debug bookkeeping does
// not balance.
char* NewString(const char* text, const char* allocationName) {
    size_t size = strlen(text) + 1;
    char* copy = new char[size];
    Debug.AddAllocation(allocationName);
    memcpy(copy, text, size);
    return copy;
}

void DeleteString(char* text, const char* allocationName) {
    if (!text) return;
    Debug.RemoveAllocation(allocationName);
    delete[] text;
}

// The typographic apostrophe (0x92) becomes ASCII, and a blank directly before a
// punctuation mark goes.
void CleanText(char* dst, const char* src) {
    for (; *src; ++src) {
        // "Stop !" becomes "Stop!". The test of src[1] matters because strchr also finds the
        // terminator, which would swallow a blank at the end of the text.
        if (*src == ' ' && src[1] && strchr("?!.,;:", src[1])) continue;
        *dst++ = *src == '\x92' ? '\'' : *src;
    }
    *dst = '\0';
}

// Appends as much of the text as fits below capacity; returns the new length.
size_t AppendBounded(char* out, size_t length, size_t capacity, const char* text) {
    while (*text && length + 1 < capacity) out[length++] = *text++;
    return length;
}

} // namespace

ETextMgr::~ETextMgr() {
    Free();
}

bool ETextMgr::Init(const char* fileName) {
    Free();
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) return false;
    char line[MAX_TEXT_KEY_LINE + 1];
    while (ReadLineRaw(file, line, MAX_TEXT_KEY_LINE))
        if (line[0] == '>') AddDefinition(line);
    fclose(file);
    return true;
}

void ETextMgr::AddDefinition(const char* line) {
    char key[MAX_TEXT_KEY + 1];
    CopyStr(key, std::min(strcspn(line, " \t"), MAX_TEXT_KEY) + 1, line);

    const char* param = GetParam(line);
    if (*param == '=') ++param;
    char text[MAX_PARAM_LINE];
    CleanText(text, param);

    // A duplicate is logged but still added, and then hides the older entry. The loop does not
    // stop at the first match, so a third definition logs two messages.
    for (const strtext* entry = m_pHead; entry; entry = entry->pNext) {
        if (StrCmpI(entry->klucz, key) != 0) continue;
        char message[MAX_TEXT_KEY + 32];
        snprintf(message, sizeof message, "Duplicate label %s", key);
        LogToFile(message, "!labels.txt");
    }

    strtext* entry = AddEntry();
    entry->klucz = NewString(key, "text->klucz");
    entry->zawartosc = NewString(text, "text->zawartosc");
}

void ETextMgr::Free() {
    while (strtext* entry = m_pHead) {
        m_pHead = entry->pNext;
        DeleteString(entry->klucz, "text->klucz");
        DeleteString(entry->zawartosc, "text->zawartosc");
        Debug.RemoveAllocation("strtext");
        delete entry;
    }
}

// The caller must set both strings before the next lookup, since FindEntry compares klucz without
// a null test.
strtext* ETextMgr::AddEntry() {
    auto* entry = new strtext{};
    Debug.AddAllocation("strtext");
    entry->pNext = m_pHead;
    if (m_pHead) m_pHead->pPrev = entry;
    m_pHead = entry;
    return entry;
}

const char* ETextMgr::GetText(const char* key) const {
    if (!key) return "";
    for (const strtext* entry = m_pHead; entry; entry = entry->pNext)
        if (StrCmpI(entry->klucz, key) == 0) return entry->zawartosc;
    return "";
}

strtext* ETextMgr::FindEntry(const char* key) const {
    if (!key) return nullptr;
    for (strtext* entry = m_pHead; entry; entry = entry->pNext)
        if (strcmp(entry->klucz, key) == 0) return entry;
    return nullptr;
}

void ETextMgr::ExpandKeys(char* text, size_t size) const {
    if (!text || size == 0 || !strchr(text, '>')) return;
    char out[EXPAND_BUFFER];
    size_t capacity = std::min(size, sizeof out);
    size_t length = 0;
    const char* in = text;
    while (*in && length + 1 < capacity) {
        // A '>' starts a possible key wherever it stands, also in the middle of a word.
        if (*in != '>') {
            out[length++] = *in++;
            continue;
        }
        size_t wordLength = strcspn(in, " \t");
        char key[MAX_EXPANDED_KEY + 1];
        CopyStr(key, std::min(wordLength, MAX_EXPANDED_KEY) + 1, in);
        const strtext* entry = FindEntry(key);
        if (!entry) {
            // For an unknown key just the '>' is copied and the scan goes on behind it, so in
            // ">a>Key" the second '>' gets its own lookup.
            out[length++] = *in++;
            continue;
        }
        // The inserted text is not scanned again, so keys inside it stay as they are.
        length = AppendBounded(out, length, capacity, entry->zawartosc);
        in += wordLength;
        if (!*in) break;
        if (length + 1 < capacity) out[length++] = *in;
        ++in;
    }
    out[length] = '\0';
    memcpy(text, out, length + 1);
}
