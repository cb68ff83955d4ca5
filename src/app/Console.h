// The console: every message of the program goes through Print.
#pragma once

class EConsole {
public:
    void Print(const char* text);
};

extern EConsole Console;
