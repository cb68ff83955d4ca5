// Stand-in for the segment-query manager: registration of engine objects. Calls are
// noted for tests (engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"

class EIntersectSegment {
public:
    void AddEngineObject(HOBJECT h);
    void RemoveObject(HOBJECT h);
    void UpdateEngineObject(HOBJECT h);
};

extern EIntersectSegment IntersectSegment;
