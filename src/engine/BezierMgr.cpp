#include "engine/BezierMgr.h"

#include <string>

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

bool EBezierMgr::Load(const char* fileName) {
    NoteStandInCall((std::string("EBezierMgr::Load ") + (fileName ? fileName : "")).c_str());
    return FileExists(fileName);
}

void EBezierMgr::Save(const char* fileName) {
    NoteStandInCall((std::string("EBezierMgr::Save ") + (fileName ? fileName : "")).c_str());
}
