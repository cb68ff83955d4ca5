// The slide's motion primitives: a bump loop that sweeps a box and clips the rest of the
// displacement at each blocking surface, and three searches for a free place near a box
// that is stuck in the world (straight up and a little sideways, far sideways, pushed
// out along the penetrated surfaces).
#include "physics/PlayerSlide.h"

// Turns a wanted displacement into a reachable position and finds a way out for a box that starts
// inside geometry. SlideMove alternates between sweeping and bending the remaining displacement
// along the surfaces hit, until the move is used up, cancelled or out of passes. The escape
// searches accept a place only if the box is free there and no static mesh lies between it and the
// start. They report success merely by changing the position, so the caller has to test the
// result.
DWORD g_dwSlideBumps = 3;

namespace {

// Directions of the sideways searches, as (dx, dz) multiples of the radius, in trial order.
const float kSideDirections[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVec3Dot(&a, &b);
}

} // namespace

// The factor 1.01 used by SlideMove turns the motion slightly away from the surface. Against
// normal (-1, 0, 0), (20, 0, 4) becomes (-0.2, 0, 4), while (5, 0, 4) gives x = -0.05, which is
// flushed to 0. The input may be the same vector as the output.
void EMovePlayerSlide::ClipVelocity(const D3DXVECTOR3& in, const D3DXVECTOR3& normal, D3DXVECTOR3* out,
                                    float overbounce) {
    *out = in - normal * (Dot(in, normal) * overbounce);
    for (int k = 0; k < 3; ++k)
        if ((*out)[k] > -0.1f && (*out)[k] < 0.1f) (*out)[k] = 0.0f;
}

void EMovePlayerSlide::SlideMove(D3DXVECTOR3* pos, D3DXVECTOR3* vel, const D3DXVECTOR3& rmin,
                                 const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 requested = *vel;
    D3DXVECTOR3 planes[MAX_CLIP_PLANES];
    DWORD numPlanes = 0;
    float timeLeft = 1.0f;
    for (DWORD bump = 0; bump < g_dwSlideBumps; ++bump) {
        strSweepResult r;
        SweepBox(*pos, *pos + *vel * timeLeft, rmin, rmax, 1, &r);
        if (r.bStuck) {
            *vel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            return;
        }
        if (r.fFraction > 0.0f) {
            *pos = r.vPos;
            // Planes matter only while the box stays at one spot; after real progress the old ones
            // no longer touch it.
            numPlanes = 0;
        }
        if (!r.bHit) return;
        // Stops at 1/4 and then at 1/2 of the remainder leave 0.75 and then 0.375 of the
        // displacement to spend.
        timeLeft *= 1.0f - r.fFraction;
        D3DXVECTOR3 n = r.vNormal;
        if (n.y < WALKABLE_NORMAL_Y) n.y = 0.0f; // steep surfaces act as walls
        if (numPlanes == MAX_CLIP_PLANES) {
            *vel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            return;
        }
        planes[numPlanes++] = n;

        bool clipped = false;
        // Clips accumulate in vel until a result runs into none of the other planes. A single
        // plane always succeeds, so the fallback below needs at least two.
        for (DWORD i = 0; i < numPlanes && !clipped; ++i) {
            ClipVelocity(*vel, planes[i], vel, 1.01f);
            clipped = true;
            for (DWORD j = 0; j < numPlanes; ++j)
                if (j != i && Dot(*vel, planes[j]) < 0.0f) clipped = false;
        }
        if (!clipped) {
            if (numPlanes != 2) {
                *vel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                return;
            }
            D3DXVECTOR3 crease;
            // Between two planes only motion along their common line is left. For walls facing -x
            // and -z that line is vertical, so a displacement of (3, -2, 3) would keep just (0,
            // -2, 0).
            D3DXVec3Cross(&crease, &planes[0], &planes[1]);
            *vel = crease * Dot(crease, *vel);
        }
        // Once the motion no longer advances the request, its horizontal part is dropped, which
        // stops the box from bouncing back and forth in a corner.
        if (Dot(*vel, requested) <= 0.0f) {
            vel->x = 0.0f;
            vel->z = 0.0f;
            return;
        }
    }
}

bool EMovePlayerSlide::IsCandidateFree(const D3DXVECTOR3& start, const D3DXVECTOR3& candidate,
                                       const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    return !BoxHitsWorld(candidate, rmin, rmax) && !SegmentHitsWorld(start, candidate);
}

// The radius keeps growing from one height to the next. LiftOut tries radii 1 to 3 at height 0.5,
// 4 to 6 at 1.0 and so on up to 12; SideOut goes from 12 to 192. On failure the position is
// unchanged.
bool EMovePlayerSlide::TrySideways(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                                   const float heights[4], int radiiPerHeight, float firstRadius,
                                   float radiusStep) {
    const D3DXVECTOR3 start = *pos;
    float radius = firstRadius;
    for (int h = 0; h < 4; ++h) {
        for (int ring = 0; ring < radiiPerHeight; ++ring) {
            for (const auto& dir : kSideDirections) {
                const D3DXVECTOR3 candidate =
                    start + D3DXVECTOR3(dir[0] * radius, heights[h], dir[1] * radius);
                if (IsCandidateFree(start, candidate, rmin, rmax)) {
                    *pos = candidate;
                    return true;
                }
            }
            radius += radiusStep;
        }
    }
    return false;
}

void EMovePlayerSlide::LiftOut(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 start = *pos;
    for (int i = 0; i < 10; ++i) {
        // Heights run 3, 7, 11 up to 39, so the lowest free one is taken.
        const D3DXVECTOR3 candidate = start + D3DXVECTOR3(0.0f, 3.0f + 4.0f * float(i), 0.0f);
        if (IsCandidateFree(start, candidate, rmin, rmax)) {
            *pos = candidate;
            return;
        }
    }
    static const float kHeights[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    TrySideways(pos, rmin, rmax, kHeights, 3, 1.0f, 1.0f);
}

void EMovePlayerSlide::SideOut(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    static const float kHeights[4] = {1.0f, 2.5f, 4.0f, 5.5f};
    TrySideways(pos, rmin, rmax, kHeights, 4, 12.0f, 12.0f);
}

void EMovePlayerSlide::PushOut(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 start = *pos;
    // The normal outlives a pass: when the box is free but a wall still separates it from the
    // start, the push goes on in the last direction.
    D3DXVECTOR3 n(0.0f, 0.0f, 0.0f);
    for (int pass = 0; pass < 60; ++pass) {
        const bool found = FindPenetration(*pos, rmin, rmax, &n, 0);
        if (!found && !SegmentHitsWorld(start, *pos)) return;
        if (n.y < 0.0f) n.y = 0.0f; // never pushed downwards
        *pos += n;
    }
}
