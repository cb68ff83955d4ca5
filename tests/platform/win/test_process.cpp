/*
 * Checks that a file lock admits one running instance per tree, and that a message box in an
 * unattended run becomes a line on stderr. FindWindowA doubles as the attempt to take the lock:
 * null means this process now holds it, non-null that another holder was found.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win/msgbox.h"
#include "platform/win/process.h"
#include "support/TempTree.h"

TEST(SingleInstance, FirstCallerHoldsTheTreeLockSecondIsRefused) {
    qvtest::TempTree tree;
    EXPECT_EQ(FindWindowA("Quarvel", "Quarvel"), nullptr);
    EXPECT_TRUE(tree.Exists("!instance.txt"));
    EXPECT_EQ(FindWindowA("Quarvel", "Quarvel"), nullptr); // asking again keeps our own lock

    // Another process's lock looks the same as another open of the file taking it.
    qvplat::test::ReleaseInstanceLock();
    int other = ::open((tree.Path() / "!instance.txt").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_NE(FindWindowA("Quarvel", "Quarvel"), nullptr);
    ::close(other);
    // Closing the only descriptor of that open drops its flock, so the lock can be taken again.
    EXPECT_EQ(FindWindowA("Quarvel", "Quarvel"), nullptr);
    qvplat::test::ReleaseInstanceLock();
}

TEST(MessageBox, UnattendedRunsGetOneStderrLine) {
    setenv("QV_SKIP_LAUNCHER", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "DX9.0c or newer could not have been found!", "Qv message", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Qv message: DX9.0c or newer could not have been found!\n");
    unsetenv("QV_SKIP_LAUNCHER");
}
