// The console: every message of the program goes through Print.
#pragma once

#include "platform/win/wintypes.h"

class EConsole {
public:
    void Print(const char* text);
    void Render() {}
    void RenderLoadingTitle() {}
    void ReapplyVariables() {}

    BYTE m_bVisible = 0; // the interactive console is shown
};

extern EConsole Console;
