// Stand-in for the shooting-range counter: starting it on a display object (noted for
// tests, engine/StandInCalls.h).
#pragma once

class CStrzelanie {
public:
    // Creates the counter's digits at the named marker object.
    void Init(const char* markerName);
};

extern CStrzelanie Strzelanie;
