#include "engine/BezierMgr.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

EBezierMgr BezierMgr;

BezierNode* EBezierMgr::FindNode(const char* name) {
    if (!name || !name[0]) return nullptr;
    for (BezierNode& node : m_Nodes)
        if (node.szName[0] && StrCmpI(node.szName, name) == 0) return &node;
    return nullptr;
}

void EBezierMgr::RunNodeActions(HOBJECT, BezierNode*) {
    NoteStandInCall("EBezierMgr::RunNodeActions");
}
