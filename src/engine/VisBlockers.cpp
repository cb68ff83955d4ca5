/*
 * Keeps pairs of world-space triangles and tells whether they cut the line of sight from an eye
 * point. AddBlocker fills the entries and Clear empties them. The two hidden tests reduce an
 * object to nine points, which AllPointsHidden sends one by one through IsSegmentBlocked. The
 * triangles are computed once, so moving the mesh object afterwards does not move its blocker.
 */
#include "engine/VisBlockers.h"

#include "app/Console.h"
#include "app/Geometry.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"

EVisBlockers VisBlockers;

namespace {

// The first two faces of the mesh through its world matrix; a missing face stays zero,
// and a zero triangle never registers a crossing.
void BuildTriangles(const EMesh& mesh, D3DXVECTOR3 triangles[2][3]) {
    D3DXMATRIX world;
    mesh.GetWorldMatrix(&world);
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c) triangles[f][c] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const DWORD faces = mesh.GetFaces(triangles, 2);
    // Only the faces returned are transformed; a missing one would otherwise be shifted off zero
    // by the matrix's translation.
    for (DWORD f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c) TransformCoord(&triangles[f][c], &triangles[f][c], &world);
}

} // namespace

void EVisBlockers::Clear() {
    for (Blocker& blocker : m_Blockers) blocker = {};
    m_iMaxBlockers = 0;
}

bool EVisBlockers::AddBlocker(HOBJECT h) {
    if (!h || h->dwType != OT_MESH || !h->Object) return false;
    for (int i = 0; i < MAX_VISIBILITY_BLOCKERS; ++i) {
        Blocker& blocker = m_Blockers[i];
        if (blocker.bUsed) continue;
        // Taking entry 3 raises the mark to 4; without this IsSegmentBlocked would stop before the
        // new entry.
        if (i >= m_iMaxBlockers) m_iMaxBlockers = i + 1;
        BuildTriangles(*static_cast<const EMesh*>(h->Object), blocker.vTriangle);
        blocker.bUsed = 1;
        return true;
    }
    Console.Print("* VisBlockers * AddBlocker() * MAX_VISIBILITY_BLOCKERS exceeded!");
    return false;
}

bool EVisBlockers::IsSegmentBlocked(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const {
    if (!from || !to) return false;
    for (int i = 0; i < m_iMaxBlockers; ++i) {
        const Blocker& blocker = m_Blockers[i];
        if (!blocker.bUsed) continue;
        for (const auto& t : blocker.vTriangle)
            if (IntersectSegmentTriangle(from, to, &t[0], &t[1], &t[2])) return true;
    }
    return false;
}

bool EVisBlockers::AllPointsHidden(const D3DXVECTOR3* eye, const D3DXVECTOR3 points[TEST_POINTS]) const {
    // One open line settles it. Different blockers may hide different points, so no single one has
    // to cover the whole object.
    for (int p = 0; p < TEST_POINTS; ++p)
        if (!IsSegmentBlocked(eye, &points[p])) return false;
    return true;
}

bool EVisBlockers::IsMeshHidden(const D3DXVECTOR3* eye, HOBJECT h) const {
    if (!eye || !h || h->dwType != OT_MESH || !h->Object) return false;
    const EMesh& mesh = *static_cast<const EMesh*>(h->Object);
    D3DXVECTOR3 points[TEST_POINTS];
    // The corners are used untransformed, so they must already be in world space like the
    // triangles.
    for (int c = 0; c < 8; ++c) points[c] = mesh.vCorners[c];
    EEngine::GetObjectPosition(h, &points[8]);
    return AllPointsHidden(eye, points);
}

bool EVisBlockers::IsSkinMeshHidden(const D3DXVECTOR3* eye, HOBJECT h) const {
    if (!eye || !h || h->dwType != OT_SKINMESH || !h->Object) return false;
    const ESkinMesh& skin = *static_cast<const ESkinMesh*>(h->Object);
    D3DXVECTOR3 points[TEST_POINTS];
    // Fills the first eight points from the box around the zones; index 8 is left for the
    // position.
    GetBoxEdges(&skin.m_vZonesMin, &skin.m_vZonesMax, points);
    EEngine::GetObjectPosition(h, &points[8]);
    return AllPointsHidden(eye, points);
}
