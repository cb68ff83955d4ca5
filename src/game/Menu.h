// Stand-in for the menu: its screens, drawn instead of the game's overlays while it is
// on, and the game controller's calls (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class CMenu {
public:
    void OnEnterWorld() { NoteStandInCall("CMenu::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CMenu::OnExitWorld"); }
    void Update() {}
    // Opens the menu; title mode 1 is the title screen.
    void On(int titleMode) { NoteStandInCall("CMenu::On", titleMode == 1 ? "title" : "game"); }
    void Render() {}
    void OnKeyDown(WPARAM) {}
    void OnKeyUp(WPARAM) {}

    BYTE m_bOn = 0; // the menu is open
};

extern CMenu Menu;
