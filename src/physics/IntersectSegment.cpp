/*
 * Finds the first thing a segment hits, working from tables that mirror the bounds and flags of
 * the engine's meshes and skinned characters. The add, update and remove methods keep these tables
 * in step, and each object's record holds its slot number, so a move or flag change must be
 * followed by an update. Intersect stores the segment in members, narrows the meshes down by
 * bounds, searches their faces in order of box entry, then tries the characters and keeps the
 * nearer hit. Segment and candidate list are shared members, so one query must finish before
 * another starts.
 */
#include "physics/IntersectSegment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "engine/WorkMeter.h"
#include "mesh/Mesh.h"
#include "mesh/MeshMgr.h"
#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"

// The instance holds its tables inline, 3 * 4096 mesh entries and 1024 skin entries, so it suits
// static storage and not the stack.
EIntersectSegment IntersectSegment;

namespace {

// A mesh with this file name goes to the stick marker table instead of the two ordinary ones.
constexpr char kStickMarkerFile[] = "prefabs\\special\\hero_stick.x";

// The oriented box's faces in test order, as corner triples.
constexpr int kOrientedBoxTriangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 7, 4}, {0, 3, 7},
                                              {1, 5, 6}, {1, 2, 6}, {0, 1, 5}, {0, 5, 4}, {3, 2, 6}, {3, 6, 7}};
// Two crossings closer than this in segment parameter are one crossing of a shared edge.
constexpr float SAME_CROSSING = 0.001f;

// Sorts the two ends on each axis, since a segment may run towards lower coordinates: (5,0,2) to
// (1,3,2) gives the box (1,0,2) to (5,3,2).
void SegmentBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    *boxMin = D3DXVECTOR3(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    *boxMax = D3DXVECTOR3(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}

// Must hold before Object is cast to EMesh; a null handle or a handle without an object gives
// false.
bool IsMeshEntryObject(HOBJECT h) {
    return h && h->Object && h->dwType == OT_MESH;
}

// Each of the two flags bars the mesh from one table, so only a mesh with both of them, or with
// physics discarded, has no table left to go to.
bool Registrable(HOBJECT h) {
    return IsMeshEntryObject(h) && !(h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS) &&
           !((h->dwFlags & FLAGS_NOINTERSECT) && (h->dwFlag2 & FLAG2_CAN_SEE_THRU));
}

// The reversed direction of the segment, unit length (a zero length counting as 1).
D3DXVECTOR3 FacingBack(const D3DXVECTOR3& dir, float length) {
    // A zero-length segment yields a zero vector here instead of a division by zero.
    return -dir / (length == 0.0f ? 1.0f : length);
}

} // namespace

// --- Tables ---

template <DWORD N>
void strIntersectTable<N>::Free(DWORD slot) {
    // The entry is marked unused before the loop below, which could not otherwise shrink the table
    // past this very slot.
    Entries[slot].bUsed = 0;
    Entries[slot].hObject = nullptr;
    while (dwMax > 0 && !Entries[dwMax - 1].bUsed) --dwMax;
    // The cursor drops to the lowest candidate. With slots 0 to 2 used, freeing 2 gives length 2
    // and cursor 2; freeing 0 next keeps length 2 but moves the cursor to 0.
    dwFirstFree = std::min({dwFirstFree, slot, dwMax});
}

// Only looks the slot up and reserves nothing: two calls without Taken between them give the same
// slot.
template <DWORD N>
DWORD strIntersectTable<N>::FreeSlot(DWORD from) const {
    for (DWORD i = std::max(from, dwFirstFree); i < dwMax; ++i)
        if (!Entries[i].bUsed) return i;
    // In a full table this equals N, one past the array, so a caller has to check the limit before
    // it writes.
    return dwMax;
}

// The entry must be filled first, because the cursor and later searches go by bUsed.
template <DWORD N>
void strIntersectTable<N>::Taken(DWORD slot) {
    if (slot == dwMax) ++dwMax;
    // A slot taken above the cursor leaves a free one below it, so the cursor stays.
    if (slot != dwFirstFree) return;
    // Steps off the slot just filled, then over used ones. With 0, 1 and 3 used, taking 2 moves
    // the cursor from 2 past 3 to 4, the used length.
    do ++dwFirstFree;
    while (dwFirstFree < dwMax && Entries[dwFirstFree].bUsed);
}

// Slot numbers in the object records stay as they were; Holds turns stale ones down because it
// also compares the handle.
template <DWORD N>
void strIntersectTable<N>::Clear() {
    dwMax = 0;
    dwFirstFree = 0;
    for (strIntersectEntry& e : Entries) e = strIntersectEntry{};
}

// The entry is a copy of the bounds and flags at this moment, so it goes stale when the object
// moves until an update fills it again.
void EIntersectSegment::FillMeshEntry(strIntersectEntry* entry, HOBJECT h) {
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    entry->bUsed = 1;
    entry->hObject = h;
    // The sphere is centred on the object's position, so the radius has to be measured from there.
    entry->vCenter = h->vPos;
    entry->fRadiusSq = mesh->fScaledRadiusSq;
    // CollectCandidates compares the squared radius, so the mesh search itself needs no root.
    entry->fRadius = std::sqrt(mesh->fScaledRadiusSq);
    entry->vMin = mesh->vWorldMin;
    entry->vMax = mesh->vWorldMax;
    entry->dwFlags = h->dwFlags;
    entry->dwFlag2 = h->dwFlag2;
}

// Takes the sphere from the skinned mesh itself and not from the object's position. TestCharacters
// reads the plain radius, the box and both flag words from this copy.
void EIntersectSegment::FillSkinEntry(strIntersectEntry* entry, HOBJECT h) {
    const auto* skin = static_cast<const ESkinMesh*>(h->Object);
    entry->bUsed = 1;
    entry->hObject = h;
    entry->vCenter = skin->m_vPosition;
    entry->fRadius = skin->m_fRadius;
    entry->fRadiusSq = skin->m_fRadius * skin->m_fRadius;
    GetModelWorldBox(h, &entry->vMin, &entry->vMax);
    entry->dwFlags = h->dwFlags;
    entry->dwFlag2 = h->dwFlag2;
}

// The array size counts the terminator, so size minus one is where a matching name must end.
// Object has to be present, as the name is read from the mesh.
bool EIntersectSegment::IsStickMarker(HOBJECT h) {
    if (!IsMeshEntryObject(h)) return false;
    // Names that match fold to the same length: a longer one is out at once.
    const char* name = static_cast<const EMesh*>(h->Object)->szFileName;
    return name[sizeof kStickMarkerFile - 1] == '\0' && StrCmpI(name, kStickMarkerFile) == 0;
}

// Routes by type; objects that are neither meshes nor skinned meshes are left out of the tables.
void EIntersectSegment::AddEngineObject(HOBJECT h) {
    if (!h || !h->Object) return;
    if (h->dwType == OT_MESH) AddObject(h);
    if (h->dwType == OT_SKINMESH) AddSkinMesh(h);
}

// May be called again for an object already entered: its old slots are freed first, so it does not
// end up in a table twice.
void EIntersectSegment::AddObject(HOBJECT h) {
    if (!IsMeshEntryObject(h)) return;
    if (IsStickMarker(h)) {
        m_StickMarkers.FreeIfHolds(h->dwStickMarkerIdx, h);
        const DWORD slot = m_StickMarkers.FreeSlot(0);
        if (slot >= MAX_INTERSECT_SEGMENT_OBJECTS) {
            Console.Print("ERROR: EIntersectSegment::AddObject() ---> m_Max_StickMarkers>=MAX_INTERSECT_SEGMENT_OBJECTS");
            return;
        }
        FillMeshEntry(&m_StickMarkers.Entries[slot], h);
        m_StickMarkers.Taken(slot);
        h->dwStickMarkerIdx = slot;
        // A stick marker stops here and so is found only by queries on the third table.
        return;
    }
    m_IntersectObjects.FreeIfHolds(h->dwIntersectIdx, h);
    m_CanSeeThruObjects.FreeIfHolds(h->dwCanSeeThruIdx, h);
    // This comes after the old entries are freed, so a mesh that no longer qualifies is dropped by
    // adding it again.
    if (!Registrable(h)) return;
    // Both limits are checked before either table is written, so a mesh is not left entered in
    // just one of two tables it belongs to. These checks also guarantee that the slot found in
    // enter lies inside the array.
    if (m_IntersectObjects.dwMax >= MAX_INTERSECT_SEGMENT_OBJECTS) {
        Console.Print("ERROR: EIntersectSegment::AddObject() ---> m_Max_Intersect>=MAX_INTERSECT_SEGMENT_OBJECTS");
        return;
    }
    if (m_CanSeeThruObjects.dwMax >= MAX_INTERSECT_SEGMENT_OBJECTS) {
        Console.Print("ERROR: EIntersectSegment::AddObject() ---> m_Max_CanSeeThru>=MAX_INTERSECT_SEGMENT_OBJECTS");
        return;
    }
    // The order matters: find the slot, fill it, then book it with Taken, which relies on the
    // entry being marked used.
    const auto enter = [h](ObjectTable& table, DWORD* index) {
        const DWORD slot = table.FreeSlot(0);
        FillMeshEntry(&table.Entries[slot], h);
        table.Taken(slot);
        *index = slot;
    };
    // The two flags work independently: a mesh with neither is entered in both tables, a mesh with
    // one of them in the other table only.
    if (!(h->dwFlags & FLAGS_NOINTERSECT)) enter(m_IntersectObjects, &h->dwIntersectIdx);
    if (!(h->dwFlag2 & FLAG2_CAN_SEE_THRU)) enter(m_CanSeeThruObjects, &h->dwCanSeeThruIdx);
}

void EIntersectSegment::AddSkinMesh(HOBJECT h) {
    if (!h || !h->Object || h->dwType != OT_SKINMESH || (h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS)) return;
    // Slot 0 is given out only while the table is empty; otherwise the search starts at 1, even if
    // slot 0 has been freed meanwhile.
    const DWORD slot = m_SkinMeshes.dwMax == 0 ? 0 : m_SkinMeshes.FreeSlot(1);
    if (slot >= MAX_INTERSECT_SEGMENT_SKIN_MESHES) {
        Console.Print("ERROR: EIntersectSegment::AddSkinMesh() ---> m_Max_SkinMeshes>=MAX_INTERSECT_SEGMENT_SKIN_MESHES");
        return;
    }
    FillSkinEntry(&m_SkinMeshes.Entries[slot], h);
    m_SkinMeshes.Taken(slot);
    // Skinned meshes keep their slot in the same field that meshes use for the ordinary table, so
    // the number means nothing without the object's type.
    h->dwIntersectIdx = slot;
}

// Call it while a stick marker still has its mesh, because without Object it is not recognised and
// its entry stays.
void EIntersectSegment::RemoveObject(HOBJECT h) {
    if (!h) return;
    // For a skinned mesh this index belongs to another table; the handle comparison in FreeIfHolds
    // keeps a foreign entry from being freed.
    m_IntersectObjects.FreeIfHolds(h->dwIntersectIdx, h);
    m_CanSeeThruObjects.FreeIfHolds(h->dwCanSeeThruIdx, h);
    if (IsStickMarker(h)) m_StickMarkers.FreeIfHolds(h->dwStickMarkerIdx, h);
    if (h->dwType == OT_SKINMESH && m_SkinMeshes.Holds(h->dwIntersectIdx, h)) {
        m_SkinMeshes.Free(h->dwIntersectIdx);
        h->dwIntersectIdx = 0;
        h->dwCanSeeThruIdx = 0;
    }
}

// Stick markers are tested first because they are OT_MESH too and would otherwise land in the
// ordinary tables' update.
void EIntersectSegment::UpdateEngineObject(HOBJECT h) {
    if (!h || !h->Object) return;
    if (IsStickMarker(h))
        UpdateStickMarker(h);
    else if (h->dwType == OT_MESH)
        UpdateMeshEntries(h);
    else if (h->dwType == OT_SKINMESH)
        UpdateSkinMesh(h);
}

// The entry of the table at the record's index, made anew when it does not check out.
bool EIntersectSegment::RefreshMeshEntry(ObjectTable& table, DWORD EObjectRecord::*index, HOBJECT h,
                                         const char* message) {
    // AddEngineObject enters the object in every table it qualifies for and rewrites its indexes,
    // so the second check reads a fresh index. It fails when the table is full or the object does
    // not belong there.
    if (!table.Holds(h->*index, h)) AddEngineObject(h);
    if (!table.Holds(h->*index, h)) {
        Console.Print(message);
        return false;
    }
    // Needed for an entry that was already valid, whose bounds and flags may have changed.
    FillMeshEntry(&table.Entries[h->*index], h);
    return true;
}

// Stick markers and skinned meshes are ignored here; UpdateEngineObject handles all three kinds.
void EIntersectSegment::UpdateObject(HOBJECT h) {
    if (IsMeshEntryObject(h) && !IsStickMarker(h)) UpdateMeshEntries(h);
}

// Brings table membership in line with the current flags first, then refreshes the entries that
// remain. The object must be a mesh, since RefreshMeshEntry casts it.
void EIntersectSegment::UpdateMeshEntries(HOBJECT h) {
    const bool noIntersect = h->dwFlags & FLAGS_NOINTERSECT, seeThrough = h->dwFlag2 & FLAG2_CAN_SEE_THRU;
    if ((h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS) || (noIntersect && seeThrough)) {
        m_IntersectObjects.FreeIfHolds(h->dwIntersectIdx, h);
        m_CanSeeThruObjects.FreeIfHolds(h->dwCanSeeThruIdx, h);
        return;
    }
    if (noIntersect) m_IntersectObjects.FreeIfHolds(h->dwIntersectIdx, h);
    if (seeThrough) m_CanSeeThruObjects.FreeIfHolds(h->dwCanSeeThruIdx, h);
    const char* message = "ERROR: EIntersectSegment::UpdateObject() BLAD W TABLICY OBIEKTOW!";
    // Stopping at the first failure keeps the same message from being printed twice for one
    // object.
    if (!noIntersect && !RefreshMeshEntry(m_IntersectObjects, &EObjectRecord::dwIntersectIdx, h, message)) return;
    if (!seeThrough) RefreshMeshEntry(m_CanSeeThruObjects, &EObjectRecord::dwCanSeeThruIdx, h, message);
}

// Expects a non-null stick marker; another mesh would be entered in the ordinary tables and then
// fail the check on this one.
void EIntersectSegment::UpdateStickMarker(HOBJECT h) {
    RefreshMeshEntry(m_StickMarkers, &EObjectRecord::dwStickMarkerIdx, h,
                     "ERROR: EIntersectSegment::UpdateStickMarker() BLAD W TABLICY OBIEKTOW!");
}

// Refreshes an existing entry only and does not add a missing one. Flag changes reach
// TestCharacters through this copy.
void EIntersectSegment::UpdateSkinMesh(HOBJECT h) {
    if (h && h->Object && m_SkinMeshes.Holds(h->dwIntersectIdx, h))
        FillSkinEntry(&m_SkinMeshes.Entries[h->dwIntersectIdx], h);
}

// All tables are emptied before the first object is added, so leftover indexes cannot match an old
// entry.
void EIntersectSegment::RefreshAllObjects() {
    m_IntersectObjects.Clear();
    m_CanSeeThruObjects.Clear();
    m_StickMarkers.Clear();
    m_SkinMeshes.Clear();
    for (int i = 0; i < MAX_OBJECTS; ++i)
        if (Engine.Slot(i)->bUsed) AddEngineObject(Engine.Slot(i));
}

// --- Queries ---

bool EIntersectSegment::Intersect(SegmentQuery* query, SegmentHit* hit) {
    const HandedOnWork meter;
    if (!query || !hit) return false;
    // Clearing before the end points are checked means a query without them still leaves an empty
    // result.
    hit->Clear();
    if (!query->pStart || !query->pEnd) return false;
    m_vStart = *query->pStart;
    m_vEnd = *query->pEnd;
    m_vDir = m_vEnd - m_vStart;
    m_fLength = std::sqrt(D3DXVec3Dot(&m_vDir, &m_vDir));
    hit->vSegStart = m_vStart;
    hit->vSegEnd = m_vEnd;
    SegmentBox(m_vStart, m_vEnd, &m_vBoxMin, &m_vBoxMax);
    // The stick marker table takes precedence when both table switches are set.
    const ObjectTable& table =
        query->bThirdTable ? m_StickMarkers : (query->bSeeThroughTable ? m_CanSeeThruObjects : m_IntersectObjects);
    CollectCandidates(query, table);
    FindNearestMeshHit(hit);
    // The character result starts empty even when the characters are skipped, so a caller finds no
    // old part there.
    hit->SkinHit.Clear();
    if (!query->bThirdTable) {
        TestCharacters(query, hit);
        if (hit->SkinHit.bHit) return TakeCharacterHit(hit);
    }
    // A mesh hit counts only once FinishMeshHit has completed it; if that fails, the query reports
    // nothing.
    if (hit->bHit && FinishMeshHit(hit)) return true;
    const SkinMeshHit kept = hit->SkinHit;
    hit->Clear();
    hit->SkinHit = kept;
    hit->vSegStart = m_vStart;
    hit->vSegEnd = m_vEnd;
    return false;
}

// Tests run from cheap to costly: sphere, axis-aligned boxes, the object's own conditions, then
// the oriented box. The candidate array is as long as a table, so it cannot overflow.
void EIntersectSegment::CollectCandidates(const SegmentQuery* query, const ObjectTable& table) {
    m_NumCandidates = 0;
    const float dirSq = D3DXVec3Dot(&m_vDir, &m_vDir);
    for (DWORD i = 0; i < table.dwMax; ++i) {
        const strIntersectEntry& e = table.Entries[i];
        if (!e.bUsed) continue;
        const D3DXVECTOR3 toCentre = e.vCenter - m_vStart;
        // Finds the point of the segment nearest the centre. From (0,0,0) to (10,0,0) with centre
        // (4,3,0), t is 40 / 100 = 0.4, the nearest point (4,0,0) and the squared distance 9. A
        // zero-length segment uses its start.
        const float t = dirSq == 0.0f ? 0.0f : D3DXVec3Dot(&toCentre, &m_vDir) / dirSq;
        const D3DXVECTOR3 nearest = t <= 0.0f ? m_vStart : (t >= 1.0f ? m_vEnd : m_vStart + m_vDir * t);
        const D3DXVECTOR3 off = e.vCenter - nearest;
        if (D3DXVec3Dot(&off, &off) > e.fRadiusSq) continue;
        if (!BoxesMeet(e.vMin, e.vMax, m_vBoxMin, m_vBoxMax)) continue;
        if (!IntersectSegmentBox(&m_vStart, &m_vEnd, &e.vMin, &e.vMax)) continue;
        const HOBJECT h = e.hObject;
        if (h->bBlocked && !query->bIncludeBlocked) continue;
        // HitFilterNone is recognised by its address and not called; other filters receive hIgnore
        // as their argument.
        if (query->pFilter != HitFilterNone && !query->pFilter(h, query->hIgnore)) continue;
        float enter = 0.0f;
        if (!h->Object || !SegmentMeetsOrientedBox(static_cast<const EMesh*>(h->Object)->vCorners, &enter)) continue;
        m_Candidates[m_NumCandidates++] = {enter, h, 0};
    }
}

// Works out whether the segment touches the box and at what parameter it enters. Corner 0 must be
// joined by edges to corners 1, 3 and 4, because these edges serve as the outward face normals.
bool EIntersectSegment::SegmentMeetsOrientedBox(const D3DXVECTOR3 c[8], float* enter) const {
    const D3DXVECTOR3 planes[6][2] = {{c[0] - c[4], c[0]}, {c[4] - c[0], c[4]}, {c[0] - c[1], c[0]},
                                      {c[1] - c[0], c[1]}, {c[0] - c[3], c[0]}, {c[3] - c[0], c[3]}};
    bool startOutside = false, endOutside = false;
    for (const auto& plane : planes) {
        const D3DXVECTOR3 fromStart = m_vStart - plane[1], fromEnd = m_vEnd - plane[1];
        const float s = D3DXVec3Dot(&fromStart, &plane[0]), e = D3DXVec3Dot(&fromEnd, &plane[0]);
        // Both ends lie beyond the same face, so the segment cannot reach the box.
        if (s > 0.0f && e > 0.0f) return false;
        startOutside = startOutside || s > 0.0f;
        endOutside = endOutside || e > 0.0f;
    }
    *enter = 0.0f;
    // Both ends are inside: the segment crosses no face, and entry is at the start, 0.
    if (!startOutside && !endOutside) return true;
    float first = 0.0f, smallest = 0.0f;
    int crossings = 0;
    for (const auto& t : kOrientedBoxTriangles) {
        D3DXVECTOR3 point;
        float at = 0.0f;
        if (!IntersectSegmentTriangleEx(&m_vStart, &m_vEnd, &c[t[0]], &c[t[1]], &c[t[2]], &point, &at)) continue;
        smallest = crossings == 0 ? at : std::fmin(smallest, at);
        if (++crossings == 1) {
            first = at;
            continue;
        }
        if (crossings == 2) {
            const float d = first - at;
            // Two clearly different crossings are entry and exit, and the smaller is the entry:
            // 0.75 then 0.25 gives 0.25. Closer ones come from triangles sharing an edge, so the
            // search goes on.
            if (d < -SAME_CROSSING || d > SAME_CROSSING) {
                *enter = d < 0.0f ? first : at;
                return true;
            }
        }
    }
    if (crossings == 0) return false;
    if (!startOutside) return true;
    // With both ends outside and only one distinct crossing from at most two triangles, the entry
    // stays 0. That can only make FindNearestMeshHit search the mesh earlier, not skip it.
    if (!endOutside || crossings > 2) *enter = smallest;
    return true;
}

// Picks the untested candidate with the smallest entry each round instead of sorting, as the
// search often ends after a few.
void EIntersectSegment::FindNearestMeshHit(SegmentHit* hit) {
    for (DWORD round = 0; round < m_NumCandidates; ++round) {
        strIntersectCandidate* next = nullptr;
        for (DWORD i = 0; i < m_NumCandidates; ++i)
            if (!m_Candidates[i].bTested && (!next || m_Candidates[i].fEnter < next->fEnter)) next = &m_Candidates[i];
        if (!next) return;
        // Boxes entered beyond the hit cannot hold a nearer face. With length 20 and a hit at
        // distance 5 the limit is 0.25, so a box entered at 0.3 ends the search. A zero length
        // tests all candidates.
        if (hit->bHit && m_fLength > 0.0f && next->fEnter > hit->fDistance / m_fLength) return;
        next->bTested = 1;
        TestMeshFaces(next->hObject, hit);
    }
}

// The nearest face of one mesh, searched in model space through its collision record.
bool EIntersectSegment::TestMeshFaces(HOBJECT h, SegmentHit* hit) {
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    // A mesh without a collision record cannot be hit, even though it passed the bounds tests.
    const strCollisionObject* record = CollisionMgr.GetRecord(h);
    if (!record) return false;
    D3DXVECTOR3 start, end, boxMin, boxMax;
    // Moving the two ends into model space once is cheaper than transforming every vertex, and the
    // segment parameter of a hit is the same in both spaces.
    TransformCoord(&start, &m_vStart, &mesh->WorldInverse());
    TransformCoord(&end, &m_vEnd, &mesh->WorldInverse());
    SegmentBox(start, end, &boxMin, &boxMax);
    DWORD bestFace = 0;
    float bestT = 0.0f;
    D3DXVECTOR3 bestPoint;
    bool found = false;
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        const strCollisionBox& box = record->pBoxes[b];
        if (!BoxesMeet(box.vLocalMin, box.vLocalMax, boxMin, boxMax) ||
            !IntersectSegmentBox(&start, &end, &box.vLocalMin, &box.vLocalMax))
            continue;
        for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f) {
            if (!BoxesMeet(record->CM_vFacesDimMin[f], record->CM_vFacesDimMax[f], boxMin, boxMax)) continue;
            // Three indexes per face: face 4 starts at index 12.
            const WORD* v = &record->CM_dwFaces[f * 3];
            D3DXVECTOR3 point;
            float t = 0.0f;
            if (!IntersectSegmentTriangleEx(&start, &end, &record->CM_vVerticesLocal[v[0]],
                                            &record->CM_vVerticesLocal[v[1]], &record->CM_vVerticesLocal[v[2]], &point,
                                            &t))
                continue;
            // Of faces hit at the same parameter, the first one found is kept.
            if (found && t >= bestT) continue;
            found = true, bestT = t, bestFace = f, bestPoint = point;
        }
    }
    if (!found) return false;
    // The parameter is a fraction of the world segment, so a length of 20 and 0.25 give a distance
    // of 5.
    const float distance = m_fLength * bestT;
    // Compares with the best mesh so far; at equal distance the mesh tested later replaces it.
    if (hit->bHit && hit->fDistance < distance) return false;
    hit->bHit = 1;
    TransformCoord(&hit->vPoint, &bestPoint, &mesh->mWorld);
    // Normals follow the inverse transpose, which keeps them upright under uneven scale.
    const D3DXVECTOR3& n = record->CM_vFaceLocalNormal[bestFace];
    const D3DXMATRIX& inv = mesh->WorldInverse();
    // The result is not unit length yet; FinishMeshHit normalises it, once, for the final hit.
    hit->vNormal = D3DXVECTOR3(inv._11 * n.x + inv._12 * n.y + inv._13 * n.z, inv._21 * n.x + inv._22 * n.y + inv._23 * n.z,
                               inv._31 * n.x + inv._32 * n.y + inv._33 * n.z);
    hit->fDistance = distance;
    hit->hObject = h;
    hit->dwFace = bestFace;
    return true;
}

// Characters go straight from the bounds and filter tests to their hit zones, without a candidate
// list. One SkinHit record is passed along for all of them.
void EIntersectSegment::TestCharacters(const SegmentQuery* query, SegmentHit* hit) {
    for (DWORD i = 0; i < m_SkinMeshes.dwMax; ++i) {
        const strIntersectEntry& e = m_SkinMeshes.Entries[i];
        if (!e.bUsed || !BoxesMeet(e.vMin, e.vMax, m_vBoxMin, m_vBoxMax)) continue;
        // Skinned meshes share a single table, so the flag that separates ordinary from sight
        // queries is tested here and not on entry.
        if (query->bSeeThroughTable ? (e.dwFlag2 & FLAG2_CAN_SEE_THRU) : (e.dwFlags & FLAGS_NOINTERSECT)) continue;
        if (e.dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS) continue;
        if (!IntersectSegmentSphere(&m_vStart, &m_vEnd, &e.vCenter, e.fRadius) ||
            !IntersectSegmentBox(&m_vStart, &m_vEnd, &e.vMin, &e.vMax))
            continue;
        const HOBJECT h = e.hObject;
        if (query->pFilter != HitFilterNone && !query->pFilter(h, query->hIgnore)) continue;
        SkinMeshHit& part = hit->SkinHit;
        if (query->bCoarseFarSkins) {
            const D3DXVECTOR3 toCentre = e.vCenter - m_vStart;
            const float d = D3DXVec3Length(&toCentre);
            // Beyond the coarse range, the character's centre stands in for an exact hit, provided
            // it is nearer than the part found so far. The distance runs from the segment's start
            // to that centre.
            if (query->fCoarseRange < d && (!part.bHit || d < part.fDistance)) {
                part.bHit = 1;
                part.hObject = h;
                part.vPoint = e.vCenter;
                part.vNormal = FacingBack(m_vDir, m_fLength);
                part.fDistance = d;
                CopyStr(part.szNode, sizeof part.szNode, "Bip01");
                // TakeCharacterHit turns this zone name into the body part, so the coarse hit
                // needs one as well.
                CopyStr(part.szZone, sizeof part.szZone, "tulow");
                continue;
            }
        }
        if (h && h->Object)
            ESkinMeshCollision::IntersectSegment(&static_cast<const ESkinMesh*>(h->Object)->m_Collision, &part);
    }
}

bool EIntersectSegment::TakeCharacterHit(SegmentHit* hit) {
    SkinMeshHit& part = hit->SkinHit;
    // At equal distance the mesh wins: with both at 5.0 the character is dropped.
    if (hit->bHit && hit->fDistance <= part.fDistance) {
        part.bHit = 0;
        if (FinishMeshHit(hit)) return true;
        // Here part refers to a field inside hit, so it is copied out before Clear and put back
        // afterwards.
        const SkinMeshHit kept = part;
        hit->Clear();
        hit->SkinHit = kept;
        hit->vSegStart = m_vStart;
        hit->vSegEnd = m_vEnd;
        return false;
    }
    hit->bHit = 1;
    hit->bSkinMeshHit = 1;
    hit->fDistance = part.fDistance;
    hit->vPoint = part.vPoint;
    hit->vNormal = part.vNormal;
    hit->hObject = part.hObject;
    // Face and material describe meshes only, and zero overwrites what a farther mesh hit may have
    // left.
    hit->dwFace = 0;
    hit->dwMaterial = 0;
    CopyStr(hit->szNode, sizeof hit->szNode, part.szNode);
    hit->dwBodyPart = SegmentHit::BodyPartFromZone(part.szZone);
    return true;
}

// Unit normal and the texture of the hit face's subset.
bool EIntersectSegment::FinishMeshHit(SegmentHit* hit) {
    const HOBJECT h = hit->hObject;
    if (!h || h->dwType != OT_MESH) {
        Console.Print("ERROR in EIntersectSegment: bylo trafienie i trafiony HOBJECT nie jest meshem a powinien!");
        return false;
    }
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    if (!mesh) {
        Console.Print("ERROR: EIntersectSegment, bylo trafienie i trafiony EMesh to NULL");
        return false;
    }
    if (!mesh->pRecord) {
        Console.Print(" *** Fizyka *** EMeshMgr::strmesh nie posiada tablicy subsetow!");
        return false;
    }
    const float length = D3DXVec3Length(&hit->vNormal);
    // A normal of zero length cannot be normalised, so it becomes straight up.
    hit->vNormal = length == 0.0f ? D3DXVECTOR3(0.0f, 1.0f, 0.0f) : hit->vNormal / length;
    hit->dwMaterial = 0;
    // Finds the subset whose face range holds the hit: start 10 and count 5 cover faces 10 to 14.
    // The AttribId check keeps the index inside SubsetTextures; without a match the material stays
    // 0.
    for (const D3DXATTRIBUTERANGE& range : mesh->pRecord->AttribTable)
        if (hit->dwFace >= range.FaceStart && hit->dwFace < range.FaceStart + range.FaceCount &&
            range.AttribId < EMesh::MAX_SUBSETS)
            hit->dwMaterial = mesh->SubsetTextures[range.AttribId];
    return true;
}

// --- Consistency checks ---

void EIntersectSegment::CheckTable(const ObjectTable& table, const char* tableName, bool stickMarkers) {
    const char* check = stickMarkers ? "CheckStickMarkersTable"
                                     : (&table == &m_IntersectObjects ? "CheckIntersectTable" : "CheckCanSeeThruTable");
    const bool sight = &table == &m_CanSeeThruObjects;
    // Repeats the rules by which AddObject chooses a table, so a change to one has to be made in
    // the other.
    const auto belongs = [&](HOBJECT h) {
        if (stickMarkers) return IsStickMarker(h);
        if (!Registrable(h) || IsStickMarker(h)) return false;
        return sight ? !(h->dwFlag2 & FLAG2_CAN_SEE_THRU) : !(h->dwFlags & FLAGS_NOINTERSECT);
    };
    const auto held = [&](HOBJECT h) {
        for (DWORD i = 0; i < table.dwMax; ++i)
            if (table.Entries[i].bUsed && table.Entries[i].hObject == h) return true;
        return false;
    };
    int expected = 0, entries = 0;
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        const HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !belongs(h)) continue;
        ++expected;
        if (held(h)) continue;
        Console.Printf("ERROR: void EIntersectSegment::%s(): POPRAWNEGO OBIEKTU Z SILNIKA NIE MA W %s", check, tableName);
        Console.Printf("Problemowy Mesh=%s", h->szFileName);
    }
    // Summing works as a count because the fill methods set bUsed to exactly 1.
    for (DWORD i = 0; i < table.dwMax; ++i) entries += table.Entries[i].bUsed;
    if (entries == expected) return;
    Console.Printf("ERROR: void EIntersectSegment::%s(): TABLICA %s ZAWIERA ZLA ILOSC ELEMENTOW!", check, tableName);
    // Positive for surplus entries, negative for missing ones: 12 entries against 10 expected
    // prints 2.
    Console.Printf("NumObjectsTable_LEFT=%d", entries - expected);
    for (DWORD i = 0; i < table.dwMax; ++i) {
        const strIntersectEntry& e = table.Entries[i];
        if (!e.bUsed) continue;
        const HOBJECT h = e.hObject;
        // Only the first reason that applies is printed for an entry, and the null test has to
        // precede the reads of the record.
        if (!h || !h->bUsed) Console.Print("hObject has NO object...!");
        else if (h->dwType != OT_MESH || !h->Object) Console.Print("object is NOT EMesh!");
        else if (stickMarkers && !IsStickMarker(h)) Console.Print("object is NOT Stick Marker!!!");
        else if (!stickMarkers && IsStickMarker(h)) Console.Print("ERROR: obiekt na liscie Intersect jest Stick Markerem!");
        else if (!stickMarkers && !sight && (h->dwFlags & FLAGS_NOINTERSECT)) Console.Print("object is NOINTERSECT!");
        else if (!stickMarkers && sight && (h->dwFlag2 & FLAG2_CAN_SEE_THRU)) Console.Print("object is CAN_SEE_THRU!");
        else if (!stickMarkers && (h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS)) Console.Print("object is DISCARD_ALL_PHYSICS!");
    }
}

void EIntersectSegment::CheckIntersectTable() {
    CheckTable(m_IntersectObjects, "m_IntersectObjects", false);
}

void EIntersectSegment::CheckCanSeeThruTable() {
    CheckTable(m_CanSeeThruObjects, "m_CanSeeThruObjects", false);
}

void EIntersectSegment::CheckStickMarkersTable() {
    CheckTable(m_StickMarkers, "m_StickMarkers", true);
}
