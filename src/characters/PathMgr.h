// Navigation graphs of the characters: regular grids of nodes on the floor, each node
// linked to up to eight neighbours, generated from the world's generator objects, kept
// in "<world>.pth" beside the world file, and searched for the way to a goal.
//
// Neighbour slots run clockwise seen from above from +z: 0 = +z, 2 = +x, 4 = -z,
// 6 = -x; slot (k + 4) % 8 is the opposite direction.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/MeshPhysicsParams.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

constexpr int PATH_SLOTS = 8;
constexpr int PATH_NO_NEIGHBOUR = 999999; // a neighbour index read from no "idx" line
constexpr DWORD MAX_PATH_STICK_MARKERS = 128;
constexpr DWORD FLAGS_STICK_MARKER = 0x2000; // flag-word bit of a cover marker object
constexpr DWORD PATH_SEARCH_DEPTH = 128;  // the longest node chain of a search
constexpr DWORD PATH_POINTS_CAPACITY = 388; // 3 x 129 points of the legs and the final point
struct strPostac;
constexpr const char* PATH_PROBE_FILE = "prefabs\\special\\postac.x";
constexpr DWORD FLAGS_PATH_PROBE = 128; // the probe body is hidden and out of segment queries

// One node of a graph.
struct strPlace {
    D3DXVECTOR3 pos;     // grid position, whole units
    D3DXVECTOR3 realpos; // floor point under the node
    strPlace* pNeighbours[PATH_SLOTS];
    int iNeighbourIndex[PATH_SLOTS]; // while a file is read; PATH_NO_NEIGHBOUR = none
    strPlace* next;
    strPlace* prev;
    BYTE bAvailable; // search mark
    float fCost;     // scratch cost of the cover and shooting searches
    BYTE bWalkable;
    int iPlace; // node number within the graph ("place" in the file)
};

// A cover marker of a graph with the nodes at its two ends.
struct strStickMarker {
    char szName[64];
    int iLeft, iRight; // node numbers, -1 = none
    HOBJECT hObject;
    strPlace* pLeft;
    strPlace* pRight;
};

// One graph.
struct strPath {
    int m_pPath[3]; // the generator's PESEL
    D3DXVECTOR3 CenterPos;
    float Radius;
    strPlace* pPlaces; // newest node first
    strPath* next;
    strPath* prev;
    DWORD dwPlaceCounter; // number of the next new node
    strStickMarker StickMarkers[MAX_PATH_STICK_MARKERS];
    DWORD dwNumPathSM;
};

class CPathMgr {
public:
    // --- Lifecycle ---
    void OnEnterWorld();
    void OnExitWorld();
    // Deletes the probe body and every other object of its file.
    void DeleteHelperObject();
    // Frees every graph with its nodes.
    void Clear();
    // A new empty graph at the head of the list.
    strPath* AddPath();
    // A new zeroed, walkable node of the current graph, numbered by its counter; the
    // caller links it into the node list.
    strPlace* NewPlace();
    // Puts the node at the head of the graph's node list.
    static void InsertPlace(strPath* path, strPlace* place);

    // --- The .pth file ---
    bool HasValidPathFile();
    void LoadPaths();
    void SavePaths();
    // Byte sum of the world file being entered plus 255 for its end, wrapping at 2^32.
    int WorldChecksum();
    std::string GetPathFileName() const;
    // Reads graphs from an open file (the checksum line is skipped).
    void ReadPaths(FILE* file);
    // Writes the checksum line and every graph; false when a write failed.
    bool WritePaths(FILE* file, int checksum) const;

    // --- Lookups ---
    strPath* FindPath(int id0, int id1, int id2) const;
    static strPlace* FindNode(strPath* path, int index);
    static strPlace* GetNeighbour(const strPlace* node, int slot);
    static bool IsEdgeNode(const strPlace* node);
    // Debug drawing of every graph (console switch DrawPaths).
    void RenderDebug();

    // --- Generation ---
    void CreatePathFor(const D3DXVECTOR3* position, const PathGenerationParams* params, HOBJECT generator);
    void ZnajdzSasiadow(strPlace* node);
    bool CollidesAt(const D3DXVECTOR3& point);
    bool RayTest(D3DXVECTOR3* from, const D3DXVECTOR3& to, bool* glass, D3DXVECTOR3* glassPoint, bool* blocker);
    static void RoundPosition(D3DXVECTOR3* point);
    strPlace* FindNodeAt(const D3DXVECTOR3& point) const;
    strPlace* FindNodeInPathAt(const strPath* path, const D3DXVECTOR3& point) const;
    void FindStickMarkers(strPath* path);

    // --- Search ---
    static strPlace* FindNearestNodeInPath(const strPlace* node, const D3DXVECTOR3& point);
    // The flag is accepted and ignored.
    void FindNearestNode(const D3DXVECTOR3* point, strPath** path, strPlace** node, unsigned flag = 0) const;
    static int DirectionIndex(const D3DXVECTOR3& v);
    // The character operations read and write the record's path fields: vPos, pModel,
    // dwPathNodes, pPathNodes, pTargetPlace, dwPathPoints, vPathPoint, dwActPoint,
    // fPointFactor, vFinalPoint, pPathGraph and pActPlace.
    void FillPathTo(strPlace* start, const D3DXVECTOR3* goal, strPostac* c, DWORD maximum);
    bool FillRec(strPlace* node, strPlace* goal, strPostac* c, DWORD depth, DWORD maximum);
    void CreatePathPoints(strPostac* c);
    void FindPlaceFor(strPostac* c);
    void FindCharacterNode(strPostac* c);

    strPath* m_pPaths = nullptr; // newest graph first: the current graph
    PathGenerationParams m_Params;
    D3DXVECTOR3 m_vMatchBox{24.0f, 60.0f, 24.0f};
    HOBJECT m_hProbe = nullptr;
    HOBJECT m_hIgnored = nullptr;
    D3DXVECTOR3 m_vGenerationStart{0.0f, 0.0f, 0.0f};

private:
    // Marks the goal's graph for a search and clears the chain; null (with the
    // console's message) when no node is near the goal point.
    strPlace* BeginSearch(strPlace* start, const D3DXVECTOR3& goal, DWORD* chainLength);
    // Debug texts of a finished search.
    void ReportSearch(const strPlace* target, const D3DXVECTOR3& position, const D3DXVECTOR3& goal,
                      DWORD chainLength) const;
    // The recursive step on a node chain: chain[depth] = node on success.
    bool FillChain(strPlace* node, strPlace* goal, strPlace** chain, DWORD* chainLength, DWORD depth, DWORD maximum);
    // The path points of a node chain from the position; the count.
    DWORD MakePathPoints(const D3DXVECTOR3& position, strPlace* const* chain, DWORD chainLength,
                         const D3DXVECTOR3& finalPoint, HOBJECT model, D3DXVECTOR3* points, float* factors) const;
    // The node of the graph nearest to the point, strictly nearer than 1e8.
    static strPlace* NearestInGraph(const strPath* path, const D3DXVECTOR3& point);
    void DeleteProbe();
    void FreeGraphs();
    void CreateProbe();
    void LinkNodes(strPath* path);
    void ResolveStickMarkers(strPath* path);
    // The first node of the list whose realpos is nearest to the point, strictly nearer
    // than the limit; its distance out.
    static strPlace* NearestInList(strPlace* head, const D3DXVECTOR3& point, float limit, float* distance);
    void TryNeighbour(strPlace* node, int slot);
    void OpenDoors();
    void RestoreDoors();
    void SaveDoorFlags(HOBJECT h, const char* logText);
    void Log(const char* text) const;
    void LogPoint(const char* text, const D3DXVECTOR3& point) const;

    std::vector<std::pair<HOBJECT, DWORD>> m_SavedDoorFlags; // during a generation
    bool m_bGenerationLog = false; // log texts of the generator "m0807"
};

extern CPathMgr PathMgr;

