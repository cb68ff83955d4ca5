// Operations of subsystems that are not built yet note their calls here, so that tests
// can see which subsystem a call reached. Goes away with the last stand-in.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern std::vector<std::string> g_StandInCalls;

// The running game notes calls every frame; only the newest are kept.
constexpr size_t STAND_IN_CALLS_KEPT = 1u << 16;

inline void NoteStandInCall(std::string call) {
    if (g_StandInCalls.size() >= STAND_IN_CALLS_KEPT)
        g_StandInCalls.erase(g_StandInCalls.begin(), g_StandInCalls.begin() + STAND_IN_CALLS_KEPT / 2);
    g_StandInCalls.push_back(std::move(call));
}

inline void NoteStandInCall(const char* operation) {
    NoteStandInCall(std::string(operation));
}

// Notes "operation argument"; a null argument is noted as "(null)".
inline void NoteStandInCall(const char* operation, const char* argument) {
    NoteStandInCall(std::string(operation) + " " + (argument ? argument : "(null)"));
}
