#include "physics/CollisionMgr.h"

#include "engine/StandInCalls.h"

ECollisionMgr CollisionMgr;

void ECollisionMgr::AddObject(HOBJECT) {
    NoteStandInCall("ECollisionMgr::AddObject");
}

void ECollisionMgr::RemoveObject(HOBJECT) {
    NoteStandInCall("ECollisionMgr::RemoveObject");
}

strFinder* ECollisionMgr::AddProjectorFinder(const D3DXVECTOR3* position, const ERotation* orientation,
                                             float range, float halfConeAngle) {
    NoteStandInCall("ECollisionMgr::AddProjectorFinder");
    if (!position || !orientation) return nullptr;
    for (int i = 0; i < MAX_FINDERS; ++i) {
        if (m_bFinderUsed[i]) continue;
        m_bFinderUsed[i] = 1;
        m_Finders[i] = {1, *position, range, *orientation, halfConeAngle};
        return &m_Finders[i];
    }
    return nullptr;
}

void ECollisionMgr::ReleaseFinder(strFinder* finder) {
    NoteStandInCall("ECollisionMgr::ReleaseFinder");
    if (finder >= m_Finders && finder < m_Finders + MAX_FINDERS) m_bFinderUsed[finder - m_Finders] = 0;
}
