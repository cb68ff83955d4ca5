#include "physics/CollisionMgr.h"

#include <algorithm>
#include <cmath>

#include "engine/StandInCalls.h"
#include "engine/VisBlockers.h"

ECollisionMgr CollisionMgr;

void ECollisionMgr::AddObject(HOBJECT) {
    NoteStandInCall("ECollisionMgr::AddObject");
}

void ECollisionMgr::UpdateObject(HOBJECT) {
    NoteStandInCall("ECollisionMgr::UpdateObject");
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

bool ECollisionMgr::FinderTouchesObject(const strFinder* finder, HOBJECT h, DWORD) {
    if (!finder || !h || (h->dwType != OT_MESH && h->dwType != OT_SKINMESH)) return false;
    if (h->dwType == OT_SKINMESH && VisBlockers.IsSkinMeshHidden(&finder->vCenter, h)) return false;
    const D3DXVECTOR3 offset = h->vPos - finder->vCenter;
    const float distance = D3DXVec3Length(&offset);
    if (distance <= h->fRange) return true;
    if (distance - h->fRange > finder->fRange) return false;
    // Distance of the sphere's centre from the cone's surface, negative inside.
    const float along = D3DXVec3Dot(&offset, &finder->rOrientation.vForward);
    const float across = std::sqrt(std::max(distance * distance - along * along, 0.0f));
    return across * std::cos(finder->fAngle) - along * std::sin(finder->fAngle) <= h->fRange;
}
