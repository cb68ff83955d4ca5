// Windows-1250, the game's 8-bit text encoding, to Unicode.
#pragma once

#include <string>

namespace qvplat {

// The code point of a byte; 0 for the five bytes the encoding leaves undefined
// (0x81, 0x83, 0x88, 0x90, 0x98).
char32_t Cp1250ToUnicode(unsigned char byte);

// The text in UTF-8, for window titles and message boxes; undefined bytes are dropped.
std::string Cp1250ToUtf8(const char* text);

} // namespace qvplat
