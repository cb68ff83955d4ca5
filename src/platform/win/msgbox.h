// Message boxes: a real one on a display; one stderr line "title: text" when there is
// no display, when showing fails, or with QV_SKIP_LAUNCHER=1, so unattended runs
// never block.
#pragma once

#include "platform/win/wintypes.h"

#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
