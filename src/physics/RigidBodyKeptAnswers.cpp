// Answers of the penetration test kept for the step: within a frame a resting body is
// asked the same question again (its second pass starts where the first left it).
#include <cstring>

#include "physics/RigidBodyPhysics.h"

// TestCollisions reads the position at a, the position and rotation at b and the cache,
// after refreshing the cache when it does not cover both states. With no refresh due and
// the same inputs, its answer and what it leaves behind (the particles placed at b) are
// those of the call that was kept.
bool ERigidBodyPhysics::TestCollisionsKept(const strRigidBodyState* a, const strRigidBodyState* b) {
    if (!a || !b || !m_pParticles || !m_bIndicesValid) return TestCollisions(a, b, false);
    if (CacheCovers(a, b)) {
        for (DWORD i = 0; i < m_iNumKeptAnswers; ++i) {
            const KeptAnswer& kept = m_KeptAnswers[i];
            if (kept.dwVersion == m_dwTrojkatyVersion && std::memcmp(kept.ax, a->x, sizeof kept.ax) == 0 &&
                std::memcmp(kept.bx, b->x, sizeof kept.bx) == 0 && std::memcmp(kept.bR, b->R, sizeof kept.bR) == 0) {
                PlaceParticles(b);
                return kept.bCollides;
            }
        }
    }
    const bool collides = TestCollisions(a, b, false);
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
