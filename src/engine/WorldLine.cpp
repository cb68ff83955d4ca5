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

const char* SkipSign(const char* text, const char* end, bool* negative) {
    *negative = text < end && *text == '-';
    return text < end && (*text == '+' || *text == '-') ? text + 1 : text;
}

} // namespace

WorldLine::WorldLine(const char* line) {
    m_szRest[0] = '\0';
    m_szKey[0] = '\0';
    if (!line) line = "";

    // Words: the line copied with every run of blanks ended by a terminator; each word
    // found with one memchr and measured as it is found.
    const size_t length = strnlen(line, sizeof(m_szWords) - 1);
    std::memcpy(m_szWords, line, length);
    m_szWords[length] = '\0';
    char* p = m_szWords;
    char* const end = m_szWords + length;
    size_t lastWordEnd = 0;
    while (p < end) {
        while (p < end && *p == ' ') *p++ = '\0';
        if (p == end) break;
        char* const word = p;
        char* const blank = static_cast<char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
        p = blank ? blank : end;
        if (m_iWords < MAX_WORDS) {
            m_pWord[m_iWords] = word;
            m_WordLength[m_iWords++] = static_cast<size_t>(p - word);
        }
        lastWordEnd = static_cast<size_t>(p - m_szWords);
    }
    if (m_iWords == 0) return;

    // Rest: after the keyword and its blanks, up to the end of the last word.
    const size_t keyLength = m_WordLength[0];
    size_t restStart = static_cast<size_t>(m_pWord[0] - m_szWords) + keyLength;
    while (restStart < length && line[restStart] == ' ') ++restStart;
    m_RestLength = lastWordEnd > restStart ? lastWordEnd - restStart : 0;
    std::memcpy(m_szRest, line + restStart, m_RestLength);
    m_szRest[m_RestLength] = '\0';

    if (keyLength > MAX_KEY_CHARS) return; // matches no key
    std::transform(m_pWord[0], m_pWord[0] + keyLength, m_szKey, FoldAZ);
    m_FoldedKey = std::string_view(m_szKey, keyLength);
}

DWORD WorldLine::Int(int n) const {
    return TextToInt(WordView(n));
}

float WorldLine::Float(int n) const {
    return TextToFloat(WordView(n));
}

DWORD WorldLine::RestInt() const {
    return TextToInt(std::string_view(m_szRest, m_RestLength));
}

float WorldLine::RestFloat() const {
    return TextToFloat(std::string_view(m_szRest, m_RestLength));
}

DWORD TextToInt(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* p = text.data();
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    const char* digits = SkipSign(p, end, &negative);
    if (digits < end && (*digits == '-' || *digits == '+')) return 0;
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
    if (length == 0) return 0;
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, text.data(), std::min<size_t>(length, 8));
    if (length > 8) std::memcpy(&tail, text.data() + length - 8, 8);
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
