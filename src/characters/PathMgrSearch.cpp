// The search through a graph to the node nearest a goal (greedy, depth first, at most
// 128 nodes deep), the path points made from its node chain, the nearest-node queries
// and the direction slot of a vector.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "engine/WorkMeter.h"
#include "player/FX.h"

namespace {

// A search first picks the node closest to the goal in the start node's own list, marks the nodes
// of that list free, and walks the neighbours depth first into a chain. The character's position
// and the chain then become points, three to a leg, which are rounded at the nodes and thinned
// where the path turns back. The free marks live in the nodes themselves, so BeginSearch has to
// run before FillChain, and two searches over one list must not overlap. The functions on
// strPostac hand the record's fields to these plain operations and store the results.
constexpr float kGoalNodeLimit = 99999.0f;
constexpr float kCharacterNodeLimit = 1e8f;
constexpr float kNoNeighbourYet = 9999999.0f;
constexpr float kShortcutLift = 32.0f;

bool SearchDebug() {
    return g_Settings.Debug > 2;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// The random speed factor of one path point, 0.8 to 1.2.
float PointFactor() {
    const float up = RandomFloat(0.2f);
    return (1.0f + up) - RandomFloat(0.2f);
}

// Moves the points around each inner node of the list towards the midpoint of its two
// neighbours: the node's point by half the way, the two next to it by 0.28, the two
// beyond by 0.11.
void RoundCorners(const D3DXVECTOR3* list, DWORD nodes, D3DXVECTOR3* points) {
    // The list holds the start position at 0 and the nodes at 1 to nodes, so the inner entries end
    // at nodes - 1. Entry j sits at points[3 * j]; k - 2 to k + 2 therefore stay between 1 and 3 *
    // nodes - 1, and both ends of the path keep their place.
    for (DWORD j = 1; j + 1 <= nodes; ++j) {
        const D3DXVECTOR3 midpoint = (list[j - 1] + list[j + 1]) * 0.5f;
        const D3DXVECTOR3 e = midpoint - list[j];
        if (D3DXVec3Length(&e) == 0.0f) continue;
        const DWORD k = 3 * j;
        points[k] += e * 0.5f;
        points[k - 1] += e * 0.28f;
        points[k + 1] += e * 0.28f;
        points[k - 2] += e * 0.11f;
        points[k + 2] += e * 0.11f;
    }
}

// Removes points at which the path turns back, unless a wall stands across the
// shortcut of a mild turn; the count left.
DWORD CutZigZags(D3DXVECTOR3* points, DWORD count, HOBJECT model) {
    if (count <= 3) return count;
    const D3DXVECTOR3 lift(0.0f, kShortcutLift, 0.0f);
    for (DWORD k = 1; k + 2 <= count; ++k) {
        D3DXVECTOR3 a = points[k] - points[k - 1], b = points[k + 1] - points[k];
        const float la = D3DXVec3Length(&a), lb = D3DXVec3Length(&b);
        // Legs shorter than one unit give no usable direction, and a zero length would divide by
        // zero below.
        if (la < 1.0f || lb < 1.0f) continue;
        // The cosine of the turn: 1 goes straight on, 0 is a right angle, -1 doubles back. Above
        // 0.1 the point stays; between -0.2 and 0.1 it goes only if the lifted shortcut is clear;
        // at -0.2 or less it goes without a wall test.
        const float q = D3DXVec3Dot(&a, &b) / (la * lb);
        if (q > 0.1f) continue;
        D3DXVECTOR3 from = points[k - 1] + lift, to = points[k + 1] + lift;
        if (q > -0.2f && IntersectSegmentFiltered(&from, &to, model, 1)) continue;
        std::copy(points + k + 1, points + count, points + k);
        --count;
    }
    return count;
}

} // namespace

// The limit is exclusive and ties keep the earlier node. When nothing lies within the limit the
// result is null and distance receives the limit itself.
strPlace* CPathMgr::NearestInList(strPlace* head, const D3DXVECTOR3& point, float limit, float* distance) {
    strPlace* nearest = nullptr;
    float best = limit;
    for (strPlace* p = head; p; p = p->next) {
        const float d = Distance(p->realpos, point);
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    if (distance) *distance = best;
    return nearest;
}

strPlace* CPathMgr::FindNearestNodeInPath(const strPlace* node, const D3DXVECTOR3& point) {
    if (!node) return nullptr;
    const strPlace* head = node;
    while (head->prev) head = head->prev;
    return NearestInList(const_cast<strPlace*>(head), point, kGoalNodeLimit, nullptr);
}

strPlace* CPathMgr::NearestInGraph(const strPath* path, const D3DXVECTOR3& point) {
    return NearestInList(path->pPlaces, point, kCharacterNodeLimit, nullptr);
}

void CPathMgr::FindNearestNode(const D3DXVECTOR3* point, strPath** path, strPlace** node, unsigned) const {
    *path = nullptr;
    *node = nullptr;
    float best = kCharacterNodeLimit;
    for (strPath* p = m_pPaths; p; p = p->next) {
        float d;
        // The best distance so far is the limit for the next graph, so a later graph replaces the
        // result only with a strictly nearer node. Both outputs stay null when no graph has a node
        // in range.
        strPlace* n = NearestInList(p->pPlaces, *point, best, &d);
        if (!n) continue;
        best = d;
        *path = p;
        *node = n;
    }
}

// Eight slots of 45 degrees in the horizontal plane, counted from +z through +x, -z and -x. For
// (1, 0, -2) x is 0.45 and z is -0.89, so x <= -z gives 3. A zero vector ends in slot 1.
int CPathMgr::DirectionIndex(const D3DXVECTOR3& v) {
    float length = D3DXVec3Length(&v);
    if (length == 0.0f) length = 1.0f;
    const float x = v.x / length, z = v.z / length;
    if (x >= 0.0f && z >= 0.0f) return z <= x ? 1 : 0;
    if (x >= 0.0f) return x <= -z ? 3 : 2;
    if (z < 0.0f) return -z <= -x ? 5 : 4;
    return z <= -x ? 6 : 7;
}

strPlace* CPathMgr::BeginSearch(strPlace* start, const D3DXVECTOR3& goal, DWORD* chainLength) {
    if (SearchDebug()) Console.Print("CPathMgr::FillPathTo");
    *chainLength = 0;
    strPlace* target = FindNearestNodeInPath(start, goal);
    if (!target) {
        Console.Print("Nie ma docelowego wezla!");
        return nullptr;
    }
    strPlace* head = target;
    while (head->prev) head = head->prev;
    // FillChain clears this mark on each node it enters, so marks left by the last search would
    // close off parts of the graph.
    for (strPlace* p = head; p; p = p->next) p->bAvailable = 1;
    return target;
}

void CPathMgr::ReportSearch(const strPlace* target, const D3DXVECTOR3& position, const D3DXVECTOR3& goal,
                            DWORD chainLength) const {
    if (!SearchDebug()) return;
    Console.Printf("Wezel najblizszy celowi ma wspolrzedne %f %f %f", double(target->realpos.x),
                   double(target->realpos.y), double(target->realpos.z));
    Console.PrintFloat("Odleglosc wezla docelowego od postaci: ", Distance(target->realpos, position));
    Console.PrintFloat("Odleglosc wezla docelowego od mesha: ", Distance(target->realpos, goal));
    Console.PrintIntI("Wrocilo wezlow ", int(chainLength));
}

// Each level tries its free neighbours in order of distance to the goal, so the chain is a way to
// the goal but not necessarily the shortest. Slots are written while the recursion returns from
// the goal: start, A, goal fills chain[2], chain[1], chain[0] with length 3. A failed search
// leaves chain and length untouched.
bool CPathMgr::FillChain(strPlace* node, strPlace* goal, strPlace** chain, DWORD* chainLength, DWORD depth,
                         DWORD maximum) {
    node->bAvailable = 0;
    // This bounds both the recursion and the chain array. It stands before the goal test, so a
    // goal at depth equal to the limit is not accepted.
    if (depth >= std::min(maximum, PATH_SEARCH_DEPTH)) return false;
    if (node == goal) {
        *chainLength = depth + 1;
        chain[depth] = node;
        if (g_Settings.Debug >= 3) Console.Print("FillRec - osiagnalem cel");
        return true;
    }
    for (;;) {
        strPlace* next = nullptr;
        float best = kNoNeighbourYet;
        for (strPlace* n : node->pNeighbours) {
            if (!n || !n->bAvailable || !n->bWalkable) continue;
            const float d = Distance(n->realpos, goal->realpos);
            if (d < best) {
                best = d;
                next = n;
            }
        }
        // The loop ends because every neighbour tried has lost its free mark, whether or not it
        // led anywhere.
        if (!next) return false;
        if (FillChain(next, goal, chain, chainLength, depth + 1, maximum)) {
            chain[depth] = node;
            return true;
        }
    }
}

DWORD CPathMgr::MakePathPoints(const D3DXVECTOR3& position, strPlace* const* chain, DWORD chainLength,
                               const D3DXVECTOR3& finalPoint, HOBJECT model, D3DXVECTOR3* points,
                               float* factors) const {
    D3DXVECTOR3 list[PATH_SEARCH_DEPTH + 1];
    list[0] = position;
    DWORD n = 0;
    while (n < chainLength && n < PATH_SEARCH_DEPTH && chain[n]) {
        list[n + 1] = chain[n]->realpos;
        ++n;
    }
    for (DWORD i = 0; i <= n; ++i) {
        const DWORD k = 3 * i;
        points[k] = list[i];
        // Three factors are drawn even at the last node, so the final point at index 3 * n + 1 has
        // one too.
        for (DWORD f = 0; f < 3; ++f) factors[k + f] = PointFactor();
        if (i == n) break; // the list ends at its last node
        D3DXVECTOR3 d = list[i + 1] - list[i];
        float length = D3DXVec3Length(&d);
        if (length == 0.0f) length = 1.0f;
        const D3DXVECTOR3 u = d / length;
        points[k + 1] = list[i] + u * (0.33f * length);
        points[k + 2] = list[i] + u * (0.67f * length);
    }
    // Two nodes give points 0 to 6, that is 3 * 2 + 1 = 7; an empty chain still gives one point,
    // the position.
    DWORD count = 3 * n + 1;
    if (n >= 2) RoundCorners(list, n, points);
    // The length is measured from the world origin, so a final point at or near zero counts as
    // none.
    if (D3DXVec3Length(&finalPoint) > 4.0f) points[count++] = finalPoint;
    if (SearchDebug()) Console.PrintIntI(" CreatePathPoints stworzylo punktow ", int(count));
    count = CutZigZags(points, count, model);
    if (SearchDebug()) Console.PrintIntI(" CreatePathPoints - po wygladzeniu zostalo punktow ", int(count));
    return count;
}

// --- On a character record ---

static_assert(MAX_PATH_NODES == int(PATH_SEARCH_DEPTH) && MAX_PATH_POINTS == int(PATH_POINTS_CAPACITY),
              "the record holds a whole search and its points");

void CPathMgr::FillPathTo(strPlace* start, const D3DXVECTOR3* goal, strPostac* c, DWORD maximum) {
    const HandedOnWork meter;
    if (!start || !c || !goal) return;
    strPlace* target = BeginSearch(start, *goal, &c->dwPathNodes);
    if (!target) return;
    // The result can be ignored: BeginSearch has set the node count to 0, and a failed search
    // leaves it there, so the path shrinks to the character's own position and perhaps the final
    // point.
    FillRec(start, target, c, 0, maximum);
    c->pTargetPlace = target;
    ReportSearch(target, c->vPos, *goal, c->dwPathNodes);
    CreatePathPoints(c);
}

bool CPathMgr::FillRec(strPlace* node, strPlace* goal, strPostac* c, DWORD depth, DWORD maximum) {
    return FillChain(node, goal, c->pPathNodes, &c->dwPathNodes, depth, maximum);
}

void CPathMgr::CreatePathPoints(strPostac* c) {
    const HandedOnWork meter;
    c->dwPathPoints =
        MakePathPoints(c->vPos, c->pPathNodes, c->dwPathNodes, c->vFinalPoint, c->pModel, c->vPathPoint, c->fPointFactor);
    c->dwActPoint = 0;
}

void CPathMgr::FindPlaceFor(strPostac* c) {
    const HandedOnWork meter;
    c->vPathPoint[0] = c->vPos;
    // Once a graph is known only its nodes are compared; without one the search over all graphs
    // also sets pPathGraph.
    if (!c->pPathGraph) {
        FindCharacterNode(c);
        return;
    }
    c->pActPlace = NearestInGraph(c->pPathGraph, c->pModel ? c->pModel->vPos : c->vPos);
}

void CPathMgr::FindCharacterNode(strPostac* c) {
    const HandedOnWork meter;
    c->vPathPoint[0] = c->vPos;
    FindNearestNode(c->pModel ? &c->pModel->vPos : &c->vPos, &c->pPathGraph, &c->pActPlace);
}
