// Stand-in for stick mode (the hero's third-person body): its switch and the calls the
// engine makes (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"

class CStick {
public:
    void On(HOBJECT level);
    void Off();
    void ReadGunSocket() {}
    void RenderHint() {}

    BYTE bOn = 0;
    HOBJECT hBody = nullptr; // the stick body's model
};

extern CStick Stick;
