// The segment-query manager: what a segment from one point to another hits first among
// the world's static meshes (per-face, through their collision records) and the hit
// zones of skinned characters. It keeps its own tables of the objects with bounding
// spheres and boxes: ordinary queries, sight queries, stick markers and characters.
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"
#include "physics/HitFilters.h"

// One object of a segment-query table.
struct strIntersectEntry {
    BYTE bUsed;
    HOBJECT hObject;
    D3DXVECTOR3 vCenter;
    float fRadiusSq; // mesh entries
    float fRadius;   // skinned-mesh entries
    D3DXVECTOR3 vMin, vMax;
    DWORD dwFlags;
    DWORD dwFlag2;
};

// A mesh that passed the coarse tests of the current query, with the segment parameter
// at which the segment enters its oriented box.
struct strIntersectCandidate {
    float fEnter;
    HOBJECT hObject;
    BYTE bTested;
};

constexpr DWORD MAX_INTERSECT_SEGMENT_OBJECTS = 4096;
constexpr DWORD MAX_INTERSECT_SEGMENT_SKIN_MESHES = 1024;

template <DWORD N>
struct strIntersectTable {
    DWORD dwMax = 0;       // highest used slot + 1
    DWORD dwFirstFree = 0; // every slot below it is used, so searches for a free one start here
    strIntersectEntry Entries[N] = {};

    bool Holds(DWORD slot, HOBJECT h) const { return slot < dwMax && Entries[slot].bUsed && Entries[slot].hObject == h; }
    // Frees the slot and drops the used length past the unused slots below it.
    void Free(DWORD slot);
    // Frees the slot when it holds the object (an object is only ever at the slot its
    // record names).
    void FreeIfHolds(DWORD slot, HOBJECT h) {
        if (Holds(slot, h)) Free(slot);
    }
    // The first unused slot from `from` below the used length, else the used length.
    DWORD FreeSlot(DWORD from) const;
    // Books a slot FreeSlot gave once its entry is filled: the used length and the
    // free-slot cursor move past it.
    void Taken(DWORD slot);
    void Clear();
};

class EIntersectSegment {
public:
    void AddEngineObject(HOBJECT h);
    void AddObject(HOBJECT h);
    void AddSkinMesh(HOBJECT h);
    void RemoveObject(HOBJECT h);
    // After the object moved or its flags changed.
    void UpdateEngineObject(HOBJECT h);
    void UpdateObject(HOBJECT h);
    void UpdateStickMarker(HOBJECT h);
    void UpdateSkinMesh(HOBJECT h);
    // Every table rebuilt from the engine's object table, after a saved game is loaded.
    void RefreshAllObjects();
    // The first hit of the query's segment; false (and the hit cleared but for the
    // segment's copies) when nothing counts.
    bool Intersect(SegmentQuery* query, SegmentHit* hit);
    // A mesh object of the prefab "prefabs\special\hero_stick.x".
    static bool IsStickMarker(HOBJECT h);

    // Consistency checks against the engine's object table; nothing calls them.
    void CheckIntersectTable();
    void CheckCanSeeThruTable();
    void CheckStickMarkersTable();

    DWORD GetMaxIntersect() const { return m_IntersectObjects.dwMax; }
    DWORD GetMaxCanSeeThru() const { return m_CanSeeThruObjects.dwMax; }
    DWORD GetMaxStickMarkers() const { return m_StickMarkers.dwMax; }
    DWORD GetMaxSkinMeshes() const { return m_SkinMeshes.dwMax; }
    const strIntersectEntry& IntersectEntry(DWORD slot) const { return m_IntersectObjects.Entries[slot]; }
    const strIntersectEntry& CanSeeThruEntry(DWORD slot) const { return m_CanSeeThruObjects.Entries[slot]; }
    const strIntersectEntry& StickMarkerEntry(DWORD slot) const { return m_StickMarkers.Entries[slot]; }
    const strIntersectEntry& SkinMeshEntry(DWORD slot) const { return m_SkinMeshes.Entries[slot]; }

    // The current segment, read by the hit-zone test of the skinned meshes while a
    // query runs.
    D3DXVECTOR3 m_vStart{0, 0, 0}, m_vEnd{0, 0, 0};
    D3DXVECTOR3 m_vDir{0, 0, 0};
    float m_fLength = 0.0f;
    D3DXVECTOR3 m_vBoxMin{0, 0, 0}, m_vBoxMax{0, 0, 0};

private:
    using ObjectTable = strIntersectTable<MAX_INTERSECT_SEGMENT_OBJECTS>;

    static void FillMeshEntry(strIntersectEntry* entry, HOBJECT h);
    static void FillSkinEntry(strIntersectEntry* entry, HOBJECT h);
    bool RefreshMeshEntry(ObjectTable& table, DWORD EObjectRecord::*index, HOBJECT h, const char* message);
    // UpdateObject for a mesh object known not to be a stick marker.
    void UpdateMeshEntries(HOBJECT h);
    void CheckTable(const ObjectTable& table, const char* tableName, bool stickMarkers);

    void CollectCandidates(const SegmentQuery* query, const ObjectTable& table);
    bool SegmentMeetsOrientedBox(const D3DXVECTOR3 corners[8], float* enter) const;
    void FindNearestMeshHit(SegmentHit* hit);
    bool TestMeshFaces(HOBJECT h, SegmentHit* hit);
    void TestCharacters(const SegmentQuery* query, SegmentHit* hit);
    bool TakeCharacterHit(SegmentHit* hit);
    bool FinishMeshHit(SegmentHit* hit);

    ObjectTable m_IntersectObjects;
    ObjectTable m_CanSeeThruObjects;
    ObjectTable m_StickMarkers;
    strIntersectTable<MAX_INTERSECT_SEGMENT_SKIN_MESHES> m_SkinMeshes;
    strIntersectCandidate m_Candidates[MAX_INTERSECT_SEGMENT_OBJECTS] = {};
    DWORD m_NumCandidates = 0;
};

extern EIntersectSegment IntersectSegment;
