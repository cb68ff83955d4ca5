/*
 * Reads, splits, compares and writes lines of 8-bit text, and adds small helpers for random
 * numbers, colours and screen positions. A data line comes in through ReadLineRaw or ReadLine,
 * IsKeyword tests its first word, and GetParam, GetWord and ParseVector take out the values.
 * GetParam and GetWord work in static buffers filled by CopyTrimmed, which accepts a line already
 * lying there, so their calls can be nested. Logging runs from LogToFile through OpenLogFile,
 * which keeps a small static table of resolved paths, to WriteLine.
 */
#include "app/Helpers.h"

#include "app/Settings.h"
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "app/TextMgr.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "platform/win/textio.h"

namespace {

const char TOO_LONG[] = "_string too long!";

// Windows-1250 case maps: A-Z, then the nine letters of the language beyond ASCII.
const char UPPER_PL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";
// Must match UPPER_PL position by position, because ToLowerPL uses the index found there to read
// the replacement here.
const char LOWER_PL[] = "abcdefghijklmnopqrstuvwxyz\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

char* SkipBlanks(char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Stops at the terminator as well, so stepping on from the last word stays at the end of the text;
// GetWord relies on this.
char* SkipWord(char* p) {
    while (*p && !IsBlank(*p)) ++p;
    return p;
}

// The cases lie 32 apart in ASCII ('A' is 65, 'a' is 97). Bytes beyond ASCII pass unchanged,
// unlike in ToLowerPL.
char FoldAZ(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Shared start of GetParam and GetWord: the line without leading and trailing blanks
// in the caller's static buffer. The line may already lie in that buffer.
char* CopyTrimmed(char* buffer, const char* line) {
    if (!line) line = "";
    // 511 characters still fit with their terminator. From 512 on the buffer gets the message, and
    // the null result tells the caller to return it whole instead of splitting it into words.
    if (strnlen(line, MAX_PARAM_LINE) >= MAX_PARAM_LINE) {
        memcpy(buffer, TOO_LONG, sizeof TOO_LONG);
        return nullptr;
    }
    const char* start = SkipBlanks(line);
    // The two regions overlap when a caller passes in an earlier result, as
    // GetParam(GetParam(copy)) does, so this must stay a memmove. The + 1 takes the terminator
    // along.
    memmove(buffer, start, strlen(start) + 1);
    size_t n = strlen(buffer);
    while (n > 0 && IsBlank(buffer[n - 1])) buffer[--n] = '\0';
    return buffer;
}

// Puts back what was read past a line that exactly filled the buffer, unless it is
// the line's own end (LF, CR LF, or a CR at the end of the file).
void FinishCutLine(FILE* file) {
    // Taken before reading ahead, so that the seek can put back two characters when a CR turns out
    // to be followed by ordinary text.
    long pos = ftell(file);
    int c = fgetc(file);
    if (c == '\r') c = fgetc(file);
    if (c == '\n' || c == EOF) return;
    if (pos >= 0)
        fseek(file, pos, SEEK_SET);
    else
        ungetc(c, file);
}

// "..\" once per level of the current directory, so the name lands in the start-up
// directory without switching the current directory.
std::string InStartupDir(const char* fileName) {
    std::string path;
    std::string current = qvplat::CurrentDir();
    if (!current.empty()) {
        // The first level has no backslash of its own, so it is added here and the loop adds one
        // per separator: "a\b" gives "..\..\". An empty current directory leaves the bare name.
        path = "..\\";
        for (char c : current)
            if (c == '\\') path += "..\\";
    }
    return path + fileName;
}

// Opens a log file for appending. The host paths of the last few log files are kept,
// so that a logged line builds no path; a kept path is used only while it names a plain
// file straight in the data root, otherwise the name is resolved again with every check.
FILE* OpenLogFile(const char* fileName) {
    struct KeptLogPath {
        std::string name, host;
    };
    // Used as a ring: the ninth different name takes the slot of the first.
    static KeptLogPath kept[8];
    static size_t nextKept = 0;
    auto found = std::find_if(std::begin(kept), std::end(kept),
                              [fileName](const KeptLogPath& k) { return k.name == fileName; });
    if (found != std::end(kept) && qvplat::NamesPlainFileInRoot(found->host))
        return qvplat::HostFileOpen(found->host, "a+t");
    std::string host;
    if (!qvplat::ResolvePath(InStartupDir(fileName).c_str(), host, qvplat::PathMode::Create)) return nullptr;
    FILE* file = qvplat::HostFileOpen(host, "a+t");
    // A new slot is taken only after a successful open, so a name that fails never pushes out a
    // working one. A name already kept whose path no longer qualifies stays in its slot and gets
    // just the new host path.
    if (file && found == std::end(kept)) {
        found = &kept[nextKept++ % std::size(kept)];
        found->name = fileName;
    }
    if (file) found->host = host;
    return file;
}

} // namespace

bool CopyStr(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return false;
    if (!src) src = "";
    // The count stops at size, so a longer src is not read further. With size 4, "abcd" counts 4,
    // is cut to "abc" and gives false.
    size_t n = strnlen(src, size);
    bool fits = n < size;
    if (!fits) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
    return fits;
}

// A text that is the beginning of the other sorts first. Because bytes compare as signed, those
// from 0x80 up sort before all ASCII: 0xB9 counts as -71, 'a' as 97.
int StrCmpI(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (!*a) return *b ? -1 : 0;
        if (!*b) return 1;
        if (*a == *b) continue;
        auto ca = static_cast<signed char>(FoldAZ(*a));
        auto cb = static_cast<signed char>(FoldAZ(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

bool CharEqualI(char a, char b) {
    return FoldAZ(a) == FoldAZ(b);
}

// Leading blanks are not skipped here, unlike in GetParam: an indented line yields an empty word
// and matches only an empty keyword.
bool IsKeyword(const char* line, const char* keyword) {
    if (!line || !keyword) return false;
    char word[128];
    size_t n = 0;
    while (line[n] && !IsBlank(line[n]) && n < sizeof word - 1) {
        word[n] = line[n];
        ++n;
    }
    word[n] = '\0';
    return StrCmpI(keyword, word) == 0;
}

// For "Size 10 20" the result is "10 20", pointing into the middle of the buffer. A line of one
// word gives the empty text at its end.
char* GetParam(const char* line) {
    static char buffer[MAX_PARAM_LINE];
    char* text = CopyTrimmed(buffer, line);
    if (!text) return buffer;
    return SkipBlanks(SkipWord(text));
}

char* GetWord(const char* line, int n) {
    static char buffer[MAX_PARAM_LINE];
    char* word = CopyTrimmed(buffer, line);
    if (!word) return buffer;
    // Each round drops one word, so n = 2 on "a b c" lands on "c". A negative n runs no round and
    // gives the first word.
    for (int i = 0; i < n; ++i) word = SkipBlanks(SkipWord(word));
    *SkipWord(word) = '\0';
    return word;
}

void ParseVector(const char* text, D3DXVECTOR3* v) {
    if (!text || !*text || !v) return;
    // The text may itself be a GetParam result, which the calls below would overwrite, so they
    // work on a local copy of at most 255 characters. An empty text has already returned and
    // leaves *v unchanged.
    char copy[256];
    CopyStr(copy, sizeof copy, text);
    // atof stops at the blank after a number, so "1 2 3" needs no cutting: it is read as "1 2 3",
    // then "2 3", then "3".
    v->x = float(atof(copy));
    v->y = float(atof(GetParam(copy)));
    v->z = float(atof(GetParam(GetParam(copy))));
}

void ToLowerPL(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (const char* hit = strchr(UPPER_PL, *p)) *p = LOWER_PL[hit - UPPER_PL];
}

bool StrStrI(const char* haystack, const char* needle) {
    // An empty haystack never matches, even with an empty needle; an empty needle is found in any
    // other haystack.
    if (!haystack || !needle || !*haystack) return false;
    std::string text = haystack;
    std::string part = needle;
    ToLowerPL(text.data());
    ToLowerPL(part.data());
    return text.find(part) != std::string::npos;
}

void TrimRight(char* text) {
    if (!text || !*text) return;
    // Stopping at index 1 turns a text of three blanks into a single one. The check for an empty
    // text must come first, since strlen - 1 would wrap around.
    for (size_t i = strlen(text) - 1; i > 0 && IsBlank(text[i]); --i) text[i] = '\0';
}

// A tab does not end the text here; CutAtBlank stops at either.
void CutAtSpace(char* text) {
    if (char* space = text ? strchr(text, ' ') : nullptr) *space = '\0';
}

void CutAtBlank(char* text) {
    if (text) *SkipWord(text) = '\0';
}

bool IsValidFileName(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && !strchr("!_\\.-", c)) return false;
    }
    return true;
}

// The tolerance itself still counts as equal; a NaN on either side gives false.
bool NearlyEqual(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Two digits are the minimum, not a limit: 7 gives "07" and 123 gives "123".
const char* TwoDigitNumber(unsigned n) {
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%02u", n);
    return buffer;
}

bool ReadLineRaw(FILE* file, char* buffer, int maxChars) {
    if (!buffer || maxChars < 0) return false;
    buffer[0] = '\0';
    if (!file || maxChars == 0) return false;
    if (!qvplat::ReadTextLine(buffer, maxChars + 1, file)) {
        buffer[0] = '\0';
        return false;
    }
    size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n')
        buffer[n - 1] = '\0';
    else if (n == size_t(maxChars))
        FinishCutLine(file);
    return true;
}

bool ReadLine(FILE* file, char* buffer, int maxChars) {
    if (!ReadLineRaw(file, buffer, maxChars)) return false;
    for (char* p = buffer; *p; ++p)
        if (*p == '\t') *p = ' ';
    // Runs after the tab loop, so what the expansion writes is not searched for tabs. The size
    // passed includes the terminator.
    TextMgr.ExpandKeys(buffer, size_t(maxChars) + 1);
    return true;
}

void WriteLine(FILE* file, const char* text, int maxChars) {
    if (!file) return;
    // A null text or a limit of 0 still produces the line end below.
    if (text && maxChars > 0) fwrite(text, 1, strnlen(text, size_t(maxChars)), file);
    fputc('\n', file);
}

bool FileExists(const char* name) {
    return name && *name && qvplat::FileExists(name);
}

void LogToFile(const char* text, const char* fileName) {
    // The file is opened and closed for each line, so a logged line does not wait in a buffer for
    // later ones.
    FILE* file = OpenLogFile(fileName ? fileName : "!error.txt");
    if (!file) return;
    WriteLine(file, text, LOG_LINE_CHARS);
    fclose(file);
}

float RandomFloat(float x) {
    if (x == 0.0f) return 0.0f;
    // The mask keeps 15 bits, so the factor ends at 32767/32768 and a positive x is not reached. A
    // draw of 16384 with x = 10 gives 5.
    return x * float(qvplat::Rand() & 0x7FFF) * (1.0f / 32768.0f);
}

float RandomSignedFloat(float magnitude) {
    // The sign is drawn before the size; swapping the two would change the results for a given
    // random sequence. A magnitude of 0 still uses up this draw.
    const float sign = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
    return sign * RandomFloat(magnitude);
}

DWORD LerpColor(DWORD from, DWORD to, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    DWORD result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed ints let b - a go negative when a channel fades down. From 0x10 to 0x20 at t =
        // 0.5 gives 16 + 8 = 24, or 0x18; fractions are dropped.
        int a = int((from >> shift) & 0xFF);
        int b = int((to >> shift) & 0xFF);
        auto channel = DWORD(float(a) + float(b - a) * t);
        result |= (channel & 0xFF) << shift;
    }
    return result;
}

void ProjectToScreen(const D3DXVECTOR3* point, float* x, float* y) {
    D3DXVECTOR4 p(point->x, point->y, point->z, 1.0f), view, clip;
    D3DXVec4Transform(&view, &p, &Camera.matView);
    D3DXVec4Transform(&clip, &view, &Camera.matProj);
    // Half the screen size, as the scales are relative to 1024 x 768. At scale 1, clip.x / clip.w
    // = 0.5 gives x = 512 + 256 = 768. The y term is subtracted because screen rows count
    // downward.
    const float hw = 512.0f * g_Settings.fScaleX;
    const float hh = 384.0f * g_Settings.fScaleY;
    *x = hw + (hw / clip.w) * clip.x;
    *y = hh - (hh / clip.w) * clip.y;
}
