// Stand-in for the objectives and hints (noted for tests, engine/StandInCalls.h).
#pragma once

class CObjective {
public:
    void SetText(const char* key);
    void SetObjective(const char* key);
};

extern CObjective Objective;
