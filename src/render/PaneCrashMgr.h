// Stand-in for the glass-pane breaker (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"

class CPaneCrashMgr {
public:
    void Start(HOBJECT h);
};

extern CPaneCrashMgr PaneCrashMgr;
