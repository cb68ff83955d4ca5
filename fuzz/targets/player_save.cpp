// The hero's section of a saved game ("m_Player") read with no world loaded: a damaged
// block is refused whole, a good one restores the hero's values.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/SaveStream.h"
#include "platform/win/paths.h"
#include "player/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    const PlayerState state = g_PlayerState;
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
        g_bSaveReadError = false;
        Player.Load(file);
        std::fclose(file);
    }
    Player = CPlayer();
    g_PlayerState = state;
    qvfuzz::ClearLogs();
    return 0;
}
