#include "characters/PathMgr.h"

CPathMgr PathMgr;

void CPathMgr::FindNearestNode(const D3DXVECTOR3* point, strPath** path, strPathNode** node, unsigned) {
    *path = nullptr;
    *node = nullptr;
    float best = 0.0f;
    for (strPath& p : m_Paths)
        for (strPathNode& n : p.nodes) {
            const D3DXVECTOR3 d = n.vPos - *point;
            const float dist = D3DXVec3Length(&d);
            if (*node && dist >= best) continue;
            best = dist;
            *path = &p;
            *node = &n;
        }
}

strPath* CPathMgr::FindPath(int a, int b, int c) {
    for (strPath& p : m_Paths)
        if (p.m_pPath[0] == a && p.m_pPath[1] == b && p.m_pPath[2] == c) return &p;
    return nullptr;
}

strPathNode* CPathMgr::FindNode(strPath* path, int place) {
    if (!path) return nullptr;
    for (strPathNode& n : path->nodes)
        if (n.iPlace == place) return &n;
    return nullptr;
}
