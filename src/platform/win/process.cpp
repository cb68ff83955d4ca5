/*
 * Answers the single-instance test with a file lock in the data tree; the mutex and COM calls do
 * no work and report success.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/win/paths.h"

namespace {

int g_lockFd = -1;
std::string g_lockPath;

bool TakeInstanceLock() {
    std::string host;
    if (!qvplat::ResolvePath("!instance.txt", host, qvplat::PathMode::Create)) return false;
    // Keeps a lock already held for this tree; releasing and retaking it would give another
    // process a chance to grab it.
    if (g_lockFd >= 0 && host == g_lockPath) return true;
    qvplat::test::ReleaseInstanceLock();
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true; // an unwritable tree cannot be locked; do not refuse to start
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open because closing it drops the lock.
    g_lockFd = fd;
    g_lockPath = host;
    return true;
}

} // namespace

HWND FindWindowA(LPCSTR, LPCSTR) {
    // Only its address matters, as a non-null handle.
    static int otherInstance;
    return TakeInstanceLock() ? nullptr : reinterpret_cast<HWND>(&otherInstance);
}

HANDLE CreateMutexA(void*, BOOL, LPCSTR) {
    static int mutex;
    return &mutex;
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
    return S_OK;
}

void CoUninitialize() {}

namespace qvplat::test {

void ReleaseInstanceLock() {
    if (g_lockFd >= 0) ::close(g_lockFd);
    g_lockFd = -1;
    g_lockPath.clear();
}

} // namespace qvplat::test
