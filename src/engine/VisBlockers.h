// Visibility blockers: invisible occluding walls that level designers place as meshes
// named "visibility_blocker.x". Each becomes two triangles fixed in world space when
// the world loads; the visibility tests then ask whether points, meshes and skinned
// meshes are hidden from an eye point behind them.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

class EVisBlockers {
public:
    static constexpr int MAX_VISIBILITY_BLOCKERS = 50;

    void Clear();
    // Builds a blocker from the first two faces of a static mesh object in the first
    // unused entry; false for null, for any other object and when all entries are used.
    bool AddBlocker(HOBJECT h);
    // True when the segment crosses a triangle of any blocker; false for a null point.
    bool IsSegmentBlocked(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const;
    // True only when every segment from the eye to the eight corners of the object's
    // box and to its position is blocked; false for an object of the wrong type.
    bool IsMeshHidden(const D3DXVECTOR3* eye, HOBJECT h) const;
    bool IsSkinMeshHidden(const D3DXVECTOR3* eye, HOBJECT h) const;

    struct Blocker {
        BYTE bUsed;
        D3DXVECTOR3 vTriangle[2][3]; // world space; a missing face stays all zero
    };
    Blocker m_Blockers[MAX_VISIBILITY_BLOCKERS] = {};
    // One past the highest entry taken since the last Clear; the tests scan below it.
    int m_iMaxBlockers = 0;

private:
    static constexpr int TEST_POINTS = 9;
    bool AllPointsHidden(const D3DXVECTOR3* eye, const D3DXVECTOR3 points[TEST_POINTS]) const;
};

extern EVisBlockers VisBlockers;
