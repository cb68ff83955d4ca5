// Particle ragdolls built directly, without a model: the 122 named particles (and any
// extra ones) at the origin.
#pragma once

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "physics/CharacterRagDoll.h"
#include "support/RagDollBody.h"

namespace qvtest {

// The named particles, then the extra ones, all at the origin; the names bound.
inline void AddNamedParticles(ECharacterRagDoll& ragDoll, std::initializer_list<const char*> extra = {}) {
    for (const char* name : RagDollNames()) ASSERT_TRUE(ragDoll.AddParticle(name, "", 0, 1.0f, ""));
    for (const char* name : extra) ASSERT_TRUE(ragDoll.AddParticle(name, "", 0, 1.0f, ""));
    ASSERT_TRUE(ragDoll.BindNamedParticles());
}

// Every particle's position, in slot order.
inline std::vector<D3DXVECTOR3> Positions(const ECharacterRagDoll& ragDoll) {
    std::vector<D3DXVECTOR3> out;
    for (int i = 0; i < ragDoll.m_iNumParticles; ++i) out.push_back(ragDoll.m_Particles[i].m_vPos);
    return out;
}

} // namespace qvtest
