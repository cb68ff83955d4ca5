// The call log stays bounded in a long test, and notes nothing while it is off, as in the game.
#include <string>

#include <gtest/gtest.h>

#include "engine/CallLog.h"

TEST(CallLog, KeepsOnlyTheNewestCalls) {
    g_CallLog.clear();
    for (size_t i = 0; i < CALL_LOG_KEPT + 10; ++i) NoteCall("call", std::to_string(i).c_str());
    EXPECT_LE(g_CallLog.size(), CALL_LOG_KEPT);
    EXPECT_EQ(g_CallLog.back(), "call " + std::to_string(CALL_LOG_KEPT + 9));
    g_CallLog.clear();
}

TEST(CallLog, OffNotesNothing) {
    g_CallLog.clear();
    g_bCallLogOn = false;
    NoteCall("call");
    NoteCall("call", "argument");
    g_bCallLogOn = true;
    EXPECT_TRUE(g_CallLog.empty());
    NoteCall("call");
    EXPECT_EQ(g_CallLog, std::vector<std::string>{"call"}) << "on again, it notes";
    g_CallLog.clear();
}
