// Placing the ragdoll's named particles as boxes around the bones of the animated pose
// when the ragdoll starts: trunk and limb boxes from bone positions, the head box and
// the joint boxes (elbows, hips, knees) from the boxes already placed.
#include <cmath>

#include "app/Geometry.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CharacterRagDollMath.h"

namespace {

using namespace ragdollmath;
using Vec = D3DXVECTOR3;
using Named = D3DXVECTOR3* ECharacterRagDoll::*;

// v turned by the rotation that takes direction `from` onto direction `to`.
Vec Turned(const Vec& v, const D3DXMATRIX& rotation) {
    Vec out;
    TransformCoord(&out, &v, &rotation);
    return out;
}

// Asks for the matrix alone. Callers find it from one pair of directions and then apply it to the
// other axes of a frame, so the whole frame follows the bone.
D3DXMATRIX RotationBetween(const Vec& from, const Vec& to) {
    D3DXMATRIX rotation;
    RotationBetweenVectors(&from, &to, &rotation, nullptr, nullptr);
    return rotation;
}

// e turned toward `toward` by `angle` about the axis RotationBetweenVectors picks.
Vec TurnToward(const Vec& e, const Vec& toward, float angle) {
    // Only the axis comes from the two vectors; the amount of turn is the caller's, which lets
    // PlaceJoint go just part of the way toward the target.
    Vec axis;
    RotationBetweenVectors(&e, &toward, nullptr, &axis, nullptr);
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &axis, angle);
    return Turned(e, rotation);
}

// The angle is in radians as far as this code is concerned: PlaceJoint scales it and hands it to
// D3DXMatrixRotationAxis.
float AngleBetween(const Vec& a, const Vec& b) {
    float angle = 0.0f;
    RotationBetweenVectors(&a, &b, nullptr, nullptr, &angle);
    return angle;
}

// A side, up and front frame from a side vector and an up vector.
struct Frame {
    // F is perpendicular to both inputs, but X and U are only as square to each other as the side
    // and up vectors were. The order of the cross product fixes the sign of F: side (1,0,0) and up
    // (0,1,0) give F (0,0,1). If side and up are parallel, F is zero and boxes built on it lose
    // their depth.
    Vec X, U, F;
    Frame(const Vec& side, const Vec& up) : X(Normalized(side)), U(Normalized(up)), F(Normalized(Cross(side, up))) {}
};

// Where particles 3 to 6 of a joint box sit: C + depth w Dhat + across w Ahat.
struct JointOffset {
    // Both are multiples of the joint width w, so depths 0 and 1 with across -0.5 and 0.5 span a
    // square of w by w.
    float depth, across;
};

// A joint box between a parent box and a child box.
struct JointRule {
    // Two edges, each with a base b, a tip t and a target r. The edge from b to t is turned about
    // b toward r, and its new tip becomes particle 1 (first edge) or particle 2 (second edge).
    Named b1, t1, r1, b2, t2, r2;
    // The share of the angle between the first edge and its target by which both edges are turned.
    float k;
    // The midpoints of pairA and pairB lie on opposite sides of the joint: halfway between them is
    // C, and Ahat points from C to the pairA side. The distance between the pairW particles is the
    // width w.
    Named pairA[2], pairB[2], pairW[2];
    // The four corners of each box at its end next to the joint. Their averages give the direction
    // Dhat.
    Named parentFace[4], childFace[4];
    Named out[6];
    JointOffset offsets[4]; // particles 3 to 6
};

// The tables hold the same four corners in different orders, to suit the numbering of each joint's
// particles. The right hip is the left hip with the across signs flipped, because its pairA lies
// on the +X side and that of the left hip on the -X side; the flip keeps particles 3 and 5 on the
// +X side in both.
constexpr JointOffset kElbowOffsets[4] = {{1, -0.5f}, {1, 0.5f}, {0, 0.5f}, {0, -0.5f}};
constexpr JointOffset kLeftHipOffsets[4] = {{1, -0.5f}, {1, 0.5f}, {0, -0.5f}, {0, 0.5f}};
constexpr JointOffset kRightHipOffsets[4] = {{1, 0.5f}, {1, -0.5f}, {0, 0.5f}, {0, -0.5f}};
constexpr JointOffset kKneeOffsets[4] = {{1, 0.5f}, {1, -0.5f}, {0, -0.5f}, {0, 0.5f}};

using R = ECharacterRagDoll;

// The initialisers are positional and nearly all of one type, so a swapped pair still compiles.
// Traced for a straight arm with a forearm of 25: the forearm box starts 0.16 * 25 = 4 past the
// joint, the edge ramie6 to ramie7 is 6 long, and its angle to przedramie6 is atan(4 / 6), about
// 33.7 degrees. A third of that, about 11.2 degrees, is the turn that places lokiec1 and lokiec2.
// The width w is 6.
const JointRule kElbowL = {&R::m_v_L_ramie6,
                           &R::m_v_L_ramie7,
                           &R::m_v_L_przedramie6,
                           &R::m_v_L_ramie2,
                           &R::m_v_L_ramie3,
                           &R::m_v_L_przedramie5,
                           0.333f,
                           {&R::m_v_L_przedramie8, &R::m_v_L_ramie2},
                           {&R::m_v_L_przedramie7, &R::m_v_L_ramie6},
                           {&R::m_v_L_ramie6, &R::m_v_L_ramie2},
                           {&R::m_v_L_ramie2, &R::m_v_L_ramie3, &R::m_v_L_ramie6, &R::m_v_L_ramie7},
                           {&R::m_v_L_przedramie5, &R::m_v_L_przedramie6, &R::m_v_L_przedramie7, &R::m_v_L_przedramie8},
                           {&R::m_v_L_lokiec1, &R::m_v_L_lokiec2, &R::m_v_L_lokiec3, &R::m_v_L_lokiec4, &R::m_v_L_lokiec5,
                            &R::m_v_L_lokiec6},
                           {kElbowOffsets[0], kElbowOffsets[1], kElbowOffsets[2], kElbowOffsets[3]}};

// The left elbow's rule with each L_ particle replaced by its P_ counterpart; a change to one
// belongs in the other as well.
const JointRule kElbowR = {&R::m_v_P_ramie6,
                           &R::m_v_P_ramie7,
                           &R::m_v_P_przedramie6,
                           &R::m_v_P_ramie2,
                           &R::m_v_P_ramie3,
                           &R::m_v_P_przedramie5,
                           0.333f,
                           {&R::m_v_P_przedramie8, &R::m_v_P_ramie2},
                           {&R::m_v_P_przedramie7, &R::m_v_P_ramie6},
                           {&R::m_v_P_ramie6, &R::m_v_P_ramie2},
                           {&R::m_v_P_ramie2, &R::m_v_P_ramie3, &R::m_v_P_ramie6, &R::m_v_P_ramie7},
                           {&R::m_v_P_przedramie5, &R::m_v_P_przedramie6, &R::m_v_P_przedramie7, &R::m_v_P_przedramie8},
                           {&R::m_v_P_lokiec1, &R::m_v_P_lokiec2, &R::m_v_P_lokiec3, &R::m_v_P_lokiec4, &R::m_v_P_lokiec5,
                            &R::m_v_P_lokiec6},
                           {kElbowOffsets[0], kElbowOffsets[1], kElbowOffsets[2], kElbowOffsets[3]}};

// The parent face is the left half of the pelvis box, from the centre particles 5 and 6 to the
// outer 2 and 3; the child face is the upper end of the thigh box, udo5, 6, 8 and 9. The first
// edge is the one on the +X side, which for this leg is the inner one.
const JointRule kHipL = {&R::m_v_miednica5,
                         &R::m_v_miednica6,
                         &R::m_v_L_udo5,
                         &R::m_v_L_miednica2,
                         &R::m_v_L_miednica3,
                         &R::m_v_L_udo6,
                         0.333f,
                         {&R::m_v_L_miednica2, &R::m_v_L_udo8},
                         {&R::m_v_L_udo9, &R::m_v_miednica5},
                         {&R::m_v_miednica5, &R::m_v_L_miednica2},
                         {&R::m_v_miednica5, &R::m_v_miednica6, &R::m_v_L_miednica2, &R::m_v_L_miednica3},
                         {&R::m_v_L_udo5, &R::m_v_L_udo6, &R::m_v_L_udo8, &R::m_v_L_udo9},
                         {&R::m_v_L_poldupek1, &R::m_v_L_poldupek2, &R::m_v_L_poldupek3, &R::m_v_L_poldupek4,
                          &R::m_v_L_poldupek5, &R::m_v_L_poldupek6},
                         {kLeftHipOffsets[0], kLeftHipOffsets[1], kLeftHipOffsets[2], kLeftHipOffsets[3]}};

// Not a plain renaming of the left hip. The first edge is again the +X one, but on this leg that
// is the outer side, so it starts at P_miednica1 and the centre particles 5 and 6 serve the second
// edge.
const JointRule kHipR = {&R::m_v_P_miednica1,
                         &R::m_v_P_miednica4,
                         &R::m_v_P_udo5,
                         &R::m_v_miednica5,
                         &R::m_v_miednica6,
                         &R::m_v_P_udo6,
                         0.333f,
                         {&R::m_v_P_udo9, &R::m_v_P_miednica1},
                         {&R::m_v_P_udo8, &R::m_v_miednica5},
                         {&R::m_v_miednica5, &R::m_v_P_miednica1},
                         {&R::m_v_P_miednica1, &R::m_v_P_miednica4, &R::m_v_miednica5, &R::m_v_miednica6},
                         {&R::m_v_P_udo5, &R::m_v_P_udo6, &R::m_v_P_udo8, &R::m_v_P_udo9},
                         {&R::m_v_P_poldupek1, &R::m_v_P_poldupek2, &R::m_v_P_poldupek3, &R::m_v_P_poldupek4,
                          &R::m_v_P_poldupek5, &R::m_v_P_poldupek6},
                         {kRightHipOffsets[0], kRightHipOffsets[1], kRightHipOffsets[2], kRightHipOffsets[3]}};

// The edges run from the -F side of the thigh (udo3, udo4) to the +F side (udo1, udo2), the
// opposite way to those of the elbows and hips, so particles 1 and 2 of the knee end up on the +F
// side.
const JointRule kKneeL = {&R::m_v_L_udo3,
                          &R::m_v_L_udo1,
                          &R::m_v_L_lydka1,
                          &R::m_v_L_udo4,
                          &R::m_v_L_udo2,
                          &R::m_v_L_lydka2,
                          0.5f,
                          {&R::m_v_L_lydka8, &R::m_v_L_udo3},
                          {&R::m_v_L_lydka7, &R::m_v_L_udo4},
                          {&R::m_v_L_udo4, &R::m_v_L_udo3},
                          {&R::m_v_L_udo1, &R::m_v_L_udo2, &R::m_v_L_udo3, &R::m_v_L_udo4},
                          {&R::m_v_L_lydka1, &R::m_v_L_lydka2, &R::m_v_L_lydka7, &R::m_v_L_lydka8},
                          {&R::m_v_L_kolano1, &R::m_v_L_kolano2, &R::m_v_L_kolano3, &R::m_v_L_kolano4,
                           &R::m_v_L_kolano5, &R::m_v_L_kolano6},
                          {kKneeOffsets[0], kKneeOffsets[1], kKneeOffsets[2], kKneeOffsets[3]}};

// Uses the same corner roles as the left knee, on the P_ particles.
const JointRule kKneeR = {&R::m_v_P_udo3,
                          &R::m_v_P_udo1,
                          &R::m_v_P_lydka1,
                          &R::m_v_P_udo4,
                          &R::m_v_P_udo2,
                          &R::m_v_P_lydka2,
                          0.333f,
                          {&R::m_v_P_lydka8, &R::m_v_P_udo3},
                          {&R::m_v_P_lydka7, &R::m_v_P_udo4},
                          {&R::m_v_P_udo4, &R::m_v_P_udo3},
                          {&R::m_v_P_udo1, &R::m_v_P_udo2, &R::m_v_P_udo3, &R::m_v_P_udo4},
                          {&R::m_v_P_lydka1, &R::m_v_P_lydka2, &R::m_v_P_lydka7, &R::m_v_P_lydka8},
                          {&R::m_v_P_kolano1, &R::m_v_P_kolano2, &R::m_v_P_kolano3, &R::m_v_P_kolano4,
                           &R::m_v_P_kolano5, &R::m_v_P_kolano6},
                          {kKneeOffsets[0], kKneeOffsets[1], kKneeOffsets[2], kKneeOffsets[3]}};

// Builds the six particles of a joint box purely from corners of its two neighbours, so both boxes
// must already be placed for the current pose. Stale corners would give a joint that belongs to an
// earlier pose.
void PlaceJoint(ECharacterRagDoll* ragDoll, const JointRule& rule) {
    auto at = [ragDoll](Named name) -> Vec& { return *(ragDoll->*name); };
    const Vec edge1 = at(rule.t1) - at(rule.b1);
    // Measured on the first edge only and used for both, so the two edges turn by the same amount
    // even where their own targets lie at slightly different angles.
    const float angle = rule.k * AngleBetween(edge1, at(rule.r1) - at(rule.b1));
    const Vec p1 = at(rule.b1) + TurnToward(edge1, at(rule.r1) - at(rule.b1), angle);
    const Vec edge2 = at(rule.t2) - at(rule.b2);
    const Vec p2 = at(rule.b2) + TurnToward(edge2, at(rule.r2) - at(rule.b2), angle);

    // Each pair joins a corner of one box to a corner of the other, so a and b lie in the gap
    // between the boxes and c is the middle of that gap on one face of the limb.
    const Vec a = (at(rule.pairA[0]) + at(rule.pairA[1])) * 0.5f;
    const Vec b = (at(rule.pairB[0]) + at(rule.pairB[1])) * 0.5f;
    const Vec c = (a + b) * 0.5f;
    const float w = Length(at(rule.pairW[0]) - at(rule.pairW[1]));
    const Vec aHat = Normalized(a - c);
    // A quarter of each of four corners adds up to the centre of the face.
    Vec parent(0, 0, 0), child(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        parent += at(rule.parentFace[i]) * 0.25f;
        child += at(rule.childFace[i]) * 0.25f;
    }
    // Aims from c at a point 70 percent of the way from the parent face's centre to the child's.
    // As c sits on the surface of the limb, this leads through the joint to its other side,
    // leaning a little toward the child.
    const Vec dHat = Normalized(parent + 0.7f * (child - parent) - c);

    // Everything read from the neighbours has been copied by now. Particles 1 and 2 come from the
    // turned edges, 3 to 6 from the square: an offset of {1, -0.5} with w = 6 lands at c + 6 dHat
    // - 3 aHat.
    at(rule.out[0]) = p1;
    at(rule.out[1]) = p2;
    for (int i = 0; i < 4; ++i)
        at(rule.out[i + 2]) = c + rule.offsets[i].depth * w * dHat + rule.offsets[i].across * w * aHat;
}

// A box corner: centre + a A + b B.
Vec Corner(const Vec& centre, float a, const Vec& axisA, float b, const Vec& axisB) {
    return centre + a * axisA + b * axisB;
}

} // namespace

// Fails without a mesh, without a pose to fill or when one of the fifteen bones is absent. After a
// failure on a bone the pose may be partly written, so its contents count only when the result is
// true.
bool ECharacterRagDoll::ReadPoseFromOwner(Pose* pose) const {
    if (!m_pSkinMesh || !pose) return false;
    const strSkinMeshNode* const* bones = m_pSkinMesh->m_pBones;
    const struct {
        int slot;
        Vec Pose::*field;
    } reads[] = {{BONE_L_THIGH, &Pose::LThigh},       {BONE_R_THIGH, &Pose::RThigh},
                 {BONE_L_CALF, &Pose::LCalf},         {BONE_R_CALF, &Pose::RCalf},
                 {BONE_L_FOOT, &Pose::LFoot},         {BONE_R_FOOT, &Pose::RFoot},
                 {BONE_L_UPPERARM, &Pose::LUpperArm}, {BONE_R_UPPERARM, &Pose::RUpperArm},
                 {BONE_L_FOREARM, &Pose::LForearm},   {BONE_R_FOREARM, &Pose::RForearm},
                 {BONE_L_HAND, &Pose::LHand},         {BONE_R_HAND, &Pose::RHand},
                 {BONE_SPINE, &Pose::Spine},          {BONE_NECK, &Pose::Neck},
                 {BONE_HEADNUB, &Pose::HeadNub}};
    // The table pairs each bone slot with the pose field it fills, so another bone needs one more
    // entry here and a field in Pose.
    for (const auto& read : reads) {
        if (!bones[read.slot]) return false;
        pose->*read.field = NodeWorldPosition(*bones[read.slot]);
    }
    return true;
}

// Leaves the ragdoll untouched when it is not bound or the pose can't be read in full; the caller
// gets no sign of that.
void ECharacterRagDoll::Start(float param, bool worldCollision) {
    Pose pose;
    if (!m_bBound || !ReadPoseFromOwner(&pose)) return;
    StartFromPose(pose, param, worldCollision);
}

// Can be entered directly with a ready pose, so it checks the binding itself. The order matters:
// the particles are placed first, the lengths and limits are measured on that placement, and the
// two tables are filled last, just as LoadState refills them after changing lengths.
void ECharacterRagDoll::StartFromPose(const Pose& pose, float param, bool worldCollision) {
    if (!m_bBound) return;
    ResetFromPose(pose);
    MeasureRestLengths();
    MeasureSelfCollisionLimits();
    FillSDCTable();
    FillSSCDCTable();
    m_fStartParam = param;
    m_fStep = RAGDOLL_STEP;
    m_bWorldCollision = worldCollision ? 1 : 0;
    m_bBlending = 0;
    m_fTimeAccumulator = 0.0f;
    m_fScale = 1.0f;
    m_fSimTime = 0.0f;
    // Clears every slot, so no impulse from an earlier run carries over into this one.
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
        m_fImpulseTime[k] = 0.0f;
        m_vImpulse[k] = Vec(0, 0, 0);
    }
    m_bNoLegSpread = 0;
    // Read after the placement, so it is the head corner of the new pose and not of the last one.
    m_vRoot = *m_v_glowa8;
    m_bStartedLying = IsTorsoFlat() ? 1 : 0;
    m_dRunTime = 0.0;
    m_bActive = 1;
    // A pose handed in by the caller needs no mesh, so mesh and bone are both checked. Without
    // them the three stored positions keep their old values; with them all three start equal.
    const strSkinMeshNode* root = m_pSkinMesh ? m_pSkinMesh->m_pBones[BONE_BIP01] : nullptr;
    if (root) m_vBip01Pos[0] = m_vBip01Pos[1] = m_vBip01Pos[2] = root->vPos;
}

// Later placements read particles that earlier ones placed.
void ECharacterRagDoll::PlaceBodyParts(const Pose& pose) {
    // The pelvis, torso, legs and arms need only the pose. The head reads torso corners, the
    // elbows read the arms, the hips read pelvis and thighs, and the knees read thighs and calves,
    // so the joints come last.
    PlacePelvis(pose);
    PlaceTorso(pose);
    PlaceHead(pose);
    PlaceThighCalfL(pose);
    PlaceThighCalfR(pose);
    PlaceArmL(pose);
    PlaceArmR(pose);
    PlaceElbowL();
    PlaceElbowR();
    PlaceHipL();
    PlaceHipR();
    PlaceKneeL();
    PlaceKneeR();
}

// Puts the ragdoll at rest in the pose: with previous and step position equal to the current one,
// no particle carries a displacement over from before. The loop covers all particles, including
// any the placement did not move.
void ECharacterRagDoll::ResetFromPose(const Pose& pose) {
    PlaceBodyParts(pose);
    for (int i = 0; i < m_iNumParticles; ++i) {
        ZParticle& particle = m_Particles[i];
        particle.m_vOldPos = particle.vStepPos = particle.m_vPos;
        particle.dwContacts = 0;
    }
}

namespace {

// The side vector is the mean of the hip line and the shoulder line, so a twisted trunk gets a
// frame between the two: hips (20,0,0) and shoulders (30,0,10) give (25,0,5) before scaling to
// unit length.
Frame TrunkFrame(const ECharacterRagDoll::Pose& pose) {
    const Vec hips = (pose.LThigh + pose.RThigh) * 0.5f;
    const Vec shoulders = (pose.LUpperArm + pose.RUpperArm) * 0.5f;
    return Frame(((pose.RThigh - pose.LThigh) + (pose.RUpperArm - pose.LUpperArm)) * 0.5f, shoulders - hips);
}

// Takes its side from the shoulders alone and its up from spine to shoulders, so a twist of the
// hips doesn't reach the head and arms.
Frame ArmFrame(const ECharacterRagDoll::Pose& pose) {
    const Vec shoulders = (pose.LUpperArm + pose.RUpperArm) * 0.5f;
    return Frame(pose.RUpperArm - pose.LUpperArm, shoulders - pose.Spine);
}

} // namespace

// The pelvis is a box 14 deep along F, with particles 5 and 6 halfway across it, where the two hip
// joints meet.
void ECharacterRagDoll::PlacePelvis(const Pose& pose) {
    const Frame f = TrunkFrame(pose);
    const Vec h = (pose.LThigh + pose.RThigh) * 0.5f;
    // Half the thigh distance taken twice, so s is the whole distance: thighs 20 apart give 10 +
    // 10 = 20 to each side of the centre, a pelvis 40 wide.
    const float s = Length(pose.RThigh - h) + Length(pose.RThigh - pose.LThigh) * 0.5f;
    *m_v_miednica5 = h + 7.0f * f.F;
    *m_v_miednica6 = h - 7.0f * f.F;
    *m_v_P_miednica1 = h + s * f.X + 7.0f * f.F;
    *m_v_P_miednica4 = h + s * f.X - 7.0f * f.F;
    *m_v_L_miednica2 = h - s * f.X + 7.0f * f.F;
    *m_v_L_miednica3 = h - s * f.X - 7.0f * f.F;
}

// Sets a square of 14 by 14 at each end of the shoulder line. Numbers 1 to 4 go round the square
// in the same order on both sides, and PlaceHead relies on 2 and 3 being the upper corners.
void ECharacterRagDoll::PlaceTorso(const Pose& pose) {
    const Frame f = TrunkFrame(pose);
    const Vec m = (pose.LUpperArm + pose.RUpperArm) * 0.5f;
    // Half the shoulder distance: upper arms 30 apart put the two end squares 15 to either side of
    // the middle.
    const float h = Length(pose.RUpperArm - m);
    const Vec left = m - h * f.X, right = m + h * f.X;
    *m_v_L_tulow1 = Corner(left, 7.0f, f.F, -7.0f, f.U);
    *m_v_L_tulow2 = Corner(left, 7.0f, f.F, 7.0f, f.U);
    *m_v_L_tulow3 = Corner(left, -7.0f, f.F, 7.0f, f.U);
    *m_v_L_tulow4 = Corner(left, -7.0f, f.F, -7.0f, f.U);
    *m_v_P_tulow1 = Corner(right, 7.0f, f.F, -7.0f, f.U);
    *m_v_P_tulow2 = Corner(right, 7.0f, f.F, 7.0f, f.U);
    *m_v_P_tulow3 = Corner(right, -7.0f, f.F, 7.0f, f.U);
    *m_v_P_tulow4 = Corner(right, -7.0f, f.F, -7.0f, f.U);
}

void ECharacterRagDoll::PlaceHead(const Pose& pose) {
    const Frame f = ArmFrame(pose);
    // Tilts the shoulder frame so that its up axis follows the line from neck to head end; side
    // and front go along with it.
    const D3DXMATRIX r = RotationBetween(f.U, pose.HeadNub - pose.Neck);
    const Vec x = Turned(f.X, r), front = Turned(f.F, r);
    // Takes the lower face of the head box from the torso's upper corners, so the two have the
    // same size. The corners lie 7 either side along F, so d is 7; shoulders 30 apart make w 15.
    // The upper face has fixed sizes: 10.8 to the front, 6 to the back and 9 to each side.
    const float d = Length(*m_v_P_tulow2 - *m_v_P_tulow3) * 0.5f;
    const float w = Length(*m_v_P_tulow2 - *m_v_L_tulow2) * 0.5f;
    *m_v_glowa1 = Corner(pose.Neck, d, front, w, x);
    *m_v_glowa2 = Corner(pose.Neck, d, front, -w, x);
    *m_v_glowa3 = Corner(pose.Neck, -d, front, -w, x);
    *m_v_glowa4 = Corner(pose.Neck, -d, front, w, x);
    *m_v_glowa5 = Corner(pose.HeadNub, 10.8f, front, 9.0f, x);
    *m_v_glowa6 = Corner(pose.HeadNub, 10.8f, front, -9.0f, x);
    *m_v_glowa7 = Corner(pose.HeadNub, -6.0f, front, -9.0f, x);
    *m_v_glowa8 = Corner(pose.HeadNub, -6.0f, front, 9.0f, x);
}

namespace {

// Tells PlaceLeg where to write, so one routine serves both legs. The callers fill it by position
// and all members have one type, so their lists must follow this order, which has no udo7.
struct LegParticles {
    D3DXVECTOR3 *udo1, *udo2, *udo3, *udo4, *udo5, *udo6, *udo8, *udo9;
    D3DXVECTOR3 *lydka1, *lydka2, *lydka3, *lydka4, *lydka5, *lydka6, *lydka7, *lydka8;
};

void PlaceLeg(const ECharacterRagDoll::Pose& pose, const Vec& thigh, const Vec& calf, const Vec& foot,
              const LegParticles& p) {
    // Unlike TrunkFrame, the side here is the hip line alone, and both legs start from the same
    // frame.
    const Vec hips = (pose.LThigh + pose.RThigh) * 0.5f;
    const Vec shoulders = (pose.LUpperArm + pose.RUpperArm) * 0.5f;
    const Frame f(pose.RThigh - pose.LThigh, shoulders - hips);
    // Half the thigh distance is also the half-width of the leg boxes: thighs 20 apart give h = 10
    // and a section of 20 by 20 at the knee.
    const float h = Length(pose.RThigh - pose.LThigh) * 0.5f;

    // Starts from -U because a straight leg points down, so a leg hanging along the trunk leaves
    // the frame unturned.
    const D3DXMATRIX r1 = RotationBetween(-f.U, calf - thigh);
    const Vec x1 = Turned(f.X, r1), f1 = Turned(f.F, r1);
    // In spite of its name this point is near the hip, a tenth of the way down the thigh. The gap
    // above it is where the hip box goes; the section here is only 14 along f1 but still 2h
    // across.
    const Vec knee = thigh + 0.1f * (calf - thigh);
    *p.udo1 = Corner(calf, h, f1, h, x1);
    *p.udo2 = Corner(calf, h, f1, -h, x1);
    *p.udo3 = Corner(calf, -h, f1, h, x1);
    *p.udo4 = Corner(calf, -h, f1, -h, x1);
    *p.udo9 = Corner(knee, 7.0f, f1, h, x1);
    *p.udo8 = Corner(knee, 7.0f, f1, -h, x1);
    *p.udo6 = Corner(knee, -7.0f, f1, -h, x1);
    *p.udo5 = Corner(knee, -7.0f, f1, h, x1);

    // Continues from the thigh's frame instead of the trunk's, so the calf box takes over the
    // thigh's turn and adds only the bend of the knee.
    const D3DXMATRIX r2 = RotationBetween(calf - thigh, foot - calf);
    const Vec x2 = Turned(x1, r2), f2 = Turned(f1, r2);
    // Starts the calf box below the knee to leave room for the knee box: a calf 40 long leaves a
    // gap of 0.15 * 40 = 6.
    const Vec q = calf + 0.15f * (foot - calf);
    *p.lydka3 = Corner(foot, h, f2, h, x2);
    *p.lydka4 = Corner(foot, h, f2, -h, x2);
    *p.lydka5 = Corner(foot, -h, f2, h, x2);
    *p.lydka6 = Corner(foot, -h, f2, -h, x2);
    *p.lydka1 = Corner(q, h, f2, h, x2);
    *p.lydka2 = Corner(q, h, f2, -h, x2);
    *p.lydka8 = Corner(q, -h, f2, h, x2);
    *p.lydka7 = Corner(q, -h, f2, -h, x2);
}

// Filled by position like LegParticles; here no number is skipped.
struct ArmParticles {
    D3DXVECTOR3 *ramie1, *ramie2, *ramie3, *ramie4, *ramie5, *ramie6, *ramie7, *ramie8;
    D3DXVECTOR3 *przedramie1, *przedramie2, *przedramie3, *przedramie4;
    D3DXVECTOR3 *przedramie5, *przedramie6, *przedramie7, *przedramie8;
};

// side is -1 for the left arm (its upper arm turns from -X), +1 for the right.
void PlaceArm(const ECharacterRagDoll::Pose& pose, float side, const Vec& upperArm, const Vec& forearm,
              const Vec& hand, const ArmParticles& p) {
    // The arm box tapers: a section of 14 by 14 at the shoulder, 6 by 6 at the elbow and the same
    // 6 by 6 down to the hand.
    const Frame f = ArmFrame(pose);
    // Measured from the arm stretched out sideways. With +X for both arms, the left one would
    // start from the direction pointing into the body.
    const D3DXMATRIX r1 = RotationBetween(side * f.X, forearm - upperArm);
    const Vec u1 = Turned(f.U, r1), f1 = Turned(f.F, r1);
    *p.ramie1 = Corner(upperArm, 7.0f, f1, -7.0f, u1);
    *p.ramie4 = Corner(upperArm, -7.0f, f1, -7.0f, u1);
    *p.ramie8 = Corner(upperArm, -7.0f, f1, 7.0f, u1);
    *p.ramie5 = Corner(upperArm, 7.0f, f1, 7.0f, u1);
    *p.ramie2 = Corner(forearm, 3.0f, f1, -3.0f, u1);
    *p.ramie3 = Corner(forearm, -3.0f, f1, -3.0f, u1);
    *p.ramie7 = Corner(forearm, -3.0f, f1, 3.0f, u1);
    *p.ramie6 = Corner(forearm, 3.0f, f1, 3.0f, u1);

    // The forearm inherits the upper arm's frame and adds the bend of the elbow, as the calf does
    // with the thigh.
    const D3DXMATRIX r2 = RotationBetween(forearm - upperArm, hand - forearm);
    const Vec u2 = Turned(u1, r2), f2 = Turned(f1, r2);
    // Lies near the elbow, not the hand: 0.16 of the way along, which leaves the gap that the
    // elbow box fills.
    const Vec wrist = forearm + 0.16f * (hand - forearm);
    *p.przedramie1 = Corner(hand, 3.0f, f2, -3.0f, u2);
    *p.przedramie2 = Corner(hand, -3.0f, f2, -3.0f, u2);
    *p.przedramie3 = Corner(hand, -3.0f, f2, 3.0f, u2);
    *p.przedramie4 = Corner(hand, 3.0f, f2, 3.0f, u2);
    *p.przedramie8 = Corner(wrist, 3.0f, f2, -3.0f, u2);
    *p.przedramie5 = Corner(wrist, -3.0f, f2, -3.0f, u2);
    *p.przedramie6 = Corner(wrist, -3.0f, f2, 3.0f, u2);
    *p.przedramie7 = Corner(wrist, 3.0f, f2, 3.0f, u2);
}

} // namespace

// Hands over thigh, calf and foot of the left leg; the frame and the width still come from both
// thighs.
void ECharacterRagDoll::PlaceThighCalfL(const Pose& pose) {
    PlaceLeg(pose, pose.LThigh, pose.LCalf, pose.LFoot,
             {m_v_L_udo1, m_v_L_udo2, m_v_L_udo3, m_v_L_udo4, m_v_L_udo5, m_v_L_udo6, m_v_L_udo8, m_v_L_udo9,
              m_v_L_lydka1, m_v_L_lydka2, m_v_L_lydka3, m_v_L_lydka4, m_v_L_lydka5, m_v_L_lydka6, m_v_L_lydka7,
              m_v_L_lydka8});
}

void ECharacterRagDoll::PlaceThighCalfR(const Pose& pose) {
    PlaceLeg(pose, pose.RThigh, pose.RCalf, pose.RFoot,
             {m_v_P_udo1, m_v_P_udo2, m_v_P_udo3, m_v_P_udo4, m_v_P_udo5, m_v_P_udo6, m_v_P_udo8, m_v_P_udo9,
              m_v_P_lydka1, m_v_P_lydka2, m_v_P_lydka3, m_v_P_lydka4, m_v_P_lydka5, m_v_P_lydka6, m_v_P_lydka7,
              m_v_P_lydka8});
}

// The -1 makes the arm's rotation start from -X, away from the body on this side.
void ECharacterRagDoll::PlaceArmL(const Pose& pose) {
    PlaceArm(pose, -1.0f, pose.LUpperArm, pose.LForearm, pose.LHand,
             {m_v_L_ramie1, m_v_L_ramie2, m_v_L_ramie3, m_v_L_ramie4, m_v_L_ramie5, m_v_L_ramie6, m_v_L_ramie7,
              m_v_L_ramie8, m_v_L_przedramie1, m_v_L_przedramie2, m_v_L_przedramie3, m_v_L_przedramie4,
              m_v_L_przedramie5, m_v_L_przedramie6, m_v_L_przedramie7, m_v_L_przedramie8});
}

void ECharacterRagDoll::PlaceArmR(const Pose& pose) {
    PlaceArm(pose, 1.0f, pose.RUpperArm, pose.RForearm, pose.RHand,
             {m_v_P_ramie1, m_v_P_ramie2, m_v_P_ramie3, m_v_P_ramie4, m_v_P_ramie5, m_v_P_ramie6, m_v_P_ramie7,
              m_v_P_ramie8, m_v_P_przedramie1, m_v_P_przedramie2, m_v_P_przedramie3, m_v_P_przedramie4,
              m_v_P_przedramie5, m_v_P_przedramie6, m_v_P_przedramie7, m_v_P_przedramie8});
}

// Needs PlaceArmL to have run for the same pose.
void ECharacterRagDoll::PlaceElbowL() {
    PlaceJoint(this, kElbowL);
}

void ECharacterRagDoll::PlaceElbowR() {
    PlaceJoint(this, kElbowR);
}

// Needs the pelvis and the left leg in place.
void ECharacterRagDoll::PlaceHipL() {
    PlaceJoint(this, kHipL);
}

// Shares the pelvis centre particles with the left hip but only reads them, so the order of the
// two hips doesn't matter.
void ECharacterRagDoll::PlaceHipR() {
    PlaceJoint(this, kHipR);
}

// Needs only the left leg, whose thigh and calf boxes it joins.
void ECharacterRagDoll::PlaceKneeL() {
    PlaceJoint(this, kKneeL);
}

void ECharacterRagDoll::PlaceKneeR() {
    PlaceJoint(this, kKneeR);
}

// Records the two ends of a blend and moves nothing in between. The start positions must be saved
// first, because PlaceBodyParts overwrites the current ones. On return the current positions are
// those of the target pose, while previous and step positions keep their old values, unlike after
// ResetFromPose. A particle that the placement doesn't touch gets equal start and target.
void ECharacterRagDoll::BlendToPose(const Pose& pose, float seconds) {
    m_fBlendTime = seconds;
    m_fBlendElapsed = 0.0f;
    m_bBlending = 1;
    for (int i = 0; i < m_iNumParticles; ++i) m_Particles[i].vBlendStartPos = m_Particles[i].m_vPos;
    PlaceBodyParts(pose);
    for (int i = 0; i < m_iNumParticles; ++i) m_Particles[i].vBlendTargetPos = m_Particles[i].m_vPos;
}
