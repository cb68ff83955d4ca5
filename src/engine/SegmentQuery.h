// The records of a segment query: the parameters every caller builds (SegmentQuery)
// and the first hit it gets back (SegmentHit, with its skinned-model part SkinMeshHit).
// The query itself is run by the segment-query manager (EIntersectSegment::Intersect).
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// Predicate (object, ignored object): the object is a candidate only when it returns true.
typedef bool (*HitFilter)(HOBJECT object, HOBJECT ignored);

// The default filter: no filtering; a query never calls it.
bool HitFilterNone(HOBJECT object, HOBJECT ignored);

struct SegmentQuery {
    const D3DXVECTOR3* pStart = nullptr;
    const D3DXVECTOR3* pEnd = nullptr;
    HitFilter pFilter = HitFilterNone;
    HOBJECT hIgnore = nullptr; // the filter's second argument, usually the shooter
    // Test the see-through table; skinned models are then skipped by dwFlag2 0x1000
    // instead of dwFlags 0x80.
    BYTE bSeeThroughTable = 0;
    // Skinned models farther than fCoarseRange are hit at their origin, untested.
    BYTE bCoarseFarSkins = 0;
    float fCoarseRange = 5000.0f;
    BYTE bIncludeBlocked = 0; // also objects hidden behind a visibility blocker
    BYTE bThirdTable = 0;     // the manager's third table and no skinned models
};

// Body parts of a skinned-model hit, told apart by the letters of the hit zone's name.
enum : DWORD {
    BODY_PART_NONE = 0,
    BODY_PART_HEAD = 1,      // "glowa"
    BODY_PART_LEFT_ARM = 2,  // "lewa_reka"
    BODY_PART_RIGHT_ARM = 3, // "prawa_reka"
    BODY_PART_LEFT_LEG = 4,  // "lewa_noga"
    BODY_PART_RIGHT_LEG = 5, // "prawa_noga"
};

struct SkinMeshHit {
    BYTE bHit;
    HOBJECT hObject;
    D3DXVECTOR3 vPoint;
    D3DXVECTOR3 vNormal; // for a coarse hit, the reversed segment direction
    float fDistance;
    char szNode[128]; // skeleton node the zone is tied to; "Bip01" for a coarse hit
    char szZone[128]; // hit-zone name; "tulow" for a coarse hit

    SkinMeshHit() { Clear(); }
    void Clear();
};

struct SegmentHit {
    BYTE bHit;
    D3DXVECTOR3 vPoint;
    float fDistance;
    D3DXVECTOR3 vNormal; // unit length; (0, 1, 0) when the raw normal has none
    HOBJECT hObject;
    DWORD dwFace;     // face index in the mesh (mesh hits)
    DWORD dwMaterial; // texture id of the hit face's subset; 0 for skinned models
    float fUnused[2];
    D3DXVECTOR3 vSegStart;
    D3DXVECTOR3 vSegEnd;
    BYTE bSkinMeshHit;
    DWORD dwBodyPart;
    char szNode[128];
    SkinMeshHit SkinHit; // the best skinned-model hit found

    SegmentHit() {
        SkinHit.Clear();
        Clear();
    }
    // Zeroes every field but SkinHit.
    void Clear();

    // BODY_PART_* from a hit zone's name: 'g' first; 'l' with 'r' or 'n' sixth;
    // 'p' with 'r' or 'n' seventh. Case-sensitive; anything else is none.
    static DWORD BodyPartFromZone(const char* zone);
};
