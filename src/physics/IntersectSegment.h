// Stand-in for the segment-query manager: registration of engine objects. Calls are
// noted for tests (engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"

// Filters of the segment queries: static meshes only; what blocks a beam; world objects
// below an object that takes its floor's lights.
bool HitFilterMeshOnly(HOBJECT object, HOBJECT ignored);
bool HitFilterBlockers(HOBJECT object, HOBJECT ignored);
bool HitFilterFlag2Bit29(HOBJECT object, HOBJECT ignored);

class EIntersectSegment {
public:
    void AddEngineObject(HOBJECT h);
    void RemoveObject(HOBJECT h);
    void UpdateEngineObject(HOBJECT h);
    // Every live object again, after a saved game is loaded.
    void RefreshAllObjects();
    // Runs the query; the stand-in reports m_StandInHit when its bHit is set.
    bool Intersect(SegmentQuery* query, SegmentHit* hit);

    SegmentHit m_StandInHit;
};

extern EIntersectSegment IntersectSegment;
