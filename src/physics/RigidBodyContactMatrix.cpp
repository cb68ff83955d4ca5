#include "physics/RigidBodyContactMatrix.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

using rbmath::V3;

namespace {

// Columns padded to an even count: two columns go through the two lanes of SSE2 registers,
// each lane doing exactly the scalar operations in the scalar order.
constexpr DWORD kPaddedColumns = RIGID_BODY_MAX_CONTACTS + RIGID_BODY_MAX_CONTACTS % 2;

// Lane masks (all ones or all zeros) of the columns whose contact names the handle h, and
// the first columns of the pairs (j, j + 1) that name it in either.
struct NamingMask {
    void Fill(HOBJECT of, const strRigidBodyContactReport& report, const DWORD* contacts, DWORD m) {
        if (of == handle && known) return;
        handle = of;
        known = true;
        for (DWORD j = 0; j < m; ++j) {
            const strRigidBodyContact& c = report.Contacts[contacts[j]];
            bits[j] = of && (c.hA == of || c.hB == of) ? ~std::uint64_t(0) : 0;
        }
        if (m % 2) bits[m] = 0;
        namedPairs = 0;
        for (DWORD j = 0; j < m; j += 2)
            if (bits[j] | bits[j + 1]) pairs[namedPairs++] = j;
    }
    __m128d Lanes(DWORD j) const { return _mm_load_pd(reinterpret_cast<const double*>(bits + j)); }

    HOBJECT handle = nullptr;
    bool known = false;
    alignas(16) std::uint64_t bits[kPaddedColumns];
    DWORD pairs[kPaddedColumns / 2];
    DWORD namedPairs = 0;
};

// The first columns of all the pairs (j, j + 1).
constexpr auto kAllPairs = [] {
    std::array<DWORD, kPaddedColumns / 2> pairs{};
    for (DWORD k = 0; k < pairs.size(); ++k) pairs[k] = 2 * k;
    return pairs;
}();

// The parts of the matrix that depend on one body and one column j, in columns: the
// normal of contact j (with the body's sign) over the mass, and the turn it gives,
// I^-1 (r_j x n_j). Only the columns of the pairs a row reads are filled, and of those only
// the ones whose contact names the row's handle for the body are worked out (the others
// are masked away, and held at zero); filled again only when the body or the handle changes.
struct BodyColumns {
    explicit BodyColumns(double s) : sign(s) {}

    // Fills the pairs (j, j + 1) of the first columns given.
    void Fill(const ERigidBodyPhysics* of, const NamingMask& names, const strRigidBodyContactReport& report,
              const V3* normals, const DWORD* contacts, const DWORD* pairs, DWORD count) {
        if (of == body && names.handle == handle) return;
        body = of;
        handle = names.handle;
        for (DWORD k = 0; k < count; ++k) {
            FillColumn(of->m_State, names, report, normals, contacts, pairs[k]);
            FillColumn(of->m_State, names, report, normals, contacts, pairs[k] + 1);
        }
    }

    void FillColumn(const strRigidBodyState& s, const NamingMask& names, const strRigidBodyContactReport& report,
                    const V3* normals, const DWORD* contacts, DWORD j) {
        if (!names.bits[j]) {
            alongX[j] = alongY[j] = alongZ[j] = turnX[j] = turnY[j] = turnZ[j] = 0.0;
            return;
        }
        const V3 n = sign > 0.0 ? normals[contacts[j]] : -normals[contacts[j]];
        const V3 along = n / s.dMass;
        const V3 turn = rbmath::MatVec(s.Iinv, rbmath::Cross(V3(report.Contacts[contacts[j]].p) - V3(s.x), n));
        alongX[j] = along.x, alongY[j] = along.y, alongZ[j] = along.z;
        turnX[j] = turn.x, turnY[j] = turn.y, turnZ[j] = turn.z;
    }

    // n . (along_j + turn_j x r) for columns j and j + 1.
    __m128d Terms(DWORD j, const V3& n, const V3& r) const {
        const __m128d tx = _mm_load_pd(turnX + j), ty = _mm_load_pd(turnY + j), tz = _mm_load_pd(turnZ + j);
        const __m128d rx = _mm_set1_pd(r.x), ry = _mm_set1_pd(r.y), rz = _mm_set1_pd(r.z);
        const __m128d cx = _mm_sub_pd(_mm_mul_pd(ty, rz), _mm_mul_pd(tz, ry));
        const __m128d cy = _mm_sub_pd(_mm_mul_pd(tz, rx), _mm_mul_pd(tx, rz));
        const __m128d cz = _mm_sub_pd(_mm_mul_pd(tx, ry), _mm_mul_pd(ty, rx));
        const __m128d sx = _mm_mul_pd(_mm_set1_pd(n.x), _mm_add_pd(_mm_load_pd(alongX + j), cx));
        const __m128d sy = _mm_mul_pd(_mm_set1_pd(n.y), _mm_add_pd(_mm_load_pd(alongY + j), cy));
        const __m128d sz = _mm_mul_pd(_mm_set1_pd(n.z), _mm_add_pd(_mm_load_pd(alongZ + j), cz));
        return _mm_add_pd(_mm_add_pd(sx, sy), sz);
    }

    double sign;
    const ERigidBodyPhysics* body = nullptr;
    HOBJECT handle = nullptr;
    alignas(16) double alongX[kPaddedColumns], alongY[kPaddedColumns], alongZ[kPaddedColumns];
    alignas(16) double turnX[kPaddedColumns], turnY[kPaddedColumns], turnZ[kPaddedColumns];
};

// Entries j and j + 1 of a row of m, the second a zero (and left alone) past the row's end.
__m128d LoadRow(const double* row, DWORD j, DWORD m) {
    return j + 1 < m ? _mm_loadu_pd(row + j) : _mm_load_sd(row + j);
}

void StoreRow(double* row, DWORD j, DWORD m, __m128d entries) {
    if (j + 1 < m)
        _mm_storeu_pd(row + j, entries);
    else
        _mm_store_sd(row + j, entries);
}

// Body A's part of a row: +0 + term, not the term itself, as a term of -0 makes the entry +0.
void PutTermsOfA(double* row, DWORD m, const NamingMask& names, const BodyColumns& of, const V3& n, const V3& r) {
    const __m128d zero = _mm_setzero_pd();
    auto entries = [&](DWORD j) { return _mm_and_pd(names.Lanes(j), _mm_add_pd(zero, of.Terms(j, n, r))); };
    DWORD j = 0;
    for (; j + 1 < m; j += 2) _mm_storeu_pd(row + j, entries(j));
    if (j < m) _mm_store_sd(row + j, entries(j));
}

// Takes body B's part away from the entries of the columns that name its handle.
void SubtractTermsOfB(double* row, DWORD m, const NamingMask& names, const BodyColumns& of, const V3& n,
                      const V3& r) {
    for (DWORD k = 0; k < names.namedPairs; ++k) {
        const DWORD j = names.pairs[k];
        const __m128d named = names.Lanes(j), entries = LoadRow(row, j, m);
        const __m128d less = _mm_sub_pd(entries, of.Terms(j, n, r));
        StoreRow(row, j, m, _mm_or_pd(_mm_and_pd(named, less), _mm_andnot_pd(named, entries)));
    }
}

// The kinds of a report filed by their points' keys, open addressing: a key's kinds are in
// the places from the one its hash names on, up to the first empty one.
class KindsByKey {
public:
    static constexpr BYTE kNone = 0xFF;
    static_assert(RIGID_BODY_MAX_CONTACTS < kNone, "a kind for every contact, and a place always free");

    KindsByKey() { std::fill(std::begin(places_), std::end(places_), kNone); }

    // The place of the kind filed by the key for which isKind holds, else the empty place
    // where a new kind of the key goes.
    template <class IsKind> BYTE* Find(std::uint64_t key, IsKind isKind) {
        BYTE* place = places_ + ((key * 0x9E3779B97F4A7C15ull) >> 56);
        while (*place != kNone && !isKind(*place)) place = place + 1 == std::end(places_) ? places_ : place + 1;
        return place;
    }

private:
    BYTE places_[256];
};

// Whether contacts i and k name the same body B through the same handle: their rows take the
// same columns of it.
bool SameBodyB(const strRigidBodyContactReport& report, const strContactBodies* bodies, DWORD i, DWORD k) {
    return bodies[i].b == bodies[k].b && report.Contacts[i].hB == report.Contacts[k].hB;
}

// The rows 0 to m - 1 of the given contacts: those without a body B, then those with one in
// runs of the same body B and handle (each run the first row left and the rows left like it).
void OrderByBodyB(const strRigidBodyContactReport& report, const strContactBodies* bodies, const DWORD* contacts,
                  DWORD m, DWORD* order) {
    DWORD left[RIGID_BODY_MAX_CONTACTS];
    DWORD count = 0, placed = 0;
    for (DWORD t = 0; t < m; ++t) {
        if (bodies[contacts[t]].b)
            left[count++] = t;
        else
            order[placed++] = t;
    }
    while (count > 0) {
        const DWORD lead = contacts[left[0]];
        DWORD kept = 0;
        for (DWORD r = 0; r < count; ++r) {
            if (SameBodyB(report, bodies, lead, contacts[left[r]]))
                order[placed++] = left[r];
            else
                left[kept++] = left[r];
        }
        count = kept;
    }
}

// The rows and columns of the given contacts, into A with row stride m. A row's entries do not
// depend on the rows filled before it: the rows go in runs of the same body B and handle, and
// its columns are worked out once for each run.
void FillRows(const strRigidBodyContactReport& report, const strContactBodies* bodies, const V3* normals,
              const DWORD* contacts, DWORD m, double* A) {
    BodyColumns ofA(+1.0), ofB(-1.0);
    NamingMask namesA, namesB;
    DWORD order[RIGID_BODY_MAX_CONTACTS];
    OrderByBodyB(report, bodies, contacts, m, order);
    for (DWORD k = 0; k < m; ++k) {
        const DWORD t = order[k];
        const DWORD i = contacts[t];
        const strRigidBodyContact& ci = report.Contacts[i];
        const ERigidBodyPhysics* a = bodies[i].a;
        const ERigidBodyPhysics* b = bodies[i].b;
        double* row = A + t * m;
        const V3 n = normals[i];
        if (a) {
            namesA.Fill(ci.hA, report, contacts, m);
            ofA.Fill(a, namesA, report, normals, contacts, kAllPairs.data(), (m + 1) / 2);
            PutTermsOfA(row, m, namesA, ofA, n, V3(ci.p) - V3(a->m_State.x));
        } else {
            std::fill(row, row + m, 0.0);
        }
        // Body B mostly names few of the columns: the pairs that name it in neither keep A's part.
        if (b) {
            namesB.Fill(ci.hB, report, contacts, m);
            ofB.Fill(b, namesB, report, normals, contacts, namesB.pairs, namesB.namedPairs);
            SubtractTermsOfB(row, m, namesB, ofB, n, V3(ci.p) - V3(b->m_State.x));
        }
    }
}

template <class T>
bool SameBits(const T& x, const T& y) {
    return rbmath::SameBits(&x, &y, sizeof(T));
}
static_assert(sizeof(strMatrixContact) == 10 * 8 && sizeof(strMatrixBody) == 14 * 8, "no padding to compare");

strMatrixBody MatrixBody(const ERigidBodyPhysics* body) {
    strMatrixBody read;
    read.body = body;
    const strRigidBodyState& s = body->m_State;
    std::memcpy(read.x, s.x, sizeof read.x);
    read.mass = s.dMass;
    std::memcpy(read.Iinv, s.Iinv, sizeof read.Iinv);
    return read;
}

strMatrixContact MatrixContact(const strRigidBodyContact& c, const strContactBodies& bodies, const V3& n) {
    strMatrixContact read;
    std::memcpy(read.p, c.p, sizeof read.p);
    read.n = n;
    read.hA = c.hA;
    read.hB = c.hB;
    read.bodies = bodies;
    return read;
}

// Whether the report reads what the kept matrix read. Its bodies are compared once its
// contacts have passed: they are then bodies of the report, still there.
bool ReadsAsKept(const KeptContactMatrices::Kept& kept, const strRigidBodyContactReport& report,
                 const strContactBodies* bodies, const V3* normals) {
    if (kept.numContacts != report.iNumContacts) return false;
    for (DWORD i = 0; i < report.iNumContacts; ++i)
        if (!SameBits(kept.contacts[i], MatrixContact(report.Contacts[i], bodies[i], normals[i]))) return false;
    return std::all_of(kept.bodies, kept.bodies + kept.numBodies,
                       [](const strMatrixBody& b) { return SameBits(b, MatrixBody(b.body)); });
}

// Notes what the report reads into the kept matrix; false when it does not fit.
bool Keep(KeptContactMatrices::Kept* kept, const strRigidBodyContactReport& report, const strContactBodies* bodies,
          const V3* normals) {
    if (report.iNumContacts > KeptContactMatrices::MAX_CONTACTS) return false;
    kept->numContacts = report.iNumContacts;
    kept->numBodies = 0;
    for (DWORD i = 0; i < report.iNumContacts; ++i) {
        kept->contacts[i] = MatrixContact(report.Contacts[i], bodies[i], normals[i]);
        for (const ERigidBodyPhysics* body : {bodies[i].a, bodies[i].b}) {
            const bool noted = std::any_of(kept->bodies, kept->bodies + kept->numBodies,
                                           [body](const strMatrixBody& b) { return b.body == body; });
            if (!body || noted) continue;
            if (kept->numBodies == KeptContactMatrices::MAX_BODIES) return false;
            kept->bodies[kept->numBodies++] = MatrixBody(body);
        }
    }
    return true;
}

} // namespace

ContactMatrix::ContactMatrix(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                             const V3* normals)
    : m_(report.iNumContacts) {
    Build(report, bodies, normals);
}

ContactMatrix::ContactMatrix(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                             const V3* normals, KeptContactMatrices& kept)
    : m_(report.iNumContacts) {
    // A body resting on world meshes alone comes again where it was; one touching other
    // bodies mostly finds them moved, and keeps nothing.
    const ERigidBodyPhysics* keyBody = m_ ? bodies[0].a : nullptr;
    if (!keyBody || std::any_of(bodies, bodies + m_, [](const strContactBodies& b) { return b.b != nullptr; })) {
        Build(report, bodies, normals);
        return;
    }
    KeptContactMatrices::Kept& k = kept.Of(keyBody);
    const strMatrixBody key = MatrixBody(keyBody);
    const bool stayed = SameBits(k.key, key);
    if (stayed && k.holds && ReadsAsKept(k, report, bodies, normals)) {
        kinds_ = k.kinds;
        std::copy(k.first, k.first + kinds_, first_);
        std::copy(k.kind, k.kind + m_, kind_);
        std::copy(k.ofKinds, k.ofKinds + kinds_ * kinds_, ofKinds_);
        return;
    }
    Build(report, bodies, normals);
    k.key = key;
    k.holds = stayed && Keep(&k, report, bodies, normals);
    if (!k.holds) return;
    k.kinds = kinds_;
    std::copy(first_, first_ + kinds_, k.first);
    std::copy(kind_, kind_ + m_, k.kind);
    std::copy(ofKinds_, ofKinds_ + kinds_ * kinds_, k.ofKinds);
}

void ContactMatrix::Build(const strRigidBodyContactReport& report, const strContactBodies* bodies,
                          const V3* normals) {
    // Contacts alike have the same point, and so the same key: the kinds are filed by their
    // keys, and a contact is compared with the few kinds filed where its key leads.
    std::uint64_t keys[RIGID_BODY_MAX_CONTACTS];
    KindsByKey filed;
    for (DWORD i = 0; i < m_; ++i) {
        const std::uint64_t key = rbmath::BitsKey(report.Contacts[i].p);
        BYTE* place = filed.Find(
            key, [&](DWORD k) { return keys[k] == key && Alike(report, bodies, normals, i, first_[k]); });
        if (*place == KindsByKey::kNone) {
            *place = static_cast<BYTE>(kinds_);
            keys[kinds_] = key;
            first_[kinds_++] = i;
        }
        kind_[i] = *place;
    }
    FillRows(report, bodies, normals, first_, kinds_, ofKinds_);
}

bool ContactMatrix::Alike(const strRigidBodyContactReport& report, const strContactBodies* bodies, const V3* normals,
                          DWORD i, DWORD k) {
    const strRigidBodyContact &ci = report.Contacts[i], &ck = report.Contacts[k];
    return rbmath::SameBits(ci.p, ck.p, sizeof ci.p) && rbmath::SameBits(&normals[i], &normals[k], sizeof(V3)) &&
           ci.hA == ck.hA && bodies[i].a == bodies[k].a && SameBodyB(report, bodies, i, k);
}
