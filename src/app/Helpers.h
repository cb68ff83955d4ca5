// Text-line helpers shared by every data-file reader, and the log writer.
//
// Text is 8-bit, NUL-terminated Windows-1250. Data lines: the first word is the
// keyword (compared without regard to case), words are separated by blanks or tabs.
// GetParam, GetWord and TwoDigitNumber return static buffers that the next call of the
// same function overwrites. Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/win/numbers.h"
#include "platform/win/wintypes.h"

#include "platform/d3dx9/d3dx9math.h"

// Lines at least this long give GetParam and GetWord the text "_string too long!".
constexpr size_t MAX_PARAM_LINE = 512;
constexpr int LOG_LINE_CHARS = 256;

// Copies at most size - 1 characters of src into dst and terminates it (a null src
// gives an empty text). True when the whole text fitted.
bool CopyStr(char* dst, size_t size, const char* src);

// -1, 0 or 1; folds only "A" to "Z", other bytes compare as signed 8-bit values.
int StrCmpI(const char* a, const char* b);
bool CharEqualI(char a, char b);

// True when the first word of the line (up to a blank or tab, cut at 127 characters)
// equals the keyword without regard to case.
bool IsKeyword(const char* line, const char* keyword);
// The rest of the line after its first word, blanks and tabs trimmed at both ends.
char* GetParam(const char* line);
// Word n of the line (0 is the keyword); empty past the last word.
char* GetWord(const char* line, int n);
// The first three blank-separated numbers of the text; a missing one gives 0.
void ParseVector(const char* text, D3DXVECTOR3* v);

// True when the needle occurs in the haystack, ignoring the case of A-Z and of the
// nine Windows-1250 letters. The arguments are left as they are.
bool StrStrI(const char* haystack, const char* needle);
void ToLowerPL(char* text);
// Removes trailing blanks and tabs but never the first character.
void TrimRight(char* text);
void CutAtSpace(char* text);
void CutAtBlank(char* text);
// Letters A-Z and a-z, digits and ! _ \ . - only (an empty text passes).
bool IsValidFileName(const char* text);
bool NearlyEqual(float a, float b, float tolerance);
const char* TwoDigitNumber(unsigned n);

// Reads one line of at most maxChars characters into a buffer of maxChars + 1 bytes:
// tabs become blanks and text keys are replaced by their texts. A longer line is cut
// and its rest comes with the next call. False when nothing was left to read.
bool ReadLine(FILE* file, char* buffer, int maxChars);
// The same without tab replacement and text keys.
bool ReadLineRaw(FILE* file, char* buffer, int maxChars);
// Writes at most maxChars characters of the text, then a line end.
void WriteLine(FILE* file, const char* text, int maxChars);
// True when the name is not null, not empty and names a readable file.
bool FileExists(const char* name);
// Appends the first 256 characters of the text and a line end to a log file in the
// start-up directory ("!error.txt" when no name is given). A log that cannot be
// opened is skipped silently.
void LogToFile(const char* text, const char* fileName = nullptr);

// x * (Rand() & 0x7FFF) / 32768: [0, x) for x > 0; 0 without drawing for x == 0.
float RandomFloat(float x);
// A random sign (an odd draw is +), then RandomFloat(magnitude): (-magnitude, magnitude).
float RandomSignedFloat(float magnitude);

// Screen position of a world point through the camera's view and projection, in the
// current screen's pixels. Points behind the camera are not special-cased.
void ProjectToScreen(const D3DXVECTOR3* point, float* x, float* y);
// Blends the four 8-bit channels of two packed colours; t is clamped to [0, 1].
DWORD LerpColor(DWORD from, DWORD to, float t);

// A float from a file or the console truncated toward zero, held at the int limits
// (NaN gives 0); the platform layer's, shared by the game.
using qvplat::TruncateToInt;
