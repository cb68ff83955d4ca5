// Stand-in for the navigation paths: a path is three integers, a node its place index.
// Tests add paths; none exist otherwise. The path file counts as valid while tests set
// m_bValidPathFile; the game controller's calls are noted (engine/StandInCalls.h).
#pragma once

#include <vector>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"

struct PathGenerationParams;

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
    void OnEnterWorld() { NoteStandInCall("CPathMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CPathMgr::OnExitWorld"); }
    void Clear() { NoteStandInCall("CPathMgr::Clear"); }
    void RenderDebug() {} // the path graph's debug view
    // The world's path file exists and belongs to the world.
    bool HasValidPathFile() const { return m_bValidPathFile; }
    void CreatePathFor(const D3DXVECTOR3*, const PathGenerationParams*, HOBJECT generator) {
        NoteStandInCall("CPathMgr::CreatePathFor", generator->szName);
    }
    void SavePaths() { NoteStandInCall("CPathMgr::SavePaths"); }
    void LoadPaths() { NoteStandInCall("CPathMgr::LoadPaths"); }
    void DeleteHelperObject() { NoteStandInCall("CPathMgr::DeleteHelperObject"); }
    // The node nearest to the point over all paths, and its path; both null when none.
    void FindNearestNode(const D3DXVECTOR3* point, strPath** path, strPathNode** node, unsigned flag);
    strPath* FindPath(int a, int b, int c);
    strPathNode* FindNode(strPath* path, int place);

    std::vector<strPath> m_Paths;
    bool m_bValidPathFile = false;
};

extern CPathMgr PathMgr;
