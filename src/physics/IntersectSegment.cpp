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
