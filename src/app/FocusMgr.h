// The focus manager: tests the device once per frame, pauses input when it is lost and,
// once it can be reset, releases and recreates every device-bound resource in a fixed
// order. Its focused flag is the switch that the window procedure, the frame render and
// the input polls test before they touch input or the device.
#pragma once

#include "platform/win/wintypes.h"

class EFocusMgr {
public:
    virtual ~EFocusMgr() = default;

    // From here on the window procedure handles messages itself.
    void Init() { m_bOnFocus = 1; }
    // True only when a frame may be updated and drawn.
    bool CheckState();
    void LoseFocus();
    void GainFocus();
    void Release() {}

    DWORD m_dwSavedFogColor = 0;
    BYTE m_bOnFocus = 0;
};

extern EFocusMgr FocusMgr;
