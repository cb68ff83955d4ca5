// Stand-in for the segment-query manager: registration of engine objects. Calls are
// noted for tests (engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"

// Filters of the segment queries, each rejecting null and the ignored object: static
// meshes but the hero's; what trips a beam (the hero, the flag-word-3 kinds 2, 16, 32
// or bit 8, bodies of the rigid-body simulation); world objects below an object that
// takes its floor's lights, but the hero and other such objects.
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
    // Runs the query; the stand-in reports m_StandInHit when its bHit is set and the
    // query's filter accepts its object, and keeps the queried segment.
    bool Intersect(SegmentQuery* query, SegmentHit* hit);

    SegmentHit m_StandInHit;
    D3DXVECTOR3 m_vStandInQueryStart;
    D3DXVECTOR3 m_vStandInQueryEnd;
};

extern EIntersectSegment IntersectSegment;
