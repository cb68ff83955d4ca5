#include "physics/IntersectSegment.h"

#include "engine/SegmentQuery.h"
#include "engine/StandInCalls.h"
#include "player/Player.h"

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

bool EIntersectSegment::Intersect(SegmentQuery* query, SegmentHit* hit) {
    NoteStandInCall("EIntersectSegment::Intersect");
    if (query && query->pStart && query->pEnd) {
        m_vStandInQueryStart = *query->pStart;
        m_vStandInQueryEnd = *query->pEnd;
    }
    if (!m_StandInHit.bHit) return false;
    const HitFilter filter = query ? query->pFilter : HitFilterNone;
    if (filter != HitFilterNone && !filter(m_StandInHit.hObject, query->hIgnore)) return false;
    if (hit) *hit = m_StandInHit;
    return true;
}

bool HitFilterMeshOnly(HOBJECT object, HOBJECT ignored) {
    return object && object != ignored && object != Player.hObject && object->dwType == OT_MESH;
}

bool HitFilterBlockers(HOBJECT object, HOBJECT ignored) {
    if (!object) return false;
    if (object == Player.hObject) return true;
    if (object == ignored) return false;
    const DWORD kind = object->dwFlag3;
    if (kind == 2 || kind == 16 || kind == 32 || (kind & (1u << 8))) return true;
    return object->pRigidBody != nullptr;
}

bool HitFilterFlag2Bit29(HOBJECT object, HOBJECT ignored) {
    return object && object != ignored && object != Player.hObject && !(object->dwFlag2 & (1u << 29)) &&
           object->bWorldObject;
}
