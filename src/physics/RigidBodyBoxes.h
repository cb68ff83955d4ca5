// Axis-aligned boxes of the rigid-body collision searches (faces count as inside), and the
// test of one box against a whole set of them at once.
#pragma once

#include "physics/RigidBodyPhysics.h"

struct RigidBodyBox {
    double lo[3], hi[3];
};

inline bool BoxesOverlap(const double aLo[3], const double aHi[3], const double bLo[3], const double bHi[3]) {
    for (int a = 0; a < 3; ++a)
        if (aLo[a] > bHi[a] || aHi[a] < bLo[a]) return false;
    return true;
}
inline bool BoxesOverlap(const RigidBodyBox& a, const RigidBodyBox& b) { return BoxesOverlap(a.lo, a.hi, b.lo, b.hi); }

// Up to RIGID_BODY_MAX_TRIANGLES boxes stored axis by axis.
struct RigidBodyBoxSet {
    double lo[3][RIGID_BODY_MAX_TRIANGLES], hi[3][RIGID_BODY_MAX_TRIANGLES];
    void Set(DWORD i, const double boxLo[3], const double boxHi[3]) {
        for (int a = 0; a < 3; ++a) lo[a][i] = boxLo[a], hi[a][i] = boxHi[a];
    }
};

// The indices of the first count boxes of the set that overlap b (as BoxesOverlap answers,
// unordered values included), in order, into out; returns their number.
DWORD BoxesMeeting(const RigidBodyBoxSet& set, const RigidBodyBox& b, DWORD count, DWORD* out);
