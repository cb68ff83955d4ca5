// Box, swept-box, normal-probe, segment and penetration tests of the hero's slide on
// the triangles it has gathered. Every exact test is guarded by the triangle's bounds.
#include <algorithm>
#include <cfloat>

#include "app/Console.h"
#include "app/Geometry.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "physics/PlayerSlide.h"

namespace {

// Answers geometric questions about a box, a moving box or a segment from a cached list of
// triangles. Gather keeps that list valid for a query box by refilling it only when the box
// reaches outside the region already covered. A moving box is split into its two end boxes and the
// six prisms its faces sweep, and SweepBox narrows such tests down to the reachable part of a move
// and a normal. Some queries read the list without gathering, so their callers must have covered
// the region first.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

bool Inside(const D3DXVECTOR3& innerMin, const D3DXVECTOR3& innerMax, const D3DXVECTOR3& outerMin,
            const D3DXVECTOR3& outerMax) {
    for (int k = 0; k < 3; ++k)
        if (innerMin[k] < outerMin[k] || innerMax[k] > outerMax[k]) return false;
    return true;
}

// The prism swept by one face of the box from box A to box B along an axis: the face's
// corners on the box whose face lies lower along the axis first, each in the corner
// order of its axis.
void FacePrism(int axis, bool maxFace, const D3DXVECTOR3& minA, const D3DXVECTOR3& maxA,
               const D3DXVECTOR3& minB, const D3DXVECTOR3& maxB, D3DXVECTOR3 prism[8], D3DXVECTOR3* boundsMin,
               D3DXVECTOR3* boundsMax) {
    // (first in-face axis, second in-face axis) picks of min (0) or max (1), per corner.
    static const int kCornerPicks[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Picks run round the face so that consecutive corners share an edge; the edge and face tables
    // below depend on it. For a y face they give (min x, min z), (max x, min z), (max x, max z),
    // (min x, max z).
    static const int kYFacePicks[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int u = axis == 0 ? 1 : 0;
    const int w = axis == 2 ? 1 : 2;
    const float levelA = maxFace ? maxA[axis] : minA[axis];
    const float levelB = maxFace ? maxB[axis] : minB[axis];
    // The lower face has to come first because the prism test takes P[0] as the lower and P[4] as
    // the upper limit along the axis. For a bottom face sinking from 10 to 4, P0..P3 come from box
    // B.
    const bool aFirst = levelA <= levelB;
    const D3DXVECTOR3* boxes[2][2] = {{&minA, &maxA}, {&minB, &maxB}};
    for (int half = 0; half < 2; ++half) {
        const int box = (half == 0) == aFirst ? 0 : 1;
        const float level = box == 0 ? levelA : levelB;
        for (int i = 0; i < 4; ++i) {
            const int* pick =
                axis == 0 ? kCornerPicks[i] : kYFacePicks[i]; // z faces order (x, y) as y faces (x, z)
            D3DXVECTOR3& p = prism[half * 4 + i];
            p[axis] = level;
            p[u] = (*boxes[box][pick[0]])[u];
            p[w] = (*boxes[box][pick[1]])[w];
        }
    }
    *boundsMin = *boundsMax = prism[0];
    for (int i = 1; i < 8; ++i) {
        *boundsMin = MinCorner(*boundsMin, prism[i]);
        *boundsMax = MaxCorner(*boundsMax, prism[i]);
    }
}

// Signed distance outside one side plane of a prism: (p - point) . normal.
float SideValue(const D3DXVECTOR3& p, const D3DXVECTOR3& point, const D3DXVECTOR3& normal) {
    const D3DXVECTOR3 d = p - point;
    return D3DXVec3Dot(&d, &normal);
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// Four edges of the first face, four of the second, then the four that join matching corners.
const int kPrismEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
const int kPrismFaces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 7, 4}, {0, 3, 7},
                                {1, 5, 6}, {1, 2, 6}, {0, 1, 5}, {0, 5, 4}, {3, 2, 6}, {3, 6, 7}};

// The prism test along one axis; `reversed` swaps the factors of the side normals.
bool PrismHitsTriangle(int axis, bool reversed, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                       const D3DXVECTOR3& c, const D3DXVECTOR3 P[8]) {
    // The side normals must point outwards. The (x, y) corner order of z faces turns the opposite
    // way about its axis from the other two, so the same cross products would point inwards there
    // and the factors are swapped.
    auto side = [&](const D3DXVECTOR3& u, const D3DXVECTOR3& v) {
        return reversed ? Cross(v, u) : Cross(u, v);
    };
    const D3DXVECTOR3 points[4] = {P[0], P[1], P[3], P[0]};
    const D3DXVECTOR3 normals[4] = {side(P[3] - P[0], P[7] - P[0]), side(P[6] - P[1], P[2] - P[1]),
                                    side(P[2] - P[3], P[7] - P[3]), side(P[4] - P[0], P[1] - P[0])};
    const D3DXVECTOR3* corners[3] = {&a, &b, &c};
    // One row per plane, one column per triangle corner; a positive value means outside. Only the
    // sign is read, so the normals need no unit length.
    float value[6][3];
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3& p = *corners[i];
        value[0][i] = p[axis] < P[0][axis] ? 1.0f : -1.0f;
        value[1][i] = p[axis] > P[4][axis] ? 1.0f : -1.0f;
        for (int s = 0; s < 4; ++s) value[2 + s][i] = SideValue(p, points[s], normals[s]);
    }
    // A corner that is outside no plane lies in the prism, which settles the test without any edge
    // work.
    for (int i = 0; i < 3; ++i) {
        bool outside = false;
        for (int plane = 0; plane < 6; ++plane) outside = outside || value[plane][i] > 0.0f;
        if (!outside) return true;
    }
    // Three corners beyond the same plane rule out contact. What remains is a triangle that may
    // cut through with all corners outside, so the edges of each shape are tested against the
    // faces of the other.
    for (int plane = 0; plane < 6; ++plane)
        if (value[plane][0] > 0.0f && value[plane][1] > 0.0f && value[plane][2] > 0.0f) return false;
    for (const auto& edge : kPrismEdges)
        if (IntersectSegmentTriangle2(&P[edge[0]], &P[edge[1]], &a, &b, &c)) return true;
    const D3DXVECTOR3* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& end : ends)
        for (const auto& face : kPrismFaces)
            if (IntersectSegmentTriangle2(end[0], end[1], &P[face[0]], &P[face[1]], &P[face[2]])) return true;
    return false;
}

} // namespace

bool EMovePlayerSlide::PrismXHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                          const D3DXVECTOR3 prism[8]) {
    return PrismHitsTriangle(0, false, a, b, c, prism);
}

bool EMovePlayerSlide::PrismYHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                          const D3DXVECTOR3 prism[8]) {
    return PrismHitsTriangle(1, false, a, b, c, prism);
}

bool EMovePlayerSlide::PrismZHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                          const D3DXVECTOR3 prism[8]) {
    return PrismHitsTriangle(2, true, a, b, c, prism);
}

// Reuses the finder by moving it and adds one only when there is none. The recorded box must match
// the one collided, since Gather later trusts it to decide whether a refill is needed.
void EMovePlayerSlide::GatherAfresh(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    m_vGatherMin = boxMin;
    m_vGatherMax = boxMax;
    m_bHoldsGather = true;
    if (m_hFinder)
        CollisionMgr.MoveBoxFinder(m_hFinder, &boxMin, &boxMax);
    else
        m_hFinder = CollisionMgr.AddBoxFinder(&boxMin, &boxMax);
    m_dwNumTriangles = 0;
    CollisionMgr.CollideFinder(m_hFinder, &m_dwNumTriangles, m_pTriangles.get(), MAX_TRIANGLES, COLLIDE_HERO);
}

// Leaves m_hFinder at its old box. That does no harm to later gathers, because GatherAfresh moves
// the finder before it collides.
void EMovePlayerSlide::GatherOnce(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    m_vGatherMin = boxMin;
    m_vGatherMax = boxMax;
    m_bHoldsGather = true;
    m_dwNumTriangles = 0;
    CollisionMgr.CollideBox(&boxMin, &boxMax, &m_dwNumTriangles, m_pTriangles.get(), MAX_TRIANGLES,
                            COLLIDE_HERO);
}

// The box grows to the union of old and new: with x from 0 to 10 held, a query from 8 to 14
// gathers 0 to 14. A refill replaces the buffer's contents and sees the collide flags as they are
// at that moment.
void EMovePlayerSlide::Gather(const D3DXVECTOR3& queryMin, const D3DXVECTOR3& queryMax) {
    if (m_bHoldsGather && Inside(queryMin, queryMax, m_vGatherMin, m_vGatherMax)) return;
    D3DXVECTOR3 boxMin = queryMin, boxMax = queryMax;
    if (m_bHoldsGather) {
        boxMin = MinCorner(boxMin, m_vGatherMin);
        boxMax = MaxCorner(boxMax, m_vGatherMax);
    }
    GatherAfresh(boxMin, boxMax);
}

bool EMovePlayerSlide::TriangleHitsBox(const strCollisionTrojkat& t, const D3DXVECTOR3& boxMin,
                                       const D3DXVECTOR3& boxMax) const {
    return BoxesMeet(t.vMin, t.vMax, boxMin, boxMax) &&
           IntersectTriangleBox(&t.vA, &t.vB, &t.vC, &boxMin, &boxMax);
}

bool EMovePlayerSlide::BoxHitsWorld(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 boxMin = p + rmin, boxMax = p + rmax;
    Gather(boxMin, boxMax);
    for (DWORD i = 0; i < m_dwNumTriangles; ++i)
        if (TriangleHitsBox(m_pTriangles[i], boxMin, boxMax)) return true;
    return false;
}

// Does not gather, so the caller must have covered both ends and the space between. The end boxes
// catch triangles met at rest, and the face prisms catch those passed on the way, even ones too
// thin for either end box to touch.
bool EMovePlayerSlide::SweptBoxHitsWorld(const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                                         const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 minA = from + rmin, maxA = from + rmax, minB = to + rmin, maxB = to + rmax;
    D3DXVECTOR3 prisms[6][8], prismMin[6], prismMax[6];
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        // x min, x max, y max, y min, z min, z max
        const bool maxFace = axis == 1 ? face == 2 : face % 2 == 1;
        FacePrism(axis, maxFace, minA, maxA, minB, maxB, prisms[face], &prismMin[face], &prismMax[face]);
    }
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        // Written before the test so that it names the blocking owner on a hit. After a miss it
        // holds the last triangle's owner, and null if that triangle has none.
        m_hLastCollision = t.hObject;
        if (TriangleHitsBox(t, minA, maxA) || TriangleHitsBox(t, minB, maxB)) return true;
        for (int face = 0; face < 6; ++face) {
            if (!BoxesMeet(t.vMin, t.vMax, prismMin[face], prismMax[face])) continue;
            const D3DXVECTOR3* P = prisms[face];
            const int axis = face / 2;
            const bool hit = axis == 0   ? PrismXHitsTriangle(t.vA, t.vB, t.vC, P)
                             : axis == 1 ? PrismYHitsTriangle(t.vA, t.vB, t.vC, P)
                                         : PrismZHitsTriangle(t.vA, t.vB, t.vC, P);
            if (hit) return true;
        }
    }
    return false;
}

// Reports the farthest tested part of the move that is free and, on request, a normal to slide
// along. The gather covers the whole path at once, so the repeated sweeps below work on the same
// triangles.
void EMovePlayerSlide::SweepBox(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& rmin,
                                const D3DXVECTOR3& rmax, BYTE wantNormal, strSweepResult* r) {
    const D3DXVECTOR3 widen(1.0f, 1.0f, 1.0f);
    D3DXVECTOR3 unionMin, unionMax;
    const D3DXVECTOR3 fromMin = from + rmin, toMin = to + rmin, fromMax = from + rmax, toMax = to + rmax;
    unionMin = MinCorner(fromMin, toMin);
    unionMax = MaxCorner(fromMax, toMax);
    Gather(unionMin - widen, unionMax + widen);
    r->bStuck = 0;
    if (!SweptBoxHitsWorld(from, to, rmin, rmax)) {
        r->bHit = 0;
        r->vPos = to;
        r->fFraction = 1.0f;
        // With nothing hit the normal simply opposes the motion: a free drop yields (0, 1, 0),
        // which callers can read as level ground. A zero move yields a zero vector.
        r->vNormal = Normalised(from - to);
        return;
    }
    r->bHit = 1;
    const D3DXVECTOR3 d = to - from, dn = Normalised(d);
    D3DXVECTOR3 reached = from, step = d * 0.5f;
    float part = 0.5f;
    r->fFraction = 0.0f;
    // Four halvings, each sweeping again from the start. If the way is blocked at 0.7, then 0.5
    // passes, 0.75 fails, 0.625 and 0.6875 pass, and the result is 11/16. The position kept is
    // therefore one whose sweep was free.
    for (int i = 0; i < 4; ++i) {
        if (!SweptBoxHitsWorld(from, reached + step, rmin, rmax)) {
            reached += step;
            r->fFraction += part;
        }
        step *= 0.5f;
        part *= 0.5f;
    }
    // No progress alone does not mean stuck: the obstacle may lie within the first sixteenth of
    // the move. Only a start box that already meets a triangle counts.
    if (r->fFraction == 0.0f && BoxHitsWorld(from, rmin, rmax)) {
        r->bStuck = 1;
        r->vPos = from;
        return;
    }
    r->vPos = reached;
    if (!wantNormal) {
        r->vNormal = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        return;
    }
    D3DXVECTOR3 alongNormal, sideNormal;
    bool foundAlong = false, foundSide = false;
    // The position reached is short of the surface, so the box is pushed 1, 2 and then 3 units
    // ahead until it touches something.
    for (int k = 1; k <= 3 && !foundAlong; ++k)
        foundAlong = ProbeNormal(reached + dn * float(k), rmin, rmax, dn, &alongNormal);
    // A move with both x and z components is also probed horizontally, and that result takes
    // precedence. Flattening it makes the surface act as an upright wall even where it slopes.
    if (dn.x != 0.0f && dn.z != 0.0f) {
        const D3DXVECTOR3 h = Normalised(D3DXVECTOR3(dn.x, 0.0f, dn.z));
        for (int k = 1; k <= 3 && !foundSide; ++k)
            foundSide = ProbeNormal(reached + h * float(k), rmin, rmax, h, &sideNormal);
        if (foundSide) {
            sideNormal.y = 0.0f;
            sideNormal = Normalised(sideNormal);
            // A purely vertical normal has nothing left after flattening, so the reversed
            // direction of motion stands in for it.
            if (sideNormal == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) sideNormal = -dn;
        }
    }
    r->vNormal = foundSide ? sideNormal : foundAlong ? alongNormal : -dn;
}

// Among the triangles touching the box, picks the normal most opposed to the direction. Probing
// down, a floor with normal (0, 1, 0) scores -1 and a wall scores 0, so the floor wins; on a tie
// the earlier triangle stays. The buffer is read without gathering, and the output is left alone
// when nothing touches.
bool EMovePlayerSlide::ProbeNormal(const D3DXVECTOR3& point, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                                   const D3DXVECTOR3& direction, D3DXVECTOR3* normal) const {
    const D3DXVECTOR3 boxMin = point + rmin, boxMax = point + rmax;
    const strCollisionTrojkat* best = nullptr;
    float bestDot = FLT_MAX;
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (!TriangleHitsBox(t, boxMin, boxMax)) continue;
        const float dot = D3DXVec3Dot(&t.vNormal, &direction);
        if (!best || dot < bestDot) best = &t, bestDot = dot;
    }
    if (best && normal) *normal = best->vNormal;
    return best != nullptr;
}

// The answer is the first match in buffer order, not the one nearest to a. A crossed triangle of
// another type, or without an owner, does not end the search.
HOBJECT EMovePlayerSlide::SegmentHitsWorld(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 boundsMin, boundsMax;
    boundsMin = MinCorner(a, b);
    boundsMax = MaxCorner(a, b);
    Gather(boundsMin, boundsMax);
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (!BoxesMeet(t.vMin, t.vMax, boundsMin, boundsMax)) continue;
        if (!IntersectSegmentTriangle(&a, &b, &t.vA, &t.vB, &t.vC)) continue;
        if (t.hObject && t.hObject->dwType == OT_MESH) return t.hObject;
    }
    return nullptr;
}

// Accepts only triangles whose front side, or plane, holds the reference point, so that moving
// along the normal leads out on the side where the body belongs. For a floor at y = 0 facing up, a
// point at y = 2 gives -2 and is taken; one at y = -2 gives 2 and is skipped.
bool EMovePlayerSlide::FindPenetration(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                                       D3DXVECTOR3* normal, BYTE dump) {
    const D3DXVECTOR3 boxMin = p + rmin, boxMax = p + rmax;
    Gather(boxMin, boxMax);
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (!TriangleHitsBox(t, boxMin, boxMax)) continue;
        const D3DXVECTOR3 toPlane = t.vA - p;
        if (D3DXVec3Dot(&t.vNormal, &toPlane) > 0.0f) continue;
        if (normal) *normal = t.vNormal;
        if (dump) {
            Console.Print(" ");
            Console.Printf(" # COLLISION object_name: %s", t.hObject ? t.hObject->szName : "");
            Console.Print(t.hObject && t.hObject->dwType == OT_SKINMESH ? " # COLLISION type: skinmesh"
                                                                        : " # COLLISION type: mesh");
            Console.Print(" ");
        }
        return true;
    }
    return false;
}

// Triangles without an owner are passed over before the test is called, so the accepting functions
// may dereference their argument.
HOBJECT EMovePlayerSlide::FirstOwnerInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin,
                                          const D3DXVECTOR3& rmax, bool (*accepts)(HOBJECT owner)) {
    const D3DXVECTOR3 boxMin = p + rmin, boxMax = p + rmax;
    Gather(boxMin, boxMax);
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (t.hObject && accepts(t.hObject) && TriangleHitsBox(t, boxMin, boxMax)) return t.hObject;
    }
    return nullptr;
}

HOBJECT EMovePlayerSlide::FindSkinMeshInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin,
                                            const D3DXVECTOR3& rmax) {
    return FirstOwnerInBox(p, rmin, rmax, [](HOBJECT owner) { return owner->dwType == OT_SKINMESH; });
}

HOBJECT EMovePlayerSlide::FindCharacterInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin,
                                             const D3DXVECTOR3& rmax) {
    return FirstOwnerInBox(p, rmin, rmax, [](HOBJECT owner) {
        return owner->bUsed && PostacMgr.FindCharacterByObject(owner) != nullptr;
    });
}

// Counts owners whose bUsed is zero. A triangle with no owner at all does not make this true.
bool EMovePlayerSlide::BoxHitsUnmarkedOwner(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin,
                                            const D3DXVECTOR3& rmax) {
    return FirstOwnerInBox(p, rmin, rmax, [](HOBJECT owner) { return !owner->bUsed; }) != nullptr;
}

// Looks one unit below the object with its own collide bit cleared, since it could otherwise rest
// on itself. The flags can go back before the test because the gathered box already contains the
// lowered one.
bool EMovePlayerSlide::IsObjectSupported(HOBJECT object) {
    D3DXVECTOR3 rmin, rmax;
    if (!GetBodyBox(object, &rmin, &rmax)) return false;
    DWORD flags = 0;
    EEngine::GetObjectFlags(object, &flags);
    EEngine::SetObjectFlags(object, 0, FLAG_COLLIDES);
    const D3DXVECTOR3 pos = object->vPos, below = pos - D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 widen(1.0f, 1.0f, 1.0f);
    GatherOnce(below + rmin - widen, pos + rmax + widen);
    EEngine::SetObjectFlags(object, flags, ~0u);
    return BoxHitsWorld(below, rmin, rmax);
}

// Works on the bounding box of the whole sweep, not on the exact swept shape, and on whatever the
// buffer holds. When no triangle is met, the point still receives the lower corner of that box and
// the result is false.
bool EMovePlayerSlide::FindHighestSweepPoint(D3DXVECTOR3* point, const D3DXVECTOR3& from,
                                             const D3DXVECTOR3& to, const D3DXVECTOR3& rmin,
                                             const D3DXVECTOR3& rmax) {
    D3DXVECTOR3 sweptMin, sweptMax;
    const D3DXVECTOR3 fromMin = from + rmin, toMin = to + rmin, fromMax = from + rmax, toMax = to + rmax;
    sweptMin = MinCorner(fromMin, toMin);
    sweptMax = MaxCorner(fromMax, toMax);
    D3DXVECTOR3 corners[8];
    GetBoxEdges(&sweptMin, &sweptMax, corners);
    D3DXVECTOR3 highest = sweptMin;
    bool met = false;
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (!BoxesMeet(t.vMin, t.vMax, sweptMin, sweptMax)) continue;
        if (!IntersectTriangleBoxEdges(&t.vA, &t.vB, &t.vC, &sweptMin, &sweptMax, corners)) continue;
        met = true;
        // The highest point of the triangle inside the swept box.
        for (const D3DXVECTOR3* v : {&t.vA, &t.vB, &t.vC}) {
            // Only the three corners are compared, each clamped into the box: with a top at 10, a
            // corner at height 14 counts as 10. A corner level with the best so far does not
            // replace it.
            D3DXVECTOR3 clamped;
            clamped = MaxCorner(*v, sweptMin);
            clamped = MinCorner(clamped, sweptMax);
            if (clamped.y > highest.y) highest = clamped;
        }
    }
    if (point) *point = highest;
    return met;
}
