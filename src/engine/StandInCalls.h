// Operations of subsystems that are not built yet note their calls here, so that tests
// can see which subsystem a call reached. Goes away with the last stand-in.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> g_StandInCalls;

inline void NoteStandInCall(const char* operation) {
    g_StandInCalls.emplace_back(operation);
}

// Notes "operation argument"; a null argument is noted as "(null)".
inline void NoteStandInCall(const char* operation, const char* argument) {
    g_StandInCalls.emplace_back(std::string(operation) + " " + (argument ? argument : "(null)"));
}
