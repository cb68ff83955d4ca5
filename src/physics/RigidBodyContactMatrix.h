// The matrix of the contact problem: entry (i, j) is the change of contact i's relative
// normal velocity per unit impulse at contact j, through the bodies of contact i.
#pragma once

#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyPhysics.h"

// The bodies a contact names (null for a world mesh without a body).
struct strContactBodies {
    ERigidBodyPhysics* a = nullptr;
    ERigidBodyPhysics* b = nullptr;
};

// Fills A (row stride m = report.iNumContacts, at most RIGID_BODY_MAX_CONTACTS) from the
// contacts' bodies and unit normals. Entry (i, j) starts at +0; contact i's body A adds
// n_i . (n_j / M + (I^-1 (r_j x n_j)) x r_i) when contact j names A's handle, and its body B
// takes away the same of B with -n_j when contact j names B's handle.
void FillContactMatrix(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                       const rbmath::V3* normals, double* A);
