// One line of a world file as the key tables read it: its keyword at once, and its
// words, rest and numbers when a key asks for them.
#pragma once

#include <cstdint>
#include <cstring>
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
    // Characters past this many are not part of the line.
    static constexpr size_t MAX_LINE_CHARS = 3100;

    // Copied: the line is copied and may change or end after the call. Borrowed: the
    // line is read where it is, so it must stay as it is while this object lives.
    enum class Text { Copied, Borrowed };

    explicit WorldLine(const char* line, Text text = Text::Copied);
    WorldLine(const WorldLine&) = delete;
    WorldLine& operator=(const WorldLine&) = delete;

    // Word n as a terminated text; empty past the last word.
    const char* Word(int n) const;
    // Everything after the keyword and the blanks that follow it, trailing blanks cut.
    const char* Rest() const;
    // The same texts without their terminated copies.
    std::string_view WordView(int n) const;
    std::string_view RestView() const { return std::string_view(m_pLine + m_RestStart, m_End - m_RestStart); }
    // The keyword as the line spells it.
    std::string_view Keyword() const { return m_Keyword; }
    // The keyword with A-Z folded to lower case, for the key tables; empty when it is
    // longer than any key.
    std::string_view FoldedKey() const;

    DWORD Int(int n) const;
    float Float(int n) const;
    bool On(int n) const { return Int(n) != 0; }
    DWORD RestInt() const;
    float RestFloat() const;

private:
    // Most keys read a number or two: a number is read from where its word starts (it
    // ends at the blank after it), words are found only as far as a key reads, and a
    // word or the rest is copied out as a terminated text only when a key asks for it.
    std::string_view FromWord(int n) const {
        if (n >= 0 && n < m_iFound) return std::string_view(m_pLine + m_WordStart[n], m_End - m_WordStart[n]);
        return FromLaterWord(n);
    }
    std::string_view FromLaterWord(int n) const;
    bool FindNextWord() const;

    const char* m_pLine = m_szLine;    // the line: the copy, or the caller's text
    char m_szLine[MAX_LINE_CHARS + 1]; // the copied line, cut at MAX_LINE_CHARS
    size_t m_RestStart = 0;
    size_t m_End = 0; // after the last word
    std::string_view m_Keyword;
    mutable bool m_bFolded = false;
    mutable char m_szKey[MAX_KEY_CHARS + 1];

    mutable int m_iFound = 0; // words whose start is known
    mutable bool m_bAllFound = false;
    mutable std::uint16_t m_WordStart[MAX_WORDS];
    mutable std::uint32_t m_CopiedWords = 0; // bit n: word n is terminated in m_szWords
    // Word n copied to its own offset, so that every word's text stays valid at once.
    mutable char m_szWords[MAX_LINE_CHARS + 1];
    mutable bool m_bRestCopied = false;
    mutable char m_szRest[MAX_LINE_CHARS + 1];
};

// Whether two texts are equal, compared eight characters at a time from their starts
// and the last few one by one: keywords and lines are short, and a library call would
// cost more than the compare. (A text just written by the line reader is read at its
// eight-byte steps, where the processor hands freshly stored bytes on at once.)
inline bool SameText(std::string_view a, std::string_view b) {
    const size_t length = a.size();
    if (length != b.size()) return false;
    size_t at = 0;
    std::uint64_t difference = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        difference |= x ^ y;
    }
    for (; at < length; ++at) difference |= static_cast<unsigned char>(a[at] ^ b[at]);
    return difference == 0;
}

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
