// A record of calls for tests: operations note their name here, so that a test can see
// which operations a call reached and in what order. The test program turns the record on
// (g_bCallLogOn); in the game it stays off, and noting a call only tests the switch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

extern bool g_bCallLogOn;
extern std::vector<std::string> g_CallLog;

// A long test notes calls every frame; only the newest are kept.
constexpr std::size_t CALL_LOG_KEPT = 1u << 16;

// Adds a call to the record, dropping the older half when it is full.
void AppendToCallLog(std::string call);

inline void NoteCall(const char* operation) {
    if (g_bCallLogOn) AppendToCallLog(operation);
}

// Notes "operation argument"; a null argument is noted as "(null)".
inline void NoteCall(const char* operation, const char* argument) {
    if (g_bCallLogOn) AppendToCallLog(std::string(operation) + " " + (argument ? argument : "(null)"));
}
