// The world file: a text file that lists a world's objects one after another, each
// followed by the keys that configure it, and the world-wide settings (fog, ambient
// and sky light, sky mesh, lens flare, far plane, bloom). LoadWorld reads it while the
// engine starts a world; SaveWorld writes the loaded world back in the same format.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/ObjectRecord.h"

class EWorldMgr {
public:
    // A line holds at most this many characters; the word buffer one line and more.
    static constexpr int LINE_CHARS = 3000;
    static constexpr size_t WORD_BUFFER_SIZE = 3101;

    virtual ~EWorldMgr() = default;

    // False only when the file cannot be opened (with an "ERROR in" console line).
    bool LoadWorld(const char* fileName);
    // False when the file cannot be written.
    bool SaveWorld(const char* fileName);

    // The line's first word (leading blanks skipped) equals the keyword, A-Z folded.
    bool IsKeyword(const char* line, const char* keyword);
    // The line trimmed, without its first word and the blanks after it. The result
    // points into the word buffer: valid until the next GetParam or GetWord.
    const char* GetParam(const char* line);
    // Word n of the line (0 is the keyword); empty past the last word. Same buffer.
    const char* GetWord(const char* line, int n);

    // Sub-parsers: each reads its own keys of one line into the object and ignores
    // every other line; nothing for a null line or object.
    void ParseActionKeywords(const char* line, HOBJECT h);
    void ParseDeathParams(const char* line, HOBJECT h);
    void ParseObjectLightControl(const char* line, HOBJECT h);
    void ParseBezierMoving(const char* line, HOBJECT h);
    void ParseSetFx(const char* line, HOBJECT h);

private:
    char m_szWord[WORD_BUFFER_SIZE] = {};
};

extern EWorldMgr WorldMgr;

// Copies source into destination when it is shorter than capacity (destination holds
// capacity bytes). Otherwise prints and logs "ERROR: safe_string_copy() Source String
// Too Long!" and the context line, leaves destination empty and returns false.
bool safe_string_copy(const char* context, size_t capacity, char* destination, const char* source);
// The same for a text that need not be terminated.
bool safe_string_copy(const char* context, size_t capacity, char* destination, std::string_view source);

// Store i, as an unsigned number clamped to 3, as the object's ambient light or fog
// index; null-safe.
void SetObjectAmbientLightIdx(HOBJECT h, int i);
void SetObjectFogIdx(HOBJECT h, int i);
