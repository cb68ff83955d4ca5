#include "app/Console.h"

#include <cstdio>

EConsole Console;

// Until the message log exists, messages go to standard error.
void EConsole::Print(const char* text) {
    if (text && *text) fprintf(stderr, "%s\n", text);
}
