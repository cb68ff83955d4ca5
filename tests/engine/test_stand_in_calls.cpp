// The record of stand-in calls stays bounded in a long-running game.
#include <string>

#include <gtest/gtest.h>

#include "engine/StandInCalls.h"

TEST(StandInCalls, KeepsOnlyTheNewestCalls) {
    g_StandInCalls.clear();
    for (size_t i = 0; i < STAND_IN_CALLS_KEPT + 10; ++i) NoteStandInCall("call", std::to_string(i).c_str());
    EXPECT_LE(g_StandInCalls.size(), STAND_IN_CALLS_KEPT);
    EXPECT_EQ(g_StandInCalls.back(), "call " + std::to_string(STAND_IN_CALLS_KEPT + 9));
    g_StandInCalls.clear();
}
