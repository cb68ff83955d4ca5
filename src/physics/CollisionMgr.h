// The collision manager: for every static mesh a copy of its triangles in model and
// world space with per-face bounds, normals and face boxes; query volumes ("finders")
// with their lists of touched objects; the triangles near a box handed to movers; and
// the reach test of light and projector finders.
//
// Boxes are closed: two boxes meet when min1 <= max2 and min2 <= max1 on every axis.
// Corners of every eight-corner box follow GetBoxEdges (app/Geometry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

// One face box: a run of consecutive faces with its model and world bounds.
struct strCollisionBox {
    D3DXVECTOR3 vLocalMin, vLocalMax;
    D3DXVECTOR3 vWorldMin, vWorldMax;
    DWORD dwFirstFace;
    DWORD dwFaceCount;
};

// The collision record of one static mesh. The arrays belong to the manager.
struct strCollisionObject {
    BYTE bUsed;
    HOBJECT hObject;
    D3DXVECTOR3 vLocalMin, vLocalMax;
    D3DXVECTOR3 vWorldMin, vWorldMax;
    D3DXVECTOR3 vWorldCorners[8];
    DWORD dwNumVertices;
    D3DXVECTOR3* CM_vVerticesLocal;
    D3DXVECTOR3* CM_vVerticesWorld;
    DWORD dwNumFaces;
    WORD* CM_dwFaces; // three vertex indices per face
    D3DXVECTOR3* CM_vFacesDimMin;
    D3DXVECTOR3* CM_vFacesDimMax;
    D3DXVECTOR3* CM_vFaceLocalNormal;
    D3DXVECTOR3* CM_vFacesAABB_Min;
    D3DXVECTOR3* CM_vFacesAABB_Max;
    D3DXVECTOR3* CM_vFaceNormal;
    DWORD dwNumBoxes;
    strCollisionBox* pBoxes;
    // The world matrix the world data was last brought to; the per-face part is of that
    // matrix only while bFacesCurrent.
    D3DXMATRIX mWorld;
    BYTE bWorldKnown;
    BYTE bFacesCurrent;
    // The one allocation that holds every array above.
    BYTE* pArrays;
};

// A world triangle handed to a mover.
struct strCollisionTrojkat {
    D3DXVECTOR3 vA, vB, vC;
    D3DXVECTOR3 vNormal; // unit
    D3DXVECTOR3 vMin, vMax;
    DWORD dwMark; // the consumer's scratch word; the manager never writes it
    HOBJECT hObject;
};

struct strFinder;
class EMesh;

// One entry of a touch list. The finder's list itself is a contiguous array of the
// manager's (see FinderList); each entry sits in the chain of its object's entries, so
// that an object finds, moves and drops its own entries without walking every list.
struct strFinderTouch {
    BYTE bUsed;
    HOBJECT hObject;
    strFinder* pFinder;
    strFinderTouch* pNextOfObject;
    strFinderTouch* pPrevOfObject;
};

struct strFrustumTriangle {
    D3DXVECTOR3 v[3];
};

enum : DWORD {
    FINDER_LIGHT_SPHERE = 0,
    FINDER_PROJECTOR = 1,
    FINDER_BOX = 2,
};

// Precision of FinderTouchesObject.
enum : DWORD {
    REACH_OBJECTS_AABB = 0,
    REACH_SUBSETS_AABB = 1,
    REACH_TRIANGLES_AABB = 2,
    REACH_EXACT = 3,
};

// Triangle gathers of CollideFinder, one per kind of mover.
enum : DWORD {
    COLLIDE_HERO = 0,
    COLLIDE_RAGDOLL = 1,
    COLLIDE_RIGID_BODY = 2,
};

// What a run of box tests answered, as the range each side of the tested box may move over
// without changing an answer. A finder's last rigid-body gather: a box moved within it
// gathers the same triangles, while the finder's gather stamp is the one it was taken at.
// An object's last touch refresh: a box moved within it meets the same touch boxes.
struct strGatherWindow {
    D3DXVECTOR3 vMaxLo, vMaxHi; // the box's max corner: vMaxLo <= max < vMaxHi
    D3DXVECTOR3 vMinLo, vMinHi; // the box's min corner: vMinLo < min <= vMinHi
    std::uint64_t qwStamp;      // 0: no window
    bool Admits(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const;
};

// What a move of a box finder for its last rigid-body gather did: nothing (Refused); moved
// it where that gather still answers (Kept); or moved it as MoveBoxFinder does (Moved).
enum class GatherMove { Refused, Kept, Moved };

// A query volume with its touch list (objects whose boxes meet the touch box).
struct strFinder {
    DWORD dwType;
    D3DXVECTOR3 vCenter;
    float fRange;
    ERotation rOrientation;
    float fAngle;
    strFrustumTriangle tLocalFrustum[8];
    strFrustumTriangle tFrustum[8];
    D3DXVECTOR3 vFrustumNormals[8]; // outward
    D3DXVECTOR3 vAABBmin, vAABBmax; // relative to vCenter
    D3DXVECTOR3 vBoxMin, vBoxMax;
    D3DXVECTOR3 vTouchMin, vTouchMax;
    BYTE bTouchListShort;  // an entry was refused (full table): the next move rebuilds the list
                           // (or keeps it when a rebuild would give it back unchanged)
    // Gather stamp: it moves whenever a gather of static-mesh triangles from this finder
    // (rigid-body and ragdoll modes) could give another answer: the box moved, an entry that
    // could add triangles joined or left the list, or such an object's world data or flags
    // changed. Changes of hGatherExcept (the object the last gather left out) do not move it.
    std::uint64_t qwGatherStamp;
    HOBJECT hGatherExcept;
    strGatherWindow Window; // of the last rigid-body gather
    // The stamp the last gather ended at (0 once a move has followed it), and whether the
    // next rigid-body gather notes a window: only when nothing else moved the stamp between
    // the last gather and the first move after it, as a window would then have had a use.
    std::uint64_t qwGatherEnd;
    BYTE bNoteWindow;
    // Since the last rigid-body gather: the objects whose changes may alter what a gather from
    // a box within TestWindow gives, and whether anything else may (bChangesUnknown). The test
    // window bounds every test of that gather (qwStamp 1 while it does): from a box within it,
    // the objects not listed answer every test as they did.
    static constexpr DWORD MAX_CHANGES = 16;
    HOBJECT hChanged[MAX_CHANGES];
    BYTE bNumChanged;
    BYTE bChangesUnknown;
    strGatherWindow TestWindow;
};

// Boxes one array a coordinate of a corner: a walk tests four boxes a step.
template <std::size_t N>
struct BoxColumns {
    float minX[N], minY[N], minZ[N];
    float maxX[N], maxY[N], maxZ[N];
    void Set(std::size_t i, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
        minX[i] = boxMin.x, minY[i] = boxMin.y, minZ[i] = boxMin.z;
        maxX[i] = boxMax.x, maxY[i] = boxMax.y, maxZ[i] = boxMax.z;
    }
};

class ECollisionMgr {
public:
    static constexpr DWORD MAX_FINDERS = 1000;
    static constexpr DWORD MAX_TOUCHES = 15000;
    static constexpr DWORD MAX_OBJECTS_IN_COLLISION_MGR = 6144;
    static constexpr float TOUCH_MARGIN = 65.0f;
    static constexpr DWORD FACES_PER_BOX = 100;

    ECollisionMgr();

    // Records of static meshes; other types have none.
    void AddObject(HOBJECT h);
    void RemoveObject(HOBJECT h);
    // After a move or a flag change: the object's touch entries, then (static meshes)
    // its world data.
    void UpdateObject(HOBJECT h);

    // Appends to buffer[*count ..] the triangles of the collidable objects of the box
    // finder's touch list that meet its box, as the mode asks (COLLIDE_*); true when
    // at least one was appended. The caller resets *count for a fresh gather. The triangles
    // of `except` (a mover's own collision object) are left out.
    bool CollideFinder(strFinder* finder, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity, DWORD mode,
                       HOBJECT except = nullptr);
    bool CollideBox(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax, DWORD* count,
                    strCollisionTrojkat* buffer, DWORD capacity, DWORD mode);

    // Finders. Add... returns null for null arguments or a full table; Move... does
    // nothing for the wrong kind of finder. The caller releases what it added.
    strFinder* AddBoxFinder(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
    void MoveBoxFinder(strFinder* finder, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
    // Moves a box finder where its last rigid-body gather (its window, at its stamp) would
    // give the same triangles and its touch list stays, its gather stamp staying too (Kept).
    // A short list is rebuilt as MoveBoxFinder rebuilds it: the move is Kept when the rebuild
    // moved no gather stamp, and completes as MoveBoxFinder's otherwise (Moved).
    GatherMove MoveBoxFinderWithinGather(strFinder* finder, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
    // The objects that changed since the box finder's last rigid-body gather, when a rigid-body
    // gather leaving out `except` would now give that gather's triangles but for the runs of
    // those objects, and would note no window; null otherwise.
    const HOBJECT* ChangesSinceGather(const strFinder* finder, HOBJECT except, DWORD* count) const;
    // Appends to buffer[*count ..] the triangles one object of the list gives a rigid-body gather,
    // as CollideFinder appends them at that place.
    void RegatherObject(strFinder* finder, HOBJECT h, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity);
    // Ends a rigid-body gather made of the last one with the changed objects regathered.
    void EndRegather(strFinder* finder);
    strFinder* AddLightSphereFinder(const D3DXVECTOR3* position, float radius);
    void MoveLightSphereFinder(strFinder* finder, const D3DXVECTOR3* position, float radius);
    strFinder* AddProjectorFinder(const D3DXVECTOR3* position, const ERotation* orientation, float range,
                                  float angle);
    void MoveProjectorFinder(strFinder* finder, const D3DXVECTOR3* position, const ERotation* orientation,
                             float range, float angle);
    void ReleaseFinder(strFinder* finder);
    DWORD GetNumTouching(const strFinder* finder) const;
    // The n-th object of the touch list (newest first); null past the end.
    HOBJECT GetTouchingObject(const strFinder* finder, DWORD n) const;
    void RefreshObjectTouches(HOBJECT h);
    // After a change of the object's flag words: the gather stamps of the finders it may
    // give triangles to move.
    void NoteFlagsChanged(HOBJECT h);

    // Whether a light-sphere or projector finder reaches the object (REACH_* level).
    bool FinderTouchesObject(const strFinder* finder, HOBJECT h, DWORD level);
    bool LightSphereTouchesFaces(const strFinder* finder, HOBJECT h, DWORD level);
    bool ProjectorTouchesFaces(const strFinder* finder, HOBJECT h, DWORD level);
    static bool FrustumTouchesBox(const strFrustumTriangle triangles[8], const D3DXVECTOR3 normals[8],
                                  const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
    static double PointTriangleDistanceD(const double a[3], const double b[3], const double c[3],
                                         const double p[3]);
    static double PointSegmentDistanceD(const double a[3], const double b[3], const double p[3],
                                        double* closest);

    // Debugging aid: the touch count and the filled touch entries on the console.
    void RenderFinder(const strFinder* finder) const;

    // The record of an object, or null when it has none in use.
    const strCollisionObject* GetRecord(HOBJECT h) const;
    DWORD GetNumFinders() const { return m_dwNumFinders; }
    DWORD GetMaxTouch() const { return m_iMaxTouch; }

private:
    struct FinderSlot {
        BYTE bUsed;
        strFinder finder;
    };

    strCollisionObject* RecordOf(HOBJECT h);
    bool BuildRecord(strCollisionObject* record, HOBJECT h);
    // Carves the record's arrays out of one allocation.
    static void AllocRecordArrays(strCollisionObject* record, DWORD numBoxes);
    void BuildFaceBoxes(strCollisionObject* record, HOBJECT h);
    void FreeRecord(strCollisionObject* record);
    void UpdateWorldData(HOBJECT h, bool always);
    void UpdateWorldBoxes(strCollisionObject* record, const D3DXMATRIX& world, const EMesh* mesh);
    static void UpdateWorldFaces(const strCollisionObject& record, const D3DXMATRIX& world);
    template <class BoxTest>
    bool GatherObject(BoxTest& meets, const strFinder* finder, HOBJECT h, DWORD slot, DWORD* count,
                      strCollisionTrojkat* buffer, DWORD capacity, DWORD mode);
    static void EndGather(strFinder* finder);
    template <class BoxTest>
    void AddFaceTriangles(BoxTest& meets, const strCollisionObject* record, DWORD* count, strCollisionTrojkat* buffer,
                          DWORD capacity, bool* added);
    void AddBoxTriangles(const D3DXVECTOR3* queryMin, const D3DXVECTOR3* queryMax, HOBJECT h,
                         const D3DXVECTOR3 corners[8], DWORD* count, strCollisionTrojkat* buffer, DWORD capacity,
                         bool* added);
    static bool MakeTriangleRecord(const D3DXVECTOR3* queryMin, const D3DXVECTOR3* queryMax,
                                   strCollisionTrojkat* record, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                   const D3DXVECTOR3* c);
    bool UsesBoxTriangles(const strCollisionObject* record, DWORD mode) const;

    strFinder* AllocFinder();
    void FreeFinder(strFinder* finder);
    strFinder* NewFinder(DWORD type);
    static void SetBoxFields(strFinder* finder, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax);
    static void SetLightSphereFields(strFinder* finder, const D3DXVECTOR3* position, float radius);
    static void SetProjectorFields(strFinder* finder, const D3DXVECTOR3* position, const ERotation* orientation,
                                   float range, float angle);
    static void BuildProjectorFrustum(strFinder* finder);
    // An object's touch entries in every finder's list, and whether the world box it had
    // when they were last brought up to date is known (m_KnownBoxes holds it).
    struct ObjectTouches {
        strFinderTouch* pFirst;
        bool bBoxKnown;
    };

    void RefreshFinderTouches(strFinder* finder);
    static bool TouchBoxHolds(const strFinder& finder, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    template <class Meets>
    void VisitTouchingSlots(const strFinder* finder, Meets meets);
    template <class Visit>
    bool CheckSlotBoxes(DWORD begin, DWORD end, Visit visit);
    bool RebuildKeepsList(strFinder* finder);
    strFinderTouch* AllocTouch();
    void FreeTouch(strFinderTouch* touch);
    void LinkTouch(strFinder* finder, HOBJECT h);
    // A finder's touch list, oldest entry first (the list's order, newest first, reads it
    // from the back). The walks of the gathers and the reach tests read these few
    // contiguous bytes instead of chasing entries across the touch table.
    struct FinderListEntry {
        HOBJECT hObject;
        DWORD dwTouch; // the entry's place in the touch table
        DWORD dwSlot;  // the object's engine slot
    };
    using FinderList = std::vector<FinderListEntry>;
    FinderList m_FinderLists[MAX_FINDERS];
    bool MatchMeshes(const strFinder* finder, const FinderList& list, size_t* met, bool* same);
    FinderList& ListOf(const strFinder* finder) { return m_FinderLists[SlotOf(finder)]; }
    const FinderList& ListOf(const strFinder* finder) const { return m_FinderLists[SlotOf(finder)]; }
    // Each list's descents: the entries that sit lower in the touch table than the entry
    // before them. Only a list without any is in table order.
    DWORD m_ListDescents[MAX_FINDERS] = {};
    void EraseListEntry(strFinder* finder, FinderList::iterator at);
    void UnlinkTouch(strFinderTouch* touch);
    void UnchainTouch(strFinderTouch* touch);
    void ClearTouches(strFinder* finder);
    void ClearObjectTouches(HOBJECT h);
    ObjectTouches* TouchesOf(HOBJECT h);
    bool InTouchList(const strFinder* finder, HOBJECT h);
    bool FaceIsCandidate(const strFinder* finder, const strCollisionObject* record, DWORD face) const;

    DWORD m_dwNumFinders = 0;
    FinderSlot m_Finders[MAX_FINDERS];
    DWORD m_iMaxTouch = 0;
    DWORD m_dwFirstFreeTouch = 0; // no entry below it is free
    DWORD m_dwTouchesInUse = 0;
    bool m_bTouchOverflowReported = false;
    DWORD m_dwTouchStamp = 0;
    strFinderTouch m_tTouchTable[MAX_TOUCHES];
    // One bit an entry of the touch table, set while it is in use: the search for the
    // lowest free entry reads 64 entries a step.
    static constexpr DWORD TOUCH_WORDS = (MAX_TOUCHES + 63) / 64;
    std::uint64_t m_TouchInUse[TOUCH_WORDS] = {};
    DWORD LowestFreeTouchFrom(DWORD first) const;
    // A full table that has reported its overflow and given up its search refuses every
    // entry without changing itself.
    bool RefusesQuietly() const {
        return m_dwTouchesInUse == MAX_TOUCHES && m_bTouchOverflowReported && m_dwFirstFreeTouch == MAX_TOUCHES;
    }
    ObjectTouches m_ObjectTouches[MAX_OBJECTS];
    // Moves whenever a touch box is set, as before every rebuild of a list.
    std::uint64_t m_qwReachEpoch = 1;
    // Each slot's touch window, noted by a refresh that linked every finder its box met and
    // valid while the epoch stays at the window's stamp; and the epoch its last full refresh
    // saw: a refresh notes a window only when nothing changed the epoch since that one.
    struct TouchWindow {
        strGatherWindow Window;
        std::uint64_t qwSeenEpoch;
    };
    TouchWindow m_TouchWindows[MAX_OBJECTS] = {};
    strGatherWindow TouchWindowOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const;
    // heldLong: the finders marked with the stamp whose lists are not short.
    void LinkMeetingFinders(HOBJECT h, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, DWORD stamp,
                            DWORD heldLong);
    // The box of each slot's object when its touches were last brought up to date; while it
    // is not known, a box that meets every box.
    static_assert(MAX_OBJECTS % 4 == 0);
    BoxColumns<MAX_OBJECTS> m_KnownBoxes;
    void SetKnownBox(DWORD slot, bool known, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    void ForgetKnownBox(DWORD slot);
    bool IsKnownBox(DWORD slot, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const;
    // The finders newest first (the order an object's refresh links them in), each with its
    // touch box, the refresh mark and whether its list is short, one array a field: an
    // object's refresh tests every touch box, four a step (reading whole steps past the last
    // place). m_FinderPlace gives each slot's place here.
    static_assert(MAX_FINDERS % 4 == 0);
    struct FinderReaches : BoxColumns<MAX_FINDERS> {
        DWORD stamp[MAX_FINDERS]; // the mark of the object refresh that found the finder's entry
        DWORD slot[MAX_FINDERS];
        DWORD listShort[MAX_FINDERS]; // the finder's bTouchListShort
    };
    FinderReaches m_Reach = {};
    DWORD m_dwFinderOrderCount = 0;
    DWORD m_dwShortLists = 0; // the places whose lists are short
    WORD m_FinderPlace[MAX_FINDERS] = {};
    DWORD SlotOf(const strFinder* finder) const;
    DWORD PlaceOf(const strFinder* finder) const { return m_FinderPlace[SlotOf(finder)]; }
    // Moves places from .. from + count - 1 to start at `to`, renumbering m_FinderPlace.
    void MoveReaches(DWORD from, DWORD to, DWORD count);
    void SetTouchBox(strFinder* finder, const D3DXVECTOR3& touchMin, const D3DXVECTOR3& touchMax);
    void SetListShort(strFinder* finder, bool listShort);
    // The world box of each engine slot's collision record (an empty box, which meets
    // nothing, while the slot's object has none): body gathers test these contiguous boxes
    // before reading the object or its record.
    struct RecordBox {
        D3DXVECTOR3 vMin, vMax;
    };
    RecordBox m_RecordBoxes[MAX_OBJECTS];
    static RecordBox NoRecordBox();
    void SetRecordBox(const strCollisionObject* record, bool present);
    strCollisionObject m_Objects[MAX_OBJECTS_IN_COLLISION_MGR];
    DWORD m_dwFirstFreeRecord = 1; // no record from 1 up to it is free

    // Gather stamps (strFinder::qwGatherStamp): every move takes the next value.
    std::uint64_t m_qwGatherStamp = 0;
    void StepGatherStamp(strFinder* finder) { finder->qwGatherStamp = ++m_qwGatherStamp; }
    // A move of the stamp for a change no list of changed objects describes.
    void MoveGatherStamp(strFinder* finder) {
        StepGatherStamp(finder);
        finder->bChangesUnknown = 1;
    }
    static void NoteChangedObject(strFinder* finder, HOBJECT h);
    // A move of the finder's box, its stamp having been `stamp` before the move.
    void NoteBoxMove(strFinder* finder, std::uint64_t stamp);
    // The entry of h in the finder's list was added or dropped.
    void NoteTouchChange(strFinder* finder, HOBJECT h);
    // The object's record box was boxMin .. boxMax before a change of its world data or flags
    // (the same box after a flag change).
    void NoteObjectChange(HOBJECT h, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
};

extern ECollisionMgr CollisionMgr;

// Closed boxes: they meet when min1 <= max2 and min2 <= max1 on every axis.
bool BoxesMeet(const D3DXVECTOR3& minA, const D3DXVECTOR3& maxA, const D3DXVECTOR3& minB, const D3DXVECTOR3& maxB);

// The world bounding box of a static or skinned mesh that finders test; false for
// other objects and objects without a render object.
bool GetModelWorldBox(HOBJECT h, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax);
