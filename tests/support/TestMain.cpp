// The test program's start: GoogleTest's usual main, with the call log on, since tests
// read it to see which operations a call reached (the game leaves it off).
#include <gtest/gtest.h>

#include "engine/CallLog.h"

int main(int argc, char** argv) {
    g_bCallLogOn = true;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
