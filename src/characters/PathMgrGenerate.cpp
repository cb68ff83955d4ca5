// Generation of a graph from a generator object: a depth-first flood fill of grid nodes
// over the floor, tested with the character-sized probe body, then the world's cover
// markers attached to the graph.
#include <cmath>
#include <algorithm>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "engine/ActionParams.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "engine/CallLog.h"
#include "mesh/Mesh.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "physics/PlayerSlide.h"
#include "player/FX.h"
#include "render/Renderer.h"

namespace {

// Grows a graph outward from a generator's position. CreatePathFor drops to the floor, places the
// first node, and lets ZnajdzSasiadow and TryNeighbour call each other until no direction yields a
// new node or a limit holds. A candidate spot is tested by three means: a zero-length move of the
// probe body for free space, RayTest for a floor, and segments to the node it came from. Nodes are
// added to and matched in the head of the graph list, so the graph being filled must stay the
// head. Doors have their flags overwritten during the fill and restored before the markers are
// attached.
constexpr float kGenerationMatchHeight = 55.0f; // the match box's half height from the first generation on
constexpr float kFloorProbeAbove = 64.0f;
constexpr float kFloorProbeBelow = 1280.0f;
// Nodes numbered from this limit on are still added and linked but not expanded, so a graph can
// hold more than this; it also bounds the depth of the recursion.
constexpr int kFillIndexLimit = 3200;
constexpr int kDoorRecords = 4096;
constexpr DWORD kDoorPassableFlags = 128;
constexpr DWORD FLAG2_PATH_BLOCKER = 0x800;
constexpr DWORD kSeeThroughFloorMaterial = 5; // the value the fill sees through
constexpr float kMarkerLinkLift = 16.0f;

// Grid offsets (x, z) of the eight slots, in grid steps.
constexpr int kSlotOffsets[PATH_SLOTS][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

DWORD FloorMaterialOf(const SegmentHit& hit) {
    const strtexture* texture = hit.dwMaterial ? Renderer.GetTexture(hit.dwMaterial) : nullptr;
    return texture ? texture->SurfaceMaterial : 0;
}

bool CastFiltered(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT ignore,
                  SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.hIgnore = ignore;
    // A hit without an object counts as a miss, which lets RayTest use the hit's object unchecked.
    return IntersectSegment.Intersect(&query, hit) && hit->hObject;
}

// The general segment cast from a to b, ignoring `ignore` and effect objects.
bool SegmentBlocked(const D3DXVECTOR3& a, const D3DXVECTOR3& b, HOBJECT ignore) {
    D3DXVECTOR3 from = a, to = b;
    return IntersectSegmentFiltered(&from, &to, ignore, 1) != 0;
}

float HorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

void CPathMgr::Log(const char* text) const {
    if (m_bGenerationLog) Console.Print(text);
}

void CPathMgr::LogPoint(const char* text, const D3DXVECTOR3& point) const {
    if (m_bGenerationLog) Console.Printf("%s%f %f %f", text, double(point.x), double(point.y), double(point.z));
}

void CPathMgr::SaveDoorFlags(HOBJECT h, const char* logText) {
    m_SavedDoorFlags.emplace_back(h, h->dwFlags);
    EEngine::SetObjectFlags(h, kDoorPassableFlags, 0xFFFFFFFFu);
    if (m_bGenerationLog) Console.Print2(logText, h->szName);
}

void CPathMgr::OpenDoors() {
    m_SavedDoorFlags.clear();
    for (int slot = 0; slot < kDoorRecords; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (!h->bUsed || !h->pActionParams || !h->pActionParams->bDoor) continue;
        SaveDoorFlags(h, "Odhaczam drzwi ");
        const char* handle = h->pActionParams->szKnobObject;
        if (HOBJECT knob = handle[0] ? Engine.FindObject(handle, false) : nullptr) SaveDoorFlags(knob, "Odhaczam klamke ");
    }
}

void CPathMgr::RestoreDoors() {
    for (const auto& [h, flags] : m_SavedDoorFlags) EEngine::SetObjectFlags(h, flags, 0xFFFFFFFFu);
    m_SavedDoorFlags.clear();
}

void CPathMgr::CreatePathFor(const D3DXVECTOR3* position, const PathGenerationParams* params, HOBJECT generator) {
    NoteCall("CPathMgr::CreatePathFor", generator ? generator->szName : nullptr);
    if (!position || !params) return;
    m_bGenerationLog = generator && StrCmpI(generator->szName, "m0807") == 0;
    Console.Trace("CreatePathFor");
    OpenDoors();
    m_Params = *params;
    m_vMatchBox = D3DXVECTOR3(24.0f, kGenerationMatchHeight, 24.0f);
    const float H = m_vMatchBox.y;
    m_vGenerationStart = *position;

    SegmentHit hit;
    const D3DXVECTOR3 above = *position + D3DXVECTOR3(0.0f, kFloorProbeAbove, 0.0f);
    const D3DXVECTOR3 below = *position - D3DXVECTOR3(0.0f, kFloorProbeBelow, 0.0f);
    // Stays in use when the cast finds nothing; the start is then worked out from 1280 units below
    // the position.
    float floor = below.y;
    if (CastFiltered(above, below, HitFilterNoSkinMesh, m_hIgnored, &hit)) {
        floor = hit.vPoint.y;
        LogPoint("Walnalem w podloge w ", hit.vPoint);
    } else {
        Log("Nie ma podlogi!");
    }
    // A floor at 0 puts the start at 0 + 55 + 1 = 56, the half height plus one unit of clearance.
    D3DXVECTOR3 start(position->x, floor + H + 1.0f, position->z);
    if (FindNodeAt(start)) {
        Log("Juz jest sciezka z meshem!");
        RestoreDoors();
        m_bGenerationLog = false;
        return;
    }
    RoundPosition(&start);
    Log("Jeden wezel dodany");
    strPath* path = AddPath();
    strPlace* first = NewPlace();
    InsertPlace(path, first);
    first->pos = start;
    path->CenterPos = start;
    path->Radius = m_Params.fRadius;
    if (generator)
        for (int i = 0; i < 3; ++i) path->m_pPath[i] = int(generator->PESEL[i]);
    // RayTest moves this point on a hit and leaves it on a miss, so without a floor the node's
    // floor point equals its grid position. From a start at 56 the ray reaches 56 - 79 = -23.
    D3DXVECTOR3 floorPoint = start;
    bool glass = false, blocker = false;
    D3DXVECTOR3 glassPoint;
    RayTest(&floorPoint, start - D3DXVECTOR3(0.0f, 24.0f + H, 0.0f), &glass, &glassPoint, &blocker);
    first->realpos = floorPoint;

    ZnajdzSasiadow(first);
    // Done before the markers are attached, so their sight lines meet the doors with their real
    // flags.
    RestoreDoors();
    FindStickMarkers(path);
    Console.Trace("exiting CreatePathFor");
    m_bGenerationLog = false;
}

void CPathMgr::ZnajdzSasiadow(strPlace* node) {
    if (node->iPlace >= kFillIndexLimit || node->iPlace >= int(m_Params.dwNodeLimit)) return;
    if (m_bGenerationLog) Console.PrintIntI("ZnajdzSasiadow ", node->iPlace);
    const D3DXVECTOR3 fromStart = node->pos - m_vGenerationStart;
    // Measured in three dimensions from the unrounded start. A node beyond the radius stays in the
    // graph and is not expanded, so the graph can reach about a step past it.
    if (D3DXVec3Length(&fromStart) > m_Params.fRadius) return;
    // The slot is tested anew on each turn because filling from an earlier slot may have come
    // round and linked a later one.
    for (int slot = 0; slot < PATH_SLOTS; ++slot)
        if (!node->pNeighbours[slot]) TryNeighbour(node, slot);
}

// One direction of the fill: the spot one grid step away, raised or lowered by one
// vertical step where the body needs it, over a floor that is no blocker, in plain
// sight of the node; linked when a node stands there, else a new node filled from.
void CPathMgr::TryNeighbour(strPlace* node, int slot) {
    if (m_bGenerationLog) Console.Printf("%i: Punkt %i", node->iPlace, slot);
    const float G = m_Params.fGridStep, V = m_Params.fVerticalStep, H = m_vMatchBox.y;
    const D3DXVECTOR3 up(0.0f, V, 0.0f);
    D3DXVECTOR3 c = node->pos + D3DXVECTOR3(float(kSlotOffsets[slot][0]) * G, 0.0f, float(kSlotOffsets[slot][1]) * G);
    RoundPosition(&c);
    // Finds the height. With a node at 56 and a vertical step of 16: free at 56 and 40 but blocked
    // at 24 gives 40; free at 24 too is a drop and ends the try; free at 56 but blocked at 40
    // keeps 56; blocked at 56 but free at 72 gives 72; blocked at both ends the try.
    if (!CollidesAt(c)) {
        Log("Nie ma kolizji! ");
        if (!CollidesAt(c - up)) {
            c -= up;
            LogPoint("Mozna w dol do ", c);
            if (!CollidesAt(c - up)) {
                Log("Mozna jeszcze bardziej w dol, przepasc, spadam! ");
                return;
            }
        }
    } else {
        Log("  Jest kolizja! ");
        if (CollidesAt(c + up)) {
            Log("Wyzej tez jest kolizja, spadam! ");
            return;
        }
        c += up;
    }
    RoundPosition(&c);

    // With c at 56, H at 55 and a vertical step of 16 the first cast runs from 110 down to -15,
    // and the second, tried before the spot is given up as a hole, reaches -31.
    const D3DXVECTOR3 probeTop = c + D3DXVECTOR3(0.0f, H - 1.0f, 0.0f);
    D3DXVECTOR3 floor = probeTop, glassPoint;
    bool glass = false, blocker = false;
    if (RayTest(&floor, c - D3DXVECTOR3(0.0f, H + V, 0.0f), &glass, &glassPoint, &blocker)) {
        if (blocker) {
            Log("bEnemyBlocker");
            return;
        }
    } else if (blocker) {
        Log("bEnemyBlocker x");
        return;
    } else {
        Log("Mozliwa dziura");
        floor = probeTop;
        if (!RayTest(&floor, c - D3DXVECTOR3(0.0f, H + 2.0f * V, 0.0f), &glass, &glassPoint, &blocker)) {
            Log("Jest dziura! spadam!");
            return;
        }
    }
    // Tested both ways, so a surface that stops a segment from just one side still blocks the
    // link.
    if (SegmentBlocked(c, node->pos, m_hIgnored)) {
        Log("JestCosPomiedzy 0");
        return;
    }
    if (SegmentBlocked(node->pos, c, m_hIgnored)) {
        Log("JestCosPomiedzy 1");
        return;
    }
    // The segments are thin lines; the probe at the halfway point finds what the wider body would
    // hit, such as the sides of a narrow gap. It is raised by 1 unit: heights 56 and 72 give 65.
    if (CollidesAt((c + node->pos) * 0.5f + D3DXVECTOR3(0.0f, 1.0f, 0.0f))) {
        Log("Jest kolizja miedzy wezlami!");
        return;
    }
    const int opposite = (slot + 4) % PATH_SLOTS;
    if (strPlace* there = FindNodeInPathAt(m_pPaths, c)) {
        node->pNeighbours[slot] = there;
        there->pNeighbours[opposite] = node;
        Log("Zajete, spadam!");
        return;
    }
    Log("dodajemy");
    strPlace* added = NewPlace();
    InsertPlace(m_pPaths, added);
    // Links and position are set before the fill goes on from the new node: it reads the position,
    // and the back link stops it from trying this direction again.
    node->pNeighbours[slot] = added;
    added->pNeighbours[opposite] = node;
    added->pos = c;
    added->realpos = floor;
    ZnajdzSasiadow(added);
}

bool CPathMgr::CollidesAt(const D3DXVECTOR3& point) {
    // Moving from a point to the same point tests whether the probe collides there; it needs the
    // probe made on entering the world.
    if (!MovePlayerSlide.TestObjectMove(m_hProbe, &point, &point)) return false;
    if (m_bGenerationLog) {
        const HOBJECT h = MovePlayerSlide.m_hLastCollision;
        if (h)
            Console.Print2("Kolizja z ", h->szName);
        else
            Console.Print("Nieznany obiekt kolizji!");
    }
    return true;
}

// On a hit the start point is replaced by the hit point, on a miss it is untouched. The glass and
// blocker flags are raised but not lowered, so the caller clears them first.
bool CPathMgr::RayTest(D3DXVECTOR3* from, const D3DXVECTOR3& to, bool* glass, D3DXVECTOR3* glassPoint,
                       bool* blocker) {
    SegmentHit hit;
    if (!CastFiltered(*from, to, HitFilterNoHeroNoLook, nullptr, &hit)) return false;
    if (FloorMaterialOf(hit) == kSeeThroughFloorMaterial) {
        *glass = true;
        *glassPoint = hit.vPoint;
        const HOBJECT pane = hit.hObject;
        // Casts again past the pane. This hit is taken whatever its material, so of two panes one
        // above the other the lower is the floor.
        if (!CastFiltered(*from, to, HitFilterNotIgnored, pane, &hit)) return false;
    }
    if (hit.hObject->dwFlag2 & FLAG2_PATH_BLOCKER) *blocker = true;
    *from = hit.vPoint;
    return true;
}

void CPathMgr::RoundPosition(D3DXVECTOR3* point) {
    point->x = std::trunc(point->x);
    point->y = std::trunc(point->y);
    point->z = std::trunc(point->z);
}

strPlace* CPathMgr::FindNodeAt(const D3DXVECTOR3& point) const {
    const strPath* nearest = m_pPaths;
    float best = 1e11f;
    for (const strPath* p = m_pPaths; p; p = p->next) {
        const D3DXVECTOR3 d = point - p->CenterPos;
        // Distance to the graph's sphere, 0 inside it: a centre 300 away with a radius of 200
        // gives 100. On a tie the graph met first wins, and just that one graph is searched.
        const float outside = std::max(0.0f, D3DXVec3Length(&d) - p->Radius);
        if (outside < best) {
            best = outside;
            nearest = p;
        }
    }
    return FindNodeInPathAt(nearest, point);
}

strPlace* CPathMgr::FindNodeInPathAt(const strPath* path, const D3DXVECTOR3& point) const {
    if (!path) return nullptr;
    // The comparisons are strict, so a node exactly 24 units away in x or z is not a match and a
    // grid step of 24 still keeps neighbours apart.
    for (strPlace* p = path->pPlaces; p; p = p->next)
        if (std::fabs(p->pos.x - point.x) < m_vMatchBox.x && std::fabs(p->pos.y - point.y) < m_vMatchBox.y &&
            std::fabs(p->pos.z - point.z) < m_vMatchBox.z)
            return p;
    return nullptr;
}

// The nodes at the two ends of a marker's base: of the nodes within a vertical step in
// height and a grid step across whose floor point sees the end, the last in list order.
void CPathMgr::FindStickMarkers(strPath* path) {
    for (strStickMarker& m : path->StickMarkers) m = strStickMarker{{}, -1, -1, nullptr, nullptr, nullptr};
    path->dwNumPathSM = 0;
    const float G = m_Params.fGridStep, V = m_Params.fVerticalStep;
    const D3DXVECTOR3 lift(0.0f, kMarkerLinkLift, 0.0f);
    auto endNode = [&](const D3DXVECTOR3& end) {
        strPlace* found = nullptr;
        for (strPlace* p = path->pPlaces; p; p = p->next)
            if (std::fabs(p->realpos.y - end.y) < V && HorizontalDistance(p->realpos, end) < G &&
                !SegmentBlocked(p->realpos + lift, end + lift, m_hIgnored))
                found = p;
        return found;
    };
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (!h->bUsed || !(h->dwFlags & FLAGS_STICK_MARKER) || h->dwType != OT_MESH || !h->Object) continue;
        if (path->dwNumPathSM >= MAX_PATH_STICK_MARKERS) {
            Console.PrintIntI("dwNumPathSM exceeded ", int(MAX_PATH_STICK_MARKERS));
            return;
        }
        const EMesh* mesh = static_cast<const EMesh*>(h->Object);
        const float width = (mesh->vMax.x - mesh->vMin.x) * mesh->vScale.x;
        const float height = (mesh->vMax.y - mesh->vMin.y) * mesh->vScale.y;
        // Takes vPos as the mesh's middle; a width of 100 puts the ends 50 to each side along the
        // object's right axis.
        const D3DXVECTOR3 base = h->vPos - D3DXVECTOR3(0.0f, height * 0.5f, 0.0f);
        const D3DXVECTOR3 side = h->Rotation.vRight * (width * 0.5f);
        strPlace* left = endNode(base - side);
        strPlace* right = endNode(base + side);
        // A marker with no node near either end is left out of this graph; another graph may still
        // take it.
        if (!left && !right) continue;
        strStickMarker& m = path->StickMarkers[path->dwNumPathSM++];
        m.hObject = h;
        CopyStr(m.szName, sizeof m.szName, h->szName);
        m.pLeft = left;
        m.pRight = right;
        m.iLeft = left ? left->iPlace : -1;
        m.iRight = right ? right->iPlace : -1;
    }
}
