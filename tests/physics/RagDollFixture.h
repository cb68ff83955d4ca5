// Particle ragdolls built directly, without a model: the 122 named particles (and any
// extra ones) at the origin, rods and pair limits between them, and the worked standing
// pose the placement tests use.
#pragma once

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "physics/CharacterRagDoll.h"

namespace qvtest {

// The 122 named particles in binding order.
inline const std::vector<const char*>& RagDollNames() {
    static const std::vector<const char*> names = {
#define QV_RAGDOLL_NAME(name) #name,
        QV_RAGDOLL_PARTICLES(QV_RAGDOLL_NAME)
#undef QV_RAGDOLL_NAME
    };
    return names;
}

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

// Standing, legs straight down, arms out along the side axis; the body faces +z and its
// left side is -x.
inline ECharacterRagDoll::Pose WorkedPose() {
    ECharacterRagDoll::Pose pose;
    pose.LThigh = {-10, 90, 0}, pose.RThigh = {10, 90, 0};
    pose.LCalf = {-10, 50, 0}, pose.RCalf = {10, 50, 0};
    pose.LFoot = {-10, 10, 0}, pose.RFoot = {10, 10, 0};
    pose.LUpperArm = {-20, 140, 0}, pose.RUpperArm = {20, 140, 0};
    pose.LForearm = {-50, 140, 0}, pose.RForearm = {50, 140, 0};
    pose.LHand = {-75, 140, 0}, pose.RHand = {75, 140, 0};
    pose.Spine = {0, 100, 0}, pose.Neck = {0, 150, 0}, pose.HeadNub = {0, 175, 0};
    return pose;
}

} // namespace qvtest
