// The path manager's operations on a character record: the search to a goal point, the
// path points, and the node a character stands at. They read and write the record's
// fields vPos, pModel, dwPathNodes, pPathNodes, pTargetPlace, dwPathPoints, vPathPoint,
// dwActPoint, fPointFactor, vFinalPoint, pPathGraph and pActPlace; the work itself is
// done on those fields by the manager's plain operations (PathMgrSearch.cpp).
#pragma once

#include "characters/PathMgr.h"

template <class Character>
void CPathMgr::FillPathTo(strPlace* start, const D3DXVECTOR3* goal, Character* c, DWORD maximum) {
    if (!start || !c || !goal) return;
    strPlace* target = BeginSearch(start, *goal, &c->dwPathNodes);
    if (!target) return;
    FillRec(start, target, c, 0, maximum);
    c->pTargetPlace = target;
    ReportSearch(target, c->vPos, *goal, c->dwPathNodes);
    CreatePathPoints(c);
}

template <class Character>
bool CPathMgr::FillRec(strPlace* node, strPlace* goal, Character* c, DWORD depth, DWORD maximum) {
    return FillChain(node, goal, c->pPathNodes, &c->dwPathNodes, depth, maximum);
}

template <class Character> void CPathMgr::CreatePathPoints(Character* c) {
    c->dwPathPoints =
        MakePathPoints(c->vPos, c->pPathNodes, c->dwPathNodes, c->vFinalPoint, c->pModel, c->vPathPoint, c->fPointFactor);
    c->dwActPoint = 0;
}

template <class Character> void CPathMgr::FindPlaceFor(Character* c) {
    c->vPathPoint[0] = c->vPos;
    if (!c->pPathGraph) {
        FindCharacterNode(c);
        return;
    }
    c->pActPlace = NearestInGraph(c->pPathGraph, c->pModel ? c->pModel->vPos : c->vPos);
}

template <class Character> void CPathMgr::FindCharacterNode(Character* c) {
    c->vPathPoint[0] = c->vPos;
    FindNearestNode(c->pModel ? &c->pModel->vPos : &c->vPos, &c->pPathGraph, &c->pActPlace);
}
