#include "physics/IntersectSegment.h"

#include "engine/SegmentQuery.h"
#include "engine/StandInCalls.h"

EIntersectSegment IntersectSegment;

bool HitFilterNone(HOBJECT, HOBJECT) {
    return true;
}

void EIntersectSegment::AddEngineObject(HOBJECT) {
    NoteStandInCall("EIntersectSegment::AddEngineObject");
}

void EIntersectSegment::RemoveObject(HOBJECT) {
    NoteStandInCall("EIntersectSegment::RemoveObject");
}

void EIntersectSegment::UpdateEngineObject(HOBJECT) {
    NoteStandInCall("EIntersectSegment::UpdateEngineObject");
}

void EIntersectSegment::RefreshAllObjects() {
    NoteStandInCall("EIntersectSegment::RefreshAllObjects");
}

bool EIntersectSegment::Intersect(SegmentQuery*, SegmentHit* hit) {
    NoteStandInCall("EIntersectSegment::Intersect");
    if (!m_StandInHit.bHit) return false;
    if (hit) *hit = m_StandInHit;
    return true;
}

bool HitFilterMeshOnly(HOBJECT object, HOBJECT ignored) {
    return object != ignored && object->dwType == OT_MESH;
}

bool HitFilterBlockers(HOBJECT object, HOBJECT ignored) {
    return object != ignored;
}

bool HitFilterFlag2Bit29(HOBJECT object, HOBJECT ignored) {
    return object != ignored && !(object->dwFlag2 & (1u << 29)) && object->bWorldObject;
}
