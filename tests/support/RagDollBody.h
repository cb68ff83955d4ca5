// The particle ragdoll's named body, for the ragdoll tests and fuzz targets alike (no
// test framework here): the 122 particle names in binding order, and a standing pose.
#pragma once

#include <vector>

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

// Standing, legs straight down, arms out along the side axis; the body faces +z and its
// left side is -x.
inline ECharacterRagDoll::Pose StandingPose() {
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
