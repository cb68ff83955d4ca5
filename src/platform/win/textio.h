// Text reading and number parsing that behave the same on every host.
#pragma once

#include <cstdio>

namespace qvplat {

// fgets that drops the carriage return of a CRLF line end (and one left at the end
// of the file), as text-mode reading did on the original platform. Returns null at
// end of file with nothing read.
char* ReadTextLine(char* buffer, int size, FILE* file);

// Numbers are read and written with a decimal point whatever the user's locale:
// called first thing at start-up, and never undone.
void UseClassicLocale();

} // namespace qvplat
