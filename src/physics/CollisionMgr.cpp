#include "physics/CollisionMgr.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "engine/Engine.h"
#include "engine/VisBlockers.h"
#include "mesh/Mesh.h"
#include "mesh/MeshMgr.h"
#include "mesh/SkinMesh.h"
#include "physics/HitFilters.h"

ECollisionMgr CollisionMgr;

namespace {

// Object flag bits that decide what a mover collides with.
constexpr DWORD FLAGS_COLLIDES = 0x4;
constexpr DWORD FLAGS_HERO_REAL_FACES = 0x8;
constexpr DWORD FLAGS_RAGDOLL_BOX_ONLY = 0x200;
constexpr DWORD FLAGS_BODIES_BOX_ONLY = 0x1000;
constexpr DWORD FLAG2_BODIES_IGNORE = 0x100000;

// Mode 1 treats a record of more faces that is narrower than this on every axis as a box.
constexpr DWORD RAGDOLL_FACE_LIMIT = 15;
constexpr float RAGDOLL_SMALL_EXTENT = 30.0f;
// The most triangles one box adds (twelve faces and four diagonals).
constexpr DWORD BOX_TRIANGLES = 16;

// The two planes that cut a box from one z-parallel edge to the opposite one.
constexpr int kDiagonalTriangles[4][3] = {{3, 5, 7}, {3, 1, 5}, {0, 2, 6}, {0, 6, 4}};

bool PointInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y && p.z >= boxMin.z &&
           p.z <= boxMax.z;
}

void GrowBounds(const D3DXVECTOR3& p, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    boxMin->x = std::min(boxMin->x, p.x), boxMin->y = std::min(boxMin->y, p.y), boxMin->z = std::min(boxMin->z, p.z);
    boxMax->x = std::max(boxMax->x, p.x), boxMax->y = std::max(boxMax->y, p.y), boxMax->z = std::max(boxMax->z, p.z);
}

void BoundsOf(const D3DXVECTOR3* points, int count, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    *boxMin = *boxMax = points[0];
    for (int i = 1; i < count; ++i) GrowBounds(points[i], boxMin, boxMax);
}

// Divides by the length, a zero length counting as 1.
D3DXVECTOR3 UnitOrZero(const D3DXVECTOR3& v) {
    float length = D3DXVec3Length(&v);
    if (length == 0.0f) length = 1.0f;
    return v / length;
}

bool InsideFrustum(const strFrustumTriangle triangles[8], const D3DXVECTOR3 normals[8], const D3DXVECTOR3& p) {
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 offset = p - triangles[i].v[0];
        if (D3DXVec3Dot(&offset, &normals[i]) > 0.0f) return false;
    }
    return true;
}

// Whether an edge of one triangle crosses the other.
bool EdgesCross(const D3DXVECTOR3 edges[3], const D3DXVECTOR3 triangle[3]) {
    for (int e = 0; e < 3; ++e)
        if (IntersectSegmentTriangle(&edges[e], &edges[(e + 1) % 3], &triangle[0], &triangle[1], &triangle[2]))
            return true;
    return false;
}

} // namespace

bool BoxesMeet(const D3DXVECTOR3& minA, const D3DXVECTOR3& maxA, const D3DXVECTOR3& minB, const D3DXVECTOR3& maxB) {
    return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y && minA.z <= maxB.z &&
           minB.z <= maxA.z;
}

bool strGatherWindow::Admits(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const {
    for (int k = 0; k < 3; ++k)
        if (!(vMaxLo[k] <= boxMax[k] && boxMax[k] < vMaxHi[k] && vMinLo[k] < boxMin[k] && boxMin[k] <= vMinHi[k]))
            return false;
    return true;
}

namespace {

// The window that bounds nothing, unstamped.
strGatherWindow UnboundedWindow() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    strGatherWindow window{};
    window.vMaxLo = window.vMinLo = D3DXVECTOR3(-inf, -inf, -inf);
    window.vMaxHi = window.vMinHi = D3DXVECTOR3(inf, inf, inf);
    return window;
}

// The window that admits the box alone (as == compares floats), stamped 1.
strGatherWindow PointWindow(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    strGatherWindow window{};
    window.vMaxLo = window.vMaxHi = boxMax;
    window.vMinLo = window.vMinHi = boxMin;
    for (int k = 0; k < 3; ++k) {
        window.vMaxHi[k] = std::nextafter(boxMax[k], inf);
        window.vMinLo[k] = std::nextafter(boxMin[k], -inf);
    }
    window.qwStamp = 1;
    return window;
}

bool NamesChange(const strFinder& finder, HOBJECT h) {
    const HOBJECT* end = finder.hChanged + finder.bNumChanged;
    return std::find(finder.hChanged, end, h) != end;
}

// Where the world box of a static or skinned mesh lives (null for other objects and objects
// without a render object): both corners are read in place.
const D3DXVECTOR3* ModelWorldBoxMin(HOBJECT h, const D3DXVECTOR3** boxMax) {
    if (!h || !h->Object) return nullptr;
    if (h->dwType == OT_MESH) {
        const auto* mesh = static_cast<const EMesh*>(h->Object);
        *boxMax = &mesh->vWorldMax;
        return &mesh->vWorldMin;
    }
    if (h->dwType == OT_SKINMESH) {
        const auto* skin = static_cast<const ESkinMesh*>(h->Object);
        *boxMax = &skin->m_vZonesMax;
        return &skin->m_vZonesMin;
    }
    return nullptr;
}

// A box in two registers: lanes 0-2 of lo hold the minimum corner, lanes 1-3 of hi the
// maximum. The callers' corners are declared minimum first, so neither four-float load
// leaves the object that holds them.
struct WideBox {
    __m128 lo, hi;
};

WideBox LoadWideBox(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return {_mm_loadu_ps(&boxMin.x), _mm_loadu_ps(reinterpret_cast<const float*>(&boxMax) - 1)};
}

// The same lanes, for corners that may lie anywhere.
WideBox WideBoxOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return {_mm_setr_ps(boxMin.x, boxMin.y, boxMin.z, 0.0f), _mm_setr_ps(0.0f, boxMax.x, boxMax.y, boxMax.z)};
}

// The lanes' answers as six bits, minimum corner first.
int BoxLanes(__m128 lo, __m128 hi) { return (_mm_movemask_ps(lo) & 7) | (_mm_movemask_ps(hi) & 14) << 2; }
constexpr int ALL_LANES = 0x3F;

// A box's coordinates, each in every lane.
struct SplatBox {
    __m128 loX, loY, loZ, hiX, hiY, hiZ;
};

SplatBox SplatOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return {_mm_set1_ps(boxMin.x), _mm_set1_ps(boxMin.y), _mm_set1_ps(boxMin.z),
            _mm_set1_ps(boxMax.x), _mm_set1_ps(boxMax.y), _mm_set1_ps(boxMax.z)};
}

// Lane j set when box k + j of the columns meets the box (as BoxesMeet).
template <std::size_t N>
__m128 MeetMask(const BoxColumns<N>& c, DWORD k, const SplatBox& box) {
    const auto meets = [k](const float* columnMin, const float* columnMax, __m128 lo, __m128 hi) {
        return _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(columnMin + k), hi), _mm_cmple_ps(lo, _mm_loadu_ps(columnMax + k)));
    };
    return _mm_and_ps(_mm_and_ps(meets(c.minX, c.maxX, box.loX, box.hiX), meets(c.minY, c.maxY, box.loY, box.hiY)),
                      meets(c.minZ, c.maxZ, box.loZ, box.hiZ));
}

// Bit j set when box k + j of the columns meets the box; the boxes from `end` on are left out.
template <std::size_t N>
unsigned MeetFour(const BoxColumns<N>& c, DWORD k, DWORD end, const SplatBox& box) {
    const unsigned bits = unsigned(_mm_movemask_ps(MeetMask(c, k, box)));
    return end - k < 4 ? bits & ((1u << (end - k)) - 1) : bits;
}

// Lanes below `count` set.
__m128 LanesBelow(DWORD count) {
    return _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(int(std::min<DWORD>(count, 4))), _mm_setr_epi32(0, 1, 2, 3)));
}

// a where the mask is set, else b.
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The least and greatest lanes (none is NaN).
float LaneMin(__m128 v) {
    v = _mm_min_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
}
float LaneMax(__m128 v) {
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
}

__m128 LoadVector(const D3DXVECTOR3& v) {
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
}

void StoreVector(D3DXVECTOR3* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

// The unit normal of a face, (b - a) x (c - a), as UnitOrZero makes it: the same products,
// differences and sums, three lanes at once (the fourth lane is never summed).
__m128 FaceNormal(__m128 a, __m128 b, __m128 c) {
    const __m128 ab = _mm_sub_ps(b, a), ac = _mm_sub_ps(c, a);
    const auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    const auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    const __m128 n = _mm_sub_ps(_mm_mul_ps(yzx(ab), zxy(ac)), _mm_mul_ps(zxy(ab), yzx(ac)));
    const __m128 squares = _mm_mul_ps(n, n);
    const __m128 sum = _mm_add_ss(_mm_add_ss(squares, yzx(squares)), _mm_movehl_ps(squares, squares));
    float length = _mm_cvtss_f32(_mm_sqrt_ss(sum));
    if (length == 0.0f) length = 1.0f;
    return _mm_mul_ps(n, _mm_set1_ps(1.0f / length));
}

D3DXVECTOR3 FaceNormal(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    D3DXVECTOR3 n;
    StoreVector(&n, FaceNormal(LoadVector(a), LoadVector(b), LoadVector(c)));
    return n;
}

// The vector and the float after it, as one copy: the caller writes the field after `to`
// later, and `from` lies within an array the record's allocation continues past (the
// world vertices, face normals and face minimums are followed by more arrays).
void CopyWide(D3DXVECTOR3* to, const D3DXVECTOR3& from) { _mm_storeu_ps(&to->x, _mm_loadu_ps(&from.x)); }
static_assert(offsetof(strCollisionTrojkat, vMax) == offsetof(strCollisionTrojkat, vA) + 5 * sizeof(D3DXVECTOR3),
              "the triangle's vectors lie back to back");

bool HasNaN(const D3DXVECTOR3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// BoxesMeet(box, other) with other's corners swapped into place: reach.lo holds other's
// maximum corner and reach.hi its minimum.
bool WideBoxMeets(const WideBox& box, const WideBox& reach) {
    return BoxLanes(_mm_cmple_ps(box.lo, reach.lo), _mm_cmpge_ps(box.hi, reach.hi)) == ALL_LANES;
}

// A box as the `reach` of WideBoxMeets.
WideBox ReachOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) { return WideBoxOf(boxMax, boxMin); }

// Whether the box may meet a box the window admits (on every axis its min below the window's
// highest max and its max above the window's lowest min); never for a window not stamped. Every
// test is made, without a branch: the answers scatter as the boxes around a finder do.
// The window's vMaxHi and vMinLo are read as the box's minimum and maximum corners are.
static_assert(offsetof(strGatherWindow, vMinLo) == offsetof(strGatherWindow, vMaxHi) + sizeof(D3DXVECTOR3),
              "the window's vMaxHi and vMinLo are loaded as one box");
bool MayMeetWindow(const strGatherWindow& window, const WideBox& box) {
    const __m128 belowMaxHi = _mm_cmpnge_ps(box.lo, _mm_loadu_ps(&window.vMaxHi.x));
    const __m128 aboveMinLo = _mm_cmpnle_ps(box.hi, _mm_loadu_ps(&window.vMaxHi.z));
    return (window.qwStamp != 0) & (BoxLanes(belowMaxHi, aboveMinLo) == ALL_LANES);
}

// A gather's tests of boxes against the finder's box (BoxesMeet), noting when asked the
// window they leave: a box that met keeps meeting while the query's max stays at or above
// its min and the query's min at or below its max; one that did not keeps apart on the
// first side that parted them. A comparison with a value that is not a number bounds
// nothing: such a gather leaves no window. The finder's Window takes the window when
// noteWindow; its TestWindow when noteTests, or the finder's box alone when it is none.
// Boxes are read as LoadWideBox reads them (every box tested has a float of its own object
// before its maximum corner), and the window is kept in the same lanes: its bounds of the
// query's max corner in lanes 0-2, those of its min corner in lanes 1-3.
class GatherBoxTest {
public:
    GatherBoxTest(const strFinder& finder, bool noteWindow, bool noteTests)
        : m_Min(finder.vBoxMin), m_Max(finder.vBoxMax), m_Reach(ReachOf(finder.vBoxMin, finder.vBoxMax)),
          m_bNote(noteWindow || noteTests), m_bWindow(noteWindow), m_bTests(noteTests) {}
    bool Meets(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
        const WideBox box = LoadWideBox(boxMin, boxMax);
        const bool meets = WideBoxMeets(box, m_Reach);
        if (m_bNote) meets ? NoteMet(box) : NoteApart(box);
        return meets;
    }
    void Refuse() { m_bRefused = true; } // a test no window bounds
    // The window, stamped with the stamp the gather ends at; none when refused.
    void Store(strFinder* finder) const {
        finder->Window = m_bWindow ? Noted() : UnboundedWindow();
        finder->Window.qwStamp = m_bWindow && !m_bRefused ? finder->qwGatherStamp : 0;
        finder->TestWindow = m_bTests ? Tests() : UnboundedWindow();
    }
    // The finder's test window narrowed to these tests' too.
    void Narrow(strFinder* finder) const {
        strGatherWindow& window = finder->TestWindow;
        const strGatherWindow tests = Tests();
        for (int k = 0; k < 3; ++k) {
            window.vMaxLo[k] = std::max(window.vMaxLo[k], tests.vMaxLo[k]);
            window.vMaxHi[k] = std::min(window.vMaxHi[k], tests.vMaxHi[k]);
            window.vMinLo[k] = std::max(window.vMinLo[k], tests.vMinLo[k]);
            window.vMinHi[k] = std::min(window.vMinHi[k], tests.vMinHi[k]);
        }
    }

private:
    // std::max(bound, value) is _mm_max_ps(value, bound) lane by lane, and so for min.
    void NoteMet(const WideBox& box) {
        m_MaxLo = _mm_max_ps(box.lo, m_MaxLo);
        m_MinHi = _mm_min_ps(box.hi, m_MinHi);
    }
    // On the first axis that parts them, the box above the query's max before below its min.
    void NoteApart(const WideBox& box) {
        const unsigned above = unsigned(_mm_movemask_ps(_mm_cmpgt_ps(box.lo, m_Reach.lo))) & 7;
        const unsigned below = unsigned(_mm_movemask_ps(_mm_cmplt_ps(box.hi, m_Reach.hi))) >> 1 & 7;
        const unsigned sides = above | below;
        if (sides == 0) {
            m_bRefused = true;
            return;
        }
        const unsigned first = sides & (0u - sides);
        m_MaxHi = Select(OneLane(first & above), _mm_min_ps(box.lo, m_MaxHi), m_MaxHi);
        m_MinLo = Select(OneLane((first & ~above) << 1), _mm_max_ps(box.hi, m_MinLo), m_MinLo);
    }
    // Lane j set for the one bit j set; no lane for none.
    static __m128 OneLane(unsigned bit) {
        return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_set1_epi32(int(bit)), _mm_setr_epi32(1, 2, 4, 8)));
    }
    strGatherWindow Noted() const {
        const auto minCorner = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1)); };
        strGatherWindow window{};
        StoreVector(&window.vMaxLo, m_MaxLo);
        StoreVector(&window.vMaxHi, m_MaxHi);
        StoreVector(&window.vMinLo, minCorner(m_MinLo));
        StoreVector(&window.vMinHi, minCorner(m_MinHi));
        return window;
    }
    strGatherWindow Tests() const {
        if (m_bRefused) return PointWindow(m_Min, m_Max);
        strGatherWindow window = Noted();
        window.qwStamp = 1;
        return window;
    }

    static constexpr float kInf = std::numeric_limits<float>::infinity();
    D3DXVECTOR3 m_Min, m_Max;
    WideBox m_Reach;
    bool m_bNote, m_bWindow, m_bTests, m_bRefused = false;
    __m128 m_MaxLo = _mm_set1_ps(-kInf), m_MaxHi = _mm_set1_ps(kInf);
    __m128 m_MinLo = _mm_set1_ps(-kInf), m_MinHi = _mm_set1_ps(kInf);
};

} // namespace

bool GetModelWorldBox(HOBJECT h, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) {
    const D3DXVECTOR3* worldMax = nullptr;
    const D3DXVECTOR3* worldMin = ModelWorldBoxMin(h, &worldMax);
    if (!worldMin) return false;
    *boxMin = *worldMin;
    *boxMax = *worldMax;
    return true;
}

ECollisionMgr::ECollisionMgr() {
    for (FinderSlot& slot : m_Finders) {
        std::memset(static_cast<void*>(&slot), 0, sizeof slot);
        slot.finder.rOrientation = ERotation();
    }
    std::memset(static_cast<void*>(m_tTouchTable), 0, sizeof m_tTouchTable);
    std::memset(static_cast<void*>(m_Objects), 0, sizeof m_Objects);
    std::memset(static_cast<void*>(m_ObjectTouches), 0, sizeof m_ObjectTouches);
    for (DWORD slot = 0; slot < DWORD(MAX_OBJECTS); ++slot) ForgetKnownBox(slot);
    std::fill(std::begin(m_RecordBoxes), std::end(m_RecordBoxes), NoRecordBox());
}

// Inside out, so that it meets no box.
ECollisionMgr::RecordBox ECollisionMgr::NoRecordBox() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {D3DXVECTOR3(inf, inf, inf), D3DXVECTOR3(-inf, -inf, -inf)};
}

void ECollisionMgr::SetRecordBox(const strCollisionObject* record, bool present) {
    ObjectTouches* touches = TouchesOf(record->hObject);
    if (!touches) return;
    m_RecordBoxes[touches - m_ObjectTouches] = present ? RecordBox{record->vWorldMin, record->vWorldMax} : NoRecordBox();
}

// --- Records ---

strCollisionObject* ECollisionMgr::RecordOf(HOBJECT h) {
    if (!h || h->dwCollisionIdx == 0 || h->dwCollisionIdx >= MAX_OBJECTS_IN_COLLISION_MGR) return nullptr;
    strCollisionObject* record = &m_Objects[h->dwCollisionIdx];
    return record->bUsed && record->hObject == h ? record : nullptr;
}

const strCollisionObject* ECollisionMgr::GetRecord(HOBJECT h) const {
    return const_cast<ECollisionMgr*>(this)->RecordOf(h);
}

void ECollisionMgr::AddObject(HOBJECT h) {
    if (!h || h->dwType != OT_MESH || !h->Object) return;
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    if (!mesh->pMesh || mesh->pMesh->GetNumFaces() == 0 || mesh->pMesh->GetNumVertices() == 0) return;
    if (RecordOf(h)) RemoveObject(h); // a second registration rebuilds the record
    DWORD index = m_dwFirstFreeRecord;
    while (index < MAX_OBJECTS_IN_COLLISION_MGR && m_Objects[index].bUsed) ++index;
    m_dwFirstFreeRecord = index;
    if (index == MAX_OBJECTS_IN_COLLISION_MGR) {
        Console.Print(" ");
        Console.Print("ERROR in CollisionMgr: MAX_OBJECTS_IN_COLLISION_MGR exceeded!");
        Console.Print(" ");
        return;
    }
    if (!BuildRecord(&m_Objects[index], h)) return;
    h->dwCollisionIdx = index;
    RefreshObjectTouches(h);
    UpdateWorldData(h, true);
}

namespace {

// Debug names of a record's arrays: listed one by one, though they share an allocation.
constexpr const char* RECORD_ARRAY_TAGS[] = {
    "CM_dwFaces",        "CM_vFacesDimMax",  "CM_vFacesDimMin",   "CM_vFaceLocalNormal", "CM_vFacesAABB_Max",
    "CM_vFacesAABB_Min", "CM_vFaceNormal",   "CM_vVerticesLocal", "CM_vVerticesWorld",   "pBoxes"};

// Face boxes the subsets make in runs of at most FACES_PER_BOX faces; 0 when the mesh
// has no attribute table (one box then holds every face).
DWORD SubsetBoxCount(const strmesh* shared) {
    DWORD count = 0;
    if (shared)
        for (const D3DXATTRIBUTERANGE& range : shared->AttribTable)
            count += (range.FaceCount + ECollisionMgr::FACES_PER_BOX - 1) / ECollisionMgr::FACES_PER_BOX;
    return count;
}

} // namespace

void ECollisionMgr::AllocRecordArrays(strCollisionObject* record, DWORD numBoxes) {
    const size_t faces = record->dwNumFaces, vertices = record->dwNumVertices;
    // Vectors first, then the boxes, then the indices: every array stays aligned.
    const size_t vectorCount = 2 * vertices + 7 * faces;
    static_assert(alignof(strCollisionBox) <= alignof(D3DXVECTOR3) && alignof(WORD) <= alignof(D3DXVECTOR3));
    const size_t bytes = vectorCount * sizeof(D3DXVECTOR3) + numBoxes * sizeof(strCollisionBox) +
                         3 * faces * sizeof(WORD);
    record->pArrays = new BYTE[bytes];
    for (const char* tag : RECORD_ARRAY_TAGS) Debug.AddAllocation(tag);
    auto* vectors = reinterpret_cast<D3DXVECTOR3*>(record->pArrays);
    const auto take = [&vectors](size_t count) {
        D3DXVECTOR3* array = vectors;
        vectors += count;
        return array;
    };
    record->CM_vVerticesLocal = take(vertices);
    record->CM_vVerticesWorld = take(vertices);
    record->CM_vFacesDimMin = take(faces);
    record->CM_vFacesDimMax = take(faces);
    record->CM_vFaceLocalNormal = take(faces);
    // The world face data is filled by the first world update; until then it reads 0.
    record->CM_vFacesAABB_Min = take(faces);
    record->CM_vFacesAABB_Max = take(faces);
    record->CM_vFaceNormal = take(faces);
    std::memset(static_cast<void*>(record->CM_vFacesAABB_Min), 0, 3 * faces * sizeof(D3DXVECTOR3));
    record->dwNumBoxes = numBoxes;
    record->pBoxes = reinterpret_cast<strCollisionBox*>(vectors);
    std::memset(static_cast<void*>(record->pBoxes), 0, numBoxes * sizeof(strCollisionBox));
    record->CM_dwFaces = reinterpret_cast<WORD*>(record->pBoxes + numBoxes);
}

bool ECollisionMgr::BuildRecord(strCollisionObject* record, HOBJECT h) {
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    ID3DXMesh* d3dMesh = mesh->pMesh;
    const DWORD numFaces = d3dMesh->GetNumFaces(), numVertices = d3dMesh->GetNumVertices();
    const WORD* indices = nullptr;
    if (FAILED(d3dMesh->LockIndexBuffer(0, (void**)&indices)) || !indices) return false;
    const bool indicesValid = std::all_of(indices, indices + std::size_t(numFaces) * 3,
                                          [&](WORD v) { return v < numVertices; });
    if (!indicesValid) {
        d3dMesh->UnlockIndexBuffer();
        Console.Print2("ERROR in CollisionMgr: vertex index out of range in ", mesh->szFileName);
        return false;
    }
    record->bUsed = 1;
    record->hObject = h;
    record->dwNumFaces = numFaces;
    record->dwNumVertices = numVertices;
    AllocRecordArrays(record, std::max<DWORD>(SubsetBoxCount(mesh->pRecord), 1));
    std::memcpy(record->CM_dwFaces, indices, sizeof(WORD) * numFaces * 3);
    d3dMesh->UnlockIndexBuffer();

    const std::uint8_t* vertices = nullptr;
    if (SUCCEEDED(d3dMesh->LockVertexBuffer(0, (void**)&vertices)) && vertices) {
        const DWORD stride = d3dMesh->GetNumBytesPerVertex();
        for (DWORD v = 0; v < numVertices; ++v) {
            std::memcpy(&record->CM_vVerticesLocal[v], vertices + std::size_t(v) * stride, sizeof(D3DXVECTOR3));
            record->CM_vVerticesWorld[v] = record->CM_vVerticesLocal[v];
        }
        d3dMesh->UnlockVertexBuffer();
    } else {
        std::memset(static_cast<void*>(record->CM_vVerticesLocal), 0, 2 * sizeof(D3DXVECTOR3) * numVertices);
    }
    record->vLocalMin = mesh->vMin;
    record->vLocalMax = mesh->vMax;
    for (DWORD f = 0; f < numFaces; ++f) {
        const WORD* face = &record->CM_dwFaces[f * 3];
        const D3DXVECTOR3 corners[3] = {record->CM_vVerticesLocal[face[0]], record->CM_vVerticesLocal[face[1]],
                                        record->CM_vVerticesLocal[face[2]]};
        BoundsOf(corners, 3, &record->CM_vFacesDimMin[f], &record->CM_vFacesDimMax[f]);
        record->CM_vFaceLocalNormal[f] = FaceNormal(corners[0], corners[1], corners[2]);
    }
    BuildFaceBoxes(record, h);
    return true;
}

// Every subset in runs of at most FACES_PER_BOX faces; one box over all faces when the
// mesh has no attribute table.
void ECollisionMgr::BuildFaceBoxes(strCollisionObject* record, HOBJECT h) {
    const strmesh* shared = static_cast<const EMesh*>(h->Object)->pRecord;
    const DWORD expected = SubsetBoxCount(shared);
    if (expected == 0) {
        record->pBoxes[0].dwFaceCount = record->dwNumFaces;
    } else {
        DWORD box = 0, nextFace = 0;
        for (const D3DXATTRIBUTERANGE& range : shared->AttribTable)
            for (DWORD done = 0; done < range.FaceCount && box < expected; done += FACES_PER_BOX, ++box) {
                record->pBoxes[box].dwFirstFace = nextFace;
                record->pBoxes[box].dwFaceCount = std::min(FACES_PER_BOX, range.FaceCount - done);
                nextFace += record->pBoxes[box].dwFaceCount;
            }
        if (box != expected) Console.Print("ERROR in CollisionMgr: iBoxNr!=ile_bedzie_boxow");
    }
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        strCollisionBox& box = record->pBoxes[b];
        box.dwFaceCount = std::min(box.dwFaceCount, record->dwNumFaces - std::min(box.dwFirstFace, record->dwNumFaces));
        if (box.dwFaceCount == 0) {
            box.vLocalMin = record->vLocalMin, box.vLocalMax = record->vLocalMax;
            continue;
        }
        box.vLocalMin = record->CM_vFacesDimMin[box.dwFirstFace];
        box.vLocalMax = record->CM_vFacesDimMax[box.dwFirstFace];
        for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f) {
            GrowBounds(record->CM_vFacesDimMin[f], &box.vLocalMin, &box.vLocalMax);
            GrowBounds(record->CM_vFacesDimMax[f], &box.vLocalMin, &box.vLocalMax);
        }
    }
}

void ECollisionMgr::FreeRecord(strCollisionObject* record) {
    if (record->bUsed) SetRecordBox(record, false);
    if (record->pArrays) {
        delete[] record->pArrays;
        for (const char* tag : RECORD_ARRAY_TAGS) Debug.RemoveAllocation(tag);
    }
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    m_dwFirstFreeRecord = std::min(m_dwFirstFreeRecord, DWORD(record - m_Objects));
}

void ECollisionMgr::RemoveObject(HOBJECT h) {
    if (!h) return;
    ClearObjectTouches(h);
    if (strCollisionObject* record = RecordOf(h)) FreeRecord(record);
    h->dwCollisionIdx = 0;
}

void ECollisionMgr::UpdateObject(HOBJECT h) {
    if (!h) return;
    RefreshObjectTouches(h);
    if (h->dwType == OT_MESH) UpdateWorldData(h, false);
}

// The boxes follow every move; the per-face world data only while the object collides
// and keeps its physics, and once from the first world matrix. Data already of the
// object's matrix (bit for bit) is not computed again.
void ECollisionMgr::UpdateWorldData(HOBJECT h, bool always) {
    strCollisionObject* record = RecordOf(h);
    if (!record || !h->Object) return;
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    const D3DXMATRIX& world = mesh->mWorld;
    const bool maintained = (h->dwFlags & FLAGS_COLLIDES) && !(h->dwFlag2 & FLAG2_DISCARD_ALL_PHYSICS);
    const bool faces = maintained || always;
    const bool sameMatrix = record->bWorldKnown && std::memcmp(&world, &record->mWorld, sizeof world) == 0;
    if (sameMatrix && (record->bFacesCurrent || !faces)) return;
    const D3DXVECTOR3 oldMin = record->vWorldMin, oldMax = record->vWorldMax;
    if (!sameMatrix) {
        record->mWorld = world;
        record->bWorldKnown = 1;
        record->bFacesCurrent = 0;
        UpdateWorldBoxes(record, world, mesh);
    }
    if (faces) {
        UpdateWorldFaces(*record, world);
        record->bFacesCurrent = 1;
    }
    if (h->dwFlags & FLAGS_COLLIDES) NoteObjectChange(h, oldMin, oldMax); // else no gather takes its triangles
}

// The mesh turns its box through the same matrix: its corners, and the bounds it takes of
// them as BoundsOf does, are taken when the box is the record's; and a face box that is the
// record's box takes the record's bounds.
void ECollisionMgr::UpdateWorldBoxes(strCollisionObject* record, const D3DXMATRIX& world, const EMesh* mesh) {
    if (const D3DXVECTOR3* corners = mesh->WorldCornersOf(record->vLocalMin, record->vLocalMax)) {
        std::copy(corners, corners + 8, record->vWorldCorners);
        record->vWorldMin = mesh->vWorldMin, record->vWorldMax = mesh->vWorldMax;
    } else {
        GetBoxEdges(&record->vLocalMin, &record->vLocalMax, record->vWorldCorners);
        for (D3DXVECTOR3& c : record->vWorldCorners) TransformCoord(&c, &c, &world);
        BoundsOf(record->vWorldCorners, 8, &record->vWorldMin, &record->vWorldMax);
    }
    SetRecordBox(record, true);
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        strCollisionBox& box = record->pBoxes[b];
        if (std::memcmp(&box.vLocalMin, &record->vLocalMin, sizeof box.vLocalMin) == 0 &&
            std::memcmp(&box.vLocalMax, &record->vLocalMax, sizeof box.vLocalMax) == 0) {
            box.vWorldMin = record->vWorldMin, box.vWorldMax = record->vWorldMax;
            continue;
        }
        D3DXVECTOR3 corners[8];
        GetBoxEdges(&box.vLocalMin, &box.vLocalMax, corners);
        for (D3DXVECTOR3& c : corners) TransformCoord(&c, &c, &world);
        BoundsOf(corners, 8, &box.vWorldMin, &box.vWorldMax);
    }
}

// A face's bounds as BoundsOf takes them, the three corners at once. The corners are read
// four floats wide (more arrays follow the world vertices), and every face but the last
// stores its vectors four floats wide: the float after each is the next face's, written later.
void ECollisionMgr::UpdateWorldFaces(const strCollisionObject& record, const D3DXMATRIX& world) {
    // Copies: the stores below may alias anything, so what they read is read once.
    const D3DXMATRIX matrix = world;
    const D3DXVECTOR3* local = record.CM_vVerticesLocal;
    D3DXVECTOR3* vertices = record.CM_vVerticesWorld;
    D3DXVECTOR3 *mins = record.CM_vFacesAABB_Min, *maxs = record.CM_vFacesAABB_Max, *normals = record.CM_vFaceNormal;
    const WORD* indices = record.CM_dwFaces;
    const DWORD numVertices = record.dwNumVertices, numFaces = record.dwNumFaces;
    for (DWORD v = 0; v < numVertices; ++v) TransformCoord(&vertices[v], &local[v], &matrix);
    const auto storeFace = [&](DWORD f, auto store) {
        const WORD* face = &indices[f * 3];
        const __m128 wa = _mm_loadu_ps(&vertices[face[0]].x), wb = _mm_loadu_ps(&vertices[face[1]].x),
                     wc = _mm_loadu_ps(&vertices[face[2]].x);
        store(&mins[f], _mm_min_ps(wc, _mm_min_ps(wb, wa)));
        store(&maxs[f], _mm_max_ps(wc, _mm_max_ps(wb, wa)));
        store(&normals[f], FaceNormal(wa, wb, wc));
    };
    const auto storeWide = [](D3DXVECTOR3* out, __m128 v) { _mm_storeu_ps(&out->x, v); };
    for (DWORD f = 0; f + 1 < numFaces; ++f) storeFace(f, storeWide);
    if (numFaces > 0) storeFace(numFaces - 1, StoreVector);
}

// --- Triangle gathers ---

bool ECollisionMgr::UsesBoxTriangles(const strCollisionObject* record, DWORD mode) const {
    const HOBJECT h = record->hObject;
    switch (mode) {
    case COLLIDE_HERO:
        return !(h->dwFlags & FLAGS_HERO_REAL_FACES);
    case COLLIDE_RAGDOLL: {
        if (h->dwFlags & FLAGS_RAGDOLL_BOX_ONLY) return true;
        const D3DXVECTOR3 size = record->vWorldMax - record->vWorldMin;
        return record->dwNumFaces > RAGDOLL_FACE_LIMIT && size.x < RAGDOLL_SMALL_EXTENT &&
               size.y < RAGDOLL_SMALL_EXTENT && size.z < RAGDOLL_SMALL_EXTENT;
    }
    case COLLIDE_RIGID_BODY:
        return (h->dwFlags & FLAGS_BODIES_BOX_ONLY) != 0;
    default:
        return true;
    }
}

bool ECollisionMgr::CollideFinder(strFinder* finder, DWORD* count, strCollisionTrojkat* buffer, DWORD capacity,
                                  DWORD mode, HOBJECT except) {
    if (!finder || finder->dwType != FINDER_BOX || !count || !buffer) return false;
    if (except != finder->hGatherExcept) finder->hGatherExcept = except, MoveGatherStamp(finder);
    const bool bodies = mode == COLLIDE_RIGID_BODY;
    GatherBoxTest meets(*finder, bodies && finder->bNoteWindow, bodies);
    bool any = false;
    const FinderList& list = ListOf(finder);
    for (auto entry = list.rbegin(); entry != list.rend(); ++entry)
        if (entry->hObject != except)
            any = GatherObject(meets, finder, entry->hObject, entry->dwSlot, count, buffer, capacity, mode) || any;
    meets.Store(finder);
    EndGather(finder);
    return any;
}

// The triangles one entry of the list gives, appended; whether any was.
template <class BoxTest>
bool ECollisionMgr::GatherObject(BoxTest& meets, const strFinder* finder, HOBJECT h, DWORD slot, DWORD* count,
                                 strCollisionTrojkat* buffer, DWORD capacity, DWORD mode) {
    // Only meshes with records serve bodies and ragdolls: their box decides first.
    if (mode != COLLIDE_HERO && !meets.Meets(m_RecordBoxes[slot].vMin, m_RecordBoxes[slot].vMax)) return false;
    bool added = false;
    if (h->dwType == OT_MESH) {
        if (!(h->dwFlags & FLAGS_COLLIDES)) return false; // read before the record: most are not collidable
        const strCollisionObject* record = RecordOf(h);
        if (!record || !meets.Meets(record->vWorldMin, record->vWorldMax)) return false;
        if (mode == COLLIDE_RIGID_BODY && (h->dwFlag2 & FLAG2_BODIES_IGNORE)) return false;
        if (UsesBoxTriangles(record, mode)) {
            meets.Refuse();
            AddBoxTriangles(&finder->vBoxMin, &finder->vBoxMax, h, record->vWorldCorners, count, buffer, capacity,
                            &added);
        } else {
            AddFaceTriangles(meets, record, count, buffer, capacity, &added);
        }
    } else if (h->dwType == OT_SKINMESH && mode == COLLIDE_HERO && (h->dwFlags & FLAGS_COLLIDES)) {
        D3DXVECTOR3 boxMin, boxMax, corners[8];
        if (!GetModelWorldBox(h, &boxMin, &boxMax)) return false;
        GetBoxEdges(&boxMin, &boxMax, corners);
        AddBoxTriangles(&finder->vBoxMin, &finder->vBoxMax, h, corners, count, buffer, capacity, &added);
    }
    return added;
}

void ECollisionMgr::EndGather(strFinder* finder) {
    finder->qwGatherEnd = finder->qwGatherStamp;
    finder->bNumChanged = 0;
    finder->bChangesUnknown = 0;
}

// From a box the test window admits, the objects not listed as changed give what they gave;
// the list's order stays, as any change of it that may matter is no listed change.
const HOBJECT* ECollisionMgr::ChangesSinceGather(const strFinder* finder, HOBJECT except, DWORD* count) const {
    if (!finder || finder->dwType != FINDER_BOX || finder->bChangesUnknown || finder->bNoteWindow ||
        finder->hGatherExcept != except || !finder->TestWindow.qwStamp ||
        !finder->TestWindow.Admits(finder->vBoxMin, finder->vBoxMax))
        return nullptr;
    *count = finder->bNumChanged;
    return finder->hChanged;
}

void ECollisionMgr::RegatherObject(strFinder* finder, HOBJECT h, DWORD* count, strCollisionTrojkat* buffer,
                                   DWORD capacity) {
    const ObjectTouches* touches = TouchesOf(h);
    if (!touches) return;
    GatherBoxTest meets(*finder, false, true);
    GatherObject(meets, finder, h, DWORD(touches - m_ObjectTouches), count, buffer, capacity, COLLIDE_RIGID_BODY);
    meets.Narrow(finder);
}

// As CollideFinder ends a gather that notes no window.
void ECollisionMgr::EndRegather(strFinder* finder) {
    finder->Window = UnboundedWindow();
    EndGather(finder);
}

bool ECollisionMgr::CollideBox(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax, DWORD* count,
                               strCollisionTrojkat* buffer, DWORD capacity, DWORD mode) {
    strFinder* finder = AddBoxFinder(boxMin, boxMax);
    if (!finder) return false;
    const bool added = CollideFinder(finder, count, buffer, capacity, mode);
    ReleaseFinder(finder);
    return added;
}

template <class BoxTest>
void ECollisionMgr::AddFaceTriangles(BoxTest& meets, const strCollisionObject* record, DWORD* count,
                                     strCollisionTrojkat* buffer, DWORD capacity, bool* added) {
    // Read once: the wide stores below may alias anything, so fields read after them would be read again.
    const D3DXVECTOR3 *vertices = record->CM_vVerticesWorld, *normals = record->CM_vFaceNormal;
    const D3DXVECTOR3 *faceMins = record->CM_vFacesAABB_Min, *faceMaxs = record->CM_vFacesAABB_Max;
    const WORD* indices = record->CM_dwFaces;
    const HOBJECT h = record->hObject;
    DWORD running = *count;
    *added = false;
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        const strCollisionBox& box = record->pBoxes[b];
        if (!meets.Meets(box.vWorldMin, box.vWorldMax)) continue;
        for (DWORD f = box.dwFirstFace, end = f + box.dwFaceCount; f < end; ++f) {
            if (!meets.Meets(faceMins[f], faceMaxs[f])) continue;
            if (running >= capacity) continue;
            strCollisionTrojkat& out = buffer[running++];
            const WORD i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
            // In field order, each copy overwriting the spare float of the one before.
            CopyWide(&out.vA, vertices[i0]);
            CopyWide(&out.vB, vertices[i1]);
            CopyWide(&out.vC, vertices[i2]);
            CopyWide(&out.vNormal, normals[f]);
            CopyWide(&out.vMin, faceMins[f]);
            StoreVector(&out.vMax, LoadVector(faceMaxs[f]));
            out.hObject = h;
        }
    }
    if (running > *count) {
        *count = running;
        *added = true;
    }
}

void ECollisionMgr::AddBoxTriangles(const D3DXVECTOR3* queryMin, const D3DXVECTOR3* queryMax, HOBJECT h,
                                    const D3DXVECTOR3 corners[8], DWORD* count, strCollisionTrojkat* buffer,
                                    DWORD capacity, bool* added) {
    *added = false;
    if (*count + BOX_TRIANGLES >= capacity) return;
    DWORD running = *count;
    for (const auto& t : g_BoxFaceTriangles) {
        strCollisionTrojkat& out = buffer[running];
        if (!MakeTriangleRecord(queryMin, queryMax, &out, &corners[t[0]], &corners[t[1]], &corners[t[2]])) continue;
        out.hObject = h;
        ++running;
    }
    for (int i = 0; i < 4; ++i) {
        const int* t = kDiagonalTriangles[i];
        strCollisionTrojkat& out = buffer[running];
        if (!MakeTriangleRecord(queryMin, queryMax, &out, &corners[t[0]], &corners[t[1]], &corners[t[2]])) continue;
        if (out.vNormal.y < 0.0f) {
            MakeTriangleRecord(queryMin, queryMax, &out, &corners[t[0]], &corners[t[2]], &corners[t[1]]);
            if (out.vNormal.y < 0.0f) Console.Printf("%f, #2, normal w dol..., iSkos=%d", double(Engine.fLevelTime), i);
        }
        out.hObject = h;
        ++running;
    }
    if (running > *count) {
        *count = running;
        *added = true;
    }
}

bool ECollisionMgr::MakeTriangleRecord(const D3DXVECTOR3* queryMin, const D3DXVECTOR3* queryMax,
                                       strCollisionTrojkat* record, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                       const D3DXVECTOR3* c) {
    const D3DXVECTOR3 points[3] = {*a, *b, *c};
    D3DXVECTOR3 boundsMin, boundsMax;
    BoundsOf(points, 3, &boundsMin, &boundsMax);
    if (!BoxesMeet(boundsMin, boundsMax, *queryMin, *queryMax)) return false;
    record->vA = *a;
    record->vB = *b;
    record->vC = *c;
    const D3DXVECTOR3 bc = *b - *c, ac = *a - *c;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &bc, &ac);
    record->vNormal = UnitOrZero(n);
    record->vMin = boundsMin;
    record->vMax = boundsMax;
    return true;
}

// --- Finders ---

strFinder* ECollisionMgr::AllocFinder() {
    DWORD slot = 0;
    while (slot < m_dwNumFinders && m_Finders[slot].bUsed) ++slot;
    if (slot == m_dwNumFinders) {
        if (m_dwNumFinders >= MAX_FINDERS) {
            Console.Print("CRITICAL ERROR in ECollisionMgr:: Finder Table Size Exceeded!");
            return nullptr;
        }
        ++m_dwNumFinders;
    }
    m_Finders[slot].bUsed = 1;
    return &m_Finders[slot].finder;
}

void ECollisionMgr::FreeFinder(strFinder* finder) {
    DWORD slot = 0;
    while (slot < m_dwNumFinders && &m_Finders[slot].finder != finder) ++slot;
    if (slot == m_dwNumFinders) return;
    m_Finders[slot].bUsed = 0;
    if (slot + 1 != m_dwNumFinders) return;
    while (m_dwNumFinders > 0 && !m_Finders[m_dwNumFinders - 1].bUsed) --m_dwNumFinders;
}

strFinder* ECollisionMgr::NewFinder(DWORD type) {
    strFinder* finder = AllocFinder();
    if (!finder) return nullptr;
    const float range = finder->fRange; // a box finder keeps the slot's range
    std::memset(static_cast<void*>(finder), 0, sizeof *finder);
    finder->rOrientation = ERotation();
    finder->fRange = range;
    finder->dwType = type;
    MoveGatherStamp(finder);
    MoveReaches(0, 1, m_dwFinderOrderCount);
    ++m_dwFinderOrderCount;
    const DWORD slot = SlotOf(finder);
    m_Reach.Set(0, D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    m_Reach.stamp[0] = 0;
    m_Reach.slot[0] = slot;
    m_Reach.listShort[0] = 0;
    m_FinderPlace[slot] = 0;
    return finder;
}

void ECollisionMgr::MoveReaches(DWORD from, DWORD to, DWORD count) {
    for (float* field : {m_Reach.minX, m_Reach.minY, m_Reach.minZ, m_Reach.maxX, m_Reach.maxY, m_Reach.maxZ})
        std::memmove(field + to, field + from, count * sizeof(float));
    std::memmove(m_Reach.stamp + to, m_Reach.stamp + from, count * sizeof(DWORD));
    std::memmove(m_Reach.slot + to, m_Reach.slot + from, count * sizeof(DWORD));
    std::memmove(m_Reach.listShort + to, m_Reach.listShort + from, count * sizeof(DWORD));
    for (DWORD k = to; k < to + count; ++k) m_FinderPlace[m_Reach.slot[k]] = WORD(k);
}

DWORD ECollisionMgr::SlotOf(const strFinder* finder) const {
    const auto offset = reinterpret_cast<const char*>(finder) - reinterpret_cast<const char*>(&m_Finders[0].finder);
    return DWORD(offset / std::ptrdiff_t(sizeof(FinderSlot)));
}

void ECollisionMgr::SetTouchBox(strFinder* finder, const D3DXVECTOR3& touchMin, const D3DXVECTOR3& touchMax) {
    finder->vTouchMin = touchMin;
    finder->vTouchMax = touchMax;
    m_Reach.Set(PlaceOf(finder), touchMin, touchMax);
    ++m_qwReachEpoch;
}

void ECollisionMgr::SetListShort(strFinder* finder, bool listShort) {
    finder->bTouchListShort = listShort;
    DWORD& placeShort = m_Reach.listShort[PlaceOf(finder)];
    m_dwShortLists += DWORD(listShort) - placeShort;
    placeShort = listShort;
}

void ECollisionMgr::SetBoxFields(strFinder* finder, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    finder->vCenter = (*boxMin + *boxMax) * 0.5f;
    finder->vAABBmin = *boxMin - finder->vCenter;
    finder->vAABBmax = *boxMax - finder->vCenter;
    finder->vBoxMin = *boxMin;
    finder->vBoxMax = *boxMax;
}

void ECollisionMgr::SetLightSphereFields(strFinder* finder, const D3DXVECTOR3* position, float radius) {
    finder->vCenter = *position;
    finder->fRange = radius;
    finder->rOrientation = ERotation(0.0f, 0.0f, 0.0f);
    finder->fAngle = 0.0f;
    finder->vAABBmin = D3DXVECTOR3(-radius, -radius, -radius);
    finder->vAABBmax = D3DXVECTOR3(radius, radius, radius);
    finder->vBoxMin = *position + finder->vAABBmin;
    finder->vBoxMax = *position + finder->vAABBmax;
}

void ECollisionMgr::SetProjectorFields(strFinder* finder, const D3DXVECTOR3* position, const ERotation* orientation,
                                       float range, float angle) {
    finder->vCenter = *position;
    finder->fRange = range;
    finder->rOrientation = *orientation;
    finder->fAngle = angle;
    BuildProjectorFrustum(finder);
    finder->vBoxMin = finder->vCenter + finder->vAABBmin;
    finder->vBoxMax = finder->vCenter + finder->vAABBmax;
    for (int t = 0; t < 8; ++t)
        for (int v = 0; v < 3; ++v) finder->tFrustum[t].v[v] = finder->tLocalFrustum[t].v[v] + finder->vCenter;
}

// Four sides from the apex to the far rectangle and a pointed cap beyond it.
void ECollisionMgr::BuildProjectorFrustum(strFinder* finder) {
    const ERotation& r = finder->rOrientation;
    const float range = finder->fRange, angle = finder->fAngle;
    ERotation left = r, right = r;
    left.RotateAxisAngle(&r.vUp, -angle * 0.5f);
    right.RotateAxisAngle(&r.vUp, angle * 0.5f);
    const D3DXVECTOR3 p1 = left.vForward * range, p2 = right.vForward * range;
    const D3DXVECTOR3 across = p2 - p1;
    const float halfWidth = D3DXVec3Length(&across) * 0.5f;
    const D3DXVECTOR3 mid = (p1 + p2) * 0.5f;
    const D3DXVECTOR3 u = UnitOrZero(r.vUp) * halfWidth, s = UnitOrZero(r.vRight) * halfWidth;
    const D3DXVECTOR3 f0 = mid + u + s, f1 = mid - u - s, f2 = mid + u - s, f3 = mid - u + s;
    const D3DXVECTOR3 cap = UnitOrZero(r.vForward) * range * 1.15f, apex(0.0f, 0.0f, 0.0f);
    const strFrustumTriangle triangles[8] = {{{apex, f0, f2}}, {{apex, f2, f1}}, {{apex, f1, f3}}, {{apex, f3, f0}},
                                             {{cap, f2, f0}},  {{cap, f1, f2}},  {{cap, f3, f1}},  {{cap, f0, f3}}};
    const D3DXVECTOR3 forward = r.vForward;
    for (int i = 0; i < 8; ++i) {
        finder->tLocalFrustum[i] = triangles[i];
        const D3DXVECTOR3& p = triangles[i].v[0];
        const D3DXVECTOR3& q = triangles[i].v[1];
        const D3DXVECTOR3& t = triangles[i].v[2];
        const D3DXVECTOR3 tq = t - q, qp = q - p;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &tq, &qp);
        finder->vFrustumNormals[i] = UnitOrZero(n);
        const float facing = D3DXVec3Dot(&finder->vFrustumNormals[i], &forward);
        if ((i < 4 && facing > 0.0f) || (i >= 4 && facing < 0.0f)) Console.Printf("ERROR: Przeciwny Normal, i=%d", i);
    }
    const D3DXVECTOR3 points[6] = {apex, f0, f1, f2, f3, cap};
    BoundsOf(points, 6, &finder->vAABBmin, &finder->vAABBmax);
}

strFinder* ECollisionMgr::AddBoxFinder(const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    if (!boxMin || !boxMax) return nullptr;
    strFinder* finder = NewFinder(FINDER_BOX);
    if (!finder) return nullptr;
    SetBoxFields(finder, boxMin, boxMax);
    RefreshFinderTouches(finder);
    return finder;
}

void ECollisionMgr::MoveBoxFinder(strFinder* finder, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    if (!finder || finder->dwType != FINDER_BOX || !boxMin || !boxMax) return;
    SetBoxFields(finder, boxMin, boxMax);
    NoteBoxMove(finder, finder->qwGatherStamp);
    RefreshFinderTouches(finder);
}

void ECollisionMgr::NoteBoxMove(strFinder* finder, std::uint64_t stamp) {
    if (finder->qwGatherEnd != 0) { // the first move since the gather decides
        finder->bNoteWindow = stamp == finder->qwGatherEnd;
        finder->qwGatherEnd = 0;
    }
    StepGatherStamp(finder);
}

// A short list's rebuild moves the gather stamp for every entry that could give triangles and
// joins or leaves: a rebuild that moved none left what the gather reads as it was. Moved, the
// box's own stamp move comes after the rebuild's, from the stamp before them.
GatherMove ECollisionMgr::MoveBoxFinderWithinGather(strFinder* finder, const D3DXVECTOR3* boxMin,
                                                    const D3DXVECTOR3* boxMax) {
    if (!finder || finder->dwType != FINDER_BOX || !boxMin || !boxMax) return GatherMove::Refused;
    const std::uint64_t stamp = finder->qwGatherStamp;
    if (finder->Window.qwStamp != stamp || !finder->Window.Admits(*boxMin, *boxMax)) return GatherMove::Refused;
    const bool holds = TouchBoxHolds(*finder, *boxMin, *boxMax);
    if (!holds && !finder->bTouchListShort) return GatherMove::Refused;
    SetBoxFields(finder, boxMin, boxMax);
    if (holds) return GatherMove::Kept;
    RefreshFinderTouches(finder);
    if (finder->qwGatherStamp == stamp) return GatherMove::Kept;
    NoteBoxMove(finder, stamp);
    return GatherMove::Moved;
}

strFinder* ECollisionMgr::AddLightSphereFinder(const D3DXVECTOR3* position, float radius) {
    if (!position) return nullptr;
    strFinder* finder = NewFinder(FINDER_LIGHT_SPHERE);
    if (!finder) return nullptr;
    SetLightSphereFields(finder, position, radius);
    RefreshFinderTouches(finder);
    return finder;
}

void ECollisionMgr::MoveLightSphereFinder(strFinder* finder, const D3DXVECTOR3* position, float radius) {
    if (!finder || finder->dwType != FINDER_LIGHT_SPHERE || !position) return;
    SetLightSphereFields(finder, position, radius);
    RefreshFinderTouches(finder);
}

strFinder* ECollisionMgr::AddProjectorFinder(const D3DXVECTOR3* position, const ERotation* orientation, float range,
                                             float angle) {
    if (!position || !orientation) return nullptr;
    strFinder* finder = NewFinder(FINDER_PROJECTOR);
    if (!finder) return nullptr;
    SetProjectorFields(finder, position, orientation, range, angle);
    RefreshFinderTouches(finder);
    return finder;
}

void ECollisionMgr::MoveProjectorFinder(strFinder* finder, const D3DXVECTOR3* position, const ERotation* orientation,
                                        float range, float angle) {
    if (!finder || finder->dwType != FINDER_PROJECTOR || !position || !orientation) return;
    SetProjectorFields(finder, position, orientation, range, angle);
    RefreshFinderTouches(finder);
}

void ECollisionMgr::ReleaseFinder(strFinder* finder) {
    if (!finder) return;
    const DWORD slot = SlotOf(finder);
    if (slot >= MAX_FINDERS || !m_Finders[slot].bUsed) return;
    ClearTouches(finder);
    const DWORD place = m_FinderPlace[slot];
    if (place >= m_dwFinderOrderCount || m_Reach.slot[place] != slot) return;
    m_dwShortLists -= m_Reach.listShort[place];
    --m_dwFinderOrderCount;
    MoveReaches(place + 1, place, m_dwFinderOrderCount - place);
    FreeFinder(finder);
}

DWORD ECollisionMgr::GetNumTouching(const strFinder* finder) const {
    return finder ? DWORD(ListOf(finder).size()) : 0;
}

HOBJECT ECollisionMgr::GetTouchingObject(const strFinder* finder, DWORD n) const {
    if (!finder) return nullptr;
    const FinderList& list = ListOf(finder);
    return n < list.size() ? list[list.size() - 1 - n].hObject : nullptr;
}

// A new finder has no touch box yet (both corners zero); a built one is never flat.
bool ECollisionMgr::TouchBoxHolds(const strFinder& finder, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    return finder.vTouchMin != finder.vTouchMax && !finder.bTouchListShort &&
           PointInBox(boxMin, finder.vTouchMin, finder.vTouchMax) && PointInBox(boxMax, finder.vTouchMin, finder.vTouchMax);
}

void ECollisionMgr::RefreshFinderTouches(strFinder* finder) {
    if (TouchBoxHolds(*finder, finder->vBoxMin, finder->vBoxMax)) return;
    const D3DXVECTOR3 margin(TOUCH_MARGIN, TOUCH_MARGIN, TOUCH_MARGIN);
    SetTouchBox(finder, finder->vBoxMin - margin, finder->vBoxMax + margin);
    if (finder->bTouchListShort && RebuildKeepsList(finder)) return;
    ClearTouches(finder);
    SetListShort(finder, false);
    VisitTouchingSlots(finder, [this, finder](HOBJECT h) {
        LinkTouch(finder, h);
        return true;
    });
}

namespace {

// The finder's touch box as the `reach` of WideBoxMeets.
WideBox ReachOf(const strFinder& finder) {
    return ReachOf(finder.vTouchMin, finder.vTouchMax);
}

} // namespace

// Meshes and skinned meshes live in two slot ranges, each used up to its mark: walking both
// in order visits them as a walk over the whole table does. `meets` gets the objects whose
// boxes meet the finder's touch box and stops the walk by returning false.
template <class Meets>
void ECollisionMgr::VisitTouchingSlots(const strFinder* finder, Meets meets) {
    const WideBox reach = ReachOf(*finder);
    const auto visit = [&](HOBJECT h, const WideBox& box) { return !WideBoxMeets(box, reach) || meets(h); };
    if (CheckSlotBoxes(MESH_SLOTS_BEGIN, Engine.m_dwMeshSlotsEnd, visit))
        CheckSlotBoxes(SKINMESH_SLOTS_BEGIN, Engine.m_dwSkinMeshSlotsEnd, visit);
}

// Every used slot of begin .. end whose object has a model box, in slot order, has that box
// checked against the one its refresh saw, then goes to `visit` with it; false when `visit`
// stopped the walk.
template <class Visit>
bool ECollisionMgr::CheckSlotBoxes(DWORD begin, DWORD end, Visit visit) {
    for (DWORD i = begin; i < end && i < DWORD(MAX_OBJECTS); ++i) {
        const HOBJECT h = Engine.Slot(int(i));
        if (!h->bUsed) continue;
        const D3DXVECTOR3* boxMax = nullptr;
        const D3DXVECTOR3* boxMin = ModelWorldBoxMin(h, &boxMax);
        if (!boxMin) continue;
        // Linked by a box the object's own refresh has not seen: its next refresh looks again.
        if (m_ObjectTouches[i].bBoxKnown && !IsKnownBox(i, *boxMin, *boxMax)) ForgetKnownBox(i);
        if (!visit(h, LoadWideBox(*boxMin, *boxMax))) return false;
    }
    return true;
}

// The walk of RebuildKeepsList over the meshes, four slots a step, each step's objects
// matched at once against the list's next entries in that step (ascending, as the walk
// meets them). A slot whose box is known is taken at that box unread; one whose box is not
// (its known box, of minimum -inf, meets every box) is read as CheckSlotBoxes reads it.
// Leaves `met` and `same` as matching each object in turn would: past the list's end the
// first object stops the walk as one more than the list; before it, the first object that
// is not the next entry, or an entry the walk passes, stops it as not the same. False when
// the walk stopped.
bool ECollisionMgr::MatchMeshes(const strFinder* finder, const FinderList& list, size_t* met, bool* same) {
    const DWORD end = std::min(Engine.m_dwMeshSlotsEnd, DWORD(MAX_OBJECTS));
    const SplatBox touch = SplatOf(finder->vTouchMin, finder->vTouchMax);
    const WideBox reach = ReachOf(*finder);
    const __m128 forgottenMin = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const auto metInStep = [&](DWORD k) {
        unsigned bits = MeetFour(m_KnownBoxes, k, end, touch);
        const __m128 forgotten = _mm_cmpeq_ps(_mm_loadu_ps(m_KnownBoxes.minX + k), forgottenMin);
        for (unsigned open = bits & unsigned(_mm_movemask_ps(forgotten)); open; open &= open - 1) {
            const DWORD lane = DWORD(std::countr_zero(open)), i = k + lane;
            if (m_ObjectTouches[i].bBoxKnown) continue;
            bool read = false;
            CheckSlotBoxes(i, i + 1, [&](HOBJECT, const WideBox& box) { return read = WideBoxMeets(box, reach); });
            if (!read) bits &= ~(1u << lane);
        }
        return bits;
    };
    const size_t kept = list.size();
    // Mostly the four slots meet and are the next four entries.
    const auto nextFourAre = [&](DWORD k) {
        const FinderListEntry* e = list.data() + *met;
        return kept - *met >= 4 && e[0].dwSlot == k && e[1].dwSlot == k + 1 && e[2].dwSlot == k + 2 &&
               e[3].dwSlot == k + 3;
    };
    for (DWORD k = MESH_SLOTS_BEGIN; k < end; k += 4) {
        const unsigned bits = metInStep(k);
        if (bits == 0xF && nextFourAre(k)) {
            *met += 4;
            continue;
        }
        unsigned expected = 0;
        size_t next = *met;
        for (; next < kept; ++next) {
            const DWORD lane = list[next].dwSlot - k;
            if (lane >= 4 || (1u << lane) <= expected) break;
            expected |= 1u << lane;
        }
        if (bits == expected) {
            *met = next;
            continue;
        }
        const unsigned differ = bits ^ expected, first = differ & (0u - differ);
        *met += size_t(std::popcount(expected & (first - 1)));
        *same = (bits & first) && *met == kept;
        if (*same) ++*met;
        return false;
    }
    return true;
}

// Whether rebuilding a short list would give it back as it is: with every entry of the
// table in use, the clear frees exactly the list's entries and the walk hands them out
// again lowest first; so the list stays when it holds the first objects of the walk in
// walk order in ascending entries, and the rebuild would refuse the rest without a
// message (one was given) or have no rest. The answer is known at the first object past
// the list; of the rest of the walk only the box checks of skinned meshes remain to do.
// A mesh's box changes only when it moves, and the move refreshes its touches at once, so
// no walk finds a mesh's box other than the one its refresh saw: the walk takes the meshes'
// boxes from their refreshes, a few contiguous bytes each.
bool ECollisionMgr::RebuildKeepsList(strFinder* finder) {
    const FinderList& list = ListOf(finder);
    const size_t kept = list.size();
    // Freeing more than a tenth of the table would clear the overflow report.
    if (m_dwTouchesInUse != MAX_TOUCHES || kept > MAX_TOUCHES - MAX_TOUCHES / 10 * 9) return false;
    if (m_ListDescents[SlotOf(finder)] != 0) return false;
    size_t met = 0;
    bool same = true;
    if (MatchMeshes(finder, list, &met, &same)) {
        const WideBox reach = ReachOf(*finder);
        CheckSlotBoxes(SKINMESH_SLOTS_BEGIN, Engine.m_dwSkinMeshSlotsEnd, [&](HOBJECT h, const WideBox& box) {
            if (!WideBoxMeets(box, reach)) return true;
            same = met >= kept || list[met].hObject == h;
            return same && ++met <= kept;
        });
    }
    if (!same || met < kept || (met > kept && !m_bTouchOverflowReported)) return false;
    SetListShort(finder, met > kept);
    if (met > kept)
        CheckSlotBoxes(SKINMESH_SLOTS_BEGIN, Engine.m_dwSkinMeshSlotsEnd, [](HOBJECT, const WideBox&) { return true; });
    return true;
}

// An object whose box is the one of its last refresh, or a box within the touch window of
// that refresh, is in exactly the lists whose touch boxes it meets: finders rebuilt since
// then tested that same box, no touch box was set since the window was noted (a released
// finder takes its entries along), and the other touch boxes meet the box as before.
void ECollisionMgr::RefreshObjectTouches(HOBJECT h) {
    if (!h || (h->dwType != OT_MESH && h->dwType != OT_SKINMESH)) return;
    ObjectTouches* touches = TouchesOf(h);
    if (!touches) return;
    D3DXVECTOR3 boxMin, boxMax;
    const bool hasBox = GetModelWorldBox(h, &boxMin, &boxMax);
    const DWORD slot = DWORD(touches - m_ObjectTouches);
    TouchWindow& noted = m_TouchWindows[slot];
    if (hasBox && touches->bBoxKnown) {
        if (IsKnownBox(slot, boxMin, boxMax)) return;
        if (noted.Window.qwStamp == m_qwReachEpoch && noted.Window.Admits(boxMin, boxMax))
            return SetKnownBox(slot, true, boxMin, boxMax);
    }
    SetKnownBox(slot, hasBox, boxMin, boxMax);
    // A box with a NaN corner meets nothing: its window would bound nothing.
    const bool noteWindow = hasBox && noted.qwSeenEpoch == m_qwReachEpoch && !HasNaN(boxMin) && !HasNaN(boxMax);
    noted.qwSeenEpoch = m_qwReachEpoch;
    noted.Window.qwStamp = 0;
    const DWORD stamp = ++m_dwTouchStamp;
    DWORD heldLong = 0;
    // Each entry's finder is tested at its own copy of the touch box its place holds.
    const WideBox reach = hasBox ? ReachOf(boxMin, boxMax) : WideBox{};
    for (strFinderTouch* touch = touches->pFirst; touch;) {
        strFinderTouch* next = touch->pNextOfObject;
        const strFinder* finder = touch->pFinder;
        if (hasBox && WideBoxMeets(LoadWideBox(finder->vTouchMin, finder->vTouchMax), reach)) {
            const DWORD place = PlaceOf(finder);
            m_Reach.stamp[place] = stamp; // stays where it is
            heldLong += !m_Reach.listShort[place];
        } else {
            UnlinkTouch(touch);
        }
        touch = next;
    }
    if (!hasBox) return;
    LinkMeetingFinders(h, boxMin, boxMax, stamp, heldLong);
    if (noteWindow && m_dwTouchesInUse < MAX_TOUCHES) { // no link was refused
        noted.Window = TouchWindowOf(boxMin, boxMax);
        noted.Window.qwStamp = m_qwReachEpoch;
    }
}

// Four touch boxes and marks a step without a branch (places past the last are stale); the
// links in place order, but for the finders marked with the refresh's stamp. While the table
// refuses quietly, a refused link only marks the list short: finders already short are passed,
// and when every finder is short or marked there is nothing to do.
void ECollisionMgr::LinkMeetingFinders(HOBJECT h, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, DWORD stamp,
                                       DWORD heldLong) {
    const FinderReaches& r = m_Reach;
    const DWORD count = m_dwFinderOrderCount;
    const SplatBox box = SplatOf(boxMin, boxMax);
    const __m128i mark = _mm_set1_epi32(int(stamp)), isShort = _mm_set1_epi32(1);
    const auto lanesEqual = [](const DWORD* column, DWORD k, __m128i value) {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + k));
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lanes, value))));
    };
    bool quiet = RefusesQuietly(); // only a link can change it
    if (quiet && m_dwShortLists + heldLong == count) return;
    for (DWORD k = 0; k < count; k += 4) {
        const unsigned passed = lanesEqual(r.stamp, k, mark) | (quiet ? lanesEqual(r.listShort, k, isShort) : 0u);
        if (passed == 0xF) continue; // no box test can add a link here (a crowd's lists are full or short)
        for (unsigned bits = MeetFour(r, k, count, box) & ~passed; bits; bits &= bits - 1) {
            strFinder* finder = &m_Finders[r.slot[k + DWORD(std::countr_zero(bits))]].finder;
            if (quiet) {
                SetListShort(finder, true); // all LinkTouch would change
            } else {
                LinkTouch(finder, h);
                quiet = RefusesQuietly();
            }
        }
    }
}

// The window of the box's tests against every touch box (as MeetFour): a touch box it meets
// keeps meeting while its max stays at or above the touch box's min and its min at or below
// the touch box's max; one apart stays apart while every side that parts them stays so. A
// touch box with a NaN corner meets no box and bounds nothing.
strGatherWindow ECollisionMgr::TouchWindowOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const __m128 up = _mm_set1_ps(inf), down = _mm_set1_ps(-inf);
    const FinderReaches& r = m_Reach;
    const float* columnsMin[3] = {r.minX, r.minY, r.minZ};
    const float* columnsMax[3] = {r.maxX, r.maxY, r.maxZ};
    const SplatBox box = SplatOf(boxMin, boxMax);
    const __m128 lo[3] = {box.loX, box.loY, box.loZ}, hi[3] = {box.hiX, box.hiY, box.hiZ};
    __m128 maxLo[3] = {down, down, down}, maxHi[3] = {up, up, up}, minLo[3] = {down, down, down},
           minHi[3] = {up, up, up};
    const DWORD count = m_dwFinderOrderCount;
    for (DWORD k = 0; k < count; k += 4) {
        const __m128 live = LanesBelow(count - k), met = _mm_and_ps(live, MeetMask(r, k, box));
        for (int a = 0; a < 3; ++a) {
            const __m128 touchMin = _mm_loadu_ps(columnsMin[a] + k), touchMax = _mm_loadu_ps(columnsMax[a] + k);
            maxLo[a] = _mm_max_ps(maxLo[a], Select(met, touchMin, down));
            minHi[a] = _mm_min_ps(minHi[a], Select(met, touchMax, up));
            maxHi[a] = _mm_min_ps(maxHi[a], Select(_mm_and_ps(live, _mm_cmplt_ps(hi[a], touchMin)), touchMin, up));
            minLo[a] = _mm_max_ps(minLo[a], Select(_mm_and_ps(live, _mm_cmplt_ps(touchMax, lo[a])), touchMax, down));
        }
    }
    strGatherWindow window{};
    for (int a = 0; a < 3; ++a) {
        window.vMaxLo[a] = LaneMax(maxLo[a]), window.vMaxHi[a] = LaneMin(maxHi[a]);
        window.vMinLo[a] = LaneMax(minLo[a]), window.vMinHi[a] = LaneMin(minHi[a]);
    }
    return window;
}

void ECollisionMgr::SetKnownBox(DWORD slot, bool known, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    if (!known) return ForgetKnownBox(slot);
    m_ObjectTouches[slot].bBoxKnown = true;
    m_KnownBoxes.Set(slot, boxMin, boxMax);
}

void ECollisionMgr::ForgetKnownBox(DWORD slot) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    m_ObjectTouches[slot].bBoxKnown = false;
    m_KnownBoxes.Set(slot, D3DXVECTOR3(-inf, -inf, -inf), D3DXVECTOR3(inf, inf, inf));
}

// As == compares floats.
bool ECollisionMgr::IsKnownBox(DWORD slot, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const {
    const BoxColumns<MAX_OBJECTS>& k = m_KnownBoxes;
    return boxMin == D3DXVECTOR3(k.minX[slot], k.minY[slot], k.minZ[slot]) &&
           boxMax == D3DXVECTOR3(k.maxX[slot], k.maxY[slot], k.maxZ[slot]);
}

ECollisionMgr::ObjectTouches* ECollisionMgr::TouchesOf(HOBJECT h) {
    const std::ptrdiff_t index = h - Engine.Slot(0);
    return index >= 0 && index < MAX_OBJECTS ? &m_ObjectTouches[index] : nullptr;
}

DWORD ECollisionMgr::LowestFreeTouchFrom(DWORD first) const {
    DWORD word = first / 64;
    if (word >= TOUCH_WORDS) return first;
    std::uint64_t free = ~m_TouchInUse[word] & (~std::uint64_t(0) << (first % 64));
    while (free == 0) {
        if (++word == TOUCH_WORDS) return TOUCH_WORDS * 64;
        free = ~m_TouchInUse[word];
    }
    return word * 64 + DWORD(std::countr_zero(free));
}

// The first free entry; the message once until the table has room again.
strFinderTouch* ECollisionMgr::AllocTouch() {
    // A full table has every entry below its end in use: no search finds one.
    const DWORD slot =
        m_dwTouchesInUse == MAX_TOUCHES ? MAX_TOUCHES : std::min(LowestFreeTouchFrom(m_dwFirstFreeTouch), m_iMaxTouch);
    if (slot == m_iMaxTouch) {
        if (m_iMaxTouch >= MAX_TOUCHES) {
            if (!m_bTouchOverflowReported)
                Console.Print("CRITICAL ERROR in ECollisionMgr:: Touch Table Size Exceeded!");
            m_bTouchOverflowReported = true;
            m_dwFirstFreeTouch = slot;
            return nullptr;
        }
        ++m_iMaxTouch;
    }
    m_dwFirstFreeTouch = slot + 1;
    ++m_dwTouchesInUse;
    m_tTouchTable[slot].bUsed = 1;
    m_TouchInUse[slot / 64] |= std::uint64_t(1) << (slot % 64);
    return &m_tTouchTable[slot];
}

void ECollisionMgr::FreeTouch(strFinderTouch* touch) {
    const DWORD slot = DWORD(touch - m_tTouchTable);
    std::memset(static_cast<void*>(touch), 0, sizeof *touch);
    m_TouchInUse[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
    --m_dwTouchesInUse;
    if (m_dwTouchesInUse < MAX_TOUCHES / 10 * 9) m_bTouchOverflowReported = false;
    m_dwFirstFreeTouch = std::min(m_dwFirstFreeTouch, slot);
    if (slot + 1 != m_iMaxTouch) return;
    while (m_iMaxTouch > 0 && !m_tTouchTable[m_iMaxTouch - 1].bUsed) --m_iMaxTouch;
}

bool ECollisionMgr::InTouchList(const strFinder* finder, HOBJECT h) {
    const FinderList& list = ListOf(finder);
    return std::any_of(list.begin(), list.end(), [h](const FinderListEntry& entry) { return entry.hObject == h; });
}

// The callers know the object is not in the list yet. A refused entry leaves the list
// short; the finder's next move rebuilds it.
void ECollisionMgr::LinkTouch(strFinder* finder, HOBJECT h) {
    ObjectTouches* touches = TouchesOf(h);
    if (!finder || !touches) return;
    strFinderTouch* touch = AllocTouch();
    if (!touch) {
        SetListShort(finder, true);
        return;
    }
    touch->hObject = h;
    touch->pFinder = finder;
    FinderList& list = ListOf(finder);
    const DWORD index = DWORD(touch - m_tTouchTable);
    if (!list.empty() && index < list.back().dwTouch) ++m_ListDescents[SlotOf(finder)];
    list.push_back({h, index, DWORD(touches - m_ObjectTouches)});
    touch->pNextOfObject = touches->pFirst;
    if (touches->pFirst) touches->pFirst->pPrevOfObject = touch;
    touches->pFirst = touch;
    NoteTouchChange(finder, h);
}

void ECollisionMgr::UnlinkTouch(strFinderTouch* touch) {
    NoteTouchChange(touch->pFinder, touch->hObject);
    FinderList& list = ListOf(touch->pFinder);
    const DWORD index = DWORD(touch - m_tTouchTable);
    EraseListEntry(touch->pFinder,
                   std::find_if(list.begin(), list.end(), [index](const FinderListEntry& e) { return e.dwTouch == index; }));
    UnchainTouch(touch);
}

// The entry takes along the descents it makes with its neighbours and may leave one between them.
void ECollisionMgr::EraseListEntry(strFinder* finder, FinderList::iterator at) {
    FinderList& list = ListOf(finder);
    DWORD& descents = m_ListDescents[SlotOf(finder)];
    const auto descends = [](const FinderListEntry& before, const FinderListEntry& after) {
        return after.dwTouch < before.dwTouch;
    };
    const bool first = at == list.begin(), last = at + 1 == list.end();
    if (!first && descends(at[-1], *at)) --descents;
    if (!last && descends(*at, at[1])) --descents;
    if (!first && !last && descends(at[-1], at[1])) ++descents;
    list.erase(at);
}

// Takes the entry out of its object's chain and frees it; the finder's list is the caller's.
void ECollisionMgr::UnchainTouch(strFinderTouch* touch) {
    ObjectTouches* touches = TouchesOf(touch->hObject);
    (touch->pPrevOfObject ? touch->pPrevOfObject->pNextOfObject : touches->pFirst) = touch->pNextOfObject;
    if (touch->pNextOfObject) touch->pNextOfObject->pPrevOfObject = touch->pPrevOfObject;
    FreeTouch(touch);
}

// Frees the entries newest first.
void ECollisionMgr::ClearTouches(strFinder* finder) {
    FinderList& list = ListOf(finder);
    for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
        NoteTouchChange(finder, entry->hObject);
        UnchainTouch(&m_tTouchTable[entry->dwTouch]);
    }
    list.clear();
    m_ListDescents[SlotOf(finder)] = 0;
}

void ECollisionMgr::ClearObjectTouches(HOBJECT h) {
    ObjectTouches* touches = TouchesOf(h);
    if (!touches) return;
    while (strFinderTouch* touch = touches->pFirst) UnlinkTouch(touch);
    ForgetKnownBox(DWORD(touches - m_ObjectTouches));
}

// --- Gather stamps ---

// Only a collidable static mesh whose record box meets the finder's box gives triangles to
// the gathers the stamps serve; one that may meet a box of the test window changes what a
// gather from there gives, and so does a named object (the run kept for it is no longer its).
void ECollisionMgr::NoteTouchChange(strFinder* finder, HOBJECT h) {
    if (h == finder->hGatherExcept) return;
    if (NamesChange(*finder, h)) finder->bChangesUnknown = 1;
    if (h->dwType == OT_MESH) {
        const strCollisionObject* record = RecordOf(h);
        if (!(h->dwFlags & FLAGS_COLLIDES) || !record) return;
        if (!BoxesMeet(record->vWorldMin, record->vWorldMax, finder->vBoxMin, finder->vBoxMax)) {
            if (MayMeetWindow(finder->TestWindow, LoadWideBox(record->vWorldMin, record->vWorldMax)))
                finder->bChangesUnknown = 1;
            return;
        }
    }
    MoveGatherStamp(finder);
}

// An object that may meet a box of the test window, before or after the change, is listed.
// Each finder's tests are all made, four lanes at once, without a branch.
void ECollisionMgr::NoteObjectChange(HOBJECT h, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    const strCollisionObject* record = RecordOf(h);
    const ObjectTouches* touches = TouchesOf(h);
    if (!record || !touches) return;
    const WideBox before = WideBoxOf(boxMin, boxMax), after = LoadWideBox(record->vWorldMin, record->vWorldMax);
    const WideBox reachBefore = ReachOf(boxMin, boxMax), reachAfter = ReachOf(record->vWorldMin, record->vWorldMax);
    for (strFinderTouch* touch = touches->pFirst; touch; touch = touch->pNextOfObject) {
        strFinder* finder = touch->pFinder;
        if (h == finder->hGatherExcept) continue;
        const WideBox box = LoadWideBox(finder->vBoxMin, finder->vBoxMax);
        if (WideBoxMeets(box, reachBefore) | WideBoxMeets(box, reachAfter)) StepGatherStamp(finder);
        if (MayMeetWindow(finder->TestWindow, before) | MayMeetWindow(finder->TestWindow, after))
            NoteChangedObject(finder, h);
    }
}

void ECollisionMgr::NoteChangedObject(strFinder* finder, HOBJECT h) {
    if (finder->bChangesUnknown || NamesChange(*finder, h)) return;
    if (finder->bNumChanged == strFinder::MAX_CHANGES)
        finder->bChangesUnknown = 1;
    else
        finder->hChanged[finder->bNumChanged++] = h;
}

void ECollisionMgr::NoteFlagsChanged(HOBJECT h) {
    if (const strCollisionObject* record = RecordOf(h)) NoteObjectChange(h, record->vWorldMin, record->vWorldMax);
}

void ECollisionMgr::RenderFinder(const strFinder* finder) const {
    Console.Printf("%f, RenderFinder, num_touching=%d", double(Engine.fLevelTime), int(GetNumTouching(finder)));
    const auto filled = std::count_if(std::begin(m_tTouchTable), std::end(m_tTouchTable),
                                      [](const strFinderTouch& t) { return t.bUsed != 0; });
    Console.Printf("%f, total touch table filled=%d", double(Engine.fLevelTime), int(filled));
}

// --- Reach tests ---

bool ECollisionMgr::FinderTouchesObject(const strFinder* finder, HOBJECT h, DWORD level) {
    if (!finder || !h || !InTouchList(finder, h)) return false;
    if (finder->dwType != FINDER_LIGHT_SPHERE && finder->dwType != FINDER_PROJECTOR) return false;
    const bool projector = finder->dwType == FINDER_PROJECTOR;
    D3DXVECTOR3 boxMin, boxMax;
    if (h->dwType == OT_MESH) {
        if (!GetModelWorldBox(h, &boxMin, &boxMax) || !BoxesMeet(boxMin, boxMax, finder->vBoxMin, finder->vBoxMax))
            return false;
        if (projector && !FrustumTouchesBox(finder->tFrustum, finder->vFrustumNormals, &boxMin, &boxMax)) return false;
        if (level == REACH_OBJECTS_AABB) return true;
        return projector ? ProjectorTouchesFaces(finder, h, level) : LightSphereTouchesFaces(finder, h, level);
    }
    if (h->dwType == OT_SKINMESH) {
        if (VisBlockers.IsSkinMeshHidden(&finder->vCenter, h)) return false;
        if (!GetModelWorldBox(h, &boxMin, &boxMax) || !BoxesMeet(boxMin, boxMax, finder->vBoxMin, finder->vBoxMax))
            return false;
        return !projector || FrustumTouchesBox(finder->tFrustum, finder->vFrustumNormals, &boxMin, &boxMax);
    }
    return false;
}

bool ECollisionMgr::FaceIsCandidate(const strFinder* finder, const strCollisionObject* record, DWORD face) const {
    const WORD* v = &record->CM_dwFaces[face * 3];
    for (int c = 0; c < 3; ++c)
        if (PointInBox(record->CM_vVerticesWorld[v[c]], finder->vBoxMin, finder->vBoxMax)) return true;
    return BoxesMeet(record->CM_vFacesAABB_Min[face], record->CM_vFacesAABB_Max[face], finder->vBoxMin,
                     finder->vBoxMax);
}

bool ECollisionMgr::LightSphereTouchesFaces(const strFinder* finder, HOBJECT h, DWORD level) {
    if (!finder || finder->dwType != FINDER_LIGHT_SPHERE) {
        Console.Print("CollisionMgr:: Internal Error! Finder is NOT Light Sphere!");
        return false;
    }
    const strCollisionObject* record = h && h->dwType == OT_MESH && h->Object ? RecordOf(h) : nullptr;
    if (!record) return false;
    const double centre[3] = {finder->vCenter.x, finder->vCenter.y, finder->vCenter.z};
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        const strCollisionBox& box = record->pBoxes[b];
        if (!BoxesMeet(box.vWorldMin, box.vWorldMax, finder->vBoxMin, finder->vBoxMax)) continue;
        if (level == REACH_SUBSETS_AABB) return true;
        for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f) {
            if (!FaceIsCandidate(finder, record, f)) continue;
            if (level == REACH_TRIANGLES_AABB) return true;
            double corners[3][3];
            for (int c = 0; c < 3; ++c) {
                const D3DXVECTOR3& p = record->CM_vVerticesWorld[record->CM_dwFaces[f * 3 + c]];
                corners[c][0] = p.x, corners[c][1] = p.y, corners[c][2] = p.z;
            }
            if (PointTriangleDistanceD(corners[0], corners[1], corners[2], centre) < finder->fRange) return true;
        }
    }
    return false;
}

bool ECollisionMgr::ProjectorTouchesFaces(const strFinder* finder, HOBJECT h, DWORD level) {
    if (!finder || finder->dwType != FINDER_PROJECTOR) {
        Console.Print("CollisionMgr:: Internal Error! Finder is NOT Projector!");
        return false;
    }
    const strCollisionObject* record = h && h->dwType == OT_MESH && h->Object ? RecordOf(h) : nullptr;
    if (!record) return false;
    for (DWORD b = 0; b < record->dwNumBoxes; ++b) {
        const strCollisionBox& box = record->pBoxes[b];
        if (!BoxesMeet(box.vWorldMin, box.vWorldMax, finder->vBoxMin, finder->vBoxMax) ||
            !FrustumTouchesBox(finder->tFrustum, finder->vFrustumNormals, &box.vWorldMin, &box.vWorldMax))
            continue;
        if (level == REACH_SUBSETS_AABB) return true;
        for (DWORD f = box.dwFirstFace; f < box.dwFirstFace + box.dwFaceCount; ++f) {
            if (!FaceIsCandidate(finder, record, f)) continue;
            const WORD* v = &record->CM_dwFaces[f * 3];
            const D3DXVECTOR3 face[3] = {record->CM_vVerticesWorld[v[0]], record->CM_vVerticesWorld[v[1]],
                                         record->CM_vVerticesWorld[v[2]]};
            for (const D3DXVECTOR3& p : face)
                if (InsideFrustum(finder->tFrustum, finder->vFrustumNormals, p)) return true;
            for (const strFrustumTriangle& t : finder->tFrustum)
                if (EdgesCross(t.v, face) || EdgesCross(face, t.v)) return true;
        }
    }
    return false;
}

bool ECollisionMgr::FrustumTouchesBox(const strFrustumTriangle triangles[8], const D3DXVECTOR3 normals[8],
                                      const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax) {
    D3DXVECTOR3 corners[8];
    GetBoxEdges(boxMin, boxMax, corners);
    for (const D3DXVECTOR3& c : corners)
        if (InsideFrustum(triangles, normals, c)) return true;
    for (int i = 0; i < 8; ++i) {
        const bool allOutside = std::all_of(std::begin(corners), std::end(corners), [&](const D3DXVECTOR3& c) {
            const D3DXVECTOR3 offset = c - triangles[i].v[0];
            return D3DXVec3Dot(&offset, &normals[i]) > 0.0f;
        });
        if (allOutside) return false;
    }
    for (int i = 0; i < 8; ++i)
        for (const D3DXVECTOR3& v : triangles[i].v)
            if (PointInBox(v, *boxMin, *boxMax)) return true;
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3* t = triangles[i].v;
        if (IntersectTriangleBoxEdges(&t[0], &t[1], &t[2], boxMin, boxMax, corners)) return true;
    }
    return false;
}

double ECollisionMgr::PointSegmentDistanceD(const double a[3], const double b[3], const double p[3],
                                            double* closest) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double lengthSq = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double nearest[3] = {a[0], a[1], a[2]};
    if (lengthSq >= 1e-8) {
        const double t = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / lengthSq;
        const double u = t <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t);
        for (int i = 0; i < 3; ++i) nearest[i] = a[i] + u * ab[i];
    }
    if (closest)
        for (int i = 0; i < 3; ++i) closest[i] = nearest[i];
    const double d[3] = {p[0] - nearest[0], p[1] - nearest[1], p[2] - nearest[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

double ECollisionMgr::PointTriangleDistanceD(const double a[3], const double b[3], const double c[3],
                                             const double p[3]) {
    const auto distance = [&](const double* q) {
        const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    double d = std::min({distance(a), distance(b), distance(c), PointSegmentDistanceD(a, b, p, nullptr),
                         PointSegmentDistanceD(b, c, p, nullptr), PointSegmentDistanceD(c, a, p, nullptr)});
    const double ac[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]}, bc[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    double n[3] = {ac[1] * bc[2] - ac[2] * bc[1], ac[2] * bc[0] - ac[0] * bc[2], ac[0] * bc[1] - ac[1] * bc[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0) length = 1.0;
    const double reach = d + 10.0;
    double from[3], to[3], hit[3], t = 0.0;
    for (int i = 0; i < 3; ++i) {
        n[i] /= length;
        from[i] = p[i] - n[i] * reach;
        to[i] = p[i] + n[i] * reach;
    }
    if (IntersectSegmentTriangleD(from, to, a, b, c, hit, &t)) d = std::min(d, distance(hit));
    return d;
}
