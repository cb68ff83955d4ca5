// The engine-object manager: drives world objects each frame. For now only the
// operation the console calls, doing nothing yet.
#pragma once

#include "platform/win/wintypes.h"

class EEngineObject {
public:
    // Hides (1) or shows (0) every object of a sector; sector 0 does nothing.
    void SetGroupRender(DWORD sector, BYTE hidden);
};

extern EEngineObject EngineObject;
