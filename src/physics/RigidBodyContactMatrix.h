// The matrix of the contact problem: entry (i, j) is the change of contact i's relative
// normal velocity per unit impulse at contact j, through the bodies of contact i.
#pragma once

#include <array>
#include <cstdint>

#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyPhysics.h"

// The bodies a contact names (null for a world mesh without a body).
struct strContactBodies {
    ERigidBodyPhysics* a = nullptr;
    ERigidBodyPhysics* b = nullptr;
};

class KeptContactMatrices;

// The matrix of a report's contacts (at most RIGID_BODY_MAX_CONTACTS) from their bodies and
// unit normals. Entry (i, j) starts at +0; contact i's body A adds
// n_i . (n_j / M + (I^-1 (r_j x n_j)) x r_i) when contact j names A's handle, and its body B
// takes away the same of B with -n_j when contact j names B's handle. Contacts alike in
// point, normal, handles and bodies (bit for bit) are of one kind, with alike rows and
// columns: the entries are worked out for the first contact of each kind only.
class ContactMatrix {
public:
    ContactMatrix(const strRigidBodyContactReport& report, const strContactBodies* bodies, const rbmath::V3* normals);
    // The same matrix, the one kept when the report reads what the kept one read.
    ContactMatrix(const strRigidBodyContactReport& report, const strContactBodies* bodies, const rbmath::V3* normals,
                  KeptContactMatrices& kept);

    DWORD Contacts() const { return m_; }
    DWORD Kinds() const { return kinds_; }
    DWORD First(DWORD kind) const { return first_[kind]; }
    DWORD KindOf(DWORD contact) const { return kind_[contact]; }
    // Each contact's kind: entry (i, j) of the whole matrix is entry (kind i, kind j) of OfKinds().
    const DWORD* KindsOfContacts() const { return kind_; }
    // The matrix of the first contacts of the kinds, row stride Kinds().
    const double* OfKinds() const { return ofKinds_; }

private:
    void Build(const strRigidBodyContactReport& report, const strContactBodies* bodies, const rbmath::V3* normals);
    static bool Alike(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                      const rbmath::V3* normals, DWORD i, DWORD k);

    DWORD m_;
    DWORD kinds_ = 0;
    DWORD first_[RIGID_BODY_MAX_CONTACTS]; // the first contact of each kind
    DWORD kind_[RIGID_BODY_MAX_CONTACTS];  // each contact's kind
    double ofKinds_[RIGID_BODY_MAX_CONTACTS * RIGID_BODY_MAX_CONTACTS];
};

// What the matrix reads of one contact, and of one body.
struct strMatrixContact {
    double p[3];
    rbmath::V3 n;
    HOBJECT hA, hB;
    strContactBodies bodies;
};
struct strMatrixBody {
    const ERigidBodyPhysics* body;
    double x[3], mass, Iinv[3][3];
};

// Fixed places for what is kept of each body (main thread only), chosen by the body's address
// alone. A body has two places to choose from, and takes the one of its own (Kept::Owner())
// or else the one asked for longer ago: a pile's bodies mostly each find one.
template <class Kept>
class PlacesByBody {
public:
    static constexpr DWORD PLACES = 512;

    // The body's place, or the one it takes over.
    Kept& Of(const ERigidBodyPhysics* body) {
        static_assert(PLACES == 512, "two places from 9 bits each of the hash");
        const std::uint64_t hash = reinterpret_cast<std::uintptr_t>(body) * 0x9E3779B97F4A7C15ull;
        Kept& one = places_[hash >> 55];
        Kept& other = places_[(hash >> 46) & (PLACES - 1)];
        Kept& place = one.Owner() == body       ? one
                      : other.Owner() == body   ? other
                      : one.asked <= other.asked ? one
                                                 : other;
        place.asked = ++asks_;
        return place;
    }

private:
    std::array<Kept, PLACES> places_;
    DWORD asks_ = 0;
};

// The matrices of recent reports of bodies on world meshes alone, one for each body A of a
// report's first contact. A matrix is made of nothing but what it reads of the contacts and
// their bodies: a report that reads bit for bit what a kept one read has the kept matrix. A
// body's matrix is kept once the body is found where it was the time before: moving bodies
// keep none. Storage is fixed: reports of more contacts or bodies than a place holds are not
// kept.
class KeptContactMatrices {
public:
    static constexpr DWORD MAX_CONTACTS = 16, MAX_BODIES = 4;
    struct Kept {
        strMatrixBody key{}; // body A of the first contact, as last found
        DWORD asked = 0;     // when the place was last asked for (a count of the asks)
        bool holds = false;  // the rest is the matrix of a report of the key body as it is
        DWORD numContacts = 0, numBodies = 0, kinds = 0;
        strMatrixContact contacts[MAX_CONTACTS];
        strMatrixBody bodies[MAX_BODIES]; // each body the contacts name
        DWORD first[MAX_CONTACTS], kind[MAX_CONTACTS];
        double ofKinds[MAX_CONTACTS * MAX_CONTACTS];

        const ERigidBodyPhysics* Owner() const { return key.body; }
    };
    // The matrix kept for the body, or the place it takes over.
    Kept& Of(const ERigidBodyPhysics* body) { return places_.Of(body); }

private:
    PlacesByBody<Kept> places_;
};
