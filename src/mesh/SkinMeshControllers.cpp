// Bones the skinned mesh bends itself: the spine and head turn smoothly toward their
// look targets and the hands tilt while the character lives; after death the skeleton
// is fitted to the particle ragdoll's points, with the arms swung out over the first
// 0.3 s and the head and feet tilted.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/Console.h"
#include "app/Geometry.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"

namespace {

constexpr double kArmSwingSeconds = 0.3;
constexpr double kRightArmLag = 0.95;
constexpr float kDegree = D3DX_PI / 180.0f;

double ControllerStep() {
    return double(Engine.fFrameTime) * double(g_Settings.SkinMeshSpeed);
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, &a, &b);
    return out;
}

// Moves the angle toward its target by speed x dt, landing on the target when it passes.
void Approach(double target, double speed, double dt, double* current) {
    if (target <= *current) {
        *current -= speed * dt;
        if (*current < target) *current = target;
    } else {
        *current += speed * dt;
        if (*current > target) *current = target;
    }
}

void TurnLook(strLookController& look, strSkinMeshNode* node) {
    if (!node) return;
    const double dt = ControllerStep();
    Approach(look.dTargetY, look.dSpeedY, dt, &look.dCurrentY);
    Approach(look.dTargetX, look.dSpeedX, dt, &look.dCurrentX);
    D3DXMATRIX x, y;
    D3DXMatrixRotationX(&x, float(look.dCurrentX));
    D3DXMatrixRotationY(&y, float(look.dCurrentY));
    node->mLocal = Multiply(Multiply(node->mLocal, x), y);
}

// Angles of exactly 0 leave the animated matrix as it is.
void TurnHand(strSkinMeshNode* hand, double angleY, double angleZ) {
    if (angleY == 0.0 && angleZ == 0.0) return;
    D3DXMATRIX y, z;
    D3DXMatrixRotationY(&y, float(angleY));
    D3DXMatrixRotationZ(&z, float(angleZ));
    hand->mLocal = Multiply(Multiply(y, z), hand->mLocal);
}

D3DXVECTOR3 RestOffset(const strSkinMeshNode& node) {
    const D3DXMATRIX& rest = NodeRestTransform(node);
    return D3DXVECTOR3(rest._41, rest._42, rest._43);
}

// The rest transform with its offset stretched to the distance between the node's target
// and its parent's world position; an offset no longer than `zero` is left alone.
D3DXMATRIX StretchedRest(const strSkinMeshNode& node, const D3DXMATRIX& parentWorld, float zero) {
    D3DXMATRIX m = NodeRestTransform(node);
    const D3DXVECTOR3 offset(m._41, m._42, m._43);
    const float length = D3DXVec3Length(&offset);
    if (length <= zero) return m;
    const D3DXVECTOR3 toParent = node.vIkPos - D3DXVECTOR3(parentWorld._41, parentWorld._42, parentWorld._43);
    const D3DXVECTOR3 stretched = offset * (D3DXVec3Length(&toParent) / length);
    m._41 = stretched.x, m._42 = stretched.y, m._43 = stretched.z;
    return m;
}

// The turn about the bone b that carries e onto f. A reference on the bone's own line
// gives no twist; opposite references turn half round the bone.
D3DXMATRIX TwistBetween(const D3DXVECTOR3& e, const D3DXVECTOR3& f, const D3DXVECTOR3& b) {
    D3DXMATRIX twist;
    D3DXMatrixIdentity(&twist);
    const D3DXVECTOR3 ue = Unit(e), uf = Unit(f);
    if (D3DXVec3Length(&ue) == 0.0f || D3DXVec3Length(&uf) == 0.0f) return twist;
    D3DXVECTOR3 axis = Cross(e, f);
    if (D3DXVec3Length(&axis) == 0.0f) axis = b;
    D3DXMatrixRotationAxis(&twist, &axis, std::acos(std::clamp(D3DXVec3Dot(&ue, &uf), -1.0f, 1.0f)));
    return twist;
}

bool IsIkLeaf(const strSkinMeshNode* nodes, const strSkinMeshNode& node) {
    return node.iFirstChild < 0 || (node.iNumChildren == 1 && nodes[node.iFirstChild].szName[0] == '\0');
}

} // namespace

// --- Look and hand controllers ---

void ESkinMesh::ApplySpineLook() {
    TurnLook(m_SpineLook, m_pBones[BONE_SPINE1]);
}

void ESkinMesh::ApplyHeadLook() {
    TurnLook(m_HeadLook, m_pBones[BONE_HEAD]);
}

void ESkinMesh::ApplyHandRotations() {
    if (!m_pBones[BONE_L_HAND] || !m_pBones[BONE_R_HAND]) return;
    TurnHand(m_pBones[BONE_L_HAND], m_dHandRotY[0], m_dHandRotZ[0]);
    TurnHand(m_pBones[BONE_R_HAND], m_dHandRotY[1], m_dHandRotZ[1]);
}

// --- Fitting the skeleton to the ragdoll ---

int ESkinMesh::ReferenceChild(int node) const {
    const int first = m_pNodes[node].iFirstChild;
    if (first < 0) return -1;
    const int next = m_pNodes[first].iNextSibling;
    return next >= 0 ? next : first;
}

// Each reference child learns which body axis its twist follows (the one least aligned
// with its bone) and a point in its parent's rest space, off the bone, that points
// along that axis in the creation pose.
void ESkinMesh::PrepareIkReferences() {
    const strSkinMeshNode* leftThigh = m_pBones[BONE_L_THIGH];
    const strSkinMeshNode* rightThigh = m_pBones[BONE_R_THIGH];
    const strSkinMeshNode* root = m_pBones[BONE_BIP01];
    const strSkinMeshNode* neck = m_pBones[BONE_NECK];
    if (!leftThigh || !rightThigh || !root || !neck) return;
    const D3DXVECTOR3 side = NodeWorldPosition(*rightThigh) - NodeWorldPosition(*leftThigh);
    const D3DXVECTOR3 up = NodeWorldPosition(*neck) - NodeWorldPosition(*root);
    const D3DXVECTOR3 front = Cross(side, up);
    const D3DXVECTOR3 axes[3] = {Unit(front), Unit(up), Unit(Cross(up, front))};
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        const int c = ReferenceChild(int(i));
        if (c < 0) continue;
        const strSkinMeshNode& node = m_pNodes[i];
        strSkinMeshNode& child = m_pNodes[c];
        const D3DXVECTOR3 a = RestOffset(child);
        if (a == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) {
            child.dwIkKind = node.dwIkKind;
            child.vAxisB = node.vAxisB;
            continue;
        }
        const D3DXVECTOR3 bone = Unit(NodeWorldPosition(child) - NodeWorldPosition(node));
        const float c0 = std::fabs(D3DXVec3Dot(&bone, &axes[0]));
        const float c1 = std::fabs(D3DXVec3Dot(&bone, &axes[1]));
        const float c2 = std::fabs(D3DXVec3Dot(&bone, &axes[2]));
        DWORD kind = 0;
        if (c1 <= c0 && c1 <= c2) kind = 1;
        if (c2 <= c1 && c2 <= c0) kind = 2;
        child.dwIkKind = kind;
        D3DXVECTOR3 perpendicular;
        PerpendicularVector(&perpendicular, &a);
        float bestError = FLT_MAX;
        for (int degrees = 0; degrees < 360; ++degrees) {
            D3DXMATRIX turn;
            D3DXMatrixRotationAxis(&turn, &a, float(degrees) * kDegree);
            D3DXVECTOR3 q;
            D3DXVec3TransformNormal(&q, &perpendicular, &turn);
            q += a;
            D3DXVECTOR3 world;
            TransformCoord(&world, &q, &node.mCombined);
            const D3DXVECTOR3 miss = Unit(world - NodeWorldPosition(child)) - axes[kind];
            const float error = D3DXVec3Length(&miss);
            if (error >= bestError) continue;
            bestError = error;
            child.vAxisB = q;
        }
    }
}

// The local matrix that swings the node's bone onto its reference child's target and
// twists it so that the child's reference point follows the ragdoll's.
D3DXMATRIX ESkinMesh::FitToReferenceChild(int index, const D3DXMATRIX& parentWorld) const {
    const strSkinMeshNode& node = m_pNodes[index];
    const D3DXMATRIX rest = StretchedRest(node, parentWorld, 0.00001f);
    D3DXMATRIX world = Multiply(rest, parentWorld), inverse;
    D3DXMatrixInverse(&inverse, nullptr, &world);
    const strSkinMeshNode& child = m_pNodes[ReferenceChild(index)];
    const D3DXVECTOR3 a = RestOffset(child);
    D3DXVECTOR3 b;
    TransformCoord(&b, &child.vIkPos, &inverse);

    D3DXVECTOR3 axis = Cross(a, b);
    const D3DXVECTOR3 ua = Unit(a), ub = Unit(b);
    const float angle = std::acos(std::clamp(D3DXVec3Dot(&ua, &ub), -1.0f, 1.0f));
    D3DXMATRIX swing;
    D3DXMatrixIdentity(&swing);
    if (angle > 0.01f) {
        const float lengthA = D3DXVec3Length(&a), lengthB = D3DXVec3Length(&b);
        bool turns = true;
        if (D3DXVec3Length(&axis) <= 0.01f) {
            if (lengthA < 0.01f || lengthB < 0.01f)
                turns = false;
            else
                PerpendicularVector(&axis, lengthA >= lengthB ? &a : &b);
        }
        if (turns) D3DXMatrixRotationAxis(&swing, &axis, angle);
    }
    D3DXMATRIX twist;
    D3DXMatrixIdentity(&twist);
    if (D3DXVec3Length(&axis) > 0.0f) {
        const D3DXVECTOR3 followed = child.vIkPos + child.vAxisA;
        D3DXVECTOR3 p1, p2;
        TransformCoord(&p1, &followed, &inverse);
        TransformCoord(&p2, &child.vAxisB, &swing);
        twist = TwistBetween(Cross(p2 - b, b), Cross(p1 - b, b), b);
    }
    return Multiply(Multiply(swing, twist), rest);
}

void ESkinMesh::InverseKinematics() {
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        D3DXMatrixIdentity(&m_pNodes[i].mLocal);
        D3DXMatrixIdentity(&m_pNodes[i].mCombined);
    }
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (!node.pFrame) {
            Console.Print("ERROR in InverseKinematics(): pMirrorFrame is NULL!");
            continue;
        }
        if (node.iParent < 0) {
            D3DXMatrixTranslation(&node.mLocal, node.vIkPos.x, node.vIkPos.y, node.vIkPos.z);
            node.mCombined = node.mLocal;
            continue;
        }
        const D3DXMATRIX& parentWorld = m_pNodes[node.iParent].mCombined;
        if (node.bRagDollDriven)
            node.mLocal = NodeRestTransform(node);
        else if (IsIkLeaf(m_pNodes, node))
            node.mLocal = StretchedRest(node, parentWorld, 0.0f);
        else
            node.mLocal = FitToReferenceChild(int(i), parentWorld);
        node.mCombined = Multiply(node.mLocal, parentWorld);
    }
}

void ESkinMesh::RotateNodeAroundPoint(int index, const D3DXVECTOR3& pivot, const D3DXMATRIX& rotation) {
    for (int i = index; i >= 0; i = m_pNodes[i].iNextSibling) {
        strSkinMeshNode& node = m_pNodes[i];
        const D3DXVECTOR3 arm = node.vIkPos - pivot;
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &arm, &rotation);
        node.vIkPos = pivot + turned;
        if (node.iFirstChild >= 0) RotateNodeAroundPoint(node.iFirstChild, pivot, rotation);
    }
}

// Swings the arms out about the body's front axis; an arm that would pass through the
// world pushes the ragdoll's other arm away, and two blocked arms fold their swing back.
void ESkinMesh::AdjustArms() {
    strSkinMeshNode* leftThigh = m_pBones[BONE_L_THIGH];
    strSkinMeshNode* rightThigh = m_pBones[BONE_R_THIGH];
    strSkinMeshNode* leftArm = m_pBones[BONE_L_UPPERARM];
    strSkinMeshNode* rightArm = m_pBones[BONE_R_UPPERARM];
    strSkinMeshNode* leftHand = m_pBones[BONE_L_HAND];
    strSkinMeshNode* rightHand = m_pBones[BONE_R_HAND];
    if (!m_pRagDoll || !leftThigh || !rightThigh || !leftArm || !rightArm || !leftHand || !rightHand) return;
    m_dArmSwingL = std::clamp(m_dRagDollTime / kArmSwingSeconds, 0.0, 1.0) * m_dArmFactorL;
    m_dArmSwingR = std::clamp(m_dRagDollTime * kRightArmLag / kArmSwingSeconds, 0.0, 1.0) * m_dArmFactorR;

    const D3DXVECTOR3 hips = (NodeWorldPosition(*leftThigh) + NodeWorldPosition(*rightThigh)) * 0.5f;
    const D3DXVECTOR3 shoulders = (NodeWorldPosition(*leftArm) + NodeWorldPosition(*rightArm)) * 0.5f;
    const D3DXVECTOR3 spine = shoulders - hips;
    const D3DXVECTOR3 across = NodeWorldPosition(*rightArm) - NodeWorldPosition(*leftArm);
    const D3DXVECTOR3 front = Unit(Cross(across, spine));
    const D3DXVECTOR3 sideways = Unit(Cross(spine, front));

    D3DXMATRIX swing;
    D3DXMatrixRotationAxis(&swing, &front, float(m_dArmSwingL));
    RotateNodeAroundPoint(leftArm->iIndex, leftArm->vIkPos, swing);
    D3DXMatrixRotationAxis(&swing, &front, float(m_dArmSwingR));
    RotateNodeAroundPoint(rightArm->iIndex, rightArm->vIkPos, swing);

    const bool leftBlocked = m_pRagDoll->RayTest(&leftArm->vIkPos, &leftHand->vIkPos);
    const bool rightBlocked = m_pRagDoll->RayTest(&rightArm->vIkPos, &rightHand->vIkPos);
    if (leftBlocked && rightBlocked) {
        // Both swings fold back toward rest, whichever way they turn.
        const double fold = 2.0 * double(g_Settings.SkinMeshSpeed) * double(Engine.fFrameTime);
        for (double* factor : {&m_dArmFactorL, &m_dArmFactorR})
            *factor = std::copysign(std::max(0.0, std::fabs(*factor) - fold), *factor);
    } else if (leftBlocked) {
        m_pRagDoll->ApplyArmImpulseR(&sideways);
    } else if (rightBlocked) {
        const D3DXVECTOR3 away = -sideways;
        m_pRagDoll->ApplyArmImpulseL(&away);
    }
}

namespace {

// Turns the node's local transform about the parent's x axis, keeping the joint where
// it is: bones whose offset from their parent is not along x (as in the demo biped) are
// tilted, not torn off.
void TiltAboutJoint(strSkinMeshNode* node, double angle) {
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&tilt, float(angle));
    const D3DXVECTOR3 joint(node->mLocal._41, node->mLocal._42, node->mLocal._43);
    node->mLocal = Multiply(node->mLocal, tilt);
    node->mLocal._41 = joint.x, node->mLocal._42 = joint.y, node->mLocal._43 = joint.z;
}

} // namespace

void ESkinMesh::ApplyHeadRotX() {
    strSkinMeshNode* head = m_pBones[BONE_HEAD];
    if (!head) return;
    TiltAboutJoint(head, m_dHeadTilt);
}

void ESkinMesh::ApplyFeetRotX() {
    strSkinMeshNode* left = m_pBones[BONE_L_FOOT];
    strSkinMeshNode* right = m_pBones[BONE_R_FOOT];
    if (!left || !right) return;
    TiltAboutJoint(left, m_dFootTiltL);
    TiltAboutJoint(right, m_dFootTiltR);
}
