// Stand-in for the navigation paths: a path is three integers, a node its place index.
// Tests add paths; none exist otherwise.
#pragma once

#include <vector>

#include "platform/d3dx9/d3dx9math.h"

struct strPathNode {
    int iPlace;
    D3DXVECTOR3 vPos;
};

struct strPath {
    int m_pPath[3];
    std::vector<strPathNode> nodes;
};

class CPathMgr {
public:
    // The node nearest to the point over all paths, and its path; both null when none.
    void FindNearestNode(const D3DXVECTOR3* point, strPath** path, strPathNode** node, unsigned flag);
    strPath* FindPath(int a, int b, int c);
    strPathNode* FindNode(strPath* path, int place);

    std::vector<strPath> m_Paths;
};

extern CPathMgr PathMgr;
