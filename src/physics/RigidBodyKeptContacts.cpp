// The step's contact search kept for a repeat: a resting body searches for contacts at the
// same pose in both passes of a frame and in the frames after. Kept answers stay exact for
// as long as the cache's version names one set of triangles.
#include <cstring>

#include "physics/RigidBodyPhysics.h"

void ERigidBodyPhysics::NextTrojkatyVersion() {
    if (++m_dwTrojkatyVersion != 0) return;
    ForgetKeptAnswers();
    m_bKeptSearchValid = 0;
}

namespace {

bool SamePose(const ERigidBodyPhysics::KeptContactSearch& kept, const strRigidBodyState& s) {
    return std::memcmp(kept.x, s.x, sizeof kept.x) == 0 && std::memcmp(kept.R, s.R, sizeof kept.R) == 0;
}

} // namespace

// The search reads the pose at s and the cache, after refreshing the cache when it does not
// cover s. It clears every particle's contact mark and every cached triangle's scratch word,
// then marks the particles of its vertex contacts; when it finds contacts it empties the
// report and appends them, else it leaves the report alone.
void ERigidBodyPhysics::ContactSearchKept(const strRigidBodyState* s, bool* found, strRigidBodyContactReport* report) {
    if (found) *found = false;
    if (!s || !report || !m_pParticles) return;
    const bool keepable = m_bIndicesValid && m_iNumParticles <= KEPT_CONTACT_MARKS;
    if (keepable && m_bKeptSearchValid && m_KeptSearch.dwVersion == m_dwTrojkatyVersion && SamePose(m_KeptSearch, *s) &&
        CacheCovers(s, s)) {
        PlaceParticles(s);
        for (DWORD i = 0; i < m_iNumParticles; ++i)
            m_pParticles[i].bContact = BYTE((m_KeptSearch.ContactMarks[i / 64] >> (i % 64)) & 1);
        for (DWORD i = 0; i < m_iNumTrojkaty; ++i) m_pTrojkaty[i].dwReserved = 0;
        if (m_KeptSearch.bFound) {
            report->iNumContacts = m_KeptSearch.iNumContacts;
            std::memcpy(report->Contacts, m_KeptSearch.Contacts, m_KeptSearch.iNumContacts * sizeof(strRigidBodyContact));
        }
        if (found) *found = m_KeptSearch.bFound;
        return;
    }
    bool any = false;
    TestCollisions_NOWA_KONCEPCJA(s, s, &any, report, false);
    if (found) *found = any;
    m_bKeptSearchValid = 0;
    if (!keepable || (any && report->iNumContacts > KEPT_CONTACTS)) return;
    KeptContactSearch& kept = m_KeptSearch;
    std::memcpy(kept.x, s->x, sizeof kept.x);
    std::memcpy(kept.R, s->R, sizeof kept.R);
    kept.dwVersion = m_dwTrojkatyVersion;
    kept.bFound = any;
    kept.iNumContacts = any ? report->iNumContacts : 0;
    std::memcpy(kept.Contacts, report->Contacts, kept.iNumContacts * sizeof(strRigidBodyContact));
    std::memset(kept.ContactMarks, 0, sizeof kept.ContactMarks);
    for (DWORD i = 0; i < m_iNumParticles; ++i)
        if (m_pParticles[i].bContact) kept.ContactMarks[i / 64] |= std::uint64_t(1) << (i % 64);
    m_bKeptSearchValid = 1;
}
