// The menu: its screens, drawn instead of the game's overlays while it is on.
#pragma once

#include "platform/win/wintypes.h"

class CMenu {
public:
    void Render() {}
    void OnKeyDown(WPARAM) {}
    void OnKeyUp(WPARAM) {}

    BYTE m_bOn = 0; // the menu is open
};

extern CMenu Menu;
