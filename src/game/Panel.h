// The on-screen display. For now only the switch the console sets.
#pragma once

#include "platform/win/wintypes.h"

class CPanel {
public:
    BYTE WideScreen = 0; // letterbox bars at once (console WideScreen, scripted cameras)
};

extern CPanel Panel;
