/*
 * Holds the call record; at 65536 entries the oldest 32768 go at once, so erasing stays rare.
 */
#include "engine/CallLog.h"

#include <utility>

bool g_bCallLogOn = false;
std::vector<std::string> g_CallLog;

void AppendToCallLog(std::string call) {
    if (g_CallLog.size() >= CALL_LOG_KEPT)
        g_CallLog.erase(g_CallLog.begin(), g_CallLog.begin() + CALL_LOG_KEPT / 2);
    g_CallLog.push_back(std::move(call));
}
