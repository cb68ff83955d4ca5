// Answers of the penetration test kept for the step: within a frame a resting body is
// asked the same question again (its second pass starts where the first left it).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "physics/RigidBodyBoxes.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyPhysics.h"

// TestCollisions reads the position at a, the position and rotation at b and the cache,
// after refreshing the cache when it does not cover both states. With no refresh due and
// the same inputs, its answer and what it leaves behind (the particles placed at b) are
// those of the call that was kept.
bool ERigidBodyPhysics::TestCollisionsKept(const strRigidBodyState* a, const strRigidBodyState* b) {
    if (!a || !b || !m_pParticles || !m_bIndicesValid) return TestCollisions(a, b, false);
    const bool covered = CacheCovers(a, b);
    if (covered) {
        for (DWORD i = 0; i < m_iNumKeptAnswers; ++i) {
            const KeptAnswer& kept = m_KeptAnswers[i];
            if (kept.dwVersion == m_dwTrojkatyVersion && rbmath::SameBits(kept.ax, a->x, sizeof kept.ax) &&
                rbmath::SameBits(kept.bx, b->x, sizeof kept.bx) && rbmath::SameBits(kept.bR, b->R, sizeof kept.bR)) {
                PlaceParticles(b);
                return kept.bCollides;
            }
        }
    }
    const bool collides = covered ? TestCollisionsCovered(a, b, false) : TestCollisions(a, b, false);
    KeptAnswer& kept = m_KeptAnswers[m_iNextKeptAnswer];
    m_iNextKeptAnswer = (m_iNextKeptAnswer + 1) % KEPT_ANSWERS;
    if (m_iNumKeptAnswers < KEPT_ANSWERS) ++m_iNumKeptAnswers;
    std::memcpy(kept.ax, a->x, sizeof kept.ax);
    std::memcpy(kept.bx, b->x, sizeof kept.bx);
    std::memcpy(kept.bR, b->R, sizeof kept.bR);
    kept.dwVersion = m_dwTrojkatyVersion;
    kept.bCollides = collides;
    return collides;
}

// The contact search reads the position and rotation at b and the cache (the position at a
// only decides whether the cache is refreshed first); it leaves the particles placed at b,
// every triangle's scratch word cleared, the particles' contact flags and, when it found a
// contact, the report holding just what it found.
void ERigidBodyPhysics::TestCollisions_NOWA_KONCEPCJA(const strRigidBodyState* a, const strRigidBodyState* b,
                                                      bool* any, strRigidBodyContactReport* report, bool verbose) {
    const bool keepable = !verbose && a && b && report && m_pParticles && m_bIndicesValid && m_iNumParticles <= 64;
    if (!keepable || !CacheCovers(a, b)) return SearchContacts(a, b, any, report, verbose);
    KeptSearch& kept = m_KeptSearch;
    if (m_bSearchKept && rbmath::SameBits(kept.bx, b->x, sizeof kept.bx) &&
        rbmath::SameBits(kept.bR, b->R, sizeof kept.bR) &&
        (kept.reads.dwVersion == m_dwTrojkatyVersion || CacheReadsHold(kept.reads))) {
        kept.reads.dwVersion = m_dwTrojkatyVersion;
        PlaceParticles(b);
        for (DWORD i = 0; i < m_iNumParticles; ++i) m_pParticles[i].bContact = BYTE(kept.dwContactFlags >> i & 1);
        for (DWORD i = 0; i < m_iNumTrojkaty; ++i) m_pTrojkaty[i].dwReserved = 0;
        if (kept.bAny) {
            report->iNumContacts = kept.iNumContacts;
            std::copy(kept.Contacts, kept.Contacts + kept.iNumContacts, report->Contacts);
        }
        if (any) *any = kept.bAny;
        return;
    }
    bool found = false;
    SearchContacts(a, b, &found, report, false);
    if (any) *any = found;
    m_bSearchKept = !found || report->iNumContacts <= KEPT_SEARCH_CONTACTS;
    if (!m_bSearchKept) return;
    std::memcpy(kept.bx, b->x, sizeof kept.bx);
    std::memcpy(kept.bR, b->R, sizeof kept.bR);
    NoteSearchReads(&kept.reads);
    kept.bAny = found;
    kept.iNumContacts = found ? report->iNumContacts : 0;
    std::copy(report->Contacts, report->Contacts + kept.iNumContacts, kept.Contacts);
    kept.dwContactFlags = 0;
    for (DWORD i = 0; i < m_iNumParticles; ++i) kept.dwContactFlags |= std::uint64_t(m_pParticles[i].bContact != 0) << i;
}

// A slot changed since the reads was either listed then (its old triangle was read) or is
// listed now when it meets a box; slots past the count now are gone.
bool ERigidBodyPhysics::CacheReadsHold(const CacheReads& reads) const {
    if (reads.iListedEnd > m_iNumTrojkaty) return false;
    for (DWORD i = 0; i < m_iNumTrojkaty; ++i) {
        if (m_TrojkatyChangedAt[i] <= reads.dwVersion) continue;
        if (reads.Listed[i / 64] >> (i % 64) & 1) return false;
        const strRigidBodyTriangle& t = m_pTrojkaty[i];
        for (DWORD r = 0; r < CacheReads::REACHES; ++r)
            if (BoxesOverlap(reads.lo[r], reads.hi[r], t.vMin, t.vMax)) return false;
    }
    return true;
}

void ERigidBodyPhysics::NextTrojkatyVersion() {
    static std::uint64_t lastStamp = 0;
    m_qwTrojkatyStamp = ++lastStamp;
    if (++m_dwTrojkatyVersion == 0) ForgetKeptAnswers();
}
