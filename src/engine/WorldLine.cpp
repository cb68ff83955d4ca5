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

const char* SkipSign(const char* text, bool* negative) {
    *negative = *text == '-';
    return *text == '+' || *text == '-' ? text + 1 : text;
}

} // namespace

WorldLine::WorldLine(const char* line) {
    m_szRest[0] = '\0';
    m_szKey[0] = '\0';
    if (!line) line = "";
    const size_t length = strnlen(line, sizeof(m_szWords) - 1);

    // Words: the line copied with every run of blanks ended by a terminator.
    std::memcpy(m_szWords, line, length);
    m_szWords[length] = '\0';
    char* p = m_szWords;
    while (*p) {
        while (*p == ' ') *p++ = '\0';
        if (!*p) break;
        if (m_iWords < MAX_WORDS) m_pWord[m_iWords++] = p;
        while (*p && *p != ' ') ++p;
    }
    if (m_iWords == 0) return;

    // Rest: after the keyword and its blanks, up to the last non-blank.
    size_t restStart = static_cast<size_t>(m_pWord[0] - m_szWords) + std::strlen(m_pWord[0]);
    while (restStart < length && line[restStart] == ' ') ++restStart;
    const char* rest = line + restStart;
    size_t restLength = length - restStart;
    while (restLength > 0 && rest[restLength - 1] == ' ') --restLength;
    std::memcpy(m_szRest, rest, restLength);
    m_szRest[restLength] = '\0';

    const size_t keyLength = std::strlen(m_pWord[0]);
    if (keyLength > MAX_KEY_CHARS) return; // matches no key
    std::transform(m_pWord[0], m_pWord[0] + keyLength, m_szKey, FoldAZ);
    m_FoldedKey = std::string_view(m_szKey, keyLength);
}

DWORD WorldLine::Int(int n) const {
    return TextToInt(Word(n));
}

float WorldLine::Float(int n) const {
    return TextToFloat(Word(n));
}

DWORD WorldLine::RestInt() const {
    return TextToInt(m_szRest);
}

float WorldLine::RestFloat() const {
    return TextToFloat(m_szRest);
}

DWORD TextToInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    bool negative = false;
    const char* digits = SkipSign(text, &negative);
    if (*digits == '-' || *digits == '+') return 0;
    unsigned long long magnitude = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(digits, end, magnitude);
    if (result.ec == std::errc::result_out_of_range) magnitude = ULLONG_MAX;
    // Beyond 64 bits the value saturates, as the C library's conversion does.
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    magnitude = std::min(magnitude, limit);
    const unsigned long long value = negative ? 0 - magnitude : magnitude;
    return static_cast<DWORD>(value & 0xFFFFFFFFULL);
}

float TextToFloat(const char* text) {
    if (!text) return 0.0f;
    while (*text == ' ') ++text;
    bool negative = false;
    const char* digits = SkipSign(text, &negative);
    if (*digits == '-' || *digits == '+') return 0.0f;
    const char* end = text + std::strlen(text);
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

void KeywordIndex::Add(const char* keyword, int id) {
    std::string& folded = m_Keys.emplace_back(keyword);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAZ);
    m_Ids.emplace(folded, id);
}

int KeywordIndex::Find(std::string_view foldedKey) const {
    const auto it = m_Ids.find(foldedKey);
    return it == m_Ids.end() ? -1 : it->second;
}
