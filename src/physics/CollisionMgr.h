// Stand-in for the collision manager: object registration and projector finders.
// Calls are noted for tests (engine/StandInCalls.h).
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

// A query volume; the stand-in keeps only where a projector finder was placed.
struct strFinder {
    DWORD dwType; // 1: projector
    D3DXVECTOR3 vCenter;
    float fRange;
    ERotation rOrientation;
    float fAngle;
};

class ECollisionMgr {
public:
    void AddObject(HOBJECT h);
    void RemoveObject(HOBJECT h);
    // The object's collision data follow its new world matrix.
    void UpdateObject(HOBJECT h);
    strFinder* AddProjectorFinder(const D3DXVECTOR3* position, const ERotation* orientation, float range,
                                  float halfConeAngle);
    void ReleaseFinder(strFinder* finder);
    // Whether the finder reaches the object. The stand-in tests the object's sphere
    // (position, fRange) against the finder's cone and range; a skinned mesh hidden
    // from the finder behind the visibility blockers is not reached.
    bool FinderTouchesObject(const strFinder* finder, HOBJECT h, DWORD level);

private:
    static constexpr int MAX_FINDERS = 1000;
    BYTE m_bFinderUsed[MAX_FINDERS] = {};
    strFinder m_Finders[MAX_FINDERS];
};

extern ECollisionMgr CollisionMgr;
