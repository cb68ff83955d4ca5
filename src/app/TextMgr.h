// The text-key table: words beginning with '>' (">GameName") name the texts the
// player sees, read from "scripts\text_keys.txt". Texts are kept as the file's bytes.
#pragma once

#include <cstddef>

#define TEXT_KEYS_FILE "scripts\\text_keys.txt"

// Longest key kept (the '>' included) and longest key looked up inside a data line.
constexpr size_t MAX_TEXT_KEY = 255;
constexpr size_t MAX_EXPANDED_KEY = 127;
// Longest definition line read, and the size of the key expansion's work buffer.
constexpr int MAX_TEXT_KEY_LINE = 512;
constexpr size_t EXPAND_BUFFER = 4096;

struct strtext {
    char* klucz;     // the key, '>' included
    char* zawartosc; // its text
    strtext* pPrev;
    strtext* pNext;
};

class ETextMgr {
public:
    constexpr ETextMgr() = default;
    ~ETextMgr();
    ETextMgr(const ETextMgr&) = delete;
    ETextMgr& operator=(const ETextMgr&) = delete;

    // Builds the table from the file, dropping what it held. A missing file leaves
    // it empty (false).
    bool Init(const char* fileName = TEXT_KEYS_FILE);
    void Free();

    // The text of the newest entry whose key equals this one without regard to case;
    // "" when there is none.
    const char* GetText(const char* key) const;
    // The newest entry whose key equals this one exactly.
    strtext* FindEntry(const char* key) const;
    // Replaces every word of the text that is a key (exact case) by its text, in place.
    // The result is cut to fit size bytes, and to the work buffer.
    void ExpandKeys(char* text, size_t size) const;
    // A new empty entry at the head of the list.
    strtext* AddEntry();

private:
    void AddDefinition(const char* line);

    strtext* m_pHead = nullptr;
};

extern ETextMgr TextMgr;
