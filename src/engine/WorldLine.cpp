#include "engine/WorldLine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

char FoldAZ(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A-Z folded to lower case in eight characters at once; every other byte kept.
std::uint64_t FoldAZ8(std::uint64_t chars) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    const std::uint64_t low7 = chars & (0x7F * ONES);
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * ONES; // high bit: low7 >= 'A'
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ONES; // high bit: low7 > 'Z'
    const std::uint64_t upper = atLeastA & ~aboveZ & ~chars & (0x80 * ONES);
    return chars | (upper >> 2); // 0x80 >> 2 is the case bit
}

// Folds length characters of text into out, which has room for length rounded up to
// eight. The last eight characters are folded as one piece, overlapping the piece
// before: folding twice changes nothing.
void FoldKeyword(const char* text, size_t length, char* out) {
    if (length < 8) {
        std::transform(text, text + length, out, FoldAZ);
        return;
    }
    const auto foldEight = [&](size_t at) {
        std::uint64_t chars;
        std::memcpy(&chars, text + at, 8);
        chars = FoldAZ8(chars);
        std::memcpy(out + at, &chars, 8);
    };
    for (size_t at = 0; at + 8 < length; at += 8) foldEight(at);
    foldEight(length - 8);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* SkipDigits(const char* p, const char* end) {
    while (p < end && IsDigit(*p)) ++p;
    return p;
}

// A plain decimal of few digits ("80.000000", "0.25"), read without the general
// reader: with trailing zeros dropped its digits make an integer of at most 2^24 and
// its scale is at most 10^10, both exact floats, so one division rounds the value
// once, as the general reader does. False for anything else (exponents, more digits).
bool ReadShortDecimal(const char* p, const char* end, float* value) {
    constexpr std::uint32_t MAX_MANTISSA = 1u << 24;
    constexpr std::ptrdiff_t MAX_SCALE = 10;
    static constexpr float POWERS_OF_TEN[MAX_SCALE + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    std::uint32_t mantissa = 0;
    const auto addDigit = [&mantissa](char digit) {
        mantissa = mantissa * 10 + static_cast<std::uint32_t>(digit - '0');
        return mantissa <= MAX_MANTISSA;
    };
    const char* q = p;
    for (; q < end && IsDigit(*q); ++q)
        if (!addDigit(*q)) return false;
    bool anyDigit = q != p;
    std::ptrdiff_t scale = 0;
    if (q < end && *q == '.') {
        const char* const fraction = ++q;
        const char* significantEnd = fraction; // trailing zeros add nothing
        for (; q < end && IsDigit(*q); ++q)
            if (*q != '0') significantEnd = q + 1;
        anyDigit = anyDigit || q != fraction;
        scale = significantEnd - fraction;
        if (scale > MAX_SCALE) return false;
        for (const char* digit = fraction; digit < significantEnd; ++digit)
            if (!addDigit(*digit)) return false;
    }
    if (!anyDigit || (q < end && (*q == 'e' || *q == 'E'))) return false;
    *value = static_cast<float>(mantissa) / POWERS_OF_TEN[scale];
    return true;
}

const char* SkipSign(const char* text, const char* end, bool* negative) {
    *negative = text < end && *text == '-';
    return text < end && (*text == '+' || *text == '-') ? text + 1 : text;
}

} // namespace

WorldLine::WorldLine(const char* line, Text text) {
    if (!line) line = "";
    size_t end = strnlen(line, MAX_LINE_CHARS);
    if (text == Text::Borrowed) {
        m_pLine = line;
    } else {
        std::memcpy(m_szLine, line, end);
        m_szLine[end] = '\0';
    }
    const char* const chars = m_pLine;
    while (end > 0 && chars[end - 1] == ' ') --end;
    size_t keyStart = 0;
    while (keyStart < end && chars[keyStart] == ' ') ++keyStart;
    m_End = end;
    if (keyStart == end) {
        m_RestStart = end;
        m_bAllFound = true;
        return;
    }
    m_WordStart[m_iFound++] = static_cast<std::uint16_t>(keyStart);

    const void* blank = std::memchr(chars + keyStart, ' ', end - keyStart);
    const size_t keyEnd = blank ? static_cast<size_t>(static_cast<const char*>(blank) - chars) : end;
    m_Keyword = std::string_view(chars + keyStart, keyEnd - keyStart);

    // Rest: after the keyword and its blanks, up to the end of the last word; it starts
    // at word 1.
    size_t restStart = keyEnd;
    while (restStart < end && chars[restStart] == ' ') ++restStart;
    m_RestStart = restStart;
    if (restStart < end)
        m_WordStart[m_iFound++] = static_cast<std::uint16_t>(restStart);
    else
        m_bAllFound = true;
}

std::string_view WorldLine::FoldedKey() const {
    static_assert(sizeof(m_szKey) % 8 == 0, "the keyword is folded eight characters at a time");
    if (m_Keyword.size() > MAX_KEY_CHARS) return std::string_view(); // matches no key
    if (!m_bFolded) {
        FoldKeyword(m_Keyword.data(), m_Keyword.size(), m_szKey);
        m_bFolded = true;
    }
    return std::string_view(m_szKey, m_Keyword.size());
}

// The start of the word after the last one found, if there is one.
bool WorldLine::FindNextWord() const {
    if (m_bAllFound || m_iFound >= MAX_WORDS) return false;
    const char* p = m_pLine + m_WordStart[m_iFound - 1];
    const char* const end = m_pLine + m_End;
    const void* blank = std::memchr(p, ' ', static_cast<size_t>(end - p));
    if (!blank) {
        m_bAllFound = true;
        return false;
    }
    p = static_cast<const char*>(blank);
    while (*p == ' ') ++p; // a word follows: the line ends at the end of one
    m_WordStart[m_iFound++] = static_cast<std::uint16_t>(p - m_pLine);
    return true;
}

std::string_view WorldLine::FromLaterWord(int n) const {
    if (n < 0 || n >= MAX_WORDS) return std::string_view();
    while (n >= m_iFound)
        if (!FindNextWord()) return std::string_view();
    return FromWord(n);
}

std::string_view WorldLine::WordView(int n) const {
    const std::string_view from = FromWord(n);
    if (from.empty()) return from;
    const void* blank = std::memchr(from.data(), ' ', from.size());
    return from.substr(0, blank ? static_cast<size_t>(static_cast<const char*>(blank) - from.data()) : from.size());
}

const char* WorldLine::Word(int n) const {
    const std::string_view word = WordView(n);
    if (word.empty()) return "";
    char* const copy = m_szWords + m_WordStart[n];
    if (!(m_CopiedWords & (1u << n))) {
        // A blank or the line's end follows every word: the terminator overwrites no
        // other word's copy.
        std::memcpy(copy, word.data(), word.size());
        copy[word.size()] = '\0';
        m_CopiedWords |= 1u << n;
    }
    return copy;
}

const char* WorldLine::Rest() const {
    if (!m_bRestCopied) {
        const std::string_view rest = RestView();
        std::memcpy(m_szRest, rest.data(), rest.size());
        m_szRest[rest.size()] = '\0';
        m_bRestCopied = true;
    }
    return m_szRest;
}

// A number ends at the blank after it: read from where its word starts.
DWORD WorldLine::Int(int n) const {
    return TextToInt(FromWord(n));
}

float WorldLine::Float(int n) const {
    return TextToFloat(FromWord(n));
}

DWORD WorldLine::RestInt() const {
    return TextToInt(RestView());
}

float WorldLine::RestFloat() const {
    return TextToFloat(RestView());
}

DWORD TextToInt(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* p = text.data();
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    const char* digits = SkipSign(p, end, &negative);
    if (digits < end && (*digits == '-' || *digits == '+')) return 0;
    // Up to 18 digits the value stays below 2^63: read at once.
    constexpr std::ptrdiff_t EXACT_DIGITS = 18;
    const char* const digitsEnd = SkipDigits(digits, end);
    if (digitsEnd - digits <= EXACT_DIGITS) {
        unsigned long long magnitude = 0;
        for (const char* digit = digits; digit < digitsEnd; ++digit)
            magnitude = magnitude * 10 + static_cast<unsigned>(*digit - '0');
        return static_cast<DWORD>((negative ? 0 - magnitude : magnitude) & 0xFFFFFFFFULL);
    }
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(digits, end, magnitude);
    if (result.ec == std::errc::result_out_of_range) magnitude = ULLONG_MAX;
    // Beyond 64 bits the value saturates, as the C library's conversion does.
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    magnitude = std::min(magnitude, limit);
    const unsigned long long value = negative ? 0 - magnitude : magnitude;
    return static_cast<DWORD>(value & 0xFFFFFFFFULL);
}

float TextToFloat(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* p = text.data();
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    const char* digits = SkipSign(p, end, &negative);
    if (digits < end && (*digits == '-' || *digits == '+')) return 0.0f;
    float value = 0.0f;
    if (ReadShortDecimal(digits, end, &value)) return negative ? -value : value;
    const auto result = std::from_chars(digits, end, value);
    if (result.ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        std::from_chars(digits, end, wide);
        value = wide > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (result.ec != std::errc()) {
        value = 0.0f;
    }
    return negative ? -value : value;
}

// Mixes the length with the first and the last eight characters: keys that share a
// prefix differ at their end, and the cost does not grow with the key.
std::uint32_t KeywordIndex::Hash(std::string_view text) {
    const size_t length = text.size();
    std::uint64_t head = 0, tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text.data(), 8);
        std::memcpy(&tail, text.data() + length - 8, 8);
    } else {
        for (size_t i = 0; i < length; ++i) head |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    std::uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void KeywordIndex::Add(const char* keyword, int id) {
    std::string folded(keyword);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAZ);
    if (Find(folded) >= 0) return;
    const Slot entry{Hash(folded), static_cast<std::uint32_t>(folded.size()),
                     static_cast<std::uint32_t>(m_Text.size()), id};
    m_Text += folded;
    m_Entries.push_back(entry);
    if (m_Entries.size() * 2 <= m_Slots.size()) {
        Place(entry);
        return;
    }
    m_Slots.assign(std::max<size_t>(64, m_Slots.size() * 2), Slot{});
    for (const Slot& placed : m_Entries) Place(placed);
}

void KeywordIndex::Place(const Slot& entry) {
    const size_t mask = m_Slots.size() - 1;
    size_t i = entry.hash & mask;
    while (m_Slots[i].id >= 0) i = (i + 1) & mask;
    m_Slots[i] = entry;
}

int KeywordIndex::Find(std::string_view foldedKey) const {
    if (m_Slots.empty()) return -1;
    const std::uint32_t hash = Hash(foldedKey);
    const size_t mask = m_Slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_Slots[i];
        if (slot.id < 0) return -1;
        if (slot.hash == hash && slot.length == foldedKey.size() &&
            std::memcmp(m_Text.data() + slot.offset, foldedKey.data(), slot.length) == 0)
            return slot.id;
    }
}
