// The path file, node linking and sampling, and the path queries.
#include "engine/BezierMgr.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "engine/BezierPlace.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"

EBezierMgr BezierMgr;

namespace {

constexpr const char* NODE_TAG = "BezierNode";
constexpr int PATH_LINE_CHARS = 256;

DWORD ReadNumber(const char* line) {
    // Read as 64 bits and then narrowed, so numbers above the signed 32-bit range survive; "-1"
    // becomes 4294967295.
    return DWORD(std::strtoll(GetParam(line), nullptr, 10));
}

bool ReadSwitch(const char* line) {
    return std::atoi(GetParam(line)) != 0;
}

void ReadValues(const char* line, float* values, int count) {
    // Word 0 is the key itself: "values 300 5" puts 300 into values[0] and 5 into values[1].
    for (int i = 0; i < count; ++i) values[i] = float(std::atof(GetWord(line, i + 1)));
}

void ReadVector(const char* line, D3DXVECTOR3* v) {
    ParseVector(GetParam(line), v);
}

// An empty rest of the line keeps the field.
template <size_t N> void ReadText(const char* line, char (&field)[N]) {
    const char* rest = GetParam(line);
    if (rest[0]) CopyStr(field, N, rest);
}

// Sets the newest node from one line of the path file; false for keys it does not know.
bool ReadNodeKey(BezierNode* n, const char* line) {
    if (IsKeyword(line, "nr"))
        n->nr = ReadNumber(line);
    else if (IsKeyword(line, "pos"))
        ReadVector(line, &n->vPos);
    else if (IsKeyword(line, "ksztalt1"))
        ReadVector(line, &n->vKsztalt1);
    else if (IsKeyword(line, "ksztalt2"))
        ReadVector(line, &n->vKsztalt2);
    else if (IsKeyword(line, "fixed_rotation"))
        ReadVector(line, &n->vFixedRotation);
    else if (IsKeyword(line, "interpolation_rotation"))
        ReadVector(line, &n->vInterpolationRotation);
    else if (IsKeyword(line, "values"))
        ReadValues(line, n->fValues, 5);
    else if (IsKeyword(line, "dont_follow"))
        n->bDontFollow = ReadSwitch(line);
    else if (IsKeyword(line, "emit_bomb"))
        n->bEmitBomb = ReadSwitch(line);
    else if (IsKeyword(line, "blocker"))
        n->bBlocker = ReadSwitch(line);
    else if (IsKeyword(line, "dont_render"))
        n->bDontRender = ReadSwitch(line);
    else if (IsKeyword(line, "pause_in_node"))
        n->bPauseInNode = ReadSwitch(line);
    else if (IsKeyword(line, "pause_pause_time"))
        n->dPauseTime = std::atof(GetParam(line));
    else if (IsKeyword(line, "gameai_set"))
        ReadText(line, n->szGameAISet);
    else if (IsKeyword(line, "gameai_unset"))
        ReadText(line, n->szGameAIUnset);
    else if (IsKeyword(line, "give_action_to_mesh"))
        ReadText(line, n->szGiveActionTo);
    else if (IsKeyword(line, "next_in_path_nr"))
        n->nextNr = ReadNumber(line);
    else
        return false;
    // The "length" line that Save writes is not among the known keys; PrepareNode measures the
    // length afresh after loading.
    return true;
}

} // namespace

EBezierMgr::~EBezierMgr() {
    FreeNodes();
}

void EBezierMgr::FreeNodes() {
    while (m_pNodes) {
        // The link is read before the delete, since the node's memory is gone afterwards.
        BezierNode* next = m_pNodes->pNext;
        delete m_pNodes;
        Debug.RemoveAllocation(NODE_TAG);
        m_pNodes = next;
    }
}

// Rides that outlive the nodes (objects kept across worlds) end with them, so that no
// record keeps a pointer to a freed node.
void EBezierMgr::Clear() {
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        // Every slot is visited, used or not, because a freed slot may still hold node pointers.
        EBezierMovingState& state = Engine.Slot(i)->BezierMovingState;
        if (!state.pNode && !state.pStartNode) continue;
        state.bMoving = 0;
        state.pNode = state.pStartNode = nullptr;
    }
    FreeNodes();
}

bool EBezierMgr::Load(const char* fileName) {
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) return false;
    char line[PATH_LINE_CHARS + 1];
    BezierNode* newest = nullptr;
    while (ReadLine(file, line, PATH_LINE_CHARS)) {
        if (IsKeyword(line, "bezier_node")) {
            newest = new BezierNode{};
            Debug.AddAllocation(NODE_TAG);
            CopyStr(newest->szName, sizeof newest->szName, GetParam(line));
            // New nodes go to the front, so the list runs in reverse file order. Searches from the
            // front therefore find the later of two nodes with the same name or number.
            newest->pNext = m_pNodes;
            m_pNodes = newest;
        } else if (newest) {
            ReadNodeKey(newest, line);
        }
    }
    std::fclose(file);
    // The order is fixed: sampling needs the links, the speed bound needs the sampled lengths, and
    // the riders need all of it. Each step covers the whole list, including nodes from an earlier
    // Load.
    LinkNodes();
    for (BezierNode* node = m_pNodes; node; node = node->pNext) PrepareNode(node);
    BoundSpeeds(fileName);
    PlaceRiders();
    return true;
}

void EBezierMgr::LinkNodes() {
    for (BezierNode* node = m_pNodes; node; node = node->pNext) {
        node->pNextInPath = nullptr;
        // Number 0 is reserved for the end of a path. A number that no node has also leaves the
        // link null.
        if (node->nextNr == 0) continue;
        for (BezierNode* other = m_pNodes; other; other = other->pNext) {
            if (other->nr != node->nextNr) continue;
            node->pNextInPath = other;
            break;
        }
    }
}

D3DXVECTOR3 EBezierMgr::CurvePoint(const BezierNode* node, int t, int n) {
    // Outside the range the curve is held at its ends: a negative t gives this node, a t above n
    // the next one. A node without a successor is a single point.
    if (!node->pNextInPath || t < 0 || n <= 0) return node->vPos;
    if (t > n) return node->pNextInPath->vPos;
    // Halfway along, u = v = 0.5, the two shape points weigh 0.375 each and the next node 0.125;
    // the remaining 0.125 stays with P0.
    const float u = float(t) / float(n);
    const float v = 1.0f - u;
    // The Bernstein weights sum to 1, so the curve is P0 plus weighted offsets from it:
    // coincident points then give exactly P0 and a zero length.
    const D3DXVECTOR3& p0 = node->vPos;
    return p0 + (node->vKsztalt1 - p0) * (3.0f * v * v * u) + (node->vKsztalt2 - p0) * (3.0f * v * u * u) +
           (node->pNextInPath->vPos - p0) * (u * u * u);
}

void EBezierMgr::PrepareNode(BezierNode* node) {
    node->dLength = 0.0;
    if (!node->pNextInPath) {
        // The end of a path still gets two points, both at the node, so it has a segment like
        // other nodes, only with zero length.
        node->iNumPoints = 2;
        node->vPoints[0] = node->vPoints[1] = node->vPos;
        return;
    }
    node->iNumPoints = BEZIER_SAMPLES;
    // The samples include both ends, so there is one step fewer than there are points.
    const int n = int(BEZIER_SAMPLES) - 1;
    for (int t = 0; t <= n; ++t) node->vPoints[t] = CurvePoint(node, t, n);
    for (int t = 1; t <= n; ++t) {
        D3DXVECTOR3 step = node->vPoints[t] - node->vPoints[t - 1];
        // The length is the sum of the straight steps between samples, so on a bend it is slightly
        // shorter than the true curve.
        node->dLength += D3DXVec3Length(&step);
    }
    if (node->dLength == 0.0) Console.Print("ERROR in BezierMgr.cpp: Bezier Node length is zero!");
    // The last step is left with the next node as the direction of arrival, not normalised. When
    // several nodes lead to the same one, the last prepared sets it.
    node->pNextInPath->vIncomingDirection = node->vPoints[n] - node->vPoints[n - 1];
}

// A rider's frame walks its path segment by segment: a speed of many laps a second
// (1e30 on a loop) would make each step smaller than the frame time's rounding unit,
// and the frame would never end. Speeds are held to 100 lengths of all paths a second.
void EBezierMgr::BoundSpeeds(const char* fileName) {
    constexpr double kMostLapsASecond = 100.0;
    double total = 0.0;
    for (const BezierNode* node = m_pNodes; node; node = node->pNext) total += node->dLength;
    // Paths of 5000 units in total allow a speed of 500000. The cap at FLT_MAX comes before the
    // conversion, because a double too large for a float has no defined result. When no path has
    // any length, the bound is 0 and positive speeds are cut to 0.
    const float most = float(std::min(total * kMostLapsASecond, double(FLT_MAX)));
    for (BezierNode* node = m_pNodes; node; node = node->pNext) {
        if (!(node->fValues[0] > most)) continue;
        char text[320];
        std::snprintf(text, sizeof text, "ERROR in %s: speed %g of node %s cut to %g", fileName,
                      double(node->fValues[0]), node->szName, double(most));
        Console.Print(text);
        node->fValues[0] = most;
    }
}

void EBezierMgr::PlaceRiders() {
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !h->BezierMovingParams.bEnabled) continue;
        // Starting on load takes precedence over merely being placed on the path.
        if (h->BezierMovingParams.bStartOnLoad) {
            EEngine::StartBezierMoving(h);
        } else if (h->BezierMovingParams.bPlaceOnPath) {
            // The object's pose goes into the ride state, MoveObject runs on it with a time of
            // 0.0, and the result is written back to the object, which is thus placed without
            // being started.
            EEngine::GetObjectPosition(h, &h->BezierMovingState.vPos);
            EEngine::GetObjectTransform(h, &h->BezierMovingState.Rotation);
            MoveObject(h, 0.0);
            EEngine::SetObjectPosition(h, &h->BezierMovingState.vPos, false);
            EEngine::SetObjectTransform(h, &h->BezierMovingState.Rotation);
        }
    }
}

bool EBezierMgr::Save(const char* fileName) {
    FILE* file = qvplat::FileOpen(fileName, "w");
    if (!file) return false;
    DWORD number = 1;
    // A separate pass, finished before anything is written, because next_in_path_nr may refer to a
    // node further down the list. Numbering starts at 1, as 0 means no next node.
    for (BezierNode* node = m_pNodes; node; node = node->pNext) node->nr = number++;
    for (const BezierNode* n = m_pNodes; n; n = n->pNext) {
        std::fprintf(file, "bezier_node %s\n", n->szName);
        std::fprintf(file, "nr %d\n", int(n->nr));
        std::fprintf(file, "pos %f %f %f\n", n->vPos.x, n->vPos.y, n->vPos.z);
        std::fprintf(file, "ksztalt1 %f %f %f\n", n->vKsztalt1.x, n->vKsztalt1.y, n->vKsztalt1.z);
        std::fprintf(file, "ksztalt2 %f %f %f\n", n->vKsztalt2.x, n->vKsztalt2.y, n->vKsztalt2.z);
        std::fprintf(file, "length %.10lf\n", n->dLength);
        const D3DXVECTOR3& f = n->vFixedRotation;
        std::fprintf(file, "fixed_rotation %f %f %f\n", f.x, f.y, f.z);
        const D3DXVECTOR3& r = n->vInterpolationRotation;
        std::fprintf(file, "interpolation_rotation %f %f %f\n", r.x, r.y, r.z);
        std::fprintf(file, "dont_follow %d\n", n->bDontFollow);
        std::fprintf(file, "emit_bomb %d\n", n->bEmitBomb);
        std::fprintf(file, "gameai_set %s\n", n->szGameAISet);
        std::fprintf(file, "gameai_unset %s\n", n->szGameAIUnset);
        std::fprintf(file, "give_action_to_mesh %s\n", n->szGiveActionTo);
        std::fprintf(file, "blocker %d\n", n->bBlocker);
        std::fprintf(file, "dont_render %d\n", n->bDontRender);
        std::fprintf(file, "pause_in_node %d\n", n->bPauseInNode);
        std::fprintf(file, "pause_pause_time %lf\n", n->dPauseTime);
        std::fprintf(file, "values");
        for (float value : n->fValues) std::fprintf(file, " %f", value);
        std::fprintf(file, "\n");
        // Left out at the end of a path: a freshly loaded node then keeps nextNr at 0, which
        // LinkNodes takes as the end.
        if (n->pNextInPath) std::fprintf(file, "next_in_path_nr %d\n", int(n->pNextInPath->nr));
        std::fprintf(file, "\n");
    }
    // The error mark must be read before the file is closed. fclose can fail as well, when the
    // last buffered text is written out, so both results count; it stands first in the test so
    // that it always runs.
    bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

BezierNode* EBezierMgr::FindNode(const char* name) {
    if (!name || !name[0]) return nullptr;
    for (BezierNode* node = m_pNodes; node; node = node->pNext)
        if (StrCmpI(node->szName, name) == 0) return node;
    return nullptr;
}

BezierNode* EBezierMgr::FindNodeByNr(std::int32_t nr) {
    for (BezierNode* node = m_pNodes; node; node = node->pNext)
        if (std::int32_t(node->nr) == nr) return node;
    return nullptr;
}

double EBezierMgr::GetPathLength(const char* name) {
    BezierNode* start = FindNode(name);
    if (!start) return 0.0;
    // The marks of earlier calls are cleared first, or their nodes would end the walk too soon.
    for (BezierNode* node = m_pNodes; node; node = node->pNext) node->bVisited = 0;
    double length = 0.0;
    // A closed loop A, B, C stops on coming back to A, so each length is counted once and the walk
    // ends.
    for (BezierNode* node = start; node && !node->bVisited; node = node->pNextInPath) {
        node->bVisited = 1;
        length += node->dLength;
    }
    return length;
}

void EBezierMgr::GetPathPosition(const char* name, double distance, D3DXVECTOR3* outPosition,
                                 D3DXVECTOR3* outDirection) {
    const BezierNode* node = FindNode(name);
    // For an unknown name the outputs are left untouched, so the caller has to set them
    // beforehand.
    if (!node) return;
    // Negative distances count as 0, the start of the path.
    BezierPlace place = BezierPlace::Along(node, distance < 0.0 ? 0.0 : distance);
    D3DXVECTOR3 position = place.Position();
    D3DXVECTOR3 direction = place.Direction();
    D3DXVec3Normalize(&direction, &direction);
    if (outPosition) *outPosition = position;
    if (outDirection) *outDirection = direction;
}
