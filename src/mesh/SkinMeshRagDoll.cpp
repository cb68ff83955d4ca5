// The hand-over of a dead character's body to its particle ragdoll: the bone check, the
// start with its random pose values, hits and pushes passed on, and the frame step in
// ragdoll mode that fits the skeleton to the ragdoll's points.
#include "app/Console.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/random.h"

namespace {

// The bones the ragdoll needs, in the order they are checked.
constexpr int kRagDollBones[] = {
    BONE_BIP01,      BONE_PELVIS,     BONE_SPINE,     BONE_SPINE1,    BONE_L_THIGH,    BONE_R_THIGH,
    BONE_R_CALF,     BONE_R_FOOT,     BONE_R_TOE0,    BONE_R_TOE0NUB, BONE_L_CALF,     BONE_L_FOOT,
    BONE_L_TOE0,     BONE_L_TOE0NUB,  BONE_NECK,      BONE_HEAD,      BONE_HEADNUB,    BONE_L_CLAVICLE,
    BONE_R_CLAVICLE, BONE_R_UPPERARM, BONE_R_FOREARM, BONE_R_HAND,    BONE_L_UPPERARM, BONE_L_FOREARM,
    BONE_L_HAND,     BONE_R_FINGER0,  BONE_L_FINGER0};

constexpr float kRagDollStartFactor = 0.9f;

double Draw() {
    return double(qvplat::Rand());
}

bool EvenDraw() {
    return qvplat::Rand() % 2 == 0;
}

// scale x (0.5 .. 1.0).
double ArmFactor(double scale) {
    return scale * (0.5 + double(qvplat::Rand() / 2) / 32767.0);
}

// 0.5 .. 1.36 either way; a ninth of the draws give none.
double LimbTilt() {
    double tilt = 0.5 + 0.86 * Draw() / 32767.0;
    if (EvenDraw()) tilt = -tilt;
    if (qvplat::Rand() % 9 == 0) tilt = 0.0;
    return tilt;
}

double FootTilt() {
    const double tilt = 0.78 * Draw() / 32767.0;
    return EvenDraw() ? -tilt : tilt;
}

} // namespace

bool ESkinMesh::MapRagDollToNodes() {
    for (const int slot : kRagDollBones) {
        if (m_pBones[slot]) continue;
        Console.Printf("ERROR in RagDoll.cpp: something wrong with node: %s", SkinMeshBipedBoneName(slot));
        return false;
    }
    return true;
}

void ESkinMesh::StartRagDoll(float, float, bool, bool) {
    if (!m_bCreated || !m_pRagDoll || !MapRagDollToNodes()) return;
    for (DWORD& mode : m_iChannelMode) mode = SKINMESH_MODE_RAGDOLL;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        node.vPos = node.vIkPos = NodeWorldPosition(node);
        node.mRagDollLocal = node.mLocal;
        node.mRagDollCombined = node.mCombined;
    }
    m_pRagDoll->Start(kRagDollStartFactor, true);
    m_dRagDollTime = 0.0;
    m_dArmSwingL = m_dArmSwingR = 0.0;
    m_dReservedSwing[0] = m_dReservedSwing[1] = 0.0;
    DrawRagDollPose();
}

// The draws come in a fixed order: four arm factors, the two signs, then head, hands and
// feet.
void ESkinMesh::DrawRagDollPose() {
    m_dArmFactorL = ArmFactor(1.50792);
    m_dArmFactorR = ArmFactor(1.50792);
    m_dArmFactor3 = ArmFactor(0.56547);
    m_dArmFactor4 = ArmFactor(0.56547);
    if (EvenDraw()) m_dArmFactorR = -m_dArmFactorR;
    if (EvenDraw()) m_dArmFactor4 = -m_dArmFactor4;
    m_dHeadTilt = LimbTilt();
    m_dHandTiltL = LimbTilt();
    m_dHandTiltR = LimbTilt();
    m_dFootTiltL = FootTilt();
    m_dFootTiltR = FootTilt();
}

void ESkinMesh::RagDollHit(const SkinMeshHit* hit, const D3DXVECTOR3* direction) {
    if (!hit || !direction || !m_pRagDoll) return;
    m_pRagDoll->Hit(hit->szZone, direction);
}

void ESkinMesh::RagDollPush(const D3DXVECTOR3* push) {
    if (push && m_pRagDoll) m_pRagDoll->Push(push);
}

void ESkinMesh::WakeRagDoll() {
    if (m_bCreated && m_pRagDoll && MapRagDollToNodes()) m_pRagDoll->Wake();
}

void ESkinMesh::UpdateRagDoll() {
    m_pRagDoll->Update();
    if (m_pRagDoll->m_bNeedsRestart && !m_bRagDollStarted) RestartRagDoll();
    for (DWORD i = 0; i < m_iNumNodes; ++i) m_pNodes[i].vIkPos = m_pNodes[i].vPos;
    AdjustArms();
    InverseKinematics();
    ApplyHeadRotX();
    ApplyFeetRotX();
}

// The ragdoll asked to start again: the root keeps the pose it died in, the rest of the
// body takes its rest pose, and the ragdoll starts from there (once per instance).
void ESkinMesh::RestartRagDoll() {
    const int root = m_pBones[BONE_BIP01] ? m_pBones[BONE_BIP01]->iIndex : 0;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (int(i) <= root) {
            node.mLocal = node.mRagDollLocal;
            node.mCombined = node.mRagDollCombined;
        } else {
            node.mLocal = NodeRestTransform(node);
        }
    }
    for (DWORD i = 1; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        const D3DXMATRIX& parent = node.iParent >= 0 ? m_pNodes[node.iParent].mCombined : m_mWorld;
        D3DXMatrixMultiply(&node.mCombined, &node.mLocal, &parent);
    }
    for (DWORD i = 0; i < m_iNumNodes; ++i)
        m_pNodes[i].vPos = m_pNodes[i].vIkPos = NodeWorldPosition(m_pNodes[i]);
    m_pRagDoll->Start(kRagDollStartFactor, true);
    m_pRagDoll->Update();
    m_bRagDollStarted = 1;
}
