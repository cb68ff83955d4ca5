// Stand-in for the lens flare: the script path that the world file gives it, and its
// per-frame step.
#pragma once

#include "engine/StandInCalls.h"

#include <cstddef>

class CLensFlare {
public:
    void OnExitWorld() { NoteStandInCall("CLensFlare::OnExitWorld"); }
    void LoadScript() { NoteStandInCall("CLensFlare::LoadScript"); }
    static constexpr size_t SCRIPT_PATH_SIZE = 256;

    void SetScriptPath(const char* path); // cut to the field
    // Once per frame, after the game update.
    void Update() {}

    char m_szScriptPath[SCRIPT_PATH_SIZE] = {};
};

extern CLensFlare LensFlare;
