// Process-wide calls: the single-instance test, the named mutex, COM start-up.
#pragma once

#include "platform/win/wintypes.h"

// The game's single-instance test, FindWindowA(title, title): the first caller in a
// data tree takes an exclusive lock on "!instance.txt" there and holds it for the
// process's life (the kernel frees it, even after a crash); the answer is null. While
// another process holds the lock the answer is a non-null handle (that instance's window).
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

// Named mutex: a handle only; nothing relies on it.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name);

#define COINIT_MULTITHREADED 0x0
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();

namespace qvplat::test {

// Gives up this process's instance lock, so a later FindWindowA takes it again.
void ReleaseInstanceLock();

} // namespace qvplat::test
