// One line of a world file split for the key tables: its words (0 is the keyword) and
// its rest, each a terminated text, and the numbers read from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/wintypes.h"

class WorldLine {
public:
    // Words past this many are never read by a key.
    static constexpr int MAX_WORDS = 16;
    // Keywords longer than this match no key.
    static constexpr int MAX_KEY_CHARS = 95;

    explicit WorldLine(const char* line);
    WorldLine(const WorldLine&) = delete;
    WorldLine& operator=(const WorldLine&) = delete;

    // Word n; empty past the last word.
    const char* Word(int n) const { return n >= 0 && n < m_iWords ? m_pWord[n] : ""; }
    // Everything after the keyword and the blanks that follow it, trailing blanks cut.
    const char* Rest() const { return m_szRest; }
    // The keyword with A-Z folded to lower case, for the key tables.
    std::string_view FoldedKey() const { return m_FoldedKey; }

    DWORD Int(int n) const;
    float Float(int n) const;
    bool On(int n) const { return Int(n) != 0; }
    DWORD RestInt() const;
    float RestFloat() const;

private:
    char m_szWords[3101];
    char m_szRest[3101];
    // Word n as a view: its end is known, so numbers are read without measuring it.
    std::string_view WordView(int n) const {
        return n >= 0 && n < m_iWords ? std::string_view(m_pWord[n], m_WordLength[n]) : std::string_view();
    }

    const char* m_pWord[MAX_WORDS];
    size_t m_WordLength[MAX_WORDS];
    int m_iWords = 0;
    size_t m_RestLength = 0;
    char m_szKey[MAX_KEY_CHARS + 1];
    std::string_view m_FoldedKey;
};

// The leading decimal integer of the text (optional sign), read as 64 bits and kept
// as its low 32 bits, so that values printed unsigned read back the same; 0 when the
// text holds none.
DWORD TextToInt(std::string_view text);
// The leading decimal real of the text, independent of the locale; 0 when none.
float TextToFloat(std::string_view text);

// A table of keywords, matched with A-Z folded: open addressing on a hash of the
// folded text, built once, so a lookup costs one hash and usually one compare.
class KeywordIndex {
public:
    // A keyword already in the table keeps its first id.
    void Add(const char* keyword, int id);
    // -1 when no keyword matches.
    int Find(std::string_view foldedKey) const;

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t length = 0;
        std::uint32_t offset = 0; // of the folded keyword in m_Text
        int id = -1;              // -1: empty
    };
    static std::uint32_t Hash(std::string_view text);
    void Place(const Slot& entry);

    std::string m_Text; // the folded keywords, one after another
    std::vector<Slot> m_Entries;
    std::vector<Slot> m_Slots; // a power of two, at most half used
};
