// Bezier paths: chains of named nodes read from a world's path file, each node a cubic
// curve to the next, sampled once at load. Objects ride them (EBezierMovingState in
// their records); the hero and characters ask for positions and lengths along them.
#pragma once

#include <cstdint>

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

constexpr DWORD BEZIER_SAMPLES = 200;
constexpr size_t BEZIER_NODE_NAME_SIZE = 112;
constexpr size_t BEZIER_TEXT_SIZE = 128;

struct BezierNode {
    char szName[BEZIER_NODE_NAME_SIZE];
    D3DXVECTOR3 vPos;                   // start of the node's curve
    D3DXVECTOR3 vFixedRotation;         // pitch, yaw, roll in degrees, applied to riders
    D3DXVECTOR3 vInterpolationRotation; // blended towards the next node's
    D3DXVECTOR3 vKsztalt1;              // inner control points
    D3DXVECTOR3 vKsztalt2;
    float fValues[5]; // 0: speed (units a second), 1: roll about the travel direction (degrees)
    BYTE bDontFollow; // riders keep their orientation here
    BYTE bEmitBomb;
    char szGameAISet[BEZIER_TEXT_SIZE]; // script variable set on arrival
    char szGameAIUnset[BEZIER_TEXT_SIZE];
    char szGiveActionTo[BEZIER_TEXT_SIZE]; // object whose action runs on arrival
    BYTE bBlocker;
    BYTE bDontRender;
    double dLength;
    DWORD iNumPoints; // 200, or 2 without a next node
    D3DXVECTOR3 vPoints[BEZIER_SAMPLES + 1];
    BYTE bPauseInNode;
    double dPauseTime;
    D3DXVECTOR3 vIncomingDirection; // end direction of the node that leads here
    BezierNode* pNextInPath;
    BezierNode* pNext; // the list
    BYTE bVisited;
    DWORD nr;
    DWORD nextNr; // 0: none
};

class EBezierMgr {
public:
    EBezierMgr() = default;
    ~EBezierMgr();
    EBezierMgr(const EBezierMgr&) = delete;
    EBezierMgr& operator=(const EBezierMgr&) = delete;

    // Reads a path file, links and samples its nodes and starts or places the riders.
    // False when the file cannot be opened.
    bool Load(const char* fileName);
    bool Save(const char* fileName);
    // Frees every node; rides still on them end.
    void Clear();

    BezierNode* FindNode(const char* name);
    BezierNode* FindNodeByNr(std::int32_t nr);
    BezierNode* Nodes() const { return m_pNodes; }

    // Curve point at step t of n: P0 below 0, the next node's position above n.
    static D3DXVECTOR3 CurvePoint(const BezierNode* node, int t, int n);

    // Every moving rider advances by the frame time.
    void StartObjectOnPath();
    // Advances a rider by dt seconds from the position and orientation in its state.
    void MoveObject(HOBJECT h, double dt);
    // What a rider does on arriving at a node.
    void RunNodeActions(HOBJECT h, BezierNode* node);

    // The point at a distance along the path from the named node, and the travel
    // direction there (length 1). A missing node leaves both unchanged.
    void GetPathPosition(const char* name, double distance, D3DXVECTOR3* outPosition,
                         D3DXVECTOR3* outDirection);
    // Sum of the lengths of the nodes reached from the named node, each once.
    double GetPathLength(const char* name);

    // Saved games keep a rider's current node as its number (-1: none) and find the
    // nodes again after loading.
    static std::int32_t SavedNodeNr(HOBJECT h);
    void RestoreRiderNodes(HOBJECT h, const EBezierMovingParams* savedParams, std::int32_t nodeNr);

private:
    void FreeNodes();
    void LinkNodes();
    void PrepareNode(BezierNode* node);
    void BoundSpeeds(const char* fileName);
    void PlaceRiders();

    BezierNode* m_pNodes = nullptr; // the last node read first
};

extern EBezierMgr BezierMgr;
