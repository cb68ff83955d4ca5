// The focus manager: its focused flag is the switch that the window procedure, the
// frame render and the input polls test before they touch input or the device.
#pragma once

#include "platform/win/wintypes.h"

class EFocusMgr {
public:
    virtual ~EFocusMgr() = default;

    // From here on the window procedure handles messages itself.
    void Init() { m_bOnFocus = 1; }

    DWORD m_dwSavedFogColor = 0;
    BYTE m_bOnFocus = 0;
};

extern EFocusMgr FocusMgr;
