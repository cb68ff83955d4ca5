/*
 * Breaks texts into fixed line buffers for subtitles, head labels and hints, and formats the
 * countdown and key names. The three splitters first empty every line, so unused ones read as
 * empty strings. Subtitles and hints are cut by position at a blank, while labels are rebuilt word
 * by word.
 */
#include "game/HudText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Helpers.h"

namespace {

// The last blank at or before `limit` in text (limit below the text's length), or -1.
int LastBlankAtOrBefore(const char* text, int limit) {
    for (int i = limit; i >= 0; --i)
        if (text[i] == ' ') return i;
    return -1;
}

// Copies n characters of text into a line of `size` bytes, cut to fit.
void CopyPart(char* line, std::size_t size, const char* text, std::size_t n) {
    if (n >= size) n = size - 1;
    std::memcpy(line, text, n);
    line[n] = '\0';
}

} // namespace

void CopyWithoutStars(char* out, std::size_t size, const char* text) {
    CopyStr(out, size, text);
    for (char* c = out; *c; ++c)
        if (*c == '*') *c = ' ';
}

int SplitSubtitle(const char* text, char (&lines)[kSubtitleLines][kSubtitleLineSize]) {
    for (auto& line : lines) line[0] = '\0';
    if (!text || !text[0]) return 0;
    const char* rest = text;
    int count = 0;
    // The last line is kept back for whatever remains. The length test also guarantees that index
    // 61 lies inside the text. With blanks at 55 and 63 in 100 characters, the first line takes 55
    // and the remaining 45 begin with the blank.
    while (count < kSubtitleLines - 1 && std::strlen(rest) > std::size_t(kSubtitleSplit)) {
        const int cut = LastBlankAtOrBefore(rest, kSubtitleSplit);
        if (cut < 0) break;
        CopyPart(lines[count++], kSubtitleLineSize, rest, std::size_t(cut));
        rest += cut;
    }
    CopyStr(lines[count++], kSubtitleLineSize, rest);
    return count;
}

int WrapLabel(const char* text, char (&lines)[kLabelLines][kLabelLineSize]) {
    for (auto& line : lines) line[0] = '\0';
    if (!text) return 0;
    int line = 0;
    int length = 0;
    auto closeLine = [&] {
        lines[line][length] = '\0';
        ++line;
        length = 0;
    };
    const char* c = text;
    while (line < kLabelLines) {
        while (*c == ' ' || *c == '*') ++c;
        if (!*c) break;
        int word = 0;
        while (c[word] && c[word] != ' ' && c[word] != '*') ++word;
        // The 1 is the joining blank: after 30 characters a word of 7 fits exactly (38), while one
        // of 8 starts a new line.
        if (length > 0 && length + 1 + word > kLabelWidth) closeLine();
        // closeLine may just have finished the tenth line, and writing on would leave the array.
        if (line >= kLabelLines) break;
        if (length > 0) lines[line][length++] = ' ';
        for (int i = 0; i < word && line < kLabelLines; ++i) {
            lines[line][length++] = c[i];
            // Leaves room for the terminator: a word of 45 letters fills 39 here and puts 6 on the
            // next line.
            if (length == kLabelLineSize - 1) closeLine();
        }
        if (line < kLabelLines) lines[line][length] = '\0';
        c += word;
    }
    int count = 0;
    for (auto& l : lines)
        if (l[0]) ++count;
    return count;
}

int WrapHint(const char* text, char (&lines)[kHintLinesPerHint][kHintLineSize]) {
    for (auto& line : lines) line[0] = '\0';
    if (!text || !text[0]) return 0;
    const int length = int(std::strlen(text));
    if (length <= kHintPiece) {
        CopyStr(lines[0], kHintLineSize, text);
        return 1;
    }
    int cut = LastBlankAtOrBefore(text, kHintPiece);
    if (cut < 0) cut = kHintPiece;
    CopyPart(lines[0], kHintLineSize, text, std::size_t(cut));
    const char* rest = text + cut;
    if (int(std::strlen(rest)) <= kHintPiece) {
        // The added blank, at most 62 characters and the terminator fill the 64 bytes exactly.
        std::snprintf(lines[1], kHintLineSize, " %s", rest);
        return 2;
    }
    int cut2 = LastBlankAtOrBefore(rest, kHintPiece);
    if (cut2 < 0) cut2 = kHintPiece;
    lines[1][0] = ' ';
    CopyPart(lines[1] + 1, kHintLineSize - 1, rest, std::size_t(cut2));
    const char* last = rest + cut2;
    lines[2][0] = ' ';
    // Text beyond 62 characters of the third piece is dropped.
    CopyPart(lines[2] + 1, kHintLineSize - 1, last, std::min<std::size_t>(std::strlen(last), kHintPiece));
    return 3;
}

// Minutes do not roll over into hours: 75 gives "01:15", 3600 gives "60:00", and a negative time
// gives "00:00".
void FormatCountdown(int seconds, char* out, std::size_t size) {
    if (seconds < 0) seconds = 0;
    const int minutes = seconds / 60, rest = seconds % 60;
    std::snprintf(out, size, "%s%i:%s%i", minutes < 10 ? "0" : "", minutes, rest < 10 ? "0" : "", rest);
}

const char* BoundKeyName(int command) {
    if (command < 0 || command >= NUM_COMMANDS) return "";
    for (int slot = 0; slot < 2; ++slot) {
        // A key code outside 1 to NUM_KEYS - 1 counts as unbound, so the second slot is tried
        // next.
        const int key = CmdMgr.m_Bindings[command][slot];
        if (key > 0 && key < NUM_KEYS) return CmdMgr.m_KeyNames[key];
    }
    return "";
}
