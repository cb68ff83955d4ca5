// Stand-in for the bezier paths: the node look-up and the arrival step that starting a
// ride needs. Its calls are noted for tests (StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"

// A node of a bezier path; its fields come with the path loader.
struct BezierNode {
    char szName[112];
};

class EBezierMgr {
public:
    // The node of that name (A-Z folded); null for an empty name or none.
    BezierNode* FindNode(const char* name);
    // What a rider does on arriving at a node.
    void RunNodeActions(HOBJECT h, BezierNode* node);
    // Reads and writes a path file; the stand-in notes the call with the file name.
    bool Load(const char* fileName);
    void Save(const char* fileName);

    // Nodes the stand-in knows; tests put names here.
    static constexpr int MAX_STAND_IN_NODES = 8;
    BezierNode m_Nodes[MAX_STAND_IN_NODES];
};

extern EBezierMgr BezierMgr;
